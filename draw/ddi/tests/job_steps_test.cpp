// The job's set-up and clean-up steps over a PDEV record that holds the
// sample model's default settings, its model file and a printer of the
// spooler stand-in.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "tarndm/dm_core.h"
#include "tarndraw/job.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/temp_file.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_stream.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnpjl/jobinfo.h"
#include "tarnplat/tarnspool.h"
#include "tarnrender/render.h"

namespace {

using namespace tarndraw;

// Type tags handed to SetPdev along with a setting id; the tag has to fit the setting. The one
// with Bit in its name is the 32-bit integer type, not a single bit.
constexpr WORD kStepWord = tarndm::kTypeWord, kStepBit = tarndm::kTypeInt32, kStepDword = tarndm::kTypeDword;

// SetUp builds a PDEV record over the base fixture's data, a test runs the job steps on it
// directly or through StartJob, and TearDown releases what is left. The record pdev_ and the
// spooler job number job_ are the state that the helpers share.
class JobStepsTest : public dmtest::DevmodeTest {
 protected:
  // The base fixture has to be set up first, since MakePdev reads its devmode, printer data,
  // printer handle and model.
  void SetUp() override {
    dmtest::DevmodeTest::SetUp();
    MakePdev();
  }
  // The job state goes first, while the printer and its job still exist, and the base fixture,
  // which holds the printer, goes last. The temporary files' registry root is put back because
  // job_CreateJobObjects moves it under the model's key, and that would carry over into later
  // tests.
  void TearDown() override {
    if (pdev_) job_FreeJobState(pdev_.get());
    if (job_ != 0) EndDocPrinter(printer_);
    spl_TempFileSetRegistryRoot(kTempFileDefaultRoot);
    dmtest::DevmodeTest::TearDown();
  }

  // A PDEV record over the current defaults (one page a sheet: the sample
  // model has no pages-per-sheet setting).
  void MakePdev() {
    pdev_ = std::make_unique<DriverPdev>();
    pdev_->signature = pdev_->signature2 = kPdevSignature;
    // The devmode is copied into the record, while the printer data, the printer handle and the
    // model file are merely pointed at. Those must stay in place as long as the record is used,
    // and MakePdev has to run again after the model is changed.
    std::memcpy(pdev_->devmode, devmode_.data(), tarndm::kDriverDevmodeSize);
    pdev_->printerData = printerData_.data();
    pdev_->printerHandle = printer_;
    pdev_->modelFile = &model_->primary;
    SetPdev(fid::kPagesPerSheet, kStepWord, 1);
  }
  // Changes the record's copy of the devmode, not the fixture's devmode_, so a later MakePdev
  // starts again from the fixture's settings.
  void SetPdev(WORD id, WORD type, std::int64_t value) {
    dmtest::SetSetting(pdev_->devmode, pdev_->printerData, id, type, value);
  }

  // Starts a spooler job on the printer, as the engine does before DrvStartDoc.
  void StartSpoolerJob() {
    // The structure wants writable strings, hence the cast. The two null fields leave the output
    // file and the data type unset.
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"job steps"), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    // An ASSERT in a helper leaves the helper alone: after a failure here the calling test carries
    // on, with job_ at 0.
    ASSERT_NE(0u, job_);
  }
  std::vector<BYTE> EndSpoolerJob() {
    EXPECT_TRUE(EndDocPrinter(printer_));
    // The number is kept in a local because the bytes are fetched after the job has ended, while
    // job_ must already be 0 by then so that TearDown does not end the same job twice.
    const DWORD job = job_;
    job_ = 0;
    return tarnplat::SpoolJobBytes(job);
  }

  // Reset and objects, as DrvStartDoc makes them.
  void StartJob(LPCWSTR name = u"Quarterly report") {
    // The order matters. The spooler job must be running before output goes to the printer,
    // job_ResetJob makes a new closed stream, and job_CreateJobObjects opens that stream.
    StartSpoolerJob();
    ASSERT_EQ(0, job_ResetJob(pdev_.get(), printer_));
    ASSERT_EQ(0, job_CreateJobObjects(pdev_.get(), name, nullptr));
  }

  std::unique_ptr<DriverPdev> pdev_;
  // 0 means that no spooler job is running; StartDocPrinterW also returns 0 when it fails.
  DWORD job_ = 0;
};

// --- flags and the document-monitor slot -----------------------------------------------------------

TEST(JobFlags, OpenMeansStartedWithItsHeaderPrepared) {
  auto pdev = std::make_unique<DriverPdev>();
  // Either bit alone is not enough: kJobStarted without kJobHeaderPrepared is still not open.
  // Further bits, such as an open sheet or page, do not change the answer.
  struct Case {
    std::int32_t flags;
    bool open;
  } cases[] = {{0, false},
               {kJobStarted, false},
               {kJobHeaderPrepared, false},
               {kJobStarted | kJobHeaderPrepared, true},
               {kJobStarted | kJobHeaderPrepared | kJobSheetOpen | kJobPageOpen, true}};
  for (const Case& c : cases) {
    pdev->job.jobFlags = c.flags;
    EXPECT_EQ(c.open, job_IsJobOpen(pdev.get())) << std::hex << c.flags;
  }
  EXPECT_FALSE(job_IsJobOpen(nullptr));
}

// The two records play different parts: an abort on either one refuses the reset, an open page is
// tried on the new one, and the old one is just read. An open sheet is no obstacle.
TEST(JobFlags, ResetPdevMarksTheNewGeometryUnlessAJobAbortedOrAPageIsOpen) {
  auto newPdev = std::make_unique<DriverPdev>();
  auto oldPdev = std::make_unique<DriverPdev>();
  struct Case {
    std::int32_t newFlags;
    std::int32_t oldFlags;
    int result;
  } cases[] = {
      {0, 0, 0},
      {kJobStarted | kJobHeaderPrepared | kJobSheetOpen, kJobStarted, 0},
      {kJobAborted, 0, -1},
      {0, kJobAborted | kJobStarted, -1},
      {kJobStarted | kJobPageOpen, 0, -1},
  };
  for (const Case& c : cases) {
    newPdev->job.jobFlags = c.newFlags;
    oldPdev->job.jobFlags = c.oldFlags;
    EXPECT_EQ(c.result, job_MarkResetPdev(newPdev.get(), oldPdev.get())) << std::hex << c.newFlags;
    // Success adds kJobGeometryStale to the bits already there, and a refusal changes nothing. The
    // second row thus ends with its three bits plus the new one, while the fourth, refused for the
    // old record's abort, stays at 0.
    EXPECT_EQ(c.result == 0 ? c.newFlags | kJobGeometryStale : c.newFlags, newPdev->job.jobFlags);
    EXPECT_EQ(c.oldFlags, oldPdev->job.jobFlags);
  }
  EXPECT_EQ(-1, job_MarkResetPdev(nullptr, oldPdev.get()));
  EXPECT_EQ(-1, job_MarkResetPdev(newPdev.get(), nullptr));
}

// A prepared header without kJobStarted still counts as never started. In the refused cases the
// flags must come back unchanged.
TEST(JobFlags, AJobNeverStartedOrAlreadyAbortedIsNotAbortedAgain) {
  auto pdev = std::make_unique<DriverPdev>();
  for (std::int32_t flags : {0, kJobHeaderPrepared, kJobStarted | kJobAborted}) {
    pdev->job.jobFlags = flags;
    EXPECT_EQ(-1, job_AbortJob(pdev.get())) << flags;
    EXPECT_EQ(flags, pdev->job.jobFlags);
  }
  EXPECT_EQ(-1, job_AbortJob(nullptr));
}

TEST(MonitorSlot, HoldsTheSpoolerJobIdWithoutAHandle) {
  auto pdev = std::make_unique<DriverPdev>();
  // Any value that is not null will do here: it is there so that the clearing of the handle can be
  // seen. It is set again further down because job_SetJobId has already cleared it.
  pdev->monitorJobHandle = reinterpret_cast<void*>(0x10);
  EXPECT_EQ(0, job_SetJobId(pdev.get(), 41));
  EXPECT_EQ(41, pdev->monitorJobId);
  EXPECT_EQ(nullptr, pdev->monitorJobHandle);
  pdev->monitorJobHandle = reinterpret_cast<void*>(0x10);
  // With no handle given, this ends in the same state as job_SetJobId: the new number stored and
  // the old handle gone.
  EXPECT_EQ(0, job_InitMonitorJob(pdev.get(), nullptr, 42));
  EXPECT_EQ(42, pdev->monitorJobId);
  EXPECT_EQ(nullptr, pdev->monitorJobHandle);
  EXPECT_EQ(-1, job_SetJobId(nullptr, 1));
}

TEST(ExtensionState, StartsSwitchedOffWithoutOverrides) {
  ExtEscapeState state;
  // Filling the state with 0x5A first exposes a field that the initialiser forgets, since leftover
  // bytes would match neither the 0 nor the -1 expected below.
  std::memset(&state, 0x5A, sizeof state);
  gd_ExtStateInit(&state, kXlProtocol21, 1, 1);
  EXPECT_EQ(0u, state.extEnabled);
  EXPECT_EQ(kXlProtocol21, state.extVersion);
  EXPECT_EQ(1u, state.extLayoutFlags);
  EXPECT_EQ(1u, state.extModeAllowed);
  for (std::int16_t v :
       {state.ovNupCount, state.ovNupOrder, state.ovNupOrient, state.ovPoster, state.ovPosterTiles, state.ovDuplex})
    EXPECT_EQ(-1, v);
  // This field shows 0xFFFF where the signed override fields above show -1.
  EXPECT_EQ(0xFFFF, state.extVariant);
  EXPECT_EQ(0u, state.extMode);
  EXPECT_EQ(0u, state.savedValid);
  EXPECT_EQ(0, state.passSeqCounter);
  EXPECT_EQ(0, state.passSeqId);
  gd_ExtStateInit(nullptr, kXlProtocol20, 0, 0);
}

// --- extension state of a PDEV ---------------------------------------------------------------------

TEST_F(JobStepsTest, ExtensionStateTakesTheModelsModeAndTheVersion) {
  // With the sample's own settings the mode is already allowed by the model, yet the version stays
  // at kXlProtocol20 and the layout flags at 0.
  ASSERT_EQ(0, job_InitExtensionState(pdev_.get()));
  EXPECT_EQ(1u, pdev_->extState.extModeAllowed);  // the sample's section 5 is 2
  EXPECT_EQ(kXlProtocol20, pdev_->extState.extVersion);
  EXPECT_EQ(0u, pdev_->extState.extLayoutFlags);

  // The three settings are changed together before the second call, so the test does not tell
  // which of them the new version or the layout flag depends on. The setting's number 0x02010000
  // comes out as kXlProtocol21.
  SetPdev(fid::kExtensionEscapes, kStepWord, 1);
  SetPdev(fid::kProtocolVersion, kStepDword, 0x02010000);
  SetPdev(fid::kExtensionLayoutFlags, kStepBit, 1);
  // Running the step again on the same record replaces the values of the first run.
  ASSERT_EQ(0, job_InitExtensionState(pdev_.get()));
  EXPECT_EQ(kXlProtocol21, pdev_->extState.extVersion);
  EXPECT_EQ(1u, pdev_->extState.extLayoutFlags);
  EXPECT_EQ(-1, job_InitExtensionState(nullptr));
}

// Together with the test above this gives three cases for section 5: 2 allows the mode (1), 1
// forbids it (0), and 255 makes the step fail.
TEST_F(JobStepsTest, ExtensionModeFollowsTheModelsSectionFive) {
  struct Case {
    const char* section;
    int result;
    std::uint32_t allowed;
  } cases[] = {{"section 5  1", 0, 0}, {"section 5  255", -1, 7}};  // refused: the state is left as it was
  std::string source = tarn::testing::SampleModelSource();
  const std::string original = "section 5  2";
  const std::size_t at = source.find(original);
  // Without this check a changed sample would pass npos to replace, which throws instead of giving
  // a readable failure.
  ASSERT_NE(std::string::npos, at);
  for (const Case& c : cases) {
    // A fresh copy for each case keeps the position found in the original text valid.
    std::string changed = source;
    changed.replace(at, original.size(), c.section);
    UseModel(changed);
    MakePdev();
    // 7 is a marker that a successful run does not produce here, so finding it afterwards shows
    // that the refused run wrote nothing.
    pdev_->extState.extModeAllowed = 7;
    EXPECT_EQ(c.result, job_InitExtensionState(pdev_.get())) << c.section;
    EXPECT_EQ(c.allowed, pdev_->extState.extModeAllowed) << c.section;
  }
}

// --- reset and objects -----------------------------------------------------------------------------

TEST_F(JobStepsTest, ResetBuildsTheSettingsAndANewClosedStream) {
  // Remains of an earlier job are planted in several parts of the record. The abort flag is among
  // them, and it does not stop job_ResetJob from starting afresh.
  pdev_->job.jobFlags = kJobStarted | kJobHeaderPrepared | kJobAborted;
  pdev_->job.sheetsDone = 9;
  pdev_->pageRecord.resolutionX = 600;
  // Eight bytes are three UTF-16 characters and their terminating zero.
  std::memcpy(pdev_->jobSettings.documentName, u"old", 8);
  auto* recipients = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, 64));
  pdev_->fax.recipients = recipients;
  // The font substitution list is chosen outside the PDEV record. Another set is selected
  // beforehand so that the row count read after the reset reflects the list that the reset
  // selects.
  txt_SelectFontSubstSet(0);

  ASSERT_EQ(0, job_ResetJob(pdev_.get(), printer_));
  EXPECT_EQ(0, pdev_->job.jobFlags);
  EXPECT_EQ(0, pdev_->job.sheetsDone);
  EXPECT_EQ(0, pdev_->pageRecord.resolutionX);
  EXPECT_EQ(0, pdev_->jobSettings.documentName[0]);
  EXPECT_EQ(printer_, pdev_->jobSettings.jobData);
  EXPECT_EQ(kXlProtocol20, pdev_->jobSettings.protocolVersion);
  EXPECT_EQ(1, pdev_->jobSettings.pagesPerSheet);
  EXPECT_EQ(3, txt_GetFontSubstRowCount());  // the job's list
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
  // The reset makes the stream but leaves it closed; opening it is left to job_CreateJobObjects.
  ASSERT_NE(nullptr, pdev_->stream);
  EXPECT_EQ(kStreamClosed, pdev_->stream->mode);
}

TEST_F(JobStepsTest, ResetFailsOnASettingOutsideItsList) {
  // 3 fits the setting's type but is not in its list, and job_ResetJob returns -1 instead of
  // falling back to another value.
  SetPdev(fid::kPagesPerSheet, kStepWord, 3);
  EXPECT_EQ(-1, job_ResetJob(pdev_.get(), printer_));
  EXPECT_EQ(-1, job_ResetJob(nullptr, printer_));
}

TEST_F(JobStepsTest, ObjectsAreMadeAndTheStreamOpensOnTheJobsPrinter) {
  SetPdev(fid::kImageCompression, kStepWord, 2);
  // 300 characters are more than the settings keep: the name is expected back cut to 260, with a
  // terminating zero after them.
  std::u16string longName(300, u'n');
  StartSpoolerJob();
  ASSERT_EQ(0, job_ResetJob(pdev_.get(), printer_));
  // Planted after the reset, which would have cleared them. job_CreateJobObjects replaces the
  // flags as a whole, so both bits are gone and kJobStarted alone remains.
  pdev_->job.jobFlags = kJobAborted | kJobGeometryStale;
  ASSERT_EQ(0, job_CreateJobObjects(pdev_.get(), longName.c_str(), nullptr));
  EXPECT_EQ(kJobStarted, pdev_->job.jobFlags);
  EXPECT_NE(nullptr, pdev_->pageCtmCache);
  EXPECT_NE(nullptr, pdev_->render.colourState);
  ASSERT_NE(nullptr, pdev_->render.pageColourFlag);
  EXPECT_EQ(0u, *pdev_->render.pageColourFlag);
  // The kind of image cache follows the compression setting chosen above: 2 gives a JPEG cache.
  EXPECT_EQ(tarnrender::kImageKindJpeg, img_CacheKind(pdev_->render.imageCache));
  EXPECT_NE(nullptr, pdev_->render.imageCacheCompanion);
  EXPECT_NE(nullptr, pdev_->rotateBuffer);
  ASSERT_NE(nullptr, pdev_->jobInfo);
  EXPECT_EQ(1u, pdev_->jobInfo->lineEndLength);
  EXPECT_EQ('\n', pdev_->jobInfo->lineEnd[0]);
  EXPECT_EQ(std::u16string(260, u'n'), std::u16string(pdev_->jobSettings.documentName));
  // With null as the third argument the output name stays empty, and the stream opens on the
  // spooler with the printer handle as its destination.
  EXPECT_EQ(0, pdev_->jobSettings.outputName[0]);
  EXPECT_EQ(kStreamSpooler, pdev_->stream->mode);
  EXPECT_EQ(printer_, pdev_->stream->destination);
  // The temporary files' records go under the model's key.
  EXPECT_EQ(0u, spl_TempFileRecordKey(u"C:\\x.tmp").find(u"SOFTWARE\\Venspar\\Printers\\TQ820d\\TempFile\\"));
}

TEST_F(JobStepsTest, AJobWithItsPageMatrixCacheSwitchedOffWritesEveryMatrix) {
  // Setting 336 = 1 switches the cache off: the job still runs, with a cache
  // that compares nothing, so that every page matrix is written.
  struct Case {
    std::int64_t cacheOff;
    std::int32_t compare;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cacheOff);
    // The switch is stored under the id kPrintFileJob. It is set before the reset, so both job
    // steps of this round see the new value.
    SetPdev(fid::kPrintFileJob, kStepWord, c.cacheOff);
    StartSpoolerJob();
    ASSERT_EQ(0, job_ResetJob(pdev_.get(), printer_));
    EXPECT_EQ(0, job_CreateJobObjects(pdev_.get(), u"doc", nullptr));
    ASSERT_NE(nullptr, pdev_->pageCtmCache);
    // The comparison flag is the reverse of the setting: 0 gives 1 and 1 gives 0. The cache object
    // exists in both cases.
    EXPECT_EQ(c.compare, pdev_->pageCtmCache->holder->compare);
    EXPECT_EQ(kStreamSpooler, pdev_->stream->mode);
    // Each round frees its job state while the spooler job is still open and then ends that job,
    // so that the next round starts without leftovers.
    job_FreeJobState(pdev_.get());
    EndSpoolerJob();
  }
}

TEST_F(JobStepsTest, CreateWithoutAResetHasNoStreamToOpen) {
  // MakePdev gives the record no stream and no reset has run, so there is nothing to open and the
  // step returns -1.
  EXPECT_EQ(-1, job_CreateJobObjects(pdev_.get(), u"doc", nullptr));
  EXPECT_EQ(-1, job_CreateJobObjects(nullptr, u"doc", nullptr));
}

// --- abort and free ----------------------------------------------------------------------------------

TEST_F(JobStepsTest, AbortFlushesWhatIsBufferedAndFreesTheObjects) {
  StartJob();
  pdev_->job.jobFlags |= kJobHeaderPrepared;
  const char bytes[] = "\x1b%-12345X@PJL JOB\r\n";
  // The count leaves out the string's terminating zero: the array has 20 bytes, 19 are written,
  // and spl_Write must report 19.
  ASSERT_EQ(static_cast<std::int32_t>(sizeof bytes - 1), spl_Write(pdev_->stream, sizeof bytes - 1, bytes));

  EXPECT_EQ(0, job_AbortJob(pdev_.get()));
  // kJobStarted is gone as well, not just joined by the abort bit, and this is why the second
  // abort below is refused.
  EXPECT_EQ(kJobAborted, pdev_->job.jobFlags);
  // The stream object outlives the abort in its closed state; job_FreeJobState is the step that
  // removes it.
  EXPECT_EQ(kStreamClosed, pdev_->stream->mode);
  EXPECT_EQ(nullptr, pdev_->render.colourState);
  EXPECT_EQ(nullptr, pdev_->render.pageColourFlag);
  EXPECT_EQ(nullptr, pdev_->render.imageCache);
  EXPECT_EQ(nullptr, pdev_->rotateBuffer);
  EXPECT_EQ(nullptr, pdev_->pageCtmCache);
  EXPECT_EQ(nullptr, pdev_->jobInfo);
  // The abort leaves the spooler job itself to the caller. The bytes must match exactly: what was
  // buffered has been sent and the abort has added nothing behind it.
  const std::vector<BYTE> spooled = EndSpoolerJob();
  EXPECT_EQ(std::string(bytes), std::string(spooled.begin(), spooled.end()));

  EXPECT_EQ(-1, job_AbortJob(pdev_.get()));  // once only
}

TEST_F(JobStepsTest, FreeingTheObjectsReleasesWhatTheEscapesKept) {
  StartJob();
  // GPTR clears the memory, so slots 1, 3 and 4 of the five are null. The step has to cope with an
  // array that is filled in part and with gaps.
  auto** parts = static_cast<void**>(GlobalAlloc(GPTR, 5 * sizeof(void*)));
  parts[0] = GlobalAlloc(GPTR, 128);
  parts[2] = GlobalAlloc(GPTR, 522);
  pdev_->annotationParts = parts;
  pdev_->pjlHeaderSet = GlobalAlloc(GPTR, 48);
  pdev_->blobA = GlobalAlloc(GPTR, 16);
  pdev_->blobASize = 16;
  pdev_->fax.recipients = GlobalAlloc(GPTR, 32);
  pdev_->startDocPreSeen = 1;
  EXPECT_EQ(0, job_FreeJobObjects(pdev_.get()));
  EXPECT_EQ(nullptr, pdev_->annotationParts);
  EXPECT_EQ(nullptr, pdev_->pjlHeaderSet);
  EXPECT_EQ(nullptr, pdev_->blobA);
  // The size is cleared along with the pointer, so no length is left describing a block that is
  // gone.
  EXPECT_EQ(0u, pdev_->blobASize);
  EXPECT_EQ(nullptr, pdev_->fax.recipients);
  EXPECT_EQ(0u, pdev_->startDocPreSeen);
  EXPECT_EQ(0, job_FreeJobObjects(pdev_.get()));  // nothing left: nothing fails
  EXPECT_EQ(-1, job_FreeJobObjects(nullptr));
}

TEST_F(JobStepsTest, FreeingTheJobStateLeavesNoJob) {
  StartJob();
  // This goes further than an abort: the stream and the settings' printer handle are dropped too.
  // TearDown calls it again on the same record, so a second call has to do no harm.
  ASSERT_EQ(0, job_FreeJobState(pdev_.get()));
  EXPECT_EQ(nullptr, pdev_->jobSettings.jobData);
  EXPECT_EQ(0, pdev_->job.jobFlags);
  EXPECT_EQ(nullptr, pdev_->stream);
  EXPECT_EQ(nullptr, pdev_->render.imageCache);
  EXPECT_EQ(nullptr, pdev_->jobInfo);
  EXPECT_EQ(-1, job_FreeJobState(nullptr));
}

}  // namespace
