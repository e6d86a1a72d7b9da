# PostgreSQL 15 servers for the tests and for the program's own use: TLS with a CA of our own,
# a server certificate for localhost/127.0.0.1, client certificates, loopback only.
# Source it after tools/common.sh; it defines functions only.

# The server refuses to run as root: as root we run it as this system user.
MIRVO_PG_SYSTEM_USER=${MIRVO_PG_SYSTEM_USER:-mirvo-pg}

mirvo_server_user() {
    if [ "$(id -u)" -eq 0 ]; then
        if ! id "$MIRVO_PG_SYSTEM_USER" >/dev/null 2>&1; then
            useradd --system --no-create-home --home-dir /nonexistent \
                --shell /usr/sbin/nologin "$MIRVO_PG_SYSTEM_USER" \
                || mirvo_die "cannot create system user $MIRVO_PG_SYSTEM_USER"
        fi
        printf '%s\n' "$MIRVO_PG_SYSTEM_USER"
    else
        id -un
    fi
}

# Runs a command as the server's user.
mirvo_as_server() {
    local user=$1; shift
    if [ "$(id -un)" = "$user" ]; then "$@"; else runuser -u "$user" -- "$@"; fi
}

mirvo_random_secret() { openssl rand -hex 24; }

# mirvo_make_certs DIR CLIENT_ROLE...: a CA, a server certificate and one client certificate
# (and key) per role, all EC P-256, made with the openssl command line.
mirvo_make_certs() {
    local dir=$1; shift
    local cnf="$dir/server.ext"
    mkdir -p "$dir"
    (
        set -e
        cd "$dir"
        openssl ecparam -name prime256v1 -genkey -noout -out ca.key 2>/dev/null
        openssl req -new -x509 -key ca.key -sha256 -days 3650 -subj "/CN=Mirvo local CA" \
            -out ca.crt
        openssl ecparam -name prime256v1 -genkey -noout -out server.key 2>/dev/null
        openssl req -new -key server.key -subj "/CN=localhost" -out server.csr
        printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\nextendedKeyUsage=serverAuth\n' \
            > "$cnf"
        openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial \
            -days 3650 -sha256 -extfile "$cnf" -out server.crt 2>/dev/null
        local role
        for role in "$@"; do
            openssl ecparam -name prime256v1 -genkey -noout -out "$role.key.ec" 2>/dev/null
            openssl pkcs8 -topk8 -nocrypt -in "$role.key.ec" -out "$role.key"
            rm -f "$role.key.ec"
            openssl req -new -key "$role.key" -subj "/CN=$role" -out "$role.csr"
            printf 'extendedKeyUsage=clientAuth\n' > client.ext
            openssl x509 -req -in "$role.csr" -CA ca.crt -CAkey ca.key -CAcreateserial \
                -days 3650 -sha256 -extfile client.ext -out "$role.crt" 2>/dev/null
            rm -f "$role.csr"
        done
        rm -f server.csr client.ext "$cnf" ca.srl
        chmod 600 ./*.key
    ) || mirvo_die "certificate creation failed"
}

# mirvo_init_cluster DATADIR CERTDIR SOCKETDIR PORT SERVER_USER
# initdb and the TLS configuration; hba admits only TLS over loopback (and the socket, for the
# server's own user).
mirvo_init_cluster() {
    local data=$1 certs=$2 sock=$3 port=$4 user=$5
    mirvo_as_server "$user" "$MIRVO_PG_BINDIR/initdb" -D "$data" -U postgres \
        --auth-local=peer --auth-host=reject -E UTF8 --locale=C.UTF-8 >/dev/null \
        || mirvo_die "initdb failed"
    install -o "$user" -m 600 "$certs/server.key" "$data/server.key"
    install -o "$user" -m 644 "$certs/server.crt" "$data/server.crt"
    install -o "$user" -m 644 "$certs/ca.crt" "$data/root.crt"
    cat >> "$data/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1,::1'
port = $port
unix_socket_directories = '$sock'
ssl = on
ssl_cert_file = 'server.crt'
ssl_key_file = 'server.key'
ssl_ca_file = 'root.crt'
ssl_min_protocol_version = 'TLSv1.2'
password_encryption = 'scram-sha-256'
logging_collector = off
fsync = off
CONF
    cat > "$data/pg_hba.conf" <<HBA
local   all   all                       peer map=local
hostssl all   +certusers   127.0.0.1/32 cert
hostssl all   +certusers   ::1/128      cert
hostssl all   all          127.0.0.1/32 scram-sha-256
hostssl all   all          ::1/128      scram-sha-256
HBA
    printf 'local %s postgres\n' "$user" > "$data/pg_ident.conf"
    chown "$user" "$data/pg_hba.conf" "$data/pg_ident.conf"
}

# mirvo_start_cluster DATADIR LOGFILE SERVER_USER
mirvo_start_cluster() {
    local data=$1 log=$2 user=$3
    mirvo_as_server "$user" "$MIRVO_PG_BINDIR/pg_ctl" -D "$data" -l "$log" -w -t 60 start \
        >/dev/null || { cat "$log" >&2; mirvo_die "the PostgreSQL server did not start"; }
}

mirvo_stop_cluster() {
    local data=$1 user=$2
    [ -f "$data/postmaster.pid" ] || return 0
    mirvo_as_server "$user" "$MIRVO_PG_BINDIR/pg_ctl" -D "$data" -m fast -w -t 60 stop \
        >/dev/null 2>&1 \
        || mirvo_as_server "$user" "$MIRVO_PG_BINDIR/pg_ctl" -D "$data" -m immediate stop \
            >/dev/null 2>&1 || true
}

# mirvo_psql SOCKETDIR PORT SERVER_USER DATABASE: SQL on standard input, as the superuser.
mirvo_psql() {
    local sock=$1 port=$2 user=$3 db=$4
    mirvo_as_server "$user" psql -X -q -v ON_ERROR_STOP=1 -h "$sock" -p "$port" -U postgres \
        -d "$db"
}
