#!/usr/bin/env bash
# A printed purchase order as a picture: a fresh demo database, the last
# order printed with `suanpan-cli bill print`, page 1 rendered by pdftoppm.
# Usage: scripts/screenshot-print.sh OUT.png   (the build in build/, or $SUANPAN_BUILD_DIR)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SUANPAN_BUILD_DIR:-$root/build}"
out="${1:?usage: $0 OUT.png}"
cli="$build/bin/suanpan-cli"
[ -x "$cli" ] || cli="$(find "$build" -name suanpan-cli -type f -perm -u+x | head -1)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$cli" init "sqlite:$tmp/demo.db" --demo >/dev/null
id="$("$cli" query "sqlite:$tmp/demo.db" "select max(fID) from PurOrderMas" | tail -1 | tr -d '[:space:]')"
"$cli" bill print "sqlite:$tmp/demo.db" PurOrder "$id" --out "$tmp/order.pdf"
pdftoppm -png -r 110 -f 1 -l 1 -singlefile "$tmp/order.pdf" "$tmp/page"
cp "$tmp/page.png" "$out"
echo "wrote $out"
