# Shared by run.sh, test.sh and the other tools: package install and build.
# Source it; it defines functions only.

MIRVO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
MIRVO_BUILD_DIR=${MIRVO_BUILD_DIR:-$MIRVO_ROOT/build}
MIRVO_PG_BINDIR=${MIRVO_PG_BINDIR:-/usr/lib/postgresql/15/bin}

# Debian packages the build, the tests and the local server need.
MIRVO_PACKAGES=(
    qt6-base-dev libqt6opengl6-dev qt6-charts-dev qt6-svg-dev libqscintilla2-qt6-dev
    libpq-dev postgresql-15 postgresql-client-15 libxlsxwriter-dev libzip-dev libpugixml-dev
    libssl-dev openssl xvfb xauth poppler-utils fonts-dejavu-core
    cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev
    lua5.4 python3-openpyxl python3-xlwt python3-odf
    libxml2-utils
    libcurl4-openssl-dev python3-aiosmtpd
)

mirvo_log() { printf '==> %s\n' "$*" >&2; }
mirvo_die() { printf 'error: %s\n' "$*" >&2; exit 1; }

# Runs a command as root: directly when we are root, through sudo otherwise.
mirvo_as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mirvo_missing_packages() {
    local pkg
    for pkg in "${MIRVO_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || printf '%s\n' "$pkg"
    done
}

mirvo_install_packages() {
    local missing
    mapfile -t missing < <(mirvo_missing_packages)
    [ ${#missing[@]} -eq 0 ] && return 0
    mirvo_log "installing ${missing[*]}"
    mirvo_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q \
        || mirvo_die "apt-get update failed"
    mirvo_as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}" \
        || mirvo_die "apt-get install failed"
}

mirvo_build() {
    mirvo_log "building in $MIRVO_BUILD_DIR"
    cmake -S "$MIRVO_ROOT" -B "$MIRVO_BUILD_DIR" -G Ninja >/dev/null \
        || mirvo_die "cmake configuration failed"
    cmake --build "$MIRVO_BUILD_DIR" --parallel "$(nproc)" || mirvo_die "build failed"
}

# A loopback port nobody listens on (a connection attempt is refused).
mirvo_free_port() {
    local port tries
    for tries in $(seq 1 200); do
        port=$(( (RANDOM % 30000) + 20000 ))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            printf '%s\n' "$port"
            return 0
        fi
    done
    mirvo_die "no free loopback port found"
}
