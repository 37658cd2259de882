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
echo ok
