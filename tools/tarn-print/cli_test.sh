#!/bin/sh
# tarn-print into a fresh platform data folder: a three-page job that
# tarn-pxldump decodes cleanly, a setting change that reaches the pages, the
# UI plug-in's escapes and a JPEG placed through the pass-through escape,
# and the failures (an output file that cannot be made, no JPEG, bad usage)
# as exit statuses.
set -eu
print="$1"
dump="$2"
jpeg="$3"  # 160 x 120, 3903 bytes: two pieces of 2048 bytes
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

# The plug-in's escapes: the header comes from the set they hand over (built
# from the settings the driver gave back), and each page carries the JPEG,
# sent in two pieces, as one image of its own size.
"$print" --pages 2 --doc "sent with escapes" --escapes --jpeg "$jpeg" "$tmp/escapes.pxl" > /dev/null
"$dump" "$tmp/escapes.pxl" > "$tmp/escapes.txt"
grep -q '@PJL COMMENT DNAME=sent with escapes' "$tmp/escapes.txt"
test "$(grep -c ' BeginPage ' "$tmp/escapes.txt")" -eq 2
test "$(grep -c 'BeginImage .*SourceWidth:uint16=160 SourceHeight:uint16=120 DestinationSize:uint16_xy=160,120' "$tmp/escapes.txt")" -eq 2
test "$(grep -c ' EndImage$' "$tmp/escapes.txt")" -eq 2
grep -q 'SetCursor Point:sint16_xy=300,300' "$tmp/escapes.txt"

# An application's DEVMODE (220 bytes: 3 copies of A4) goes through the
# printer's plug-in, which hands the driver its own DEVMODE for the DC.
printf 'O\000f\000f\000i\000c\000e\000' > "$tmp/app.dm"
head -c 52 /dev/zero >> "$tmp/app.dm"
# dmSpecVersion 0x401, dmDriverVersion 0, dmSize 220, dmDriverExtra 0,
# dmFields DM_PAPERSIZE | DM_COPIES, dmOrientation 0, dmPaperSize 9 (A4),
# length, width, scale, dmCopies 3, then zeros to 220 bytes.
printf '\001\004\000\000\334\000\000\000\002\001\000\000\000\000\011\000\000\000\000\000\000\000\003\000' >> "$tmp/app.dm"
head -c 132 /dev/zero >> "$tmp/app.dm"
test "$(wc -c < "$tmp/app.dm")" -eq 220
"$print" --devmode "$tmp/app.dm" --doc-name "application settings" "$tmp/app.pxl" > /dev/null
"$dump" "$tmp/app.pxl" > "$tmp/app.txt"
grep -q '@PJL COMMENT DNAME=application settings' "$tmp/app.txt"
grep -q '@PJL SET COPIES=3' "$tmp/app.txt"
grep -q 'BeginPage .*MediaSize:ubyte=2(A4)' "$tmp/app.txt"
# A DEVMODE file shorter than the sizes it states is refused.
head -c 100 "$tmp/app.dm" > "$tmp/short.dm"
status=0
"$print" --devmode "$tmp/short.dm" "$tmp/short.pxl" 2> "$tmp/short.err" > /dev/null || status=$?
test "$status" -eq 1
grep -q 'shorter than the DEVMODE' "$tmp/short.err"

# A file that is no JPEG is refused before anything is printed.
status=0
"$print" --jpeg "$0" "$tmp/nojpeg.pxl" 2> "$tmp/nojpeg.err" > /dev/null || status=$?
test "$status" -eq 1
grep -q 'is no JPEG file' "$tmp/nojpeg.err"
test ! -e "$tmp/nojpeg.pxl"

# An output file that cannot be made: the job fails at its end, and says so.
status=0
"$print" "$tmp/no/such/folder/job.pxl" 2> "$tmp/failed.err" > /dev/null || status=$?
test "$status" -eq 1
grep -q 'EndDoc failed' "$tmp/failed.err"

for args in "" "--pages 0 x.pxl" "--set 20 x.pxl" "--bogus x.pxl" "--set 9999=1 x.pxl" "a.pxl b.pxl" "x.pxl --jpeg"; do
  status=0
  # shellcheck disable=SC2086
  "$print" $args 2> /dev/null > /dev/null || status=$?
  test "$status" -eq 2
done
echo ok
