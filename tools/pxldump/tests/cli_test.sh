#!/bin/sh
# tarn-pxldump on a good job (exit 0, the golden listing), on cut-short (in a
# token or between pages) and
# unknown input (exit 1, the fault with its offset), with raw spans named
# (--raw), on a bad span (a wrong command line, exit 2), on a missing file
# (a failure, exit 1, naming the cause) and on a job read from a pipe or
# from standard input (as from a file).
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
"$tool" "$tmp/missing.pxl" 2> "$tmp/missing.err" || status=$?
test "$status" -eq 1
grep -qxF "tarn-pxldump: cannot open $tmp/missing.pxl: No such file or directory" "$tmp/missing.err"

# Standard input and a named pipe carry no size: the job is read to its end
# and listed as from the file.
"$tool" /dev/stdin < "$data/rect-job.pxl" > "$tmp/stdin.txt"
cmp "$tmp/stdin.txt" "$data/rect-job.txt"
cat "$data/rect-job.pxl" | "$tool" /dev/stdin > "$tmp/piped.txt"
cmp "$tmp/piped.txt" "$data/rect-job.txt"
mkfifo "$tmp/job.fifo"
cat "$data/rect-job.pxl" > "$tmp/job.fifo" &
"$tool" "$tmp/job.fifo" > "$tmp/fifo.txt"
wait
cmp "$tmp/fifo.txt" "$data/rect-job.txt"
# Raw spans are stepped over in a job from a pipe too.
printf ') HP-PCL XL;2;1;x\n\205ARAL\001\007\206' | "$tool" --raw 19:6 /dev/stdin > "$tmp/raw-piped.txt"
cmp "$tmp/raw-piped.txt" "$tmp/raw.txt"
echo ok
