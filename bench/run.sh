#!/usr/bin/env bash
# Side-by-side benchmarks: our tools against peer tools on the same generated inputs, in
# one run, with wall time and peak memory. Benchmarks, not tests: always exits 0 once the
# inputs exist.
#
# usage: bench/run.sh BUILD_DIR [--quick] [--keep]
#   --quick   small inputs and short peer timeouts, for checking the harness itself
#   --keep    keep the temporary folder with the inputs and logs
# Environment (defaults in brackets): BENCH_RUNS [3] runs per fast case (median wall,
# max peak); BENCH_TIMEOUT [600] seconds per run of any tool; BENCH_MAX_MIB [70 % of the
# available memory] resident memory at which a run is stopped; BENCH_SKIP_SLOW_PEER [0]
# skips pandoc on the large CSV; TABLE_PDFS (unset) a folder of PDFs with expected tables
# for the table benchmark.
set -euo pipefail

usage() {
  echo "usage: bench/run.sh BUILD_DIR [--quick] [--keep]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
[ -d "$1" ] || {
  echo "bench/run.sh: no build folder $1" >&2
  exit 2
}
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
shift
quick=0
keep=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    --keep) keep=1 ;;
    *) usage ;;
  esac
done

MEASURE=$BUILD/vellumo-measure
GEN=$BUILD/vellumo-gen
CONVERT=$BUILD/vellumo-convert
SCAN=$BUILD/vellumo-scan-bench
for tool in "$MEASURE" "$GEN"; do
  [ -x "$tool" ] || {
    echo "bench/run.sh: $tool is missing; build with -DVELLUMO_BENCH=ON" >&2
    exit 2
  }
done

RUNS=${BENCH_RUNS:-3}
TIMEOUT=${BENCH_TIMEOUT:-600}
if [ -z "${BENCH_MAX_MIB:-}" ]; then
  avail_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || echo 0)
  BENCH_MAX_MIB=$((avail_kib * 7 / 10 / 1024))
fi
MAX_MIB=$BENCH_MAX_MIB
CSV_SMALL=1M CSV_LARGE=50M TEXT_SIZE=50M ZIP_FILES=500 TREE_FOLDERS=20 TREE_FILES=1000
if [ "$quick" = 1 ]; then
  CSV_SMALL=256K CSV_LARGE=4M TEXT_SIZE=4M ZIP_FILES=50 TREE_FOLDERS=12 TREE_FILES=1000
  TIMEOUT=${BENCH_TIMEOUT:-60}
fi
SCAN_CAP=5000

WORK=$(mktemp -d -t vellumo-bench-XXXXXX)
ERRLOG=$WORK/stderr.log
: >"$ERRLOG"
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
  if [ "$keep" = 1 ]; then
    echo "kept: $WORK" >&2
  else
    rm -rf "$WORK"
  fi
}
trap cleanup EXIT

say() { printf '\033[1m[bench]\033[0m %s\n' "$*" >&2; }

# ---------------------------------------------------------------- measuring

declare -A WALL PEAK STATUS NOTE

# measure KEY [vellumo-measure options] -- COMMAND...: one result per key. The command's
# stderr goes to the log; a tool that cannot be started gets the status "missing".
measure() {
  local key=$1 line kv
  shift
  WALL[$key]="" PEAK[$key]="" STATUS[$key]="missing"
  if ! line=$("$MEASURE" --timeout "$TIMEOUT" --max-mib "$MAX_MIB" "$@" 2>>"$ERRLOG" | tail -n 1); then
    return 0
  fi
  for kv in $line; do
    case "$kv" in
      wall=*) WALL[$key]=${kv#wall=} ;;
      peak_mib=*) PEAK[$key]=${kv#peak_mib=} ;;
      status=*) STATUS[$key]=${kv#status=} ;;
    esac
  done
  [ -n "${WALL[$key]}" ] || STATUS[$key]="missing"
}

# Merges single runs of the same case: median wall, max peak, the first bad status.
merge_runs() {
  local key=$1 n=$2 i walls="" peak=0 status=0
  for ((i = 1; i <= n; i++)); do
    [ -n "${STATUS[$key#$i]+x}" ] || break
    if [ "${STATUS[$key#$i]}" != 0 ] && [ "$status" = 0 ]; then
      status=${STATUS[$key#$i]}
    fi
    walls+="${WALL[$key#$i]:-0} "
    peak=$(awk -v a="$peak" -v b="${PEAK[$key#$i]:-0}" 'BEGIN {print (b > a ? b : a)}')
  done
  WALL[$key]=$(echo "$walls" | tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1}
    END {if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2}')
  PEAK[$key]=$peak
  STATUS[$key]=$status
}

have() { command -v "$1" >/dev/null 2>&1; }

# Our tool's first run writes to a file instead of /dev/null: it warms the page cache and
# proves that the tool produced something before its times are believed.
check_output() {  # check_output KEY FILE PATTERN
  local key=$1 file=$2 pattern=$3
  [ "${STATUS[$key]}" = 0 ] || return 0
  if [ ! -s "$file" ]; then
    STATUS[$key]="no-output"
  elif [ -n "$pattern" ] && ! grep -q -m 1 -e "$pattern" "$file"; then
    STATUS[$key]="bad-output"
  fi
}

# ---------------------------------------------------------------- inputs

IN=$WORK/inputs
mkdir -p "$IN"
say "generating inputs in $IN"
"$GEN" csv "$CSV_SMALL" "$IN/small.csv"
"$GEN" csv "$CSV_LARGE" "$IN/large.csv"
"$GEN" text "$TEXT_SIZE" "$IN/large.txt"
"$GEN" zip "$ZIP_FILES" "$IN/texts.zip"
"$GEN" tree "$TREE_FOLDERS" "$TREE_FILES" "$IN/tree"
size_mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN {printf "%.2f", b / 1048576}'; }
SMALL_MIB=$(size_mib "$IN/small.csv")
LARGE_MIB=$(size_mib "$IN/large.csv")
TEXT_MIB=$(size_mib "$IN/large.txt")
ZIP_MIB=$(size_mib "$IN/texts.zip")
TREE_TOTAL=$(find "$IN/tree" -type f | wc -l)
TREE_SUPPORTED=$(find "$IN/tree" -type f \( -iname '*.txt' -o -iname '*.pdf' \) | wc -l)
EXPECTED_SCAN=$((TREE_SUPPORTED < SCAN_CAP ? TREE_SUPPORTED : SCAN_CAP))

[ -x "$CONVERT" ] || say "note: $CONVERT is missing; our conversion cases will show 'missing'"
OUT=$WORK/out
mkdir -p "$OUT"

# ---------------------------------------------------------------- cases

csv_case() {  # csv_case NAME FILE PANDOC_RUNS
  local name=$1 file=$2 pandoc_runs=$3
  say "CSV ${file##*/}: vellumo"
  measure "$name.ours" --stdout "$OUT/$name.md" -- "$CONVERT" --stdout -q "$file"
  check_output "$name.ours" "$OUT/$name.md" '^|'
  rm -f "$OUT/$name.md"
  if [ "${STATUS[$name.ours]}" = 0 ]; then
    measure "$name.ours" --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$file"
  fi
  if [ "$pandoc_runs" = 0 ]; then
    STATUS[$name.peer]="skipped"
  elif have pandoc; then
    say "CSV ${file##*/}: pandoc ($pandoc_runs run(s), timeout ${TIMEOUT} s)"
    measure "$name.peer" --runs "$pandoc_runs" -- pandoc -f csv -t gfm "$file" -o /dev/null
  else
    STATUS[$name.peer]="not-installed"
  fi
}

csv_case csv_small "$IN/small.csv" "$RUNS"
if [ "${BENCH_SKIP_SLOW_PEER:-0}" = 1 ]; then
  csv_case csv_large "$IN/large.csv" 0
else
  csv_case csv_large "$IN/large.csv" 1
fi

say "text: vellumo and cat"
measure text.ours --stdout "$OUT/text.md" -- "$CONVERT" --stdout -q "$IN/large.txt"
check_output text.ours "$OUT/text.md" ""
rm -f "$OUT/text.md"
if [ "${STATUS[text.ours]}" = 0 ]; then
  measure text.ours --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$IN/large.txt"
fi
measure text.peer --runs "$RUNS" --stdout /dev/null -- cat "$IN/large.txt"

# Each run converts into a fresh folder, so that no run finds the previous one's output.
say "ZIP: vellumo and unzip -p"
for ((i = 0; i <= RUNS; i++)); do
  mkdir -p "$OUT/zip$i"  # the output folder must exist
  measure "zip.ours#$i" -- "$CONVERT" -q -o "$OUT/zip$i" "$IN/texts.zip"
  if [ "$i" = 0 ]; then
    [ "${STATUS[zip.ours#0]}" != 0 ] || [ -n "$(ls -A "$OUT/zip0" 2>/dev/null)" ] ||
      STATUS[zip.ours#0]="no-output"
    [ "${STATUS[zip.ours#0]}" = 0 ] || break
  fi
  rm -rf "$OUT/zip$i"
done
if [ "${STATUS[zip.ours#0]}" = 0 ]; then
  merge_runs zip.ours "$RUNS"
else
  WALL[zip.ours]=${WALL[zip.ours#0]} PEAK[zip.ours]=${PEAK[zip.ours#0]} STATUS[zip.ours]=${STATUS[zip.ours#0]}
fi
if have unzip; then
  measure zip.peer --runs "$RUNS" --stdout /dev/null -- unzip -p "$IN/texts.zip"
else
  STATUS[zip.peer]="not-installed"
fi

say "folder scan: vellumo and find"
measure scan.ours --stdout "$OUT/scan.txt" -- "$SCAN" "$IN/tree"
SCAN_COUNT=$(head -n 1 "$OUT/scan.txt" 2>/dev/null || true)
if [ "${STATUS[scan.ours]}" = 0 ]; then
  if [ "$SCAN_COUNT" != "$EXPECTED_SCAN" ]; then
    STATUS[scan.ours]="bad-count"
    NOTE[scan.ours]="returned ${SCAN_COUNT:-nothing}, expected $EXPECTED_SCAN"
  else
    NOTE[scan.ours]="$SCAN_COUNT of $TREE_TOTAL files"
    measure scan.ours --runs "$RUNS" --stdout /dev/null -- "$SCAN" "$IN/tree"
  fi
fi
measure scan.peer --stdout /dev/null -- find "$IN/tree" -type f
measure scan.peer --runs "$RUNS" --stdout /dev/null -- find "$IN/tree" -type f

# ---------------------------------------------------------------- HTML and EPUB

# A page of about 5 MiB and a book of 300 chapters (made by pandoc from generated
# Markdown), against pandoc and html2text (its Debian command is html2markdown).
WEB_HTML_SIZE=5M WEB_CHAPTERS=300
if [ "$quick" = 1 ]; then WEB_HTML_SIZE=512K WEB_CHAPTERS=30; fi
GEN_WEB=$BUILD/vellumo-gen-web
HTML2TEXT=""
if have html2markdown; then HTML2TEXT=html2markdown; elif have html2text; then HTML2TEXT=html2text; fi

web_cases() {
  local html=$IN/page.html epub=$IN/book.epub
  WEB_HTML_MIB=0 WEB_EPUB_MIB=0
  if [ ! -x "$GEN_WEB" ]; then
    for key in html.ours html.pandoc html.h2t epub.ours epub.pandoc; do STATUS[$key]="missing"; done
    return 0
  fi
  "$GEN_WEB" html "$WEB_HTML_SIZE" "$html"
  WEB_HTML_MIB=$(size_mib "$html")
  say "HTML $WEB_HTML_MIB MiB: vellumo"
  measure html.ours --stdout "$OUT/page.md" -- "$CONVERT" --stdout -q "$html"
  check_output html.ours "$OUT/page.md" '^## Section 1'
  rm -f "$OUT/page.md"
  if [ "${STATUS[html.ours]}" = 0 ]; then
    measure html.ours --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$html"
  fi
  if have pandoc; then
    say "HTML: pandoc (1 run, timeout ${TIMEOUT} s)"
    measure html.pandoc -- pandoc -f html -t gfm "$html" -o /dev/null
  else
    STATUS[html.pandoc]="not-installed"
  fi
  if [ -n "$HTML2TEXT" ]; then
    say "HTML: $HTML2TEXT"
    measure html.h2t --stdout /dev/null -- "$HTML2TEXT" "$html"
  else
    STATUS[html.h2t]="not-installed"
  fi

  if ! have pandoc; then
    for key in epub.ours epub.pandoc; do STATUS[$key]="not-installed"; done
    return 0
  fi
  "$GEN_WEB" book-markdown "$WEB_CHAPTERS" "$IN/book.md"
  say "EPUB: making a book of $WEB_CHAPTERS chapters with pandoc"
  if ! (cd "$IN" && pandoc book.md -o book.epub 2>>"$ERRLOG") || [ ! -s "$IN/book.epub" ]; then
    for key in epub.ours epub.pandoc; do STATUS[$key]="missing"; done
    return 0
  fi
  # Memory is judged against what the book unpacks to.
  WEB_EPUB_MIB=$(unzip -l "$epub" 2>/dev/null | tail -n 1 | awk '{printf "%.2f", $1 / 1048576}')
  say "EPUB $WEB_CHAPTERS chapters: vellumo"
  measure epub.ours --stdout "$OUT/book.md" -- "$CONVERT" --stdout -q "$epub"
  check_output epub.ours "$OUT/book.md" "^# Chapter $WEB_CHAPTERS"
  rm -f "$OUT/book.md"
  if [ "${STATUS[epub.ours]}" = 0 ]; then
    measure epub.ours --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$epub"
  fi
  say "EPUB: pandoc (1 run)"
  measure epub.pandoc -- pandoc -f epub -t gfm "$epub" -o /dev/null
}

web_rows() {
  row "HTML $WEB_HTML_MIB MiB" "vellumo" html.ours
  row "" "pandoc" html.pandoc
  row "" "${HTML2TEXT:-html2text}" html.h2t
  row "EPUB $WEB_CHAPTERS chapters" "vellumo" epub.ours
  row "" "pandoc" epub.pandoc
}

web_ratios() {
  ratio "HTML $WEB_HTML_MIB MiB speed, pandoc / ours" html.pandoc html.ours time ">=" 20
  ratio "HTML speed, html2text / ours" html.h2t html.ours time info ""
  ratio "HTML peak memory / input" html.ours "$WEB_HTML_MIB" mem "<" 5
  ratio "EPUB speed, pandoc / ours" epub.pandoc epub.ours time ">=" 10
  ratio "EPUB peak memory / unpacked ($WEB_EPUB_MIB MiB)" epub.ours "$WEB_EPUB_MIB" mem "<" 5
}

web_cases
# ---------------------------------------------------------------- PPTX

# A deck made by pandoc from generated Markdown (titles, bullets three levels deep, a
# table on every fifth slide, speaker notes on every slide), against the inflate floor:
# unzip -p of the same file. At least five runs each, as both take well under a second.
PPTX_SLIDES=300
[ "$quick" = 1 ] && PPTX_SLIDES=30
PPTX_RUNS=$((RUNS < 5 ? 5 : RUNS))

pptx_measure() {
  local md=$IN/deck.md deck=$IN/deck.pptx
  if ! have pandoc; then
    STATUS[pptx.ours]="not-installed" STATUS[pptx.peer]="not-installed"
    NOTE[pptx.deck]="pandoc is needed to make the deck"
    return 0
  fi
  say "PPTX: making a $PPTX_SLIDES-slide deck with pandoc"
  awk -v n="$PPTX_SLIDES" -f "$HERE/deck_markdown.awk" >"$md"
  if ! pandoc -f commonmark_x-smart -t pptx -o "$deck" "$md" 2>>"$ERRLOG" || [ ! -s "$deck" ]; then
    STATUS[pptx.ours]="missing" STATUS[pptx.peer]="missing"
    NOTE[pptx.deck]="pandoc could not make the deck"
    return 0
  fi
  NOTE[pptx.deck]="$PPTX_SLIDES slides, $(size_mib "$deck") MiB, $(unzip -Z1 "$deck" 2>/dev/null | wc -l) parts"
  say "PPTX: vellumo and unzip -p"
  measure pptx.ours --stdout "$OUT/pptx.md" -- "$CONVERT" --stdout -q "$deck"
  check_output pptx.ours "$OUT/pptx.md" "^# Slide $PPTX_SLIDES:"
  rm -f "$OUT/pptx.md"
  if [ "${STATUS[pptx.ours]}" = 0 ]; then
    measure pptx.ours --runs "$PPTX_RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$deck"
  fi
  if have unzip; then
    measure pptx.peer --runs "$PPTX_RUNS" --stdout /dev/null -- unzip -p "$deck"
  else
    STATUS[pptx.peer]="not-installed"
  fi
}

pptx_report() {
  echo
  echo "PPTX deck: ${NOTE[pptx.deck]:-}"
  row "PPTX deck" "vellumo" pptx.ours
  row "" "unzip -p" pptx.peer
  ratio "PPTX time, ours / unzip -p" pptx.ours pptx.peer time "<=" 3
  ratio "PPTX peak memory (MiB)" pptx.ours 1 mem info ""
}

pptx_measure

# ---------------------------------------------------------------- XLSX
# A workbook of a million cells: ours against a plain openpyxl script (read-only mode)
# and against the inflate floor, `unzip -p` of the whole file. BENCH_PYTHON [python3]
# runs the script.
xlsx_section() {
  local cells=1000000 file=$IN/cells.xlsx py=${BENCH_PYTHON:-python3}
  # Debian's openpyxl lives in the system Python, which another python3 on PATH may hide.
  if [ -z "${BENCH_PYTHON:-}" ] && ! "$py" -c 'import openpyxl' 2>/dev/null && [ -x /usr/bin/python3 ]; then
    py=/usr/bin/python3
  fi
  [ "$quick" = 1 ] && cells=100000
  "$GEN" xlsx "$cells" "$file"
  say "XLSX $cells cells: vellumo"
  measure xlsx.ours --stdout "$OUT/xlsx.md" -- "$CONVERT" --stdout -q "$file"
  check_output xlsx.ours "$OUT/xlsx.md" '^| 1 |'
  rm -f "$OUT/xlsx.md"
  if [ "${STATUS[xlsx.ours]}" = 0 ]; then
    measure xlsx.ours --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$file"
  fi
  if "$py" -c 'import openpyxl' 2>/dev/null; then
    say "XLSX $cells cells: openpyxl (timeout ${TIMEOUT} s)"
    measure xlsx.peer --stdout /dev/null -- "$py" "$(dirname "$0")/xlsx_openpyxl.py" "$file"
  else
    STATUS[xlsx.peer]="not-installed"
  fi
  if have unzip; then
    measure xlsx.floor --runs "$RUNS" --stdout /dev/null -- unzip -p "$file"
  else
    STATUS[xlsx.floor]="not-installed"
  fi
  echo
  printf '%-22s %-14s %12s %12s   %s\n' "case" "tool" "wall (s)" "peak (MiB)" "note"
  printf '%.0s-' {1..90}
  echo
  row "XLSX $cells cells" "vellumo" xlsx.ours
  row "($(size_mib "$file") MiB)" "openpyxl" xlsx.peer
  row "" "unzip -p" xlsx.floor
  echo
  ratio "XLSX speed, openpyxl / ours" xlsx.peer xlsx.ours time ">=" 10
  ratio "XLSX time, ours / unzip -p" xlsx.ours xlsx.floor time "<=" 4
  if [ "${STATUS[xlsx.ours]}" = 0 ]; then
    printf '%-40s %12s   %-8s %s\n' "XLSX peak memory (MiB)" "${PEAK[xlsx.ours]}" "< 250" \
      "$(awk -v p="${PEAK[xlsx.ours]}" 'BEGIN {print (p < 250 ? "PASS" : "MISS")}')"
  fi
}

# ---------------------------------------------------------------- DOCX

# A generated report of about DOCX_PAGES pages with tables and pictures, made into DOCX by
# pandoc; ours against pandoc reading it back and against inflating every part (unzip -p).
docx_section() {
  local pages=300 dir=$IN/report docx=$IN/report.docx pandoc_runs=$RUNS
  [ "$quick" = 1 ] && pages=30
  if ! have pandoc; then
    say "DOCX: pandoc is missing, so the report cannot be made"
    return 0
  fi
  say "DOCX: making a $pages-page report with pandoc"
  "$GEN" report "$pages" "$dir"
  if ! (cd "$dir" && pandoc report.md -o "$docx") 2>>"$ERRLOG" || [ ! -s "$docx" ]; then
    say "DOCX: pandoc could not make the report"
    return 0
  fi
  DOCX_MIB=$(size_mib "$docx")
  DOCX_UNPACKED_MIB=$(unzip -l "$docx" 2>/dev/null | tail -n 1 | awk '{printf "%.2f", $1 / 1048576}')
  say "DOCX: vellumo"
  measure docx.ours --stdout "$OUT/docx.md" -- "$CONVERT" --stdout -q "$docx"
  check_output docx.ours "$OUT/docx.md" '^# Annual report'
  rm -f "$OUT/docx.md"
  if [ "${STATUS[docx.ours]}" = 0 ]; then
    measure docx.ours --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$docx"
  fi
  say "DOCX: pandoc -f docx -t gfm ($pandoc_runs run(s))"
  measure docx.peer --runs "$pandoc_runs" -- pandoc -f docx -t gfm "$docx" -o /dev/null
  if have unzip; then
    measure docx.floor --runs "$RUNS" --stdout /dev/null -- unzip -p "$docx"
  else
    STATUS[docx.floor]="not-installed"
  fi
}

docx_report() {
  [ -n "${DOCX_MIB:-}" ] || return 0
  echo "DOCX: a report of $DOCX_MIB MiB ($DOCX_UNPACKED_MIB MiB unpacked), made by pandoc"
  printf '%-22s %-14s %12s %12s   %s\n' "case" "tool" "wall (s)" "peak (MiB)" "note"
  printf '%.0s-' {1..90}
  echo
  row "DOCX report" "vellumo" docx.ours
  row "" "pandoc" docx.peer
  row "" "unzip -p" docx.floor
  echo
  ratio "DOCX speed, pandoc / ours" docx.peer docx.ours time ">=" 40
  ratio "DOCX time, ours / unzip -p" docx.ours docx.floor time "<=" 3
  ratio "DOCX peak memory / unpacked size" docx.ours "$DOCX_UNPACKED_MIB" mem "<" 4
  echo
}

docx_section
# ---------------------------------------------------------------- PDF

# PDF inputs made by LibreOffice from generated flat ODF: a long report, a two-column
# paper, a manual of many short pages; each against pdftotext (the same engine giving
# plain text: our floor) and pdftotext -layout. Ours twice: as a user runs it (pages read
# on several threads) and with --jobs 1 (one thread, like pdftotext).
PDF_KINDS=(report columns manual)
declare -A PDF_PAGES=([report]=630 [columns]=20 [manual]=600)
declare -A PDF_REAL_PAGES
pdf_cases() {
  local kind
  if [ "$quick" = 1 ]; then PDF_PAGES=([report]=30 [columns]=4 [manual]=60); fi
  if ! have soffice || [ ! -x "$BUILD/vellumo-gen-fodt" ]; then
    for kind in "${PDF_KINDS[@]}"; do
      for key in ours one peer layout; do STATUS[pdf_$kind.$key]="not-installed"; done
    done
    return 0
  fi
  for kind in "${PDF_KINDS[@]}"; do
    "$BUILD/vellumo-gen-fodt" "$kind" "${PDF_PAGES[$kind]}" "$IN/$kind.fodt"
  done
  say "PDF: making the inputs with LibreOffice"
  (cd "$IN" && soffice -env:UserInstallation="file://$WORK/lo-profile" --headless --convert-to pdf \
    report.fodt columns.fodt manual.fodt >>"$ERRLOG" 2>&1) || true
  for kind in "${PDF_KINDS[@]}"; do
    local f=$IN/$kind.pdf
    PDF_REAL_PAGES[$kind]=$( (pdfinfo "$f" 2>/dev/null || true) | awk '/^Pages:/ {print $2}')
    say "PDF $kind (${PDF_REAL_PAGES[$kind]:-?} pages): vellumo, vellumo --jobs 1, pdftotext, pdftotext -layout"
    measure "pdf_$kind.ours" --stdout "$OUT/$kind.md" -- "$CONVERT" --stdout -q "$f"
    check_output "pdf_$kind.ours" "$OUT/$kind.md" '[a-z]'
    rm -f "$OUT/$kind.md"
    if [ "${STATUS[pdf_$kind.ours]}" = 0 ]; then
      measure "pdf_$kind.ours" --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q "$f"
      measure "pdf_$kind.one" --runs "$RUNS" --stdout /dev/null -- "$CONVERT" --stdout -q --jobs 1 "$f"
    else
      STATUS[pdf_$kind.one]=${STATUS[pdf_$kind.ours]}
    fi
    if have pdftotext; then
      measure "pdf_$kind.peer" --runs "$RUNS" --stdout /dev/null -- pdftotext "$f" -
      measure "pdf_$kind.layout" --runs "$RUNS" --stdout /dev/null -- pdftotext -layout "$f" -
    else
      STATUS[pdf_$kind.peer]="not-installed" STATUS[pdf_$kind.layout]="not-installed"
    fi
  done
}
pdf_rows() {
  local kind
  for kind in "${PDF_KINDS[@]}"; do
    row "PDF $kind ${PDF_REAL_PAGES[$kind]:-?} p." "vellumo" "pdf_$kind.ours"
    row "" "vellumo -j1" "pdf_$kind.one"
    row "" "pdftotext" "pdf_$kind.peer"
    row "" "pdftotext -l" "pdf_$kind.layout"
  done
}
pdf_ratios() {
  local kind
  for kind in "${PDF_KINDS[@]}"; do
    # The long report is where page threads pay: there they must halve pdftotext's time
    # within two and a half times its memory.
    local threaded=1.5 one=1.5 threaded_mem=info
    [ "$kind" = report ] && threaded=0.5 one=1.2 threaded_mem=2.5
    ratio "PDF $kind time, ours / pdftotext" "pdf_$kind.ours" "pdf_$kind.peer" time "<=" "$threaded"
    ratio "PDF $kind time, ours -j1 / pdftotext" "pdf_$kind.one" "pdf_$kind.peer" time "<=" "$one"
    ratio "PDF $kind time, ours / pdftotext -layout" "pdf_$kind.ours" "pdf_$kind.layout" time info ""
    # Each page thread holds a copy of the document of its own: one thread is the like
    # for like with pdftotext.
    local peer=0
    [ "${STATUS[pdf_$kind.peer]}" = 0 ] && peer=${PEAK[pdf_$kind.peer]}
    ratio "PDF $kind peak memory, ours -j1 / pdftotext" "pdf_$kind.one" "$peer" mem "<=" 2
    if [ "$threaded_mem" = info ]; then
      ratio "PDF $kind peak memory, ours / pdftotext" "pdf_$kind.ours" "$peer" mem info ""
    else
      ratio "PDF $kind peak memory, ours / pdftotext" "pdf_$kind.ours" "$peer" mem "<=" "$threaded_mem"
    fi
  done
}
pdf_cases

# ---------------------------------------------------------------- report

# A run stopped by the timeout or the memory guard still gives a lower bound.
bounded() { [ "$1" = timeout ] || [ "$1" = memlimit ]; }

cell_wall() {
  local key=$1
  case "${STATUS[$key]}" in
    0) printf '%s' "${WALL[$key]}" ;;
    timeout | memlimit) printf '> %s' "${WALL[$key]}" ;;
    *) printf '%s' "-" ;;
  esac
}
cell_peak() {
  local key=$1
  case "${STATUS[$key]}" in
    0) printf '%s' "${PEAK[$key]}" ;;
    timeout | memlimit) printf '> %s' "${PEAK[$key]}" ;;
    *) printf '%s' "-" ;;
  esac
}
cell_note() {
  local key=$1
  local s=${STATUS[$key]}
  case "$s" in
    0) printf '%s' "${NOTE[$key]:-}" ;;
    timeout) printf 'stopped after the %s s timeout' "$TIMEOUT" ;;
    memlimit) printf 'stopped at the %s MiB memory guard' "$MAX_MIB" ;;
    missing) printf 'could not be run' ;;
    not-installed | skipped) printf '%s' "$s" ;;
    no-output | bad-output) printf 'FAILED: %s' "$s" ;;
    bad-count) printf 'FAILED: %s' "${NOTE[$key]}" ;;
    *) printf 'FAILED: exit status %s' "$s" ;;
  esac
}

row() {  # row CASE TOOL KEY
  printf '%-22s %-14s %12s %12s   %s\n' "$1" "$2" "$(cell_wall "$3")" "$(cell_peak "$3")" "$(cell_note "$3")"
}

# ratio LABEL NUM_KEY DEN_KEY KIND TARGET_OP TARGET: KIND "time" divides walls, "mem"
# divides a peak by an input size given as DEN_KEY. A bounded numerator makes a lower bound.
ratio() {
  local label=$1 num=$2 den=$3 kind=$4 op=$5 target=$6
  local value="" bound="" verdict="" a b shown_target="$op $target"
  [ "$op" = info ] && shown_target="(info)"
  if [ "$kind" = mem ]; then
    if [ "${STATUS[$num]}" = 0 ]; then a=${PEAK[$num]} b=$den; fi
  elif [ "${STATUS[$den]}" = 0 ] && { [ "${STATUS[$num]}" = 0 ] || bounded "${STATUS[$num]}"; }; then
    a=${WALL[$num]} b=${WALL[$den]}
    if bounded "${STATUS[$num]}"; then bound="> "; fi
  fi
  if [ -z "${a:-}" ]; then
    local why=$num
    if [ "$kind" = time ] && [ "${STATUS[$den]}" != 0 ]; then why=$den; fi
    printf '%-40s %12s   %-8s %s\n' "$label" "n/a" "$shown_target" "(${why##*.}: $(cell_note "$why"))"
    return
  fi
  value=$(awk -v a="$a" -v b="$b" 'BEGIN {if (b <= 0) b = 0.0001; printf "%.2f", a / b}')
  if [ "$op" = "info" ]; then
    verdict=""
  elif awk -v v="$value" -v t="$target" -v op="$op" 'BEGIN {
        ok = (op == ">=") ? v >= t : (op == "<=") ? v <= t : (op == "<") ? v < t : v > t; exit !ok}'; then
    verdict="PASS"
  elif [ -n "$bound" ] && [ "$op" = ">=" ]; then
    verdict="UNKNOWN (lower bound below target)"
  else
    verdict="MISS"
  fi
  printf '%-40s %12s   %-8s %s\n' "$label" "$bound$value" "$shown_target" "$verdict"
}

echo
echo "Vellumo benchmarks, $(date '+%Y-%m-%d %H:%M'), $(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "machine: $(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo), $(nproc) cores;" \
  "runs per case: $RUNS (median wall, max peak); timeout ${TIMEOUT} s; memory guard ${MAX_MIB} MiB"
if have pandoc; then echo "peer: $(pandoc --version | head -n 1)"; fi
echo "inputs: CSV $SMALL_MIB MiB and $LARGE_MIB MiB, text $TEXT_MIB MiB," \
  "ZIP of $ZIP_FILES text files ($ZIP_MIB MiB), tree of $TREE_FOLDERS x $TREE_FILES files ($TREE_SUPPORTED supported)"
echo
printf '%-22s %-14s %12s %12s   %s\n' "case" "tool" "wall (s)" "peak (MiB)" "note"
printf '%.0s-' {1..90}
echo
row "CSV $SMALL_MIB MiB" "vellumo" csv_small.ours
row "" "pandoc" csv_small.peer
row "CSV $LARGE_MIB MiB" "vellumo" csv_large.ours
row "" "pandoc" csv_large.peer
row "text $TEXT_MIB MiB" "vellumo" text.ours
row "" "cat" text.peer
row "ZIP $ZIP_FILES files" "vellumo -o" zip.ours
row "" "unzip -p" zip.peer
row "scan $TREE_TOTAL files" "vellumo" scan.ours
row "" "find" scan.peer
web_rows
pdf_rows
echo
printf '%-40s %12s   %-8s %s\n' "ratio" "value" "target" "result"
printf '%.0s-' {1..90}
echo
ratio "CSV $SMALL_MIB MiB speed, pandoc / ours" csv_small.peer csv_small.ours time ">=" 20
ratio "CSV $LARGE_MIB MiB speed, pandoc / ours" csv_large.peer csv_large.ours time ">=" 20
ratio "CSV $LARGE_MIB MiB peak memory / input" csv_large.ours "$LARGE_MIB" mem "<" 4
ratio "CSV $SMALL_MIB MiB peak memory / input" csv_small.ours "$SMALL_MIB" mem info ""
ratio "scan time, ours / find" scan.ours scan.peer time "<=" 2
ratio "text time, ours / cat" text.ours text.peer time info ""
ratio "ZIP time, ours / unzip -p" zip.ours zip.peer time info ""
web_ratios
pptx_report
xlsx_section
pdf_ratios
echo
docx_report
echo
quick_arg=()
[ "$quick" = 1 ] && quick_arg=(--quick)
"$(dirname "$0")/pool.sh" "$BUILD" "${quick_arg[@]}" || true
# The pool at its edges (a thousand one-page PDFs, one of 10 000 pages): not in a quick run.
if [ "$quick" = 0 ]; then
  echo
  "$(dirname "$0")/bad_batches.sh" "$BUILD" || true
fi
# Main content on public test pages, when their folders are given (laid out as the
# README says; the pages are not in the repository): each half's figures.
if [ -n "${READABILITY_PAGES:-}" ] && [ -d "$READABILITY_PAGES" ]; then
  echo
  echo "main content, reader-view pages ($READABILITY_PAGES): token precision and recall"
  echo "  (targets: precision >= 0.97 at recall >= 0.98, no page with recall or precision < 0.5)"
  python3 "$(dirname "$0")/readability_pages.py" "$BUILD" "$READABILITY_PAGES" | tail -n 3 || true
fi
if [ -n "${TRAFILATURA_PAGES:-}" ] && [ -d "$TRAFILATURA_PAGES" ]; then
  echo
  echo "main content, pages with must/must-not sentences ($TRAFILATURA_PAGES)"
  echo "  (targets: precision >= 0.97 at recall >= 0.98, no page with recall or precision < 0.5)"
  python3 "$(dirname "$0")/trafilatura_pages.py" "$BUILD" "$TRAFILATURA_PAGES" | tail -n 3 || true
fi
# Tables of public PDFs with their expected cells (tabula-java's copy of the ICDAR 2013
# table competition set, as bench/README.md says), beside the naive pdftotext script.
if [ -n "${TABLE_PDFS:-}" ] && [ -d "$TABLE_PDFS" ]; then
  echo
  echo "tables of public PDFs ($TABLE_PDFS): cell F1, ours beside the naive pdftotext -layout script"
  python3 "$(dirname "$0")/table_bench.py" "$BUILD" "$TABLE_PDFS" | tail -n 11 || true
fi
if [ -s "$ERRLOG" ]; then
  echo "messages from the measured tools (last 10 lines):"
  tail -n 10 "$ERRLOG" | sed 's/^/  /'
fi
# The scanned PDF (OCR) case prints a table of its own.
"$(dirname "$0")/scan_pdf.sh" "$BUILD" "$@" || true
exit 0
