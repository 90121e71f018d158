#!/usr/bin/env bash
# Runs every benchmark program of a build tree and prints one table of its figures against
# the goals: for each figure the median (of the pairs' ratios in one run; of the runs'
# medians with --runs N) and its range, the goal and whether it is met, and the machine's
# 1-minute load average when each run of the program started.
#
#   bench/run_all.sh [--build DIR] [--runs N] [--only REGEX] [--quick] [--log DIR]
#
#   --build DIR   the build tree (default: build)
#   --runs N      run every program N times (default 1; 3 for figures worth quoting)
#   --only REGEX  only the programs whose name matches (e.g. 'chartview|waveview')
#   --quick       shorter runs, not for quoting: QV_BENCH_SECONDS=10, QV_BENCH_MIB=256
#   --log DIR     where each program's whole output goes (default: DIR/bench-logs/<time>)
#
# Pin it to the cores you mean to measure on, e.g. `taskset -c 2-7 bench/run_all.sh --runs 3`.
# The benchmarks need Xvfb (windows), room in $QV_BENCH_DIR (default /tmp; the 256-kHz runs
# skip themselves below 4 GB) and run each in a network namespace of its own (loopback
# only) where the system allows one. The table is also written to <log>/table.txt.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
RUNS=1
ONLY=""
LOG=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) BUILD="$(cd "$2" && pwd)"; shift 2 ;;
    --runs) RUNS="$2"; shift 2 ;;
    --only) ONLY="$2"; shift 2 ;;
    --quick) export QV_BENCH_SECONDS=10 QV_BENCH_MIB=256; shift ;;
    --log) LOG="$2"; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_all.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$RUNS" in ''|*[!0-9]*|0) echo "run_all.sh: --runs wants a positive number" >&2; exit 2 ;; esac
[ -d "$BUILD/bench" ] || { echo "run_all.sh: no benchmarks in $BUILD/bench (build the tree first)" >&2; exit 2; }
LOG="${LOG:-$BUILD/bench-logs/$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$LOG"

export QV580_NET_INTERFACES=lo QV580DLL_TRACE=0 TZ=UTC

# The programs that open windows run under Xvfb at the screen size they measure.
needs_display() {
  case "$1" in
    bench_chartview|bench_waveview|bench_editor_*|bench_monitor_frame*) return 0 ;;
    *) return 1 ;;
  esac
}

programs=()
for p in "$BUILD"/bench/bench_*; do
  [ -x "$p" ] && [ -f "$p" ] || continue
  name="$(basename "$p")"
  if [ -n "$ONLY" ] && ! [[ "$name" =~ $ONLY ]]; then continue; fi
  programs+=("$name")
done
[ ${#programs[@]} -gt 0 ] || { echo "run_all.sh: no benchmark program to run" >&2; exit 2; }

# Every figure line of every run: run <tab> program <tab> load <tab> the GOAL line's fields.
FIGURES="$LOG/figures.tsv"
: > "$FIGURES"
failed=()
for run in $(seq 1 "$RUNS"); do
  for name in "${programs[@]}"; do
    load="$(cut -d' ' -f1 /proc/loadavg)"
    out="$LOG/$name.run$run.txt"
    echo "== run $run/$RUNS: $name (load average $load)"
    cmd=("$BUILD/bench/$name")
    if needs_display "$name"; then
      cmd=(xvfb-run -a -s "-screen 0 1920x1080x24" "${cmd[@]}")
    fi
    if ! "$ROOT/tools/test-netns.sh" "${cmd[@]}" > "$out" 2>&1; then
      failed+=("$name (run $run)")
      echo "   failed: see $out"
    fi
    grep '^GOAL |' "$out" | awk -v run="$run" -v prog="$name" -v load="$load" -F' [|] ' \
      '{ printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", run, prog, load, $2, $3, $4, $5, $6, $7, $8 }' >> "$FIGURES"
  done
done

# One line per figure: the median over the runs (of each run's median) and the range (of
# the runs' medians; with one run, of that run's pairs), the goal, met or not.
awk -F'\t' -v runs="$RUNS" '
function sortn(a, n,    i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function met(v, goal,    op, b) {
  if (goal == "-") return "";
  op = substr(goal, 1, 2); b = substr(goal, 4) + 0;
  if (op == ">=") return (v >= b) ? "yes" : "NO";
  if (op == "<=") return (v <= b) ? "yes" : "NO";
  if (op == "==") return (v == b) ? "yes" : "NO";
  return "";
}
{
  key = $4;
  if (!(key in what)) { order[++nk] = key; what[key] = $5; goal[key] = $10 }
  n = ++count[key];
  med[key, n] = $6 + 0; lo[key] = (n == 1 || $7 + 0 < lo[key]) ? $7 + 0 : lo[key];
  hi[key] = (n == 1 || $8 + 0 > hi[key]) ? $8 + 0 : hi[key];
  pairs[key] = $9; loads[key] = (n == 1 ? "" : loads[key] " ") $3;
}
END {
  printf "%-28s %-74s %9s  %-19s %-9s %-4s %s\n", "figure", "what", "median", "range", "goal", "met", "load average";
  for (k = 1; k <= nk; k++) {
    key = order[k]; n = count[key];
    for (i = 1; i <= n; i++) v[i] = med[key, i];
    sortn(v, n);
    m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2;
    if (n > 1) { rl = v[1]; rh = v[n] } else { rl = lo[key]; rh = hi[key] }
    range = (rl == rh) ? "" : sprintf("%.3g-%.3g", rl, rh);
    printf "%-28s %-74s %9.4g  %-19s %-9s %-4s %s\n", key, what[key], m, range, goal[key], met(m, goal[key]), loads[key];
  }
  how = (runs > 1) ? "over the runs'"'"' medians (each the median of its pairs'"'"' ratios)" : "of the pairs'"'"' ratios";
  printf "\n%s run(s) of each program; median and range %s.\n", runs, how;
}' "$FIGURES" | tee "$LOG/table.txt"

echo "Logs: $LOG"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Programs that failed: ${failed[*]}"
  exit 1
fi
