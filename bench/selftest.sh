#!/usr/bin/env bash
# Checks the benchmark harness itself: vellumo-measure's statuses, timeout and memory
# guard, vellumo-gen's determinism and shapes, and run.sh end to end with stand-in tools
# for the converter and the scan, both working and broken.
#
# usage: bench/selftest.sh BUILD_DIR   (needs vellumo-measure and vellumo-gen built)
set -euo pipefail

[ $# -eq 1 ] || {
  echo "usage: bench/selftest.sh BUILD_DIR" >&2
  exit 2
}
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
MEASURE=$BUILD/vellumo-measure
GEN=$BUILD/vellumo-gen
WORK=$(mktemp -d -t vellumo-selftest-XXXXXX)
trap 'rm -rf "$WORK"' EXIT

failures=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    failures=$((failures + 1))
  fi
}
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
status_of() { "$MEASURE" "$@" 2>/dev/null | tail -n 1 | field status; }
is() { [ "$1" = "$2" ]; }

# ---------------------------------------------------------------- vellumo-measure

check "exit status passes through" is "$(status_of -- sh -c 'exit 3')" 3
check "a signal is reported" is "$(status_of -- sh -c 'kill -SEGV $$')" sig11
check "the timeout stops the run" is "$(status_of --timeout 0.3 -- sleep 30)" timeout
"$MEASURE" --timeout 0.3 -- sh -c "sleep 31 & echo \$! >'$WORK/bg.pid'; sleep 32" >/dev/null 2>&1
sleep 0.2
# Dead or a zombie (a container's first process may not reap orphans) both count as ended.
ended() { [ -s "$1" ] && ! ps -o stat= -p "$(cat "$1")" | grep -q -v Z; }
check "the timeout ends the whole process group" ended "$WORK/bg.pid"
check "the memory guard stops the run" \
  is "$(status_of --max-mib 50 -- awk 'BEGIN { s = "x"; while (1) s = s s }')" memlimit
# A string doubled 27 times: 128 MiB, plus the copy made while doubling.
peak=$("$MEASURE" -- awk 'BEGIN { s = "x"; for (i = 0; i < 27; i++) s = s s }' | field peak_mib)
check "peak memory sees a 128 MiB string" awk -v p="$peak" 'BEGIN { exit !(p > 128 && p < 600) }'
wall=$("$MEASURE" --runs 3 -- sleep 0.2 | field wall)
check "wall time of sleep 0.2" awk -v w="$wall" 'BEGIN { exit !(w >= 0.2 && w < 5) }'
check "runs stop at the first failure" is "$("$MEASURE" --runs 5 -- false | field runs)" 1
printf 'abc\n' >"$WORK/in"
"$MEASURE" --stdin "$WORK/in" --stdout "$WORK/out" -- tr a-z A-Z >/dev/null
check "stdin and stdout redirection" is "$(cat "$WORK/out")" ABC
set +e
"$MEASURE" -- /nonexistent/tool >/dev/null 2>&1
rc_missing=$?
"$MEASURE" --runs 0 -- true >/dev/null 2>&1
rc_usage=$?
set -e
check "a command that cannot run fails the tool" is "$rc_missing" 127
check "a bad option is a usage error" is "$rc_usage" 2

# ---------------------------------------------------------------- vellumo-gen

"$GEN" csv 2M "$WORK/a.csv"
"$GEN" csv 2M "$WORK/b.csv"
check "CSV is deterministic" cmp -s "$WORK/a.csv" "$WORK/b.csv"
check "CSV reaches its size" awk -v s="$(stat -c %s "$WORK/a.csv")" 'BEGIN { exit !(s >= 2097152 && s < 2100000) }'
check "CSV has quoted commas" grep -q '"[^"]*,[^"]*"' "$WORK/a.csv"
check "CSV has escaped quotes" grep -q '""urgent""' "$WORK/a.csv"
check "CSV has embedded line breaks" grep -q '^Second line: ' "$WORK/a.csv"
if command -v python3 >/dev/null; then
  check "every CSV record has 8 fields" python3 -c '
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))
sys.exit(not (len(rows) > 1000 and all(len(r) == 8 for r in rows)))' "$WORK/a.csv"
fi
"$GEN" zip 40 "$WORK/a.zip"
"$GEN" zip 40 "$WORK/b.zip"
check "ZIP is deterministic" cmp -s "$WORK/a.zip" "$WORK/b.zip"
if command -v unzip >/dev/null; then
  check "ZIP holds 40 text files" is "$(unzip -Z1 "$WORK/a.zip" | grep -c '\.txt$')" 40
fi
"$GEN" tree 3 100 "$WORK/tree"
check "tree holds 300 files" is "$(find "$WORK/tree" -type f | wc -l)" 300
check "tree mixes supported and other files" sh -c \
  "find '$WORK/tree' -name '*.dat' | grep -q . && find '$WORK/tree' -iname '*.txt' | grep -q ."

# ---------------------------------------------------------------- run.sh with stand-ins

make_build() {  # make_build DIR MODE: MODE "good" converts naively, "empty" prints nothing
  local dir=$1 mode=$2
  mkdir -p "$dir"
  ln -s "$MEASURE" "$GEN" "$dir/"
  if [ "$mode" = good ]; then
    cat >"$dir/vellumo-convert" <<'EOF'
#!/bin/sh
# Stand-in: --stdout -q FILE, or -q -o DIR FILE.
if [ "$1" = --stdout ]; then
  case "$3" in
    *.csv) sed 's/^/| /; s/$/ |/' "$3" ;;
    *) cat "$3" ;;
  esac
else
  mkdir -p "$3" && unzip -p "$4" >"$3/out.md"
fi
EOF
    cat >"$dir/vellumo-scan-bench" <<'EOF'
#!/bin/sh
find "$1" -type f \( -iname '*.txt' -o -iname '*.pdf' \) | sort -f | head -n 5000 | wc -l
EOF
  else
    printf '#!/bin/sh\nexit 0\n' >"$dir/vellumo-convert"
    printf '#!/bin/sh\necho 17\n' >"$dir/vellumo-scan-bench"
  fi
  chmod +x "$dir/vellumo-convert" "$dir/vellumo-scan-bench"
}

make_build "$WORK/good" good
BENCH_RUNS=1 BENCH_TIMEOUT=20 "$HERE/run.sh" "$WORK/good" --quick >"$WORK/good.txt" 2>"$WORK/good.err"
check "run.sh exits 0 with working tools" true
report=$WORK/good.txt
check "report has every case" sh -c "grep -c -E '^(CSV|text|ZIP|scan) .* vellumo( -o)? ' '$report' | grep -qx 5"
check "pandoc is measured" grep -q -E '^ +pandoc +[0-9.]+ +[0-9.]+' "$report"
check "CSV speed ratio has a verdict" grep -q -E 'speed, pandoc / ours +[0-9.]+x? .*(PASS|MISS)' "$report"
check "CSV memory ratio has a verdict" grep -q -E 'peak memory / input +[0-9.]+ +< 4 +(PASS|MISS)' "$report"
check "scan ratio has a verdict" grep -q -E 'scan time, ours / find +[0-9.]+ +<= 2 +(PASS|MISS)' "$report"
check "scan count is shown" grep -q '5000 of 12000 files' "$report"
bench_inputs=$(sed -n 's/.*generating inputs in //p' "$WORK/good.err")
check "the temporary folder is removed" sh -c "[ -n '$bench_inputs' ] && [ ! -e '$bench_inputs' ]"

make_build "$WORK/bad" empty
BENCH_RUNS=1 BENCH_SKIP_SLOW_PEER=1 "$HERE/run.sh" "$WORK/bad" --quick >"$WORK/bad.txt" 2>/dev/null
report=$WORK/bad.txt
check "run.sh exits 0 with broken tools" true
check "empty output is a failure, not a time" grep -q -E 'vellumo +- +- +FAILED: no-output' "$report"
check "a wrong scan count is a failure" grep -q 'FAILED: returned 17, expected 5000' "$report"
check "ratios of failed runs are n/a" sh -c "grep 'speed, pandoc / ours' '$report' | grep -q 'n/a'"
check "a skipped peer is said so" grep -q 'skipped' "$report"

# A timed-out peer gives a lower bound. A stand-in pandoc that sleeps keeps this quick.
make_build "$WORK/slow" good
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nsleep 30\n' >"$WORK/bin/pandoc"
chmod +x "$WORK/bin/pandoc"
PATH="$WORK/bin:$PATH" BENCH_RUNS=1 BENCH_TIMEOUT=2 "$HERE/run.sh" "$WORK/slow" --quick >"$WORK/slow.txt" 2>/dev/null
report=$WORK/slow.txt
check "a timed-out peer shows a bounded time" grep -q -E 'pandoc +> 2\.[0-9]+ .*stopped after the 2 s timeout' "$report"
check "its ratio is a lower bound" grep -q -E 'speed, pandoc / ours +> [0-9.]+' "$report"

echo
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
