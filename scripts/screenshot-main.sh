#!/usr/bin/env bash
# Starts the client on a fresh demo account database under a virtual X
# server, signs in as Admin (empty password, then sets one), opens module tabs and saves a
# picture of the screen.
#   scripts/screenshot-main.sh [out.png]               two tabs opened from the navigation bar
#   scripts/screenshot-main.sh out.png FORM [FORM...]  these forms opened as their buttons would
#                                                      (e.g. frmBasItemType)
# Needs Xvfb, xdotool and ImageMagick (apt-get install xvfb xdotool imagemagick).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${SUANPAN_BUILD_DIR:-$root/build}/bin/suanpan"
out="$(realpath -m "${1:-$root/docs/main-window.png}")"
shift || true
forms=("$@")
home="$(mktemp -d)"
display=":${SUANPAN_SHOT_DISPLAY:-97}"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() { [ -n "$app" ] && kill "$app" 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$home"; }
trap cleanup EXIT
export DISPLAY="$display"
sleep 1
args=(--demo --home "$home")
for f in "${forms[@]}"; do args+=(--open "$f"); done
"$bin" "${args[@]}" >/dev/null 2>&1 &
app=$!
# The login dialog stands under the splash's company name: click into its
# password box, pick Admin (the last user code in the list) and sign in with
# the empty password.
login=$(xdotool search --sync --name '用户登录' | head -1)
sleep 2
eval "$(xdotool getwindowgeometry --shell "$login")"
xdotool mousemove $((X + 164)) $((Y + 50)) click 1
sleep 0.5
xdotool key shift+Tab End Tab Return
# The demo's Admin has an empty password: the first sign-in sets one.
sleep 2
xdotool type --delay 50 admin1
xdotool key Tab
xdotool type --delay 50 admin1
xdotool key Return
sleep 4
if [ ${#forms[@]} -eq 0 ]; then
  # Without a window manager the main window fills the screen from the top
  # left: open the last group of the navigation bar ("系统管理") and click
  # "在线用户" and "个人设置".
  click() { xdotool mousemove "$1" "$2" click 1; sleep 1.5; }
  click "${SUANPAN_SHOT_GROUP_X:-60}" "${SUANPAN_SHOT_GROUP_Y:-219}"
  click "${SUANPAN_SHOT_BTN1_X:-70}" "${SUANPAN_SHOT_BTN1_Y:-322}"
  click "${SUANPAN_SHOT_BTN2_X:-70}" "${SUANPAN_SHOT_BTN2_Y:-347}"
fi
import -window root "$out"
echo "$out"
