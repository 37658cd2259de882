// Initialisation files: reading and writing with the Win32 rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winprofile.h"

using namespace std::string_literals;

namespace {

// The expected texts and counts of the tests depend on this sample, so a key added to [General] or
// a new section also changes the list answers, such as 89 and 35. It mixes line ends on purpose:
// the first is CR LF, which decides the line ends of the whole file once it is rewritten, while
// the last two sections use bare LF.
const char kSample[] =
    "; settings of the test printer\r\n"
    "orphan=before any section\r\n"
    "[General]\r\n"
    "Name = Venspar TQ820\r\n"
    "Quoted = \"  spaced value  \"\r\n"
    "Single='x'\r\n"
    "Mismatch=\"abc'\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "Number = 42\r\n"
    "Negative=-7\r\n"
    "Hex=0x1F\r\n"
    "Junk=12abc\r\n"
    "Text=abc\r\n"
    "  ; Commented=1\r\n"
    "\tIndented = yes  \r\n"
    "Inline=a ; b\r\n"
    "\r\n"
    "[general]\r\n"
    "Name=Second copy\r\n"
    "Extra=only here\r\n"
    "[Log]\n"
    "Log=0x00000003\n"
    "[  Spaced Section  ]\n"
    "k = v\n";

// Gives each test its own drive_c tree with the sample at the place that kFile names the Windows
// way and Linux() the Linux way. A test changes the file through one name and checks it through
// the other; both must go on meaning the same file.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder comes first, because an ofstream creates a file but not the folders above it.
    std::filesystem::create_directories(root_.drive_c() + "/cfg");
    Write(kSample);
  }
  // The code page is set for the platform and not for the fixture, so a test that chose 932 or
  // 1252 must not leave it to the tests after it.
  void TearDown() override { tarn_SetAnsiCodePage(0); }

  // Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
  // the bytes are in the file before the next profile call opens it.
  void Write(const std::string& bytes, const std::string& linux = "") {
    std::ofstream(linux.empty() ? Linux() : linux, std::ios::binary) << bytes;
  }
  // A file that cannot be opened answers an empty string, just like an empty file; a test that
  // must tell the two apart has to ask the file system.
  std::string Read(const std::string& linux = "") {
    std::ifstream in(linux.empty() ? Linux() : linux, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Linux() const { return root_.drive_c() + "/cfg/tarnz.ini"; }

  // GetPrivateProfileStringW into a buffer of nSize characters: the
  // characters the call counted, plus what lies after them up to nSize.
  std::u16string Get(LPCWSTR app, LPCWSTR key, LPCWSTR def, DWORD nSize, DWORD* ret) {
    // The '#' fill shows which characters the call left alone: the key list of [Log] in a buffer
    // of 6 writes "Log" and two NULs, and the sixth character stays '#'.
    std::u16string buf(nSize + 4, u'#');
    *ret = GetPrivateProfileStringW(app, key, def, buf.data(), nSize, kFile);
    // Cut by length and not at a NUL, so the separators inside a list and its two ends can be
    // compared.
    return buf.substr(0, nSize);
  }

  static constexpr const char16_t* kFile = u"C:\\cfg\\tarnz.ini";
  tarn::testing::TempRoot root_;
};

// Where the default itself is expected, the key must not be found: a comment line, a key of the
// second [general], a line before the first section, or a key without '='. "Empty" is the
// counterpart: it has an '=', so its empty value is answered and not the default.
const struct {
  const char16_t* section;
  const char16_t* key;
  const char16_t* def;
  const char16_t* expected;
} kValueCases[] = {
    {u"General", u"Name", u"d", u"Venspar TQ820"},
    {u"GENERAL", u"nAME", u"d", u"Venspar TQ820"},  // case-insensitive; the first section wins
    {u"  General ", u" Name ", u"d", u"Venspar TQ820"},
    {u"General", u"Quoted", u"d", u"  spaced value  "},
    {u"General", u"Single", u"d", u"x"},
    {u"General", u"Mismatch", u"d", u"\"abc'"},
    {u"General", u"Empty", u"dflt", u""},
    {u"General", u"NoEquals", u"dflt", u"dflt"},
    {u"General", u"Missing", u"dflt  ", u"dflt"},  // trailing blanks of the default go
    {u"General", u"Missing", nullptr, u""},
    {u"General", u"Commented", u"d", u"d"},
    {u"General", u"; Commented", u"d", u"d"},
    {u"General", u"Indented", u"d", u"yes"},
    {u"General", u"Inline", u"d", u"a ; b"},
    {u"General", u"Extra", u"d", u"d"},  // only in the second copy of the section
    {u"General", u"orphan", u"d", u"d"},
    {u"Nope", u"Name", u"d", u"d"},
    {u"Log", u"LOG", u"d", u"0x00000003"},
    {u"spaced section", u"K", u"d", u"v"},
};

TEST_F(ProfileTest, ReadsValuesWithWindowsRules) {
  for (const auto& c : kValueCases) {
    // Copies each char16_t into a char, which is good enough for a trace because the names in the
    // table are ASCII.
    SCOPED_TRACE(std::string(c.section, c.section + std::u16string(c.section).size()) + "/" +
                 std::string(c.key, c.key + std::u16string(c.key).size()));
    WCHAR buf[64];
    DWORD n = GetPrivateProfileStringW(c.section, c.key, c.def, buf, 64, kFile);
    // Compares up to the first NUL in the buffer; the count on the next line must agree with it
    // and leaves that NUL out.
    EXPECT_EQ(std::u16string(c.expected), buf);
    EXPECT_EQ(std::u16string(c.expected).size(), n);
  }
}

// A value loses one character of the buffer to its NUL, a list two. The section names flatten to
// 35 characters, so a buffer of 10 takes the first 8, "General" with its separator, then two NULs,
// and answers 8; a buffer of 12 takes 10 and cuts the second name to "ge".
TEST_F(ProfileTest, CutsValuesAndListsToTheBuffer) {
  const struct {
    const char16_t* section;
    const char16_t* key;
    DWORD nSize;
    // Needs the s suffix on its literals: without it the string would end at the first NUL and the
    // ends of a list would go unchecked.
    std::u16string expected;  // the start of the buffer
    // For a list this counts the NUL after each name but not the extra one at the end: "Log" alone
    // answers 4.
    DWORD ret;
  } cases[] = {
      {u"General", u"Name", 5, u"Vens\0"s, 4},
      {u"General", u"Name", 14, u"Venspar TQ820\0"s, 13},
      {u"General", u"Name", 1, u"\0"s, 0},
      {u"Nope", u"Name", 3, u"de\0"s, 2},  // the default is cut the same way
      {nullptr, nullptr, 100, u"General\0general\0Log\0Spaced Section\0\0"s, 35},
      {nullptr, nullptr, 10, u"General\0\0\0"s, 8},
      {nullptr, nullptr, 12, u"General\0ge\0\0"s, 10},
      {u"general", nullptr, 200,
       u"Name\0Quoted\0Single\0Mismatch\0Empty\0NoEquals\0Number\0Negative\0Hex\0Junk\0Text\0Indented\0Inline\0\0"s, 89},
      {u"Log", nullptr, 6, u"Log\0\0#"s, 4},
      {u"Log", nullptr, 4, u"Lo\0\0"s, 2},
      {u"Nope", nullptr, 5, u"\0\0###"s, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nSize);
    DWORD ret = 0;
    // The default matters only in the row with a missing section and a key, where "default" is cut
    // to "de"; the list answers ignore it.
    std::u16string got = Get(c.section, c.key, u"default", c.nSize, &ret);
    ASSERT_GE(got.size(), c.expected.size());
    EXPECT_EQ(c.expected, got.substr(0, c.expected.size()));
    EXPECT_EQ(c.ret, ret);
  }
}

TEST_F(ProfileTest, ReadsSectionsAndNumbers) {
  WCHAR buf[256];
  DWORD n = GetPrivateProfileSectionW(u"LOG", buf, 256, kFile);
  // The count takes in the NUL after the line, 14 + 1 = 15, so buf[n] is the extra NUL that ends
  // the list.
  EXPECT_EQ(u"Log=0x00000003\0"s, std::u16string(buf, n));
  EXPECT_EQ(0, buf[n]);
  n = GetPrivateProfileSectionW(u"General", buf, 256, kFile);
  std::u16string all(buf, n);
  // The NULs on both sides make the search match a whole line of the list. The quotes are still
  // there, since a section's lines are answered as written and only a single value loses them.
  EXPECT_NE(std::u16string::npos, all.find(u"\0Quoted=\"  spaced value  \"\0"s));
  EXPECT_NE(std::u16string::npos, all.find(u"\0NoEquals\0"s));
  EXPECT_NE(std::u16string::npos, all.find(u"\0Indented=yes\0"s));
  EXPECT_EQ(std::u16string::npos, all.find(u"Commented"));
  // 15 characters and the extra NUL do not fit in 8, so 6 are kept and two NULs follow.
  n = GetPrivateProfileSectionW(u"Log", buf, 8, kFile);
  EXPECT_EQ(6u, n);
  EXPECT_EQ(u"Log=0x\0\0"s, std::u16string(buf, 8));
  n = GetPrivateProfileSectionNamesW(buf, 256, kFile);
  EXPECT_EQ(u"General\0general\0Log\0Spaced Section\0"s, std::u16string(buf, n));

  // Only an empty or missing value gives the default. "Quoted" has text that does not start with a
  // number, so it answers 0 and not 5; "Hex" is 1 * 16 + 15 = 31, and a negative number comes back
  // wrapped into the unsigned result.
  const struct {
    const char16_t* key;
    INT def;
    UINT expected;
  } ints[] = {
      {u"Number", 5, 42}, {u"Negative", 5, static_cast<UINT>(-7)}, {u"Hex", 5, 31}, {u"Junk", 5, 12},
      {u"Text", 5, 0},    {u"Empty", 5, 5},  {u"Missing", -1, static_cast<UINT>(-1)}, {u"Quoted", 5, 0},
  };
  for (const auto& c : ints)
    EXPECT_EQ(c.expected, GetPrivateProfileIntW(u"General", c.key, c.def, kFile))
        << std::string(c.key, c.key + std::u16string(c.key).size());
}

TEST_F(ProfileTest, MissingFileAnswersDefaults) {
  WCHAR buf[32];
  // Cleared first, so that the error checked below can only come from this call.
  SetLastError(0);
  DWORD n = GetPrivateProfileStringW(u"LOG", u"Log", u"0", buf, 32, u"C:\\cfg\\missing.ini");
  EXPECT_EQ(1u, n);
  EXPECT_EQ(u"0"s, buf);
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // A list has no default: "x" is ignored and the empty list is written as two NULs.
  n = GetPrivateProfileStringW(nullptr, nullptr, u"x", buf, 32, u"C:\\cfg\\missing.ini");
  EXPECT_EQ(0u, n);
  EXPECT_EQ(0, buf[0]);
  EXPECT_EQ(0, buf[1]);
  EXPECT_EQ(9u, GetPrivateProfileIntW(u"LOG", u"Log", 9, u"C:\\cfg\\missing.ini"));
}

TEST_F(ProfileTest, WritesCreateReplaceAndDelete) {
  const char16_t* file = u"C:\\cfg\\new.ini";
  const std::string linux = root_.drive_c() + "/cfg/new.ini";
  ASSERT_TRUE(WritePrivateProfileStringW(u"Paper", u"Size", u"A4", file));
  EXPECT_EQ("[Paper]\r\nSize=A4\r\n", Read(linux));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Tray", u"Source", u"Auto", file));
  // The whole line is replaced, so the key takes the new spelling SIZE, while the section line
  // keeps the spelling it was created with.
  ASSERT_TRUE(WritePrivateProfileStringW(u"paper", u"SIZE", u"Letter", file));    // replace
  // The blanks around the value go into the file as given; they are dropped when the value is
  // read, as the read below shows.
  ASSERT_TRUE(WritePrivateProfileStringW(u"PAPER", u"Type", u"  Plain  ", file));  // added to its section
  EXPECT_EQ("[Paper]\r\nSIZE=Letter\r\nType=  Plain  \r\n[Tray]\r\nSource=Auto\r\n", Read(linux));
  WCHAR buf[64];
  GetPrivateProfileStringW(u"Paper", u"Type", u"", buf, 64, file);
  EXPECT_EQ(u"Plain"s, buf);

  ASSERT_TRUE(WritePrivateProfileStringW(u"Paper", u"Size", nullptr, file));  // delete a key
  // When no line changes, the call succeeds without storing the file again.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Paper", u"Gone", nullptr, file));  // deleting nothing is fine
  EXPECT_EQ("[Paper]\r\nType=  Plain  \r\n[Tray]\r\nSource=Auto\r\n", Read(linux));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Paper", nullptr, nullptr, file));  // delete a section
  EXPECT_EQ("[Tray]\r\nSource=Auto\r\n", Read(linux));
  DWORD n = GetPrivateProfileSectionNamesW(buf, 64, file);
  EXPECT_EQ(u"Tray\0"s, std::u16string(buf, n));

  // Deleting from a file that does not exist creates nothing.
  ASSERT_TRUE(WritePrivateProfileStringW(u"X", nullptr, nullptr, u"C:\\cfg\\none.ini"));
  // Asks the file system, because Read answers an empty string for a missing file too.
  EXPECT_FALSE(std::filesystem::exists(root_.drive_c() + "/cfg/none.ini"));
}

// A file made in memory answers every write as the profile functions
// answer it for a file that began empty (a new one), and ends with the
// bytes that file ends with, in a single-byte and a double-byte code page.
TEST_F(ProfileTest, AFileMadeInMemoryIsTheNewFileKeyByKey) {
  // A null value deletes the key, a null key with it the whole section, and three nulls ask for
  // nothing and succeed.
  struct Call {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  };
  const struct {
    const char* what;
    std::vector<Call> calls;
  } cases[] = {
      {"sections and keys set, replaced and deleted",
       {{u"Paper", u"Size", u"A4"},
        {u"Tray", u"Source", u"Auto"},
        {u"  paper ", u" SIZE", u"Letter"},
        {u"PAPER", u"Type", u"  Plain  "},
        {u"Paper", u"Quoted", u"\"  x  \""},
        {u"Tray", u"Empty", u""},
        {u"Paper", u"Size", nullptr},
        {u"Paper", u"Gone", nullptr},
        {u"Tray", nullptr, nullptr},
        {u"Nothing", nullptr, nullptr},
        {u"Tray", u"Source", u"Manual"},
        {nullptr, nullptr, nullptr}}},
      {"refused writes among written ones",
       {{u"Sel Comment", u"Size", u"12"},
        {u"Sel Comment", u"String1", u"first"},
        {u"Sel Comment", u"String2", u"bare\nfeed"},
        {u"Sel Comment", u"a=b", u"1"},
        {u"Sel Comment", u";c", u"1"},
        {u"Sel Comment", u"[x]", u"1"},
        {u"Sel Comment", u"", u"1"},
        {u"Se]l", u"k", u"1"},
        {u"Se\r\nl", u"k", u"1"},
        {nullptr, u"k", u"1"},
        {nullptr, nullptr, u"1"},
        {u"Sel Comment", u"Num", u"1"}}},
      {"texts beyond ASCII",
       {{u"Caf\u00e9", u"Name", u"\u20ac \u30e2\u30c7\u30eb"},
        {u"CAF\u00c9", u"name", u"\u00fc"},
        {u"\u30e2\u30c7\u30eb", u"\u540d", u"\u8a9e"},
        {u"Margins", u"9", u"L80,R60,T100,B120"}}},
  };
  const char16_t* file = u"C:\\cfg\\key-by-key.ini";
  const std::string linux = root_.drive_c() + "/cfg/key-by-key.ini";
  for (const UINT codePage : {1252u, 932u}) {
    ASSERT_TRUE(tarn_SetAnsiCodePage(codePage));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", code page " + std::to_string(codePage));
      // Starts each case from an empty file, which matches the empty text of a new
      // TarnProfileText.
      Write("", linux);
      TarnProfileText text;
      for (std::size_t i = 0; i < c.calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i));
        const Call& call = c.calls[i];
        // A mark that tells whether a call sets the last error at all. It is set again before the
        // second call; otherwise an error left by the first would pass for the second's own.
        SetLastError(0xBADu);
        const BOOL onFile = WritePrivateProfileStringW(call.section, call.key, call.value, file);
        const DWORD fileError = GetLastError();
        SetLastError(0xBADu);
        EXPECT_EQ(text.Write(call.section, call.key, call.value), onFile);
        EXPECT_EQ(GetLastError(), fileError);
      }
      EXPECT_EQ(text.Bytes(), Read(linux));
      // Keeps the comparison above from passing because both sides are empty.
      EXPECT_FALSE(Read(linux).empty());
    }
  }
  // Grown past the bound, it is written no more, as a file is not.
  TarnProfileText big;
  // The value alone is as long as the bound, and "[A]", "b=" and two line ends add 9 bytes. The
  // first write still succeeds, because the size is checked on the bytes held before the edit,
  // here none; the second finds too many.
  const std::u16string huge(TARN_PROFILE_MAX_BYTES, u'x');
  ASSERT_TRUE(big.Write(u"A", u"b", huge.c_str()));
  EXPECT_FALSE(big.Write(u"A", u"c", u"1"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
}

TEST_F(ProfileTest, WritingKeepsTheRestOfTheFile) {
  // The second [general] already has an Extra, but only the first copy counts, so the key is added
  // there.
  ASSERT_TRUE(WritePrivateProfileStringW(u"general", u"Extra", u"changed", kFile));  // first copy of the section
  ASSERT_TRUE(WritePrivateProfileStringW(u"Log", u"LogFile", u"C:\\log\\tarn.log", kFile));
  std::string text = Read();
  EXPECT_NE(std::string::npos, text.find("; settings of the test printer\r\norphan=before any section\r\n"));
  EXPECT_NE(std::string::npos, text.find("  ; Commented=1\r\n"));
  // A new key goes after the last line of the section that is not blank, so the blank line still
  // separates it from the next section.
  EXPECT_NE(std::string::npos, text.find("Inline=a ; b\r\nExtra=changed\r\n\r\n[general]"));
  // These lines ended in a bare LF in the sample; the rewrite gives every line the file's first
  // line end, CR LF.
  EXPECT_NE(std::string::npos, text.find("Log=0x00000003\r\nLogFile=C:\\log\\tarn.log\r\n[  Spaced Section  ]"));
  WCHAR buf[64];
  GetPrivateProfileStringW(u"Log", u"LogFile", u"", buf, 64, kFile);
  EXPECT_EQ(u"C:\\log\\tarn.log"s, buf);
  GetPrivateProfileStringW(u"General", u"Extra", u"", buf, 64, kFile);
  EXPECT_EQ(u"changed"s, buf);
}

TEST_F(ProfileTest, RefusesWritesThatWouldChangeTheFilesStructure) {
  // Taken before the loop and compared after it, so that a refused write that still touched any
  // byte would show.
  const std::string before = Read();
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } cases[] = {
      {u"Log", u"Log", u"1\r\n[Evil]\r\nx=y"}, {u"Log", u"Log", u"1\nLog2=3"}, {u"Log", u"a=b", u"1"},
      {u"Log", u";c", u"1"},                   {u"Log", u"[x]", u"1"},         {u"Log", u"", u"1"},
      {u"Lo]g", u"Log", u"1"},                  {u"Lo\ng", u"Log", u"1"},      {nullptr, u"Log", u"1"},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(c.section, c.key, c.value, kFile));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
  EXPECT_EQ(before, Read());
}

// Initialisation files are small: a larger file is not pulled into memory,
// and a write must not replace it with the little it would have read.
TEST_F(ProfileTest, FilesOverTheSizeLimitAreNeitherReadNorReplaced) {
  const std::string head = "[Log]\r\nLog=1\r\n";
  Write(head);
  // One byte over the bound; a file of exactly the bound would still be read.
  std::filesystem::resize_file(Linux(), std::uintmax_t{TARN_PROFILE_MAX_BYTES} + 1);  // NULs after the head
  WCHAR buf[16];
  SetLastError(0);
  DWORD n = GetPrivateProfileStringW(u"Log", u"Log", u"none", buf, 16, kFile);
  EXPECT_EQ(u"none"s, std::u16string(buf, n));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
  EXPECT_EQ(0u, GetPrivateProfileSectionNamesW(buf, 16, kFile));
  EXPECT_EQ(0u, GetPrivateProfileSectionW(u"Log", buf, 16, kFile));
  EXPECT_EQ(7u, GetPrivateProfileIntW(u"Log", u"Log", 7, kFile));

  // Setting and deleting are both refused, because the failed read ends the call before the edit
  // is looked at. The cast gives both list items the same pointer type, which a plain nullptr
  // would not.
  for (const char16_t* value : {u"2", static_cast<const char16_t*>(nullptr)}) {
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"Log", u"Log", value, kFile));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_TOO_LARGE), GetLastError());
  }
  EXPECT_FALSE(WritePrivateProfileStringW(u"Log", nullptr, nullptr, kFile));
  EXPECT_EQ(std::uintmax_t{TARN_PROFILE_MAX_BYTES} + 1, std::filesystem::file_size(Linux()));
  // The size is checked above, so reading back just the head is enough and spares loading the
  // whole large file.
  std::string start(head.size(), '\0');
  std::ifstream(Linux(), std::ios::binary).read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(head, start);
}

TEST_F(ProfileTest, PathsAreWindowsStyle) {
  // A bare name lives in the Windows folder; a missing folder fails the write.
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringW(u"A", u"b", u"c", u"C:\\nofolder\\x.ini"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), GetLastError());
  // A write creates the file but not its folder, so the Windows folder must be there for the bare
  // name.
  std::filesystem::create_directories(root_.drive_c() + "/Windows");
  ASSERT_TRUE(WritePrivateProfileStringW(u"A", u"b", u"c", u"tarn.ini"));
  EXPECT_EQ("[A]\r\nb=c\r\n", Read(root_.drive_c() + "/Windows/tarn.ini"));
  // The same file through the Z: drive.
  std::u16string z = u"Z:" + tarn_FromUtf8(root_.drive_c()) + u"/Windows/tarn.ini";
  // The answer 0 instead of the default 5 proves that the key was found through this path.
  EXPECT_EQ(0u, GetPrivateProfileIntW(u"a", u"B", 5, z.c_str()));  // found, and "c" is no number
  WCHAR buf[8];
  EXPECT_EQ(1u, GetPrivateProfileStringW(u"a", u"B", u"", buf, 8, z.c_str()));
  EXPECT_EQ(u"c"s, buf);
}

TEST_F(ProfileTest, ReadsAndKeepsUtf16Files) {
  const std::u16string text = u"[\u30E2\u30C7\u30EB]\r\n\u540D\u524D=\u65E5\u672C\u8A9E\r\n[Other]\r\nkeep=1\r\n";
  std::string bytes = "\xFF\xFE";
  // Low byte first, to match the byte-order mark above.
  for (char16_t c : text) {
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  Write(bytes);
  WCHAR buf[32];
  DWORD n = GetPrivateProfileStringW(u"\u30E2\u30C7\u30EB", u"\u540D\u524D", u"", buf, 32, kFile);
  EXPECT_EQ(u"\u65E5\u672C\u8A9E"s, std::u16string(buf, n));
  // These characters must come back unchanged, which shows that the text was written as UTF-16 and
  // did not pass through the ANSI code page.
  ASSERT_TRUE(WritePrivateProfileStringW(u"Other", u"new", u"\u00E9\u20AC", kFile));
  std::string after = Read();
  ASSERT_GE(after.size(), 2u);
  EXPECT_EQ("\xFF\xFE", after.substr(0, 2));
  EXPECT_EQ(0u, after.size() % 2);
  n = GetPrivateProfileStringW(u"Other", u"new", u"", buf, 32, kFile);
  EXPECT_EQ(u"\u00E9\u20AC"s, std::u16string(buf, n));
  EXPECT_EQ(1u, GetPrivateProfileIntW(u"Other", u"keep", 0, kFile));
}

TEST_F(ProfileTest, AnsiFilesUseThePlatformCodePage) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(932));
  Write("[\x83\x82\x83\x66\x83\x8B]\r\nname=\x93\xFA\x96\x7B\r\n");  // [モデル] name=日本
  WCHAR buf[16];
  // The section is found only if its bytes were read as code page 932; the key differs in case
  // alone.
  DWORD n = GetPrivateProfileStringW(u"\u30E2\u30C7\u30EB", u"NAME", u"", buf, 16, kFile);
  EXPECT_EQ(u"\u65E5\u672C"s, std::u16string(buf, n));
  ASSERT_TRUE(WritePrivateProfileStringW(u"\u30E2\u30C7\u30EB", u"name", u"\u8A9E", kFile));
  EXPECT_EQ("[\x83\x82\x83\x66\x83\x8B]\r\nname=\x8C\xEA\r\n", Read());

  // Same test, other code page: the file is written anew, so nothing of the 932 text is read as
  // 1252.
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  Write("[Caf\xE9]\r\nprice=5\x80\r\n");
  // The section differs by the case of an accented letter, so the comparison has to fold case
  // beyond ASCII.
  n = GetPrivateProfileStringW(u"CAF\u00C9", u"price", u"", buf, 16, kFile);
  EXPECT_EQ(u"5\u20AC"s, std::u16string(buf, n));
}

TEST_F(ProfileTest, AnsiFunctionsCountBytes) {
  char buf[64];
  DWORD n = GetPrivateProfileStringA("general", "name", "", buf, 64, "C:\\cfg\\tarnz.ini");
  EXPECT_EQ("Venspar TQ820"s, std::string(buf, n));
  n = GetPrivateProfileStringA("General", "Name", "", buf, 5, "C:\\cfg\\tarnz.ini");
  EXPECT_EQ(4u, n);
  EXPECT_EQ("Vens"s, buf);
  // The list is cut by the same rule as in the wide form: 12 - 2 = 10 bytes, then two NULs.
  n = GetPrivateProfileSectionNamesA(buf, 12, "C:\\cfg\\tarnz.ini");
  EXPECT_EQ(10u, n);
  EXPECT_EQ("General\0ge\0\0"s, std::string(buf, 12));
  EXPECT_EQ(42u, GetPrivateProfileIntA("General", "Number", 0, "C:\\cfg\\tarnz.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Log", "Log", "1", "C:\\cfg\\tarnz.ini"));
  n = GetPrivateProfileSectionA("Log", buf, 64, "C:\\cfg\\tarnz.ini");
  // The 6 bytes counted are "Log=1" and its NUL; the extra NUL that ends the list is not counted.
  EXPECT_EQ("Log=1\0"s, std::string(buf, n));
}

}  // namespace
