#!/bin/sh
# Installs the sample model and a printer whose port writes its jobs into a
# file, then sends a stored print file again with tarn-uistore submit.
#   submit_test.sh UISTORE TARN-PRINTER MODELS
# MODELS holds the compiled sample.
set -eu
printer="$2"
models="$3"
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
trap 'rm -rf "$TARN_ROOT"' EXIT
unset TARN_SPOOLER_ADMIN
unset TARN_WRITEPRINTER_FAULT

mkdir -p "$TARN_ROOT/drive_c/drivers" "$TARN_ROOT/drive_c/forms" "$TARN_ROOT/work"
work="$TARN_ROOT/work"
cp "$models/VTQ820D.DDD" "$models/VTQ8FAM.DDD" "$TARN_ROOT/drive_c/drivers/"
# The driver's modules go into its folder before it is installed.
cp "$(dirname "$1")/libtarndraw.so" "$(dirname "$1")/libtarnui.so" "$TARN_ROOT/drive_c/drivers/"
"$printer" install-driver "Venspar TQ820 d" 'C:\drivers' tarndraw.dll VTQ820D.DDD tarnui.dll
"$printer" add "Office TQ820" "Venspar TQ820 d" OUT: --file "$work/out.prn"
mkdir -p "$TARN_ROOT/bin"
cp "$1" "$(dirname "$1")/tarnres.jrq" "$models/vtq820st.jrq" "$models/vtq820s2.jrq" "$TARN_ROOT/bin/"
tool="$TARN_ROOT/bin/$(basename "$1")"

# A stored file: its own header, page data, and the job information after
# its last universal exit (the sample model wants that end: sent to the end).
esc=$(printf '\033')
{
  printf '%s%%-12345X@PJL SET OLDHEADER=1\r\n@PJL ENTER LANGUAGE=PCLXL\r\n' "$esc"
  printf 'PAGE-DATA-1234\n'
  printf '%s%%-12345X@PJL COMMENT QVJOBINFO BEGIN\n@PJL COMMENT QVJOBINFO END\n@PJL EOJ\n' "$esc"
} > "$TARN_ROOT/drive_c/forms/stored.xlf"

test "$("$tool" submit "Office TQ820" 'C:\forms\stored.xlf')" = sent
# The port got the job: a fresh header, the page data and the file's own end;
# the file's old header is gone.
for i in $(seq 1 300); do
  [ -s "$work/out.prn" ] && grep -q 'QVJOBINFO END' "$work/out.prn" && break
  sleep 0.1
done
grep -q 'PAGE-DATA-1234' "$work/out.prn"
grep -q 'QVJOBINFO END' "$work/out.prn"
if grep -q 'OLDHEADER' "$work/out.prn"; then exit 1; fi
tail -c 10 "$work/out.prn" | grep -q '@PJL EOJ'

# A missing file, and no stored file named by the settings: refused.
if "$tool" submit "Office TQ820" 'C:\forms\none.xlf' 2>"$work/err"; then exit 1; fi
grep -q 'cannot be opened' "$work/err"
if "$tool" submit "Office TQ820" 2>"$work/err"; then exit 1; fi
grep -q 'no stored file' "$work/err"

# A printer on a port no port monitor here serves (LPT1:, as the tools that
# open the sample printer install it): the job would stay in the spool
# folder for good, so it is refused before anything is spooled, as
# tarn-printer print refuses it.
"$printer" add "On LPT1" "Venspar TQ820 d" LPT1:
spool="$TARN_ROOT/drive_c/Windows/System32/spool/PRINTERS"
ls -A "$spool" 2>/dev/null | sort > "$work/spool.before"
status=0
"$tool" submit "On LPT1" 'C:\forms\stored.xlf' > "$work/out" 2> "$work/err" || status=$?
test "$status" -eq 1
test ! -s "$work/out"
grep -qxF "tarn-uistore: \"C:\\forms\\stored.xlf\" was not sent: the printer's port (LPT1:) is none the spooler sends to (add it with 'tarn-printer port')" "$work/err" ||
  { cat "$work/err" >&2; exit 1; }
ls -A "$spool" 2>/dev/null | sort > "$work/spool.after"
cmp "$work/spool.before" "$work/spool.after"
status=0
"$printer" print "On LPT1" "$TARN_ROOT/drive_c/forms/stored.xlf" 2> "$work/err" || status=$?
test "$status" -eq 1
grep -qF "the printer's port (LPT1:) is none the spooler sends to" "$work/err"
echo ok
