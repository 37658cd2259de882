#!/bin/sh
# Installs the sample model as a driver and two printers with tarn-printer in
# a fresh data directory and works their favourites with tarn-uistore.
#   favorites_test.sh UISTORE TARN-PRINTER MODELS PART TARN-PRINT
# MODELS holds the compiled sample; TARN-PRINT fits the printers' options
# (they keep what --set gives them), as a user does on the device sheet. PART names one of the parts below (the
# functions part_<name>), each run on a data directory of its own: every
# part starts dozens of tool runs, and apart they run side by side, each
# well inside the test command's time limit on a busy machine. CMake
# registers one test a part, read from this file, so a new part joins by
# itself.
set -eu
printer="$2"
models="$3"
part="${4:-}"
print="${5:-}"
modules=$(dirname "$1")
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
TARN_USER_NAME=uistore-user
export TARN_USER_NAME
trap 'rm -rf "$TARN_ROOT"' EXIT
unset TARN_SPOOLER_ADMIN

mkdir -p "$TARN_ROOT/drive_c/drivers"
cp "$models/VTQ820D.DDD" "$models/VTQ8FAM.DDD" "$TARN_ROOT/drive_c/drivers/"
# The driver's modules go into its folder before it is installed.
cp "$(dirname "$1")/libtarndraw.so" "$(dirname "$1")/libtarnui.so" "$TARN_ROOT/drive_c/drivers/"
"$printer" install-driver "Venspar TQ820 d" 'C:\drivers' tarndraw.dll VTQ820D.DDD tarnui.dll
"$printer" add "Office TQ820" "Venspar TQ820 d" LPT1:
"$printer" add "Lab TQ820" "Venspar TQ820 d" LPT1:
# The tool runs from a folder of its own with its resource file and the
# sample's string modules beside it, as a driver's folder holds them.
mkdir -p "$TARN_ROOT/bin" "$TARN_ROOT/work"
cp "$1" "$(dirname "$1")/tarnres.jrq" "$models/vtq820st.jrq" "$models/vtq820s2.jrq" "$TARN_ROOT/bin/"
tool="$TARN_ROOT/bin/$(basename "$1")"
work="$TARN_ROOT/work"


# The favourite most parts work with: "Trip" on the first printer (its
# sixth, after the model's five presets), saved with margins, and its
# export file (trip.ini, and trip.txt without the CRs).
save_trip() {
  n=$("$tool" save "Office TQ820" "Trip" --comment "for the road" --margins 9=100,120,60,80 \
      --margins 1=46,46,46,200 7=2 16=1 12=4)
  "$tool" export "Office TQ820" "$n" "$work/trip.ini"
  # The file's lines end in CR LF.
  tr -d '\r' < "$work/trip.ini" > "$work/trip.txt"
}

# The trip file as if exported from another model.
write_other_model_file() {
  sed 's/^Model Name=.*/Model Name=Venspar TQ999/' "$work/trip.txt" > "$work/other.ini"
}


# The presets; a favourite saved, exported and imported; imports refused.
part_lists() {
  # A printer without favourites gets the model's presets, in order.
  out=$("$tool" favorites "Office TQ820")
  printf "%s\n" "$out"
  printf "%s\n" "$out" | head -1 | grep -q '^1 preset '
  test "$(printf "%s\n" "$out" | grep -c ' preset ')" -ge 2
  test "$(printf "%s\n" "$out" | grep -c ' user ' || true)" -eq 0
  "$tool" favorites "Lab TQ820" >/dev/null
  # A preset comes with the model, on every printer of it: it is not
  # exported, and the refusal says why.
  if "$tool" export "Office TQ820" 1 "$work/preset.ini" 2> "$work/preset.err"; then exit 1; fi
  grep -q 'is a preset of the printer.s model' "$work/preset.err"
  test ! -e "$work/preset.ini"

  # A favourite saved with margins (landscape: settings 7, 387 and 463 come
  # with --margins), exported and imported on the second printer: the same
  # settings, name, comment and margins as printed.
  save_trip
  test "$n" = 6
  grep -qx 'Sel Name=Trip' "$work/trip.txt"
  grep -qx '9=L80,R60,T100,B120' "$work/trip.txt"
  m=$("$tool" import "Lab TQ820" "$work/trip.ini")
  test "$m" = 6
  "$tool" favorites "Lab TQ820" | tail -1 | grep -qx '6 user Trip'
  "$tool" show "Office TQ820" "$n" > "$work/office.txt"
  "$tool" show "Lab TQ820" "$m" > "$work/lab.txt"
  grep -qx 'margin 9=100,120,60,80' "$work/lab.txt"
  grep -qx 'comment for the road' "$work/lab.txt"
  grep -qx '12=4' "$work/lab.txt"
  diff "$work/office.txt" "$work/lab.txt"

  # A file whose name a favourite of the printer bears is refused, saying so,
  # and stores nothing, however often it is tried; under
  # another name (--name) it is imported, and that name is taken then too.
  before=$("$tool" favorites "Office TQ820")
  for try in 1 2 3; do
    status=0
    "$tool" import "Office TQ820" "$work/trip.ini" 2> "$work/dup.err" || status=$?
    test "$status" -eq 1
    grep -q 'another favourite bears the name "Trip"' "$work/dup.err"
    grep -q -- '--name NAME' "$work/dup.err"
  done
  test "$("$tool" favorites "Office TQ820")" = "$before"
  if "$tool" show "Office TQ820" 7 2>/dev/null; then exit 1; fi
  k=$("$tool" import "Office TQ820" "$work/trip.ini" --name "Trip copy")
  test "$k" = 7
  "$tool" favorites "Office TQ820" | tail -1 | grep -qx '7 user Trip copy'
  "$tool" show "Office TQ820" 7 | grep -qx 'comment for the road'
  if "$tool" import "Office TQ820" "$work/trip.ini" --name "Trip copy" 2>/dev/null; then exit 1; fi
  if "$tool" import "Office TQ820" "$work/trip.ini" --name "Eco print" 2>/dev/null; then exit 1; fi
  if "$tool" import "Office TQ820" "$work/trip.ini" --name "a/b" 2>/dev/null; then exit 1; fi
  test "$("$tool" favorites "Office TQ820" | grep -c ' user ')" -eq 2

  # A file of another model, or one cut short, is refused and leaves nothing.
  write_other_model_file
  if "$tool" import "Lab TQ820" "$work/other.ini"; then exit 1; fi
  grep -v '^9=' "$work/trip.txt" | sed 's/^1=.*/1=L46,R200,T46/' > "$work/cut.ini"
  if "$tool" import "Lab TQ820" "$work/cut.ini"; then exit 1; fi
  test "$("$tool" favorites "Lab TQ820" | wc -l)" -eq 6
  if "$tool" show "Lab TQ820" 7; then exit 1; fi

  # A file named by a relative path is the current directory's, as at any
  # shell: exported there and imported from there.
  mkdir -p "$work/here"
  (cd "$work/here" && "$tool" export "Office TQ820" "$n" trip-here.ini)
  tr -d '\r' < "$work/here/trip-here.ini" | grep -qx 'Sel Name=Trip'
  test ! -e "$TARN_ROOT/drive_c/Windows/trip-here.ini"
  m=$(cd "$work/here" && "$tool" import "Lab TQ820" trip-here.ini --name "Trip here")
  "$tool" favorites "Lab TQ820" | grep -qx "$m user Trip here"
}

# Exports onto files that may not be written, pipes, and exports ended at
# any moment.
part_files() {
  save_trip
  # An export onto a file the user may not write is refused, saying so, and
  # leaves the file as it was; one onto a file that may be written replaces
  # it and keeps its mode.
  printf 'kept\n' > "$work/locked.ini"
  chmod 444 "$work/locked.ini"
  status=0
  "$tool" export "Office TQ820" "$n" "$work/locked.ini" 2> "$work/locked.err" || status=$?
  test "$status" -eq 1
  grep -q 'locked.ini.*may not be written' "$work/locked.err"
  test "$(cat "$work/locked.ini")" = kept
  test "$(stat -c %a "$work/locked.ini")" = 444
  printf 'old\n' > "$work/private.ini"
  chmod 600 "$work/private.ini"
  "$tool" export "Office TQ820" "$n" "$work/private.ini"
  tr -d '\r' < "$work/private.ini" | grep -qx 'Sel Name=Trip'
  test "$(stat -c %a "$work/private.ini")" = 600
  # A named pipe nobody reads yet is waited for, saying so, and gets the
  # file once its reader comes (the reader comes only after the tool said so).
  mkfifo "$work/export.pipe"
  : > "$work/pipe.err"
  (
    i=0
    until grep -q 'waiting for a reader' "$work/pipe.err" || test $i -ge 3000; do sleep 0.1; i=$((i + 1)); done
    # While it waits, nothing of the export lies in the temporary folder (a
    # run ended then would leave it there).
    ls "$TARN_ROOT/drive_c/temp" 2>/dev/null | grep -i '^fav' > "$work/pipe.staged" || true
    timeout 600 cat "$work/export.pipe" > "$work/pipe.out"
  ) &
  "$tool" export "Office TQ820" "$n" "$work/export.pipe" 2> "$work/pipe.err"
  wait
  test ! -s "$work/pipe.staged"
  grep -qx "tarn-uistore: waiting for a reader of $work/export.pipe" "$work/pipe.err"
  tr -d '\r' < "$work/pipe.out" | grep -qx 'Sel Name=Trip'
  test -p "$work/export.pipe"
  # An export ended at any moment leaves nothing of its own in the temporary
  # folder, and its target as it was or whole: ended while it waits for a
  # pipe's reader, and (where strace can end it at a system call) as it
  # begins to write into a pipe, with the new file written but without a
  # name, about to be named, and named but not yet in the target's place.
  # Only the last leaves a file, beside the target (no writer can replace a
  # file by a nameless one), and the next export there removes it.
  "$tool" export "Office TQ820" "$n" "$work/whole.ini"
  temp="$TARN_ROOT/drive_c/temp"
  temp_before=$(ls -A "$temp" 2>/dev/null || true)
  temp_unchanged() {
    if test "$(ls -A "$temp" 2>/dev/null || true)" != "$temp_before"; then
      printf 'an export ended %s left in the temporary folder:\n' "$1"
      ls -A "$temp"
      exit 1
    fi
  }
  rm -f "$work/ended.pipe" "$work/ended.err"
  mkfifo "$work/ended.pipe"
  : > "$work/ended.err"
  "$tool" export "Office TQ820" "$n" "$work/ended.pipe" 2> "$work/ended.err" &
  pid=$!
  i=0
  until grep -q 'waiting for a reader' "$work/ended.err" || test $i -ge 3000; do sleep 0.1; i=$((i + 1)); done
  grep -q 'waiting for a reader' "$work/ended.err"
  kill -KILL "$pid"
  status=0
  wait "$pid" || status=$?
  test "$status" -eq 137
  temp_unchanged "while it waited for a pipe's reader"
  test -p "$work/ended.pipe"
  if strace -f -o /dev/null true 2>/dev/null; then
    status=0
    (timeout 600 cat "$work/ended.pipe" > "$work/ended.out") &
    strace -f -o /dev/null -P "$work/ended.pipe" -e inject=write:signal=KILL \
      "$tool" export "Office TQ820" "$n" "$work/ended.pipe" || status=$?
    wait
    test "$status" -eq 137
    temp_unchanged "as it began to write into a pipe"
    test ! -s "$work/ended.out"
    while IFS='|' read -r moment calls beside; do
      rm -f "$work"/ended.ini*
      printf 'old\r\n' > "$work/ended.ini"
      status=0
      strace -f -o /dev/null -e "inject=$calls:signal=KILL" "$tool" export "Office TQ820" "$n" "$work/ended.ini" || status=$?
      test "$status" -eq 137
      temp_unchanged "$moment"
      cmp -s "$work/ended.ini" "$work/whole.ini" || test "$(cat "$work/ended.ini")" = "$(printf 'old\r\n')"
      test "$(cd "$work" && ls ended.ini.* 2>/dev/null | wc -l)" -eq "$beside"
      "$tool" export "Office TQ820" "$n" "$work/ended.ini"
      cmp "$work/ended.ini" "$work/whole.ini"
      test "$(cd "$work" && ls ended.ini.* 2>/dev/null | wc -l)" -eq 0
    done <<'MOMENTS'
with the new file written but without a name|fsync|0
as the new file is about to be named|linkat|0
with the new file named but not in its place|/^rename|1
MOMENTS
  else
    echo "strace cannot run here: the export is not ended at its system calls"
  fi
}

# Wrong command lines and failures, each naming its cause.
part_refusals() {
  save_trip
  write_other_model_file
  # A wrong command line exits 2 and says what is wrong.
  status=0
  "$tool" show "Lab TQ820" seven 2> "$work/usage.err" || status=$?
  test "$status" -eq 2
  grep -q 'show takes' "$work/usage.err"

  # Each failure says its cause in words: exit 1 for a failure, 2 for a
  # wrong command line (a setting or value the model refuses, as tarn-print).
  printf '[Header]\r\nNothing=here\r\n' > "$work/junk.ini"
  mkdir -p "$work/folder.ini"
  while IFS='|' read -r want cause args; do
    status=0
    eval "set -- $args"
    "$tool" "$@" 2> "$work/cause.err" > /dev/null || status=$?
    if test "$status" -ne "$want" || ! grep -qF -- "$cause" "$work/cause.err"; then
      printf 'tarn-uistore %s: exit %s, said:\n' "$args" "$status"
      cat "$work/cause.err"
      exit 1
    fi
  done <<CASES
1|cannot open the printer "No Such TQ820": no such printer, or an invalid printer name (error 1801)|favorites "No Such TQ820"
1|"$work/nothere.ini" cannot be imported: No such file or directory|import "Lab TQ820" "$work/nothere.ini"
1|"$work/folder.ini" cannot be imported: Is a directory|import "Lab TQ820" "$work/folder.ini"
1|"$work/junk.ini" cannot be imported: it is no favourite export file|import "Lab TQ820" "$work/junk.ini"
1|"$work/other.ini" cannot be imported: it was exported from another printer model|import "Lab TQ820" "$work/other.ini"
1|"Lab TQ820" has no favourite 99|show "Lab TQ820" 99
1|"$work/trip.ini" was not sent: it is no print file the driver stored|submit "Lab TQ820" "$work/trip.ini"
1|cannot be exported to "/dev/full": the disk is full (error 112)|export "Office TQ820" 6 /dev/full
2|setting 7 cannot be 99: the printer's model does not offer it|save "Lab TQ820" Wrong 7=99
2|the printer's model has no setting 12345|save "Lab TQ820" Wrong 12345=1
2|setting 17 cannot be 9: it takes 1 to 4|save "Lab TQ820" Wrong 17=9
2|setting 17 cannot be 0: it takes 1 to 4|save "Lab TQ820" Wrong 17=0
2|setting 17 cannot be -1: it takes 1 to 4|save "Lab TQ820" Wrong 17=-1
2|setting 321 cannot be 2 with the other settings: Posters and booklets place one page on each side of a sheet.|save "Lab TQ820" Wrong 321=2 295=2
2|setting 16 cannot be 2 with the other settings: Envelopes cannot be printed on both sides.|save "Lab TQ820" Wrong 16=2 8=27
2|setting 8 cannot be 27 with the other settings: Envelopes cannot be printed on both sides.|save "Lab TQ820" Wrong 8=27 16=2
2|a favourite does not keep setting 1 (the device name|save "Lab TQ820" Wrong 1=4294967297
2|show takes PRINTER NUMBER|show "Lab TQ820" seven
2|the name must have 1 to 32 characters|save "Lab TQ820" "" 12=2
2|the name has more than 32 characters|save "Lab TQ820" "$(printf '%0200d' 0)" 12=2
2|the name must have 1 to 32 characters|save "Lab TQ820" "a/b" 12=2
CASES
  test "$("$tool" favorites "Lab TQ820" | grep -c Wrong || true)" -eq 0
}

# Saves at once on one printer, and values the model refuses.
part_concurrent() {
  # Eight favourites saved at once on one printer, three rounds: each save
  # exits 0 with a number of its own, and every favourite is in the list.
  "$printer" add "Desk TQ820" "Venspar TQ820 d" LPT1:
  "$tool" favorites "Desk TQ820" >/dev/null
  for round in 1 2 3; do
    pids=""
    for i in 1 2 3 4 5 6 7 8; do
      "$tool" save "Desk TQ820" "Round$round-$i" 12=$i > "$work/save-$round-$i" &
      pids="$pids $!"
    done
    for pid in $pids; do wait "$pid"; done
  done
  "$tool" favorites "Desk TQ820" > "$work/desk.txt"
  test "$(grep -c ' user Round' "$work/desk.txt")" -eq 24
  test "$(cat "$work"/save-* | sort -u | wc -l)" -eq 24
  for round in 1 2 3; do
    for i in 1 2 3 4 5 6 7 8; do
      n=$(cat "$work/save-$round-$i")
      grep -qx "$n user Round$round-$i" "$work/desk.txt"
      "$tool" show "Desk TQ820" "$n" | grep -qx "12=$i"
    done
  done
  test "$(grep -c ' preset ' "$work/desk.txt")" -eq 5

  # A value the printer's model does not offer, or a name longer than the
  # store keeps, is refused with a message and stores nothing.
  before=$("$tool" favorites "Desk TQ820")
  for bad in "Bad orientation|7=9" "Bad duplex|16=300" "Bad copies|12=0" \
             "A name of more than thirty-two characters|12=2" "a/b|12=2"; do
    name=${bad%%|*}
    if "$tool" save "Desk TQ820" "$name" "${bad#*|}" 2> "$work/refused.txt"; then exit 1; fi
    test -s "$work/refused.txt"
  done
  grep -q "more than 32 characters" "$work/refused.txt" || grep -q "only letters, digits" "$work/refused.txt"
  test "$("$tool" favorites "Desk TQ820")" = "$before"
}

# Margins, command lines and numbers a save checks.
part_margins() {
  # Margins are checked as the margin page checks an edited margin: each
  # side's pair leaving room on the paper, a paper the model has. A refused
  # one exits 1 naming it and stores no favourite. A negative margin (or a
  # sign, even on a zero) is a wrong command line below.
  "$printer" add "Edge TQ820" "Venspar TQ820 d" LPT1:
  before=$("$tool" favorites "Edge TQ820")
  for bad in "9=99999,0,0,0|the margins do not fit paper 9" "999=1,2,3,4|the printer's model has no paper 999"; do
    status=0
    "$tool" save "Edge TQ820" "Margins" --margins "${bad%%|*}" 2> "$work/margins.err" || status=$?
    test "$status" -eq 1
    grep -qF -- "--margins ${bad%%|*}: ${bad#*|}" "$work/margins.err"
  done
  test "$("$tool" favorites "Edge TQ820")" = "$before"
  n=$("$tool" save "Edge TQ820" "Margins" --margins 9=100,120,60,80)
  "$tool" show "Edge TQ820" "$n" | grep -qx 'margin 9=100,120,60,80'
  # One refused margin refuses the save, whatever margins come with it.
  before=$("$tool" favorites "Edge TQ820")
  if "$tool" save "Edge TQ820" "Margins 2" --margins 1=46,46,46,200 --margins 9=99999,0,0,0 2>/dev/null; then exit 1; fi
  test "$("$tool" favorites "Edge TQ820")" = "$before"

  # A wrong command line exits 2, naming the mistake; nothing is stored.
  before=$("$tool" favorites "Edge TQ820")
  for wrong in "7|not ID=VALUE: \"7\"" "7=x|setting 7 takes a number, not \"x\"" "--comment|--comment needs a text" \
               "--margins|--margins needs CODE=T,B,R,L" "--margins 9=1,2,3|--margins takes CODE=T,B,R,L" \
               "--margins 9=1,2,3,x|--margins takes CODE=T,B,R,L" "--margins 9=-5,0,0,0|--margins takes CODE=T,B,R,L" \
               "--margins 1=-0,0,0,0|--margins takes CODE=T,B,R,L" "--margins 1=+0,0,0,0|--margins takes CODE=T,B,R,L" \
               "x7=1|not a setting ID: \"x7\"" \
               "--colour|unknown option \"--colour\""; do
    status=0
    # shellcheck disable=SC2086
    "$tool" save "Edge TQ820" "Wrong" ${wrong%%|*} 2> "$work/wrong.err" || status=$?
    test "$status" -eq 2
    grep -qF -- "tarn-uistore: ${wrong#*|}" "$work/wrong.err"
  done
  test "$("$tool" favorites "Edge TQ820")" = "$before"
  # A number setting takes decimal or 0x hex, as every tool reads an ID or a
  # value.
  n=$("$tool" save "Edge TQ820" "Hex" 0xC=0x3)
  "$tool" show "Edge TQ820" "$n" | grep -qx '12=3'
}

# Imports of values, stored jobs and finishing.
part_imports() {
  save_trip
  # An import refused for one of the file's values names the setting and the
  # value.
  awk 'BEGIN{s=0} /^\[12\]$/{s=1} s==1 && /^Data=/{print "Data=0"; s=0; next} {print}' "$work/trip.txt" > "$work/zero.ini"
  grep -qx 'Data=0' "$work/zero.ini"
  status=0
  "$tool" import "Lab TQ820" "$work/zero.ini" --name "Zero copies" 2> "$work/zero.err" || status=$?
  test "$status" -eq 1
  grep -qF 'cannot be imported: setting 12 cannot be 0' "$work/zero.err"
  awk 'BEGIN{s=0} /^\[12\]$/{s=1} s==1 && /^Data=/{print "Data=four"; s=0; next} {print}' "$work/trip.txt" > "$work/word.ini"
  if "$tool" import "Lab TQ820" "$work/word.ini" --name "Word copies" 2> "$work/word.err"; then exit 1; fi
  grep -qF 'cannot be imported: setting 12 cannot be "four"' "$work/word.err"

  # A favourite of a stored job with a document name (a hold job, a mailbox
  # job with its box PIN) is exported and imports with its job type and
  # document name; the PIN, a secret, is written to no file and shown by no
  # listing.
  while IFS='|' read -r name settings expected; do
    # shellcheck disable=SC2086
    n=$("$tool" save "Office TQ820" "$name" $settings)
    "$tool" export "Office TQ820" "$n" "$work/stored.ini"
    tr -d '\r' < "$work/stored.ini" > "$work/stored.txt"
    grep -qx 'String1=Report' "$work/stored.txt"
    if grep -q 9876 "$work/stored.txt"; then exit 1; fi
    m=$("$tool" import "Lab TQ820" "$work/stored.ini")
    "$tool" show "Lab TQ820" "$m" > "$work/stored-lab.txt"
    for line in $expected 1831=Report; do grep -qx "$line" "$work/stored-lab.txt"; done
    if grep -q 9876 "$work/stored-lab.txt"; then exit 1; fi
  done <<'CASES'
Held report|334=2 1831=Report|334=2
Boxed report|334=3 435=7 436=9876 1831=Report|334=3 435=7
CASES
  # A favourite of each finishing kind (the staple and punch choices carry the
  # positions they give the finisher) is exported and imported as it was
  # saved: the file names the positions, and the import takes them. The
  # finisher is fitted first: without it the rules refuse the choices.
  # Printing needs the rest of the driver's files in its folder.
  cp "$modules/libtarndm64.so" "$modules/libtarnjob.so" "$modules/tarnres.jrq" \
    "$models/vtq820st.jrq" "$models/vtq820s2.jrq" "$TARN_ROOT/drive_c/drivers/"
  "$print" --pages 1 --set 0x1002=1 "$work/fitted.pxl" > /dev/null
  i=0
  for kind in "320=1" "320=2" "341=2" "341=4 16=2" "320=1 341=2" "7=2 320=1" "7=2 341=4 16=2"; do
    i=$((i + 1))
    # shellcheck disable=SC2086
    n=$("$tool" save "Office TQ820" "Finishing $i" $kind)
    "$tool" export "Office TQ820" "$n" "$work/finishing.ini"
    tr -d '\r' < "$work/finishing.ini" > "$work/finishing.txt"
    case "$kind" in *320=*) grep -qx '\[326\]' "$work/finishing.txt" ;; esac
    case "$kind" in *341=*) grep -qx '\[344\]' "$work/finishing.txt" ;; esac
    m=$("$tool" import "Lab TQ820" "$work/finishing.ini")
    "$tool" show "Office TQ820" "$n" > "$work/saved.txt"
    "$tool" show "Lab TQ820" "$m" > "$work/imported.txt"
    diff "$work/saved.txt" "$work/imported.txt"
  done
}

if [ -z "$part" ] || ! command -v "part_$part" > /dev/null; then
  echo "favorites_test.sh: no part \"$part\"" >&2
  exit 2
fi
"part_$part"
