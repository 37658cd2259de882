// The members of the shared library that only the graphics driver has:
// model-record fields, text and memory helpers, the DEVMODE's device part and
// the document-monitor release without execution.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndraw/driver_only.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnpjl/ovm.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winreg.h"

using namespace tarnmodel;

namespace {

std::u16string WinPath(const std::string& linuxPath) {
  std::u16string w = u"Z:";
  // Each byte becomes one UTF-16 unit. The step through unsigned char stops a byte such as 0xE9
  // from being sign-extended to 0xFFE9. The path "/a/b" becomes "Z:\a\b".
  for (char c : linuxPath) w.push_back(c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c)));
  return w;
}

// Restores the process-wide model-format number a test changes.
class FormatNumber {
 public:
  // The initialiser list runs before the body, so the old number is saved before the new one
  // replaces it.
  explicit FormatNumber(DWORD value) : saved_(ddd_CurrentFormatNumber()) { ddd_SetCurrentFormatNumber(value); }
  ~FormatNumber() { ddd_SetCurrentFormatNumber(saved_); }

 private:
  DWORD saved_;
};

// The contents are the same for both kinds, so a different answer from a getter can come only from
// the record's type.
DddListRecord ListRecord(int kind) {
  DddListRecord r;
  r.type = static_cast<WORD>(kind);
  r.pairId = 17;
  r.value = 0x1234;
  r.flag = 0xA5;
  return r;
}

// No two fields hold the same number, so a getter that reads a neighbouring field fails its
// comparison.
DddPaperRecord PaperRecord() {
  DddPaperRecord r;
  r.type = kKindPaper;
  r.sizePairId = 1, r.rangePairId = 2, r.marginPairId = 3;
  r.word1 = 0x0BEE;
  r.word2 = 0x0CAB;
  r.byte2 = 0x7E;
  r.fourthPairId = 4;
  r.fourthA = {10, 20};
  r.fourthB = {30, 40};
  return r;
}

TEST(DriverOnlyRecords, ListRecordValueOnlyOfSourceLists) {
  const DddListRecord source = ListRecord(kKindSourceList), bin = ListRecord(kKindBinList);
  const DddPaperRecord paper = PaperRecord();
  struct Case {
    const char* what;
    const DddRecord* record;
    bool withOut;
    WORD result;
    WORD value;
  };
  // Result 0 means the value was delivered and 1 means refused. A refusal must leave the output
  // alone, which is why those rows expect the 0xFFFF it started with.
  const Case cases[] = {
      {"source list", &source, true, 0, 0x1234},
      {"bin list", &bin, true, 1, 0xFFFF},
      {"paper", &paper, true, 1, 0xFFFF},
      {"no record", nullptr, true, 1, 0xFFFF},
      {"no output", &source, false, 1, 0xFFFF},
  };
  for (const Case& c : cases) {
    WORD v = 0xFFFF;
    EXPECT_EQ(ddd_GetListRecordValue(c.record, c.withOut ? &v : nullptr), c.result) << c.what;
    EXPECT_EQ(v, c.value) << c.what;
  }
}

TEST(DriverOnlyRecords, ListRecordByteFromFormat512) {
  const DddListRecord source = ListRecord(kKindSourceList), bin = ListRecord(kKindBinList);
  const DddPaperRecord paper = PaperRecord();
  struct Case {
    const char* what;
    const DddRecord* record;
    DWORD format;
    WORD result;
    BYTE value;
  };
  // Both list kinds have the byte, but only when the format number is at least 512: 511 is refused
  // and 512 accepted. A paper record is refused even at 512.
  const Case cases[] = {
      {"source list, 512", &source, 512, 0, 0xA5},  {"bin list, 512", &bin, 512, 0, 0xA5},
      {"bin list, 5632", &bin, 5632, 0, 0xA5},      {"source list, 511", &source, 511, 1, 0},
      {"bin list, no file", &bin, 0, 1, 0},         {"paper, 512", &paper, 512, 1, 0},
      {"no record", nullptr, 512, 1, 0},
  };
  for (const Case& c : cases) {
    // The guard lives for one pass of the loop, so each case starts from the number that was set
    // before the test.
    FormatNumber format(c.format);
    BYTE b = 0;
    EXPECT_EQ(ddd_GetListRecordByte(c.record, &b), c.result) << c.what;
    EXPECT_EQ(b, c.value) << c.what;
  }
  FormatNumber format(512);
  EXPECT_EQ(ddd_GetListRecordByte(&bin, nullptr), 1);
}

// The getter returns the value itself and has no separate status, so 0 for a wrong or null record
// can't be told from a stored 0.
TEST(DriverOnlyRecords, PaperValueIsTheFirstWordAfterThePairs) {
  const DddPaperRecord paper = PaperRecord();
  const DddListRecord source = ListRecord(kKindSourceList);
  EXPECT_EQ(ddd_GetPaperValue(&paper), 0x0BEE);
  EXPECT_EQ(ddd_GetPaperValue(&source), 0);
  EXPECT_EQ(ddd_GetPaperValue(nullptr), 0);
}

TEST(DriverOnlyRecords, PaperFourthPairFromFormat512) {
  const DddPaperRecord paper = PaperRecord();
  const DddListRecord source = ListRecord(kKindSourceList);
  {
    FormatNumber format(512);
    BYTE b = 0;
    DddPoint second, first;
    // The outputs come in reverse order of the fields: fourthB (30, 40) goes to the third argument
    // and fourthA (10, 20) to the last. Swapping the two pointers would still compile.
    ASSERT_EQ(ddd_GetPaperFourthPair(&paper, &b, &second, &first), 0);
    EXPECT_EQ(b, 0x7E);
    EXPECT_EQ(second.x, 30);
    EXPECT_EQ(second.y, 40);
    EXPECT_EQ(first.x, 10);
    EXPECT_EQ(first.y, 20);
    EXPECT_EQ(ddd_GetPaperFourthPair(&source, &b, &second, &first), 1);
    EXPECT_EQ(ddd_GetPaperFourthPair(nullptr, &b, &second, &first), 1);
    // Each output is required; one null pointer is enough to refuse the call although the other
    // two could be filled.
    EXPECT_EQ(ddd_GetPaperFourthPair(&paper, nullptr, &second, &first), 1);
    EXPECT_EQ(ddd_GetPaperFourthPair(&paper, &b, nullptr, &first), 1);
    EXPECT_EQ(ddd_GetPaperFourthPair(&paper, &b, &second, nullptr), 1);
  }
  FormatNumber format(511);
  BYTE b = 0;
  DddPoint second, first;
  EXPECT_EQ(ddd_GetPaperFourthPair(&paper, &b, &second, &first), 1);
  EXPECT_EQ(b, 0);
}

// The data block's size is known from the record itself, also when a load
// without `full` skipped the block.
TEST(DriverOnlyRecords, FontRecordSizeWithAndWithoutTheBlock) {
  const std::string path = std::string(TARN_BINARY_DIR) + "/testdata/models/VTQ820D.DDD";
  DddContext* model = ddd_OpenContextForFile(WinPath(path).c_str());
  ASSERT_NE(model, nullptr);
  DddRecord* full = nullptr;
  DddRecord* header = nullptr;
  // The first argument is the `full` switch: 1 loads the data block with the record, 0 only the
  // record. The same font is loaded both ways, so the block's real size can check the size
  // reported without it.
  ASSERT_EQ(ddd_LoadRecord(1, &model->primary, &model->shared, kKindFont, 1, &full), kDddOk);
  ASSERT_EQ(ddd_LoadRecord(0, &model->primary, &model->shared, kKindFont, 1, &header), kDddOk);
  DWORD bytes = 0;
  ASSERT_NE(ddd_GetFontData(full, &bytes), nullptr);
  EXPECT_GT(bytes, 0u);
  EXPECT_EQ(txt_FontRecordSize(full), bytes);
  EXPECT_EQ(ddd_GetFontData(header, nullptr), nullptr);
  EXPECT_EQ(txt_FontRecordSize(header), bytes);
  // Both records came from this context, so they are freed before it is closed.
  ddd_FreeRecordOfType(&full, kKindFont);
  ddd_FreeRecordOfType(&header, kKindFont);
  ddd_CloseContext(model);

  const DddPaperRecord paper = PaperRecord();
  EXPECT_EQ(txt_FontRecordSize(&paper), 0u);
  EXPECT_EQ(txt_FontRecordSize(nullptr), 0u);
}

TEST(DriverOnlyProcess, ComComponentIsAlwaysAbsent) {
  DddFile file;
  struct Case {
    DddFile* model;
    bool withOut;
    int result;
  };
  // Result 1 needs both a model and an output. The output is set to 0 even when the model is null;
  // without an output, `present` keeps its 7.
  for (const Case& c : {Case{&file, true, 1}, Case{nullptr, true, 0}, Case{&file, false, 0}}) {
    int present = 7;
    EXPECT_EQ(utl_CheckComComponentNone(c.model, c.withOut ? &present : nullptr), c.result);
    EXPECT_EQ(present, c.withOut ? 0 : 7);
  }
}

TEST(DriverOnlyMemory, ReallocKeepsThePrefixAndZeroFills) {
  struct Case {
    SIZE_T oldSize, newSize;
  };
  for (const Case& c : {Case{8, 16}, Case{16, 8}, Case{8, 8}, Case{0, 4}, Case{8, 0}}) {
    // A case with old size 0 still gets a one-byte block, so it passes a real pointer with nothing
    // to keep, unlike the null pointer tried after the loop.
    auto* old = static_cast<BYTE*>(GlobalAlloc(GPTR, c.oldSize == 0 ? 1 : c.oldSize));
    ASSERT_NE(old, nullptr);
    for (SIZE_T i = 0; i < c.oldSize; ++i) old[i] = static_cast<BYTE>(0xA0 + i);
    auto* fresh = static_cast<BYTE*>(utl_ReallocGlobal(old, c.oldSize, c.newSize));
    ASSERT_NE(fresh, nullptr) << c.oldSize << "->" << c.newSize;
    // The allocator may round a block up, so its size is only required to be no smaller than
    // asked.
    EXPECT_GE(utl_GlobalBufferSize(fresh), c.newSize);
    // For 8->16, bytes 0 to 7 must be 0xA0 to 0xA7 and bytes 8 to 15 zero; for 16->8 only the
    // first eight are compared.
    for (SIZE_T i = 0; i < c.newSize; ++i)
      EXPECT_EQ(fresh[i], i < c.oldSize ? static_cast<BYTE>(0xA0 + i) : 0) << c.oldSize << "->" << c.newSize << " @" << i;
    // Only the returned block is freed here: after a successful call the old pointer is no longer
    // the caller's.
    GlobalFree(fresh);
  }
  // Without an old block it is a plain zero-filled allocation.
  auto* plain = static_cast<BYTE*>(utl_ReallocGlobal(nullptr, 32, 4));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(std::memcmp(plain, "\0\0\0\0", 4), 0);
  GlobalFree(plain);
}

// On failure the old block stays the caller's, untouched.
TEST(DriverOnlyMemory, ReallocFailureKeepsTheOldBlock) {
  auto* old = static_cast<BYTE*>(GlobalAlloc(GPTR, 4));
  ASSERT_NE(old, nullptr);
  std::memcpy(old, "abcd", 4);
  // Half of the largest SIZE_T is more than can be allocated, so this reliably takes the failure
  // path.
  EXPECT_EQ(utl_ReallocGlobal(old, 4, ~SIZE_T(0) / 2), nullptr);
  EXPECT_EQ(std::memcmp(old, "abcd", 4), 0);
  EXPECT_GE(utl_GlobalBufferSize(old), 4u);
  GlobalFree(old);
}

TEST(DriverOnlyTexts, CopyWideBoundedTerminatesAndZeroFills) {
  struct Case {
    const char16_t* source;
    int n;
    // The expected texts are built with an explicit length, because a literal alone would end at
    // its first zero and the fill would go unchecked.
    std::u16string expected;  // all n characters after the copy
  };
  // The limit n includes the terminator: "abcdef" with n = 4 leaves "abc" and a zero. A shorter
  // source is padded with zeros up to n, and a null source counts as empty.
  const Case cases[] = {
      {u"abc", 6, std::u16string(u"abc\0\0\0", 6)},
      {u"abcdef", 4, std::u16string(u"abc\0", 4)},
      {u"abc", 4, std::u16string(u"abc\0", 4)},
      {u"abc", 1, std::u16string(1, u'\0')},
      {u"", 3, std::u16string(3, u'\0')},
      {nullptr, 3, std::u16string(3, u'\0')},
  };
  for (const Case& c : cases) {
    std::u16string buffer(8, u'#');
    EXPECT_EQ(utl_CopyWideBounded(buffer.data(), c.source, c.n), buffer.data());
    EXPECT_EQ(buffer.substr(0, c.n), c.expected) << c.n;
    EXPECT_EQ(buffer.substr(c.n), std::u16string(8 - c.n, u'#')) << "nothing past n, n=" << c.n;
  }
  // With no room at all, not even a terminator is written, so the caller can't count on a
  // terminated buffer after such a call.
  for (int n : {0, -1}) {
    std::u16string buffer(4, u'#');
    utl_CopyWideBounded(buffer.data(), u"abc", n);
    EXPECT_EQ(buffer, u"####") << n;
  }
}

TEST(DriverOnlyTexts, AnsiToWideBytesCountsBytes) {
  struct Case {
    const char* what;
    const char* text;
    int length;
    int size;
    int result;
    int written;
    std::u16string expected;
  };
  // Sizes and the written count are in bytes, the text length in characters, with -1 for the whole
  // text and its terminator. So "abc" with -1 is 4 characters and 8 bytes. Size 0 only measures,
  // while size 1 is refused because it holds no whole character.
  const Case cases[] = {
      {"with terminator", "abc", -1, 16, 1, 8, std::u16string(u"abc\0", 4)},
      {"counted", "abcdef", 3, 16, 1, 6, u"abc"},
      {"exact room", "abc", 3, 6, 1, 6, u"abc"},
      {"measures", "abc", -1, 0, 1, 8, u""},
      {"no room", "abcdef", 6, 4, 0, 0, u""},
      {"odd size rounds down", "ab", 2, 5, 1, 4, u"ab"},
      {"room for no character", "a", 1, 1, 0, 0, u""},
      {"no text", nullptr, -1, 16, 0, 0, u""},
      {"negative size", "a", 1, -2, 0, 0, u""},
  };
  for (const Case& c : cases) {
    WCHAR buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    int written = -1;
    EXPECT_EQ(utl_AnsiToWideBytes(buffer, c.size, &written, c.text, c.length), c.result) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(std::u16string(buffer, c.expected.size()), c.expected) << c.what;
    // The room is the number of whole characters in the size, 2 for a size of 5, and the buffer
    // past it must keep its marker. What a refused call leaves inside the room is not checked.
    const std::size_t room = c.size > 0 ? static_cast<std::size_t>(c.size) / 2 : 0;
    for (std::size_t i = room; i < 8; ++i) EXPECT_EQ(buffer[i], u'#') << c.what << " @" << i;
  }
  int written = -1;
  // The count output is required even when only measuring, and a null buffer is accepted only with
  // size 0.
  EXPECT_EQ(utl_AnsiToWideBytes(nullptr, 0, nullptr, "abc", -1), 0);
  EXPECT_EQ(utl_AnsiToWideBytes(nullptr, 8, &written, "abc", -1), 0);
  EXPECT_EQ(written, 0);
}

TEST(DriverOnlyTexts, AnsiToWideNLimitsAndTerminates) {
  struct Case {
    const char* text;
    int n;
    int result;
    std::u16string expected;  // the characters written, terminator included
  };
  // Here n includes the terminator too, but zero or less means no limit, so the target must then
  // hold the whole text. The result counts the terminator: "abcdef" with n = 4 gives "abc" and 4.
  const Case cases[] = {
      {"abcdef", 0, 7, std::u16string(u"abcdef\0", 7)},
      {"abcdef", -5, 7, std::u16string(u"abcdef\0", 7)},
      {"abcdef", 4, 4, std::u16string(u"abc\0", 4)},
      {"abc", 4, 4, std::u16string(u"abc\0", 4)},
      {"abc", 10, 4, std::u16string(u"abc\0", 4)},
      {"abc", 1, 1, std::u16string(1, u'\0')},
      {"", 3, 1, std::u16string(1, u'\0')},
      {"", 0, 1, std::u16string(1, u'\0')},
      {nullptr, 3, 1, std::u16string(1, u'\0')},
  };
  for (const Case& c : cases) {
    WCHAR buffer[12];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const std::string what = std::string(c.text ? c.text : "(null)") + " n=" + std::to_string(c.n);
    EXPECT_EQ(txt_AnsiToWideN(buffer, c.text, c.n), c.result) << what;
    EXPECT_EQ(std::u16string(buffer, c.expected.size()), c.expected) << what;
    // Unlike utl_CopyWideBounded, this helper does not pad: everything after the terminator keeps
    // its marker.
    for (std::size_t i = c.expected.size(); i < 12; ++i) EXPECT_EQ(buffer[i], u'#') << what << " @" << i;
  }
  EXPECT_EQ(txt_AnsiToWideN(nullptr, "abc", 4), 0);
}

TEST(DriverOnlyDevmode, CopiesOnlyTheDevicePart) {
  const std::size_t total = tarndm::kDocumentPartSize + tarndm::kDevicePartSize;
  ASSERT_EQ(tarndm::kDocumentPartSize, 1604u);
  ASSERT_EQ(tarndm::kDevicePartSize, 4292u);
  std::vector<BYTE> source(total + 8), target(total + 8, 0xEE);
  // The pattern repeats only every 256 bytes, so a copy from a wrong offset shows. The device part
  // starts with 0xDD at offset 1604, while source[0] is 1.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<BYTE>(i * 7 + 1);
  ASSERT_TRUE(dm_CopyDevicePart(target.data(), source.data()));
  for (std::size_t i = 0; i < target.size(); ++i) {
    // The device part is bytes 1604 up to but not including 5896. Both the document part before it
    // and the 8 spare bytes after it must keep 0xEE.
    const bool device = i >= tarndm::kDocumentPartSize && i < total;
    ASSERT_EQ(target[i], device ? source[i] : 0xEE) << i;
  }
  EXPECT_FALSE(dm_CopyDevicePart(nullptr, source.data()));
  EXPECT_FALSE(dm_CopyDevicePart(target.data(), nullptr));
}

// The document-monitor client stand-in, found through the registry, records
// its calls under the test root.
class DriverOnlyMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    // KEY_WOW64_32KEY selects the 32-bit view of the registry. A client registered in the other
    // view would be a different key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kOvmClientKey, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string home = WinPath(std::string(TARN_MODULE_DIR) + "/libtarnovm.so");
    const std::u16string api = WinPath(std::string(TARN_MODULE_DIR)) + u"\\tarnovm.dll";
    RegSetValueExW(key, u"", 0, REG_SZ, reinterpret_cast<const BYTE*>(home.c_str()),
                   static_cast<DWORD>((home.size() + 1) * 2));
    RegSetValueExW(key, u"OvmApi", 0, REG_SZ, reinterpret_cast<const BYTE*>(api.c_str()),
                   static_cast<DWORD>((api.size() + 1) * 2));
    RegCloseKey(key);
  }
  std::string Calls() const { return tarn::testing::ReadTextFile(root_.path() + "/ovm_calls.txt"); }
  // As a member it is constructed before SetUp and destroyed after the test body, so the call log
  // can still be read at the end of a test.
  tarn::testing::TempRoot root_;
};

TEST_F(DriverOnlyMonitor, ReleasesWithoutExecuting) {
  HANDLE job = ovm_Acquire(0);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(ovm_ReleaseOnly(job), kOvmOk);
  // The whole log is compared, so any call between acquiring and releasing, such as an execution,
  // would fail the test.
  EXPECT_EQ(Calls(), "InitializePellic 0\nUnInitializePellic ok\n");
}

TEST_F(DriverOnlyMonitor, ReportsAMissingHandleAndAFailedRelease) {
  EXPECT_EQ(ovm_ReleaseOnly(nullptr), kOvmMissingArgument);
  // The missing handle is refused before the client is reached, so nothing is logged. The unknown
  // handle below does reach it and is logged as "bad".
  EXPECT_EQ(Calls(), "");
  HANDLE job = ovm_Acquire(0);
  ASSERT_NE(job, nullptr);
  // A handle the client does not know is not released.
  EXPECT_EQ(ovm_ReleaseOnly(reinterpret_cast<HANDLE>(std::uintptr_t{0xBAD})), kOvmClientFailed);
  EXPECT_EQ(Calls(), "InitializePellic 0\nUnInitializePellic bad\n");
  (void)job;  // the failed release above already dropped the client's load
}

}  // namespace
