// The device ID and its binary status block: the STS field's shape, the
// status codes and supplies it turns into status variables, the fields of
// the ID read strictly within its length, and the poll through the port
// monitor.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <tarnsim/device_id.h>
#include <tarnsim/sts.h>

#include "status_fixture.h"

using namespace tarnlm;

namespace {

// The stubs below are plain functions in a MONITOR2 table and get no pointer to the test, so what
// they answer lives in globals. They outlive a single test, which is why SetUp resets all three.
std::string g_deviceId;          // what the stub port monitor answers
DWORD g_claimedLength = 0;       // the length it reports (0: the ID's)
BOOL g_deviceIdOk = TRUE;

BOOL WINAPI DevIdStartDoc(HANDLE, LPWSTR, DWORD, DWORD, LPBYTE) { return TRUE; }
BOOL WINAPI DevIdEndDoc(HANDLE) { return TRUE; }
// Plays the port monitor's device ID query. The buffer is typed LPWSTR but takes the ID as narrow
// bytes, with size counted in bytes and no terminator written. Clearing g_deviceIdOk makes the
// call fail before it touches out or returned.
BOOL WINAPI StubGetData(HANDLE, DWORD, LPWSTR, LPWSTR, DWORD, LPWSTR out, DWORD size, LPDWORD returned) {
  if (!g_deviceIdOk) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  // The copy stays within the caller's buffer, but the length reported next is not cut to it. A
  // long ID or a set g_claimedLength therefore reports more bytes than were written.
  std::memcpy(out, g_deviceId.data(), std::min<size_t>(size, g_deviceId.size()));
  *returned = g_claimedLength ? g_claimedLength : static_cast<DWORD>(g_deviceId.size());
  return TRUE;
}

// Each test gets its own open port, USB001, on the stub monitor. Tests reach the status code by
// three routes: Apply hands over a binary block, mon_ParseDeviceId takes a whole ID text, and
// mon_PollDeviceId fetches that text through StubGetData.
class DevIdTest : public tarnlm::testing::StatusFixture {
 public:
  void SetUp() override {
    StatusFixture::SetUp();
    g_deviceId.clear();
    g_claimedLength = 0;
    g_deviceIdOk = TRUE;
    MONITOR2 pm{};
    pm.cbSize = sizeof(pm);
    pm.pfnOpenPort = tarnlm::testing::StubOpenPort;
    pm.pfnClosePort = tarnlm::testing::StubClosePort;
    pm.pfnStartDocPort = DevIdStartDoc;
    pm.pfnEndDocPort = DevIdEndDoc;
    pm.pfnGetPrinterDataFromPort = StubGetData;
    // A fatal failure in SetUp keeps the test body from running, so the tests can use ctx_ without
    // checking it for null.
    ASSERT_TRUE(tarn_AddLocalPort(u"USB001", 9100, 9101));
    ctx_ = OpenPort(u"USB001", pm);
    ASSERT_NE(ctx_, nullptr);
    // Set by hand because tests that call Apply never poll, and so never go through the
    // recognition of a model.
    ctx_->modelMask = tarnlm::testing::kKnownModel;
  }
  // Skips the Base64 text and the port monitor: the encoded block goes straight to the reader, so
  // a failure here lies in reading or applying the block.
  void Apply(const tarnsim::StsFields& fields) {
    const tarnsim::StsBlock block = tarnsim::EncodeSts(fields);
    mon_ApplyStatusBlock(ctx_, mon_ReadStatusBlock(block.data()));
  }
  // Reads four bytes at byte offset at, not at an element index. A missing row, null data or a row
  // too short gives 0xDEADBEEF, so an absent variable can't pass for a zero one.
  DWORD Var(const char* name, size_t at = 0) {
    StatusVariable* row = mon_FindStatusVar(name, ctx_);
    DWORD d = 0xDEADBEEF;
    if (row && row->data && mon_StatusVarSize(row) >= at + 4) std::memcpy(&d, row->data + at, 4);
    return d;
  }
  std::vector<DWORD> Words() {
    DWORD w[3];
    mon_GetPrinterStatusWords(ctx_, w);
    return {w[0], w[1], w[2]};
  }

  PortContext* ctx_ = nullptr;
};

// A valid field has 90 characters: 88 of Base64 and two others, which may be any non-Base64 bytes
// at the ends or between groups of four. Splitting at 44 falls after the eleventh group and is
// accepted; splitting at 2 falls inside the first and is refused. The last two cases also have 90
// characters, but only 85 and 84 of Base64, so length alone is not enough.
TEST_F(DevIdTest, TheStsDecoderTakesOnly88Base64CharactersAndTwoOthers) {
  tarnsim::StsFields fields;
  fields.statusCode = 142;
  const tarnsim::StsBlock block = tarnsim::EncodeSts(fields);
  const std::string text = tarnsim::StsText(block);  // '<', 88 Base64, '>'
  ASSERT_EQ(kStsFieldChars, text.size());
  const std::string base64 = text.substr(1, 88);
  struct Case {
    std::string value;
    bool valid;
  } cases[] = {
      {text, true},
      {"  " + base64, true},
      {base64.substr(0, 44) + "\x80\xFF" + base64.substr(44), true},  // separators between groups
      {base64, false},                                                 // 88
      {"<" + base64, false},                                           // 89
      {text + "A", false},                                             // 91
      {base64 + "AA", false},                                          // 90 Base64
      {"<" + base64.substr(0, 2) + ">" + base64.substr(2), false},     // a separator inside a group
      {"<" + base64.substr(0, 84) + ">>>>" + base64.substr(84, 1), false},
      {"<<<<<<" + base64.substr(0, 84), false},                        // 84 Base64 and six others
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    BYTE out[kStsBlockSize] = {};
    EXPECT_EQ(c.valid, mon_DecodeStsField(c.value.data(), c.value.size(), out));
    if (c.valid) {
      EXPECT_EQ(0, std::memcmp(out, block.data(), kStsBlockSize));
    }
  }
  // A plausible length with a null text must be refused before anything is read or written.
  EXPECT_FALSE(mon_DecodeStsField(nullptr, 90, nullptr));
}

TEST_F(DevIdTest, TheStatusBlockBecomesStatusVariables) {
  struct Case {
    const char* what;
    std::function<void(tarnsim::StsFields&)> set;
    std::function<void(DevIdTest*)> check;
  } cases[] = {
      {"raw 142: code 11",
       [](tarnsim::StsFields& f) { f.statusCode = 142; },
       [](DevIdTest* t) {
         EXPECT_EQ((std::vector<DWORD>{0x200, 0, 0x1}), t->Words());
         EXPECT_EQ(1u, t->Var("IconState"));
         EXPECT_EQ(142u, t->Var("FWStatus"));
         DWORD w[3] = {0x200, 0, 0x1};
         EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_USER_INTERVENTION), mon_LookupPortStatus(w).status);
       }},
      {"raw 100: paper jam",
       [](tarnsim::StsFields& f) { f.statusCode = 100; },
       [](DevIdTest* t) {
         EXPECT_EQ((std::vector<DWORD>{0, 0, 0x10000}), t->Words());
         DWORD w[3] = {0, 0, 0x10000};
         EXPECT_EQ(static_cast<DWORD>(PORT_STATUS_PAPER_JAM), mon_LookupPortStatus(w).status);
       }},
      {"raw above 215: unknown",
       [](tarnsim::StsFields& f) { f.statusCode = 216; },
       [](DevIdTest* t) {
         // The paper jam case before this one left 0x10000 in the third word of the same port, so
         // the zeros also show that an unknown code clears the old state.
         EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), t->Words());
         EXPECT_EQ(0u, t->Var("IconState"));
       }},
      {"raw far above: unknown",
       [](tarnsim::StsFields& f) { f.statusCode = 0xFFFFFFFF; },
       [](DevIdTest* t) { EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), t->Words()); }},
      {"variant above 2: unknown",
       [](tarnsim::StsFields& f) {
         f.statusCode = 142;
         f.remapVariant = 3;
       },
       [](DevIdTest* t) { EXPECT_EQ((std::vector<DWORD>{0, 0, 0}), t->Words()); }},
      {"toner level not reported",
       [](tarnsim::StsFields& f) { f.toner[1] = tarnsim::StsSupplyWord(0x77, 0x02); },
       [](DevIdTest* t) {
         // Supply i has byte i of both TonerRemain and ErrSupplies, so toner[1] sits in bits 8 to
         // 15. The pair (0x77, 0x02) gives level 254 and state 6, while (40, 0x02) further down
         // keeps level 40 and gives state 3.
         EXPECT_EQ(254, static_cast<BYTE>(t->Var("TonerRemain") >> 8));
         EXPECT_EQ(6u, (t->Var("ErrSupplies") >> 8) & 0xFF);
       }},
      {"a supply of state class 0 has no level to trust",
       [](tarnsim::StsFields& f) { f.toner[3] = tarnsim::StsSupplyWord(50, 0x00); },
       [](DevIdTest* t) {
         EXPECT_EQ(1u, t->Var("ErrSupplies") >> 24);
         EXPECT_EQ(0xFF, static_cast<BYTE>(t->Var("TonerRemain") >> 24));
       }},
      {"toner state 7 forces its level",
       [](tarnsim::StsFields& f) { f.toner[2] = tarnsim::StsSupplyWord(40, 0x41); },
       [](DevIdTest* t) {
         EXPECT_EQ(7u, (t->Var("ErrSupplies") >> 16) & 0xFF);
         EXPECT_EQ(0xFF, static_cast<BYTE>(t->Var("TonerRemain") >> 16));
       }},
      {"toner state 3 leaves the level",
       [](tarnsim::StsFields& f) { f.toner[0] = tarnsim::StsSupplyWord(40, 0x02); },
       [](DevIdTest* t) {
         EXPECT_EQ(3u, t->Var("ErrSupplies") & 0xFF);
         EXPECT_EQ(40, static_cast<BYTE>(t->Var("TonerRemain")));
       }},
      {"trays: an empty slot is left out",
       [](tarnsim::StsFields& f) { f.tray = {tarnsim::StsTrayWord(1, 3, 1, 2), 0, tarnsim::StsTrayWord(3, 2, 1, 6)}; },
       [](DevIdTest* t) {
         // The variable is a count followed by packed entries of 12 bytes: the first at offset 4,
         // the second at 16. The empty middle slot takes no entry, so the third tray is found at
         // 16.
         EXPECT_EQ(2u, t->Var("PrinterBinConfig"));
         EXPECT_EQ(2001u, t->Var("PrinterBinConfig", 4) & 0xFFFF);
         EXPECT_EQ(2u, t->Var("PrinterBinConfig", 16) & 0xFFFF);
         EXPECT_EQ(3u, t->Var("PrinterBinConfig", 16) >> 16);  // class 3
         const DeviceConfig& c = mon_Status(t->ctx_)->config;
         // Unlike the variable, the config keeps trays at their slot numbers. The count is 2
         // although trays[2] is in use, so trayCount is no upper bound for the index.
         EXPECT_EQ(2u, c.trayCount);
         EXPECT_EQ(5u, c.trays[0].kind);
         EXPECT_EQ(25u, c.trays[0].mediaSize);  // A4
         EXPECT_EQ(1u, c.trays[2].mediaSize);   // Letter
       }},
      {"memory, options, cover and buffer",
       [](tarnsim::StsFields& f) {
         f.memoryUnits = 8;
         f.options = tarnsim::kStsOptionDuplex | tarnsim::kStsOptionHardDisk;
         f.cover = 0x5;
         f.bufferUnitSize = 32;
         f.bufferFreeUnits = -3;
       },
       [](DevIdTest* t) {
         EXPECT_EQ(256u * 1024, t->Var("PrinterMemory"));
         EXPECT_EQ(2u, t->Var("PrinterOptConfig"));
         EXPECT_EQ(2u, t->Var("ErrCoverOpen"));
         EXPECT_EQ(-3, t->ctx_->bufferFreeUnits);
         // Three units below zero at 32 each make -96, which would read as 4294967200 in an
         // unsigned 32-bit count; the result is held at 0 instead, while the unit count keeps its
         // sign.
         EXPECT_EQ(0u, t->ctx_->bufferFreeBytes);  // never a wrapped count
         EXPECT_EQ(1, mon_Status(t->ctx_)->config.hardDisk);
       }},
  };
  // The fields start from their defaults in each round, but the port does not: all cases apply to
  // the same ctx_, in table order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tarnsim::StsFields fields;
    c.set(fields);
    Apply(fields);
    c.check(this);
  }
}

// Raw codes run to 215 and variants to 2; outside them the result is 0. Code 0 also occurs inside
// the range: 176 gives 0 for variant 0 but 34 for variants 1 and 2.
TEST_F(DevIdTest, TheRemapCoversItsTablesAndNothingBeyond) {
  struct Case {
    DWORD raw;
    BYTE variant;
    DWORD code;
  } cases[] = {
      {142, 0, 11}, {100, 0, 18}, {0, 0, 7},   {69, 0, 4},   {176, 0, 0},   {176, 1, 34}, {176, 2, 34},
      {214, 2, 12}, {215, 1, 7},  {215, 0, 0}, {216, 0, 0},  {142, 3, 0},   {142, 255, 0}, {0xFFFFFFFF, 2, 0},
  };
  for (const Case& c : cases) {
    // The variant is cast because a BYTE would be printed as a character.
    EXPECT_EQ(c.code, mon_RemapStatusCode(c.raw, c.variant)) << c.raw << "/" << int(c.variant);
  }
}

TEST_F(DevIdTest, TheDeviceIdsFieldsAreStored) {
  tarnsim::DeviceIdFields fields;
  fields.commands = "PJL,NPDL,NMPS-C";
  fields.status.statusCode = 142;
  const std::string id = tarnsim::BuildDeviceId(fields);
  mon_ParseDeviceId(ctx_, id.data(), id.size());
  // Three command names give a count of 2, followed by the values 0 and 5 at offsets 4 and 8.
  EXPECT_EQ(2u, Var("EmulationInfo"));
  EXPECT_EQ(0u, Var("EmulationInfo", 4));
  EXPECT_EQ(5u, Var("EmulationInfo", 8));
  EXPECT_STREQ("Venspar", reinterpret_cast<const char*>(mon_FindStatusVar("PrinterManufacturer", ctx_)->data));
  EXPECT_STREQ("Venspar TQ820 d", reinterpret_cast<const char*>(mon_FindStatusVar("PrinterModel", ctx_)->data));
  EXPECT_EQ((std::vector<DWORD>{0x200, 0, 0x1}), Words());
}

TEST_F(DevIdTest, EveryFieldIsReadWithinTheIdsLength) {
  tarnsim::DeviceIdFields fields;
  fields.status.statusCode = 100;
  const std::string full = tarnsim::BuildDeviceId(fields);
  const size_t sts = full.find("STS:");
  ASSERT_NE(std::string::npos, sts);
  // Every cut of the ID, in a block of exactly that size: nothing past it is read.
  for (size_t cut = sts; cut <= full.size(); ++cut) {
    // A fresh status side for each cut, so that an FWStatus of 100 can only come from the ID just
    // parsed.
    mon_FreeStatusSide(ctx_);
    ASSERT_TRUE(mon_CreateStatusSide(ctx_));
    std::vector<char> exact(full.begin(), full.begin() + static_cast<ptrdiff_t>(cut));
    mon_ParseDeviceId(ctx_, exact.data(), exact.size());
    // The field counts only once "STS:" and all its 90 characters are there: a cut at sts + 93
    // stores no status, one at sts + 94 does, whatever follows.
    const bool whole = cut >= sts + 4 + kStsFieldChars;
    EXPECT_EQ(whole, Var("FWStatus") == 100u) << cut;
  }
  // A model field running to the end of the ID is cut at the ID's end.
  std::vector<char> model = {'M', 'D', 'L', ':', 'X', 'Y'};
  // The six bytes have no terminator, so the stored text must get its own for the string
  // comparison to end.
  mon_ParseDeviceId(ctx_, model.data(), model.size());
  EXPECT_STREQ("XY", reinterpret_cast<const char*>(mon_FindStatusVar("PrinterModel", ctx_)->data));
}

TEST_F(DevIdTest, ThePollRecognisesTheModelOrLeavesThePrinterAlone) {
  tarnsim::DeviceIdFields fields;
  fields.status.statusCode = 100;
  g_deviceId = tarnsim::BuildDeviceId(fields);
  // Cleared first, so that the flag checked below must have been set by the poll.
  ctx_->flags &= ~kFlagModelKnown;
  EXPECT_EQ(1, mon_PollDeviceId(ctx_));
  EXPECT_NE(0u, ctx_->flags & kFlagModelKnown);
  EXPECT_EQ((std::vector<DWORD>{0, 0, 0x10000}), Words());

  // A port monitor claiming more than the ID's 2047 bytes.
  g_claimedLength = 100000;
  // Only the reported length is wrong; the bytes in the buffer are still the good ID, and the poll
  // must succeed on them.
  EXPECT_EQ(1, mon_PollDeviceId(ctx_));
  g_claimedLength = 0;

  fields.model = "Other Laser 9";
  g_deviceId = tarnsim::BuildDeviceId(fields);
  EXPECT_EQ(0, mon_PollDeviceId(ctx_));
  EXPECT_EQ(0u, ctx_->flags & kFlagModelKnown);
  // The ID still carries status 100, but for an unrecognised model its jam bit 0x10000 is not
  // shown. The model's name is stored all the same.
  EXPECT_EQ((std::vector<DWORD>{0, 0x200, 0}), Words());
  EXPECT_STREQ("Other Laser 9", reinterpret_cast<const char*>(mon_FindStatusVar("PrinterModel", ctx_)->data));

  // A printer that stops answering ends the jobs followed on it, unless
  // the job's header is still to be written.
  mon_AppendJobNode(ctx_, 5);
  g_deviceIdOk = FALSE;
  ctx_->flags |= kFlagHeaderDue;
  EXPECT_EQ(0, mon_PollDeviceId(ctx_));
  EXPECT_NE(nullptr, ctx_->jobsHead);
  // Both flags are cleared so that the second failure meets a port not yet marked silent, and the
  // kFlagNoComm checked below is this poll's own.
  ctx_->flags &= ~(kFlagHeaderDue | kFlagNoComm);
  EXPECT_EQ(0, mon_PollDeviceId(ctx_));
  EXPECT_EQ(nullptr, ctx_->jobsHead);
  EXPECT_NE(0u, ctx_->flags & kFlagNoComm);
  EXPECT_EQ((std::vector<DWORD>{0, 0x100, 0}), Words());
  // Differs from the 0xDEADBEEF that Var returns for a missing row, so the variable exists and has
  // all its bits set.
  EXPECT_EQ(0xFFFFFFFFu, Var("ErrCoverOpen"));

  g_deviceIdOk = TRUE;
  g_deviceId = "MFG:Venspar;MDL:Venspar TQ820 d"  // no closing ';': ignored
      ;
  EXPECT_EQ(0, mon_PollDeviceId(ctx_));
  // The words are still those of the failed poll: an answer that is ignored does not end the
  // no-communication state. The parser alone is less strict, as it took "MDL:XY" without a closing
  // ';'.
  EXPECT_EQ((std::vector<DWORD>{0, 0x100, 0}), Words());
}

}  // namespace
