#!/usr/bin/env bash
# The batch in parallel, on two folders: a mid-sized batch of mixed documents (PDF, DOCX,
# HTML, XLSX) and a heavy-tailed one (a few reports of about 600 pages beside large DOCX,
# HTML and EPUB files and many workbooks and decks). Each is converted one at a time in
# this process (--jobs 1 --no-isolate), by a pool of one worker process (--jobs 1) and by
# the default pool (one worker per core, capped by memory); the outputs of these and of
# --jobs 2 must be byte-identical. Prints the wall times (median of BENCH_RUNS), the
# speed-up and the cost of isolation, with the core count and the load at the start.
#
# usage: bench/pool.sh BUILD_DIR [--quick] [--keep]  (--keep: keep the documents and outputs)
set -euo pipefail
usage() {
  echo "usage: bench/pool.sh BUILD_DIR [--quick] [--keep]" >&2
  exit 2
}
[ $# -ge 1 ] && [ -d "$1" ] || usage
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
quick=0 keep=0
for arg in "${@:2}"; do
  case "$arg" in
    --quick) quick=1 ;;
    --keep) keep=1 ;;
    *) usage ;;
  esac
done
CONVERT=$BUILD/vellumo-convert
RUNS=${BENCH_RUNS:-7}

say() { printf '\033[1m[bench]\033[0m %s\n' "$*" >&2; }
have() { command -v "$1" >/dev/null 2>&1; }

WORK=$(mktemp -d -t vellumo-pool-XXXXXX)
if [ "$keep" = 1 ]; then trap 'echo "kept: $WORK" >&2' EXIT; else trap 'rm -rf "$WORK"' EXIT; fi
MAKE=$WORK/make
mkdir -p "$MAKE"
lo() { (cd "$MAKE" && soffice -env:UserInstallation="file://$WORK/lo-profile" --headless --convert-to pdf "$@" >/dev/null 2>&1) || true; }

# A deck made by pandoc from generated Markdown: titles, bullets three levels deep, a table
# on every fifth slide, speaker notes (as the PPTX case of run.sh makes its deck).
make_deck() {  # make_deck SLIDES FILE
  awk -v n="$1" -f "$HERE/deck_markdown.awk" >"$MAKE/deck.md"
  pandoc -f commonmark_x-smart -t pptx -o "$2" "$MAKE/deck.md" 2>/dev/null || true
}

copy_as() {  # copy_as FILE COUNT DIR NAME EXT: COUNT copies named NAME-01.EXT ...
  [ -f "$1" ] || return 0
  local i
  for i in $(seq -w 1 "$2"); do cp "$1" "$3/$4-$i.$5"; done
}

say "pool: making the documents"
# Mid-sized: PDFs of 4 to 30 pages, a 30-page DOCX report, a 300 KB page, a 20 000-cell workbook.
MID=$WORK/mid
mkdir -p "$MID"
COPIES=50  # of each of the four kinds (PDF: three documents, so 51)
[ "$quick" = 1 ] && COPIES=8
"$BUILD/vellumo-gen-web" html 300K "$MAKE/page.html"
"$BUILD/vellumo-gen" xlsx 20000 "$MAKE/book.xlsx"
"$BUILD/vellumo-gen" report 30 "$MAKE/report"
have pandoc && (cd "$MAKE/report" && pandoc report.md -o "$MAKE/report.docx") 2>/dev/null || true
if have soffice; then
  "$BUILD/vellumo-gen-fodt" report 20 "$MAKE/report.fodt"
  "$BUILD/vellumo-gen-fodt" columns 4 "$MAKE/columns.fodt"
  "$BUILD/vellumo-gen-fodt" manual 30 "$MAKE/manual.fodt"
  lo report.fodt columns.fodt manual.fodt
fi
for i in $(seq 1 "$COPIES"); do
  for f in page.html book.xlsx report.docx report.pdf manual.pdf; do
    [ -f "$MAKE/$f" ] && cp "$MAKE/$f" "$MID/$i-$f"
  done
  [ $((i % 3)) = 0 ] && [ -f "$MAKE/columns.pdf" ] && cp "$MAKE/columns.pdf" "$MID/$i-columns.pdf"
done

# Heavy-tailed: 8 reports of about 600 pages, 8 each of a 300-page DOCX report, a 2 MB
# article page and a 100-chapter EPUB, 92 workbooks and 92 decks of 60 slides: a folder
# whose few long files are most of the work. The reports' names sort last, as a folder
# listing may well put them.
HEAVY=$WORK/heavy
mkdir -p "$HEAVY"
LONG=8 LARGE=8 SMALL=92 REPORT_PAGES=630 THESIS_PAGES=300 CHAPTERS=100 SLIDES=60
[ "$quick" = 1 ] && LONG=2 LARGE=2 SMALL=12 REPORT_PAGES=100 THESIS_PAGES=50 CHAPTERS=20
if have soffice; then
  "$BUILD/vellumo-gen-fodt" report "$REPORT_PAGES" "$MAKE/long.fodt"
  lo long.fodt
fi
"$BUILD/vellumo-gen" report "$THESIS_PAGES" "$MAKE/thesis"
"$BUILD/vellumo-gen-web" html 2M "$MAKE/article.html"
"$BUILD/vellumo-gen-web" book-markdown "$CHAPTERS" "$MAKE/novel.md"
if have pandoc; then
  (cd "$MAKE/thesis" && pandoc report.md -o "$MAKE/thesis.docx") 2>/dev/null || true
  (cd "$MAKE" && pandoc novel.md -o novel.epub) 2>/dev/null || true
  make_deck "$SLIDES" "$MAKE/deck.pptx"
fi
copy_as "$MAKE/long.pdf" "$LONG" "$HEAVY" yearly-report pdf
copy_as "$MAKE/thesis.docx" "$LARGE" "$HEAVY" thesis docx
copy_as "$MAKE/article.html" "$LARGE" "$HEAVY" article html
copy_as "$MAKE/novel.epub" "$LARGE" "$HEAVY" novel epub
copy_as "$MAKE/book.xlsx" "$SMALL" "$HEAVY" sheet xlsx
copy_as "$MAKE/deck.pptx" "$SMALL" "$HEAVY" deck pptx
rm -rf "$MAKE"

# The machine's speed drifts from minute to minute (shared hosts), so the runs are
# interleaved round by round, in a rotating order, and the ratios are taken within each
# round before the median is taken over the rounds. CPU time (user + system, workers
# included) is shown beside the wall time: it is what isolation costs on a busy machine.
MODES=(inproc one pool)
declare -A ARGS=([inproc]="--jobs 1 --no-isolate" [one]="--jobs 1" [pool]="" [two]="--jobs 2")
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run_once() {  # run_once BATCH MODE: sets WALL_NOW and CPU_NOW
  local batch=$1 name=$2 t
  rm -rf "$WORK/out-$batch-$name"
  mkdir -p "$WORK/out-$batch-$name"
  # shellcheck disable=SC2086
  t=$( { TIMEFORMAT='%R %U %S'; time "$CONVERT" -q --no-recursive -o "$WORK/out-$batch-$name" ${ARGS[$name]} \
    "$WORK/$batch" >/dev/null 2>>"$WORK/err-$batch-$name"; } 2>&1) || true
  read -r wall user sys <<<"$t"
  WALL_NOW=$wall
  CPU_NOW=$(echo "$user + $sys" | bc)
}
label() {
  case $1 in
    inproc) echo "--jobs 1 --no-isolate (in process)" ;;
    one) echo "--jobs 1 (pool of one worker)" ;;
    pool) echo "default pool" ;;
  esac
}

CORES=$(nproc)
# What the machine itself gives in parallel at the moment: CORES copies of one document
# converted in process at once, against one alone (the same work, no pool in between).
# On a host shared with other work this, not CORES, is the most any pool could reach.
CEILING_FILE=$(find "$WORK/heavy" -maxdepth 1 -name 'yearly-report-*.pdf' | sort | head -n 1)
[ -n "$CEILING_FILE" ] || CEILING_FILE=$(find "$WORK/mid" -maxdepth 1 -type f | sort | head -n 1)
ceiling_once() {  # sets CEILING_NOW
  local t1 tn i
  t1=$( { TIMEFORMAT='%R'; time "$CONVERT" -q --stdout --no-isolate --jobs 1 "$CEILING_FILE" >/dev/null 2>&1; } 2>&1)
  tn=$( { TIMEFORMAT='%R'; time {
    for i in $(seq 1 "$CORES"); do "$CONVERT" -q --stdout --no-isolate --jobs 1 "$CEILING_FILE" >/dev/null 2>&1 & done
    wait
  }; } 2>&1)
  CEILING_NOW=$(echo "scale=4; $CORES * $t1 / $tn" | bc)
}
bench_batch() {  # bench_batch NAME TITLE
  local batch=$1 title=$2 r k name count load
  count=$(find "$WORK/$batch" -maxdepth 1 -type f | wc -l)
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  say "pool: $title, $count documents, $CORES cores, load $load, $RUNS rounds"
  declare -A WALLS=() CPUS=() W=() C=()
  local SPEEDUPS=() COSTS=() CPU_COSTS=() CEILINGS=() SHARES=()
  for r in $(seq 1 "$RUNS"); do
    for k in 0 1 2; do
      name=${MODES[$(((k + r) % 3))]}
      run_once "$batch" "$name"
      W[$name]=$WALL_NOW C[$name]=$CPU_NOW
      WALLS[$name]+="$WALL_NOW " CPUS[$name]+="$CPU_NOW "
    done
    SPEEDUPS+=("$(echo "scale=4; ${W[inproc]} / ${W[pool]}" | bc)")
    ceiling_once
    CEILINGS+=("$CEILING_NOW")
    SHARES+=("$(echo "scale=4; ${SPEEDUPS[-1]} / $CEILING_NOW" | bc)")
    COSTS+=("$(echo "scale=4; (${W[one]} - ${W[inproc]}) * 100 / ${W[inproc]}" | bc)")
    CPU_COSTS+=("$(echo "scale=4; (${C[one]} - ${C[inproc]}) * 100 / ${C[inproc]}" | bc)")
  done
  run_once "$batch" two
  local same=yes written end_load
  for name in one pool two; do
    diff -r "$WORK/out-$batch-inproc" "$WORK/out-$batch-$name" >/dev/null || same=NO
  done
  written=$(find "$WORK/out-$batch-pool" -type f | wc -l)
  end_load=$(cut -d' ' -f1-3 /proc/loadavg)

  echo
  echo "$title, $count documents: $CORES cores, load average $load at the start, $end_load at the end"
  echo "medians over $RUNS interleaved rounds"
  printf '%-44s %10s %10s\n' "run" "wall s" "CPU s"
  for name in "${MODES[@]}"; do
    # shellcheck disable=SC2086
    printf '%-44s %10.3f %10.3f\n' "$(label "$name")" "$(median ${WALLS[$name]})" "$(median ${CPUS[$name]})"
  done
  local target
  target=$(echo "scale=2; 0.6 * $CORES" | bc)
  printf '%-44s %10.2f   target >= %s (0.6 x cores)\n' "speed-up, --jobs 1 / pool" "$(median "${SPEEDUPS[@]}")" "$target"
  printf '%-44s %10.2f   (%s copies of %s at once)\n' "the machine's own parallel speed-up" \
    "$(median "${CEILINGS[@]}")" "$CORES" "$(basename "$CEILING_FILE")"
  printf '%-44s %10.2f\n' "  the pool's speed-up / the machine's" "$(median "${SHARES[@]}")"
  printf '%-44s %9.1f%%   target <= 10%%\n' "isolation cost, one worker vs in process" "$(median "${COSTS[@]}")"
  printf '%-44s %9.1f%%\n' "  the same in CPU time" "$(median "${CPU_COSTS[@]}")"
  echo "outputs written: $written of $count; identical for --jobs 1 (both), 2 and the default: $same"
}

bench_batch mid "mid-sized batch (PDF, DOCX, HTML, XLSX)"
bench_batch heavy "heavy-tailed batch (long PDF reports, large DOCX/HTML/EPUB, workbooks, decks)"
exit 0
