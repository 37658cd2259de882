#!/bin/sh
# tarn-print into a fresh platform data folder: a three-page job that
# tarn-pxldump decodes cleanly, a setting change that reaches the pages, and
# the failures (an output file that cannot be made, bad usage) as exit
# statuses.
set -eu
print="$1"
dump="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TARN_ROOT="$tmp/root"

"$print" --pages 3 --doc "three pages" "$tmp/three.pxl" > "$tmp/out.txt"
grep -q 'printed 3 page(s)' "$tmp/out.txt"
"$dump" "$tmp/three.pxl" > "$tmp/three.txt"
test "$(grep -c ' BeginPage ' "$tmp/three.txt")" -eq 3
test "$(grep -c ' EndPage$' "$tmp/three.txt")" -eq 3
grep -q 'EndSession' "$tmp/three.txt"
grep -q '@PJL COMMENT DNAME=three pages' "$tmp/three.txt"
grep -q 'QVJOBINFO' "$tmp/three.txt"

# Landscape (setting 7) and 1200 dots per inch (settings 20 and 21), on the
# same installation.
"$print" --set 7=2 --set 20=1200 --set 21=1200 "$tmp/landscape.pxl" > /dev/null
"$dump" "$tmp/landscape.pxl" > "$tmp/landscape.txt"
# The sheet stays portrait; the page is turned on it.
grep -q 'SetPageRotation PageAngle:sint16=90' "$tmp/landscape.txt"
grep -q 'BeginSession UnitsPerMeasure:uint16_xy=1200,1200' "$tmp/landscape.txt"

# An output file that cannot be made: the job fails at its end, and says so.
status=0
"$print" "$tmp/no/such/folder/job.pxl" 2> "$tmp/failed.err" > /dev/null || status=$?
test "$status" -eq 1
grep -q 'EndDoc failed' "$tmp/failed.err"

for args in "" "--pages 0 x.pxl" "--set 20 x.pxl" "--bogus x.pxl" "--set 9999=1 x.pxl" "a.pxl b.pxl"; do
  status=0
  # shellcheck disable=SC2086
  "$print" $args 2> /dev/null > /dev/null || status=$?
  test "$status" -eq 2
done
echo ok
