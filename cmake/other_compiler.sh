#!/bin/sh
# A compiler launcher that compiles with another compiler than the build's:
#   other_compiler.sh OTHER BUILDS-COMPILER ARGUMENTS...
# runs OTHER ARGUMENTS..., leaving out the options only g++ knows.
other=$1
shift 2
for arg in "$@"; do
  shift
  case "$arg" in
    -fno-gnu-unique | -Wno-subobject-linkage) ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec "$other" "$@"
