#!/bin/sh
# A compiler launcher that checks a source without generating code:
#   syntax_only.sh COMPILER ARGUMENTS...
# runs COMPILER ARGUMENTS... -fsyntax-only (the preprocessor and the
# front end see the build's options, the optimisation level among them; the
# dependency file is still written), then leaves an empty object file where
# the compile would have put one, so the build sees the step done.
out=
prev=
for arg in "$@"; do
  if [ "$prev" = -o ]; then out=$arg; fi
  prev=$arg
done
"$@" -fsyntax-only || exit
if [ -n "$out" ]; then : >"$out"; fi
