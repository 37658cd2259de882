#!/bin/sh
# Installs the device-configuration sample model as a driver and a printer
# with tarn-printer in a fresh data directory and reads its device
# configuration with tarn-uistore through the stand-in configuration library
# (scripted, logging every call) in the tool's folder.
#   devconfig_test.sh UISTORE TARN-PRINTER TARN-MODELC MODEL-SOURCE STANDIN
set -eu
printer="$2"
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
TARN_USER_NAME=uistore-user
export TARN_USER_NAME
trap 'rm -rf "$TARN_ROOT"' EXIT
unset TARN_SPOOLER_ADMIN

mkdir -p "$TARN_ROOT/drive_c/drivers" "$TARN_ROOT/bin"
"$3" "$4" -o "$TARN_ROOT/drive_c/drivers/VTQ821N.DDD" --no-shared
# The driver's modules go into its folder before it is installed.
cp "$(dirname "$1")/libtarndraw.so" "$(dirname "$1")/libtarnui.so" "$TARN_ROOT/drive_c/drivers/"
"$printer" install-driver "Venspar TQ821 n" 'C:\drivers' tarndraw.dll VTQ821N.DDD tarnui.dll
"$printer" add "Net TQ821" "Venspar TQ821 n" LPT1:
# The tool, its resource file and the configuration library the model names
# (tarncfg.dll) in one folder, as in a driver's folder.
cp "$1" "$(dirname "$1")/tarnres.jrq" "$TARN_ROOT/bin/"
cp "$5" "$TARN_ROOT/bin/libtarncfg.so"
tool="$TARN_ROOT/bin/$(basename "$1")"

TARN_QVZADC_SCRIPT="$TARN_ROOT/script"
TARN_QVZADC_LOG="$TARN_ROOT/log"
export TARN_QVZADC_SCRIPT TARN_QVZADC_LOG
cat >"$TARN_QVZADC_SCRIPT" <<'SCRIPT'
_QVZADC_NetworkAddress 0 192.0.2.17
_QVZADC_CommunityName 0 tq-read
_QVZADC_SNMPVersion 0 1
HardDisk 0 1
FinisherKind 0 2
Tray3Present 0 1
Tray4Present 0 0
NumberOfInputTray 0 1
InputTrayIndex 0 1
InputTrayMediaDirection 0 1
InputTrayMediaDimFeedDirChosen 0 297000
InputTrayMediaDimXFeedDirChosen 0 210400
InputTrayMediaType 0 customPaper3(Recycled 80)
SCRIPT

out=$("$tool" devconfig "Net TQ821")
printf "%s\n" "$out"
printf "%s\n" "$out" | grep -qx 'address 8213 "192.0.2.17"'
printf "%s\n" "$out" | grep -qx 'community 8212 "tq-read"'
printf "%s\n" "$out" | grep -qx 'snmp-version 8214 1'
printf "%s\n" "$out" | grep -qx 'option 4099 1'
printf "%s\n" "$out" | grep -qx 'option 4098 20'
# The bypass (paper setting 6145) holds A4 (9), 210 x 297 mm, media 15 with
# its own name in setting 6403.
printf "%s\n" "$out" | grep -qx 'tray 6145 9'
printf "%s\n" "$out" | grep -qx 'tray 6190 2104'
printf "%s\n" "$out" | grep -qx 'tray 6175 15'
printf "%s\n" "$out" | grep -qx 'tray 6403 "Recycled 80"'
# The library was loaded and freed around each call; one device, closed.
test "$(grep -c '^load A$' "$TARN_QVZADC_LOG")" -eq "$(grep -c '^free A$' "$TARN_QVZADC_LOG")"
test "$(grep -c '^OpenDevice ' "$TARN_QVZADC_LOG")" -eq 1
test "$(grep -c '^CloseDevice' "$TARN_QVZADC_LOG")" -eq 1

# A device the library cannot select: the tool fails and changes nothing.
echo "refuse SelectDevice" >>"$TARN_QVZADC_SCRIPT"
if "$tool" devconfig "Net TQ821" >/dev/null 2>&1; then
  echo "devconfig succeeded without a device" >&2
  exit 1
fi
# Without its library beside it, the tool says which library is missing.
rm "$TARN_ROOT/bin/libtarncfg.so"
if "$tool" devconfig "Net TQ821" >/dev/null 2> "$TARN_ROOT/nolib.err"; then exit 1; fi
grep -qF "cannot be read: the configuration library the model names, $TARN_ROOT/bin/tarncfg.dll, is not there" \
  "$TARN_ROOT/nolib.err" || { cat "$TARN_ROOT/nolib.err" >&2; exit 1; }
echo "devconfig ok"
