// Calendar time, clocks and Sleep, with the platform's time scale.
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <sched.h>
#include <unistd.h>

#include "internal.h"
// The test hook of a clock that moves at every reading is declared for tests.
#include "../testing/include/tarnplat/testing/stepping_clock.h"
#include "../testing/include/tarnplat/testing/held_sleep.h"
#include "tarnplat/test_switch.h"

namespace {

// 100 ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kEpochDiff = 116444736000000000ULL;

// Guards both scale values below.
std::mutex g_scaleMutex;
double g_scale = 0;         // 0: not yet read
double g_scaleOverride = 0;  // > 0: set by tarn_SetTimeScale

// Only a complete, finite number above 0 counts: "0.5" is taken, while "0.5x", "0" and "inf" give
// 1.0.
double ScaleFromEnv() {
  const char* env = tarn_TestSwitch("TARN_TIME_SCALE");
  if (!env || !*env) return 1.0;
  char* end = nullptr;
  double v = std::strtod(env, &end);
  if (end == env || *end != '\0' || !std::isfinite(v) || v <= 0) return 1.0;
  return v;
}

ULONGLONG MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<ULONGLONG>(ts.tv_sec) * 1000000000ULL + static_cast<ULONGLONG>(ts.tv_nsec);
}

// One second is 10,000,000 ticks, so one second past the start of 1970 gives 116444736010000000.
ULONGLONG ToFileTimeTicks(const timespec& ts) {
  return static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL + static_cast<ULONGLONG>(ts.tv_nsec) / 100 + kEpochDiff;
}

// tm counts years from 1900 and months from 0. Both structures number the weekdays from Sunday as
// 0.
void TmToSystemTime(const tm& t, long nsec, LPSYSTEMTIME st) {
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = static_cast<WORD>(nsec / 1000000);
}

// The current time broken down by gmtime_r or localtime_r.
void NowAsSystemTime(tm* (*breakDown)(const time_t*, tm*), LPSYSTEMTIME st) {
  if (!st) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t;
  breakDown(&ts.tv_sec, &t);
  TmToSystemTime(t, ts.tv_nsec, st);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 1601-01-01 to the given date (proleptic Gregorian).
long long DaysFrom1601(int y, int m, int d) {
  static const int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long long yy = y - 1601;
  // Counts the leap days of the whole years before y: 1604 gives 0, 1605 gives 1 for the February
  // just past.
  long long days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  // The year's own leap day counts from March on. m must be 1 to 12, which SystemTimeToFileTime
  // checks before it calls.
  days += before[m - 1] + (m > 2 && IsLeap(y) ? 1 : 0);
  return days + d - 1;
}

// The fixed clock of $TARN_FIXED_CLOCK: "YYYY-MM-DDTHH:MM:SS[.mmm]" (a local
// time), ",<ticks>" (a tick count), or both, time first. Read at every
// call, so that every copy of the platform in the process sees one clock.
constexpr const char* kFixedClockVariable = "TARN_FIXED_CLOCK";

// local means something only with hasTime, and ticks and step only with hasTicks.
struct FixedClock {
  bool hasTime = false;
  SYSTEMTIME local{};  // with its day of the week
  bool hasTicks = false;
  ULONGLONG ticks = 0;
  ULONGLONG step = 0;  // ms the tick count moves at every reading
};

// Readings of a stepping tick count so far (this copy of the platform's).
std::atomic<ULONGLONG> g_tickReadings{0};

// The hold a test put on this thread's next Sleep, if any.
thread_local tarn::testing::SleepHold* t_sleepHold = nullptr;

// A valid date and time: its day of the week filled in. False otherwise.
bool CompleteTime(SYSTEMTIME* st) {
  // The way to FILETIME rejects impossible dates and ignores wDayOfWeek; the way back works the
  // weekday out.
  FILETIME ft;
  // The conversions set the last error on a bad date, which must not show through calls that only
  // read the clock.
  const DWORD saved = GetLastError();
  const bool ok = SystemTimeToFileTime(st, &ft) && FileTimeToSystemTime(&ft, st);
  SetLastError(saved);
  return ok;
}

// Fills a local copy and hands it over at the end, so a malformed text leaves out untouched.
bool ParseFixedClock(const char* text, FixedClock* out) {
  if (text == nullptr || *text == 0) return false;
  FixedClock c;
  const char* p = text;
  // A leading comma means there is a tick count but no time.
  if (*p != ',') {
    int y, mo, d, h, mi, s, n = 0;
    // %n is not counted in the result, hence 6. The 19 characters enforce full-width fields:
    // "2024-1-2T03:04:05" has only 17 and is refused.
    if (std::sscanf(p, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6 || n != 19) return false;
    p += n;
    int ms = 0;
    if (*p == '.') {
      int digits = 0;
      // Takes at most three digits; a fourth stays unread and fails at the end-of-text check.
      for (++p; *p >= '0' && *p <= '9' && digits < 3; ++p, ++digits) ms = ms * 10 + (*p - '0');
      if (digits != 3) return false;
    }
    c.local.wYear = static_cast<WORD>(y);
    c.local.wMonth = static_cast<WORD>(mo);
    c.local.wDay = static_cast<WORD>(d);
    c.local.wHour = static_cast<WORD>(h);
    c.local.wMinute = static_cast<WORD>(mi);
    c.local.wSecond = static_cast<WORD>(s);
    c.local.wMilliseconds = static_cast<WORD>(ms);
    // The year is tested as an int, before the narrowing to WORD could hide a negative one.
    if (y < 1601 || !CompleteTime(&c.local)) return false;
    c.hasTime = true;
  }
  if (*p == ',') {
    ++p;
    // strtoull would accept leading spaces and a sign, so the first character must be a digit.
    if (*p < '0' || *p > '9') return false;
    // Overflow shows only through errno, which strtoull does not clear on success.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(p, &end, 10);
    if (errno != 0 || end == p) return false;
    p = end;
    c.ticks = v;
    c.hasTicks = true;
    // A step may follow the count: ",1000+5" starts at 1000 and moves 5 ms per reading.
    if (*p == '+') {
      ++p;
      if (*p < '0' || *p > '9') return false;
      errno = 0;
      const unsigned long long step = std::strtoull(p, &end, 10);
      if (errno != 0 || end == p) return false;
      p = end;
      c.step = step;
    }
  }
  if (*p != 0) return false;
  *out = c;
  return true;
}

// A test switch: what ships keeps its clocks running whatever a shell or a
// service left in the environment.
FixedClock ReadFixedClock() {
  FixedClock c;
  // A text that is missing or malformed in any part counts as no fixed clock at all.
  if (!ParseFixedClock(tarn_TestSwitch(kFixedClockVariable), &c)) return FixedClock{};
  return c;
}

// The fixed local time as the same moment in UTC, by the local time zone.
void FixedLocalToUtc(const SYSTEMTIME& local, LPSYSTEMTIME st) {
  tm t{};
  t.tm_year = local.wYear - 1900;
  t.tm_mon = local.wMonth - 1;
  t.tm_mday = local.wDay;
  t.tm_hour = local.wHour;
  t.tm_min = local.wMinute;
  t.tm_sec = local.wSecond;
  // -1 has mktime work out whether daylight saving applies on that date.
  t.tm_isdst = -1;
  const time_t secs = mktime(&t);
  tm utc{};
  if (secs == static_cast<time_t>(-1) || gmtime_r(&secs, &utc) == nullptr) {
    *st = local;
    return;
  }
  // The milliseconds are carried over by hand, since time_t holds whole seconds.
  TmToSystemTime(utc, static_cast<long>(local.wMilliseconds) * 1000000L, st);
}

}  // namespace

namespace tarn::detail {
// Clears the cached value as well, so the next tarn_GetTimeScale reads the switch again.
void ResetTimeScale() {
  std::lock_guard<std::mutex> lock(g_scaleMutex);
  g_scale = 0;
  g_scaleOverride = 0;
}
}  // namespace tarn::detail

// An override wins; otherwise the switch is read once and kept. The result is above 0 on every
// path, so GetTickCount64 can divide by it.
double tarn_GetTimeScale() {
  std::lock_guard<std::mutex> lock(g_scaleMutex);
  if (g_scaleOverride > 0) return g_scaleOverride;
  if (g_scale <= 0) g_scale = ScaleFromEnv();
  return g_scale;
}

void tarn_SetTimeScale(double scale) {
  std::lock_guard<std::mutex> lock(g_scaleMutex);
  // Zero, negative and non-finite values remove the override and bring back the scale from the
  // switch.
  g_scaleOverride = (std::isfinite(scale) && scale > 0) ? scale : 0;
}

DWORD tarn_ScaleMilliseconds(DWORD ms) {
  // Both values have a meaning of their own to Sleep, to wait for ever and to yield, and must not
  // be scaled.
  if (ms == INFINITE || ms == 0) return ms;
  // Rounded up, less a hair so that products such as 300 * 0.1 (which
  // binary floating point makes 30.000000000000004) stay 30.
  double scaled = std::ceil(static_cast<double>(ms) * tarn_GetTimeScale() - 1e-7);
  // A wait that was not 0 stays at least 1 ms, so scaling cannot turn it into a mere yield.
  if (scaled < 1) return 1;
  // A long wait scaled up must not turn into INFINITE, nor go beyond what a DWORD can hold.
  if (scaled >= static_cast<double>(INFINITE)) return INFINITE - 1;
  return static_cast<DWORD>(scaled);
}

BOOL tarn_SetFixedClock(const SYSTEMTIME* local, const ULONGLONG* ticks) {
  if (local == nullptr && ticks == nullptr) return unsetenv(kFixedClockVariable) == 0;
  // Large enough even for five-digit fields: 41 characters of time, 21 of comma and ticks, and the
  // NUL make 63.
  char text[64] = "";
  int n = 0;
  if (local != nullptr)
    n = std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", local->wYear, local->wMonth,
                      local->wDay, local->wHour, local->wMinute, local->wSecond, local->wMilliseconds);
  if (ticks != nullptr)
    std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ",%" PRIu64, static_cast<std::uint64_t>(*ticks));
  FixedClock check;
  // The same parser that reads the variable checks the text first, so a bad date, or a year past
  // 9999, leaves the environment as it was.
  if (!ParseFixedClock(text, &check)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return setenv(kFixedClockVariable, text, 1) == 0;
}

BOOL tarn_SetSteppingTicks(ULONGLONG ticks, ULONGLONG step) {
  char text[64] = "";
  std::snprintf(text, sizeof text, ",%" PRIu64 "+%" PRIu64, static_cast<std::uint64_t>(ticks),
                static_cast<std::uint64_t>(step));
  return setenv(kFixedClockVariable, text, 1) == 0;
}

// Only the pointer is kept, so the hold must live until this thread's next Sleep has taken it.
void tarn::testing::SleepHold::HoldNextSleepOfThisThread() { t_sleepHold = this; }

extern "C" {

void WINAPI GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  const FixedClock fixed = ReadFixedClock();
  if (fixed.hasTime)
    FixedLocalToUtc(fixed.local, st);
  else
    NowAsSystemTime(gmtime_r, st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  const FixedClock fixed = ReadFixedClock();
  if (fixed.hasTime)
    *st = fixed.local;
  else
    NowAsSystemTime(localtime_r, st);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (!ft) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  ULONGLONG v = ToFileTimeTicks(ts);
  ft->dwLowDateTime = static_cast<DWORD>(v);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG v = (static_cast<ULONGLONG>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  // Values with the top bit set are refused, so the day count below fits a signed type.
  if (v >= 0x8000000000000000ULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // 10,000 ticks make a millisecond; the remainder is dropped.
  ULONGLONG ms = v / 10000;
  long long days = static_cast<long long>(ms / 86400000ULL);
  ULONGLONG rem = ms % 86400000ULL;
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  // Civil date from days since 1601-01-01 (400-year cycles of 146097 days).
  long long cycles = days / 146097;
  long long d = days % 146097;
  long long centuries = d / 36524;
  // The last day of a 400-year cycle, d = 146096, divides to 4 although only centuries 0 to 3
  // exist. Without the clamp 2000-12-31 would land in 2001.
  if (centuries == 4) centuries = 3;
  d -= centuries * 36524;
  long long quads = d / 1461;
  d -= quads * 1461;
  long long years = d / 365;
  // The same for the last day of a leap year: d = 1460 gives 4, and the clamp keeps 1604-12-31 in
  // 1604.
  if (years == 4) years = 3;
  d -= years * 365;
  int year = static_cast<int>(1601 + cycles * 400 + centuries * 100 + quads * 4 + years);
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  for (; month < 12; ++month) {
    int len = lengths[month] + (month == 1 && IsLeap(year) ? 1 : 0);
    if (d < len) break;
    d -= len;
  }
  st->wYear = static_cast<WORD>(year);
  st->wMonth = static_cast<WORD>(month + 1);
  st->wDay = static_cast<WORD>(d + 1);
  st->wHour = static_cast<WORD>(rem / 3600000);
  st->wMinute = static_cast<WORD>(rem / 60000 % 60);
  st->wSecond = static_cast<WORD>(rem / 1000 % 60);
  st->wMilliseconds = static_cast<WORD>(rem % 1000);
  return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it indexes lengths. wDayOfWeek is not looked at.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > lengths[st->wMonth - 1] + (st->wMonth == 2 && IsLeap(st->wYear) ? 1 : 0) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG days = static_cast<ULONGLONG>(DaysFrom1601(st->wYear, st->wMonth, st->wDay));
  ULONGLONG ms = ((days * 24 + st->wHour) * 60 + st->wMinute) * 60000ULL + st->wSecond * 1000ULL + st->wMilliseconds;
  ULONGLONG v = ms * 10000;
  ft->dwLowDateTime = static_cast<DWORD>(v);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
  return TRUE;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* ft, LPFILETIME local) {
  if (!ft || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG v = (static_cast<ULONGLONG>(ft->dwHighDateTime) << 32) | ft->dwLowDateTime;
  time_t secs = static_cast<time_t>((static_cast<long long>(v) - static_cast<long long>(kEpochDiff)) / 10000000LL);
  tm t;
  // Gives the zone offset in force at that moment, daylight saving included, not the one in force
  // now.
  localtime_r(&secs, &t);
  long long shifted = static_cast<long long>(v) + static_cast<long long>(t.tm_gmtoff) * 10000000LL;
  // West of UTC the first hours of 1601 would go below zero, which FILETIME cannot hold.
  if (shifted < 0) shifted = 0;
  local->dwLowDateTime = static_cast<DWORD>(shifted);
  local->dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(shifted) >> 32);
  return TRUE;
}

// The halves are joined so that the high one decides first. Neither pointer may be null.
LONG WINAPI CompareFileTime(const FILETIME* a, const FILETIME* b) {
  ULONGLONG x = (static_cast<ULONGLONG>(a->dwHighDateTime) << 32) | a->dwLowDateTime;
  ULONGLONG y = (static_cast<ULONGLONG>(b->dwHighDateTime) << 32) | b->dwLowDateTime;
  return x < y ? -1 : (x > y ? 1 : 0);
}

ULONGLONG WINAPI GetTickCount64(void) {
  const FixedClock fixed = ReadFixedClock();
  // fetch_add gives the count before this reading, so the first ever adds nothing: 1000 with step
  // 5 reads 1000, 1005, 1010. The count is shared by all threads and is not restarted when the
  // clock is set again.
  if (fixed.hasTicks) return fixed.ticks + fixed.step * g_tickReadings.fetch_add(1);
  // Scaled: with TARN_TIME_SCALE 0.01 a scaled Sleep(1000) really lasts 10 ms,
  // and this clock advances 1000 ms over it.
  return static_cast<ULONGLONG>(static_cast<double>(MonotonicNs() / 1000000ULL) / tarn_GetTimeScale());
}

// Keeps the low 32 bits, so it wraps after about 49.7 days; unsigned differences stay right across
// the wrap.
DWORD WINAPI GetTickCount(void) { return static_cast<DWORD>(GetTickCount64()); }

// Real nanoseconds, neither fixed nor scaled. QueryPerformanceFrequency must keep answering
// 1,000,000,000 to match.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  count->QuadPart = static_cast<LONGLONG>(MonotonicNs());
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* freq) {
  if (!freq) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  freq->QuadPart = 1000000000LL;
  return TRUE;
}

void WINAPI Sleep(DWORD ms) {
  if (tarn::testing::SleepHold* hold = t_sleepHold) {
    // Cleared before the call, so a hold serves one Sleep only, even if Hold itself comes back
    // here.
    t_sleepHold = nullptr;
    hold->Hold();
  }
  DWORD real = tarn_ScaleMilliseconds(ms);
  if (real == 0) {
    sched_yield();
    return;
  }
  if (real == INFINITE) {
    // pause returns after each handled signal, so it has to be repeated.
    for (;;) pause();
  }
  // 1500 ms becomes 1 s and 500,000,000 ns; the nanoseconds must stay below one second.
  timespec ts{static_cast<time_t>(real / 1000), static_cast<long>(real % 1000) * 1000000L};
  // nanosleep writes the time left back into ts, so a signal does not shorten or restart the
  // sleep.
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

}  // extern "C"
