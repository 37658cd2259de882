// Stand-in for the library's trace until it lands on main.
#pragma once

void qrt_trace(const char* text, long code);
