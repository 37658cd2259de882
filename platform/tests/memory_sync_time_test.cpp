// Memory, critical sections, thread-local storage, last error, interlocked
// operations, time conversions and the time scale.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tarnplat/memory_count.h"
#include "tarnplat/testing/held_sleep.h"
#include "tarnplat/testing/stepping_clock.h"
#include "tarnplat/windows.h"

namespace {

bool AllZero(const void* p, size_t n) {
  auto* b = static_cast<const BYTE*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(Memory, GlobalAndLocal) {
  const std::size_t blocks = tarn_CountGlobalBlocks();
  HGLOBAL g = GlobalAlloc(GPTR, 100);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(tarn_CountGlobalBlocks(), blocks + 1);
  EXPECT_TRUE(AllZero(g, 100));
  EXPECT_EQ(GlobalSize(g), 100u);
  EXPECT_EQ(GlobalLock(g), g);  // fixed memory: the handle is the address
  EXPECT_FALSE(GlobalUnlock(g));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  std::memset(g, 0xAB, 100);

  // A fixed block may not move without GMEM_MOVEABLE...
  EXPECT_EQ(GlobalReAlloc(g, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalSize(g), 100u);
  // ...but may shrink in place, and grow when allowed to move.
  EXPECT_EQ(GlobalReAlloc(g, 50, 0), g);
  EXPECT_EQ(GlobalSize(g), 50u);
  HGLOBAL g2 = GlobalReAlloc(g, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_NE(g2, nullptr);
  EXPECT_EQ(GlobalSize(g2), 5000u);
  EXPECT_EQ(static_cast<BYTE*>(g2)[49], 0xAB);
  EXPECT_TRUE(AllZero(static_cast<BYTE*>(g2) + 50, 4950));
  EXPECT_EQ(GlobalFree(g2), nullptr);
  // Freeing twice is refused, not a crash.
  EXPECT_EQ(GlobalFree(g2), g2);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GlobalSize(g2), 0u);

  HLOCAL l = LocalAlloc(LPTR, 16);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(AllZero(l, 16));
  EXPECT_EQ(LocalSize(l), 16u);
  EXPECT_EQ(LocalFree(l), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(tarn_CountGlobalBlocks(), blocks);
}

// Process records: adopted by the same process under a matching header,
// never under another process's stamp (a program started from this one
// inherits the variable) nor another record's magic or size.
struct TestRecord {
  TarnProcessRecordHeader header;
  int value;
};
constexpr std::uint64_t kTestRecordMagic = 0x7465737472656364ull;
constexpr char kTestRecordVariable[] = "TARN_TEST_PROCESS_RECORD";
std::vector<TestRecord*> g_madeRecords;

void* MakeTestRecord() {
  auto* r = new TestRecord{{kTestRecordMagic, sizeof(TestRecord)}, 0};
  g_madeRecords.push_back(r);
  return r;
}
void* TestRecordFor(std::uint64_t magic = kTestRecordMagic, std::size_t size = sizeof(TestRecord)) {
  return tarn_ProcessRecord(kTestRecordVariable, magic, size, MakeTestRecord, [](void*) {});
}

TEST(Memory, ProcessRecordsStayInTheirProcess) {
  unsetenv(kTestRecordVariable);
  void* first = TestRecordFor();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(TestRecordFor(), first);
  EXPECT_EQ(g_madeRecords.size(), 1u);

  // A value with this address under another process's stamp.
  std::string published = std::getenv(kTestRecordVariable);
  ASSERT_GT(published.find(':'), 0u);
  std::string foreign = published;
  foreign[0] = foreign[0] == '0' ? '1' : '0';
  setenv(kTestRecordVariable, foreign.c_str(), 1);
  void* second = TestRecordFor();
  EXPECT_NE(second, first);
  EXPECT_EQ(g_madeRecords.size(), 2u);
  EXPECT_NE(std::string(std::getenv(kTestRecordVariable)), foreign);

  // Same stamp, another record's magic or size: a record of its own.
  void* otherMagic = TestRecordFor(kTestRecordMagic + 1);
  EXPECT_NE(otherMagic, second);
  EXPECT_EQ(otherMagic, g_madeRecords.back());
  void* otherSize = TestRecordFor(kTestRecordMagic, sizeof(TestRecord) + 8);
  EXPECT_NE(otherSize, otherMagic);
  EXPECT_EQ(otherSize, g_madeRecords.back());
  EXPECT_EQ(g_madeRecords.size(), 4u);
  unsetenv(kTestRecordVariable);
  for (TestRecord* r : g_madeRecords) delete r;
  g_madeRecords.clear();
}

// Publishing a record must not add a variable to the environment while
// other threads may be reading it: every record variable is there from the
// start, and publishing under a variable already there keeps the
// environment's table where it is.
TEST(Memory, RecordVariablesAreThereBeforeAnyRecordIsPublished) {
  for (const char* variable : kTarnRecordVariables) EXPECT_NE(std::getenv(variable), nullptr) << variable;

  unsetenv(kTestRecordVariable);
  setenv(kTestRecordVariable, "", 1);  // reserved, as the platform reserves its own
  char** const table = environ;
  void* record = TestRecordFor();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(environ, table);
  EXPECT_EQ(TestRecordFor(), record);  // the empty value was no record; the published one is
  unsetenv(kTestRecordVariable);
  for (TestRecord* r : g_madeRecords) delete r;
  g_madeRecords.clear();
}

TEST(Memory, PrivateHeaps) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  void* a = HeapAlloc(heap, HEAP_ZERO_MEMORY, 64);
  void* b = HeapAlloc(heap, 0, 32);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(AllZero(a, 64));
  EXPECT_EQ(HeapSize(heap, 0, a), 64u);
  std::memset(a, 7, 64);
  void* a2 = HeapReAlloc(heap, HEAP_ZERO_MEMORY, a, 128);
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(static_cast<BYTE*>(a2)[63], 7);
  EXPECT_TRUE(AllZero(static_cast<BYTE*>(a2) + 64, 64));
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, a2, 1 << 20), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, b));
  EXPECT_FALSE(HeapFree(heap, 0, b));
  EXPECT_EQ(HeapSize(heap, 0, b), static_cast<SIZE_T>(-1));
  // A block of another heap is not this heap's.
  void* p = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_FALSE(HeapFree(heap, 0, p));
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p));
  // Destroying frees what is left (the sanitizer would report a leak otherwise).
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));

  HANDLE small = HeapCreate(0, 0, 100);  // not growable past 100 bytes
  void* x = HeapAlloc(small, 0, 80);
  EXPECT_NE(x, nullptr);
  EXPECT_EQ(HeapAlloc(small, 0, 40), nullptr);
  HeapDestroy(small);
}

TEST(Sync, CriticalSectionIsReentrantAndExclusive) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // same thread again
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  std::atomic<int> otherGot{-1};
  std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
  EXPECT_EQ(otherGot, FALSE);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] {
    otherGot = TryEnterCriticalSection(&cs);
    if (otherGot) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_EQ(otherGot, TRUE);

  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        EnterCriticalSection(&cs);
        long v = counter;
        counter = v + 1;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
  DeleteCriticalSection(&cs);
}

TEST(Sync, ThreadLocalStorageAndLastError) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1, theirs = 2;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  SetLastError(1234);
  std::thread([&] {
    EXPECT_EQ(TlsGetValue(slot), nullptr);  // each thread has its own value
    TlsSetValue(slot, &theirs);
    EXPECT_EQ(TlsGetValue(slot), &theirs);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    SetLastError(99);
  }).join();
  EXPECT_EQ(GetLastError(), 1234u);  // last error is per thread
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // a successful get clears it
  ASSERT_TRUE(TlsFree(slot));
  EXPECT_FALSE(TlsFree(slot));
  EXPECT_FALSE(TlsSetValue(slot, &mine));
  DWORD again = TlsAlloc();
  EXPECT_EQ(TlsGetValue(again), nullptr);  // a reused slot starts empty
  TlsFree(again);
}

TEST(Sync, InterlockedAndIdentity) {
  volatile LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 1);
  EXPECT_EQ(v, 11);
  volatile LONGLONG w = 1LL << 40;
  EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  DWORD main = GetCurrentThreadId(), other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(main, other);
}

// The ids are known to the platform before the fork: the child answers with
// its own, not its parent's.
TEST(Sync, AForkedChildHasItsOwnIdentity) {
  const DWORD parentPid = GetCurrentProcessId();
  const DWORD parentTid = GetCurrentThreadId();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool own = GetCurrentProcessId() == static_cast<DWORD>(getpid()) &&
                     GetCurrentThreadId() == static_cast<DWORD>(syscall(SYS_gettid)) &&
                     GetCurrentProcessId() != parentPid && GetCurrentThreadId() != parentTid;
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetCurrentProcessId(), parentPid);
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
  DWORD other = 0, otherKernel = 0;
  std::thread([&] {
    other = GetCurrentThreadId();
    otherKernel = static_cast<DWORD>(syscall(SYS_gettid));
  }).join();
  EXPECT_EQ(other, otherKernel);
}

TEST(Time, FileTimeAndSystemTimeConvert) {
  struct {
    SYSTEMTIME st;
    ULONGLONG ticks;
  } cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
      {{2000, 2, 2, 29, 12, 34, 56, 789}, 125963012967890000ULL},
      {{2026, 12, 1, 14, 23, 59, 59, 999}, 134417663999990000ULL},
  };
  for (const auto& c : cases) {
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.ticks) << c.st.wYear;
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(std::memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear;
  }
  SYSTEMTIME bad = {2023, 2, 0, 29, 0, 0, 0, 0};  // not a leap year
  FILETIME ft;
  EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  SYSTEMTIME now;
  GetSystemTime(&now);
  FILETIME nowFt;
  GetSystemTimeAsFileTime(&nowFt);
  SYSTEMTIME fromFt;
  FileTimeToSystemTime(&nowFt, &fromFt);
  EXPECT_GE(now.wYear, 2024);
  EXPECT_EQ(fromFt.wYear, now.wYear);
  LARGE_INTEGER f;
  EXPECT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_GT(f.QuadPart, 0);
}

TEST(Time, ScaleArithmetic) {
  struct {
    double scale;
    DWORD ms, expected;
  } cases[] = {
      {1.0, 1000, 1000}, {0.01, 1000, 10}, {0.01, 1, 1},  {0.1, 300, 30},   {0.5, 3, 2},
      {2.0, 1500, 3000}, {0.01, 0, 0},     {0.01, INFINITE, INFINITE},    {1000.0, 0xFFFFFFF0u, INFINITE - 1},
  };
  for (const auto& c : cases) {
    tarn_SetTimeScale(c.scale);
    EXPECT_EQ(tarn_ScaleMilliseconds(c.ms), c.expected) << c.scale << " x " << c.ms;
  }
  tarn_SetTimeScale(0);  // back to the environment
  setenv("TARN_TIME_SCALE", "0.25", 1);
  tarn_ResetPlatform();
  EXPECT_DOUBLE_EQ(tarn_GetTimeScale(), 0.25);
  EXPECT_EQ(tarn_ScaleMilliseconds(400), 100u);
  for (const char* bad : {"0", "-1", "abc", "1x"}) {
    setenv("TARN_TIME_SCALE", bad, 1);
    tarn_ResetPlatform();
    EXPECT_DOUBLE_EQ(tarn_GetTimeScale(), 1.0) << bad;
  }
  unsetenv("TARN_TIME_SCALE");
  tarn_ResetPlatform();
  EXPECT_DOUBLE_EQ(tarn_GetTimeScale(), 1.0);
}

// The test hook that stops the clocks: a local time and a tick count, read
// from the environment at every call.
TEST(Time, FixedClockAnswersItsTimeAndTicks) {
  const SYSTEMTIME at = {2026, 12, 0, 13, 18, 30, 5, 250};
  const ULONGLONG ticks = 0x100000000ULL + 1234;  // past 32 bits: GetTickCount keeps the low half
  ASSERT_TRUE(tarn_SetFixedClock(&at, &ticks));
  EXPECT_STREQ(std::getenv("TARN_FIXED_CLOCK"), "2026-12-13T18:30:05.250,4294968530");
  SYSTEMTIME local{}, again{};
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2026);
  EXPECT_EQ(local.wMonth, 12);
  EXPECT_EQ(local.wDay, 13);
  EXPECT_EQ(local.wDayOfWeek, 0);  // a Sunday
  EXPECT_EQ(local.wHour, 18);
  EXPECT_EQ(local.wMinute, 30);
  EXPECT_EQ(local.wSecond, 5);
  EXPECT_EQ(local.wMilliseconds, 250);
  usleep(20000);
  GetLocalTime(&again);
  EXPECT_EQ(std::memcmp(&local, &again, sizeof local), 0);
  EXPECT_EQ(GetTickCount64(), ticks);
  EXPECT_EQ(GetTickCount(), 1234u);

  // The system time is the same moment in UTC.
  setenv("TZ", "UTC-2", 1);  // two hours east of UTC
  tzset();
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wDay, 13);
  EXPECT_EQ(utc.wHour, 16);
  EXPECT_EQ(utc.wMinute, 30);
  EXPECT_EQ(utc.wMilliseconds, 250);
  unsetenv("TZ");
  tzset();

  // Ticks alone: the calendar runs, the tick count stands.
  const ULONGLONG five = 5;
  ASSERT_TRUE(tarn_SetFixedClock(nullptr, &five));
  EXPECT_STREQ(std::getenv("TARN_FIXED_CLOCK"), ",5");
  GetLocalTime(&local);
  EXPECT_GE(local.wYear, 2024);
  EXPECT_EQ(GetTickCount(), 5u);
  // A time alone: the tick count runs.
  ASSERT_TRUE(tarn_SetFixedClock(&at, nullptr));
  const ULONGLONG before = GetTickCount64();
  usleep(30000);
  EXPECT_GT(GetTickCount64(), before);
  GetLocalTime(&local);
  EXPECT_EQ(local.wYear, 2026);

  ASSERT_TRUE(tarn_SetFixedClock(nullptr, nullptr));
  EXPECT_EQ(std::getenv("TARN_FIXED_CLOCK"), nullptr);
  SYSTEMTIME first{}, later{};
  GetLocalTime(&first);
  usleep(20000);
  GetLocalTime(&later);
  EXPECT_NE(std::memcmp(&first, &later, sizeof first), 0);
}

// The test hook of a busy machine: the tick count moves at every reading,
// by the step and by nothing else; the calendar runs.
TEST(Time, SteppingTicksMoveByTheStepAtEveryReading) {
  ASSERT_TRUE(tarn_SetSteppingTicks(0x100000000ULL + 1000, 3));
  EXPECT_STREQ(std::getenv("TARN_FIXED_CLOCK"), ",4294968296+3");
  const ULONGLONG first = GetTickCount64();
  EXPECT_GE(first, 0x100000000ULL + 1000);
  EXPECT_EQ((first - (0x100000000ULL + 1000)) % 3, 0u);
  usleep(20000);
  EXPECT_EQ(GetTickCount64(), first + 3) << "only the reading moves it";
  EXPECT_EQ(GetTickCount(), static_cast<DWORD>(first + 6)) << "the low half of the next reading";
  SYSTEMTIME local{}, later{};
  GetLocalTime(&local);
  usleep(20000);
  GetLocalTime(&later);
  EXPECT_NE(std::memcmp(&local, &later, sizeof local), 0);
  ASSERT_TRUE(tarn_SetFixedClock(nullptr, nullptr));
  EXPECT_EQ(std::getenv("TARN_FIXED_CLOCK"), nullptr);
}

// A held Sleep, however short, lasts until the test lets it go; it holds only
// the thread that asked, once.
TEST(Time, AHeldSleepWaitsForItsRelease) {
  tarn::testing::SleepHold hold;
  std::atomic<int> sleepsDone{0};
  std::thread sleeper([&] {
    hold.HoldNextSleepOfThisThread();
    Sleep(1);
    ++sleepsDone;
    Sleep(1);
    ++sleepsDone;
  });
  ASSERT_TRUE(hold.WaitUntilHeld(std::chrono::minutes(5)));
  Sleep(1);  // another thread's Sleep is not held
  EXPECT_EQ(sleepsDone.load(), 0);
  hold.Release();
  sleeper.join();
  EXPECT_EQ(sleepsDone.load(), 2) << "the next Sleep is not held again";
  tarn::testing::SleepHold unused;
  EXPECT_FALSE(unused.WaitUntilHeld(std::chrono::milliseconds(1)));
}

TEST(Time, FixedClockIgnoresMalformedValues) {
  const SYSTEMTIME impossible = {2023, 2, 0, 29, 0, 0, 0, 0};
  SetLastError(0);
  EXPECT_FALSE(tarn_SetFixedClock(&impossible, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(std::getenv("TARN_FIXED_CLOCK"), nullptr);
  struct {
    const char* value;
    bool fixed;
  } cases[] = {
      {"2026-12-13T18:30:05", true},       {"2026-12-13T18:30:05.007,9", true}, {",42", true},
      {"2026-12-13 18:30:05", false},      {"2026-12-13T18:30", false},         {"2026-13-01T00:00:00", false},
      {"2026-12-13T24:00:00", false},      {"2026-12-13T18:30:05.5", false},    {"2026-12-13T18:30:05,", false},
      {"2026-12-13T18:30:05,-1", false},   {",99999999999999999999999", false}, {"1600-12-31T00:00:00", false},
      {"2026-12-13T18:30:05,12x", false},  {"", false},
      {",42+0", true},                     {",42+", false},                     {",42+1x", false},
      {",42+-1", false},
  };
  for (const auto& c : cases) {
    setenv("TARN_FIXED_CLOCK", c.value, 1);
    SYSTEMTIME local{};
    GetLocalTime(&local);
    const bool timeFixed = local.wYear == 2026 && local.wMonth == 12 && local.wDay == 13 && local.wHour == 18 &&
                           local.wMinute == 30 && local.wSecond == 5;
    const ULONGLONG t = GetTickCount64();
    const bool ticksFixed = t == 9 || t == 42;
    EXPECT_EQ(timeFixed || ticksFixed, c.fixed) << c.value;
  }
  unsetenv("TARN_FIXED_CLOCK");
}

}  // namespace

TEST(PseudoHandles, TokenPseudoHandlesCloseAsNothingToClose) {
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4))));  // the process token
  EXPECT_TRUE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-6))));
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-7))));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}
