#!/usr/bin/env bash
# Installs what is missing, builds, starts two simulated recorders on 127.0.0.2 and
# 127.0.0.3 and opens QV580CTL against them (discovery restricted to loopback). The first
# recorder holds one card of every type, the second a mixed set (tools/run-recorders.json),
# so the condition grid shows every kind of cell. Both memory cards carry recordings:
# DATA\TEST0001 with a voice memo and DATA\SUB\TEST0002 (Comm > File Transfer).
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
"$APP" "$@"
