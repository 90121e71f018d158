#!/usr/bin/env bash
# Runs every benchmark program of a build tree and prints one table of its figures against
# the goals: for each figure the median (of the blocks' ratios in one run; of the runs'
# medians with --runs N) and its range, the medians of the pairs run in each order (A B:
# the measured side first; B A: the baseline first), the goal and whether it is met, the
# A/A check of each run's comparison with its drift, and the machine's 1-minute load
# average when each run of the program started.
#
#   bench/run_all.sh [--build DIR] [--runs N] [--only REGEX] [--quick] [--log DIR]
#
#   --build DIR   the build tree whose bench/ programs run (default: $QV_BUILD_DIR, else build)
#   --runs N      run every program N times (default 1; 3 for figures worth quoting)
#   --only REGEX  only the programs whose name matches (e.g. 'chartview|waveview')
#   --quick       shorter runs, not for quoting: QV_BENCH_SECONDS=10, QV_BENCH_MIB=256
#   --log DIR     where each program's whole output goes (default: DIR/bench-logs/<time>)
#
# A goal is met only when every run meets it (a loss count such as "== 0" in every run, a
# ratio in every run) and, for a comparison, every run's A/A check gave 1 within its
# precision; a goal with "; median ..." also bounds the median of the runs. A figure that
# a run did not give (no pairs, the program failed) misses its goal.
#
# Every benchmark writes below $QV_BENCH_DIR (default: BUILD/bench-data, on the disk of
# the checkout); a memory file system (tmpfs, ramfs) is refused. Pin it to the cores you
# mean to measure on, e.g. `taskset -c 2-7 bench/run_all.sh --runs 3`. The benchmarks
# need Xvfb (windows), room in $QV_BENCH_DIR (the 256-kHz runs skip themselves below
# 4 GB) and run each in a network namespace of its own (loopback only) where the system
# allows one. The table is also written to <log>/table.txt, and as Markdown to
# <log>/table.md.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${QV_BUILD_DIR:-$ROOT/build}"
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
    -h|--help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_all.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$RUNS" in ''|*[!0-9]*|0) echo "run_all.sh: --runs wants a positive number" >&2; exit 2 ;; esac
[ -d "$BUILD/bench" ] || { echo "run_all.sh: no benchmarks in $BUILD/bench (build the tree first)" >&2; exit 2; }
LOG="${LOG:-$BUILD/bench-logs/$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$LOG"

export QV_BENCH_DIR="${QV_BENCH_DIR:-$BUILD/bench-data}"
mkdir -p "$QV_BENCH_DIR" || { echo "run_all.sh: cannot make $QV_BENCH_DIR" >&2; exit 2; }
QV_BENCH_DIR="$(cd "$QV_BENCH_DIR" && pwd)"
FSTYPE="$(findmnt -n -o FSTYPE -T "$QV_BENCH_DIR" 2>/dev/null | tail -n 1)"
[ -n "$FSTYPE" ] || FSTYPE="$(stat -f -c %T "$QV_BENCH_DIR" 2>/dev/null || echo unknown)"
case "$FSTYPE" in
  tmpfs|ramfs) echo "run_all.sh: $QV_BENCH_DIR is on $FSTYPE, not a disk: set QV_BENCH_DIR to a folder on a disk" >&2; exit 2 ;;
esac
echo "Benchmarks write below $QV_BENCH_DIR ($FSTYPE)"

export QV580_NET_INTERFACES=lo QV580DLL_TRACE=0 TZ=UTC

# The programs that open windows run under Xvfb at the screen size they measure.
needs_display() {
  case "$1" in
    bench_chartview|bench_waveview|bench_editor_*|bench_monitor_frame*|bench_app_start) return 0 ;;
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
      '{ check = (NF >= 9) ? $9 : "-"; orders = (NF >= 10) ? $10 : "-";
         printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", run, prog, load, $2, $3, $4, $5, $6, $7, $8, check, orders }' >> "$FIGURES"
  done
  echo "== run $run/$RUNS done (load average $(cut -d' ' -f1-3 /proc/loadavg))"
done

# One line per figure: the median over the runs (of each run's median) and the range (of
# the runs' medians; with one run, of that run's pairs), the goal and whether every run
# met it, each run's A/A check.
awk -F'\t' -v runs="$RUNS" -v fstype="$FSTYPE" -v md="$LOG/table.md" '
function sortn(a, n,    i, j, t) { for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t } }
function meets(v, op, b) {
  if (op == ">=") return v >= b;
  if (op == "<=") return v <= b;
  if (op == "==") return v == b;
  return 1;
}
function note(text) { verdict = (verdict == "") ? text : verdict "; " text }
{
  key = $4;
  if (!(key in what)) { order[++nk] = key; what[key] = $5; goal[key] = $10 }
  r = $1 + 0;
  seen[key, r] = 1;
  count[key, r] = $9 + 0;
  if ($9 + 0 > 0) { med[key, r] = $6 + 0; lo[key, r] = $7 + 0; hi[key, r] = $8 + 0 }
  check[key, r] = $11;
  if ($12 != "-" && $12 != "") { split($12, o, " "); ab[key, r] = o[1] + 0; ba[key, r] = o[2] + 0; ordered[key, r] = 1 }
  loads[key] = (loads[key] == "") ? $3 : loads[key] " " $3;
}
END {
  printf "%-28s %-96s %9s  %-17s %-19s %-24s %-30s %-40s %s\n", "figure", "what", "median", "range", "A B / B A", "goal", "met", "A/A (each run; drift)", "load average";
  print "| figure | median | range | A B / B A | goal | met | A/A (each run; drift) | load average |" > md;
  print "|---|---|---|---|---|---|---|---|" > md;
  for (k = 1; k <= nk; k++) {
    key = order[k];
    # The runs that gave the figure, their medians.
    n = 0; verdict = ""; aa = ""; aaPrec = ""; drift = ""; na = 0; nb = 0;
    for (r = 1; r <= runs; r++) {
      if (!((key, r) in seen)) continue;
      if (count[key, r] > 0) v[++n] = med[key, r];
      if ((key, r) in ordered) { va[++na] = ab[key, r]; vb[++nb] = ba[key, r] }
      if (check[key, r] != "-" && check[key, r] != "") {
        split(check[key, r], c, " ");   # aa median low high count precision drift
        aaPrec = c[6];
        aa = (aa == "") ? c[2] : aa ", " c[2];
        d = (7 in c) ? c[7] : "-";
        drift = (drift == "") ? d : drift ", " d;
      }
    }
    # The medians over the runs of the A B and B A medians of each run.
    sortn(va, na); sortn(vb, nb);
    orderText = (na == 0) ? "" : sprintf("%.4g / %.4g", (na % 2) ? va[(na + 1) / 2] : (va[na / 2] + va[na / 2 + 1]) / 2,
                                         (nb % 2) ? vb[(nb + 1) / 2] : (vb[nb / 2] + vb[nb / 2 + 1]) / 2);
    sortn(v, n);
    m = (n == 0) ? "" : ((n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2);
    if (n > 1) { rl = v[1]; rh = v[n] } else if (n == 1) { for (r = 1; r <= runs; r++) if (count[key, r] > 0) { rl = lo[key, r]; rh = hi[key, r] } }
    range = (n == 0 || rl == rh) ? "" : sprintf("%.3g-%.3g", rl, rh);
    g = goal[key];
    if (g != "-") {
      # "<op> <bound>" for every run, optionally "; median <op> <bound>".
      each = g; medianGoal = "";
      p = index(g, "; median ");
      if (p > 0) { each = substr(g, 1, p - 1); medianGoal = substr(g, p + 9) }
      op = substr(each, 1, 2); b = substr(each, 4) + 0;
      for (r = 1; r <= runs; r++) {
        if (!((key, r) in seen)) { note("run " r " gave no figure"); continue }
        if (count[key, r] == 0) { note("run " r " had no pairs"); continue }
        if (check[key, r] != "-" && check[key, r] != "") {
          split(check[key, r], c, " ");
          if (c[5] + 0 == 0 || (c[2] - 1 > c[6] + 0) || (1 - c[2] > c[6] + 0)) note("run " r " A/A " c[2] " not 1 +- " c[6]);
        }
        if (!meets(med[key, r], op, b)) note(sprintf("run %d gave %.4g", r, med[key, r]));
      }
      if (medianGoal != "" && n > 0) {
        mop = substr(medianGoal, 1, 2); mb = substr(medianGoal, 4) + 0;
        if (!meets(m, mop, mb)) note(sprintf("median %.4g", m));
      }
      met = (verdict == "") ? "yes" : "NO: " verdict;
    } else {
      met = "";
    }
    aaText = (aa == "") ? "" : aa " (+-" aaPrec "; drift " drift ")";
    mText = (n == 0) ? "-" : sprintf("%.4g", m);
    printf "%-28s %-96s %9s  %-17s %-19s %-24s %-30s %-40s %s\n", key, what[key], mText, range, orderText, g, met, aaText, loads[key];
    loadText = loads[key]; gsub(/ /, ", ", loadText);
    printf "| %s | %s | %s | %s | %s | %s | %s | %s |\n", what[key], mText, range, orderText, (g == "-") ? "" : g, met, aaText, loadText > md;
  }
  how = (runs > 1) ? "over the runs'"'"' medians (each the median of its blocks'"'"' ratios)" : "of the blocks'"'"' ratios";
  printf "\n%s run(s) of each program on %s; median and range %s; a goal is met only when every run met it.\n", runs, fstype, how;
}' "$FIGURES" | tee "$LOG/table.txt"

echo "Logs: $LOG"
if [ ${#failed[@]} -gt 0 ]; then
  echo "Programs that failed: ${failed[*]}"
  exit 1
fi
