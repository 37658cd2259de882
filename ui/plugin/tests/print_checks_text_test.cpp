// Texts exchanged with the fax library, the COM prompt and the helper
// program: hostile and broken input stays inside its buffer and its argument.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tarnpjl/pjl.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnui/print_checks.h"

namespace {

// The C runtime's reading of a command line (the program's own argv).
std::vector<std::u16string> SplitLikeTheRuntime(const std::u16string& line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
    if (i >= line.size()) break;
    std::u16string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
      if (i < line.size() && line[i] == u'"') {
        arg.append(slashes / 2, u'\\');
        if (slashes % 2) {
          arg.push_back(u'"');
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, u'\\');
        if (i < line.size() && (quoted || (line[i] != u' ' && line[i] != u'\t'))) arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

TEST(HelperCommandLine, EveryValueStaysOneArgument) {
  const std::u16string names[] = {
      u"Office Colour",
      u"x\" /ID:666 /PNAME:\"evil",
      u"trailing\\",
      u"slashes\\\\\" /DUPLEX:9 \"",
      u"tab\there",
      u"",
  };
  for (const auto& name : names) {
    const std::u16string line =
        tarnui::evt_HelperCommandLine(u"C:\\Program Files\\Tool\\helper.exe", 42, u"en", 7, name, 1);
    const auto args = SplitLikeTheRuntime(line);
    ASSERT_EQ(args.size(), 6u) << std::string(line.begin(), line.end());
    EXPECT_EQ(args[0], u"C:\\Program Files\\Tool\\helper.exe");
    EXPECT_EQ(args[1], u"/ID:42");
    EXPECT_EQ(args[2], u"/LOCALE:en");
    EXPECT_EQ(args[3], u"/TRAY:7");
    EXPECT_EQ(args[4], u"/PNAME:" + name);
    EXPECT_EQ(args[5], u"/DUPLEX:1");
  }
}

TEST(ComAnswer, ValuesInOrderWithinTheBuffer) {
  struct Case {
    std::string bytes;
    std::vector<std::string> values;
  } cases[] = {
      {std::string("user=ann\0pin=12\0code=x=y\0", 25), {"ann", "12", "x=y"}},
      {std::string("user=ann\0pin=12\0\0", 17), {"ann", "12"}},
      {std::string("user=ann\0nokey\0code=1\0", 22), {"ann"}},
      {std::string("a=1\0b=2\0c=3\0d=4\0", 16), {"1", "2", "3"}},
      {std::string("=\0", 2), {""}},
      {std::string("\0a=1\0", 5), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarnui::auth_ParseComAnswer(c.bytes.data(), c.bytes.size()), c.values);
  }
}

TEST(ComAnswer, OversizeAnswerWithoutTerminatorIsNotReadPastTheBuffer) {
  // A full buffer without any zero: the sanitizer sees any read past it.
  std::vector<char> answer(tarnui::kComAnswerSize, 'A');
  answer[4] = '=';
  const std::unique_ptr<char[]> exact(new char[answer.size()]);
  std::memcpy(exact.get(), answer.data(), answer.size());
  EXPECT_TRUE(tarnui::auth_ParseComAnswer(exact.get(), answer.size()).empty());
  // Two whole entries, then one the buffer ends inside of.
  std::string head("u=1", 4);
  head += std::string("p=2", 4);
  std::memcpy(exact.get(), head.data(), head.size());
  EXPECT_EQ(tarnui::auth_ParseComAnswer(exact.get(), answer.size()), (std::vector<std::string>{"1", "2"}));
}

TEST(FaxBlock, LeadingLinesAreRemovedInsideTheBlock) {
  std::vector<char> block(tarnui::kFaxDataBlockSize, 0);
  const std::string text = "HEAD\nx\nthird line\nfourth\n";
  std::memcpy(block.data(), text.data(), text.size());
  ASSERT_TRUE(tarnui::evt_StripFaxLeadingLines(block.data(), block.size()));
  EXPECT_EQ(std::string(block.data()), "third line\nfourth\n");
  EXPECT_EQ(block.back(), 0);
}

TEST(FaxBlock, BlockWithoutTwoLinesIsLeftAsItIs) {
  // A block full to its last byte with no terminator and one line end.
  const std::unique_ptr<char[]> block(new char[tarnui::kFaxDataBlockSize]);
  std::memset(block.get(), 'z', tarnui::kFaxDataBlockSize);
  block[10] = '\n';
  EXPECT_FALSE(tarnui::evt_StripFaxLeadingLines(block.get(), tarnui::kFaxDataBlockSize));
  EXPECT_EQ(block[0], 'z');
  EXPECT_EQ(block[10], '\n');
  // A second line end after the text's end does not count.
  std::memset(block.get(), 0, tarnui::kFaxDataBlockSize);
  std::memcpy(block.get(), "one\ntwo", 7);
  block[100] = '\n';
  EXPECT_FALSE(tarnui::evt_StripFaxLeadingLines(block.get(), tarnui::kFaxDataBlockSize));
  EXPECT_STREQ(block.get(), "one\ntwo");
}

TEST(CharRangeList, SingleAndDoubleByteLists) {
  struct Case {
    std::string joined;
    bool doubleByte;
    std::string list;
  } cases[] = {
      {"20,7E", false, "20-7E"},
      {"20,7E,A1,DF", false, "20-7E,A1-DF"},
      {"30,30,41,5A", false, "30,41-5A"},          // lo = hi: one value
      {"20,7E,7F,10", false, "20-7E"},             // last item lo > hi: the list ends before it
      {"7F,10,20,7E", false, "20-7E"},             // lo > hi in the middle
      {"81,40,9F,FC,E0,40,FC,FC", true, "81-9F,E0-FC"},
      {"81,40,81,FE", true, "81"},
      {"zz,7E,20,7E", false, "20-7E"},             // not hexadecimal: left out
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarnui::evt_CharRangeListFromText(c.joined, c.doubleByte), c.list) << c.joined;
  }
}

}  // namespace

namespace {

// The one-time fax file is read only when it is one of the driver's own
// temporary files; any other path stops the job without being opened.
TEST(OneTimeFaxFile, OnlyTheDriversFilledTempFilesAreAccepted) {
  tarn::testing::TempRoot root;
  tarnpjl::SetDriverTempDirectory(u"C:\\Temp");
  auto write = [](const std::u16string& path, const std::string& bytes) {
    std::string host;
    ASSERT_TRUE(tarn_MapPath(path, host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << bytes;
  };
  write(u"C:\\Temp\\QVP1A2.tmp", "fax data");
  write(u"C:\\Temp\\QVP1A3.tmp", "");
  write(u"C:\\Other\\QVP1A2.tmp", "fax data");
  write(u"C:\\Temp\\sub\\QVP1A2.tmp", "fax data");
  write(u"C:\\Temp\\secret.txt", "fax data");
  struct Case {
    const char16_t* path;
    int result;
  } cases[] = {
      {u"C:\\Temp\\QVP1A2.tmp", tarnui::kCheckGoOn},
      {u"C:\\Temp\\QVP1A3.tmp", tarnui::kCheckStop},      // empty
      {u"C:\\Temp\\QVP1A4.tmp", tarnui::kCheckStop},      // missing
      {u"C:\\Other\\QVP1A2.tmp", tarnui::kCheckStop},     // outside the temporary folder
      {u"C:\\Temp\\sub\\QVP1A2.tmp", tarnui::kCheckStop}, // not directly inside it
      {u"C:\\Temp\\..\\Other\\QVP1A2.tmp", tarnui::kCheckStop},
      {u"C:\\Temp\\secret.txt", tarnui::kCheckStop},      // not the driver's naming
      {u"\\\\.\\pipe\\fax", tarnui::kCheckStop},
      {u"", tarnui::kCheckStop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarnui::evt_CheckOneTimeFaxFile(c.path), c.result) << std::string(c.path, c.path + std::u16string(c.path).size());
  }
  EXPECT_EQ(tarnui::evt_CheckOneTimeFaxFile(nullptr), tarnui::kCheckStop);
  tarnpjl::SetDriverTempDirectory(nullptr);
}

}  // namespace
