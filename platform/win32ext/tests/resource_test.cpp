// Resources compiled by windres and read back: the .res reader, string
// tables, named and numbered resources, languages, the outside resource file
// opened as a data file and libraries carrying their own resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace {

std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<BYTE>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::u16string Windows(const std::string& linux_path) { return tarn_UnmapPath(linux_path); }

std::u16string LoadStr(HMODULE module, UINT id) {
  WCHAR buf[300];
  int n = LoadStringW(module, id, buf, 300);
  return std::u16string(buf, static_cast<std::size_t>(n > 0 ? n : 0));
}

const HMODULE kModule = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5a5a0000));

// The test image registered under a handle of its own.
class ResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnplat::ResetLocaleAndOsSettings();
    bytes_ = ReadAll(W32X_TEST_RES);
    ASSERT_GT(bytes_.size(), 32u);
    ASSERT_TRUE(tarnplat::RegisterModuleResources(kModule, bytes_.data(), bytes_.size()));
  }
  void TearDown() override {
    tarnplat::UnregisterModuleResources(kModule);
    tarnplat::ResetLocaleAndOsSettings();
  }
  std::vector<BYTE> bytes_;
};

TEST_F(ResourceTest, ParserListsEveryEntryWithItsKeysAndLanguage) {
  std::vector<tarnplat::ResourceEntry> entries;
  ASSERT_TRUE(tarnplat::ParseResFile(bytes_.data(), bytes_.size(), &entries));
  // English: string blocks 1, 2, 7, 2048, 4096, two RCDATA, TARNTYPE, a dialog;
  // German: string block 7 and RCDATA 7.
  ASSERT_EQ(entries.size(), 11u);
  int blocks = 0;
  bool named = false, custom_type = false;
  for (const auto& e : entries) {
    if (e.type.is_id && e.type.id == 6) {
      ++blocks;
      ASSERT_TRUE(e.name.is_id);
      EXPECT_TRUE(e.name.id == 1 || e.name.id == 2 || e.name.id == 7 || e.name.id == 2048 || e.name.id == 4096)
          << e.name.id;
    }
    if (!e.name.is_id) {
      EXPECT_EQ(e.name.name, u"MYDATA");  // names are kept upper-cased
      EXPECT_EQ(e.size, 7u);
      EXPECT_EQ(e.language, 0x0409);
      named = true;
    }
    if (!e.type.is_id) {
      EXPECT_EQ(e.type.name, u"TARNTYPE");
      EXPECT_EQ(e.name.id, 42);
      custom_type = true;
    }
  }
  EXPECT_EQ(blocks, 6);
  EXPECT_TRUE(named);
  EXPECT_TRUE(custom_type);
}

TEST_F(ResourceTest, StringsAreFoundInTheirBlocks) {
  const struct {
    UINT id;
    std::u16string text;
  } cases[] = {
      {0, u"zero"},         {1, u"one"},          {15, u"fifteen"},
      {16, u"sixteen"},     {100, u"Hello, world"}, {101, u"Gr\u00f6\u00dfe"},
      {32767, u"last of the low half"}, {65535, u"top"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadStr(kModule, c.id), c.text) << c.id;
}

TEST_F(ResourceTest, MissingStringsGiveZeroAndAnEmptyBuffer) {
  for (UINT id : {2u, 14u, 17u, 99u, 102u, 1000u, 32766u, 65534u, 65536u}) {
    WCHAR buf[8] = {u'x', u'x', 0};
    EXPECT_EQ(LoadStringW(kModule, id, buf, 8), 0) << id;
    EXPECT_EQ(buf[0], 0) << id;
  }
}

TEST_F(ResourceTest, CopiesAreTruncatedAndAlwaysTerminated) {
  const struct {
    int size;
    int result;
    std::u16string text;
  } cases[] = {
      {1, 0, u""}, {2, 1, u"H"}, {12, 11, u"Hello, worl"}, {13, 12, u"Hello, world"}, {50, 12, u"Hello, world"},
  };
  for (const auto& c : cases) {
    WCHAR buf[64];
    std::fill(std::begin(buf), std::end(buf), u'#');
    int n = LoadStringW(kModule, 100, buf, c.size);
    EXPECT_EQ(n, c.result) << c.size;
    EXPECT_EQ(std::u16string(buf), c.text) << c.size;
    EXPECT_EQ(buf[c.size], u'#') << "wrote past the buffer of " << c.size;
  }
}

TEST_F(ResourceTest, ZeroSizeAnswersAReadOnlyPointerAndTheLength) {
  const WCHAR* p = nullptr;
  int n = LoadStringW(kModule, 100, reinterpret_cast<LPWSTR>(&p), 0);
  ASSERT_EQ(n, 12);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::u16string(p, 12), u"Hello, world");
  p = nullptr;
  EXPECT_EQ(LoadStringW(kModule, 17, reinterpret_cast<LPWSTR>(&p), 0), 0);
  EXPECT_EQ(p, nullptr);
}

TEST_F(ResourceTest, BadBufferArgumentsAreRefused) {
  SetLastError(0);
  EXPECT_EQ(LoadStringW(kModule, 100, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  WCHAR buf[4];
  EXPECT_EQ(LoadStringW(kModule, 100, buf, -1), 0);
}

TEST_F(ResourceTest, AnsiStringsFollowTheCodePageAndCutWholeCharacters) {
  char buf[16];
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  EXPECT_EQ(LoadStringA(kModule, 101, buf, 16), 5);
  EXPECT_EQ(std::string(buf), "Gr\xF6\xDF"
                              "e");
  ASSERT_TRUE(tarn_SetAnsiCodePage(65001));
  EXPECT_EQ(LoadStringA(kModule, 101, buf, 16), 7);
  EXPECT_EQ(std::string(buf), "Gr\xC3\xB6\xC3\x9F"
                              "e");
  // Three bytes of room: the two-byte letter after "Gr" does not fit whole.
  EXPECT_EQ(LoadStringA(kModule, 101, buf, 4), 2);
  EXPECT_EQ(std::string(buf), "Gr");
  EXPECT_EQ(LoadStringA(kModule, 17, buf, 16), 0);
  EXPECT_EQ(buf[0], 0);
  tarn_SetAnsiCodePage(0);
}

std::vector<BYTE> DataOf(HMODULE module, HRSRC res) {
  HGLOBAL h = LoadResource(module, res);
  const BYTE* p = static_cast<const BYTE*>(LockResource(h));
  DWORD n = SizeofResource(module, res);
  if (p == nullptr) return {};
  return std::vector<BYTE>(p, p + n);
}

TEST_F(ResourceTest, NamedAndNumberedResourcesAreFound) {
  const std::vector<BYTE> mydata = {'a', 'b', 'c', 0x34, 0x12, 0, 0};
  for (LPCWSTR name : {u"MyData", u"mydata", u"MYDATA"}) {
    HRSRC r = FindResourceW(kModule, name, RT_RCDATA);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(DataOf(kModule, r), mydata);
  }
  const std::vector<BYTE> seven = {1, 0, 2, 0, 3, 0};
  HRSRC by_id = FindResourceW(kModule, MAKEINTRESOURCEW(7), RT_RCDATA);
  HRSRC by_text = FindResourceW(kModule, u"#7", u"#10");
  ASSERT_NE(by_id, nullptr);
  EXPECT_EQ(by_id, by_text);
  EXPECT_EQ(DataOf(kModule, by_id), seven);

  HRSRC custom = FindResourceW(kModule, MAKEINTRESOURCEW(42), u"TarnType");
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(DataOf(kModule, custom), (std::vector<BYTE>{'x', 'y', 'z'}));

  HRSRC dialog = FindResourceW(kModule, MAKEINTRESOURCEW(1), RT_DIALOG);
  ASSERT_NE(dialog, nullptr);
  std::vector<BYTE> d = DataOf(kModule, dialog);
  ASSERT_GE(d.size(), 4u);
  EXPECT_EQ(d[0] | d[1] << 8, 1);            // extended dialog template version
  EXPECT_EQ(d[2] | d[3] << 8, 0xFFFF);       // and signature
}

TEST_F(ResourceTest, MissingResourcesSayWhatIsMissing) {
  SetLastError(0);
  EXPECT_EQ(FindResourceW(kModule, MAKEINTRESOURCEW(1), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(FindResourceW(kModule, MAKEINTRESOURCEW(8), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(kModule, u"Other", RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceW(kModule, u"#x7", RT_RCDATA), nullptr);
  EXPECT_EQ(FindResourceExW(kModule, RT_RCDATA, MAKEINTRESOURCEW(7), 0x0411), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
  EXPECT_EQ(LoadResource(kModule, nullptr), nullptr);
  EXPECT_EQ(SizeofResource(kModule, nullptr), 0u);
  int not_a_resource = 0;
  EXPECT_EQ(LoadResource(kModule, &not_a_resource), nullptr);
}

TEST_F(ResourceTest, TheUiLanguageChoosesAmongLanguages) {
  HRSRC r = FindResourceExW(kModule, RT_RCDATA, MAKEINTRESOURCEW(7), 0x0407);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(kModule, r), 2u);

  EXPECT_EQ(LoadStr(kModule, 100), u"Hello, world");
  tarnplat::SetUiLanguage(0x0407);
  EXPECT_EQ(LoadStr(kModule, 100), u"Hallo, Welt");
  EXPECT_EQ(SizeofResource(kModule, FindResourceW(kModule, MAKEINTRESOURCEW(7), RT_RCDATA)), 2u);
  // Blocks only the English table has still come from it; languages are
  // chosen per block of 16, so a string the German block lacks is missing.
  EXPECT_EQ(LoadStr(kModule, 0), u"zero");
  EXPECT_EQ(LoadStr(kModule, 101), u"");
  // A language the module lacks falls back to English.
  tarnplat::SetUiLanguage(0x0411);
  EXPECT_EQ(LoadStr(kModule, 100), u"Hello, world");
}

TEST_F(ResourceTest, MalformedImagesAreRefused) {
  auto patched = [&](std::size_t at, DWORD value) {
    std::vector<BYTE> b = bytes_;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  std::vector<std::pair<const char*, std::vector<BYTE>>> cases = {
      {"empty", {}},
      {"shorter than a header", std::vector<BYTE>(bytes_.begin(), bytes_.begin() + 7)},
      {"no leading empty entry", std::vector<BYTE>(bytes_.begin() + 32, bytes_.end())},
      {"cut inside the data", std::vector<BYTE>(bytes_.begin(), bytes_.end() - 3)},
      {"header size below 32", patched(36, 16)},
      {"header size past the end", patched(36, 0x7FFFFFF0)},
      {"data size past the end", patched(32, 0x7FFFFFF0)},
      {"header size not aligned", patched(36, 34)},
  };
  std::vector<BYTE> trailing = bytes_;
  trailing.insert(trailing.end(), {1, 2, 3, 4});
  cases.push_back({"trailing bytes", trailing});
  for (const auto& c : cases) {
    std::vector<tarnplat::ResourceEntry> entries;
    EXPECT_FALSE(tarnplat::ParseResFile(c.second.data(), c.second.size(), &entries)) << c.first;
    EXPECT_TRUE(entries.empty()) << c.first;
    HMODULE other = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5a5b0000));
    EXPECT_FALSE(tarnplat::RegisterModuleResources(other, c.second.data(), c.second.size())) << c.first;
  }
}

TEST_F(ResourceTest, AnUnknownModuleHasNoResources) {
  HMODULE unknown = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5a5c0000));
  EXPECT_EQ(FindResourceW(unknown, MAKEINTRESOURCEW(7), RT_RCDATA), nullptr);
  EXPECT_EQ(LoadStr(unknown, 100), u"");
  tarnplat::UnregisterModuleResources(kModule);
  EXPECT_EQ(LoadStr(kModule, 100), u"");
}

TEST(EmbeddedResources, TheProgramFindsItsOwnResources) {
  EXPECT_EQ(LoadStr(nullptr, 7), u"from the program itself");
  EXPECT_EQ(LoadStr(GetModuleHandleW(nullptr), 7), u"from the program itself");
  EXPECT_EQ(LoadStr(nullptr, 8), u"");
}

TEST(EmbeddedResources, ALibraryAnswersForItsOwnHandle) {
  HMODULE lib = LoadLibraryW(Windows(W32X_PROBE_LIB).c_str());
  ASSERT_NE(lib, nullptr) << GetLastError();
  EXPECT_EQ(LoadStr(lib, 32766), u"tarndm64.dll");
  EXPECT_EQ(LoadStr(lib, 32767), u"tarnres.jrq");
  EXPECT_EQ(LoadStr(lib, 7), u"");  // the program's strings are not the library's
  // The library's own copy of the platform finds them too.
  using LoadOwn = int (*)(HMODULE, UINT, LPWSTR, int);
  auto own = reinterpret_cast<LoadOwn>(reinterpret_cast<void*>(GetProcAddress(lib, "probe_LoadOwnString")));
  ASSERT_NE(own, nullptr);
  WCHAR buf[32];
  EXPECT_EQ(own(lib, 32767, buf, 32), 11);
  EXPECT_EQ(std::u16string(buf), u"tarnres.jrq");
  EXPECT_TRUE(FreeLibrary(lib));
}

class ResourceFileTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
};

TEST_F(ResourceFileTest, TheBuiltResourceFileIsReadAsADataFile) {
  HMODULE res = LoadLibraryExW(Windows(W32X_TARNRES).c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(res, nullptr) << GetLastError();
  EXPECT_EQ(LoadStr(res, 5146), u"1033");
  for (UINT id : {16u, 9374u, 9377u, 9378u, 9379u}) EXPECT_NE(LoadStr(res, id), u"") << id;
  EXPECT_TRUE(FreeLibrary(res));
}

TEST_F(ResourceFileTest, ManyThreadsReadOneFile) {
  HMODULE res = LoadLibraryExW(Windows(W32X_TARNRES).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(res, nullptr);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i)
        if (LoadStr(res, 5146) != u"1033" || LoadStr(kModule, 1) != u"") ++wrong;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  FreeLibrary(res);
}

// Replaces the UI-language text "1033" of a copy of tarnres.jrq.
std::vector<BYTE> WithLanguage(std::vector<BYTE> bytes, const char16_t* language) {
  const char16_t from[] = u"\x0004"
                          u"1033";
  auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const BYTE*>(from),
                        reinterpret_cast<const BYTE*>(from) + 10);
  if (at != bytes.end()) std::memcpy(&*at + 2, language, 8);
  return bytes;
}

// The loader may give a new load the handle or the mapping address of a freed
// one; what is read must be the file loaded now.
TEST_F(ResourceFileTest, AFileLoadedAgainIsReadAgain) {
  std::vector<BYTE> original = ReadAll(W32X_TARNRES);
  ASSERT_FALSE(original.empty());
  const std::string path = root_.path() + "/copy.jrq";
  for (const char16_t* language : {u"1025", u"1037", u"1033"}) {
    WriteAll(path, WithLanguage(original, language));
    HMODULE res = LoadLibraryExW(Windows(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(LoadStr(res, 5146), language);
    FreeLibrary(res);
  }
}

// Every load of a data file has a number no other load in the process has,
// even when a handle comes back for a later load; other handles have none.
TEST_F(ResourceFileTest, EachLoadOfADataFileHasANumberOfItsOwn) {
  std::vector<ULONGLONG> seen;
  for (int round = 0; round < 3; ++round) {
    HMODULE first = LoadLibraryExW(Windows(W32X_TARNRES).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HMODULE second = LoadLibraryExW(Windows(W32X_TARNRES).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    for (HMODULE h : {first, second}) {
      const ULONGLONG load = tarn_GetDataModuleLoad(h);
      EXPECT_NE(load, 0u);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), load), 0) << "round " << round;
      seen.push_back(load);
      EXPECT_EQ(tarn_GetDataModuleLoad(h), load) << "the same load keeps its number";
    }
    FreeLibrary(first);
    FreeLibrary(second);
    EXPECT_EQ(tarn_GetDataModuleLoad(first), 0u) << "a freed handle has no load";
  }
  EXPECT_EQ(tarn_GetDataModuleLoad(kModule), 0u);
  EXPECT_EQ(tarn_GetDataModuleLoad(nullptr), 0u);
}

// A loaded data file answers from the file that was loaded: a file put in
// its place meanwhile is read by the next load, not by this one.
TEST_F(ResourceFileTest, ALoadedFileIsReadAsItWasLoaded) {
  std::vector<BYTE> original = ReadAll(W32X_TARNRES);
  ASSERT_FALSE(original.empty());
  const std::string path = root_.path() + "/placed.jrq";
  WriteAll(path, WithLanguage(original, u"1025"));
  HMODULE loaded = LoadLibraryExW(Windows(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(LoadStr(loaded, 5146), u"1025");
  const std::string replacement = path + ".new";
  WriteAll(replacement, WithLanguage(original, u"1037"));
  ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(LoadStr(loaded, 5146), u"1025") << i;
  HMODULE again = LoadLibraryExW(Windows(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(LoadStr(again, 5146), u"1037");
  EXPECT_EQ(LoadStr(loaded, 5146), u"1025");
  FreeLibrary(again);
  FreeLibrary(loaded);
}

TEST_F(ResourceFileTest, ResourcesOfAFreedFileAreForgotten) {
  const std::string a = root_.path() + "/a.jrq";
  const std::string b = root_.path() + "/b.jrq";
  WriteAll(a, ReadAll(W32X_TEST_RES));
  WriteAll(b, ReadAll(W32X_TARNRES));
  HMODULE first = LoadLibraryExW(Windows(a).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(first, nullptr);
  HRSRC r = FindResourceW(first, u"MyData", RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(first, r), 7u);
  FreeLibrary(first);
  HMODULE second = LoadLibraryExW(Windows(b).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(LoadStr(second, 5146), u"1033");
  // The first file's copy is gone: its handle is refused, not read.
  EXPECT_EQ(SizeofResource(first, r), 0u);
  EXPECT_EQ(LoadResource(first, r), nullptr);
  FreeLibrary(second);
}

// The views of `path` in /proc/self/maps by their permissions ("r--s", ...).
std::vector<std::string> ViewsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> views;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() < path.size() || line.compare(line.size() - path.size(), path.size(), path) != 0) continue;
    views.push_back(line.substr(line.find(' ') + 1, 4));
  }
  return views;
}

// The address ranges of the read-only shared views of `path`.
std::vector<std::string> SharedViewsOf(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::vector<std::string> views;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() < path.size() || line.compare(line.size() - path.size(), path.size(), path) != 0) continue;
    const std::size_t space = line.find(' ');
    if (line.compare(space + 1, 4, "r--s") == 0) views.push_back(line.substr(0, space));
  }
  return views;
}

// A data file's resources are read from a read-only view of the file, not
// from a copy; loading the same file again keeps that view, and the view of
// a freed file goes once another file is read.
TEST_F(ResourceFileTest, AFileIsReadThroughOneViewWhileItIsLoaded) {
  const std::string a = root_.path() + "/a.jrq";
  const std::string b = root_.path() + "/b.jrq";
  WriteAll(a, ReadAll(W32X_TARNRES));
  WriteAll(b, ReadAll(W32X_TEST_RES));
  std::vector<std::string> first;
  for (int load = 0; load < 3; ++load) {
    HMODULE res = LoadLibraryExW(Windows(a).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(LoadStr(res, 5146), u"1033");
    // One shared view, the same one at every load. Other views of the file
    // (the loader's own, private) may come and go at other addresses.
    const std::vector<std::string> views = SharedViewsOf(a);
    EXPECT_EQ(views.size(), 1u) << "load " << load;
    if (load == 0) first = views;
    EXPECT_EQ(views, first) << "load " << load;
    FreeLibrary(res);
  }
  HMODULE other = LoadLibraryExW(Windows(b).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(FindResourceW(other, u"MyData", RT_RCDATA), nullptr);
  EXPECT_TRUE(ViewsOf(a).empty()) << "the freed file is no longer mapped";
  FreeLibrary(other);
}

// A module that reads a resource file through its own copy of the platform
// leaves no view of the file behind once it is unloaded, however often it
// is loaded again (a driver is, for every job).
TEST_F(ResourceFileTest, AnUnloadedModuleLeavesNoViewOfTheFilesItRead) {
  const std::string file = root_.path() + "/module.jrq";
  WriteAll(file, ReadAll(W32X_TARNRES));
  using LoadFileString = int (*)(LPCWSTR, UINT, LPWSTR, int);
  for (int load = 0; load < 4; ++load) {
    SCOPED_TRACE(load);
    HMODULE lib = LoadLibraryW(Windows(W32X_PROBE_LIB).c_str());
    ASSERT_NE(lib, nullptr);
    auto read = reinterpret_cast<LoadFileString>(reinterpret_cast<void*>(GetProcAddress(lib, "probe_LoadFileString")));
    ASSERT_NE(read, nullptr);
    WCHAR buf[16];
    EXPECT_EQ(read(Windows(file).c_str(), 5146, buf, 16), 4);
    EXPECT_EQ(std::u16string(buf), u"1033");
    EXPECT_EQ(SharedViewsOf(file).size(), 1u) << "read through one view";
    EXPECT_TRUE(FreeLibrary(lib));
    EXPECT_TRUE(ViewsOf(file).empty()) << "the module's views went with it";
  }
}

TEST_F(ResourceFileTest, AFileThatIsNotCompiledResourcesGivesNone) {
  const std::string path = root_.path() + "/bad.jrq";
  WriteAll(path, {'n', 'o', 't', ' ', 'r', 'e', 's', 0});
  HMODULE res = LoadLibraryExW(Windows(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (res == nullptr) return;  // the loader may refuse it already
  EXPECT_EQ(LoadStr(res, 5146), u"");
  EXPECT_EQ(FindResourceW(res, MAKEINTRESOURCEW(1), RT_RCDATA), nullptr);
  FreeLibrary(res);
}

}  // namespace
