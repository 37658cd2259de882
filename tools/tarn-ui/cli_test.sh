#!/bin/sh
# tarn-ui on the sample printer in a fresh platform data folder: the
# document sheet opened from an application's DEVMODE (three copies) is
# pictured tab by tab and confirmed, and the DEVMODE it hands back prints
# with tarn-print with the copies in the job header, as do values changed
# through rows of the main page (two-sided printing, copies, collation); cancelled sheets hand
# back and store nothing; a plain OK keeps the job's fonts; a size typed in the size dialog is
# handed back with the device part that holds it; a dialog a click opens is pictured, and the device
# page's font substitution dialog closes; a step that cannot be done and bad usage fail.
#   cli_test.sh TARN-UI TARN-PRINT TARN-PXLDUMP [1|2|all]
set -eu
ui="$1"
print="$2"
dump="$3"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TARN_ROOT="$tmp/root"

# An application's DEVMODE (220 bytes): dmSpecVersion 0x401, dmSize 220,
# dmFields DM_PAPERSIZE | DM_COPIES, A4, 3 copies.
printf 'O\000f\000f\000i\000c\000e\000' > "$tmp/app.dm"
head -c 52 /dev/zero >> "$tmp/app.dm"
printf '\001\004\000\000\334\000\000\000\002\001\000\000\000\000\011\000\000\000\000\000\000\000\003\000' >> "$tmp/app.dm"
head -c 132 /dev/zero >> "$tmp/app.dm"
test "$(wc -c < "$tmp/app.dm")" -eq 220

# The checks come in two parts, run as two tests so that each stays short
# beside busy work; each part has a data folder of its own.
part="${4:-all}"
case "$part" in 1|2|all) ;; *) echo "cli_test.sh: part must be 1, 2 or all" >&2; exit 2 ;; esac

if [ "$part" != 2 ]; then
# The document sheet: five tabs on the sample model, each pictured; OK hands
# back the driver's DEVMODE with the caller's copies.
"$ui" --document --devmode "$tmp/app.dm" --do "tab 3" --do "tab 1" --apply --out "$tmp/doc" \
  --save-devmode "$tmp/doc.dm" > "$tmp/doc.txt"
for n in 1 2 3 4 5; do test -s "$tmp/doc/page-$n.png"; done
test ! -e "$tmp/doc/page-6.png"
grep -q '^sheet: document$' "$tmp/doc.txt"
grep -q '^  12 [^:]*: 3 (default 1)$' "$tmp/doc.txt"
cmp "$tmp/doc.txt" "$tmp/doc/settings.txt"
test -s "$tmp/doc.dm"
"$print" --devmode "$tmp/doc.dm" --doc-name "from the sheet" "$tmp/doc.pxl" > /dev/null
"$dump" "$tmp/doc.pxl" > "$tmp/doc.dump"
grep -q '@PJL COMMENT DNAME=from the sheet' "$tmp/doc.dump"
grep -q '@PJL SET COPIES=3' "$tmp/doc.dump"

# A plain OK changes no font setting: the TrueType option is not among the
# settings reported, and a job printed from the DEVMODE handed back sets its
# text in the fonts of a job printed from the defaults (the Liberation Serif
# paragraph stays in Liberation Serif, not in the printer's face).
# Nothing else is reported changed either.
"$ui" --document --apply --save-devmode "$tmp/plain.dm" > "$tmp/plain.txt"
if grep -q '^  17[ :]' "$tmp/plain.txt"; then
  echo "a plain OK changed the TrueType option" >&2
  exit 1
fi
grep -A1 '^returned DEVMODE' "$tmp/plain.txt" | grep -qx "  (all as the model's defaults)"
grep -A1 '^its device part' "$tmp/plain.txt" | grep -qx "  (all as the model's defaults)"
"$print" --devmode "$tmp/plain.dm" "$tmp/plain.pxl" > /dev/null
"$print" "$tmp/defaults.pxl" > /dev/null
for job in plain defaults; do
  "$dump" "$tmp/$job.pxl" | grep -o 'SetFont FontName:[^"]*"[^"]*"' | sort -u > "$tmp/$job.fonts"
done
grep -q '"Liberation Serif:OL"' "$tmp/plain.fonts"
cmp "$tmp/plain.fonts" "$tmp/defaults.fonts"

# The document's own size typed in the paper dialog's size dialog: the
# DEVMODE hands back paper 256 and the device part stored with it holds the
# size (0.1 mm) in its user-defined width and length.
"$ui" --document --do "click 3855" --do "select 1006 7" --do "type 3791 150" --do "type 3792 250" \
  --do "click 1092" --do "click 1092" --apply > "$tmp/user-size.txt"
grep -q '^  8 [^:]*: 256 (default [0-9]*)$' "$tmp/user-size.txt"
grep -q '^  1863 [^:]*: 1500 (default [0-9]*)$' "$tmp/user-size.txt"
grep -q '^  1864 [^:]*: 2500 (default [0-9]*)$' "$tmp/user-size.txt"

# A value changed through a row of the main page (two-sided printing, the
# combo's second entry) reaches the job header too.
"$ui" --document --do "select 1012 1" --apply --save-devmode "$tmp/duplex.dm" > "$tmp/duplex.txt"
grep -q '^  16 [^:]*: 2 (default 1)$' "$tmp/duplex.txt"
"$print" --devmode "$tmp/duplex.dm" "$tmp/duplex.pxl" > /dev/null
"$dump" "$tmp/duplex.pxl" > "$tmp/duplex.dump"
grep -q '@PJL SET DUPLEX=ON' "$tmp/duplex.dump"

# Copies typed into the main page's copies field and collation ticked reach
# the job header; the pictured main page shows them.
"$ui" --document --do "type 1011 7" --do "click 1031" --apply --out "$tmp/copies" \
  --save-devmode "$tmp/copies.dm" > "$tmp/copies.txt"
grep -q '^  12 [^:]*: 7 (default 1)$' "$tmp/copies.txt"
grep -q '^  18 [^:]*: 1 (default 0)$' "$tmp/copies.txt"
test -s "$tmp/copies/page-1.png"
"$print" --devmode "$tmp/copies.dm" "$tmp/copies.pxl" > /dev/null
"$dump" "$tmp/copies.pxl" > "$tmp/copies.dump"
# Collated copies are written by the driver: the printer is asked for one,
# and the stream holds the seven copies of the job's page.
grep -q '@PJL SET COPIES=1' "$tmp/copies.dump"
test "$(grep -c ' BeginPage ' "$tmp/copies.dump")" -eq 7
grep -q '@PJL SET COLLATE=ON' "$tmp/copies.dump"

# A colour adjustment moved on its slider: the brightness is reported under
# the model's name for it, the object kinds the driver sets from it under the
# driver's own name; no setting is reported without a name.
"$ui" --document --do "tab 3" --do "click 1087" --do "slide 1097 5" --do "key enter" --apply > "$tmp/adjust.txt"
grep -q '^  273 Colour-adjusted object kinds (bit 0 text, bit 1 graphics, bit 2 images): [1-7] (default 0)$' \
  "$tmp/adjust.txt"
grep -q '^  274 Brightness: ' "$tmp/adjust.txt"
if grep -q '^  [0-9]*:' "$tmp/adjust.txt"; then exit 1; fi

# The Photo preset prints at 1200 dpi: the report names the resolution it
# set, though the driver's own comparison of settings leaves it out.
"$ui" --document --do "select 1013 3" --apply > "$tmp/photo.txt"
grep -q '^  20 dmPrintQuality[^:]*: 1200 (default 600)$' "$tmp/photo.txt"
# A stamp's parts, which the model does not name, are named as the
# settings dictionary knows them.
"$ui" --document --do "tab 4" --do "select 1361 4" --apply > "$tmp/stamp.txt"
grep -q '^  299 Stamp text: "FOR INTERNAL USE"' "$tmp/stamp.txt"
grep -q '^  306 Stamp font: height: -28 ' "$tmp/stamp.txt"
if grep -q 'no name in the model' "$tmp/stamp.txt"; then exit 1; fi
# Settings the model names by a record of their own kind (the installable
# options), by the setting whose field they share (the job details'
# document name) or by the setting they follow (the punch position) are
# named so.
# (On an installation of their own: the finisher stays fitted.)
TARN_ROOT="$tmp/named" "$ui" --device --do "tab 2" --do "select 1046 1" --do "select 3742 1" --apply \
  > "$tmp/options.txt"
grep -q '^  4098 Finisher: 1 (default 0)$' "$tmp/options.txt"
TARN_ROOT="$tmp/named" "$ui" --document --do "select 1019 1" --do "select 1699 2" --do "click 3833" --do "type 1549 Bob" \
  --do "type 1552 Minutes" --do "click 1092" --apply > "$tmp/named.txt"
grep -q '^  344 Punch position: ' "$tmp/named.txt"
grep -q '^  1877 Document name: "Minutes"' "$tmp/named.txt"
# The binding edge's position on the fed sheet is named after the edge.
TARN_ROOT="$tmp/named" "$ui" --document --do "tab 2" --do "click 1354" --do "select 1006 1" --do "key enter" \
  --apply > "$tmp/edge.txt"
grep -q '^  325 Binding edge position: ' "$tmp/edge.txt"
# A bit setting is named as itself, not after another bit of its word: a
# new picture stamp's transparency (a bit beside the manual zoom's).
TARN_ROOT="$tmp/named" "$ui" --document --do "tab 4" --do "click 1357" --do "type 1474 $tmp/stamp.bmp" \
  --do "click 1486" --apply > "$tmp/stamp.txt"
grep -q '^  1287 Stamp see-through' "$tmp/stamp.txt"
if grep -q 'Manual zoom' "$tmp/stamp.txt"; then exit 1; fi
if grep -q 'no name in the model' "$tmp/options.txt" "$tmp/named.txt" "$tmp/edge.txt" "$tmp/stamp.txt"; then exit 1; fi

fi

if [ "$part" != 1 ]; then
export TARN_ROOT="$tmp/root2"

# A dialog a click opens (the main page's save-favourite button) is pictured
# on its own, a size apart from the sheet's, and Escape closes it.
mkdir "$tmp/dlg"
"$ui" --document --do "click 1355" --do "picture $tmp/dlg/save dialog.png" --do "key escape" \
  --do "picture $tmp/dlg/sheet.png" --cancel > /dev/null
test -s "$tmp/dlg/save dialog.png"
test "$(od -An -tx1 -j16 -N8 "$tmp/dlg/save dialog.png")" != "$(od -An -tx1 -j16 -N8 "$tmp/dlg/sheet.png")"

# Cancel hands nothing back: a DEVMODE to save with it is a wrong command
# line, and one a last step's Escape leaves unsaved fails the run.
"$ui" --document --devmode "$tmp/app.dm" --cancel > "$tmp/cancel.txt"
grep -q '^returned DEVMODE: none$' "$tmp/cancel.txt"
status=0
"$ui" --document --devmode "$tmp/app.dm" --cancel --save-devmode "$tmp/cancel.dm" > /dev/null 2> "$tmp/cancel.err" ||
  status=$?
test "$status" -eq 2
grep -qx 'tarn-ui: --save-devmode needs --apply: a cancelled sheet hands back no DEVMODE' "$tmp/cancel.err"
test ! -e "$tmp/cancel.dm"
status=0
"$ui" --document --do "key escape" --save-devmode "$tmp/cancel.dm" > /dev/null 2> "$tmp/cancel.err" || status=$?
test "$status" -eq 2
test ! -e "$tmp/cancel.dm"
# Opening and cancelling shows no message box.
grep -q '^message boxes: none$' "$tmp/cancel.txt"

# A saved DEVMODE is written whole or not at all: one that cannot be saved
# leaves the file there as it was, and what a killed run left half written
# beside it (named with its ended process) goes with the next save.
sh -c 'exit 0' &
ended=$!
wait "$ended"
echo "half written" > "$tmp/doc.dm.new-$ended"
"$ui" --document --apply --save-devmode "$tmp/doc.dm" > /dev/null
test ! -e "$tmp/doc.dm.new-$ended"
test -s "$tmp/doc.dm"
mkdir "$tmp/taken"
status=0
"$ui" --document --apply --save-devmode "$tmp/taken" > /dev/null 2> "$tmp/taken.err" || status=$?
test "$status" -eq 1
grep -q "cannot write $tmp/taken: Is a directory" "$tmp/taken.err"
test -z "$(ls "$tmp/taken")"
test "$(ls "$tmp" | grep -c '\.new-')" -eq 0
# A folder given as the application's DEVMODE is refused, naming it.
status=0
"$ui" --document --devmode "$tmp/taken" --apply > /dev/null 2> "$tmp/taken.err" || status=$?
test "$status" -eq 1
grep -q "cannot read $tmp/taken: Is a directory" "$tmp/taken.err"

# The device sheet, cancelled: two tabs, and the printer keeps its settings.
"$ui" --device --do "tab 2" --cancel --out "$tmp/dev" > "$tmp/dev.txt"
test -s "$tmp/dev/page-1.png"
test -s "$tmp/dev/page-2.png"
test ! -e "$tmp/dev/page-3.png"
grep -q "^  (all as the model's defaults)$" "$tmp/dev.txt"
grep -q '^message boxes: none$' "$tmp/dev.txt"

# The device page's font substitution dialog closes on Escape and on its
# Cancel button: the next step acts on the sheet again, and the sheet's
# Cancel closes the run.
mkdir "$tmp/fsub"
"$ui" --device --do "click 1064" --do "picture $tmp/fsub/dialog.png" --do "key escape" \
  --do "picture $tmp/fsub/sheet.png" --cancel > /dev/null
test "$(od -An -tx1 -j16 -N8 "$tmp/fsub/dialog.png")" != "$(od -An -tx1 -j16 -N8 "$tmp/fsub/sheet.png")"
"$ui" --device --do "click 1064" --do "click 1308" --cancel > /dev/null

# A step a user could not do fails the run, after the sheet closed.
status=0
"$ui" --device --do "click 4242" --cancel > /dev/null 2> "$tmp/step.err" || status=$?
test "$status" -eq 1
grep -q 'step failed: click 4242' "$tmp/step.err"
# ... and stores nothing, though OK was asked for: not the paper picked
# before it, not a DEVMODE, nothing of the steps inside a dialog left open.
status=0
"$ui" --document --do "click 3855" --do "select 1006 7" --do "click 4242" --do "click 1092" --apply \
  --save-devmode "$tmp/failed.dm" > "$tmp/failed.out" 2> "$tmp/failed.err" || status=$?
test "$status" -eq 1
test ! -e "$tmp/failed.dm"
grep -qx 'returned DEVMODE: none' "$tmp/failed.out"
grep -q 'its settings were not stored' "$tmp/failed.err"
# Only the step that could not be done failed, not the one whose dialog it
# was played in.
grep -q 'step failed: click 4242' "$tmp/failed.err"
test "$(grep -c 'step failed' "$tmp/failed.err")" -eq 1
# A step is named as it was written (pages count from 1).
status=0
"$ui" --device --do "tab 99" --cancel > /dev/null 2> "$tmp/tab.err" || status=$?
test "$status" -eq 1
grep -qx 'tarn-ui: step failed: tab 99: there is no page 99: the sheet has 2' "$tmp/tab.err"
# A step a user could not do says why: no such control, one on a page not in
# front, a disabled one (the manager's Delete on a preset), a hidden one (the
# picture stamp's edit button while no stamp is chosen; the main page has a
# button of that ID too), no such entry, a step of another kind of control.
while IFS='|' read -r why steps; do
  status=0
  eval "set -- $steps"
  "$ui" --document "$@" --apply > /dev/null 2> "$tmp/why.err" || status=$?
  test "$status" -eq 1
  grep -qF "step failed: $why" "$tmp/why.err" || { cat "$tmp/why.err" >&2; exit 1; }
done <<'STEPS'
click 4242: there is no control 4242 on the page in front or a page shown before|--do "click 4242"
click 1184: control 1184 is on a page that is not in front|--do "tab 2" --do "tab 1" --do "click 1184"
click 1708: control 1708 (button) is disabled|--do "click 1356" --do "click 1708" --do "key escape"
click 1356: control 1356 is hidden|--do "tab 4" --do "click 1356"
type 1708 x: control 1708 (button) is disabled|--do "click 1356" --do "type 1708 x" --do "key escape"
select 1012 9: control 1012 has 3 entries (0 to 2): there is no entry 9|--do "select 1012 9"
select 1225 1: control 1225 has 1 entry (0): there is no entry 1|--do "tab 3" --do "select 1225 1"
spin 1012 up: control 1012 is a drop-down list, not a spin control; pick from a list with "select ID INDEX"|--do "spin 1012 up"
slide 1012 2: control 1012 is a drop-down list, not a slider|--do "slide 1012 2"
slide 1097 999: control 1097 (slider) goes from -20 to 20: there is no position 999|--do "tab 3" --do "click 1087" --do "slide 1097 999" --do "key escape"
slide 1097 -999: control 1097 (slider) goes from -20 to 20: there is no position -999|--do "tab 3" --do "click 1087" --do "slide 1097 -999" --do "key escape"
select 1011 0: control 1011 is a text field, not a list|--do "select 1011 0"
STEPS
# Text typed into a control that takes no typing (a check box, a drop-down
# list without a field) is a wrong command: exit 2, saying what to do
# instead, and the box is not ticked nor the entry changed.
while IFS='|' read -r why steps; do
  status=0
  eval "set -- $steps"
  "$ui" --document "$@" --apply > "$tmp/typed.out" 2> "$tmp/typed.err" || status=$?
  test "$status" -eq 2
  grep -qF "step failed: $why" "$tmp/typed.err" || { cat "$tmp/typed.err" >&2; exit 1; }
  grep -qx 'returned DEVMODE: none' "$tmp/typed.out"
done <<'STEPS'
type 1044 1: control 1044 is a button, not a text field: tick, choose or press it with "click ID"|--do "tab 5" --do "type 1044 1"
type 1012 1: control 1012 is a drop-down list without a text field: pick an entry with "select ID INDEX"|--do "type 1012 1"
STEPS
# Enter on the sheet is its OK: as the last step it stores the settings and
# hands back the DEVMODE as --apply does, and the run succeeds; asked to
# cancel, or with steps after it, the run fails saying so. Escape is Cancel.
"$ui" --document --do "select 1012 1" --do "key enter" --apply --save-devmode "$tmp/enter.dm" > "$tmp/enter.txt"
grep -q '^host answer: [0-9]*, result: 1 (OK)$' "$tmp/enter.txt"
grep -q '^  16 [^:]*: 2 (default 1)$' "$tmp/enter.txt"
test -s "$tmp/enter.dm"
# Enter as the last step says how the sheet closes: --apply may be left out.
"$ui" --document --do "select 1012 1" --do "key enter" --save-devmode "$tmp/enter-alone.dm" > "$tmp/enter-alone.txt"
grep -q '^host answer: [0-9]*, result: 1 (OK)$' "$tmp/enter-alone.txt"
grep -q '^  16 [^:]*: 2 (default 1)$' "$tmp/enter-alone.txt"
test "$(wc -c < "$tmp/enter-alone.dm")" -eq "$(wc -c < "$tmp/enter.dm")"
"$ui" --document --do "key escape" --cancel > /dev/null
"$ui" --document --do "key escape" > /dev/null
undone_enter() {
  expected="$1"
  shift
  status=0
  "$ui" --document "$@" > "$tmp/enter2.txt" 2> "$tmp/enter2.err" || status=$?
  test "$status" -eq 1
  grep -qF "$expected" "$tmp/enter2.err" || { cat "$tmp/enter2.err" >&2; exit 1; }
}
undone_enter 'the sheet was closed by "key enter", so Cancel was not pressed (the step pressed OK: the settings were stored)' \
  --do "key enter" --cancel
undone_enter 'the sheet was closed by "key enter" (OK), so the steps after it did not run' \
  --do "key enter" --do "select 1012 1" --apply
undone_enter 'the sheet was closed by "key enter" before its tabs were pictured' \
  --do "key enter" --apply --out "$tmp/enter-pictures"
# A dialog left open by the steps fails the run with what opened it; no step
# the user did not write is named, and nothing of the sheet is stored.
status=0
"$ui" --document --do "click 3855" --apply --save-devmode "$tmp/open.dm" > "$tmp/open.out" 2> "$tmp/open.err" ||
  status=$?
test "$status" -eq 1
grep -q 'the dialog that "click 3855" opened was still open after the last step' "$tmp/open.err"
if grep -q 'step failed' "$tmp/open.err"; then exit 1; fi
test ! -e "$tmp/open.dm"
grep -qx 'returned DEVMODE: none' "$tmp/open.out"
# A dialog with tabs of its own (the colour adjustment, the paper options)
# left open is a dialog left open too, at OK and at Cancel alike: the
# copies typed before it are not taken as stored.
for close in --apply --cancel; do
  for opened in "tab 3|click 1087" "tab 2|click 1354"; do
    status=0
    "$ui" --document --do "type 1011 3" --do "${opened%|*}" --do "${opened#*|}" "$close" > "$tmp/open.out" \
      2> "$tmp/open.err" || status=$?
    test "$status" -eq 1
    grep -qF "the dialog that \"${opened#*|}\" opened was still open after the last step" "$tmp/open.err" ||
      { cat "$tmp/open.err" >&2; exit 1; }
    grep -qx 'returned DEVMODE: none' "$tmp/open.out"
  done
done
# OK that a page refuses (a zoom out of range, a job note ticked without its
# text) fails the run with the page's message, and nothing is stored.
refused() {
  expected="$1"
  shift
  status=0
  rm -f "$tmp/refused.dm"
  "$ui" --document "$@" --apply --save-devmode "$tmp/refused.dm" > "$tmp/refused.out" 2> "$tmp/refused.err" ||
    status=$?
  test "$status" -eq 1
  test ! -e "$tmp/refused.dm"
  grep -qx 'returned DEVMODE: none' "$tmp/refused.out"
  grep -q "^tarn-ui: the sheet refused OK and stored nothing: $expected" "$tmp/refused.err"
}
refused "Zoom can be set from 25 to 400" --do "tab 2" --do "click 1184" --do "type 1010 500"
refused "Add a job note is \"On\", but Note is" --do "tab 5" --do "click 3292"
# A step the sheet does not take as typed fails, naming the step and what
# the sheet did instead: letters or too many digits in the copies field,
# a page left while it holds a value it refuses, Escape on the sheet itself.
undone() {
  expected="$1"
  shift
  status=0
  "$ui" --document "$@" --apply > /dev/null 2> "$tmp/undone.err" || status=$?
  test "$status" -eq 1
  grep -q "$expected" "$tmp/undone.err"
}
undone 'field 1011 took "1" of the typed "abc"' --do "type 1011 abc"
undone 'step failed: type 1011 100000' --do "type 1011 100000"
undone 'field 1011 took "1000" of the typed "100000"' --do "type 1011 100000"
undone 'step failed: tab 1' --do "tab 2" --do "click 1184" --do "type 1010 500" --do "tab 1"
undone 'the sheet was closed by "key escape", so OK was not pressed' --do "key escape"
# The size dialog in inches names its range in inches.
"$ui" --document --do "click 3855" --do "select 1006 7" --do "click 3805" --do "type 3791 100" --do "click 1092" \
  --do "key escape" --do "key escape" --cancel > "$tmp/inch.txt"
grep -q 'Width can be set from 3[.]54 to 12[.]00[.]' "$tmp/inch.txt"
# The watermark list's scroll bar brings its first stamp back into view.
"$ui" --document --do "tab 4" --do "scroll 1361 up" --do "scroll 1361 down" --cancel > /dev/null

# A DEVMODE file that is not there is named missing, not malformed.
status=0
"$ui" --document --devmode "$tmp/missing.dm" --apply > /dev/null 2> "$tmp/missing.err" || status=$?
test "$status" -eq 1
grep -q "cannot read $tmp/missing.dm: No such file or directory" "$tmp/missing.err"

# A blank (or a tab) around a number makes no step: refused as a wrong
# command line, before the sheet opens.
for step in "tab  2" " tab 2" "tab 2 " "select 1012  1" "select 1012 1 " "click	1064" "answer IDOK " \
            "type  1011 3" "slide 1097 +1"; do
  status=0
  "$ui" --device --do "$step" --cancel > /dev/null 2> "$tmp/blank.err" || status=$?
  test "$status" -eq 2
  grep -qF "not a step: \"$step\"" "$tmp/blank.err" || { cat "$tmp/blank.err" >&2; exit 1; }
done

# Bad usage.
for args in "--document" "--apply" "--device --apply --do wiggle" "--device --cancel --devmode $tmp/app.dm" \
            "--document --apply --cancel" "--document --apply --answer maybe"; do
  status=0
  # shellcheck disable=SC2086
  "$ui" $args > /dev/null 2>&1 || status=$?
  test "$status" -eq 2
done
fi
echo "tarn-ui: ok"
