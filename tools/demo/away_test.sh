#!/bin/sh
# tarn-demo away from the modules it loads says, in its own name, which
# library it could not load, where it looked and why; beside them it names
# the library it loaded as a Linux path.
#   away_test.sh TARN-DEMO
set -eu
demo="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tmp=$(cd "$tmp" && pwd -P)
cp "$demo" "$tmp/"
status=0
env -u TARN_MODULE_PATH TARN_ROOT="$tmp/root" "$tmp/tarn-demo" > "$tmp/out" 2> "$tmp/err" || status=$?
test "$status" -eq 1
grep -qxF "tarn-demo: cannot load the data-model library libtarndm64.so from $tmp (this program's folder, or one TARN_MODULE_PATH names): it is not there (error 126)" "$tmp/err" ||
  { cat "$tmp/err" >&2; exit 1; }
test ! -s "$tmp/out"
env -u TARN_MODULE_PATH TARN_ROOT="$tmp/root" "$demo" > "$tmp/out"
modules=$(cd "$(dirname "$demo")" && pwd -P)
grep -qxF "loaded $modules/libtarndm64.so" "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }
echo "tarn-demo: ok"
