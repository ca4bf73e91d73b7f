#!/usr/bin/env bash
# Sets up, builds and starts the client on the embedded demo account database.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-deps.sh"
"$root/scripts/build.sh"
bin="${SUANPAN_BUILD_DIR:-$root/build}/bin"
exec "$bin/suanpan" --demo "$@"
