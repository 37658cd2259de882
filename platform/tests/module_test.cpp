// Module loading: search, entry-point calls, load counts, exports, file
// names, data-file modules.
#include <gtest/gtest.h>

#include <atomic>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

class ModuleTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  std::string log_;

  void SetUp() override {
    setenv("TARN_MODULE_PATH", TARNPLAT_TESTMOD_DIR, 1);
    log_ = root_.path() + "/entry.log";
    setenv("TARNPLAT_TESTMOD_LOG", log_.c_str(), 1);
  }
  void TearDown() override { unsetenv("TARNPLAT_TESTMOD_LOG"); }

  std::string Log() {
    std::ifstream f(log_);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(ModuleTest, EntryPointOnFirstLoadAndLastFree) {
  HMODULE a = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(a, nullptr) << GetLastError();
  EXPECT_EQ(Log(), "attach\n");
  HMODULE b = LoadLibraryExW(u"TARNPLAT_TESTMOD.DLL", nullptr, 0);  // names ignore case
  EXPECT_EQ(b, a);
  EXPECT_EQ(Log(), "attach\n");
  EXPECT_EQ(GetModuleHandleW(u"tarnplat_testmod.dll"), a);
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(Log(), "attach\n");
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_EQ(Log(), "attach\ndetach\n");
  EXPECT_FALSE(FreeLibrary(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A hook given to the loader runs after a module's first load, once its
// static objects exist, and not when a loaded module is only counted
// again; a forgotten hook no longer runs; a hook given twice runs once.
std::atomic<int> g_loadHookCalls{0};
void CountLoad() { ++g_loadHookCalls; }

TEST_F(ModuleTest, HooksRunAfterEveryFirstLoadOnly) {
  g_loadHookCalls = 0;
  ASSERT_TRUE(tarn_CallAfterModuleLoads(CountLoad));
  ASSERT_TRUE(tarn_CallAfterModuleLoads(CountLoad));
  HMODULE a = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g_loadHookCalls, 1);
  HMODULE b = LoadLibraryW(u"tarnplat_testmod.dll");
  EXPECT_EQ(g_loadHookCalls, 1);
  FreeLibrary(b);
  FreeLibrary(a);
  tarn_ForgetModuleLoadHook(CountLoad);
  a = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(g_loadHookCalls, 1);
  FreeLibrary(a);
}

TEST_F(ModuleTest, RefusedAttachFailsTheLoad) {
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(u"tarnplat_failmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  EXPECT_EQ(Log(), "attach\ndetach\n");
  EXPECT_EQ(GetModuleHandleW(u"tarnplat_failmod.dll"), nullptr);
}

TEST_F(ModuleTest, EntryPointChosenByTheModuleOrTheLoader) {
  HMODULE named = LoadLibraryW(u"tarnplat_namedmod.dll");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(Log(), "attach\n");
  FreeLibrary(named);
  EXPECT_EQ(Log(), "attach\ndetach\n");

  std::remove(log_.c_str());
  HMODULE reg = LoadLibraryW(u"tarnplat_regmod.dll");  // no entry point known yet
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(Log(), "");
  FreeLibrary(reg);
  tarn_SetModuleEntryName("ModuleStart");
  reg = LoadLibraryW(u"tarnplat_regmod.dll");
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(Log(), "attach\n");
  FreeLibrary(reg);
  EXPECT_EQ(Log(), "attach\ndetach\n");
}

TEST_F(ModuleTest, ExportsAndErrors) {
  HMODULE h = LoadLibraryW(u"tarnplat_testmod");  // ".dll" may be left out
  ASSERT_NE(h, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(h, "TestMod_Add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(GetProcAddress(h, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Names of the libraries the module depends on are not its exports.
  EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(1))), nullptr);  // ordinal
  EXPECT_TRUE(DisableThreadLibraryCalls(h));
  FreeLibrary(h);

  EXPECT_EQ(LoadLibraryW(u"tarnplat_nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetModuleHandleW(u"tarnplat_testmod.dll"), nullptr);
  int local = 0;
  EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&local), "TestMod_Add"), nullptr);  // not a module
}

TEST_F(ModuleTest, AnsiNamesLoadTheSameModule) {
  HMODULE w = LoadLibraryW(u"tarnplat_testmod.dll");
  HMODULE a = LoadLibraryA("tarnplat_testmod.dll");
  HMODULE x = LoadLibraryExA("TARNPLAT_TESTMOD", nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(a, w);
  EXPECT_EQ(x, w);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(LoadLibraryA("tarnplat_nosuch.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  for (HMODULE h : {x, a, w}) EXPECT_TRUE(FreeLibrary(h));
  EXPECT_EQ(Log(), "attach\ndetach\n");
}

// The module links its own copy of the platform; a block one side allocates
// the other frees, as with one kernel32 per process.
TEST_F(ModuleTest, GlobalMemoryCrossesPlatformCopies) {
  HMODULE h = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(h, nullptr);
  auto alloc = reinterpret_cast<HGLOBAL (*)(SIZE_T)>(GetProcAddress(h, "TestMod_GlobalAlloc"));
  auto release = reinterpret_cast<HGLOBAL (*)(HGLOBAL)>(GetProcAddress(h, "TestMod_GlobalFree"));
  ASSERT_NE(alloc, nullptr);
  ASSERT_NE(release, nullptr);

  HGLOBAL theirs = alloc(40);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(GlobalSize(theirs), 40u);
  EXPECT_EQ(GlobalFree(theirs), nullptr);
  HGLOBAL ours = GlobalAlloc(GMEM_FIXED, 24);
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(release(ours), nullptr);
  // Still one record of live blocks: a freed or stray block is refused on both sides.
  EXPECT_EQ(GlobalFree(ours), ours);
  int local = 0;
  EXPECT_EQ(release(&local), static_cast<HGLOBAL>(&local));
  FreeLibrary(h);
}

// One last error per thread, whichever copy of the platform sets or reads it.
TEST_F(ModuleTest, LastErrorCrossesPlatformCopies) {
  HMODULE h = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(h, nullptr);
  auto setTheirs = reinterpret_cast<void (*)(DWORD)>(GetProcAddress(h, "TestMod_SetLastError"));
  auto getTheirs = reinterpret_cast<DWORD (*)()>(GetProcAddress(h, "TestMod_GetLastError"));
  ASSERT_NE(setTheirs, nullptr);
  ASSERT_NE(getTheirs, nullptr);

  setTheirs(ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  SetLastError(ERROR_DISK_FULL);
  EXPECT_EQ(getTheirs(), static_cast<DWORD>(ERROR_DISK_FULL));

  // Another thread has its own, on both sides, starting at 0.
  DWORD otherStart = 1, otherSeen = 0;
  std::thread other([&] {
    otherStart = getTheirs();
    SetLastError(ERROR_ACCESS_DENIED);
    otherSeen = getTheirs();
  });
  other.join();
  EXPECT_EQ(otherStart, 0u);
  EXPECT_EQ(otherSeen, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(getTheirs(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

// The fixed clock of a test is the clock of every platform copy in the process.
TEST_F(ModuleTest, FixedClockCrossesPlatformCopies) {
  HMODULE h = LoadLibraryW(u"tarnplat_testmod.dll");
  ASSERT_NE(h, nullptr);
  auto localTime = reinterpret_cast<void (*)(SYSTEMTIME*)>(GetProcAddress(h, "TestMod_GetLocalTime"));
  auto tickCount = reinterpret_cast<DWORD (*)()>(GetProcAddress(h, "TestMod_GetTickCount"));
  ASSERT_NE(localTime, nullptr);
  ASSERT_NE(tickCount, nullptr);
  const SYSTEMTIME at = {2026, 12, 0, 13, 18, 30, 5, 0};
  const ULONGLONG ticks = 1234;
  ASSERT_TRUE(tarn_SetFixedClock(&at, &ticks));
  SYSTEMTIME theirs{};
  localTime(&theirs);
  EXPECT_EQ(theirs.wYear, 2026);
  EXPECT_EQ(theirs.wDay, 13);
  EXPECT_EQ(theirs.wSecond, 5);
  EXPECT_EQ(tickCount(), 1234u);
  const ULONGLONG later = 2468;
  ASSERT_TRUE(tarn_SetFixedClock(&at, &later));
  EXPECT_EQ(tickCount(), 2468u);
  ASSERT_TRUE(tarn_SetFixedClock(nullptr, nullptr));
  FreeLibrary(h);
}

TEST_F(ModuleTest, CurrentDirectoryIsNeverSearched) {
  // The modules are not beside the test program; without the module path
  // they are not found, even from a current directory that holds them.
  unsetenv("TARN_MODULE_PATH");
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(TARNPLAT_TESTMOD_DIR), 0);
  HMODULE h = LoadLibraryW(u"tarnplat_testmod.dll");
  DWORD err = GetLastError();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(Log(), "");
}

TEST_F(ModuleTest, FileNameIsWindowsStyleAndCutLikeWin32) {
  std::u16string dirWin = tarn_UnmapPath(TARNPLAT_TESTMOD_DIR);
  HMODULE h = LoadLibraryW((dirWin + u"\\tarnplat_testmod.dll").c_str());  // a full Windows path
  ASSERT_NE(h, nullptr) << GetLastError();
  char real[PATH_MAX];
  ASSERT_NE(realpath((std::string(TARNPLAT_TESTMOD_DIR) + "/libtarnplat_testmod.so").c_str(), real), nullptr);
  std::u16string expected = tarn_UnmapPath(real);
  ASSERT_EQ(expected.substr(0, 3), u"Z:\\");

  WCHAR buf[MAX_PATH];
  DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
  EXPECT_EQ(n, expected.size());
  EXPECT_EQ(std::u16string(buf), expected);

  // Exactly long enough for the characters but not the NUL: cut, answer nSize.
  auto len = static_cast<DWORD>(expected.size());
  EXPECT_EQ(GetModuleFileNameW(h, buf, len), len);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(buf), expected.substr(0, len - 1));
  EXPECT_EQ(GetModuleFileNameW(h, buf, 5), 5u);
  EXPECT_EQ(std::u16string(buf), expected.substr(0, 4));
  EXPECT_EQ(GetModuleFileNameW(h, buf, len + 1), len);

  ASSERT_NE(realpath("/proc/self/exe", real), nullptr);
  EXPECT_EQ(GetModuleFileNameW(nullptr, buf, MAX_PATH), tarn_UnmapPath(real).size());
  EXPECT_EQ(std::u16string(buf), tarn_UnmapPath(real));
  FreeLibrary(h);
}

TEST_F(ModuleTest, DataFileModulesRunNoCode) {
  HMODULE d = LoadLibraryExW(u"tarnplat_testmod.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Log(), "");  // no entry point
  EXPECT_TRUE(tarn_IsDataModule(d));
  SIZE_T size = 0;
  const BYTE* image = tarn_GetDataModuleImage(d, &size);
  ASSERT_NE(image, nullptr);
  ASSERT_GT(size, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), 4), "\x7f" "ELF");
  EXPECT_EQ(GetProcAddress(d, "TestMod_Add"), nullptr);
  EXPECT_TRUE(FreeLibrary(d));

  // A plain resource file under C:, by its Windows path.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\res", nullptr));
  HANDLE f = CreateFileW(u"C:\\res\\strings.dll", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  DWORD n;
  WriteFile(f, "RESOURCE", 8, &n, nullptr);
  CloseHandle(f);
  HMODULE r = LoadLibraryExW(u"C:\\res\\strings.dll", nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(r, nullptr) << GetLastError();
  image = tarn_GetDataModuleImage(r, &size);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), size), "RESOURCE");
  WCHAR buf[MAX_PATH];
  GetModuleFileNameW(r, buf, MAX_PATH);
  EXPECT_EQ(std::u16string(buf), u"C:\\res\\strings.dll");
  EXPECT_TRUE(FreeLibrary(r));
  EXPECT_FALSE(tarn_IsDataModule(r));
  EXPECT_EQ(tarn_GetDataModuleImage(r, &size), nullptr);
}

}  // namespace
