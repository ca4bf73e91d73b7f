#!/usr/bin/env bash
# A picture of the designer with a purchase-order template open.
#   designer/screenshot.sh [out.png]
# Under a virtual X server when Xvfb is installed (xvfb-run), otherwise on
# Qt's offscreen platform; the window grabs itself either way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${SUANPAN_BUILD_DIR:-$root/build}/bin/suanpan-designer"
out="$(realpath -m "${1:-designer.png}")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"
QT_QPA_PLATFORM=offscreen "$bin" --sample-bill "$work/bill.prt"
if command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1280x900x24" "$bin" "$work/bill.prt" --screenshot "$out"
else
    QT_QPA_PLATFORM=offscreen "$bin" "$work/bill.prt" --screenshot "$out"
fi
echo "$out"
