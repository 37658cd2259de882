#!/bin/sh
# Every tool reads the numbers of its command line alike: decimal (a
# leading 0 is still decimal), and 0x hex only where an ID or a code is
# meant; anything else (a word, a blank, a '+', hex for a count) is a wrong
# command line: exit 2, naming the argument.
#   cli_numbers_test.sh PXLDUMP MODELC PRINTER-SIM TARN-PRINTER TARN-UI TARN-PROBE TARN-UISTORE TARN-PRINT
set -u
pxldump="$1" modelc="$2" sim="$3" printer="$4" ui="$5" probe="$6" uistore="$7" print="$8"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TARN_ROOT="$tmp/root"
export TARN_ROOT
failed=0
# refused NAMED-TEXT TOOL ARGS...: exit 2 and NAMED-TEXT on standard error.
refused() {
  says="$1"
  shift
  status=0
  "$@" > "$tmp/out" 2> "$tmp/err" || status=$?
  if [ "$status" -ne 2 ] || ! grep -qF -- "$says" "$tmp/err"; then
    echo "FAIL $(basename "$1") ${2-}: exit $status, stderr: $(head -1 "$tmp/err")"
    failed=1
  fi
}
for span in 1x:2 0x10:2 +1:2 " 1:2" 1:-2; do
  refused "--raw takes OFFSET:LENGTH, not \"$span\"" "$pxldump" --raw "$span" "$tmp/none.pxl"
done
for page in 12a 0x4E4 +1252 -1 65536; do
  refused "--codepage takes a code page number, not \"$page\"" "$modelc" --codepage "$page" x.mdl -o "$tmp/x.ddd"
done
for port in 0x10 " 5" +5 5x 65536 -0 +0; do
  refused "--port takes a port number (0-65535), not \"$port\"" "$sim" --port "$port" "$tmp"
done
for value in 1x " 1" +1 -1 0x 0x100000000 -0 +0; do
  refused "\"$value\" is not a number" "$printer" knob USB001 DropAfter "$value"
done
for limit in 0x10 10s " 10" +1000; do
  refused "\"$limit\" is not a number of milliseconds (decimal) or off" "$printer" monitor-setting StalledJobLimitMs "$limit"
done
refused '--attributes takes a number, not "8q"' "$printer" add P D LPT1: --attributes 8q
for step in "tab x" "tab +1" "tab 0x" "tab 0x2" "select 0x1Q 2" "select 1361 0x2" "slide 1097 0x5"; do
  refused "not a step: \"$step\"" "$ui" --document --do "$step" --cancel
done
for time in 12s 0x10 " 12"; do
  refused "--time takes whole seconds, not \"$time\"" "$probe" prnid P --time "$time"
done
refused "show takes PRINTER NUMBER" "$uistore" show P 0x2
for index in 0x0C 12x +12 -0; do
  refused "\"$index\" is not a capability index (0-65535, decimal)" "$probe" caps P "$index"
done
for pages in 0x2 2pages " 2" +2; do
  refused "--pages takes a count from 1 to 9999, not \"$pages\"" "$print" --pages "$pages" "$tmp/job.pxl"
done
refused '--set: "1 2" is no setting ID' "$print" --set "1 2=1" "$tmp/job.pxl"

# A leading 0 is decimal in the model compiler too: on its command line
# (--format 05632 is 5632, not octal 2970) and in a source's numbers.
source="$(dirname "$0")/../testdata/models/vtq821n.mdl"
# compiled NAME SOURCE [ARGS...]: the source compiled into $tmp/NAME.ddd.
compiled() {
  name="$1" from="$2"
  shift 2
  if ! "$modelc" "$from" -o "$tmp/$name.ddd" --no-shared "$@" 2> "$tmp/err"; then
    echo "FAIL tarn-modelc $*: $(head -1 "$tmp/err")"
    failed=1
  fi
}
# same A B WHAT: the two compiled models are the same file.
same() {
  if ! cmp -s "$tmp/$1.ddd" "$tmp/$2.ddd"; then
    echo "FAIL tarn-modelc: $3"
    failed=1
  fi
}
compiled format "$source" --format 5632
compiled format0 "$source" --format 05632
same format format0 "--format 05632 differs from --format 5632"
compiled big "$source" --format 100000
compiled big0 "$source" --format 0100000
same big big0 "--format 0100000 differs from --format 100000"
grep -q '^format  5632$' "$source" || { echo "FAIL: no format statement in $source"; failed=1; }
grep -q '^  value u16 1$' "$source" || { echo "FAIL: no u16 value in $source"; failed=1; }
sed -e 's/^format  5632$/format  05632/' -e 's/^  value u16 1$/  value u16 09999/' "$source" > "$tmp/zeros.mdl"
sed -e 's/^  value u16 1$/  value u16 9999/' "$source" > "$tmp/plain.mdl"
compiled zeros "$tmp/zeros.mdl"
compiled plain "$tmp/plain.mdl"
same zeros plain "a source's 05632 and 09999 differ from 5632 and 9999"

# A folder given as the model source is said to be a folder.
status=0
"$modelc" "$tmp" -o "$tmp/x.ddd" 2> "$tmp/err" || status=$?
if [ "$status" -ne 1 ] || ! grep -qF "tarn-modelc: $tmp: cannot read the source: it is a folder" "$tmp/err"; then
  echo "FAIL tarn-modelc on a folder: exit $status, stderr: $(head -1 "$tmp/err")"
  failed=1
fi
test "$failed" -eq 0 && echo ok
