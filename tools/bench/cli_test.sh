#!/bin/sh
# tarn-bench's outputs: a --benchmark_out it cannot write is said at once
# (exit 1) and leaves no data folder behind; a run written into a file has
# no colour escapes in it.
#   cli_test.sh TARN-BENCH
set -eu
bench="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/temp"
cd "$tmp"
status=0
TMPDIR="$tmp/temp" "$bench" --benchmark_out=nodir/x > "$tmp/out" 2> "$tmp/err" || status=$?
test "$status" -eq 1
grep -qx 'tarn-bench: cannot write nodir/x: No such file or directory' "$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
test -z "$(ls -A "$tmp/temp")"
# One short benchmark into a file: no escape character anywhere in it.
TMPDIR="$tmp/temp" "$bench" --pages=1 --benchmark_filter=BM_LibjpegTurbo --benchmark_min_time=0.01 \
  > "$tmp/run.txt" 2> "$tmp/run.err"
grep -q 'BM_LibjpegTurbo' "$tmp/run.txt" || { cat "$tmp/run.txt" "$tmp/run.err" >&2; exit 1; }
if grep -q "$(printf '\033')" "$tmp/run.txt"; then
  echo "colour escapes in a redirected run" >&2
  exit 1
fi
test -z "$(ls -A "$tmp/temp")"
echo "tarn-bench: ok"
