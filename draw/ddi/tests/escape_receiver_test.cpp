// The escapes the driver receives on its device context, called as the
// engine calls DrvEscape on a PDEV of the sample printer: each private code
// with its payload sizes right and wrong, with the settings batch locked and
// not, the standard escapes, the checked payloads (header sets, annotation
// records, document names, fax send lists), the placement of watermarks and
// annotations, and a whole job whose PJL header comes from a received set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarndraw/ddi.h"
#include "tarndraw/escape.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winlocale.h"
#include "tarnpxl/pxldump.h"

namespace {

using namespace tarndraw;
using Bytes = std::vector<std::uint8_t>;

// One of two refusal answers. Unknown codes, an invalid PDEV and a few short buffers answer 0
// instead, so the tests below always state which of the two they expect.
constexpr ULONG kMinusOne = esc::kRefused;

// Copied bytewise because the offsets in a payload need not be aligned. Nothing checks the range
// here: the caller must have sized the buffer for `at` plus the value.
void Put32(Bytes* b, std::size_t at, std::uint32_t v) { std::memcpy(b->data() + at, &v, sizeof v); }
void Put16(Bytes* b, std::size_t at, std::uint16_t v) { std::memcpy(b->data() + at, &v, sizeof v); }
std::uint32_t Get32(const Bytes& b, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// A wide text written into `b` at `at`, with its terminator.
void PutText(Bytes* b, std::size_t at, const std::u16string& text) {
  std::memcpy(b->data() + at, text.c_str(), (text.size() + 1) * sizeof(char16_t));
}
// Reads up to the first null character, so the memory must hold a terminator.
std::u16string TextAt(const void* p) { return std::u16string(static_cast<const char16_t*>(p)); }

// A header set of `n` headers of stride `b`, each block holding `text`.
Bytes HeaderSet(std::uint32_t n, std::uint32_t b, const std::string& text = "") {
  Bytes set(esc::kHeaderSetHeadSize + static_cast<std::size_t>(n) * (b + 12), 0);
  // The n blocks follow the 24-byte head, then come three tables of n 32-bit offsets each. With n
  // = 2 and b = 100 the tables start at 224, 232 and 240, and the set ends at 248.
  const std::uint32_t a = 24 + n * b;
  Put32(&set, 0, n);
  Put32(&set, 4, b);
  Put32(&set, 8, 24);
  Put32(&set, 12, a);
  Put32(&set, 16, a + 4 * n);
  Put32(&set, 20, a + 8 * n);
  for (std::uint32_t i = 0; i < n; ++i) {
    // A block starts with the length of its text, and the text follows without a terminator. The
    // text must fit in b - 4 bytes, which is not checked here.
    Put32(&set, 24 + i * b, static_cast<std::uint32_t>(text.size()));
    std::memcpy(set.data() + 24 + i * b + 4, text.data(), text.size());
  }
  return set;
}

// A fax destination block with `count` entries.
Bytes FaxBlock(std::uint16_t count, std::size_t entries) {
  // The count written into the block and the number of entries allocated are separate arguments,
  // so that a test can build a list that claims more entries than it holds.
  Bytes block(kFaxHeaderSize + entries * kFaxEntrySize, 0);
  std::memcpy(block.data(), u"DFAX001", 16);
  Put16(&block, 16, count);
  return block;
}

// Calls gd_Escape directly on a surface that carries nothing but the PDEV, so no job or device
// context is needed. Tests that need a job state set the flags in the PDEV by hand.
class EscapeTest : public ddtest::PdevTest {
 protected:
  void SetUp() override {
    ddtest::PdevTest::SetUp();
    ASSERT_NE(pdev_, nullptr);
    surface_.dhpdev = pdev_;
  }
  void TearDown() override {
    // The job state hangs on the PDEV, so it is freed before the base class takes the PDEV down.
    // The pointer is null when the setup failed.
    if (pdev_ != nullptr) job_FreeJobState(pdev_);
    ddtest::PdevTest::TearDown();
  }

  // Puts the arguments in the order of the DDI, where each size comes before its pointer and the
  // input is not const.
  ULONG Esc(ULONG code, const void* in, ULONG inSize, void* out = nullptr, ULONG outSize = 0) {
    return gd_Escape(&surface_, code, inSize, const_cast<void*>(in), outSize, out);
  }
  ULONG Esc(ULONG code, const Bytes& in) { return Esc(code, in.data(), static_cast<ULONG>(in.size())); }
  ULONG Out(ULONG code, Bytes* out) {
    return Esc(code, nullptr, 0, out->data(), static_cast<ULONG>(out->size()));
  }
  ULONG Batch(std::uint16_t value) { return Esc(esc::kSettingsBatch, &value, sizeof value); }
  bool IsLocked() const { return (pdev_->jobSettings.escapeBatchState & esc::kBatchLocked) != 0; }

  SURFOBJ surface_{};
};

// --- each code with its sizes ----------------------------------------------------------------

struct SizeCase {
  const char* what;
  ULONG code;
  ULONG in;   // input bytes (zero-filled; 0: no input)
  ULONG out;  // output bytes (0: no output)
  // 1 for success, kMinusOne for a payload of the wrong size, 0 for a code that is not supported
  // and for the few codes that report a bad buffer that way.
  ULONG answer;
};

// The codes and sizes are written as numbers and not through the constants of the header, so a
// changed constant shows up here as a failure. Plug-in and driver must agree on these values.
TEST_F(EscapeTest, EachCodeAnswersItsSizesAndRefusesOthers) {
  // Many codes appear at their exact size and one byte to either side: 5896 bytes of settings
  // pass, 5895 going out and 5897 coming in do not. The fax model query is more lenient and also
  // takes an output larger than its 4 bytes, while the sides written insist on exactly 2.
  const SizeCase cases[] = {
      {"placement", 0x5001, 0, 44, 1},          {"placement short", 0x5001, 0, 43, kMinusOne},
      {"placement long", 0x5001, 0, 45, kMinusOne},
      {"settings out", 0x5002, 0, 5896, 1},     {"settings out short", 0x5002, 0, 5895, kMinusOne},
      {"annotation bracket", 0x5003, 0, 4, 1},  {"overlay offset, no job", 0x5004, 8, 0, kMinusOne},
      {"overlay offset short", 0x5004, 7, 0, kMinusOne},
      {"settings in", 0x5005, 5896, 0, 1},      {"settings in long", 0x5005, 5897, 0, kMinusOne},
      {"record out short", 0x5006, 0, 767, kMinusOne},
      {"record in", 0x5007, 768, 0, 1},         {"record in short", 0x5007, 767, 0, kMinusOne},
      {"record in long", 0x5007, 769, 0, kMinusOne},
      {"overlay bracket", 0x5008, 0, 4, 1},     {"fax model", 0x5009, 0, 4, 1},
      {"fax model, larger output", 0x5009, 0, 8, 1},
      {"fax model, short output", 0x5009, 0, 3, 0},
      {"sides written", 0x500A, 0, 2, 1},       {"sides written wide", 0x500A, 0, 4, kMinusOne},
      {"printer data in", 0x500B, 6148, 0, 1},  {"printer data in short", 0x500B, 6147, 0, kMinusOne},
      {"printer data out", 0x500C, 0, 6148, 1}, {"printer data out long", 0x500C, 0, 6149, kMinusOne},
      {"sheet number", 0x500D, 0, 2, 1},        {"sheet number short", 0x500D, 0, 1, kMinusOne},
      {"page margins", 0x5010, 10, 0, 1},       {"page margins short", 0x5010, 9, 0, kMinusOne},
      {"start doc pre", 0x5020, 0, 0, 1},       {"start doc pre, input ignored", 0x5020, 4, 0, 1},
      {"batch", 0x5021, 2, 0, 1},               {"batch short", 0x5021, 1, 0, kMinusOne},
      {"document name", 0x5023, 2, 0, 1},       {"document name empty", 0x5023, 0, 0, kMinusOne},
      {"document name one byte", 0x5023, 1, 0, kMinusOne},
      {"fax list without input", 0x5024, 0, 0, 0},
      {"header set short", 0x5025, 23, 0, kMinusOne},
      {"ext state out", 0x5028, 0, 12, 1},      {"ext state out short", 0x5028, 0, 11, kMinusOne},
      {"ext state in", 0x5029, 12, 0, 1},       {"ext state in long", 0x5029, 13, 0, kMinusOne},
      {"job start state short", 0x502A, 0, 3, kMinusOne},
      {"skip form file", 0x502B, 4, 0, 1},      {"skip form file long", 0x502B, 8, 0, kMinusOne},
      {"destination", 0x502C, 2112, 0, 1},      {"destination short", 0x502C, 2111, 0, kMinusOne},
      {"blob A", 0x502D, 5, 0, 1},              {"blob A empty", 0x502D, 0, 0, kMinusOne},
      {"blob B query short", 0x502E, 1, 4, kMinusOne},
      {"blob C", 0x502F, 3, 0, 1},              {"blob C empty", 0x502F, 0, 0, kMinusOne},
      {"stored value", 0x5030, 8, 0, 1},        {"stored value short", 0x5030, 4, 0, kMinusOne},
      {"blob B", 0x5031, 7, 0, 1},              {"blob B empty", 0x5031, 0, 0, kMinusOne},
      {"job id", 0x5043, 0, 4, 1},              {"job id short", 0x5043, 0, 2, kMinusOne},
      {"paper region, none", 0x5100, 0, 0, kMinusOne},
      {"unknown private", 0x5011, 4, 4, 0},     {"unknown private 2", 0x5042, 4, 4, 0},
      {"extension, not wired", 0x1075, 4, 4, 0}, {"other", 0x4000, 0, 0, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    pdev_->jobSettings.escapeBatchState = 0;  // the batch case locks: every case starts unlocked
    // The output is filled with 0xEE so that a zero written by the driver can be told from a byte
    // it left alone.
    Bytes in(c.in, 0), out(c.out, 0xEE);
    EXPECT_EQ(c.answer, Esc(c.code, c.in ? in.data() : nullptr, c.in, c.out ? out.data() : nullptr, c.out));
    if (c.answer != 1) {
      // A refused answer writes nothing.
      for (std::uint8_t b : out) ASSERT_EQ(0xEE, b);
    }
  }
}

TEST_F(EscapeTest, ARefusedPayloadChangesNothing) {
  // A copy of the whole devmode, to compare with after the refused escape. The payloads below are
  // one byte short and filled with 0x5A, so even a partly copied one would show.
  std::uint8_t before[tarndm::kDriverDevmodeSize];
  std::memcpy(before, pdev_->devmode, sizeof before);
  Bytes settings(5895, 0x5A);
  EXPECT_EQ(kMinusOne, Esc(esc::kSetSettings, settings));
  EXPECT_EQ(0, std::memcmp(before, pdev_->devmode, sizeof before));
  Bytes destination(2111, 0x5A);
  EXPECT_EQ(kMinusOne, Esc(esc::kDestinationBlock, destination));
  for (std::uint8_t b : pdev_->destinationBlock) ASSERT_EQ(0, b);
  Bytes state(11, 0x5A);
  // A value found neither in a fresh PDEV nor in the payload, so both a reset and a copy would be
  // noticed.
  pdev_->extState.extMode = 7;
  EXPECT_EQ(kMinusOne, Esc(esc::kSetExtState, state));
  EXPECT_EQ(7u, pdev_->extState.extMode);
}

TEST_F(EscapeTest, SettingsAndBlocksRoundTrip) {
  Bytes settings(esc::kSettingsSize);
  std::memcpy(settings.data(), pdev_->devmode, settings.size());
  // One byte is changed from what the PDEV already holds. Without that the round trip would also
  // pass if the set escape did nothing.
  settings[5000] ^= 0x5A;
  ASSERT_EQ(1u, Esc(esc::kSetSettings, settings));
  Bytes back(esc::kSettingsSize);
  ASSERT_EQ(1u, Out(esc::kGetSettings, &back));
  EXPECT_EQ(settings, back);

  // The image is two 32-bit words, a 16-bit value at offset 8 and two bytes of padding.
  Bytes image(12, 0);
  Put32(&image, 0, 1);
  Put32(&image, 4, 1);
  Put16(&image, 8, 2);
  ASSERT_EQ(1u, Esc(esc::kSetExtState, image));
  EXPECT_EQ(1u, pdev_->extState.extEnabled);
  EXPECT_EQ(1u, pdev_->extState.extMode);
  EXPECT_EQ(2u, pdev_->extState.extVariant);
  Bytes imageBack(12, 0xEE);
  ASSERT_EQ(1u, Out(esc::kGetExtState, &imageBack));
  EXPECT_EQ(image, imageBack);  // the padding goes out as 0

  const Bytes blob = {1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(1u, Esc(esc::kSetBlobB, blob));
  // Reading the block takes two calls with a 16-bit sub-code as input: the first returns the size,
  // the second copies into a buffer of exactly that size.
  std::uint16_t sub = esc::kBlobBSize;
  std::uint32_t size = 0;
  ASSERT_EQ(1u, Esc(esc::kGetBlobB, &sub, 2, &size, 4));
  EXPECT_EQ(7u, size);
  sub = esc::kBlobBCopy;
  Bytes copy(7, 0);
  ASSERT_EQ(1u, Esc(esc::kGetBlobB, &sub, 2, copy.data(), 7));
  EXPECT_EQ(blob, copy);
  Bytes wrong(6, 0);
  EXPECT_EQ(kMinusOne, Esc(esc::kGetBlobB, &sub, 2, wrong.data(), 6));  // only the block's own size
  sub = 2;
  EXPECT_EQ(kMinusOne, Esc(esc::kGetBlobB, &sub, 2, &size, 4));

  // A later block replaces the earlier one.
  ASSERT_EQ(1u, Esc(esc::kSetBlobA, Bytes{9, 9}));
  ASSERT_EQ(1u, Esc(esc::kSetBlobA, Bytes{8, 8, 8}));
  EXPECT_EQ(3u, pdev_->blobASize);
  ASSERT_EQ(1u, Esc(esc::kSetBlobC, Bytes{4}));
  ASSERT_EQ(1u, Esc(esc::kSetBlobC, Bytes{5, 5}));
  // The first block had one byte only, so finding 5 at index 1 shows that the second block took
  // its place.
  EXPECT_EQ(5, static_cast<const std::uint8_t*>(pdev_->blobC)[1]);

  const std::uint64_t value = 0x0102030405060708ull;
  ASSERT_EQ(1u, Esc(esc::kStoredJobValue, &value, 8));
  EXPECT_EQ(value, pdev_->jobSettings.storedJobValue);
  const std::uint32_t skip = 1;
  ASSERT_EQ(1u, Esc(esc::kSkipFormFileWrite, &skip, 4));
  EXPECT_EQ(1u, pdev_->jobSettings.skipFormFileWrite);
  Bytes destination(2112);
  for (std::size_t i = 0; i < destination.size(); ++i) destination[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(1u, Esc(esc::kDestinationBlock, destination));
  EXPECT_EQ(0, std::memcmp(destination.data(), pdev_->destinationBlock, destination.size()));

  // Three different numbers, so that an escape answering with the wrong counter is caught.
  pdev_->jobId = 42;
  pdev_->job.sidesWritten = 3;
  pdev_->job.annotationSheetNo = 5;
  std::uint32_t id = 0;
  ASSERT_EQ(1u, Esc(esc::kJobId, nullptr, 0, &id, 4));
  EXPECT_EQ(42u, id);
  std::uint16_t sides = 0, sheet = 0;
  ASSERT_EQ(1u, Esc(esc::kSidesWritten, nullptr, 0, &sides, 2));
  ASSERT_EQ(1u, Esc(esc::kAnnotationSheetNo, nullptr, 0, &sheet, 2));
  EXPECT_EQ(3, sides);
  EXPECT_EQ(5, sheet);
}

// --- the lock -------------------------------------------------------------------------------

TEST_F(EscapeTest, LockedSettingsEscapesAreIgnoredAndBlobsRefused) {
  // Opening a batch while the job flags are clear sets the lock; from here on the escapes that
  // would change settings must have no effect.
  ASSERT_EQ(1u, Batch(esc::kBatchOpen));  // no job yet: the batch locks
  ASSERT_TRUE(IsLocked());
  std::uint8_t devmode[tarndm::kDriverDevmodeSize];
  std::memcpy(devmode, pdev_->devmode, sizeof devmode);
  Bytes printerData(pdev_->printerData, pdev_->printerData + esc::kPrinterDataSize);

  Bytes settings(esc::kSettingsSize, 0x5A), data(esc::kPrinterDataSize, 0x5A), record(768, 0);
  PutText(&record, esc::kPartOffset[esc::kPartUser], u"mallory");
  // In UTF-16 this is the text X with its terminator. It also serves as the payload of the blob
  // escapes, which take any non-empty block.
  const Bytes name = {'X', 0, 0, 0};
  const Bytes set = HeaderSet(1, 64, "@PJL\r\n");
  const Bytes fax = FaxBlock(0, 0);
  // Two kinds of reaction to the lock: settings, printer data, record, name, fax list and header
  // set answer 1 and are dropped, so the sender cannot tell from the answer that nothing was
  // stored. The blobs are refused openly with kMinusOne.
  struct Case {
    const char* what;
    ULONG code;
    const Bytes* in;
    ULONG answer;
  } cases[] = {
      {"settings", 0x5005, &settings, 1}, {"printer data", 0x500B, &data, 1}, {"record", 0x5007, &record, 1},
      {"name", 0x5023, &name, 1},         {"fax list", 0x5024, &fax, 1},      {"header set", 0x5025, &set, 1},
      {"blob A", 0x502D, &name, kMinusOne}, {"blob C", 0x502F, &name, kMinusOne},
      {"blob B", 0x5031, &name, kMinusOne},
  };
  // On a model without fax the list is dropped in any case. The flag is set so that the empty
  // recipients below prove the lock and not the model.
  pdev_->fax.faxModel = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.answer, Esc(c.code, *c.in));
  }
  EXPECT_EQ(0, std::memcmp(devmode, pdev_->devmode, sizeof devmode));
  EXPECT_EQ(0, std::memcmp(printerData.data(), pdev_->printerData, printerData.size()));
  EXPECT_EQ(nullptr, pdev_->annotationParts);
  EXPECT_EQ(0, pdev_->jobSettings.documentName[0]);
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
  EXPECT_EQ(nullptr, pdev_->pjlHeaderSet);
  EXPECT_EQ(nullptr, pdev_->blobA);
  EXPECT_EQ(nullptr, pdev_->blobB);
  EXPECT_EQ(nullptr, pdev_->blobC);

  // Escapes outside the lock still apply; closing the batch unlocks and marks it received.
  const std::uint32_t skip = 1;
  EXPECT_EQ(1u, Esc(esc::kSkipFormFileWrite, &skip, 4));
  EXPECT_EQ(1u, pdev_->jobSettings.skipFormFileWrite);
  ASSERT_EQ(1u, Batch(esc::kBatchClose));
  EXPECT_FALSE(IsLocked());
  EXPECT_NE(0, pdev_->jobSettings.escapeBatchState & esc::kBatchReceived);
  EXPECT_EQ(1u, Esc(esc::kSetSettings, settings));
  // The same settings that were dropped under the lock now reach the devmode, which shows that
  // closing the batch really ends the lock.
  EXPECT_EQ(0x5A, pdev_->devmode[100]);
}

// Between the start of the job and the preparation of its header the batch must stay open, since
// that is when its contents can still shape the header. Before the job and after the header it
// locks.
TEST_F(EscapeTest, TheBatchLocksOnlyBeforeTheJobOrAfterItsHeader) {
  struct Case {
    const char* what;
    std::int32_t flags;
    bool locks;
  } cases[] = {
      {"no job", 0, true},
      {"job started, header not prepared", kJobStarted, false},
      {"header prepared", kJobStarted | kJobHeaderPrepared, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lock outlives a case, so it is cleared first; otherwise the second row would see the
    // lock of the first one.
    pdev_->jobSettings.escapeBatchState = 0;
    pdev_->job.jobFlags = c.flags;
    ASSERT_EQ(1u, Batch(esc::kBatchOpen));
    EXPECT_EQ(c.locks, IsLocked());
    ASSERT_EQ(1u, Batch(7));  // other values change nothing
    EXPECT_EQ(c.locks, IsLocked());
  }
  // The flags were set by hand with no job behind them, so they are cleared before teardown works
  // on the job state.
  pdev_->job.jobFlags = 0;
}

// --- the standard escapes -------------------------------------------------------------------

TEST_F(EscapeTest, QueryEscapeSupport) {
  // The code asked about is passed as a 16-bit value; one byte of input is too short for it and is
  // refused at the end of this test.
  auto query = [&](std::uint16_t code) { return Esc(QUERYESCSUPPORT, &code, sizeof code); };
  // Two codes answer with a number of their own instead of 1: SETCOPYCOUNT with 999 here and
  // GETTECHNOLOGY with 0x1071.
  EXPECT_EQ(999u, query(SETCOPYCOUNT));
  EXPECT_EQ(0x1071u, query(GETTECHNOLOGY));
  EXPECT_EQ(1u, query(0x1071));
  for (std::uint16_t code : {0x1075, 0x1076, 0x1077, 0x5011, 0x5042, 0x4000}) EXPECT_EQ(0u, query(code)) << code;
  for (std::uint32_t code : esc::kPrivateCodes) EXPECT_EQ(1u, query(static_cast<std::uint16_t>(code))) << code;
  // The switched extension escapes follow their state.
  const std::uint16_t switched[] = {kEscExtPassThrough, kEscExtPageColour, kEscExtLayout, kEscExtDataBlock};
  for (std::uint16_t code : switched) EXPECT_EQ(0u, query(code)) << code;
  // This one flag turns on all four extension escapes together.
  pdev_->extState.extEnabled = 1;
  for (std::uint16_t code : switched) EXPECT_EQ(1u, query(code)) << code;
  // The account mode withdraws the copy count: the query answers 0, and the escape itself is
  // refused in SetCopyCountWithTheModelsLimit.
  ddtest::SetSetting(pdev_, fid::kAccountMode, 1);
  EXPECT_EQ(0u, query(SETCOPYCOUNT));
  EXPECT_EQ(kMinusOne, Esc(QUERYESCSUPPORT, nullptr, 0));
  const std::uint8_t one = 8;
  EXPECT_EQ(kMinusOne, Esc(QUERYESCSUPPORT, &one, 1));
}

TEST_F(EscapeTest, GetTechnologyNeedsRoomForItsTextAndTerminator) {
  char small[4] = {'x', 'x', 'x', 'x'};
  SetLastError(0);
  // PCL6 and its terminator take 5 bytes. With 4 the call fails, sets the last error and writes
  // nothing, not even a cut-off text.
  EXPECT_EQ(0u, Esc(GETTECHNOLOGY, nullptr, 0, small, sizeof small));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ('x', small[0]);
  char text[8] = {};
  // Filled with x so that the string comparison below succeeds only if the driver wrote the
  // terminator itself.
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(1u, Esc(GETTECHNOLOGY, nullptr, 0, text, sizeof text));
  EXPECT_STREQ("PCL6", text);
}

TEST_F(EscapeTest, SetCopyCountWithTheModelsLimit) {
  // Builds a printer from the sample model with the limit 9999 of its section 4 replaced by 99. If
  // the text to replace is not found, the expectation fails and the unchanged source is used, so
  // the run goes on without an invalid replace.
  UsePrinter(AddModelPrinter(
      [] {
        std::string source = tarn::testing::SampleModelSource();
        const std::string from = "section 4  9999";
        const std::size_t at = source.find(from);
        EXPECT_NE(at, std::string::npos);
        return at == std::string::npos ? source : source.replace(at, from.size(), "section 4  99");
      }(),
      "VTQCOPY", u"Copies at most 99"));
  ASSERT_NE(pdev_, nullptr);
  // UsePrinter gave the fixture another PDEV, and the surface still points to the one from SetUp.
  surface_.dhpdev = pdev_;
  // The count is held between 1 and the model's 99. The last row is 65541: cut to 16 bits it would
  // become 5 and slip through, so the limit has to be applied to the full 32-bit value.
  struct Case {
    std::uint32_t asked, kept;
  } cases[] = {{0, 1}, {500, 99}, {7, 7}, {99, 99}, {0x10005, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    std::uint32_t out = 0;
    ASSERT_EQ(1u, Esc(SETCOPYCOUNT, &c.asked, 4, &out, 4));
    // The count kept must agree in three places: the answer to the caller, the PDEV's own copy
    // count and the copies setting.
    EXPECT_EQ(c.kept, out);
    EXPECT_EQ(c.kept, pdev_->copyCount);
    EXPECT_EQ(static_cast<std::int64_t>(c.kept), ddtest::GetSetting(pdev_, fid::kCopies));
  }
  EXPECT_EQ(kMinusOne, Esc(SETCOPYCOUNT, nullptr, 0));
  ddtest::SetSetting(pdev_, fid::kAccountMode, 1);
  const std::uint32_t three = 3;
  EXPECT_EQ(kMinusOne, Esc(SETCOPYCOUNT, &three, 4));
  // 99 is left over from the last row above; the two refusals must not disturb it.
  EXPECT_EQ(99u, pdev_->copyCount);
}

TEST_F(EscapeTest, NullSurfaceAndInvalidPdev) {
  // Without a surface the answer is kMinusOne, while a surface whose PDEV has a wrong signature
  // answers 0 and sets the last error.
  EXPECT_EQ(kMinusOne, gd_Escape(nullptr, esc::kStartDocPre, 0, nullptr, 0, nullptr));
  DriverPdev* stale = pdev_;
  std::uint32_t signature = stale->signature;
  stale->signature = 0;
  SetLastError(0);
  EXPECT_EQ(0u, Esc(esc::kStartDocPre, nullptr, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(0u, stale->startDocPreSeen);
  const std::uint16_t code = 0x5001;
  EXPECT_EQ(1u, Esc(QUERYESCSUPPORT, &code, 2));  // answered without the PDEV
  // Restored so that teardown finds a valid PDEV again.
  stale->signature = signature;
}

// --- header sets ----------------------------------------------------------------------------

TEST_F(EscapeTest, HeaderSetSizeIsCheckedAgainstWhatArrived) {
  const Bytes two = HeaderSet(2, 100);  // 24 + 112 x 2 = 248 bytes
  ASSERT_EQ(248u, two.size());
  // One byte less than the count and stride in the head call for; the size is reckoned from the
  // head and compared with what arrived.
  EXPECT_EQ(kMinusOne, Esc(esc::kPjlHeaderSet, two.data(), 247));
  EXPECT_EQ(nullptr, pdev_->pjlHeaderSet);
  ASSERT_EQ(1u, Esc(esc::kPjlHeaderSet, two));
  ASSERT_NE(nullptr, pdev_->pjlHeaderSet);
  EXPECT_EQ(248u, GlobalSize(pdev_->pjlHeaderSet));
  Bytes longer = two;
  longer.resize(300, 0xAB);
  ASSERT_EQ(1u, Esc(esc::kPjlHeaderSet, longer));
  EXPECT_EQ(248u, GlobalSize(pdev_->pjlHeaderSet));  // the set's own bytes are kept
}

TEST_F(EscapeTest, HeaderSetsWhoseHeadersOrPlaceholdersLeaveTheirBlockAreRefused) {
  const std::string text = "@PJL SET RESOLUTION=600\r\n";
  // A row with a byte count sends a zeroed buffer of that size with only count and stride filled
  // in; the others start from a valid set and spoil one value. In the wrapping row 0x10000 headers
  // of 0x10000 bytes each, tables included, make 2^32, which is 0 in 32 bits, so a narrow product
  // would accept the 2048 bytes sent.
  struct Case {
    const char* what;
    std::uint32_t n, b;
    std::size_t bytes;  // 0: the set's own size
    std::uint32_t length;  // header length written into block 0 (0: the text's)
    std::uint32_t table, offset;  // placeholder table (0 A, 1 B, 2 C) and offset into the header
    bool accepted;
  } cases[] = {
      {"plain", 1, 64, 0, 0, 1, 0, true},
      {"count 0", 0, 64, 64, 0, 1, 0, false},
      {"stride below the length word", 1, 7, 64, 0, 1, 0, false},
      {"length beyond the block", 1, 64, 0, 60, 1, 0, false},
      {"huge count", 0xFFFFFFFF, 64, 2048, 0, 1, 0, false},
      {"huge stride", 1, 0xFFFFFFFF, 2048, 0, 1, 0, false},
      {"count and stride wrapping 32 bits", 0x10000, 0x10000 - 12, 2048, 0, 1, 0, false},
      {"second-side offset past the header", 1, 64, 0, 0, 1, 20, false},
      {"total-pages offset past the header", 1, 64, 0, 0, 2, 24, false},
      {"booklet offset past the header", 1, 64, 0, 0, 0, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes set = c.bytes != 0 ? Bytes(c.bytes, 0) : HeaderSet(1, 64, text);
    Put32(&set, 0, c.n);
    Put32(&set, 4, c.b);
    // A length of 60 and its 4-byte length word fill the stride of 64 exactly, and that is already
    // refused: a header may not use its block to the last byte.
    if (c.length != 0) Put32(&set, 24, c.length);
    // For one header of stride 64 the three tables lie at 88, 92 and 96. The text has 25 bytes, so
    // offset 20 still points into it, yet the second-side row must be refused: the whole
    // placeholder has to fit, not just its start.
    if (c.offset != 0) Put32(&set, 24 + 64 + 4 * c.table, c.offset);  // tables A, B, C of one header
    EXPECT_EQ(c.accepted ? 1u : kMinusOne, Esc(esc::kPjlHeaderSet, set));
    EXPECT_EQ(c.accepted, pdev_->pjlHeaderSet != nullptr);
    // Freed and cleared after each row, so that a set kept by one row is not taken for the result
    // of the next, and teardown does not free it again.
    if (pdev_->pjlHeaderSet != nullptr) GlobalFree(pdev_->pjlHeaderSet);
    pdev_->pjlHeaderSet = nullptr;
  }
}

TEST_F(EscapeTest, ARefusedHeaderSetKeepsTheOneBefore) {
  ASSERT_EQ(1u, Esc(esc::kPjlHeaderSet, HeaderSet(1, 64, "@PJL\r\n")));
  void* kept = pdev_->pjlHeaderSet;
  // Two headers of stride 64 need 176 bytes but only 100 are announced. The unchanged pointer
  // below shows that the old set is let go only after the new one has passed its checks.
  EXPECT_EQ(kMinusOne, Esc(esc::kPjlHeaderSet, HeaderSet(2, 64).data(), 100));
  EXPECT_EQ(kept, pdev_->pjlHeaderSet);
}

// --- document name ----------------------------------------------------------------------------

TEST_F(EscapeTest, DocumentNameTakesAtMost260CharactersAndReadsOnlyItsInput) {
  // Longer than the 260 characters that are kept, so the name must be cut and still get a
  // terminator of its own.
  std::u16string longName(300, u'n');
  // Exactly the characters, no terminator: the reader stops at the input's end.
  ASSERT_EQ(1u, Esc(esc::kDocumentName, longName.data(), static_cast<ULONG>(longName.size() * 2)));
  EXPECT_EQ(std::u16string(260, u'n'), TextAt(pdev_->jobSettings.documentName));
  // A heap block of exactly 6 bytes lets a memory checker notice any read behind the third
  // character. It is freed before the name is compared, so the driver must have made a copy.
  auto* three = static_cast<char16_t*>(std::malloc(6));
  std::memcpy(three, u"abc", 6);
  ASSERT_EQ(1u, Esc(esc::kDocumentName, three, 6));
  std::free(three);
  EXPECT_EQ(u"abc", TextAt(pdev_->jobSettings.documentName));
  // 22 bytes are 11 characters: Report, a null character and tail. The name ends at the first null
  // character even though the input goes on.
  ASSERT_EQ(1u, Esc(esc::kDocumentName, u"Report\0tail", 22));
  EXPECT_EQ(u"Report", TextAt(pdev_->jobSettings.documentName));
  ASSERT_EQ(1u, Esc(esc::kDocumentName, u"xy", 5));  // an odd byte at the end is not read as a character
  EXPECT_EQ(u"xy", TextAt(pdev_->jobSettings.documentName));
}

// --- annotation records -----------------------------------------------------------------------

Bytes Record() {
  // A complete record: a 32-bit flag, six 16-bit values from offset 4, the texts at the offsets in
  // kPartOffset and a sheet number at 730. The last two bytes, 766 and 767, are reserved and stay
  // 0.
  Bytes r(768, 0);
  Put32(&r, 0, 1);
  for (std::size_t i = 0; i < 6; ++i) Put16(&r, 4 + 2 * i, static_cast<std::uint16_t>(i));
  PutText(&r, esc::kPartOffset[esc::kPartUser], u"alice");
  PutText(&r, esc::kPartOffset[esc::kPartHost], u"alice@desk");
  PutText(&r, esc::kPartOffset[esc::kPartDocument], u"Plan.doc");
  Put16(&r, 730, 9);
  PutText(&r, esc::kPartOffset[esc::kPartDate], u"2026/12/15");
  PutText(&r, esc::kPartOffset[esc::kPartTime], u"01:02");
  return r;
}

std::u16string PartText(const DriverPdev* pdev, esc::AnnotationPart part) {
  void** parts = static_cast<void**>(pdev->annotationParts);
  return parts != nullptr && parts[part] != nullptr ? TextAt(parts[part]) : u"<none>";
}

TEST_F(EscapeTest, AnnotationRecordKeepsItsTextsAndGivesThemBack) {
  ASSERT_EQ(1u, Esc(esc::kSetAnnotationRecord, Record()));
  EXPECT_EQ(u"alice", PartText(pdev_, esc::kPartUser));
  EXPECT_EQ(u"alice@desk", PartText(pdev_, esc::kPartHost));
  EXPECT_EQ(u"Plan.doc", PartText(pdev_, esc::kPartDocument));
  EXPECT_EQ(u"2026/12/15", PartText(pdev_, esc::kPartDate));
  EXPECT_EQ(u"01:02", PartText(pdev_, esc::kPartTime));

  // A record leaving a text out keeps the one before.
  Bytes partial(768, 0);
  PutText(&partial, esc::kPartOffset[esc::kPartUser], u"bob");
  ASSERT_EQ(1u, Esc(esc::kSetAnnotationRecord, partial));
  EXPECT_EQ(u"bob", PartText(pdev_, esc::kPartUser));
  EXPECT_EQ(u"01:02", PartText(pdev_, esc::kPartTime));

  pdev_->jobSettings.annotationValuesSet = 1;
  // The negative entry checks that the values go out as signed 16-bit numbers.
  for (int i = 0; i < 6; ++i) pdev_->jobSettings.annotationValues[i] = static_cast<std::int16_t>(i == 2 ? -1 : i);
  pdev_->job.annotationSheetNo = 4;
  // 18 bytes are the 8 characters and the terminator. The record read back must carry this name
  // and not the Plan.doc received earlier, and likewise the PDEV's sheet number 4 and not one sent
  // in a record.
  std::memcpy(pdev_->jobSettings.documentName, u"Job name", 18);
  Bytes out(768, 0xEE);
  ASSERT_EQ(1u, Out(esc::kGetAnnotationRecord, &out));
  EXPECT_EQ(1u, Get32(out, 0));
  std::int16_t values[6];
  std::memcpy(values, out.data() + 4, sizeof values);
  EXPECT_EQ(-1, values[2]);
  EXPECT_EQ(5, values[5]);
  EXPECT_EQ(u"bob", TextAt(out.data() + 16));
  EXPECT_EQ(u"alice@desk", TextAt(out.data() + 144));
  EXPECT_EQ(u"Job name", TextAt(out.data() + 208));
  EXPECT_EQ(4, out[730]);
  EXPECT_EQ(u"2026/12/15", TextAt(out.data() + 732));
  EXPECT_EQ(u"01:02", TextAt(out.data() + 754));
  EXPECT_EQ(0, out[766]);
  EXPECT_EQ(0, out[767]);
}

TEST_F(EscapeTest, WithoutPartsTheRecordIsEmptyWithTheSidesWritten) {
  pdev_->job.sidesWritten = 6;
  pdev_->jobSettings.annotationValuesSet = 1;
  Bytes out(768, 0xEE);
  // This refusal does write its output: the flag is set, offset 730 holds the sides written
  // instead of the annotation sheet number, and all texts are empty. A caller that looks only at
  // the answer would miss that.
  EXPECT_EQ(kMinusOne, Out(esc::kGetAnnotationRecord, &out));
  EXPECT_EQ(1u, Get32(out, 0));
  EXPECT_EQ(6, out[730]);
  for (std::size_t i = 0; i < esc::kPartCount; ++i) EXPECT_EQ(0, out[esc::kPartOffset[i]]) << i;
}

TEST_F(EscapeTest, AnnotationTextsMustEndInsideTheirParts) {
  for (std::size_t part = 0; part < esc::kPartCount; ++part) {
    SCOPED_TRACE(part);
    Bytes r = Record();
    // Fills the part to its last character and so removes its terminator, one part per round while
    // the others stay valid. A missing terminator must be found before anything is stored, or
    // texts of the earlier parts would remain.
    for (std::size_t i = 0; i < esc::kPartSize[part]; i += 2) Put16(&r, esc::kPartOffset[part] + i, u'z');
    EXPECT_EQ(kMinusOne, Esc(esc::kSetAnnotationRecord, r));
    EXPECT_EQ(nullptr, pdev_->annotationParts);  // nothing kept from a refused record
  }
  // The reserved bytes after the time text are not part of it.
  Bytes r = Record();
  r[766] = 0x41;
  r[767] = 0x41;
  EXPECT_EQ(1u, Esc(esc::kSetAnnotationRecord, r));
}

TEST_F(EscapeTest, HostTextFromTheOwnerSettings) {
  ddtest::SetSettingText(pdev_, fid::kOwnerText, u"owner-text");
  ddtest::SetSettingText(pdev_, fid::kAccountOwnerText, u"account-owner");
  // The account flag chooses which owner mode counts, and only mode 7 there replaces the record's
  // host text. The second row sets the unused mode to 7 as a decoy, which must have no effect.
  struct Case {
    const char* what;
    std::int64_t account, mode, accountMode;
    const char16_t* host;
  } cases[] = {
      {"plain set, mode 7", 0, 7, 0, u"owner-text"},
      {"plain set, other mode", 0, 1, 7, u"alice@desk"},
      {"account set, mode 7", 1, 0, 7, u"account-owner"},
      {"account set, other mode", 1, 7, 1, u"alice@desk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ddtest::SetSetting(pdev_, fid::kOwnerAccountMode, c.account);
    ddtest::SetSetting(pdev_, fid::kOwnerMode, c.mode);
    ddtest::SetSetting(pdev_, fid::kAccountOwnerMode, c.accountMode);
    // The record is sent again in each round because the host text is settled when the record
    // arrives, not when it is read.
    ASSERT_EQ(1u, Esc(esc::kSetAnnotationRecord, Record()));
    EXPECT_EQ(c.host, PartText(pdev_, esc::kPartHost));
  }
}

// --- fax ----------------------------------------------------------------------------------------

TEST_F(EscapeTest, FaxSendListIsKeptOnAFaxModelOnly) {
  const Bytes two = FaxBlock(2, 2);
  pdev_->fax.faxModel = 0;
  EXPECT_EQ(1u, Esc(esc::kFaxSendList, two));
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
  // Starts at a value that is no valid answer, so the 0 expected below must have been written by
  // the driver.
  std::uint32_t model = 9;
  ASSERT_EQ(1u, Esc(esc::kFaxModel, nullptr, 0, &model, 4));
  EXPECT_EQ(0u, model);

  pdev_->fax.faxModel = 1;
  ASSERT_EQ(1u, Esc(esc::kFaxModel, nullptr, 0, &model, 4));
  EXPECT_EQ(1u, model);
  ASSERT_EQ(1u, Esc(esc::kFaxSendList, two));
  ASSERT_NE(nullptr, pdev_->fax.recipients);
  EXPECT_EQ(0, std::memcmp(pdev_->fax.recipients, two.data(), two.size()));
  void* kept = pdev_->fax.recipients;
  // Blocks that are not destination lists, or count more entries than they
  // hold, are refused and the list stays.
  Bytes unsigned_ = two;
  unsigned_[0] = 'X';
  const Bytes& noSignature = unsigned_;
  // Claims three entries but holds two; believing the count would read past the end of the block.
  const Bytes overcounted = FaxBlock(3, 2);
  const Bytes shortHead(kFaxHeaderSize - 1, 0);
  for (const Bytes* bad : {&noSignature, &overcounted, &shortHead}) {
    EXPECT_EQ(kMinusOne, Esc(esc::kFaxSendList, *bad));
    // The same pointer as before means that the earlier list was neither freed nor replaced by the
    // refused one.
    EXPECT_EQ(kept, pdev_->fax.recipients);
  }
}

// --- job start state and the plug-in's STARTDOCPRE ----------------------------------------------

TEST_F(EscapeTest, JobStartStateAfterAndWithoutStartDocPre) {
  // After STARTDOCPRE the value is 1 while the job has not started and 0 once it has. Without
  // STARTDOCPRE a started job gives 1, and with no job either the call is refused, yet the value
  // is still set to 0.
  struct Case {
    const char* what;
    bool pre, started;
    std::uint32_t value;
    ULONG answer;
  } cases[] = {
      {"pre, not started", true, false, 1, 1},
      {"pre, started", true, true, 0, 1},
      {"no pre, started", false, true, 1, 1},
      {"no pre, not started", false, false, 0, kMinusOne},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The mark left by the row before would otherwise turn the rows without STARTDOCPRE into rows
    // with it.
    pdev_->startDocPreSeen = 0;
    if (c.pre) {
      ASSERT_EQ(1u, Esc(esc::kStartDocPre, nullptr, 0));
    }
    pdev_->job.jobFlags = c.started ? kJobStarted : 0;
    std::uint32_t value = 7;
    EXPECT_EQ(c.answer, Esc(esc::kJobStartState, nullptr, 0, &value, 4));
    EXPECT_EQ(c.value, value);
  }
  pdev_->job.jobFlags = 0;
}

// --- page margins -------------------------------------------------------------------------------

TEST_F(EscapeTest, PageMarginsTakeTheSettingsMarginsForTheirOwnPaper) {
  pdev_->marginRecord.paperId = 9;
  const std::uint16_t own[4] = {11, 12, 13, 14};
  std::memcpy(pdev_->marginRecord.margins, own, sizeof own);
  // The paper first, then its four margins. Paper 9 is the one in the settings' record, so 41 to
  // 44 are passed over in favour of 11 to 14; paper 256 is not, so it keeps the margins sent.
  std::uint16_t payload[5] = {9, 41, 42, 43, 44};
  ASSERT_EQ(1u, Esc(esc::kPageMargins, payload, 10));
  EXPECT_EQ(9, pdev_->pageMargins.paperSize);
  EXPECT_EQ(0, std::memcmp(own, pdev_->pageMargins.margins, sizeof own));
  payload[0] = 256;
  ASSERT_EQ(1u, Esc(esc::kPageMargins, payload, 10));
  EXPECT_EQ(256, pdev_->pageMargins.paperSize);
  EXPECT_EQ(41, pdev_->pageMargins.margins[0]);
  EXPECT_EQ(44, pdev_->pageMargins.margins[3]);
  // The settings' own record is not overwritten: a later page of their paper gets their margins again.
  payload[0] = 9;
  ASSERT_EQ(1u, Esc(esc::kPageMargins, payload, 10));
  EXPECT_EQ(0, std::memcmp(own, pdev_->pageMargins.margins, sizeof own));
  EXPECT_EQ(0, std::memcmp(own, pdev_->marginRecord.margins, sizeof own));
}

TEST_F(EscapeTest, TheDocumentPaperTakesTheLastPageMargins) {
  pdev_->marginRecord.paperId = 9;
  // The margins are numbered 51 to 54 in the order left, right, top, bottom, so two of them
  // swapped on the way to the document paper would show.
  pdev_->jobSettings.customMargins = 1;
  const std::uint16_t payload[5] = {256, 51, 52, 53, 54};
  ASSERT_EQ(1u, Esc(esc::kPageMargins, payload, 10));
  ASSERT_EQ(0, job_BuildDocumentPaper(pdev_));
  const PaperRecord& doc = pdev_->pageRecord.docPaper;
  EXPECT_EQ(256, doc.code);
  EXPECT_EQ(51, doc.marginLeft);
  EXPECT_EQ(52, doc.marginRight);
  EXPECT_EQ(53, doc.marginTop);
  EXPECT_EQ(54, doc.marginBottom);
}

// --- paper region -------------------------------------------------------------------------------

TEST_F(EscapeTest, PaperRegionIsImposedOnTheProcess) {
  // The region belongs to the whole process and not to the PDEV, so it is saved here and put back
  // at the end; tests run later would otherwise inherit it.
  const int before = utl_GetPaperRegion(1);
  for (std::uint8_t region : {kPaperRegionLetter, kPaperRegionOther}) {
    SCOPED_TRACE(static_cast<int>(region));
    ASSERT_EQ(1u, Esc(esc::kPaperRegion, &region, 1));
    EXPECT_EQ(region, utl_GetPaperRegion(1));
  }
  const std::uint8_t unknown = 3;  // not a region: ignored
  ASSERT_EQ(1u, Esc(esc::kPaperRegion, &unknown, 1));
  EXPECT_EQ(kPaperRegionOther, utl_GetPaperRegion(1));
  // Where the output paper is the model's default, it is chosen again for the new region.
  pdev_->outputPaper.defaultPaper = 1;
  // No real paper is 1 wide, so any other width afterwards means that the paper was chosen anew.
  pdev_->outputPaper.paperWidth = 1;
  const std::uint8_t letter = kPaperRegionLetter;
  ASSERT_EQ(1u, Esc(esc::kPaperRegion, &letter, 1));
  EXPECT_NE(1, pdev_->outputPaper.paperWidth);
  utl_SetPaperRegion(before);
}

// --- annotation placement -----------------------------------------------------------------------

class PlacementTest : public EscapeTest {
 protected:
  void SetUp() override {
    EscapeTest::SetUp();
    // Makes the PDEV look like one in the middle of a job with an open sheet, without running a
    // job. With two pages to a sheet the rows below can have half-filled and full sheets.
    pdev_->job.jobFlags = kJobStarted | kJobHeaderPrepared | kJobSheetOpen;
    JobSettings& js = pdev_->jobSettings;
    js.pagesPerSheet = 2;
    js.annotatePerSheet = js.annotatePerPage = 1;
    js.annotationValuesSet = 1;
  }
  void TearDown() override {
    pdev_->job.jobFlags = 0;
    EscapeTest::TearDown();
  }
  esc::AnnotationPlacement Place(const std::uint32_t* n) {
    esc::AnnotationPlacement p;
    // Filled with 0xEE so that a field the driver forgets to set does not pass for 0.
    std::memset(&p, 0xEE, sizeof p);
    EXPECT_EQ(1u, Esc(esc::kAnnotationPlacement, n, n ? 4 : 0, &p, sizeof p));
    return p;
  }
};

TEST_F(PlacementTest, FlagsFromThePageAndSideCounts) {
  // At a page end (n = 0) the page just ending is not yet counted: one page before it and no side
  // written make 2, a full sheet. At the document end (n = 1) three pages less one side of 2 leave
  // one page over, so a sheet is still due; two pages leave none.
  struct Case {
    const char* what;
    std::uint32_t n;
    std::uint16_t pages, sides;
    bool dropEmpty, firstOnly;
    std::uint32_t sheet, page, annotations;
  } cases[] = {
      {"page end filling the sheet", 0, 1, 0, false, false, 1, 1, 1},
      {"page end, sheet not full", 0, 0, 0, false, false, 0, 1, 0},
      {"page end, full sheet of empty pages dropped", 0, 1, 0, true, false, 0, 1, 0},
      {"document end, part-filled sheet", 1, 3, 1, false, false, 1, 0, 1},
      {"document end, sheet done", 1, 2, 1, false, false, 0, 0, 0},
      {"first only, second sheet", 0, 3, 1, false, true, 0, 0, 1},
      {"first only, first page", 0, 0, 0, false, true, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pdev_->job.logicalPages = c.pages;
    pdev_->job.sidesWritten = c.sides;
    pdev_->jobSettings.dropEmptyPages = c.dropEmpty;
    pdev_->jobSettings.annotateFirstOnly = c.firstOnly;
    const esc::AnnotationPlacement p = Place(&c.n);
    EXPECT_EQ(c.sheet, p.sheetWatermark);
    EXPECT_EQ(c.page, p.pageWatermark);
    EXPECT_EQ(c.annotations, p.annotations);
  }
}

TEST_F(PlacementTest, AreasInDotsAndWithoutAnOpenSheetNothing) {
  pdev_->job.logicalPages = 1;
  pdev_->jobSettings.annotatePerPage = 0;
  const std::int32_t dpi = gd_GetSettingShort(pdev_, fid::kResolution);
  const std::uint32_t n = 0;
  esc::AnnotationPlacement p = Place(&n);
  EXPECT_EQ(0u, p.pageWatermark);
  // The areas are expected from this geometry, converted to dots at the job's resolution. Index 0
  // of an area is its left edge and index 3 its bottom edge.
  const PageGeometry& doc = pdev_->documentPaper;
  EXPECT_EQ(static_cast<float>(gd_UnitsToDots(doc.areaLeft, dpi)), p.pageArea[0]);
  EXPECT_EQ(static_cast<float>(gd_UnitsToDots(doc.areaBottom, dpi)), p.pageArea[3]);
  EXPECT_GT(p.paperArea[2], p.paperArea[0]);

  // With the page watermark due the page area moves in by the margins beyond the printable edges.
  pdev_->jobSettings.annotatePerPage = 1;
  PaperRecord& d = pdev_->pageRecord.docPaper;
  d.printableLeft = 40;
  d.printableTop = 40;
  // Margins are in tenths of a millimetre: 140 - 40 is 100, the 10 mm or 10000 microns added to
  // the left edge below. The top margin equals its printable edge, so that side does not move.
  d.marginLeft = 140;   // 10 mm beyond the edge
  d.marginTop = 40;
  d.marginRight = 40;
  d.marginBottom = 40;
  p = Place(&n);
  EXPECT_EQ(1u, p.pageWatermark);
  EXPECT_EQ(static_cast<float>(gd_UnitsToDots(doc.areaLeft + gd_MicronsToUnits(10000), dpi)), p.pageArea[0]);
  EXPECT_EQ(static_cast<float>(gd_UnitsToDots(doc.areaTop, dpi)), p.pageArea[1]);

  // With a sheet open the number of pages on it is needed to tell whether it is full, so 0 is
  // refused.
  pdev_->jobSettings.pagesPerSheet = 0;
  esc::AnnotationPlacement refused;
  EXPECT_EQ(kMinusOne, Esc(esc::kAnnotationPlacement, nullptr, 0, &refused, sizeof refused));
  // The pages per sheet are still 0 here, yet the call succeeds: without an open sheet the answer
  // is given before that number matters.
  pdev_->job.jobFlags = kJobStarted;  // no sheet open: nothing due, no areas
  p = Place(&n);
  EXPECT_EQ(0u, p.sheetWatermark | p.pageWatermark | p.annotations);
  for (float f : p.pageArea) EXPECT_EQ(0.0f, f);
  for (float f : p.paperArea) EXPECT_EQ(0.0f, f);
}

// --- whole jobs ---------------------------------------------------------------------------------

constexpr char kFixedClock[] = "2026-12-13T18:30:05,1000";

// Runs jobs through the spooler as well as the driver, under a fixed clock and user name so that
// headers come out the same on each run.
class EscapeJobTest : public EscapeTest {
 protected:
  void SetUp() override {
    // Set before the base class builds the PDEV and removed only after it is gone, so the whole
    // life of the PDEV sees one time.
    setenv("TARN_FIXED_CLOCK", kFixedClock, 1);
    EscapeTest::SetUp();
    tarncore::testing::SetModuleDirectory((pjltest::WinPath(TARN_MODULE_DIR) + u"\\").c_str());
    tarnplat::SetUserName(u"alice");
    ddtest::SetSetting(pdev_, fid::kColourMode, 2);
  }
  void TearDown() override {
    // Ends the spooler's job for tests that never call Spooled, and for those that stop early at a
    // failed assertion.
    if (job_ != 0) EndDocPrinter(printer_);
    EscapeTest::TearDown();
    unsetenv("TARN_FIXED_CLOCK");
  }
  bool StartDoc(const char16_t* name) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(name), nullptr, nullptr};
    // The spooler's document comes first, because the driver's start needs the job number it
    // returns. job_ keeps that number even if the driver then fails, so teardown can still close
    // the document.
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    return job_ != 0 && job_StartDoc(&surface_, const_cast<LPWSTR>(name), job_) == TRUE;
  }
  bool Page() {
    // The order matters: the page is announced, then really begun in the output, then sent. Note
    // the mixed conventions, as job_EnsurePageStarted answers 0 for success and the other two
    // TRUE.
    return job_StartPage(&surface_) && job_EnsurePageStarted(pdev_) == 0 && job_SendPage(&surface_) == TRUE;
  }
  std::vector<BYTE> Spooled() {
    EXPECT_TRUE(EndDocPrinter(printer_));
    const DWORD job = job_;
    // Tells teardown that the document is already ended; the bytes are read only after that, when
    // the job is complete.
    job_ = 0;
    return tarnplat::SpoolJobBytes(job);
  }
  DWORD job_ = 0;
};

TEST_F(EscapeJobTest, TheJobsHeaderComesFromTheReceivedSet) {
  ASSERT_TRUE(StartDoc(u"Report"));
  // The plug-in builds the header from its own copy of the settings, under a name of its own.
  PjlJobContext context;
  context.settings = pdev_->settingsSnapshot;
  context.printerData = pdev_->printerData;
  // Differs from the name given to StartDoc, so finding it in the output proves that the header
  // came from the set and not from the driver's own data.
  context.documentName = u"Sent by the plug-in";
  context.printer = pdev_->printerHandle;
  const int stride = pjl_HeaderBufferSize(pdev_->dddContext);
  ASSERT_GT(stride, 0);
  Bytes set(pjl_HeaderSetSize(1, static_cast<std::uint32_t>(stride)));
  // The builder answers with the number of bytes it filled, which must match the size reckoned
  // beforehand for one header of this stride.
  ASSERT_EQ(static_cast<int>(set.size()),
            pjl_BuildHeaderSet(pdev_->dddContext, &context, 1, nullptr, false, nullptr, set.data(), set.size()));
  PjlHeaderView view;
  ASSERT_TRUE(pjl_HeaderSetEntry(set.data(), set.size(), 0, &view));
  const std::string header(view.text, view.length);

  // The job has started but its header is not prepared, so this batch does not lock and the set
  // sent in it is kept.
  ASSERT_EQ(1u, Batch(esc::kBatchOpen));
  EXPECT_FALSE(IsLocked());
  ASSERT_EQ(1u, Esc(esc::kPjlHeaderSet, set));
  ASSERT_EQ(1u, Batch(esc::kBatchClose));
  // The first page prepares the header and takes it from the received set, so the batch has to be
  // complete before this call.
  ASSERT_TRUE(Page());
  // Once the header is prepared a new batch locks and a later set changes nothing.
  ASSERT_EQ(1u, Batch(esc::kBatchOpen));
  EXPECT_TRUE(IsLocked());
  ASSERT_EQ(1u, Esc(esc::kPjlHeaderSet, HeaderSet(1, 64, "@PJL\r\n")));
  ASSERT_EQ(1u, Batch(esc::kBatchClose));
  ASSERT_TRUE(Page());
  ASSERT_TRUE(job_EndDoc(&surface_, 0));

  const std::vector<BYTE> bytes = Spooled();
  // Must hold before the comparison below, which takes the first header.size() bytes of the job.
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(header, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())));
  const tarnpxl::Job job = tarnpxl::DecodeJob(bytes);
  for (const tarnpxl::Problem& problem : job.problems) ADD_FAILURE() << problem.reason << " at " << problem.offset;
  bool named = false;
  for (const tarnpxl::PjlLine& line : job.pjlHeader) named |= line.text.find("Sent by the plug-in") != std::string::npos;
  EXPECT_TRUE(named);
  int pages = 0;
  for (const tarnpxl::Operator& op : job.operators) pages += op.name == "BeginPage" ? 1 : 0;
  EXPECT_EQ(2, pages);
}

TEST_F(EscapeJobTest, BatchAfterTheHeaderIgnoresSettingsAndRefusesBlobs) {
  ASSERT_TRUE(StartDoc(u"Report"));
  ASSERT_TRUE(Page());
  // The premise of this test: sending a page has prepared the header, so the batch opened next is
  // a locked one.
  ASSERT_NE(0, pdev_->job.jobFlags & kJobHeaderPrepared);
  ASSERT_EQ(1u, Batch(esc::kBatchOpen));
  Bytes settings(esc::kSettingsSize, 0x5A);
  std::uint8_t before[tarndm::kDriverDevmodeSize];
  std::memcpy(before, pdev_->devmode, sizeof before);
  EXPECT_EQ(1u, Esc(esc::kSetSettings, settings));
  EXPECT_EQ(0, std::memcmp(before, pdev_->devmode, sizeof before));
  EXPECT_EQ(kMinusOne, Esc(esc::kSetBlobA, Bytes{1, 2}));
  ASSERT_EQ(1u, Batch(esc::kBatchClose));
  ASSERT_TRUE(job_EndDoc(&surface_, 0));
}

TEST_F(EscapeJobTest, OverlayOffsetPlacesTheDrawingOnAnOpenPage) {
  ASSERT_TRUE(StartDoc(u"Report"));
  // This alone opens no page in the output; the first overlay offset has to do that.
  ASSERT_TRUE(job_StartPage(&surface_));
  const std::int32_t offset[2] = {600, 300};
  // The page is started for the overlay when none is open.
  ASSERT_EQ(1u, Esc(esc::kOverlayOffset, offset, sizeof offset));
  EXPECT_NE(0, pdev_->job.jobFlags & kJobPageOpen);
  // With the page already open the second offset must not begin another, which is why just one
  // BeginPage is expected at the end.
  ASSERT_EQ(1u, Esc(esc::kOverlayOffset, offset, sizeof offset));
  ASSERT_TRUE(job_SendPage(&surface_));
  ASSERT_TRUE(job_EndDoc(&surface_, 0));
  const tarnpxl::Job job = tarnpxl::DecodeJob(Spooled());
  for (const tarnpxl::Problem& problem : job.problems) ADD_FAILURE() << problem.reason << " at " << problem.offset;
  int pages = 0;
  for (const tarnpxl::Operator& op : job.operators) pages += op.name == "BeginPage" ? 1 : 0;
  EXPECT_EQ(1, pages);
}

TEST_F(EscapeJobTest, BracketsOpenOnlyWithAnOpenSheet) {
  const std::uint32_t open = 1, close = 0;
  std::uint32_t out = 9;
  EXPECT_EQ(kMinusOne, Esc(esc::kAnnotationBracket, &open, 4, &out, 4));  // no job
  ASSERT_TRUE(StartDoc(u"Report"));
  ASSERT_TRUE(job_StartPage(&surface_));
  // Opens the sheet. The same open request that was refused above without a job is accepted from
  // here on, provided there is something to annotate per sheet.
  ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  pdev_->jobSettings.annotatePerSheet = 1;
  EXPECT_EQ(1u, Esc(esc::kAnnotationBracket, &open, 4));
  // Without input the escape is a query and returns the state of the bracket in its output.
  ASSERT_EQ(1u, Esc(esc::kAnnotationBracket, nullptr, 0, &out, 4));
  EXPECT_EQ(1u, out);
  EXPECT_EQ(1u, Esc(esc::kAnnotationBracket, &close, 4));
  EXPECT_EQ(1u, Esc(esc::kOverlayBracket, &open, 4));
  ASSERT_EQ(1u, Esc(esc::kOverlayBracket, nullptr, 0, &out, 4));
  EXPECT_EQ(1u, out);
  EXPECT_EQ(1u, Esc(esc::kOverlayBracket, &close, 4));
  EXPECT_EQ(0u, pdev_->job.overlayFlag);
  pdev_->jobSettings.annotatePerSheet = 0;
  EXPECT_EQ(kMinusOne, Esc(esc::kAnnotationBracket, &open, 4));  // nothing to annotate
  // Closing is accepted even when opening is not, so a sender may always close without first
  // asking whether a bracket is open.
  EXPECT_EQ(1u, Esc(esc::kAnnotationBracket, &close, 4));
  ASSERT_TRUE(job_SendPage(&surface_));
  ASSERT_TRUE(job_EndDoc(&surface_, 0));
  // Called to end the spooler's document; the bytes themselves are not looked at.
  Spooled();
}

}  // namespace
