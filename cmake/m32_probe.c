/* Configure-time probe: does this kernel run a 32-bit x86 program? */
int main(void) { return 0; }
