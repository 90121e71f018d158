#!/bin/sh
# Runs a GUI test program on an X display of its own (Xvfb) with the openbox window manager,
# as a desktop has one: the display and openbox are started here, the program gets DISPLAY
# and QV_WINDOW_MANAGER=openbox (its tests wait for the manager), and both are stopped after.
# Exits 77 (skipped) when Xvfb or openbox is not installed (./test.sh installs them).
set -u
XVFB=/usr/bin/Xvfb
OPENBOX=/usr/bin/openbox
if [ ! -x "$XVFB" ] || [ ! -x "$OPENBOX" ]; then
  echo "with-openbox: Xvfb or openbox is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'kill "$wm" "$xvfb" 2>/dev/null; wait 2>/dev/null; rm -rf "$dir"' EXIT
# A server now and then ends before it names its display (under load, its keymap compiler
# fails): it is started again.
xvfb=""
wm=""
for attempt in 1 2 3 4 5; do
  : >"$dir/display"
  "$XVFB" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$dir/display" ] && break
  kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null
  sleep "0.$attempt"
done
if [ ! -s "$dir/display" ]; then
  echo "with-openbox: Xvfb gave no display"; cat "$dir/xvfb.log"
  exit 1
fi
DISPLAY=":$(head -n1 "$dir/display")"
export DISPLAY QV_WINDOW_MANAGER=openbox
"$OPENBOX" >"$dir/openbox.log" 2>&1 &
wm=$!
"$@"
rc=$?
exit "$rc"
