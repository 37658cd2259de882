// Holder of the precompiled GoogleTest headers that every 64-bit test
// program reuses; it is never run.
int main() { return 0; }
