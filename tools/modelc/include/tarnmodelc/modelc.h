// The model compiler as a function: what tarn-modelc does for a command
// line, for a program that compiles models without starting the tool (the
// tests compile hundreds of small sources, and a sanitized process start
// costs more than most of them take to compile).
#pragma once

#include <cstdio>

namespace tarnmodelc {

// Runs the compiler on a tarn-modelc command line (argv[0] is the program's
// name, not read): the usage on `out` when asked for, messages on `err`.
// Answers the tool's exit status (0, 1 for a refused source or a file that
// cannot be read or written, 2 for a wrong command line).
int Run(int argc, char** argv, std::FILE* out, std::FILE* err);

}  // namespace tarnmodelc
