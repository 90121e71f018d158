#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   build/       everything, all tests (GUI tests under Xvfb)
#   build-asan/  device library, simulator, model and window-free program tests under AddressSanitizer + UBSan
#   build-tsan/  device library, simulator and window-free app and monitor tests under ThreadSanitizer
source "$(dirname "$0")/tools/common.sh"
cd "$ROOT"

qv_install_packages
qv_ensure_locales

export QV580_NET_INTERFACES=lo
export QV580DLL_TRACE=0
export TZ=UTC

qv_build build "${QV_MAIN_FLAGS[@]}"
qv_build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF
qv_build build-tsan -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" -DQV_SANITIZE=thread -DQV_LINK_ONLY=ON -DQV_BUILD_BENCH=OFF

LOGDIR="$ROOT/build/test-logs"
mkdir -p "$LOGDIR"

# The script that runs inside the private network namespace.
cat > "$LOGDIR/inner.sh" <<'INNER'
set -u
ip link set lo up 2>/dev/null || true
cd "$1"
rc=0
echo "== Tests (all)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build --output-on-failure -j "$2" 2>&1 | tee "$3/main.log" || true
echo "== Device library, simulator, model and window-free program tests under AddressSanitizer + UBSan"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$2" 2>&1 | tee "$3/asan.log" || true
echo "== Device library, simulator and window-free app and monitor tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$2" 2>&1 | tee "$3/tsan.log" || true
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

# One closing line over the three runs.
passed=0; failed=0; ok=1
for f in main asan tsan; do
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$LOGDIR/$f.log" | tail -1 || true)
  if [ -z "$line" ]; then
    if grep -q 'No tests were found' "$LOGDIR/$f.log"; then continue; fi
    echo "!! $f: no CTest summary"; ok=0; continue
  fi
  fl=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  tot=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + tot - fl)); failed=$((failed + fl))
done
echo
echo "Summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$ok" -eq 1 ]
