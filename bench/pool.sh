#!/usr/bin/env bash
# The batch in parallel: one folder of mixed documents (PDF, DOCX, HTML, XLSX) converted
# one at a time in this process (--jobs 1), by a pool of one worker process (--jobs 1
# --isolate) and by the default pool (one worker per core, capped by memory). The three
# outputs must be byte-identical. Prints the wall times (median of BENCH_RUNS), the
# speed-up and the cost of isolation, with the core count and the load at the start.
#
# usage: bench/pool.sh BUILD_DIR [--quick] [--keep]  (--keep: keep the documents and outputs)
set -euo pipefail
[ $# -ge 1 ] && [ -d "$1" ] || {
  echo "usage: bench/pool.sh BUILD_DIR [--quick]" >&2
  exit 2
}
BUILD=$(cd "$1" && pwd)
quick=0 keep=0
for arg in "${@:2}"; do
  case "$arg" in
    --quick) quick=1 ;;
    --keep) keep=1 ;;
    *) echo "usage: bench/pool.sh BUILD_DIR [--quick] [--keep]" >&2; exit 2 ;;
  esac
done
CONVERT=$BUILD/vellumo-convert
RUNS=${BENCH_RUNS:-7}
COPIES=50  # of each of the four kinds (PDF: three documents, so 51)
[ "$quick" = 1 ] && COPIES=8

say() { printf '\033[1m[bench]\033[0m %s\n' "$*" >&2; }
have() { command -v "$1" >/dev/null 2>&1; }

WORK=$(mktemp -d -t vellumo-pool-XXXXXX)
if [ "$keep" = 1 ]; then trap 'echo "kept: $WORK" >&2' EXIT; else trap 'rm -rf "$WORK"' EXIT; fi
IN=$WORK/in
mkdir -p "$IN/make"

say "pool: making the documents"
# Realistic sizes: PDFs of 4 to 30 pages, a 30-page DOCX report, a 300 KB page, a 20 000-cell workbook.
"$BUILD/vellumo-gen-web" html 300K "$IN/make/page.html"
"$BUILD/vellumo-gen" xlsx 20000 "$IN/make/book.xlsx"
"$BUILD/vellumo-gen" report 30 "$IN/make/report"
have pandoc && (cd "$IN/make/report" && pandoc report.md -o "$IN/make/report.docx") 2>/dev/null || true
if have soffice; then
  "$BUILD/vellumo-gen-fodt" report 20 "$IN/make/report.fodt"
  "$BUILD/vellumo-gen-fodt" columns 4 "$IN/make/columns.fodt"
  "$BUILD/vellumo-gen-fodt" manual 30 "$IN/make/manual.fodt"
  (cd "$IN/make" && soffice -env:UserInstallation="file://$WORK/lo-profile" --headless --convert-to pdf \
    report.fodt columns.fodt manual.fodt >/dev/null 2>&1) || true
fi
for i in $(seq 1 "$COPIES"); do
  for f in page.html book.xlsx report.docx report.pdf manual.pdf; do
    [ -f "$IN/make/$f" ] && cp "$IN/make/$f" "$IN/$i-$f"
  done
  [ $((i % 3)) = 0 ] && [ -f "$IN/make/columns.pdf" ] && cp "$IN/make/columns.pdf" "$IN/$i-columns.pdf"
done
COUNT=$(find "$IN" -maxdepth 1 -type f | wc -l)
rm -rf "$IN/make"

# The machine's speed drifts from minute to minute (shared hosts), so the three runs are
# interleaved round by round, in a rotating order, and the ratios are taken within each
# round before the median is taken over the rounds. CPU time (user + system, workers
# included) is shown beside the wall time: it is what isolation costs on a busy machine.
MODES=(inproc one pool)
declare -A ARGS=([inproc]="--jobs 1" [one]="--jobs 1 --isolate" [pool]="")
declare -A WALLS CPUS
SPEEDUPS=() COSTS=() CPU_COSTS=()
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run_once() {
  local name=$1 t
  rm -rf "$WORK/out-$name"
  mkdir -p "$WORK/out-$name"
  # shellcheck disable=SC2086
  t=$( { TIMEFORMAT='%R %U %S'; time "$CONVERT" -q --no-recursive -o "$WORK/out-$name" ${ARGS[$name]} "$IN" \
    >/dev/null 2>>"$WORK/err-$name"; } 2>&1) || true
  read -r wall user sys <<<"$t"
  WALL_NOW=$wall
  CPU_NOW=$(echo "$user + $sys" | bc)
}

CORES=$(nproc)
LOAD=$(cut -d' ' -f1-3 /proc/loadavg)
say "pool: $COUNT documents, $CORES cores, load $LOAD, $RUNS rounds"
for r in $(seq 1 "$RUNS"); do
  declare -A W C
  for k in 0 1 2; do
    name=${MODES[$(((k + r) % 3))]}
    run_once "$name"
    W[$name]=$WALL_NOW C[$name]=$CPU_NOW
    WALLS[$name]+="$WALL_NOW " CPUS[$name]+="$CPU_NOW "
  done
  SPEEDUPS+=("$(echo "scale=4; ${W[inproc]} / ${W[pool]}" | bc)")
  COSTS+=("$(echo "scale=4; (${W[one]} - ${W[inproc]}) * 100 / ${W[inproc]}" | bc)")
  CPU_COSTS+=("$(echo "scale=4; (${C[one]} - ${C[inproc]}) * 100 / ${C[inproc]}" | bc)")
done
same=yes
diff -r "$WORK/out-inproc" "$WORK/out-one" >/dev/null && diff -r "$WORK/out-inproc" "$WORK/out-pool" >/dev/null || same=NO
written=$(find "$WORK/out-pool" -type f | wc -l)

echo
echo "batch of $COUNT documents (PDF, DOCX, HTML, XLSX): $CORES cores, load average at start $LOAD"
echo "medians over $RUNS interleaved rounds"
printf '%-44s %10s %10s\n' "run" "wall s" "CPU s"
label() {
  case $1 in
    inproc) echo "--jobs 1 (one at a time, in process)" ;;
    one) echo "--jobs 1 --isolate (pool of one worker)" ;;
    pool) echo "default pool" ;;
  esac
}
for name in "${MODES[@]}"; do
  # shellcheck disable=SC2086
  printf '%-44s %10.3f %10.3f\n' "$(label "$name")" "$(median ${WALLS[$name]})" "$(median ${CPUS[$name]})"
done
target=$(echo "scale=2; 0.6 * $CORES" | bc)
printf '%-44s %10.2f   target >= %s (0.6 x cores)\n' "speed-up, --jobs 1 / pool" "$(median "${SPEEDUPS[@]}")" "$target"
printf '%-44s %9.1f%%   target <= 10%%\n' "isolation cost, one worker vs in process" "$(median "${COSTS[@]}")"
printf '%-44s %9.1f%%\n' "  the same in CPU time" "$(median "${CPU_COSTS[@]}")"
echo "outputs written: $written of $COUNT; identical in all three runs: $same"
exit 0
