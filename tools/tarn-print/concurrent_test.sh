#!/bin/sh
# Eight collated jobs at once on one installation, round after round: every
# tarn-print exits 0 and every job decodes whole. The jobs share the driver's
# temporary folder and the records of its temporary files, so a job starting
# while another ends sweeps beside a live job.
set -eu
print="$1"
dump="$2"
jpeg="$3"
rounds="${4:-3}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export TARN_ROOT="$tmp/root"

"$print" --pages 1 "$tmp/install.pxl" > /dev/null  # installs the printer once

round=1
while [ "$round" -le "$rounds" ]; do
  pids=""
  for job in 1 2 3 4 5 6 7 8; do
    out="$tmp/r$round-j$job"
    "$print" --pages 3 --set 12=3 --set 18=1 --jpeg "$jpeg" "$out.pxl" > "$out.out" 2> "$out.err" &
    pids="$pids $!"
  done
  failed=0
  for pid in $pids; do
    wait "$pid" || failed=1
  done
  for job in 1 2 3 4 5 6 7 8; do
    out="$tmp/r$round-j$job"
    if [ "$failed" -ne 0 ] && [ -s "$out.err" ]; then
      echo "round $round job $job: $(cat "$out.err")" >&2
    fi
    "$dump" "$out.pxl" > "$out.txt"
    if grep -q '^error\|error at' "$out.txt"; then
      echo "round $round job $job does not decode whole" >&2
      exit 1
    fi
    # Three collated copies of three pages, written by the driver.
    test "$(grep -c ' BeginPage ' "$out.txt")" -eq 9
    grep -q '@PJL SET COPIES=1' "$out.txt"
  done
  test "$failed" -eq 0
  round=$((round + 1))
done
# Delivered jobs leave no spool files behind.
test -z "$(find "$TARN_ROOT" -name '*.SPL' -print -quit)"
