#!/usr/bin/env bash
# Installs what is missing, builds, starts a throw-away PostgreSQL server and runs every test.
# Further arguments go to ctest, for example: ./test.sh -R '^import_engine'
set -euo pipefail
source "$(dirname "$0")/tools/common.sh"

mirvo_install_packages
mirvo_build
cd "$MIRVO_BUILD_DIR"
exec "$MIRVO_ROOT/tools/with-server" \
    ctest --output-on-failure --parallel "$(nproc)" --timeout 900 "$@"
