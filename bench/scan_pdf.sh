#!/usr/bin/env bash
# A scanned PDF: a 20-page report (LibreOffice from vellumo-gen-fodt) rendered by pdftoppm
# at 300 dpi in grey and wrapped by img2pdf as image-only pages. Ours (vellumo-convert, OCR
# on all cores) against what a user would script: pdftoppm, then the tesseract CLI page by
# page. Both outputs get a token F1 against the report's own text layer (pdftotext).
#
# usage: bench/scan_pdf.sh BUILD_DIR [--quick] [--keep]   (--quick: 4 pages)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
pages=20 keep=0
for arg in "$@"; do
  case "$arg" in
    --quick) pages=4 ;;
    --keep) keep=1 ;;
  esac
done
say() { printf '\033[1m[bench]\033[0m %s\n' "$*" >&2; }
for tool in soffice pdftoppm pdftotext img2pdf tesseract python3; do
  command -v "$tool" >/dev/null || {
    say "scanned PDF: $tool is not installed; case skipped"
    exit 0
  }
done
WORK=$(mktemp -d -t vellumo-scan-XXXXXX)
# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() { if [ "$keep" = 1 ]; then echo "kept: $WORK" >&2; else rm -rf "$WORK"; fi; }
trap cleanup EXIT

say "scanned PDF: making a $pages-page 300 dpi scan"
"$BUILD/vellumo-gen-fodt" report "$pages" "$WORK/report.fodt"
(cd "$WORK" && soffice -env:UserInstallation="file://$WORK/lo" --headless --convert-to pdf report.fodt >/dev/null 2>&1)
# The generator's page count is approximate: the first $pages pages are kept.
pdftoppm -r 300 -gray -png -l "$pages" "$WORK/report.pdf" "$WORK/page"
img2pdf "$WORK"/page-*.png -o "$WORK/scan.pdf"
pdftotext -l "$pages" "$WORK/report.pdf" "$WORK/whole.txt"
# The content, without the running header and the page numbers that a Markdown copy leaves
# out (F1 against the whole text layer is shown too).
# pdftotext starts every page after the first with a form feed, so the header lines are
# matched with it taken off.
header=$(grep -m 1 . "$WORK/whole.txt")
tr -d '\f' <"$WORK/whole.txt" | grep -v -x -F -e "$header" | grep -v -x -E '[0-9]+' >"$WORK/truth.txt" || true
real_pages=$(find "$WORK" -name 'page-*.png' | wc -l)
rm -f "$WORK"/page-*.png

# The do-it-yourself pipeline, as a script measured as a whole.
cat >"$WORK/diy.sh" <<'DIY'
#!/bin/sh
set -e
cd "$1"
mkdir -p diy
pdftoppm -r 300 -gray -png scan.pdf diy/p
for f in diy/p-*.png; do tesseract "$f" - 2>/dev/null; done >diy.txt
DIY
chmod +x "$WORK/diy.sh"

measure() { "$BUILD/vellumo-measure" --timeout 1800 "$@" 2>/dev/null | tail -n 1; }
say "scanned PDF: vellumo-convert"
ours=$(measure --stdout "$WORK/ours.md" -- "$BUILD/vellumo-convert" --stdout -q "$WORK/scan.pdf")
say "scanned PDF: pdftoppm + tesseract page by page"
peer=$(measure -- "$WORK/diy.sh" "$WORK")

f1() {
  python3 - "$1" "$2" <<'PY'
import re, sys, collections
def tokens(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    out = []
    for t in text.split():
        t = t.strip("#*_|`>\\-–•.,;:!?()[]\"'")
        if t: out.append(t)
    return out
want, got = tokens(sys.argv[1]), tokens(sys.argv[2])
w = collections.Counter(want)
hit = sum(min(c, w[t]) for t, c in collections.Counter(got).items())
p, r = hit / max(1, len(got)), hit / max(1, len(want))
print("%.4f" % (2 * p * r / (p + r) if hit else 0))
PY
}
field() { tr ' ' '\n' <<<"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }
ow=$(field "$ours" wall) pw=$(field "$peer" wall)
echo
echo "Scanned PDF, $real_pages pages at 300 dpi, $(nproc) cores ($(date '+%Y-%m-%d %H:%M'))"
printf '%-34s %10s %10s %10s %8s %8s\n' "tool" "wall (s)" "s/page" "peak MiB" "F1" "F1 all"
for which in ours peer; do
  line=${!which}
  out=$WORK/ours.md
  name="vellumo-convert"
  if [ "$which" = peer ]; then out=$WORK/diy.txt name="pdftoppm + tesseract per page"; fi
  w=$(field "$line" wall)
  printf '%-34s %10s %10s %10s %8s %8s   %s\n' "$name" "$w" \
    "$(awk -v w="$w" -v p="$real_pages" 'BEGIN {printf "%.2f", w / p}')" "$(field "$line" peak_mib)" \
    "$(f1 "$WORK/truth.txt" "$out")" "$(f1 "$WORK/whole.txt" "$out")" "status $(field "$line" status)"
done
awk -v a="$ow" -v b="$pw" 'BEGIN {v = a / (b > 0 ? b : 0.0001);
  printf "time, ours / pipeline: %.2f (target <= 0.3): %s\n", v, v <= 0.3 ? "PASS" : "MISS"}'
