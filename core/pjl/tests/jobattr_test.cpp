// The marker record's blocks: job-control attributes from the job-attribute
// library stand-in, fax option lines, the fax job text file and the fax
// destination lines.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pjl_support.h"
#include "tarncore/messages.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/fixed_job_attributes.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"

using namespace pjltest;

namespace {

class JobAttrTest : public PjlTest {
 protected:
  void SetUp() override {
    PjlTest::SetUp();
    setenv("TARN_QJCL_LOG", (root_->path() + "/qjcl_calls.txt").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("TARN_QJCL_FAIL");
    unsetenv("TARN_QJCL_HOSTNAME");
    unsetenv("TARN_QJCL_LOG");
    PjlTest::TearDown();
  }
  // Only the marker record, so the header holds the fixed lines and the marker blocks.
  std::string Marker(const std::map<int, std::string>& sections, Job& job, int* rc, const WCHAR* doc = nullptr,
                     const PjlFaxRange* range = nullptr) {
    model_ = std::make_unique<Model>(SampleWith(std::string("record pjl\n  command \"@PJL JOB MODE=\"\n  fixed \"PRINTER\"\nend\n"
                                                            "record pjl\n  command \"%JOBCONTROL\"\nend\n"),
                                                sections),
                                     scratch_ + "/m" + std::to_string(++models_));
    EXPECT_TRUE(model_->ok()) << model_->errors;
    PjlJobContext ctx = job.Context(doc);
    ctx.faxRange = range;
    const std::string header = Build(model_->get(), &ctx, rc);
    const std::string head = "@PJL COMMENT TIME=09:30:05\n";
    const std::size_t at = header.find(head);
    return at == std::string::npos ? header : header.substr(at + head.size());
  }
  std::string Calls() { return ReadFile(root_->path() + "/qjcl_calls.txt"); }
  static std::u16string TempFolder() {
    WCHAR dir[MAX_PATH + 1] = {};
    EXPECT_GT(GetTempPathW(MAX_PATH + 1, dir), 0u);
    return dir;
  }
  // A file of that name in the temporary folder: its path, and in
  // `linuxPath` where it lies here, its folder made.
  static std::u16string TempFile(const char16_t* name, std::string* linuxPath) {
    const std::u16string path = TempFolder() + name;
    EXPECT_TRUE(tarn_MapPath(path, *linuxPath));
    std::filesystem::create_directories(std::filesystem::path(*linuxPath).parent_path());
    return path;
  }
  std::unique_ptr<Model> model_;
  int models_ = 0;
};

TEST_F(JobAttrTest, AttributeGroupOfTheSample) {
  Job job;
  job.Set(321, 3, 1);
  job.Set(296, 3, 514);  // table P: layout 8
  job.Set(5203, 1, 1);
  job.Set(5127, 3, 0);
  int rc = 0;
  EXPECT_EQ(Marker({}, job, &rc),
            "@PJL SET JOBATTR=\"@NUPL=8\"\n"
            "@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n"
            "@PJL SET JOBATTR=\"@JOWN=1:0:0:user@TARNHOST\"\n");
  EXPECT_EQ(Calls(), "Nup 8 18\nHostAddress 48\nOwnerUser 1 0 0\n");
}

// The library records the calls only where a log is asked for: jobs
// printed without one leave no file behind that grows with each of them.
TEST_F(JobAttrTest, CallsAreRecordedOnlyWhereALogIsAsked) {
  Job job;
  job.Set(321, 3, 1);
  job.Set(296, 3, 514);
  int rc = 0;
  unsetenv("TARN_QJCL_LOG");
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(Marker({}, job, &rc).find("@PJL SET JOBATTR=\"@NUPL=8\""), std::string::npos);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root_->path()))
    EXPECT_EQ(e.path().filename().string().find("qjcl"), std::string::npos) << e.path();
}

TEST_F(JobAttrTest, FailingAttributes) {
  Job job;
  job.Set(295, 3, 4);  // table Q: layout 2
  int rc = 0;
  setenv("TARN_QJCL_FAIL", "HostAddress", 1);
  EXPECT_EQ(Marker({}, job, &rc), "@PJL SET JOBATTR=\"@NUPL=2\"\n");  // the group goes on without it
  setenv("TARN_QJCL_FAIL", "Nup", 1);
  Marker({}, job, &rc);
  EXPECT_EQ(rc, kPjlErrAttribute);
}

TEST_F(JobAttrTest, OwnerFromTheSettingsWithTrayAndSheet) {
  // word 0 without the N-up and host attribute bits: owner kind by mode
  Job job;
  job.Set(5203, 1, 1);
  job.Set(5127, 3, 4);
  job.SetText(5121, u"Bob");
  job.Set(295, 3, 1);
  job.Set(321, 3, 1);
  job.Set(265, 3, 258);
  job.Set(13, 2, 3);
  int rc = 0;
  EXPECT_EQ(Marker({{26, "0x00450012"}}, job, &rc), "@PJL SET JOBATTR=\"@JOWN=4:100:2:Bob\"\n");
  EXPECT_NE(Calls().find("OwnerInput 4 Bob 100 2"), std::string::npos);
}

// The library's answers without the fixed ones: this machine's address (one
// of its interfaces' IPv4 addresses, or the loopback where it has none), its
// host name and the user the process runs as.
TEST_F(JobAttrTest, HostAddressNameAndOwnerAreThisMachines) {
  unsetenv(tarn::testing::kHostAddressSwitch);
  unsetenv(tarn::testing::kHostNameSwitch);
  unsetenv(tarn::testing::kJobUserSwitch);
  Job job;
  job.Set(5203, 1, 1);
  job.Set(5127, 3, 0);
  int rc = 0;
  const std::string lines = Marker({{26, "0x0065001E"}}, job, &rc);
  const std::string tag = "@HOAD=";
  const std::size_t at = lines.find(tag);
  ASSERT_NE(at, std::string::npos) << lines;
  const std::string address = lines.substr(at + tag.size(), lines.find('"', at) - at - tag.size());
  std::vector<std::string> own = {"127.0.0.1"};
  ifaddrs* all = nullptr;
  ASSERT_EQ(getifaddrs(&all), 0);
  for (const ifaddrs* i = all; i != nullptr; i = i->ifa_next) {
    char text[INET_ADDRSTRLEN] = "";
    if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET &&
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text))
      own.push_back(text);
  }
  freeifaddrs(all);
  EXPECT_NE(std::find(own.begin(), own.end(), address), own.end()) << address << " is no address of this machine";
  EXPECT_NE(address, tarn::testing::kFixedHostAddress);
  char host[256] = "";
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  const std::string name = std::string(host).substr(0, std::string(host).find('.'));
  EXPECT_NE(lines.find("@HONM=" + name + "\""), std::string::npos) << lines;

  Job owner;
  owner.Set(5203, 1, 1);
  owner.Set(5127, 3, 0);
  owner.Set(321, 3, 1);
  owner.Set(296, 3, 514);
  const passwd* me = getpwuid(geteuid());
  ASSERT_NE(me, nullptr);
  EXPECT_NE(Marker({}, owner, &rc).find(std::string(":") + me->pw_name + "@" + name + "\""), std::string::npos);
}

TEST_F(JobAttrTest, HostNameAnswerIsCleaned) {
  setenv("TARN_QJCL_HOSTNAME", "evil\"\r\n@PJL X", 1);
  Job job;
  int rc = 0;
  EXPECT_EQ(Marker({{26, "0x0065001E"}}, job, &rc),
            "@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n"
            "@PJL SET JOBATTR=\"@HONM=evil'  @PJL X\"\n");
}

TEST_F(JobAttrTest, FaxLinesAndTheFaxTextFile) {
  // the fax text is a driver temporary file in the temporary folder
  const std::u16string tempDir = TempFolder();
  std::string goodLinux;
  const std::u16string good = TempFile(u"QVP1A2.tmp", &goodLinux);
  std::ofstream(goodLinux, std::ios::binary) << "@FXHD=Hello\r\n\x1b%-12345X\"q";
  // a file elsewhere is never read or deleted
  const std::string secretLinux = root_->drive_c() + "/secret.tmp";
  std::filesystem::create_directories(root_->drive_c());
  std::ofstream(secretLinux, std::ios::binary) << "@PJL SET SECRET=1";

  Job job;
  job.Set(334, 3, 5);
  job.Set(4125, 1, 1);
  job.Set(1803, 3, 2);
  job.Set(1860, 3, 1);
  job.Set(1859, 3, 1);
  job.SetText(1799, good);
  int rc = 0;
  EXPECT_EQ(Marker({{26, "0x00450002"}}, job, &rc),
            "@PJL SET RESOLUTION=400\n"
            "@PJL SET JOBATTR=\"@FARE=SUPERFINE\"\n"
            "@PJL SET JOBATTR=\"@TRRE=ONERROR\"\n"
            "@PJL SET JOBATTR=\"@TXHE=ON\"\n"
            "@FXHD=Hello   %-12345X'q\n");
  EXPECT_FALSE(std::filesystem::exists(goodLinux));

  for (const std::u16string& path : {std::u16string(u"C:\\secret.tmp"), std::u16string(tempDir) + u"..\\secret.tmp",
                                     std::u16string(tempDir) + u"report.txt"}) {
    Job other;
    other.Set(334, 3, 5);
    other.Set(4125, 1, 1);
    other.SetText(375, path);  // the override replaces setting 1799
    Marker({{26, "0x00450002"}}, other, &rc);
    EXPECT_GT(rc, 0);
    EXPECT_TRUE(std::filesystem::exists(secretLinux));
  }
  EXPECT_TRUE(tarnpjl::IsDriverTempFile(good.c_str()));
  EXPECT_TRUE(tarnpjl::IsDriverTempFile((good + u".qx").c_str()));
  EXPECT_FALSE(tarnpjl::IsDriverTempFile((std::u16string(tempDir) + u"sub\\QVP1.tmp").c_str()));
  EXPECT_FALSE(tarnpjl::IsDriverTempFile((std::u16string(tempDir) + u"QVPX1.tmp").c_str()));
}

std::string Repeat(const std::string& piece, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += piece;
  return s;
}

// The fax text file holds up to 9600 ANSI bytes (code page 1252 here); in
// UTF-8 they may take two or three times as many. The line keeps whole
// characters within 9600 bytes and the room left, and the file goes only
// with a header that was built.
TEST_F(JobAttrTest, TheFaxTextKeepsToItsRoomAndItsFileGoesWithABuiltHeader) {
  std::string fileLinux;
  const std::u16string file = TempFile(u"QVP2C.tmp", &fileLinux);
  Job job;
  job.Set(334, 3, 5);
  job.Set(4125, 1, 1);
  job.SetText(1799, file);
  PjlJobContext ctx = job.Context();
  const std::string e9 = "\xc3\xa9", euro = "\xe2\x82\xac";  // 0xE9 and 0x80 in UTF-8

  for (const char* word0 : {"0x00450002", "0x00650002"}) {  // the second writes the host name after the text
    SCOPED_TRACE(word0);
    int rc = 0;
    Marker({{26, word0}}, job, &rc);  // no file yet: the header without a fax text
    ASSERT_GT(rc, 0);
    const std::string without = Build(model_->get(), &ctx, &rc);
    const std::size_t hostName = without.find("@PJL SET JOBATTR=\"@HONM=");
    const std::size_t at = hostName == std::string::npos ? without.size() : hostName;
    struct Case {
      const char* name;
      std::string text;
      std::size_t capacity;  // 0: the header's bound
      std::string written;
    } cases[] = {
        {"9600 single bytes", std::string(9600, 'x'), 0, std::string(9600, 'x')},
        {"two-byte characters after one byte", "a" + std::string(9599, '\xe9'), 0, "a" + Repeat(e9, 4799)},
        {"three-byte characters", std::string(9600, '\x80'), 0, Repeat(euro, 3200)},
        {"three-byte characters after two bytes", "ab" + std::string(9598, '\x80'), 0, "ab" + Repeat(euro, 3199)},
        // 100 bytes left for the text besides its line end and the NUL
        {"the room left", std::string(9600, '\x80'), without.size() + 102, Repeat(euro, 33)},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (hostName != std::string::npos && c.capacity != 0) continue;  // the host name would not fit
      std::ofstream(fileLinux, std::ios::binary) << c.text;
      const std::string header = Build(model_->get(), &ctx, &rc, c.capacity);
      ASSERT_GT(rc, 0);
      EXPECT_EQ(header, without.substr(0, at) + c.written + "\n" + without.substr(at));
      EXPECT_FALSE(std::filesystem::exists(fileLinux));  // gone with the built header
    }
    if (hostName == std::string::npos) continue;
    // Too little room for the host name after the text: the build fails and
    // the file stays for the next try.
    std::ofstream(fileLinux, std::ios::binary) << "Hello";
    Build(model_->get(), &ctx, &rc, without.size() + 2);
    EXPECT_EQ(rc, kPjlErrNoRoom);
    EXPECT_EQ(ReadFile(fileLinux), "Hello");
    const std::string header = Build(model_->get(), &ctx, &rc);
    EXPECT_EQ(header, without.substr(0, at) + "Hello\n" + without.substr(at));
    EXPECT_FALSE(std::filesystem::exists(fileLinux));
  }
}

TEST_F(JobAttrTest, OnlyTheDriversOwnTemporaryFileNamesAreAccepted) {
  const std::u16string tempDir = TempFolder();
  // the names the driver itself makes pass
  for (int i = 0; i < 3; ++i) {
    WCHAR made[MAX_PATH + 1] = {};
    ASSERT_EQ(utl_MakeTempFileName(made, nullptr), 1);
    EXPECT_TRUE(tarnpjl::IsDriverTempFile(made)) << std::string(made, made + std::char_traits<char16_t>::length(made));
  }
  struct Case {
    const char16_t* name;
    bool accepted;
  } cases[] = {
      {u"QVP1A2.tmp", true},
      {u"QVPFFFF.TMP", true},     // the largest unique number
      {u"qvp1.tmp", true},        // names compare without regard to case
      {u"QVP1a2.tmp.qx", true},   // the document monitor's side file
      {u"QVF1A2.tmp", true},      // a document's own device settings
      {u"tmp1A2B.tmp", false},    // other programs' temporary files
      {u"DOC9.tmp", false},
      {u"~DF1A2.tmp", false},
      {u"QVP.tmp", false},        // no unique number
      {u"QVP10000.tmp", false},   // more than 16 bits
      {u"QVP0A.tmp", false},      // a leading zero the driver never writes
      {u"QVPX1.tmp", false},
      {u"QVP1G.tmp", false},
      {u"QV1A2.tmp", false},
      {u"AQVP1A2.tmp", false},
      {u"QVP1A2.tmp.qx.qx", false},
      {u"QVP1A2.qx", false},
      {u"QVP1A2.txt", false},
      {u"QVP1A2.tmp ", false},
      {u"QVP1A2", false},
  };
  for (const Case& c : cases) {
    const std::u16string path = tempDir + c.name;
    EXPECT_EQ(tarnpjl::IsDriverTempFile(path.c_str()), c.accepted)
        << std::string(path.begin(), path.end());
  }
}

// --- destination lines ------------------------------------------------------------
void PutText(std::vector<std::uint8_t>& b, std::size_t at, const std::u16string& s) {
  std::memcpy(b.data() + at, s.c_str(), (s.size() + 1) * 2);
}
void PutWord(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

std::vector<std::uint8_t> Entry(std::uint16_t kind, const std::u16string& dest) {
  std::vector<std::uint8_t> e(kFaxEntrySize, 0);
  PutWord(e, 0, kind);
  PutText(e, 2, dest);
  return e;
}

std::vector<std::uint8_t> Block(const std::vector<std::vector<std::uint8_t>>& entries) {
  std::vector<std::uint8_t> b(kFaxHeaderSize, 0);
  PutText(b, 0, u"DFAX001");
  PutWord(b, 16, static_cast<std::uint16_t>(entries.size()));
  for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
  return b;
}

TEST_F(JobAttrTest, DestinationLine) {
  PjlFaxPrefixes head;
  std::memcpy(head.prefix1, u"9", 4);
  head.flag1 = 1;
  auto quoted = Entry(1, u"0301234567");
  auto full = Entry(0, u"5550100");
  PutWord(full, 260, 1);
  PutWord(full, 510, 1);
  PutWord(full, 512, 2);
  PutWord(full, 534, 12);
  PutWord(full, 536, 1);
  PutText(full, 538, u"8,30");
  PutText(full, 658, u"Smith");
  auto hostile = Entry(0, u"55\"5{0}\r\n");
  struct Case {
    const std::vector<std::uint8_t>* entry;
    bool jobattr;
    const char* line;
  } cases[] = {
      {&quoted, false, "@FANU='0301234567'\r\n"},
      {&quoted, true, "@PJL SET JOBATTR=\"@FANU='0301234567'\"\r\n"},
      {&full, true, "@PJL SET JOBATTR=\"@FANU=95550100{10012100080030}{21}{32}{5Smith}\"\r\n"},
      {&hostile, false, "@FANU=55'5(0)  {20}{30}\r\n"},
  };
  for (const Case& c : cases) {
    char line[512];
    int size = 0;
    ASSERT_EQ(pjl_BuildFaxDestinationLine(1, c.entry->data(), &head, sizeof line, c.jobattr, false, line, &size), 1);
    EXPECT_EQ(std::string(line), c.line);
    EXPECT_EQ(size, static_cast<int>(std::strlen(c.line)));
  }
  // without output only the lead and the items before item 5 count
  int size = 0;
  ASSERT_EQ(pjl_BuildFaxDestinationLine(1, full.data(), &head, 512, true, false, nullptr, &size), 1);
  EXPECT_EQ(size, static_cast<int>(std::strlen("95550100{10012100080030}{21}{32}")));

  // failures: item-3 mode 3, bad time lists, too long, no room
  auto bad = full;
  PutWord(bad, 510, 3);
  char line[512];
  EXPECT_EQ(pjl_BuildFaxDestinationLine(1, bad.data(), &head, 512, true, false, line, &size), 0);
  for (const char16_t* list : {u"8,,30", u"123", u"a"}) {
    auto t = full;
    PutText(t, 538, list);
    EXPECT_EQ(pjl_BuildFaxDestinationLine(1, t.data(), &head, 512, true, false, line, &size), 0);
  }
  auto longLead = Entry(0, std::u16string(125, u'1'));
  EXPECT_EQ(pjl_BuildFaxDestinationLine(1, longLead.data(), &head, 512, true, false, line, &size), 0);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(pjl_BuildFaxDestinationLine(1, quoted.data(), &head, 20, false, false, line, &size), 0);

  // kind 2 carries item 4 in its stored form
  auto pin = Entry(0, u"777");
  PutWord(pin, 512, 1);
  PutWord(pin, 514, 7);
  PutText(pin, 516, u"PIN1");
  WCHAR* coded = nullptr;
  ASSERT_TRUE(utl_CodeStoredString(1, u"PIN1", &coded));
  std::string codedAnsi;
  for (const WCHAR* p = coded; *p; ++p) codedAnsi.push_back(static_cast<char>(*p));
  ASSERT_EQ(pjl_BuildFaxDestinationLine(2, pin.data(), &head, 512, false, false, line, &size), 1);
  EXPECT_EQ(std::string(line), "@FAEN=777{40007" + codedAnsi + "}{20}{30}\r\n");
  PutText(pin, 516, std::u16string(coded));
  ASSERT_EQ(pjl_BuildFaxDestinationLine(2, pin.data(), &head, 512, false, true, line, &size), 1);
  EXPECT_EQ(std::string(line), "@FAEN=777{40007" + codedAnsi + "}{20}{30}\r\n");
  GlobalFree(coded);
}

TEST_F(JobAttrTest, TimeList) {
  WCHAR out[81];
  EXPECT_EQ(pjl_FormatFaxTimeList(u"8,30", out, 81), 1);
  EXPECT_EQ(std::u16string(out), u"00080030");
  EXPECT_EQ(pjl_FormatFaxTimeList(u"7", out, 81), 1);
  EXPECT_EQ(std::u16string(out), u"0007");
  EXPECT_EQ(pjl_FormatFaxTimeList(u"", out, 81), 1);
  EXPECT_EQ(std::u16string(out), u"");
  EXPECT_EQ(pjl_FormatFaxTimeList(u"8,,30", out, 81), 0);
  EXPECT_EQ(pjl_FormatFaxTimeList(u"123", out, 81), 0);
  std::u16string many;
  for (int i = 0; i < 21; ++i) many += i ? u",1" : u"1";
  EXPECT_EQ(pjl_FormatFaxTimeList(many.c_str(), out, 81), 0);  // 84 characters
}

TEST_F(JobAttrTest, DestinationLinesOfAFaxModel) {
  auto a = Entry(1, u"0301234567");
  auto b = Entry(0, u"5550100");
  auto c = Entry(0, u"5550199");
  PutWord(c, 510, 3);  // fails
  const auto block = Block({a, b, c});
  std::uint16_t count = 0;
  std::uint8_t* loaded = pjl_LoadFaxDestinations(nullptr, nullptr, block.size(), block.data(), &count);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(count, 3);
  const std::map<int, std::string> faxModel = {{23, "1"}};
  struct Case {
    std::uint16_t first, last, destinations;
    int rc;
    const char* lines;
  } cases[] = {
      {0, 1, 3, 1, "@PJL SET JOBATTR=\"@FANU='0301234567'\"\r\n@PJL SET JOBATTR=\"@FANU=5550100{20}{30}\"\r\n"},
      {1, 1, 3, 1, "@PJL SET JOBATTR=\"@FANU=5550100{20}{30}\"\r\n"},
      {0, 2, 3, kPjlErrNotFound, nullptr},  // the third line fails
      {0, 3, 3, kPjlErrNotFound, nullptr},  // beyond the destination count
      {1, 0, 3, kPjlErrNotFound, nullptr},
      {0, 1, 2, 1, ""},                     // the block does not match setting 380: no lines
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.first * 100 + k.last * 10 + k.destinations);
    Job job;
    job.Set(380, 3, k.destinations);
    PjlFaxRange range;
    range.first = k.first;
    range.last = k.last;
    range.block = loaded;
    int rc = 0;
    const std::string marker = Marker(faxModel, job, &rc, nullptr, &range);
    if (k.lines == nullptr) {
      EXPECT_EQ(rc, k.rc);
      continue;
    }
    EXPECT_EQ(marker, std::string("@PJL SET JOBATTR=\"@HOAD=192.0.2.10\"\n") + k.lines);
  }
  EXPECT_EQ(pjl_FreeFaxDestinations(loaded), 1);

  // loading refuses other blocks
  auto wrong = block;
  wrong[0] = 'X';
  EXPECT_EQ(pjl_LoadFaxDestinations(nullptr, nullptr, wrong.size(), wrong.data(), nullptr), nullptr);
  EXPECT_EQ(pjl_LoadFaxDestinations(nullptr, nullptr, 1000, block.data(), nullptr), nullptr);
  EXPECT_EQ(pjl_LoadFaxDestinations(nullptr, nullptr, block.size() - 1, block.data(), nullptr), nullptr);
}

TEST_F(JobAttrTest, DestinationsFromThePrinterDataBlob) {
  tarn_SetSpoolerCallerAdmin(1);
  ASSERT_TRUE(tarn_InstallPrinterDriver(u"Venspar TQ820 d", u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3",
                                        u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll", nullptr));
  ASSERT_TRUE(tarn_AddPrinter(u"Fax", u"Venspar TQ820 d", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Fax"), &printer, &defaults));
  const auto block = Block({Entry(1, u"111"), Entry(0, u"222"), Entry(0, u"333")});
  DWORD total = static_cast<DWORD>(block.size());
  ASSERT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"FaxSendListSize"), REG_DWORD,
                            reinterpret_cast<BYTE*>(&total), 4),
            ERROR_SUCCESS);
  for (std::size_t at = 0, n = 1; at < block.size(); at += 768, ++n) {
    WCHAR name[32];
    wsprintfW(name, u"FaxSendList%u", static_cast<unsigned>(n));
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(768, block.size() - at));
    ASSERT_EQ(SetPrinterDataW(printer, name, REG_BINARY, const_cast<BYTE*>(block.data() + at), part), ERROR_SUCCESS);
  }
  std::uint16_t count = 0;
  std::uint8_t* loaded = pjl_LoadFaxDestinations(printer, nullptr, 0, nullptr, &count);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::memcmp(loaded, block.data(), block.size()), 0);
  std::uint8_t entry[kFaxEntrySize];
  EXPECT_EQ(pjl_CopyFaxDestination(loaded, 2, entry), 1);
  EXPECT_EQ(std::memcmp(entry, block.data() + kFaxHeaderSize + 2 * kFaxEntrySize, kFaxEntrySize), 0);
  EXPECT_EQ(pjl_CopyFaxDestination(loaded, 3, entry), 0);
  pjl_FreeFaxDestinations(loaded);
  // a missing chunk loses the whole block, not part of it
  ASSERT_EQ(DeletePrinterDataW(printer, const_cast<LPWSTR>(u"FaxSendList3")), ERROR_SUCCESS);
  EXPECT_EQ(pjl_LoadFaxDestinations(printer, nullptr, 0, nullptr, &count), nullptr);
  ClosePrinter(printer);
  tarn_SetSpoolerCallerAdmin(-1);
}

}  // namespace
