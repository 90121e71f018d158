#!/usr/bin/env bash
# Installs what is missing, builds, starts two simulated recorders on 127.0.0.2 and
# 127.0.0.3 and opens QV580CTL against them (discovery restricted to loopback). The first
# recorder holds one card of every type, the second a mixed set (tools/run-recorders.json),
# so the condition grid shows every kind of cell. Both memory cards carry recordings:
# DATA\TEST0001 with a voice memo and DATA\SUB\TEST0002 (Comm > File Transfer). The first
# card's TEST0001 mixes INT16, INT32 and FLOAT32 channels: File Transfer with "Calibration :"
# on and the template res/samples/calibration_sample.cal copies it and converts it to DOUBLE.
#
# QV_FAKE_USB=1 ./run.sh puts the test tree's stand-in USB input library beside the program
# for this run, with External_Signal on (in a copy of the profile), and prints how to set
# its two inputs; both are removed when the run ends.
#
# QV_CHART_TYPE=0|1 ./run.sh stores the monitor's chart type in the program's profile
# before it starts (0: a chart per channel, 1: the common waveform chart); it stays for
# later runs.
source "$(dirname "$0")/tools/common.sh"
cd "$ROOT"

qv_install_packages
qv_ensure_locales
qv_build build "${QV_MAIN_FLAGS[@]}"

# Sets ChartType in the profile's QV580CTL_SECTION (written to a temporary file, then
# renamed over the profile).
qv_set_chart_type() {
  local value="$1"
  case "$value" in
    0|1) ;;
    *) echo "QV_CHART_TYPE must be 0 or 1 (got '$value')" >&2; exit 1 ;;
  esac
  local dir
  if [[ "${XDG_CONFIG_HOME:-}" == /* ]]; then dir="${XDG_CONFIG_HOME%/}"; else dir="${HOME%/}/.config"; fi
  local profile="$dir/QV580CTL.conf"
  mkdir -p "$dir"
  # A profile of an earlier version is taken over as the program would.
  if [ ! -f "$profile" ] && [ -f "${HOME%/}/.QV580CTL" ]; then cp "${HOME%/}/.QV580CTL" "$profile"; fi
  [ -f "$profile" ] || : > "$profile"
  local tmp
  tmp="$(mktemp "$profile.XXXXXX")"
  awk -v value="$value" '
    function put() { print "ChartType=" value; done = 1 }
    {
      line = $0; sub(/\r$/, "", line)
      if (line ~ /^\[.*\]$/) {
        if (inside && !done) put()
        inside = (line == "[QV580CTL_SECTION]")
      } else if (inside && line ~ /^ChartType[ \t]*=/) {
        if (!done) put()
        next
      }
      print
    }
    END {
      if (inside && !done) put()
      if (!done) { print "[QV580CTL_SECTION]"; put() }
    }' "$profile" > "$tmp"
  mv "$tmp" "$profile"
  echo "ChartType=$value stored in $profile"
}
if [ -n "${QV_CHART_TYPE:-}" ]; then qv_set_chart_type "$QV_CHART_TYPE"; fi

export QV580_NET_INTERFACES=lo
SIM="$ROOT/build/sim/qv580sim"
APP="$ROOT/build/app/QV580CTL"
CARDS="$ROOT/tools/run-recorders.json"

if [ ! -x "$APP" ]; then
  echo "Starting two simulated recorders on 127.0.0.2 and 127.0.0.3 (Ctrl+C stops them)."
  echo "  command channel: 127.0.0.x:11111   data stream: 127.0.0.x:11112"
  echo "  try: printf 'GST\\0' | nc -q1 127.0.0.2 11111 | od -c"
  echo "  remote inputs (after SOL 0): printf 'SIMREMOTE START\\0' | nc -W1 127.0.0.2 11111 (STOP, DISARM, ARM)"
  exec "$SIM" --count 2 --first 127.0.0.2 --config "$CARDS" "$@"
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: run it under Xvfb, for example"
  echo "  xvfb-run -a ./run.sh     (or start Xvfb :99 & and DISPLAY=:99 ./run.sh)"
  exit 1
fi

FAKE_USB_LIB=""
FAKE_USB_DIR=""
cleanup() {
  [ -n "${SIM_PID:-}" ] && { kill "$SIM_PID" 2>/dev/null; wait "$SIM_PID" 2>/dev/null; }
  [ -n "$FAKE_USB_LIB" ] && rm -f "$FAKE_USB_LIB"
  [ -n "$FAKE_USB_DIR" ] && rm -rf "$FAKE_USB_DIR"
  return 0
}
trap cleanup EXIT

if [ "${QV_FAKE_USB:-0}" = "1" ]; then
  FAKE_SRC="$ROOT/build/tests/app/fakeusb/libtusbsin.so"
  if [ ! -f "$FAKE_SRC" ]; then
    echo "The stand-in USB input library was not built ($FAKE_SRC)."
    exit 1
  fi
  FAKE_USB_DIR="$(mktemp -d "${TMPDIR:-/tmp}/qv-fake-usb.XXXXXX")"
  FAKE_USB_LIB="$(dirname "$APP")/libtusbsin.so"
  cp "$FAKE_SRC" "$FAKE_USB_LIB"
  # The inputs file the stand-in reads at every poll: "<input 1> <input 2>".
  export QV_FAKE_USB_INPUTS="$FAKE_USB_DIR/inputs"
  echo "0 0" > "$QV_FAKE_USB_INPUTS"
  # A copy of the profile with External_Signal on; the real profile is left as it is.
  PROFILE="${XDG_CONFIG_HOME:-$HOME/.config}/QV580CTL.conf"
  mkdir -p "$FAKE_USB_DIR/config"
  [ -f "$PROFILE" ] && cp "$PROFILE" "$FAKE_USB_DIR/config/QV580CTL.conf"
  awk 'BEGIN { done = 0 }
       /^\[/ { if (insec && !done) { print "External_Signal=1"; done = 1 } insec = ($0 == "[QV580CTL_SECTION]") }
       insec && /^External_Signal=/ { next }
       { print }
       insec && $0 == "[QV580CTL_SECTION]" && !done { print "External_Signal=1"; done = 1 }
       END { if (!done) { print "[QV580CTL_SECTION]"; print "External_Signal=1" } }' \
    "$FAKE_USB_DIR/config/QV580CTL.conf" 2>/dev/null > "$FAKE_USB_DIR/config/profile.new" || true
  [ -s "$FAKE_USB_DIR/config/profile.new" ] || printf '[QV580CTL_SECTION]\nExternal_Signal=1\n' > "$FAKE_USB_DIR/config/profile.new"
  mv "$FAKE_USB_DIR/config/profile.new" "$FAKE_USB_DIR/config/QV580CTL.conf"
  export XDG_CONFIG_HOME="$FAKE_USB_DIR/config"
  echo "Stand-in USB input box: $FAKE_USB_LIB (removed when the program ends)."
  echo "Set its inputs while the recorders are armed (Go to ARMED), for example:"
  echo "  echo '1 0' > $QV_FAKE_USB_INPUTS    input 1: Start HDDACQ (while recording: Pause/Restart)"
  echo "  echo '1 1' > $QV_FAKE_USB_INPUTS    both: Pause (while paused: Restart)"
  echo "  echo '0 1' > $QV_FAKE_USB_INPUTS    input 2: Stop ACQ"
  echo "  echo '0 0' > $QV_FAKE_USB_INPUTS    both clear: nothing"
  echo "Settings changed during this run are not kept."
fi

"$SIM" --count 2 --first 127.0.0.2 --config "$CARDS" &
SIM_PID=$!
sleep 0.5
echo "File Transfer's example calibration template: $ROOT/res/samples/calibration_sample.cal"
echo "Remote Control: the recorders wait for their remote inputs; give them to both at once, e.g."
echo "  for r in 127.0.0.2 127.0.0.3; do printf 'SIMREMOTE START\\0' | nc -W1 \$r 11111; done   (also STOP, DISARM, ARM)"
"$APP" "$@"
