/*
 * Covers the helpers that build texts, paths, file names and message boxes, the coding of stored
 * strings, and the probe for a COM component. The formatting tests call plain functions; the
 * others use a fixture with a temporary root and a message box recorder on top of the shared core
 * set-up. What the helpers find among the string resources depends on the selector in force, so
 * tests switch selectors midway to get another language or a missing string. The code page, the
 * registered COM classes and the selector belong to the whole process and are put back after each
 * test.
 */
#include "tarncore/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "support/core_test_support.h"
#include "tarncore/utils.h"
#include "tarndm/scrambler.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"

namespace {

// Formats into a buffer filled with '#', so characters the call did not write show up in the
// comparison. The capacity counts the NUL and must not exceed the 128 of the buffer.
std::u16string Fmt(std::size_t capacity, const char16_t* format, std::initializer_list<tarncore::FormatArg> args) {
  WCHAR out[128];
  std::fill(std::begin(out), std::end(out), u'#');
  const int n = utl_FormatPositionalV(out, capacity, format, std::span<const tarncore::FormatArg>(args.begin(), args.size()));
  // With no capacity not even a NUL is written. The buffer is then '#' throughout, and reading it
  // as a string would run past its end.
  const std::u16string s = capacity == 0 ? std::u16string() : std::u16string(out);
  // The return value counts the characters without the NUL.
  EXPECT_EQ(static_cast<std::size_t>(n), s.size());
  return s;
}

TEST(PositionalFormat, Placeholders) {
  EXPECT_EQ(Fmt(100, u"%2s-%1s", {u"A", u"B"}), u"B-A");
  // A capital letter uses up its argument but prints nothing, so only "A" is left. Translators can
  // drop an argument this way without moving the others.
  EXPECT_EQ(Fmt(100, u"%2S%1s", {u"A", u"B"}), u"A");
  // Placeholders without a number take the arguments in order.
  EXPECT_EQ(Fmt(100, u"%s and %s", {u"x", u"y"}), u"x and y");
  EXPECT_EQ(Fmt(100, u"%1s %3s", {u"A", u"B"}), u"A %3s");  // index 2 is not below the count of 2
  EXPECT_EQ(Fmt(100, u"100%%", {}), u"100%");
  EXPECT_EQ(Fmt(100, u"%d pages of %s", {12, u"doc"}), u"12 pages of doc");
  EXPECT_EQ(Fmt(100, u"%D%s", {5, u"text"}), u"text");
  EXPECT_EQ(Fmt(100, u"%1d/%2d", {-3, 2147483647}), u"-3/2147483647");
  EXPECT_EQ(Fmt(100, u"50% off %x", {}), u"50% off %x");
  EXPECT_EQ(Fmt(100, u"%s", {}), u"%s");  // no argument given
}

TEST(PositionalFormat, CapacitySkipsPiecesThatDoNotFit) {
  // Pieces go in whole or not at all. With room for 5 including the NUL, "abc" fits, "defg" would
  // make 7 characters and is left out, and "x" still fits as the fourth.
  EXPECT_EQ(Fmt(5, u"%s%s%s", {u"abc", u"defg", u"x"}), u"abcx");
  // Four characters and the NUL need 5, so nothing of the text is kept.
  EXPECT_EQ(Fmt(4, u"abcd", {}), u"");
  EXPECT_EQ(Fmt(0, u"abc", {}), u"");  // nothing is written without room
}

TEST(PositionalFormat, MistranslatedFormatCannotMisreadArguments) {
  // A translation that asks for a number where a text was passed (and the
  // other way round) shows the placeholder instead of reading the argument.
  EXPECT_EQ(Fmt(100, u"%1d of %2s", {u"text", 7}), u"%1d of %2s");
  EXPECT_EQ(Fmt(100, u"%s|%d", {u"ok", u"not a number"}), u"ok|%d");
}

TEST(PositionalFormat, ParseLimits) {
  tarncore::FormatPiece pieces[tarncore::kMaxFormatPieces];
  int args = 0;
  // The six pieces are "ab", %1s, "c", "%", "d" and %S. Numbers in the format count from 1 and the
  // stored index from 0, so %1s has index 0; %S has no number and takes the next one, 1.
  EXPECT_EQ(utl_ParseFormat(u"ab%1sc%%d%S", pieces, &args), 6);
  EXPECT_EQ(args, 2);
  EXPECT_EQ(pieces[0].length, 2);
  EXPECT_EQ(pieces[1].kind, 1);
  EXPECT_EQ(pieces[1].index, 0);
  EXPECT_TRUE(pieces[1].print);
  EXPECT_EQ(pieces[3].length, 1);  // "%%" prints one '%'
  EXPECT_EQ(pieces[5].index, 1);
  EXPECT_FALSE(pieces[5].print);
  // Thirty placeholders: only the first nineteen pieces can be placeholders.
  std::u16string many;
  for (int i = 0; i < 30; ++i) many += u"%s";
  // Nineteen placeholders use 38 of the 60 characters. The other 22 become one last piece of plain
  // text, which keeps the count at 20.
  EXPECT_EQ(utl_ParseFormat(many.c_str(), pieces, &args), 20);
  EXPECT_EQ(args, 19);
  EXPECT_EQ(pieces[19].kind, 0);
  EXPECT_EQ(pieces[19].length, 22);
}

class Messages : public coretest::CoreTest {
 protected:
  void TearDown() override {
    // The probe test registers a function that refers to its own local variables. These are gone
    // once the test body returns, so the class must not stay registered for later tests.
    tarnplat::UnregisterAllComClasses();
    tarn_SetAnsiCodePage(0);
    CoreTest::TearDown();
  }
  // Members are destroyed after TearDown has run, so the temporary root still exists while the
  // base class cleans up.
  tarn::testing::TempRoot root_;
  tarn::testing::MessageBoxRecorder boxes_;
};

TEST_F(Messages, MessageBoxFollowsRightToLeftLanguage) {
  // The answers are used in order: the first box returns IDYES and the second IDNO.
  tarnplat::PushMessageBoxAnswers({IDYES, IDNO});
  EXPECT_EQ(utl_MessageBox(nullptr, u"Text", u"Caption", MB_YESNO), IDYES);
  coretest::UseSelector("sel_1037");
  EXPECT_EQ(utl_MessageBox(nullptr, u"Text", u"Caption", MB_YESNO), IDNO);
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].type, static_cast<UINT>(MB_YESNO));
  // The flags for right-to-left text are added to the caller's MB_YESNO and do not replace it.
  EXPECT_EQ(log[1].type, static_cast<UINT>(MB_YESNO | MB_RTLREADING | MB_RIGHT));
  EXPECT_EQ(log[1].text, u"Text");
}

TEST_F(Messages, SharedDocumentsPaths) {
  WCHAR path[MAX_PATH + 1] = {};
  ASSERT_EQ(utl_GetSharedDocumentsPath(0, path, MAX_PATH + 1), 1);
  WCHAR common[MAX_PATH + 1] = {};
  // The test asks the platform for the same folder, because the helper builds on it and uses plain
  // "C:" when it can't be had.
  const bool haveCommon = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, 0, common));
  const std::u16string base = haveCommon ? std::u16string(common) : std::u16string(u"C:");
  EXPECT_EQ(std::u16string(path), base + u"\\Tarn Test");
  // The empty first entry lets the kinds 1 to 3 index the array directly.
  const char16_t* sub[] = {u"", u"\\Forms", u"\\Favourites", u"\\Phone Books"};
  for (int kind = 1; kind <= 3; ++kind) {
    ASSERT_EQ(utl_GetSharedDocumentsPath(kind, path, MAX_PATH + 1), 1);
    EXPECT_EQ(std::u16string(path), base + u"\\Tarn Test" + sub[kind]);
  }
  EXPECT_EQ(utl_GetSharedDocumentsPath(4, path, MAX_PATH + 1), 0);
  // "\Tarn Test" and "\Forms" add 10 and 6 characters to the base, so room for 5 more is too
  // little. The call reports 0 and does not hand out a shortened path.
  EXPECT_EQ(utl_GetSharedDocumentsPath(1, path, base.size() + 5), 0);  // too small
  WCHAR* dup = utl_DupSharedFolderPath();
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::u16string(dup), base + u"\\Tarn Test\\Forms\\");
  // The copy belongs to the caller, who frees it with GlobalFree. Unlike the kind 1 path above, it
  // ends in a backslash.
  GlobalFree(dup);
  // Without the resource strings there is no path.
  coretest::UseSelector("sel_1025");
  EXPECT_EQ(utl_GetSharedDocumentsPath(0, path, MAX_PATH + 1), 0);
  EXPECT_EQ(utl_DupSharedFolderPath(), nullptr);
}

TEST_F(Messages, AppendResourcePathPart) {
  WCHAR path[MAX_PATH + 1] = u"C:";
  // The room left is both input and output: the backslash and "Tarn Test" take 10 of the 12, and 2
  // remain for the next part.
  int remaining = 12;
  EXPECT_EQ(utl_AppendResourcePathPart(path, 9374, &remaining), 1);  // "Tarn Test": 10 < 12
  EXPECT_EQ(std::u16string(path), u"C:\\Tarn Test");
  EXPECT_EQ(remaining, 2);
  EXPECT_EQ(utl_AppendResourcePathPart(path, 9377, &remaining), 0);
  EXPECT_EQ(utl_AppendResourcePathPart(path, 0, &remaining), 0);
  // Raised so that the missing string, and not a lack of room, is what makes the next call fail. A
  // failed call leaves the count alone.
  remaining = 100;
  EXPECT_EQ(utl_AppendResourcePathPart(path, 4242, &remaining), 0);
  EXPECT_EQ(remaining, 100);
}

TEST_F(Messages, TempFileNames) {
  WCHAR name[MAX_PATH + 1] = {};
  ASSERT_EQ(utl_MakeTempFileName(name, nullptr), 1);
  const std::u16string made(name);
  EXPECT_NE(made.find(u"QVP"), std::u16string::npos);
  // The file already exists on disk when the call returns; the name is more than a proposal.
  EXPECT_NE(GetFileAttributesW(name), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(utl_MakeTempFileName(name, u"ABC"), 1);
  EXPECT_NE(std::u16string(name).find(u"ABC"), std::u16string::npos);
  EXPECT_NE(std::u16string(name), made);
  EXPECT_EQ(utl_MakeTempFileName(nullptr, nullptr), 0);
}

TEST_F(Messages, TempFileNameFailsWhenNoLocationWorks) {
  // The data directory is a plain file (so nothing under C: can be made) and
  // the current directory is gone.
  const std::string blocked = root_.path() + "/blocked";
  std::ofstream(blocked) << "x";
  // Every change of the root is followed by a platform reset, so that the new value is taken up.
  setenv("TARN_ROOT", blocked.c_str(), 1);
  tarn_ResetPlatform();
  // Fetched while the current directory still exists, since asking for it after the removal below
  // would fail.
  const std::filesystem::path oldCwd = std::filesystem::current_path();
  const std::string gone = root_.path() + "/gone";
  std::filesystem::create_directories(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  std::filesystem::remove(gone);
  WCHAR name[MAX_PATH + 1];
  std::fill(std::begin(name), std::end(name), u'#');
  // Kept in a variable so that the directory and the root are put back before any check runs.
  const int result = utl_MakeTempFileName(name, nullptr);
  std::filesystem::current_path(oldCwd);
  setenv("TARN_ROOT", root_.path().c_str(), 1);
  tarn_ResetPlatform();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(name[0], 0);  // no fixed fallback name handed out
}

TEST_F(Messages, CustomPaperNames) {
  WCHAR out[64];
  // The index counts from 0 and the name from 1. The digits at the end of the resource string give
  // way to index + 1, so index 19 turns "Custom 2" into "Custom 20".
  ASSERT_EQ(utl_FormatCustomPaperName(0, out, 64), 1);
  EXPECT_EQ(std::u16string(out), u"Custom 1");  // "Custom 2" loses its digits, keeps the blank
  ASSERT_EQ(utl_FormatCustomPaperName(19, out, 64), 1);
  EXPECT_EQ(std::u16string(out), u"Custom 20");
  coretest::UseSelector("sel_1025");  // a resource file without string 16
  // Without the resource string a built-in "Custom" is used, which has no blank before the number.
  ASSERT_EQ(utl_FormatCustomPaperName(0, out, 64), 1);
  EXPECT_EQ(std::u16string(out), u"Custom1");
  coretest::UseSelector("sel_empty");  // string 16 is "Paper"
  ASSERT_EQ(utl_FormatCustomPaperName(2, out, 64), 1);
  EXPECT_EQ(std::u16string(out), u"Paper3");
  // Room for 4 holds three characters and the NUL. The name is cut, number and all, and the call
  // still reports 1.
  ASSERT_EQ(utl_FormatCustomPaperName(2, out, 4), 1);
  EXPECT_EQ(std::u16string(out), u"Pap");
  EXPECT_EQ(utl_FormatCustomPaperName(0, nullptr, 64), 0);
}

TEST_F(Messages, StoredStringsRoundTrip) {
  for (UINT cp : {1252u, 932u}) {
    ASSERT_TRUE(tarn_SetAnsiCodePage(cp));
    // The text passes through ANSI bytes on its way, so each code page gets characters that it can
    // represent; others would not survive the round trip.
    const char16_t* plain = cp == 932 ? u"\u65e5\u672c pass" : u"p\u00e4ssword!";
    WCHAR* coded = nullptr;
    // A first argument of 1 codes the text and 0 decodes it. Both results are new blocks that the
    // caller frees with GlobalFree.
    ASSERT_EQ(utl_CodeStoredString(1, plain, &coded), 1) << cp;
    const std::u16string codedText(coded);
    EXPECT_EQ(codedText.find(u"pass"), std::u16string::npos);
    // The same form the data model stores: Base64 of the XOR-ed ANSI bytes.
    char* ansi = utl_WideToMultiByteNew(0, plain);
    std::string expected;
    ASSERT_TRUE(tarndm::ScrambleToBase64(ansi, &expected));
    GlobalFree(ansi);
    // Base64 consists of ASCII characters, so widening them one by one gives the same text.
    EXPECT_EQ(codedText, std::u16string(expected.begin(), expected.end()));
    WCHAR* decoded = nullptr;
    ASSERT_EQ(utl_CodeStoredString(0, coded, &decoded), 1);
    EXPECT_EQ(std::u16string(decoded), plain);
    GlobalFree(decoded);
    GlobalFree(coded);
  }
  WCHAR* out = reinterpret_cast<WCHAR*>(1);
  // An empty text is refused just like a null one, so callers have to deal with empty values
  // themselves.
  EXPECT_EQ(utl_CodeStoredString(1, u"", &out), 0);
  EXPECT_EQ(utl_CodeStoredString(1, nullptr, &out), 0);
  EXPECT_EQ(utl_CodeStoredString(1, u"x", nullptr), 0);
}

TEST_F(Messages, ScrambleCodes) {
  const std::uint8_t bytes[] = {'a', 'b', 'c'};
  char text[8] = {};
  std::int32_t n = 0;
  EXPECT_EQ(utl_ScrambleEncode(bytes, 3, text, &n, 8), 0);
  // Base64 turns each three bytes into four characters. The same input needs room for 4, which is
  // why a capacity of 3 fails further down.
  EXPECT_EQ(n, 4);
  std::uint8_t back[8] = {};
  std::int32_t m = 0;
  EXPECT_EQ(utl_ScrambleDecode(text, 4, back, &m, 8), 0);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "abc");
  EXPECT_EQ(utl_ScrambleEncode(bytes, 3, text, &n, 3), tarndm::kScrOutputTooSmall);
  EXPECT_EQ(utl_ScrambleEncode(nullptr, 3, text, &n, 8), tarndm::kScrNullArgument);
  EXPECT_EQ(utl_ScrambleEncode(bytes, 0, text, &n, 8), tarndm::kScrBadLength);
  EXPECT_EQ(utl_ScrambleDecode("YQ", 1, back, &m, 8), tarndm::kScrMalformed);  // a cut-short group
  // The first four characters are a full group, but two are left over without padding, and the
  // whole input is refused.
  EXPECT_EQ(utl_ScrambleDecode("YWJjZA", 6, back, &m, 8), tarndm::kScrMalformed);
}

// A stand-alone COM object that counts its releases. The reference counts it returns are fixed
// numbers and Release deletes nothing, because the object is a static one in the test below.
struct Probe : IUnknown {
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override {
    ++released;
    return 1;
  }
  int released = 0;
};

// The sample model compiled with its feature words replaced: bit 43 (word
// 1, bit 11) set or clear.
class ComProbeModel {
 public:
  ComProbeModel(const std::string& dir, const std::string& name, const std::string& words) {
    std::string source = tarn::testing::SampleModelSource();
    // The leading line break and the blank at the end tie the match to the start of a line and to
    // number 39 itself, not 390.
    const std::size_t at = source.find("\nsection 39 ");
    EXPECT_NE(at, std::string::npos);
    // The text from just after that line break up to the next one is replaced, so the line breaks
    // around it stay.
    if (at != std::string::npos) source.replace(at + 1, source.find('\n', at + 1) - at - 1, "section 39 " + words);
    std::string errors;
    const std::string out = dir + "/" + name + ".DDD";
    EXPECT_TRUE(tarn::testing::CompileModel(source, out, name + "F.DDD", &errors)) << errors;
    // The compiler works with host paths and the driver call with Windows ones; "/tmp/a.DDD"
    // becomes "Z:\tmp\a.DDD".
    std::u16string path = u"Z:";
    for (char c : out) path.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    EXPECT_EQ(ddd_OpenModelFiles(path.c_str(), &primary, &shared), 0);
  }
  ~ComProbeModel() { ddd_CloseFilePair(&primary, &shared); }
  DddFile primary, shared;
};

TEST_F(Messages, ComComponentProbe) {
  tarn::testing::TempRoot models;
  // Bit 11 is 0x800: it is set in 0xC83 and is the one bit clear in 0xFFFFF7FF. Since the second
  // model has every other bit set, no other bit can be what triggers the probe.
  ComProbeModel withBit(models.path(), "WITH43", "0x00000C83 0x00000001");
  ComProbeModel without(models.path(), "NO43", "0xFFFFF7FF 0xFFFFFFFF");
  int present = 0;
  // The return value says whether the question could be answered, and present holds the answer. A
  // class that is not registered is a valid "no", not an error.
  EXPECT_EQ(utl_CheckComComponent(&withBit.primary, &present), 1);
  EXPECT_EQ(present, 0);  // not registered
  static Probe probe;
  int calls = 0;
  tarnplat::RegisterComClass(tarncore::kProbeComponentClass, [&](IUnknown*, REFIID riid, void** ppv) {
    ++calls;
    if (riid != tarncore::kProbeComponentInterface) return E_NOINTERFACE;
    *ppv = &probe;
    return S_OK;
  });
  EXPECT_EQ(utl_CheckComComponent(&without.primary, &present), 1);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(calls, 0);  // not even tried
  EXPECT_EQ(utl_CheckComComponent(&withBit.primary, &present), 1);
  EXPECT_EQ(present, 1);
  // The probe must give back the reference it was handed, exactly once.
  EXPECT_EQ(probe.released, 1);
  EXPECT_EQ(utl_CheckComComponent(nullptr, &present), 0);
  EXPECT_EQ(utl_CheckComComponent(&withBit.primary, nullptr), 0);
}

// Every answer sets `present`, so a caller's earlier value never shows
// through as "the component exists".
TEST_F(Messages, ComComponentProbeAlwaysSetsPresent) {
  tarn::testing::TempRoot models;
  ComProbeModel withBit(models.path(), "WITH43", "0x00000C83 0x00000001");
  ComProbeModel without(models.path(), "NO43", "0xFFFFF7FF 0xFFFFFFFF");
  struct Case {
    const char* what;
    DddFile* model;
    int result;
  } cases[] = {
      {"probed, not registered", &withBit.primary, 1},
      {"not probed", &without.primary, 1},
      {"no model", nullptr, 0},
  };
  for (const auto& c : cases) {
    int present = 1;
    EXPECT_EQ(utl_CheckComComponent(c.model, &present), c.result) << c.what;
    EXPECT_EQ(present, 0) << c.what;
  }
}

}  // namespace
