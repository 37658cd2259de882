#!/bin/sh
# Installs a driver and a printer with tarn-printer in a fresh data
# directory and checks what `show` reports.
set -eu
tool="$1"
monitor="$2"  # the language monitor's module, libtarnlm.so
TARN_ROOT=$(mktemp -d)
export TARN_ROOT
trap 'rm -rf "$TARN_ROOT"' EXIT

# A wrong command line says what is wrong and where the usage is, in two
# lines, and exits 2: the long usage does not bury the line that matters.
for args in "frobnicate" "add P D LPT1: --attributes 8q" "knob LPT1: DropAfter -0" "show"; do
  status=0
  # shellcheck disable=SC2086
  "$tool" $args > /dev/null 2> "$TARN_ROOT/usage.err" || status=$?
  test "$status" -eq 2 || { echo "$args: exit $status"; exit 1; }
  test "$(wc -l < "$TARN_ROOT/usage.err")" -eq 2 || { echo "$args:"; cat "$TARN_ROOT/usage.err"; exit 1; }
  head -1 "$TARN_ROOT/usage.err" | grep -q '^tarn-printer: '
  tail -1 "$TARN_ROOT/usage.err" | grep -qx 'tarn-printer --help shows the usage'
done

# A driver goes in with its files in place; without them it is refused,
# naming the file that is missing.
drv="$TARN_ROOT/drive_c/drivers/x64/3"
mkdir -p "$drv"
err="$TARN_ROOT/err"
printf 'driver' > "$drv/tarndraw.dll"
printf 'model' > "$drv/VTQ820.DDD"
if "$tool" install-driver "Venspar TQ820 d" 'C:\drivers\x64\3' tarndraw.dll VTQ820.DDD tarnui.dll 2> "$err"; then exit 1; fi
grep -q 'tarnui.dll is not in' "$err"
if "$tool" install-driver "Ghost" /nonexistent tarndraw.dll VTQ820.DDD tarnui.dll 2> "$err"; then exit 1; fi
grep -q 'tarndraw.dll is not in /nonexistent' "$err"
if "$tool" add "Ghost Printer" Ghost LPT1: 2> "$err"; then exit 1; fi
grep -q 'no such driver' "$err"
printf 'plug-in' > "$drv/tarnui.dll"
"$tool" install-driver "Venspar TQ820 d" 'C:\drivers\x64\3' tarndraw.dll VTQ820.DDD tarnui.dll
"$tool" add "Office TQ820" "Venspar TQ820 d" IP_10.0.0.5 --attributes 0x840
out=$("$tool" show "Office TQ820")
printf "%s\n" "$out"
printf "%s\n" "$out" | grep -qx 'port: IP_10.0.0.5'
printf "%s\n" "$out" | grep -qx 'attributes: 0x00000840'
printf "%s\n" "$out" | grep -qxF 'data file: C:\drivers\x64\3\VTQ820.DDD'
printf "%s\n" "$out" | grep -qx 'administered by: every user'
# --admin-only is explained in the help and shown by show.
"$tool" --help | grep -q -- '--admin-only lets'
"$tool" add "Admin TQ820" "Venspar TQ820 d" IP_10.0.0.6 --admin-only
"$tool" show "Admin TQ820" | grep -qx 'administered by: administrators only (--admin-only)'
TARN_SPOOLER_ADMIN=1 "$tool" delete "Admin TQ820"

# Refusals report an error and a non-zero exit.
if "$tool" add "Office TQ820" "Venspar TQ820 d" LPT1: 2>/dev/null; then exit 1; fi
if "$tool" delete-driver "Venspar TQ820 d" 2>/dev/null; then exit 1; fi
if "$tool" show "Nobody" 2>/dev/null; then exit 1; fi
# A known command given the wrong arguments says what it takes.
if "$tool" print "Office TQ820" 2> "$err"; then exit 1; fi
grep -q 'print takes NAME FILE' "$err"

# The SNMP library goes into the spooler's x64 driver folder with the
# Winsock and IP Helper stand-ins it loads, taken from its own folder.
# Only the SNMP library itself is taken: a file that is no module, or
# another of the package's modules, is refused.
lib=$(mktemp -d)
printf 'library' > "$lib/libtarnsnmp.so"
# Said so also with nothing beside it: what it would load is no matter then.
if "$tool" install-snmp "$lib/libtarnsnmp.so" 2> "$lib/err"; then exit 1; fi
grep -q 'libtarnsnmp.so is no program module' "$lib/err"
if grep -q 'libws2_32' "$lib/err"; then exit 1; fi
printf 'winsock' > "$lib/libws2_32.so"
printf 'ip helper' > "$lib/libiphlpapi.so"
if "$tool" install-snmp "$lib/libtarnsnmp.so" 2> "$lib/err"; then exit 1; fi
grep -q 'libtarnsnmp.so is no program module' "$lib/err"
cp "$monitor" "$lib/libtarnsnmp.so"
if "$tool" install-snmp "$lib/libtarnsnmp.so" 2> "$lib/err"; then exit 1; fi
grep -q "is a module without the SNMP library's pmc_create_get_data and pms_create_pdu_list" "$lib/err"
cp "$(dirname "$monitor")/libtarnsnmp.so" "$lib/libtarnsnmp.so"
"$tool" install-snmp "$lib/libtarnsnmp.so"
drivers="$TARN_ROOT/drive_c/Windows/System32/spool/DRIVERS/x64/3"
cmp -s "$lib/libtarnsnmp.so" "$drivers/libtarnsnmp.so"
grep -qx 'winsock' "$drivers/libws2_32.so"
grep -qx 'ip helper' "$drivers/libiphlpapi.so"
# Without the stand-in beside it, the library is refused, naming what is missing.
rm "$lib/libws2_32.so"
if "$tool" install-snmp "$lib/libtarnsnmp.so" 2> "$lib/err"; then exit 1; fi
grep -q 'libws2_32.so is missing' "$lib/err"
rm -rf "$lib"
if "$tool" install-snmp /nonexistent/libtarnsnmp.so 2>/dev/null; then exit 1; fi

# The driver's language monitor, and printers on ports of each kind.
# A monitor whose module is not in the driver's folder is refused.
if "$tool" monitor "Venspar TQ820 d" "Other Monitor" nosuch.dll 2> "$err"; then exit 1; fi
grep -q 'nosuch.dll is not in the driver' "$err"
"$tool" show "Office TQ820" | grep -qx 'monitor: '
# A folder is no module, whatever folder it is.
if "$tool" monitor "Venspar TQ820 d" "Other Monitor" "$drv" 2> "$err"; then exit 1; fi
grep -qF "$drv is a folder, not the monitor's module" "$err"
# A file of that name that is no module is refused too, with the error
# every job would otherwise fail with, explained.
printf 'monitor' > "$drv/tarnlm.dll"
if "$tool" monitor "Venspar TQ820 d" "Stelvane Language Monitor" tarnlm.dll 2> "$err"; then exit 1; fi
grep -q 'tarnlm.dll cannot be loaded as a module (error 193)' "$err"
"$tool" show "Office TQ820" | grep -qx 'monitor: '
rm "$drv/tarnlm.dll"
cp "$monitor" "$drv/libtarnlm.so"
"$tool" monitor "Venspar TQ820 d" "Stelvane Language Monitor" tarnlm.dll
"$tool" show "Office TQ820" | grep -qx 'monitor: Stelvane Language Monitor'
# A file port's folder must be there: each job is written into it.
if "$tool" add "Serial TQ820" "Venspar TQ820 d" COM1 --file 'C:\out\com1.prn' 2>/dev/null; then exit 1; fi
mkdir -p "$TARN_ROOT/drive_c/out"
"$tool" add "Serial TQ820" "Venspar TQ820 d" COM1 --file 'C:\out\com1.prn'
"$tool" add "USB TQ820" "Venspar TQ820 d" USB001 --local 9100:9101
"$tool" port IP_10.0.0.5 --tcp 10.0.0.5:9100
"$tool" knob USB001 DropAfter 100
"$tool" show "USB TQ820" | grep -qx 'port: USB001'
# Malformed port kinds and unknown knobs are refused.
if "$tool" port IP_10.0.0.6 --tcp 10.0.0.6 2>/dev/null; then exit 1; fi
if "$tool" port USB002 --local 0 2>/dev/null; then exit 1; fi
# A knob the spooler does not know, a value that is no number and a knob
# that does nothing on its port are wrong command lines alike (exit 2).
while IFS='|' read -r port knob value said; do
  status=0
  "$tool" knob "$port" "$knob" "$value" 2> "$err" || status=$?
  test "$status" -eq 2
  grep -qF "$said" "$err"
done <<CASES
USB001|Sideways|1|no knob "Sideways" (WriteLimit, ZeroWrites, StartDocError, ReadError, DropAfter)
USB001|DropAfter|ten|knob: "ten" is not a number
COM1|DropAfter|1000|knob DropAfter does nothing on COM1: a file port has no connection to drop
CASES
"$tool" knob COM1 DropAfter 0
"$tool" knob COM1 WriteLimit 7
if "$tool" knob USB009 DropAfter 1 2>/dev/null; then exit 1; fi
# A knob takes a number only.
if "$tool" knob USB001 DropAfter 12x 2>/dev/null; then exit 1; fi
"$tool" knob USB001 DropAfter 0x10
# A printer that cannot be added takes no port with it, and says why.
if "$tool" add "Ghost TQ820" "No Such Driver" USB005 --local 9105 2> "$err"; then exit 1; fi
grep -q 'add failed: no such driver (error 1797)' "$err"
if "$tool" knob USB005 DropAfter 1 2> "$err"; then exit 1; fi
grep -q 'no such port' "$err"
# A job to a port the spooler does not send to is refused before anything
# is spooled: no job of it stays.
"$tool" add "Parallel TQ820" "Venspar TQ820 d" LPT1:
printf 'hello printer\r\n' > "$TARN_ROOT/hello.txt"
if "$tool" print "Parallel TQ820" "$TARN_ROOT/hello.txt" 2> "$err"; then exit 1; fi
grep -q "port (LPT1:) is none the spooler sends to" "$err"
test -z "$(ls -A "$TARN_ROOT/drive_c/Windows/System32/spool/PRINTERS" 2>/dev/null)"
"$tool" delete "Parallel TQ820"
# A port a printer uses stays until the printer goes.
if "$tool" delete-port COM1 2> "$err"; then exit 1; fi
grep -q 'in use: .*(error 170)' "$err"
"$tool" delete "Serial TQ820"
"$tool" delete "USB TQ820"
"$tool" delete-port COM1
if "$tool" delete-port COM1 2>/dev/null; then exit 1; fi

"$tool" delete "Office TQ820"
"$tool" delete-driver "Venspar TQ820 d"
if "$tool" show "Office TQ820" 2>/dev/null; then exit 1; fi
echo ok
