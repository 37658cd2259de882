// The model compiler: what it writes, and the sources it refuses with the
// line that is wrong.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "model_fixture.h"

using namespace modeltest;
using namespace tarnmodel;

namespace {

const char kHead[] =
    "title \"t\"\n"              // 1
    "version \"T:1.0.0\"\n"      // 2
    "format 5632\n"              // 3
    "model \"M\"\n"              // 4
    "pair @p 1 2 3 4\n"          // 5
    "section 35 \"mod.jrq\"\n";  // 6

TEST(ModelCompiler, WritesHeaderSectionsAndDirectory) {
  ScratchDir dir;
  std::string src = std::string(kHead) + "shared \"S.DDD\"\nrecord icon shared\n  image \"0102\"\nend\n";
  CompileResult r = Compile(src, dir.file("M.DDD"));
  ASSERT_EQ(r.status, 0) << r.errors;
  Bytes b = ReadAll(dir.file("M.DDD"));
  ASSERT_GE(b.size(), 224u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 64)), "T:1.0.0");
  EXPECT_EQ(b[92], 0x00);  // 5632 = 0x1600, big-endian
  EXPECT_EQ(b[93], 0x00);
  EXPECT_EQ(b[94], 0x16);
  EXPECT_EQ(b[95], 0x00);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.data() + 160)), "S.DDD");
  // The directory follows the sections; section 0 holds their length.
  std::uint32_t dirAt = 228 + Le32(b, 224);
  ASSERT_LE(dirAt + 153, b.size());
  for (int slot = 0; slot < kKindCount; ++slot) {
    std::uint32_t x = Le32(b, dirAt + 6 + 7 * slot + 3);
    ASSERT_LE(x + 6, b.size());
  }
  ASSERT_TRUE(std::filesystem::exists(dir.file("S.DDD")));
  Bytes s = ReadAll(dir.file("S.DDD"));
  EXPECT_EQ(s[160], 0);  // the shared file names no further file
  // Icon index of the primary: one entry in the shared file (file byte 1).
  std::uint32_t iconIndex = Le32(b, dirAt + 6 + 7 * KindSlot(kKindIcon) + 3);
  EXPECT_EQ(Le16(b, iconIndex + 4), 1);
  EXPECT_EQ(b[iconIndex + 6], 1);
  std::uint32_t bodyAt = Le32(b, iconIndex + 9);
  EXPECT_EQ(Le16(s, bodyAt + 4), 1);      // the record ID in the shared file's body
  EXPECT_EQ(Le16(s, bodyAt + 6), 2);      // two icon bytes
  EXPECT_EQ(Le32(s, bodyAt), 2u + 2 + 2);  // size word: ID, count, bytes
}

struct BadSource {
  const char* body;  // appended after kHead (lines 7 on)
  int line;
  const char* message;
  const char* args;
};

// Each source is a case of its own (a run of the compiler each, a second or
// more in the sanitizer build), so that the program's shards share them out.
const BadSource kInconsistentSources[] = {
    {"frobnicate 1\n", 7, "unknown statement", ""},
    {"record gizmo\nend\n", 7, "unknown record kind", ""},
    {"record paper id 9\n  name \"A4\"\n  size @p\n  range @p\nend\n", 7, "needs 'margins'", ""},
    {"record paper id 9\n  name \"A4\"\n  size @nowhere\n  range @p\n  margins @p\nend\n", 9, "unknown label", ""},
    {"record paper id 9\n  name \"A4\"\n  size 77\n  range @p\n  margins @p\nend\n", 9, "no pair record with ID 77", ""},
    {"record paper id 9\n  colour 3\nend\n", 8, "not a field of a paper record", ""},
    {"record icon id 1\n  image \"00\"\nend\nrecord icon id 1\n  image \"00\"\nend\n", 10, "second icon record with ID 1", ""},
    {"record option @a\n  value u16 1\nend\nrecord option id 5\n  value u16 2\nend\n", 10, "must have ID 2", ""},
    {"record option @a\n  value u16 1\nend\nrecord setting id 8\n  default 2\n  option @a\nend\n", 11,
     "default option 2", ""},
    {"record setting id 8\n  option @p\nend\n", 8, "expected a option record", ""},
    {"record option @a\n  value raw 10 \"0102\"\nend\n", 8, "4 bytes long, not 2", ""},
    {"record option @a\n  value bool 2\nend\n", 8, "out of range", ""},
    {"record option @a\n  value u16 70000\nend\n", 8, "out of range", ""},
    {"record option @a\n  name res:2:5\nend\n", 8, "selector 2 names no item of section 35", ""},
    {"record option @a\n  name \"unclosed\nend\n", 8, "not closed", ""},
    {"record option @a\n  name \"\xE6\x97\xA5\"\nend\n", 8, "cannot be written in code page 1252", ""},
    {"record group id 1\n  name \"g\"\nend\n", 7, "need format 512", "--format 511"},
    {"record constraint\n  trigger 8 eq u16 1\n  when 8 eq u16 2 join sideways\nend\n", 9, "not a number", ""},
    {"record constraint\n  flags 1\nend\n", 7, "needs 'trigger'", ""},
    {"record setting id 8\n  constraint 3\nend\n", 8, "position of a constraint record", ""},
    {"record placed-picture\n  picture 4\nend\n", 8, "no picture record with ID 4", ""},
    {"record value-list\n  type 3\n  size 4\nend\n", 9, "are 2 bytes long", ""},
    {"section 4 1 2\n", 7, "exactly one item", ""},
    {"section 5 256\n", 7, "out of range", ""},
    {"section 1 9\n", 7, "names picture 9", ""},
    {"section 35 \"again.jrq\"\n", 7, "given twice", ""},
    {"record picture id 1\n  width 4\n  height 4\n  format 3\nend\n", 10, "out of range", ""},
    {"record option @a\n  value u16 1\n", 7, "not closed with 'end'", ""},
    {"record font id 1\n  name \"F\"\n  device id \"10\"\nend\n", 7, "needs 'device face'", ""},
    {"record font id 1\n  name \"F\"\n  device face \"F\"\nend\n", 7, "needs 'device id'", ""},
    {"record font id 1\n  device face \"F\"\n  device id \"1G\"\nend\n", 9, "hexadecimal", ""},
    {"record font id 1\n  device face \"F\"\n  device id \"1\"\n  device chars 65 66 65 65\n"
     "  device widths 500\nend\n",
     7, "widths cover first to last character: 2 widths, not 1", ""},
    {"record font id 1\n  device face \"F\"\n  device colour 3\nend\n", 9, "not a device-font field", ""},
    {"record font id 1\n  device face \"F\"\n  device weight 400\n  device weight 700\nend\n", 10,
     "given twice", ""},
    {"record font id 1\n  device face \"F\"\n  device id \"1\"\n  data 0102\nend\n", 10, "not both", ""},
    {"record font id 1\n  device face \"F\"\n  device id \"1\"\n  device chars 66 65 65 65\nend\n", 10,
     "first character above the last", ""},
};

class InconsistentSource : public ::testing::TestWithParam<BadSource> {};

TEST_P(InconsistentSource, IsRefusedNamingTheLine) {
  const BadSource& c = GetParam();
  ScratchDir dir;
  std::string src = std::string(kHead) + c.body;
  CompileResult r = Compile(src, dir.file("M.DDD"), c.args);
  EXPECT_NE(r.status, 0) << c.body;
  std::string where = ".mdl:";
  where += std::to_string(c.line);
  where += ": ";
  EXPECT_NE(r.errors.find(where), std::string::npos) << c.body << "\n got: " << r.errors;
  EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.body << "\n got: " << r.errors;
  EXPECT_FALSE(std::filesystem::exists(dir.file("M.DDD"))) << c.body;
}

INSTANTIATE_TEST_SUITE_P(ModelCompiler, InconsistentSource, ::testing::ValuesIn(kInconsistentSources));

TEST(ModelCompiler, RefusesBadHeaders) {
  struct Case {
    const char* src;
    int line;
    const char* message;
  } cases[] = {
      {"title \"t\"\nversion \"T:256.0.0\"\nformat 1\nmodel \"M\"\n", 2, "version text"},
      {"title \"t\"\nversion \"T:1.2\"\nformat 1\nmodel \"M\"\n", 2, "version text"},
      {"title \"t\"\nversion \"T:1.2.3\"\nmodel \"M\"\n", 1, "no 'format'"},
      {"title \"t\"\nversion \"T:1.2.3\"\nformat 1\nmodel \"0123456789012345678901234567890123456789012345678901234567890123\"\n",
       4, "longer than 63"},
      {"title \"t\"\nversion \"T:1.2.3\"\nformat 1\nmodel \"M\"\nshared \"..\\\\x.DDD\"\n", 5, "plain file name"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    CompileResult r = Compile(c.src, dir.file("M.DDD"));
    EXPECT_NE(r.status, 0) << c.src;
    std::string where = ":";
    where += std::to_string(c.line);
    where += ": ";
    EXPECT_NE(r.errors.find(where), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
  }
}

// Sources the reader could not use as written: the compiler refuses them
// (status not 0, the reason on stderr, nothing written).
TEST(ModelCompiler, RefusesWhatTheReaderWouldRefuse) {
  const std::string head = "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\n";  // lines 1-4
  const std::string sharedList =
      "shared \"S.DDD\"\n"                                                      // 5
      "record value-list @v shared\n  type 3\n  element 1 2\nend\n"           // 6-9
      "record setting id 8\n  option @o\nend\n";                              // 10-12
  auto option = [](const std::string& value) {                                // 13-
    return "record option @o\n  value " + value + "\nend\n";
  };
  auto longText = [](std::size_t chars, const std::string& one) {
    std::string t = "text \"";
    for (std::size_t i = 0; i < chars; ++i) t += one;
    return t + "\"";
  };
  struct Case {
    std::string src;
    const char* args;
    const char* where;  // "FILE:LINE: " of the source, or the tool's own prefix for options
    const char* message;
  } cases[] = {
      {head + "section 35 \"..\\\\x.jrq\"\n", "", ".mdl:5: ", "must be a plain file name"},
      {head + "section 35 \"ok.jrq\" \"sub/x.jrq\"\n", "", ".mdl:5: ", "\"sub/x.jrq\" in section 35"},
      {head + "section 35 \"C:x.jrq\"\n", "", ".mdl:5: ", "must be a plain file name"},
      {head + "section 35 \"..\"\n", "", ".mdl:5: ", "must be a plain file name"},
      {head + "shared \"..\"\n", "", ".mdl:5: ", "plain file name"},
      {head + sharedList + option("vlist @v"), "", ".mdl:14: ", "value list kept in the shared file"},
      {head + sharedList + option("vlist 1"), "", ".mdl:14: ", "value list kept in the shared file"},
      {head + option(longText(kMaxTextValueChars + 1, "A")), "", ".mdl:6: ", "at most 32766 characters, this one has 32767"},
      {head + option(longText(40000, "A")), "", ".mdl:6: ", "this one has 40000"},
      {head, "--format abc", "tarn-modelc: ", "--format: 'abc' is not a number"},
      {head, "--format 99999999999", "tarn-modelc: ", "--format: 99999999999 is out of range"},
      {head, "--format 0", "tarn-modelc: ", "--format: 0 is out of range"},
      {head, "--format 512x", "tarn-modelc: ", "is not a number"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    CompileResult r = Compile(c.src, dir.file("M.DDD"), c.args);
    const std::string what = c.src.substr(head.size(), 60) + " " + c.args;
    EXPECT_NE(r.status, 0) << what;
    EXPECT_NE(r.errors.find(c.where), std::string::npos) << what << "\n got: " << r.errors;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << what << "\n got: " << r.errors;
    EXPECT_FALSE(std::filesystem::exists(dir.file("M.DDD"))) << what;
  }
}

// The limits above are the reader's own: what lies just inside them is
// written and read back whole.
TEST(ModelCompiler, WritesWhatLiesJustInsideTheReadersLimits) {
  ScratchDir dir;
  std::string text;  // characters, not bytes, count: "é" is two bytes of the source, one character
  for (std::uint32_t i = 0; i < kMaxTextValueChars; ++i) text += "\xC3\xA9";
  const std::string src =
      "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\nshared \"S.DDD\"\n"
      "section 35 \"plain.jrq\"\n"
      "record value-list @v\n  type 3\n  element 1 2\nend\n"
      "record setting id 8\n  option @o @p\nend\n"
      "record option @o\n  value text \"" + text + "\"\nend\n"
      "record option @p\n  value vlist @v\nend\n";
  CompileResult r = Compile(src, dir.file("M.DDD"), "--format 0x1600");
  ASSERT_EQ(r.status, 0) << r.errors;
  OpenModel m(dir.file("M.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  EXPECT_EQ(m.primary.formatNumber, 0x1600u);
  void* value = nullptr;
  WORD type = 0;
  ASSERT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, 8, &value, &type), kDddOk);
  EXPECT_EQ(type, kValText);
  const auto* wide = static_cast<const WCHAR*>(value);
  EXPECT_EQ(std::char_traits<char16_t>::length(wide), kMaxTextValueChars);
  EXPECT_EQ(wide[0], u'\u00E9');
  ddd_FreeBuffer(value);
  DddOptionRecord* listed = Load<DddOptionRecord>(m, kKindOption, 2);
  ASSERT_NE(listed, nullptr);
  RecordHolder hold(listed);
  ASSERT_EQ(ddd_LoadRecordValues(&m.primary, &listed->value), kDddOk);
  EXPECT_EQ(listed->value.count, 2);
  // With --no-shared a list marked shared stays in the primary, so it may be named.
  ScratchDir single;
  std::string sharedList = "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\nshared \"S.DDD\"\n"
                           "record value-list @v shared\n  type 3\n  element 1\nend\n"
                           "record option @o\n  value vlist @v\nend\n";
  CompileResult one = Compile(sharedList, single.file("M.DDD"), "--no-shared");
  EXPECT_EQ(one.status, 0) << one.errors;
  // A shared file's name and no shared file at once is a wrong command line.
  ScratchDir both;
  CompileResult refused = Compile(sharedList, both.file("M.DDD"), "--shared-name X.DDD --no-shared");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.errors.find("--shared-name and --no-shared exclude each other"), std::string::npos)
      << refused.errors;
  EXPECT_FALSE(std::filesystem::exists(both.file("M.DDD")));
  EXPECT_FALSE(std::filesystem::exists(both.file("X.DDD")));
}

// Every escape of a quoted text stands for its character in the stored
// display text; an option's name and its description are parted by a
// carriage return.
TEST(ModelCompiler, TextEscapesStoreTheirCharacters) {
  ScratchDir dir;
  std::string src = kHead;
  src += "record option @o\n  name \"Secure print\\rKept\\tuntil \\\"released\\\"\\n\\\\\\x41\"\n";
  src += "  value u8 1\nend\n";
  CompileResult r = Compile(src, dir.file("M.DDD"));
  ASSERT_EQ(r.status, 0) << r.errors;
  OpenModel m(dir.file("M.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  DddOptionRecord* option = Load<DddOptionRecord>(m, kKindOption, 1);
  ASSERT_NE(option, nullptr);
  RecordHolder hold(option);
  ASSERT_NE(option->name.s, nullptr);
  EXPECT_EQ(std::u16string(option->name.s), u"Secure print\rKept\tuntil \"released\"\n\\A");
}

// The tables above run the compiler in the test's process; tarn-modelc is
// that compiler behind a command line. A few sources and command lines, run
// both ways, give the same exit status, the same messages and the same files
// (a model and its shared file, a refused source, wrong command lines, the
// sample itself).
TEST(ModelCompiler, TheToolAnswersAsItsCompiler) {
  const Bytes sample = ReadAll(std::string(TARN_MODEL_SOURCE_DIR) + "/vtq820d.mdl");
  struct Case {
    std::string src;
    std::string args;
    int status;
  } cases[] = {
      {std::string(kHead) + "shared \"S.DDD\"\nrecord icon shared\n  image \"0102\"\nend\n", "", 0},
      {std::string(sample.begin(), sample.end()), "--shared-name VTQ8FAM.DDD", 0},
      {std::string(sample.begin(), sample.end()), "--no-shared --format 511", 0},
      {std::string(kHead) + kInconsistentSources[0].body, "", 1},
      {kHead, "--format abc", 2},
      {kHead, "--shared-name X.DDD --no-shared", 2},
      // A code page this system cannot write, and a shared file that would
      // be the source: wrong command lines, before anything is compiled.
      {kHead, "--codepage 0", 2},
      {kHead, "--shared-name M.DDD.mdl", 2},
      {kHead, "--colour", 2},
  };
  // The files a run left in its folder, by name (the source and messages
  // aside), and its messages with the folder's path taken out.
  const auto outcome = [](const ScratchDir& dir, const CompileResult& r) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (name != "M.DDD.mdl") files[name] = ReadAll(entry.path().string());
    }
    std::string said = r.errors;
    for (std::size_t at; (at = said.find(dir.path())) != std::string::npos;) said.replace(at, dir.path().size(), "DIR");
    return std::make_pair(files, said);
  };
  for (const Case& c : cases) {
    const std::string what = c.src.substr(0, 40) + "... " + c.args;
    ScratchDir inProcess, byTool;
    const CompileResult own = Compile(c.src, inProcess.file("M.DDD"), c.args);
    const CompileResult tool = CompileByTool(c.src, byTool.file("M.DDD"), c.args);
    EXPECT_EQ(own.status, c.status) << what << "\n" << own.errors;
    EXPECT_EQ(tool.status, c.status) << what << "\n" << tool.errors;
    const auto ownOutcome = outcome(inProcess, own);
    const auto toolOutcome = outcome(byTool, tool);
    EXPECT_EQ(ownOutcome.second, toolOutcome.second) << what;
    EXPECT_EQ(c.status != 0, !ownOutcome.second.empty()) << what << "\n" << own.errors;
    EXPECT_EQ(ownOutcome.first == toolOutcome.first, true) << what;
    EXPECT_EQ(toolOutcome.first.count("M.DDD"), c.status == 0 ? 1u : 0u) << what;
  }
}

TEST(ModelCompiler, FormatGatesDropFieldsAndRecords) {
  // The same source at two formats: the lower one has no group record and
  // shorter paper records.
  Bytes hi = ReadAll(SamplePath("VTQ820D_F512.DDD"));
  Bytes lo = ReadAll(SamplePath("VTQ820D_F511.DDD"));
  ASSERT_FALSE(hi.empty());
  ASSERT_FALSE(lo.empty());
  EXPECT_LT(lo.size(), hi.size());
  OpenModel a(SamplePath("VTQ820D_F511.DDD"));
  ASSERT_EQ(a.rc, kDddOk);
  EXPECT_EQ(ddd_GetRecordCount(&a.primary, kKindGroup), 0);
  EXPECT_EQ(a.primary.formatNumber, 511u);
}

}  // namespace
