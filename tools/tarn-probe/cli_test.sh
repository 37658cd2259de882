#!/bin/sh
# Installs the sample model as a driver and printer with tarn-printer in a
# fresh data directory and checks what tarn-probe answers.
set -eu
probe="$1"
printer="$2"
models="$3"
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
TARN_USER_NAME=probe-user
export TARN_USER_NAME
trap 'rm -rf "$TARN_ROOT"' EXIT

mkdir -p "$TARN_ROOT/drive_c/drivers"
cp "$models/VTQ820D.DDD" "$models/VTQ8FAM.DDD" "$TARN_ROOT/drive_c/drivers/"
"$printer" install-driver "Venspar TQ820 d" 'C:\drivers' tarndraw.dll VTQ820D.DDD tarnui.dll
"$printer" add "Office TQ820" "Venspar TQ820 d" LPT1:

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

# Refusals report an error and a non-zero exit.
if "$probe" prnid "Nobody" 2>/dev/null; then exit 1; fi
if "$probe" prnid "Office TQ820" --time soon 2>/dev/null; then exit 1; fi
if "$probe" nothing 2>/dev/null; then exit 1; fi
echo ok
