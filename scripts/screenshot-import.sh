#!/usr/bin/env bash
# Pictures of the spreadsheet import window and of the preview of a sheet with
# good and bad rows and its messages, drawn headless on the demo database:
#   scripts/screenshot-import.sh [DIR]    (default docs/; writes
#                                          import-window.png and import-preview.png)
# Builds the test that draws them when needed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SUANPAN_BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$root/docs}")"
mkdir -p "$out"
cmake --build "$build" --target tst_sheetimport >/dev/null
SUANPAN_IMPORT_SHOT="$out" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
  "$build/tests/tst_sheetimport" screenshot >/dev/null
echo "$out/import-window.png"
echo "$out/import-preview.png"
