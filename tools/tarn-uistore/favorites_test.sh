#!/bin/sh
# Installs the sample model as a driver and two printers with tarn-printer in
# a fresh data directory and works their favourites with tarn-uistore.
#   favorites_test.sh UISTORE TARN-PRINTER MODELS
# MODELS holds the compiled sample.
set -eu
printer="$2"
models="$3"
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
TARN_USER_NAME=uistore-user
export TARN_USER_NAME
trap 'rm -rf "$TARN_ROOT"' EXIT
unset TARN_SPOOLER_ADMIN

mkdir -p "$TARN_ROOT/drive_c/drivers"
cp "$models/VTQ820D.DDD" "$models/VTQ8FAM.DDD" "$TARN_ROOT/drive_c/drivers/"
"$printer" install-driver "Venspar TQ820 d" 'C:\drivers' tarndraw.dll VTQ820D.DDD tarnui.dll
"$printer" add "Office TQ820" "Venspar TQ820 d" LPT1:
"$printer" add "Lab TQ820" "Venspar TQ820 d" LPT1:
# The tool runs from a folder of its own with its resource file and the
# sample's string modules beside it, as a driver's folder holds them.
mkdir -p "$TARN_ROOT/bin" "$TARN_ROOT/work"
cp "$1" "$(dirname "$1")/tarnres.jrq" "$models/vtq820st.jrq" "$models/vtq820s2.jrq" "$TARN_ROOT/bin/"
tool="$TARN_ROOT/bin/$(basename "$1")"
work="$TARN_ROOT/work"

# A printer without favourites gets the model's presets, in order.
out=$("$tool" favorites "Office TQ820")
printf "%s\n" "$out"
printf "%s\n" "$out" | head -1 | grep -q '^1 preset '
test "$(printf "%s\n" "$out" | grep -c ' preset ')" -ge 2
test "$(printf "%s\n" "$out" | grep -c ' user ' || true)" -eq 0
echo "$work" >/dev/null
