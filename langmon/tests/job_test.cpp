// Job identity and wrapping: the JCID forms, CRC-16/ARC, the PJL header and
// trailer byte for byte, the sniffer of a job's first bytes and the job list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <tarnplat/com.h>
#include <tarnplat/testing/temp_root.h>

#include "lm_types.h"

using namespace tarnlm;

namespace {

// Pins down the exact bytes of a job's identity and wrapping by comparing what the mon_ functions
// write with literal strings. A test takes port contexts from the fixture's Make, which sets the
// port kind by hand, then fills the jcid or feeds in job bytes and checks the text that comes
// back. The context is the state the calls share: the bytes noted in it decide how the trailer
// opens, and the sniffer leaves the language and identity there.
const std::string kUelText("\x1B%-12345X", 9);
// Made of 03, the first five host bytes 5451484F53 (TQHOS), the CRC 60EB of the whole name TQHOST,
// and the tick 0001E240, which is 123456.
constexpr char kId24[] = "035451484F5360EB0001E240";

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override { mon_ProcessAttach(); }
  void TearDown() override {
    // Contexts from Make are freed here, after the test body, so a test must not free one itself.
    for (PortContext* c : made_) mon_FreePortContext(c);
  }
  PortContext* Make(const char16_t* name, DWORD kind) {
    PortContext* c = mon_CreatePortContext(name, u"Office");
    c->kind = kind;
    made_.push_back(c);
    return c;
  }
  // gtest constructs the fixture before SetUp and destroys it after TearDown, so the root is there
  // for the attach and for the freeing of the contexts.
  tarn::testing::TempRoot root_;
  std::vector<PortContext*> made_;
};

TEST(Crc16Arc, KnownValues) {
  struct Case {
    const char* text;
    // C6A0, the CRC of eight asterisks, comes back in the JCID test: a null or empty host name
    // gets it, not the 0000 of empty text.
    uint16_t crc;
  } cases[] = {{"123456789", 0xBB3D}, {"********", 0xC6A0}, {"", 0x0000}, {"TQHOST", 0x60EB}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.crc, mon_Crc16Arc(reinterpret_cast<const BYTE*>(c.text), std::strlen(c.text))) << c.text;
  }
}

TEST_F(JobTest, TheLocalJcidNamesTheHostByItsFirstBytesAndCrc) {
  struct Case {
    const char* host;
    DWORD tick;
    // Null where just the front is compared: AB must give 03, then 4142 and six zero digits for
    // the three missing bytes. Its CRC is left open.
    const char* jcid;
  } cases[] = {{nullptr, 0x1234ABCD, "030000000000C6A01234ABCD"},
               {"", 0x1, "030000000000C6A000000001"},
               {"TQHOST", 0xFFFFFFFF, "035451484F5360EBFFFFFFFF"},
               {"AB", 0, nullptr}};
  for (const Case& c : cases) {
    char out[kJcidSize] = {};
    mon_FormatLocalJcid(out, c.host, c.tick);
    EXPECT_EQ(24u, std::strlen(out));
    if (c.jcid) {
      EXPECT_STREQ(c.jcid, out);
    } else {
      EXPECT_EQ(0, std::strncmp(out, "034142000000", 12)) << out;  // missing bytes are zero digits
    }
  }
  tarn_SetComputerName(u"");
  char out[kJcidSize] = {};
  mon_MakeLocalJcid(out);
  tarn_SetComputerName(nullptr);
  // The last eight digits are a tick the test does not set, so 16 are compared: 03, ten zeros for
  // the empty name, then C6A0. The length check covers the rest.
  EXPECT_EQ(0, std::strncmp(out, "030000000000C6A0", 16)) << out;
  EXPECT_EQ(24u, std::strlen(out));
}

// The first three GUID fields have fixed widths of 8, 4 and 4 digits, 16 in all. A tail byte below
// 0x10 adds one digit and a larger one two, so the length runs from 16 + 8 = 24 to 16 + 16 = 32.
TEST_F(JobTest, TheGuidJcidPrintsEachTailByteWithoutPadding) {
  const GUID guids[] = {{0x0A1B2C3D, 0x4E5F, 0x0607, {0x18, 0x29, 0x3A, 0x4B, 0x5C, 0x6D, 0x7E, 0x8F}},
                        {0x1, 0x2, 0x3, {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0xF}}};
  // Queues both GUIDs; the two calls below take them in this order.
  ASSERT_TRUE(tarnplat::SetNextGuids(guids, 2));
  char out[kJcidSize] = {};
  ASSERT_TRUE(mon_MakeGuidJcid(out));
  EXPECT_STREQ("0A1B2C3D4E5F060718293A4B5C6D7E8F", out);
  ASSERT_TRUE(mon_MakeGuidJcid(out));
  EXPECT_STREQ("00000001000200030123456F", out);  // 24 characters, the shortest form
}

TEST_F(JobTest, GoldenHeadersAndTrailers) {
  PortContext* usb = Make(u"USB001", kKindClassified | kKindUsb);
  PortContext* tcp = Make(u"IP_10.0.0.5", kKindClassified | kKindTcp);
  PortContext* com = Make(u"COM1", kKindClassified | kKindCom);
  const std::string id(kId24, 24);
  std::strcpy(usb->jcid, id.c_str());
  std::strcpy(tcp->jcid, "0A1B2C3D4E5F060718293A4B5C6D7E8F");
  char buf[kHeaderSize];

  DWORD n = mon_BuildJobHeader(buf, {true, true, true}, usb);
  const std::string usbHeader = kUelText +
                                "@PJL USTATUS DEVICE=ON\r\n@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE=ON\r\n"
                                "@PJL INFO STATUS\r\n@PJL JOB NAME=\"" +
                                id + "\"\r\n";
  // 9 for the UEL, 24 + 21 + 22 for the USTATUS lines, 18 for INFO STATUS and 42 for the JOB line
  // with its 24-digit id.
  EXPECT_EQ(136u, n);
  EXPECT_EQ(usbHeader, std::string(buf, n));

  n = mon_BuildJobHeader(buf, {false, true, false}, tcp);
  // 9 for the UEL and 59 for the attribute line: 24 up to the id, 32 digits, then the quote and CR
  // LF.
  EXPECT_EQ(68u, n);
  EXPECT_EQ(kUelText + "@PJL SET JOBATTR=\"@JCID=0A1B2C3D4E5F060718293A4B5C6D7E8F\"\r\n", std::string(buf, n));
  // With no part asked for, not even the UEL is written, so the caller has nothing to send.
  EXPECT_EQ(0u, mon_BuildJobHeader(buf, {false, false, false}, tcp));

  // No job bytes were noted for this context, so no language is open and the trailer starts at the
  // EOJ line: 42 + 9 = 51.
  n = mon_BuildJobTrailer(buf, id.c_str(), false, usb);
  EXPECT_EQ(51u, n);
  EXPECT_EQ("@PJL EOJ NAME=\"" + id + "\"\r\n" + kUelText, std::string(buf, n));

  // The flag puts 0x04 and a UEL in front of the same trailer: 1 + 9 + 51 = 61.
  n = mon_BuildJobTrailer(buf, id.c_str(), true, usb);
  EXPECT_EQ(61u, n);
  EXPECT_EQ(std::string(1, '\x04') + kUelText + "@PJL EOJ NAME=\"" + id + "\"\r\n" + kUelText, std::string(buf, n));

  // The COM port gets an EOJ without a name, although the same id is passed in.
  n = mon_BuildJobTrailer(buf, id.c_str(), true, com);
  EXPECT_EQ(std::string(1, '\x04') + kUelText + "@PJL EOJ\r\n" + kUelText, std::string(buf, n));

  // After job data that left its language open the trailer opens with a
  // UEL of its own; after data that ended in one (however the writes cut
  // it) it does not.
  struct Piece {
    std::vector<std::string> writes;
    bool uelFirst;
  } pieces[] = {{{"plain text\r\n"}, true},
                {{"x"}, true},
                {{"data", kUelText}, false},
                {{"data" + kUelText.substr(0, 4), kUelText.substr(4)}, false},
                {{kUelText.substr(0, 1), kUelText.substr(1, 3), kUelText.substr(4)}, false},
                {{kUelText, "more"}, true}};
  for (const Piece& p : pieces) {
    // A new context for each piece, because noted bytes stay in it and would carry over into the
    // next case.
    PortContext* job = Make(u"USB009", kKindClassified | kKindUsb);
    // The cuts 4 + 5 and 1 + 3 + 5 mean no single write holds the whole UEL, so it is found just
    // if the context remembers the end of earlier writes.
    for (const std::string& w : p.writes) {
      mon_NoteJobBytes(job, reinterpret_cast<const BYTE*>(w.data()), static_cast<DWORD>(w.size()));
    }
    n = mon_BuildJobTrailer(buf, id.c_str(), false, job);
    const std::string eoj = "@PJL EOJ NAME=\"" + id + "\"\r\n" + kUelText;
    EXPECT_EQ((p.uelFirst ? kUelText : std::string()) + eoj, std::string(buf, n)) << p.writes.front();
  }
}

TEST_F(JobTest, TheSnifferReadsIdentityAndLanguageFromACopy) {
  struct Case {
    std::string stream;
    int8_t language;
    bool ps;
    bool fromJob;
    // MINE, set before the sniffing, survives when the stream names no id or closes an empty one.
    // An id still unclosed at the end of the write replaces it, even with no characters yet, and
    // 100 characters are cut to 80.
    std::string jcid;       // after sniffing
    // For the empty id, six spaces replace the six characters of @JCID=, so the rewritten stream
    // keeps its length.
    std::string rewritten;  // empty: the data goes out unchanged
  } cases[] = {
      {kUelText + "@PJL SET JOBATTR=\"@JCID=ABCDEFGHIJKLMNOPQRSTUVWX\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n) HP-PCL XL",
       kLangPclXl, false, true, "ABCDEFGHIJKLMNOPQRSTUVWX", ""},
      {"%!PS-Adobe-3.0\n%%Title: x\n", kLangPostScript, true, false, "MINE", ""},
      {"\x1B" "E plain PCL", kLangOther, false, false, "MINE", ""},
      {kUelText + "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n%!PS", kLangPostScript, true, false, "MINE", ""},
      {kUelText + "@PJL SET JOBATTR=\"@JCID=\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n", kLangPclXl, false, false, "MINE",
       kUelText + "@PJL SET JOBATTR=\"      \"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n"},
      {kUelText + "@PJL SET JOBATTR=\"@JCID=" + std::string(100, 'Z') + "\"\r\n", kLangOther, false, true,
       std::string(80, 'Z'), ""},
      // The id runs to the end of this write: nothing past it is read.
      {kUelText + "@PJL SET JOBATTR=\"@JCID=PART", kLangOther, false, true, "PART", ""},
      {kUelText + "@PJL SET JOBATTR=\"@JCID=", kLangOther, false, true, "", ""},
      {kUelText + "@PJL ENTER", kLangOther, false, false, "MINE", ""},
  };
  for (const Case& c : cases) {
    PortContext* ctx = Make(u"USB001", kKindClassified | kKindUsb);
    std::strcpy(ctx->jcid, "MINE");
    std::vector<BYTE> exact(c.stream.begin(), c.stream.end());  // sized exactly: a read past it is caught
    const std::vector<BYTE> before = exact;
    std::string rewritten;
    EXPECT_EQ(1, mon_SniffJobStream(ctx, exact.data(), static_cast<DWORD>(exact.size()), &rewritten));
    EXPECT_EQ(before, exact);  // the spooler's buffer is never written
    EXPECT_EQ(c.language, ctx->jobLanguage);
    EXPECT_EQ(c.ps, ctx->jobIsPostScript);
    EXPECT_EQ(c.fromJob, ctx->jcidFromJob);
    EXPECT_EQ(c.jcid, ctx->jcid);
    EXPECT_EQ(c.rewritten, rewritten);
    // The context was sniffed above, so the second call returns 0 and does nothing more.
    EXPECT_EQ(0, mon_SniffJobStream(ctx, exact.data(), static_cast<DWORD>(exact.size()), &rewritten));
  }
}

TEST_F(JobTest, JobNodesKeepTheirIdsInStartOrder) {
  PortContext* ctx = Make(u"USB001", kKindClassified | kKindUsb);
  mon_AppendJobNode(ctx, 4);
  mon_StoreJobNodeIds(ctx, "FIRST", 1);
  mon_AppendJobNode(ctx, 5);
  // The ids go to the node appended last; the head keeps FIRST, as the searches below show.
  mon_StoreJobNodeIds(ctx, "SECOND", 3);
  ASSERT_NE(nullptr, ctx->jobsHead);
  EXPECT_EQ(4u, ctx->jobsHead->jobId);
  EXPECT_EQ(5u, ctx->jobsTail->jobId);
  EXPECT_EQ(ctx->jobsHead, mon_FindJobNodeById(ctx, "FIRST", 1));
  EXPECT_EQ(nullptr, mon_FindJobNodeById(ctx, "FIRST", 2));
  // Stored with 3 and found with 2, while FIRST, stored with 1, is not: the number is not compared
  // for plain equality.
  EXPECT_EQ(ctx->jobsTail, mon_FindJobNodeById(ctx, "SECOND", 2));
  mon_FreeJobNodes(ctx);
  EXPECT_EQ(nullptr, ctx->jobsHead);
  EXPECT_EQ(nullptr, ctx->jobsTail);
}

}  // namespace
