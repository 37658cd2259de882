#!/bin/sh
# Every tool answers its command line alike: --help prints the usage on
# standard output, with the tool's exit statuses, and exits 0; an unknown
# option (or command) exits 2 and names what it refuses on standard error.
#   cli_help_test.sh [--commands] TOOL...   (--commands: the tools after it
#                                           take a command first)
set -u
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
TARN_ROOT="$tmp/root"
export TARN_ROOT
failed=0
commands=0
check() {
  name=$(basename "$1")
  status=0
  "$1" --help > "$tmp/out" 2> "$tmp/err" || status=$?
  if [ "$status" -ne 0 ] || ! head -1 "$tmp/out" | grep -q '^usage: ' || [ -s "$tmp/err" ]; then
    echo "FAIL $name --help: exit $status, stdout: $(head -1 "$tmp/out"), stderr: $(head -1 "$tmp/err")"
    failed=1
  fi
  if ! grep -q '^ *exit status: 0 ' "$tmp/out"; then
    echo "FAIL $name --help names no exit status"
    failed=1
  fi
  for bad in --no-such-option no-such-command; do
    [ "$bad" = no-such-command ] && [ "$commands" -eq 0 ] && continue
    status=0
    "$1" "$bad" > "$tmp/out" 2> "$tmp/err" || status=$?
    if [ "$status" -ne 2 ] || ! grep -q -- "$bad" "$tmp/err"; then
      echo "FAIL $name $bad: exit $status, stderr: $(head -1 "$tmp/err")"
      failed=1
    fi
  done
}
for tool in "$@"; do
  if [ "$tool" = --commands ]; then
    commands=1
    continue
  fi
  check "$tool"
done
test "$failed" -eq 0 && echo ok
