#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   build/       everything, all tests (GUI tests under Xvfb)
#   build-asan/  device library, simulator, model and window-free program tests under AddressSanitizer + UBSan
#   build-tsan/  device library, simulator and window-free app and monitor tests under ThreadSanitizer,
#                compiled file by file (every source of it compiles on its own)
# At its end it prints how long each build and each test run took.
source "$(dirname "$0")/tools/common.sh"
cd "$ROOT"

t_start=$(qv_now)
qv_install_packages
qv_ensure_locales

export QV580_NET_INTERFACES=lo
export QV580DLL_TRACE=0
export TZ=UTC

LOGDIR="$ROOT/build/test-logs"
mkdir -p "$LOGDIR"
command -v ccache >/dev/null && ccache --zero-stats >/dev/null 2>&1 || true

declare -a TIMES=()
t0=$(qv_now)
qv_build build "${QV_MAIN_FLAGS[@]}"
t1=$(qv_now); TIMES+=("build  build/       $(qv_span "$t0" "$t1")")
qv_build build-asan "${QV_ASAN_FLAGS[@]}" -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF
t2=$(qv_now); TIMES+=("build  build-asan/  $(qv_span "$t1" "$t2")")
qv_build build-tsan "${QV_TSAN_FLAGS[@]}" -DQV_LINK_ONLY=ON -DQV_BUILD_BENCH=OFF -DQV_UNITY_BUILD=OFF
t3=$(qv_now); TIMES+=("build  build-tsan/  $(qv_span "$t2" "$t3")")

# The script that runs inside the private network namespace; it notes when each tree's
# tests start and end in $3/times.
cat > "$LOGDIR/inner.sh" <<'INNER'
set -u
ip link set lo up 2>/dev/null || true
cd "$1"
: > "$3/times"
echo "== Tests (all)"
echo "main $(date +%s)" >> "$3/times"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$2" 2>&1 | tee "$3/main.log" || true
echo "== Device library, simulator, model and window-free program tests under AddressSanitizer + UBSan"
echo "asan $(date +%s)" >> "$3/times"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$2" 2>&1 | tee "$3/asan.log" || true
echo "== Device library, simulator and window-free app and monitor tests under ThreadSanitizer"
echo "tsan $(date +%s)" >> "$3/times"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$2" 2>&1 | tee "$3/tsan.log" || true
echo "end $(date +%s)" >> "$3/times"
INNER

if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  unshare --net bash "$LOGDIR/inner.sh" "$ROOT" "$JOBS" "$LOGDIR"
elif unshare -rn true 2>/dev/null; then
  unshare -rn bash "$LOGDIR/inner.sh" "$ROOT" "$JOBS" "$LOGDIR"
else
  echo "!! unshare was refused: running without a private network namespace;"
  echo "!! discovery stays restricted to loopback (QV580_NET_INTERFACES=lo)."
  bash "$LOGDIR/inner.sh" "$ROOT" "$JOBS" "$LOGDIR"
fi

# How long each tree's tests took.
prev_name=""; prev_t=""
while read -r name t; do
  if [ -n "$prev_name" ]; then
    case "$prev_name" in
      main) TIMES+=("tests  build/       $(qv_span "$prev_t" "$t")") ;;
      asan) TIMES+=("tests  build-asan/  $(qv_span "$prev_t" "$t")") ;;
      tsan) TIMES+=("tests  build-tsan/  $(qv_span "$prev_t" "$t")") ;;
    esac
  fi
  prev_name="$name"; prev_t="$t"
done < "$LOGDIR/times"

# One closing line over the three runs: passed, skipped and failed apart.
# ctest counts a skipped test among the passed ones; it names it under "did not run".
passed=0; skipped=0; failed=0; ok=1
declare -a SKIPS=()
for f in main asan tsan; do
  case $f in main) dir=build ;; *) dir=build-$f ;; esac
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$LOGDIR/$f.log" | tail -1 || true)
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$LOGDIR/$f.log"; then continue; fi
    echo "!! $f: no CTest summary"; ok=0; continue
  fi
  fl=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  tot=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  # Each test that did not run, with the reason its output gives (the text after
  # GoogleTest's "Skipped"), else ctest's own ("Disabled", "Not Run").
  mapfile -t notrun < <(sed -n '/The following tests did not run:/,/^$/p' "$LOGDIR/$f.log" \
                          | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*//' || true)
  for t in "${notrun[@]}"; do
    name=$(sed -E 's/^[0-9]+ - (.*) \([^()]*\)$/\1/' <<<"$t")
    why=$(awk -v want="$name" '
      /^[0-9]+\/[0-9]+ Test: / { cur = substr($0, index($0, " Test: ") + 7); grab = 0; next }
      cur != want { next }
      / Skipped$/ { grab = 1; r = ""; next }
      grab && /^\[  SKIPPED \]/ { grab = 0; why = r; next }
      grab { r = (r == "" ? $0 : r "; " $0) }
      END { print why }' "$ROOT/$dir/Testing/Temporary/LastTest.log" 2>/dev/null || true)
    [ -n "$why" ] || why=$(sed -E 's/.*\(([^()]*)\)$/\1/' <<<"$t")
    SKIPS+=("SKIPPED ($f): ${t% (*}: $why")
  done
  skipped=$((skipped + ${#notrun[@]}))
  passed=$((passed + tot - fl - ${#notrun[@]})); failed=$((failed + fl))
done
echo
echo "== Times ($JOBS cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${TIMES[@]}"
echo "total              $(qv_span "$t_start" "$(qv_now)")"
if command -v ccache >/dev/null; then
  ccache --show-stats 2>/dev/null | grep -E '^ *(Hits|Misses|Cache size)' | sed 's/^ */ccache: /' || true
fi
echo
echo "Summary: $passed passed, $skipped skipped, $failed failed"
# Name what was skipped and what failed, so the last lines of a log are enough to start from.
[ ${#SKIPS[@]} -eq 0 ] || printf '%s\n' "${SKIPS[@]}"
# Each failed test with the first lines of what it said on failing (GoogleTest's failure
# lines, a sanitizer's report or a time-out), so that a log's tail shows why.
for f in main asan tsan; do
  case $f in main) dir=build ;; *) dir=build-$f ;; esac
  mapfile -t failures < <(sed -n '/The following tests FAILED:/,/^$/p' "$LOGDIR/$f.log" 2>/dev/null \
                            | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*//' || true)
  for t in "${failures[@]}"; do
    echo "FAILED ($f): $t"
    name=$(sed -E 's/^[0-9]+ - (.*) \([^()]*\)$/\1/' <<<"$t")
    awk -v want="$name" '
      /^[0-9]+\/[0-9]+ Test: / { cur = substr($0, index($0, " Test: ") + 7); left = 0; next }
      cur != want || shown >= 14 { next }
      /: Failure$|ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: ThreadSanitizer|runtime error:|Timeout|Exception:/ { left = 6 }
      left > 0 { print "    " substr($0, 1, 200); left--; shown++ }' \
      "$ROOT/$dir/Testing/Temporary/LastTest.log" 2>/dev/null || true
  done
done
[ "$failed" -eq 0 ] && [ "$ok" -eq 1 ]
