#!/usr/bin/env bash
# Installs what is missing, builds, starts the local PostgreSQL server (TLS, loopback, a data
# folder of yours) and opens the program on it. Further arguments go to the program.
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"

mirvo_install_packages
mirvo_build
"$MIRVO_ROOT/tools/local-server" start

program=$MIRVO_BUILD_DIR/bin/Mirvo
if [ ! -x "$program" ]; then
    mirvo_log "the local server is ready, but the program's main window is not built yet;"
    mirvo_log "connection arguments: $("$MIRVO_ROOT/tools/local-server" args | tr '\n' ' ')"
    exit 0
fi
mapfile -t connection < <("$MIRVO_ROOT/tools/local-server" args)
exec "$program" "${connection[@]}" "$@"
