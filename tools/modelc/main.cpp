// tarn-modelc: compiles a model source into a model database file (.DDD)
// and, when the source names one, its shared model file.
#include <cstdio>

#include "tarnmodelc/modelc.h"

int main(int argc, char** argv) { return tarnmodelc::Run(argc, argv, stdout, stderr); }
