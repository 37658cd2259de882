#!/bin/sh
# Installs a driver and a printer with tarn-printer in a fresh data
# directory and checks what `show` reports.
set -eu
tool="$1"
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
trap 'rm -rf "$TARN_ROOT"' EXIT

"$tool" install-driver "Venspar TQ820 d" 'C:\drivers\x64\3' tarndraw.dll VTQ820.DDD tarnui.dll
"$tool" add "Office TQ820" "Venspar TQ820 d" IP_10.0.0.5 --attributes 0x840
out=$("$tool" show "Office TQ820")
printf "%s\n" "$out"
printf "%s\n" "$out" | grep -qx 'port: IP_10.0.0.5'
printf "%s\n" "$out" | grep -qx 'attributes: 0x00000840'
printf "%s\n" "$out" | grep -qxF 'data file: C:\drivers\x64\3\VTQ820.DDD'

# Refusals report an error and a non-zero exit.
if "$tool" add "Office TQ820" "Venspar TQ820 d" LPT1: 2>/dev/null; then exit 1; fi
if "$tool" delete-driver "Venspar TQ820 d" 2>/dev/null; then exit 1; fi
if "$tool" show "Nobody" 2>/dev/null; then exit 1; fi

"$tool" delete "Office TQ820"
"$tool" delete-driver "Venspar TQ820 d"
if "$tool" show "Office TQ820" 2>/dev/null; then exit 1; fi
echo ok
