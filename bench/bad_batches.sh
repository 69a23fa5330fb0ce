#!/usr/bin/env bash
# Batches at the edges of the pool: 1 000 one-page PDFs, and one PDF of 10 000 pages. Each
# is converted with the default pool and with --jobs 1; the outputs must be byte-identical.
# Prints wall time, CPU time and the peak memory of the largest process (the CLI or one
# worker, from /usr/bin/time), beside pdftotext on the long one, with the load average.
#
# usage: bench/bad_batches.sh BUILD_DIR [--keep]   (needs soffice and poppler-utils)
set -euo pipefail
[ $# -ge 1 ] && [ -d "$1" ] || { echo "usage: bench/bad_batches.sh BUILD_DIR [--keep]" >&2; exit 2; }
BUILD=$(cd "$1" && pwd)
CONVERT=$BUILD/vellumo-convert
for tool in soffice pdfseparate pdftotext /usr/bin/time; do
  command -v "$tool" >/dev/null 2>&1 || { echo "bad_batches: $tool is not installed" >&2; exit 0; }
done
WORK=$(mktemp -d -t vellumo-bad-XXXXXX)
if [ "${2:-}" = --keep ]; then trap 'echo "kept: $WORK" >&2' EXIT; else trap 'rm -rf "$WORK"' EXIT; fi
say() { printf '\033[1m[bench]\033[0m %s\n' "$*" >&2; }

say "bad batches: making 1 000 one-page PDFs and one of 10 000 pages (LibreOffice, about a minute)"
"$BUILD/vellumo-gen-fodt" report 1 "$WORK/one.fodt"
"$BUILD/vellumo-gen-fodt" manual 10000 "$WORK/long.fodt"
(cd "$WORK" && soffice -env:UserInstallation="file://$WORK/lo-profile" --headless --convert-to pdf \
  one.fodt long.fodt >/dev/null 2>&1) || true
[ -f "$WORK/one.pdf" ] && [ -f "$WORK/long.pdf" ] || { echo "bad_batches: LibreOffice made no PDF" >&2; exit 0; }
pdfseparate -f 1 -l 1 "$WORK/one.pdf" "$WORK/page.pdf"
mkdir -p "$WORK/many"
for i in $(seq -w 1 1000); do cp "$WORK/page.pdf" "$WORK/many/p$i.pdf"; done

measure() {  # measure LABEL CMD...: prints one row
  local label=$1 t
  shift
  /usr/bin/time -o "$WORK/time" -f '%e %U %S %M' "$@" >/dev/null 2>&1 || true
  t=$(tail -n 1 "$WORK/time")
  read -r wall user sys kb <<<"$t"
  printf '%-40s %8.2f %8.2f %10.1f\n' "$label" "$wall" "$(echo "$user + $sys" | bc)" "$(echo "scale=1; $kb / 1024" | bc)"
}
echo
echo "bad batches: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start"
printf '%-40s %8s %8s %10s\n' "run" "wall s" "CPU s" "peak MiB"
for mode in pool one; do
  args=()
  [ "$mode" = one ] && args=(--jobs 1)
  mkdir -p "$WORK/out-many-$mode"
  measure "1 000 one-page PDFs, ${args[*]:-default pool}" "$CONVERT" -q --no-recursive "${args[@]}" \
    -o "$WORK/out-many-$mode" "$WORK/many"
  measure "10 000-page PDF, ${args[*]:-default}" sh -c "exec \"$CONVERT\" -q --stdout ${args[*]} \"$WORK/long.pdf\" >\"$WORK/long-$mode.md\""
done
measure "10 000-page PDF, pdftotext" pdftotext "$WORK/long.pdf" -
same=yes
diff -r "$WORK/out-many-pool" "$WORK/out-many-one" >/dev/null || same=NO
cmp -s "$WORK/long-pool.md" "$WORK/long-one.md" || same=NO
written=$(find "$WORK/out-many-pool" -type f | wc -l)
echo "outputs written: $written of 1000; identical for the default pool and --jobs 1 (both batches): $same"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit 0
