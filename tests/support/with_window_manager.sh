#!/bin/sh
# Runs a command on an X server of its own with a window manager, as the windows meet a
# real desktop:
#   with_window_manager.sh [--wm openbox|metacity] [--size WxH] COMMAND [ARGUMENT...]
# Xvfb picks a free display number itself (-displayfd), so runs side by side never meet;
# the command starts once the window manager has taken the screen, with DISPLAY set and
# QT_QPA_PLATFORM=xcb, and its exit status is this script's. Both servers end with it. The
# command may drive the screen with xdotool, which must be there too.
set -eu
wm=openbox
size=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
  esac
done
for tool in Xvfb "$wm" xprop xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "with_window_manager.sh: $tool is not installed (tools/ensure-packages.sh installs it)" >&2
    exit 1
  fi
done

scratch=$(mktemp -d)
server=
manager=
finish() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

# wait_for WHAT PID LOG CONDITION...: polls CONDITION for up to ten seconds while PID runs.
wait_for() {
  what=$1 pid=$2 log=$3
  shift 3
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "with_window_manager.sh: $what" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.05
  done
}

Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
server=$!
wait_for "Xvfb did not start" "$server" "$scratch/xvfb.log" test -s "$scratch/display"
DISPLAY=:$(cat "$scratch/display")
export DISPLAY

case "$wm" in
  openbox) openbox --sm-disable >"$scratch/wm.log" 2>&1 & ;;
  *) "$wm" >"$scratch/wm.log" 2>&1 & ;;
esac
manager=$!
managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_for "$wm did not take the screen" "$manager" "$scratch/wm.log" managing

QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
status=0
"$@" || status=$?
exit $status
