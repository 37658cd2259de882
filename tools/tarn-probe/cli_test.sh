#!/bin/sh
# Installs the sample model as a driver and printers with tarn-printer in a
# fresh data directory and checks what tarn-probe answers.
#   cli_test.sh PROBE TARN-PRINTER MODELS SEEDS
# MODELS holds the compiled sample, SEEDS the DEVMODEs of testdata/devmode.
set -eu
printer="$2"
models="$3"
seeds="$4"
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
TARN_USER_NAME=probe-user
export TARN_USER_NAME
trap 'rm -rf "$TARN_ROOT"' EXIT
unset TARN_SPOOLER_ADMIN

mkdir -p "$TARN_ROOT/drive_c/drivers"
cp "$models/VTQ820D.DDD" "$models/VTQ8FAM.DDD" "$TARN_ROOT/drive_c/drivers/"
# The driver's modules go into its folder before it is installed.
cp "$(dirname "$1")/libtarndraw.so" "$(dirname "$1")/libtarnui.so" "$TARN_ROOT/drive_c/drivers/"
"$printer" install-driver "Venspar TQ820 d" 'C:\drivers' tarndraw.dll VTQ820D.DDD tarnui.dll
"$printer" add "Office TQ820" "Venspar TQ820 d" LPT1:
"$printer" add "Locked TQ820" "Venspar TQ820 d" LPT1: --admin-only
# The probe runs from a folder of its own with its resource file and the
# sample's string modules beside it, as a driver's folder holds them.
mkdir -p "$TARN_ROOT/bin" "$TARN_ROOT/work"
cp "$1" "$(dirname "$1")/tarnres.jrq" "$models/vtq820st.jrq" "$models/vtq820s2.jrq" "$TARN_ROOT/bin/"
probe="$TARN_ROOT/bin/$(basename "$1")"
work="$TARN_ROOT/work"

# The number of bytes of a file, and the unsigned 16-bit number at a byte
# offset of it.
size() { wc -c < "$1" | tr -d ' '; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
# Writes bytes (octal escapes) at a byte offset of a file.
poke() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }

test "$("$probe" md5 abc)" = 900150983cd24fb0d6963f7d28e17f72
test "$("$probe" md5 '')" = d41d8cd98f00b204e9800998ecf8427e

# The identity is made once, with the given clock, and then kept.
out=$("$probe" prnid "Office TQ820" --time 1700000000)
printf "%s\n" "$out"
printf "%s\n" "$out" | grep -qx 'D6E8C0A4596D8F53F7B729D6F72D69CC'
printf "%s\n" "$out" | grep -qxF 'HKEY_CURRENT_USER\Software\Venspar\TQ820d\D6E8C0A4596D8F53F7B729D6F72D69CC'
test "$("$probe" prnid "Office TQ820" --time 5 | head -1)" = D6E8C0A4596D8F53F7B729D6F72D69CC

out=$("$probe" stamps "Office TQ820")
printf "%s\n" "$out"
printf "%s\n" "$out" | grep -qx 'Confidential'
printf "%s\n" "$out" | grep -qx '6 stamps'

# What one change causes on the default settings with the pairs applied
# first: a case per line, then the expected lines joined by "|".
while IFS=';' read -r args expected; do
  # shellcheck disable=SC2086  # the arguments split at spaces
  out=$("$probe" set "Office TQ820" $args)
  printf "set %s\n%s\n" "$args" "$out"
  test "$(printf "%s\n" "$out" | paste -sd '|' -)" = "$expected"
done <<'EOF'
13 2 0x1001=1;result 0|kind 0|fired7 none|fired8 none|involved 0x1001 (4097)|changed none
13 2;result 0|kind 1|fired7 6|fired8 none|involved 0x1001 (4097)|changed 0x1001 (4097) 0x000D (13)
8 308 297=Confidential;result 0|kind 3|fired7 none|fired8 none|involved none|changed 0x0129 (297) 0x0008 (8)
0x0008 308;result 0|kind 0|fired7 none|fired8 none|involved none|changed none
EOF

# defaults: the whole default DEVMODE.
test "$("$probe" defaults "Office TQ820" "$work/default.dm")" = "5896 bytes"
test "$(size "$work/default.dm")" = 5896
test "$(u16 "$work/default.dm" 68)" = 220   # dmSize
test "$(u16 "$work/default.dm" 70)" = 1384  # dmDriverExtra

# merge: an application's document part asking for 3 copies; the result is a
# whole DEVMODE holding them.
head -c 1604 "$work/default.dm" > "$work/copies.dm"
poke "$work/copies.dm" 72 '\000\001\000\000'  # dmFields: DM_COPIES
poke "$work/copies.dm" 86 '\003\000'          # dmCopies
test "$("$probe" merge "Office TQ820" "$work/copies.dm" "$work/merged.dm")" = "result 1"
test "$(size "$work/merged.dm")" = 5896
test "$(u16 "$work/merged.dm" 86)" = 3
# Only IN's bytes count: cut before the copies, the input is too short to be
# merged and the defaults come back as they were.
head -c 80 "$work/copies.dm" > "$work/cut.dm"
test "$("$probe" merge "Office TQ820" "$work/cut.dm" "$work/merged.dm")" = "result 1"
cmp "$work/default.dm" "$work/merged.dm"
for seed in "$seeds"/*.dm; do
  test "$("$probe" merge "Office TQ820" "$seed" "$work/merged.dm")" = "result 1"
done

# convert: what DrvConvertDevMode makes of a DEVMODE, and the document part
# in the current layout.
while IFS=';' read -r seed expected; do
  out=$("$probe" convert "Office TQ820" "$seeds/$seed" "$work/converted.dm")
  printf "convert %s: %s\n" "$seed" "$out"
  test "$out" = "$expected"
  test "$(size "$work/converted.dm")" = 1604
  test "$(u16 "$work/converted.dm" 220)" = 21048  # the private version
done <<'EOF'
document.dm;result 2 (copied)
foreign.dm;result 3 (defaults)
public212.dm;result 3 (defaults)
v0100.dm;result 1 (converted)
v5002.dm;result 1 (converted)
v5005.dm;result 1 (converted)
EOF

# caps: the answer, then the output one entry a line.
out=$("$probe" caps "Office TQ820" 16)
printf "%s\n" "$out"
count=$(printf "%s\n" "$out" | sed -n '1s/^DC_PAPERNAMES answer \([0-9][0-9]*\)$/\1/p')
test -n "$count"
test "$(printf "%s\n" "$out" | wc -l | tr -d ' ')" = $((count + 1))
printf "%s\n" "$out" | grep -qx 'A4'
test "$("$probe" caps "Office TQ820" 2 | head -1)" = "DC_PAPERS answer $count"
test "$("$probe" caps "Office TQ820" 3 | head -1)" = "DC_PAPERSIZE answer $count"
"$probe" caps "Office TQ820" 3 | grep -qx '2100 2970'
"$probe" caps "Office TQ820" 12 | grep -qx 'Automatic selection'
"$probe" caps "Office TQ820" 4 | grep -qx 'width [0-9]* length [0-9]*'
while IFS=';' read -r args expected; do
  # shellcheck disable=SC2086  # the arguments split at spaces
  test "$("$probe" caps "Office TQ820" $args | paste -sd '|' -)" = "$expected"
done <<'EOF'
13;DC_ENUMRESOLUTIONS answer 2|600 600|1200 1200
8;DC_SIZE answer 220
11 --flags 0;DC_DRIVER answer 8599
1 --flags 0;DC_FIELDS answer 130835
7 --flags 0;DC_DUPLEX answer -1
19;DC_BINADJUST answer -1
27 --flags 0;DC_PRINTRATEUNIT answer 1
4660;index 4660 answer -1
EOF

# printer-data: the block as loaded; storing it needs full access. The
# stored block holds neutral user fields (this user has no record of their
# own yet, so they load as stored); from then on what is stored loads again.
test "$("$probe" printer-data "Office TQ820" "$work/pd1")" = "loaded 6148 bytes"
test "$(size "$work/pd1")" = 6148
test "$("$probe" printer-data "Office TQ820" "$work/pd2" --save | paste -sd '|' -)" = "loaded 6148 bytes|stored 1"
cmp "$work/pd1" "$work/pd2"
"$probe" printer-data "Office TQ820" "$work/pd3" --save
"$probe" printer-data "Office TQ820" "$work/pd4"
cmp "$work/pd3" "$work/pd4"
if "$probe" printer-data "Locked TQ820" "$work/pd4" --save 2>/dev/null; then exit 1; fi
test "$(TARN_SPOOLER_ADMIN=1 "$probe" printer-data "Locked TQ820" "$work/pd4" --save | tail -1)" = "stored 1"

# track-temp and clean-temp: the records name the probe's window, gone once
# the probe ends; a driver temporary file last written a week ago or earlier
# is then deleted with its record, a newer one is kept, and a file outside
# the temporary folder is never deleted (its record is dropped).
temp="$TARN_ROOT/drive_c/temp"
keep="$TARN_ROOT/drive_c/keep"
mkdir -p "$temp" "$keep"
touch "$temp/QVP1A.tmp" "$temp/QVP2B.tmp" "$keep/QVP3.tmp"
"$probe" track-temp "Office TQ820" 'C:\temp\QVP1A.tmp'
"$probe" track-temp "Office TQ820" 'C:\temp\QVP2B.tmp'
out=$("$probe" track-temp "Office TQ820" 'C:\keep\QVP3.tmp')
printf "%s\n" "$out"
test "$(printf "%s\n" "$out" | grep -c '^  DFaxInfo_')" = 3
printf "%s\n" "$out" | grep -qxF '  DFaxInfo_3 C:\keep\QVP3.tmp'
touch -d '10 days ago' "$temp/QVP1A.tmp" "$keep/QVP3.tmp"
out=$("$probe" clean-temp "Office TQ820")
printf "%s\n" "$out"
test "$(printf "%s\n" "$out" | grep '^  ')" = '  DFaxInfo_2 C:\temp\QVP2B.tmp'
test ! -e "$temp/QVP1A.tmp"
test -e "$temp/QVP2B.tmp"
test -e "$keep/QVP3.tmp"

# Refusals report an error and a non-zero exit.
if "$probe" prnid "Nobody" 2>/dev/null; then exit 1; fi
if "$probe" prnid "Office TQ820" --time soon 2>/dev/null; then exit 1; fi
if "$probe" nothing 2>/dev/null; then exit 1; fi
# set: a printer, then its arguments.
while IFS=';' read -r name args; do
  # shellcheck disable=SC2086
  if err=$("$probe" set "$name" $args 2>&1 >/dev/null); then echo "set $name $args was not refused"; exit 1; fi
  printf "set %s %s: %s\n" "$name" "$args" "$err"
  test -n "$err"
done <<'EOF'
Nobody;13 2
Office TQ820;13 x
Office TQ820;13 70000
Office TQ820;13 0x
Office TQ820;13 2 0x1001
Office TQ820;13 2 x=1
Office TQ820;13 2 0x1001=y
Office TQ820;0x10000 2
Office TQ820;-13 2
Office TQ820;65000 2
Office TQ820;13
EOF
# A command line set cannot take exits 2, as in the other tools: also a
# setting the model lacks, named without the usage.
while IFS=';' read -r args expected; do
  status=0
  # shellcheck disable=SC2086
  "$probe" set "Office TQ820" $args > /dev/null 2>&1 || status=$?
  test "$status" -eq "$expected" || { echo "set $args: exit $status, not $expected"; exit 1; }
done <<'EOF'
7 x;2
x 2;2
13 70000;2
13 2 0x1001=y;2
13 2 x=1;2
7 65538;2
7 -65534;2
12 65539;2
13 2 7=65538;2
65000 2;2
12345 1;2
13 2 12345=1;2
12 -3;2
13 2 12=-3;2
17 9;2
17 0;2
17 -1;2
13 2 17=9;2
EOF
# A number outside the range the model gives its setting is refused as
# tarn-print and tarn-uistore refuse it.
err=$("$probe" set "Office TQ820" 12 -3 2>&1 >/dev/null || true)
test "$err" = "tarn-probe: setting 0x000C (12) cannot be -3: it takes 1 to 9999" ||
  { echo "set 12 -3 said: $err"; exit 1; }
# A number the setting's width would keep as another is named with what the
# setting holds, as tarn-print and tarn-uistore name it.
err=$("$probe" set "Office TQ820" 7 65538 2>&1 >/dev/null) || true
case "$err" in
  *"setting 7 holds -32768 to 32767, not 65538"*) ;;
  *) echo "set 7 65538: $err"; exit 1 ;;
esac
# The TrueType option takes 1 to 4 on every model: other values are named so.
err=$("$probe" set "Office TQ820" 17 9 2>&1 >/dev/null) || true
case "$err" in
  *"setting 17 cannot be 9: it takes 1 to 4"*) ;;
  *) echo "set 17 9: $err"; exit 1 ;;
esac
"$probe" set "Office TQ820" 17 3 > /dev/null || { echo "set 17 3 refused"; exit 1; }
err=$("$probe" set "Office TQ820" 12345 1 2>&1 >/dev/null || true)
test "$err" = "tarn-probe: the model has no setting 0x3039 (12345)" || { echo "set 12345 1 said: $err"; exit 1; }
# A folder, or a file too short for a DEVMODE's sizes, given to read: the
# command fails (exit 1) naming the file, and writes nothing.
printf 'abcd' > "$work/four.dm"
for command in merge convert; do
  for input in "$work" "$work/four.dm"; do
    status=0
    "$probe" "$command" "Office TQ820" "$input" "$work/result.dm" > /dev/null 2> "$work/read.err" || status=$?
    test "$status" -eq 1 || { echo "$command $input: exit $status"; cat "$work/read.err"; exit 1; }
    grep -qF "$input" "$work/read.err"
    test ! -e "$work/result.dm"
  done
done

# The DEVMODE, capability, settings-block and temporary-file commands: a
# command, a printer, then the other arguments.
printf 'x' > "$work/tiny.dm"
head -c 1000 "$seeds/document.dm" > "$work/short.dm"
head -c 131071 /dev/zero > "$work/huge.dm"
long="C:\\temp\\$(printf '%0270d' 0)"
while IFS=';' read -r command name args; do
  # shellcheck disable=SC2086
  if err=$("$probe" "$command" "$name" $args 2>&1 >/dev/null); then echo "$command $name $args was not refused"; exit 1; fi
  printf "%s %s %s: %s\n" "$command" "$name" "$args" "$err"
  test -n "$err"
done <<EOF
defaults;Nobody;$work/x
defaults;Office TQ820;
defaults;Office TQ820;$work/no/such/folder/x
merge;Office TQ820;$work/missing.dm $work/x
merge;Nobody;$seeds/document.dm $work/x
merge;Office TQ820;$seeds/document.dm
merge;Office TQ820;$work/huge.dm $work/x
convert;Office TQ820;$work/tiny.dm $work/x
convert;Office TQ820;$work/short.dm $work/x
convert;Office TQ820;$work/missing.dm $work/x
caps;Office TQ820;x
caps;Office TQ820;70000
caps;Office TQ820;-1
caps;Office TQ820;8 --flags y
caps;Office TQ820;8 --flags -1
caps;Office TQ820;8 --flags 0x100000000
caps;Office TQ820;8 --flag 1
caps;Nobody;8
printer-data;Office TQ820;
printer-data;Office TQ820;$work/x --store
printer-data;Nobody;$work/x
track-temp;Office TQ820;
track-temp;Office TQ820;$long
track-temp;Nobody;C:\\temp\\QVP9.tmp
clean-temp;Nobody;
clean-temp;Office TQ820;extra
EOF
echo ok
