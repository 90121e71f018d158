#!/usr/bin/env bash
# Installs what is missing, builds, starts two simulated recorders on 127.0.0.2 and
# 127.0.0.3 and opens QV580CTL against them (discovery restricted to loopback). The first
# recorder holds one card of every type, the second a mixed set (tools/run-recorders.json),
# so the condition grid shows every kind of cell. Both memory cards carry recordings:
# DATA\TEST0001 with a voice memo and DATA\SUB\TEST0002 (Comm > File Transfer). The first
# card's TEST0001 mixes INT16, INT32 and FLOAT32 channels: File Transfer with "Calibration :"
# on and the template res/samples/calibration_sample.cal copies it and converts it to DOUBLE.
source "$(dirname "$0")/tools/common.sh"
cd "$ROOT"

qv_install_packages
qv_ensure_locales
qv_build build "${QV_MAIN_FLAGS[@]}"

export QV580_NET_INTERFACES=lo
SIM="$ROOT/build/sim/qv580sim"
APP="$ROOT/build/app/QV580CTL"
CARDS="$ROOT/tools/run-recorders.json"

if [ ! -x "$APP" ]; then
  echo "Starting two simulated recorders on 127.0.0.2 and 127.0.0.3 (Ctrl+C stops them)."
  echo "  command channel: 127.0.0.x:11111   data stream: 127.0.0.x:11112"
  echo "  try: printf 'GST\\0' | nc -q1 127.0.0.2 11111 | od -c"
  exec "$SIM" --count 2 --first 127.0.0.2 --config "$CARDS" "$@"
fi

"$SIM" --count 2 --first 127.0.0.2 --config "$CARDS" &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null; wait $SIM_PID 2>/dev/null' EXIT
sleep 0.5
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: run it under Xvfb, for example"
  echo "  xvfb-run -a ./run.sh     (or start Xvfb :99 & and DISPLAY=:99 ./run.sh)"
  exit 1
fi
echo "File Transfer's example calibration template: $ROOT/res/samples/calibration_sample.cal"
"$APP" "$@"
