#!/bin/sh
# tarn-print into a fresh platform data folder: a three-page job that
# tarn-pxldump decodes cleanly, a setting change that reaches the pages, a
# JPEG placed through the pass-through escape (--escapes refused),
# the plug-in's watermark and annotations from an application's DEVMODE,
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

# Skipping blank pages (setting 1334): the count says what the job holds,
# and a job of nothing but blank pages says it printed none. Without the
# setting every page is printed, blank or not.
for case in "2|1 2|0|printed no page as job" "3|2|2|printed 2 page(s) as job" "3|1 3|1|printed 1 page(s) as job"; do
  IFS='|' read -r pages blanks kept said <<EOF2
$case
EOF2
  set -- --pages "$pages" --set 1334=1
  for b in $blanks; do set -- "$@" --blank-page "$b"; done
  "$print" "$@" "$tmp/skip.pxl" > "$tmp/skip.txt"
  grep -q "^$said" "$tmp/skip.txt"
  if [ "$kept" -eq 0 ]; then
    grep -q 'every page was blank, and blank pages are skipped (setting 1334)' "$tmp/skip.txt"
  else
    test "$("$dump" "$tmp/skip.pxl" | grep -c ' BeginPage ')" -eq "$kept"
  fi
  "$print" --pages "$pages" $(for b in $blanks; do printf -- '--blank-page %s ' "$b"; done) "$tmp/all.pxl" > "$tmp/all.txt"
  grep -q "^printed $pages page(s)" "$tmp/all.txt"
  test "$("$dump" "$tmp/all.pxl" | grep -c ' BeginPage ')" -eq "$pages"
done
set -- "$print" "$dump" "$jpeg"

# Landscape (setting 7) and 1200 dots per inch (settings 20 and 21), on the
# same installation.
"$print" --set 7=2 --set 20=1200 --set 21=1200 "$tmp/landscape.pxl" > /dev/null
"$dump" "$tmp/landscape.pxl" > "$tmp/landscape.txt"
# The sheet stays portrait; the page is turned on it.
grep -q 'SetPageRotation PageAngle:sint16=90' "$tmp/landscape.txt"
grep -q 'BeginSession UnitsPerMeasure:uint16_xy=1200,1200' "$tmp/landscape.txt"

# The plug-in's escapes hand the driver the header set built from the
# settings; each page carries the JPEG, sent in two pieces, as one image of
# its own size in the photo's place.
"$print" --pages 2 --doc "with a photo" --jpeg "$jpeg" "$tmp/photo.pxl" > /dev/null
"$dump" "$tmp/photo.pxl" > "$tmp/photo.txt"
grep -q '@PJL COMMENT DNAME=with a photo' "$tmp/photo.txt"
test "$(grep -c ' BeginPage ' "$tmp/photo.txt")" -eq 2
test "$(grep -c 'BeginImage .*SourceWidth:uint16=160 SourceHeight:uint16=120 DestinationSize:uint16_xy=160,120' "$tmp/photo.txt")" -eq 2
# --escapes would send the plug-in's escapes a second time: refused.
status=0
"$print" --escapes "$tmp/escapes.pxl" 2> "$tmp/escapes.err" > /dev/null || status=$?
test "$status" -eq 2
grep -q 'plug-in sends' "$tmp/escapes.err"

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

# An application's DEVMODE that asks for a framed text watermark (settings
# 297 and 299, frame 302, centred 303, not see-through 1287, which the
# named stamp would bring along) and annotations (user, document,
# page number and time; their positions 351-356): saved by one run, printed
# by the next. The plug-in draws them on each page (pages with content: the
# JPEG) inside its brackets: the stamp's text with an outline frame (no
# fill over the text), the annotation line naming the document, and the
# page number moved to the bottom right by the offset it announced.
"$print" --set-text 297=Confidential --set-text 299=CONFIDENTIAL --set 302=1 --set 303=0x202 --set 1287=0 \
  --set 1296=1 --set 1298=1 --set 1299=1 --set 1301=1 \
  --set 351=0x101 --set 353=0x101 --set 354=0x303 --set 356=0x101 \
  --save-devmode "$tmp/stamp.dm" "$tmp/unused.pxl" > /dev/null
test -s "$tmp/stamp.dm"
"$print" --devmode "$tmp/stamp.dm" --doc-name "stamped report" --pages 2 --jpeg "$jpeg" "$tmp/stamp.pxl" > /dev/null
"$dump" "$tmp/stamp.pxl" > "$tmp/stamp.txt"
grep -q '@PJL COMMENT DNAME=stamped report' "$tmp/stamp.txt"
# The stamp and the annotations are set in a face of the machine's fonts,
# downloaded, so their text runs carry glyph numbers: a font's glyphs are
# numbered in the order of their first use on the page (from where the
# page's text in the same face left them). "CONFIDENTIAL" (its N and I
# come twice: glyphs 3 and 8, 5 and 10 agree), then its frame with a null
# brush, on both pages.
stamp=$(awk '/ Text TextData:uint16_array\[12\]=/ {
    s = $0; sub(/.* Text TextData:uint16_array\[12\]=/, "", s); sub(/ .*/, "", s); split(s, c, ",")
    if (c[3] == c[8] && c[5] == c[10] && c[3] != c[5]) { print "Text TextData:uint16_array\\[12\\]=" s " "; exit } }' \
  "$tmp/stamp.txt")
test -n "$stamp"
test "$(grep -c "$stamp" "$tmp/stamp.txt")" -eq 2
test "$(grep -A8 "$stamp" "$tmp/stamp.txt" | grep -A1 'SetBrushSource NullBrush' | grep -c ' Rectangle ')" -eq 2
# The annotation line after it names the document: with a name nine
# characters longer, it is nine glyphs longer on each page.
annotation_lengths() {
  awk -v stamp="$stamp" '$0 ~ stamp { after = 1; next }
    after && /Text TextData:uint16_array\[/ { sub(/.*uint16_array\[/, ""); sub(/\].*/, ""); print; after = 0 }' "$1"
}
"$print" --devmode "$tmp/stamp.dm" --doc-name "stamped report and more" --pages 2 --jpeg "$jpeg" "$tmp/longer.pxl" > /dev/null
"$dump" "$tmp/longer.pxl" > "$tmp/longer.txt"
annotation_lengths "$tmp/stamp.txt" > "$tmp/short.len"
annotation_lengths "$tmp/longer.txt" > "$tmp/long.len"
test "$(wc -l < "$tmp/short.len")" -eq 2
test "$(awk '{ print $1 + 9 }' "$tmp/short.len")" = "$(cat "$tmp/long.len")"
# The page numbers "1 p." and "2 p.", four glyphs each, each moved to the
# bottom right by the offset announced.
test "$(grep -c 'Text TextData:uint16_array\[4\]=' "$tmp/stamp.txt")" -eq 2
test "$(grep -B8 'Text TextData:uint16_array\[4\]=' "$tmp/stamp.txt" | grep -c 'SetPageOrigin')" -eq 2
# A text setting that does not exist, or a number setting given a text, is refused.
status=0
"$print" --set-text 7=x "$tmp/x.pxl" 2> "$tmp/settext.err" > /dev/null || status=$?
test "$status" -eq 2
grep -q 'no text setting 7' "$tmp/settext.err"

# A file that is no JPEG is refused before anything is printed.
status=0
"$print" --jpeg "$0" "$tmp/nojpeg.pxl" 2> "$tmp/nojpeg.err" > /dev/null || status=$?
test "$status" -eq 1
grep -q 'is no JPEG file' "$tmp/nojpeg.err"
test ! -e "$tmp/nojpeg.pxl"
# Files to read or write that are missing or folders: refused naming the
# file and the system's reason, never an abort.
while IFS=';' read -r args message; do
  status=0
  # shellcheck disable=SC2086  # the arguments split at spaces
  "$print" $args "$tmp/unread.pxl" 2> "$tmp/unread.err" > /dev/null || status=$?
  test "$status" -eq 1 || { echo "$args: exit $status"; cat "$tmp/unread.err"; exit 1; }
  grep -qF "$message" "$tmp/unread.err" || { echo "$args:"; cat "$tmp/unread.err"; exit 1; }
  test ! -e "$tmp/unread.pxl"
done <<EOF
--jpeg $tmp/missing.jpg;cannot read $tmp/missing.jpg: No such file or directory
--jpeg $tmp;cannot read $tmp: Is a directory
--devmode $tmp;cannot read $tmp: Is a directory
--save-devmode $tmp;cannot write $tmp: Is a directory
EOF

# An output file that cannot be made: the job fails before it starts, and
# says why.
status=0
"$print" "$tmp/no/such/folder/job.pxl" 2> "$tmp/failed.err" > /dev/null || status=$?
test "$status" -eq 1
grep -q 'cannot write .*job.pxl: No such file or directory' "$tmp/failed.err"
test "$(wc -l < "$tmp/failed.err")" -eq 1

for args in "" "--pages 0 x.pxl" "--set 20 x.pxl" "--bogus x.pxl" "--set 9999=1 x.pxl" "a.pxl b.pxl" "x.pxl --jpeg"; do
  status=0
  # shellcheck disable=SC2086
  "$print" $args 2> /dev/null > /dev/null || status=$?
  test "$status" -eq 2
done
echo ok
