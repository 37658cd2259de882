#!/bin/sh
# tarn-pxldump on a good job (exit 0, the golden listing), on cut-short (in a
# token or between pages) and
# unknown input (exit 1, the fault with its offset), with raw spans named
# (--raw) and on a missing file or a bad span (exit 2).
set -eu
tool="$1"
data="$2"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$tool" "$data/rect-job.pxl" > "$tmp/out.txt"
cmp "$tmp/out.txt" "$data/rect-job.txt"

# The job cut after BYTES bytes has faults (exit 1), among them each line
# given: cut_job BYTES LINE...
cut_job() {
  head -c "$1" "$data/rect-job.pxl" > "$tmp/cut.pxl"
  shift
  status=0
  "$tool" "$tmp/cut.pxl" > "$tmp/cut.txt" 2> "$tmp/cut.err" || status=$?
  test "$status" -eq 1
  grep -q 'fault' "$tmp/cut.err"
  for line in "$@"; do grep -qxF "$line" "$tmp/cut.txt"; done
}
# Cut inside SetCursor's sint16_xy value, which starts at byte 248.
cut_job 250 'error at 000248: truncated sint16_xy value: 4 bytes needed, 1 present'
# Cut right after the page's EndPage: every token decodes, but the session
# and the PJL trailer are missing.
cut_job 281 'error at 000281: the PCL XL data ends inside a session (no EndSession)' \
  'error at 000281: no universal exit and PJL trailer after the PCL XL data: the job is cut short'

# A reserved operator byte after the stream header.
printf ') HP-PCL XL;2;1;x\n\205\276\206' > "$tmp/unknown.pxl"
status=0
"$tool" "$tmp/unknown.pxl" > "$tmp/unknown.txt" 2>/dev/null || status=$?
test "$status" -eq 1
grep -qx 'error at 000019: unknown operator 0xBE' "$tmp/unknown.txt"

# Six raw bytes between two operators: faults unless named with --raw.
printf ') HP-PCL XL;2;1;x\n\205ARAL\001\007\206' > "$tmp/raw.pxl"
status=0
"$tool" "$tmp/raw.pxl" > /dev/null 2>&1 || status=$?
test "$status" -eq 1
"$tool" --raw 19:6 "$tmp/raw.pxl" > "$tmp/raw.txt"
grep -qx '000019  raw 6' "$tmp/raw.txt"
status=0
"$tool" --raw 19 "$tmp/raw.pxl" 2>/dev/null || status=$?
test "$status" -eq 2

status=0
"$tool" "$tmp/missing.pxl" 2>/dev/null || status=$?
test "$status" -eq 2
echo ok
