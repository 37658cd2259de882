// The PDEV as the driver's own code sees it, in this process: enable from the
// plug-in's DEVMODE and every way it can fail, the validity check, setting
// reads, a reset between documents, and the checks of the drawing entries.

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/direct_model.h"
#include "tarncore/fid.h"
#include "tarndevmode/dc_devmode.h"
#include "tarndm/dm_dictionary.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/ddi.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"

// These declarations must match the driver's definitions exactly: with C linkage the linker does
// not notice a differing parameter list.
extern "C" BOOL WINAPI DrvCopyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
extern "C" BOOL WINAPI DrvStrokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, MIX);
extern "C" BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                            BRUSHOBJ*, POINTL*, MIX, FLONG);
extern "C" BOOL WINAPI DrvFillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
extern "C" BOOL WINAPI DrvBitBlt(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                                 BRUSHOBJ*, POINTL*, ROP4);

namespace {

// Open files of the model databases in this process.
int OpenModelFiles() {
  int n = 0;
  // Counts descriptors rather than distinct files, so a file opened twice counts twice. The result
  // is -1 when the directory cannot be read, which no real count can equal.
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    char link[4096];
    const std::string path = std::string("/proc/self/fd/") + e->d_name;
    // readlink writes no terminator, so one byte of the buffer is kept free for it.
    const ssize_t len = readlink(path.c_str(), link, sizeof link - 1);
    if (len <= 0) continue;
    link[len] = 0;
    std::string target(link);
    // Upper case makes the comparison of the extension independent of how the file name was
    // written.
    for (auto& c : target) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The length test keeps size() - 4 from wrapping round on short targets.
    if (target.size() > 4 && target.compare(target.size() - 4, 4, ".DDD") == 0) ++n;
  }
  closedir(d);
  return n;
}

// The process-wide resources that enabling a PDEV can take. Two snapshots are compared as a whole,
// so a leak of one kind is enough to fail a test.
struct Counts {
  std::size_t heaps;
  std::uint32_t resourceFile;
  std::uint16_t binding;
  int modelFiles;
  bool operator==(const Counts&) const = default;
};

Counts Take() {
  // The values are positional and must stay in the order of the fields of Counts.
  return {tarn_CountHeaps(), utl_ResourceFileRefCount(), dml_GetBinding().refCount, OpenModelFiles()};
}

// Runs the driver's own enable and disable calls instead of MakePdev. SetUp enables the driver and
// builds one default DEVMODE, dc_; tests turn it, or a changed copy, into PDEVs through Enable,
// which records them for TearDown.
class Pdev : public ::testing::Test {
 protected:
  Pdev() : driver_(root_, {.resourceFile = true}) {}
  void SetUp() override {
    ASSERT_EQ(driver_.Install(), "");
    ASSERT_TRUE(driver_.CopyIn(TARN_MODULE_DIR "/libtarndm64.so", "libtarndm64.so"));
    utl_SetModuleHandle(GetModuleHandleW(nullptr));  // this program carries the driver's strings
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, nullptr));
    DRVENABLEDATA data{};
    ASSERT_TRUE(gd_EnableDriver(tarndraw::kDdiDriverVersion, sizeof data, &data));
    // Comes after the driver is enabled, because Build ends by putting the driver's binding back
    // into the core.
    dc_ = Build({});
    ASSERT_EQ(dc_.size(), tarndm::kDcDevmodeSize);
  }
  void TearDown() override {
    // Undone from the inside out: surface, PDEV, driver, and only then the engine device and the
    // printer that the PDEVs were given.
    for (DriverPdev* p : pdevs_) {
      if (p->surface != nullptr) gd_DisableSurface(p);
      gd_DisablePdev(p);
    }
    gd_DisableDriver();
    tarn_DeleteEngineDevice(engineDevice_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    driver_.Remove();
  }
  // A DcDevmode the way the plug-in builds one, with the plug-in's own data
  // model rather than the driver's binding (which the enabled driver put in
  // this process's core).
  std::vector<std::uint8_t> Build(const tarndevmode::DcDevmodeRequest& request) {
    // The swap lasts for this one call. The core must hold the driver's binding again before a
    // PDEV's settings are read.
    dml_RemoveFromCore();
    fid_InstallDirectDataModel();
    std::vector<std::uint8_t> dm = tarndevmode::dm_BuildDcDevmode(printer_, request);
    dml_InstallIntoCore();
    return dm;
  }
  DriverPdev* Enable(std::vector<std::uint8_t>& dm) {
    // The handles are dummies that only have to be non-null, so that the check below can tell that
    // a successful enable cleared them.
    HSURF patterns[4] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(1),
                         reinterpret_cast<HSURF>(1)};
    // gdi_ and dev_ are shared by all calls, so they describe the PDEV enabled last.
    DriverPdev* p = gd_EnablePdev(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 4, patterns, sizeof gdi_, &gdi_,
                                  sizeof dev_, &dev_, engineDevice_, nullptr, printer_);
    if (p != nullptr) {
      pdevs_.push_back(p);
      for (HSURF s : patterns) EXPECT_EQ(s, nullptr);
    }
    return p;
  }
  // Needed after a test has disabled a PDEV itself; otherwise TearDown would disable it a second
  // time.
  void Forget(DriverPdev* p) { std::erase(pdevs_, p); }
  SURFOBJ SurfaceOf(DriverPdev* p) {
    SURFOBJ so{};
    so.dhpdev = p;
    // The surface handle is copied at this moment, so a test that needs the surface calls
    // gd_EnableSurface first.
    so.hsurf = p->surface;
    so.iType = STYPE_DEVICE;
    so.iBitmapFormat = BMF_24BPP;
    return so;
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_;
  HANDLE printer_ = nullptr;
  std::vector<std::uint8_t> dc_;
  GDIINFO gdi_{};
  DEVINFO dev_{};
  HDEV engineDevice_ = tarn_CreateEngineDevice();
  // Enabled PDEVs that TearDown still has to disable.
  std::vector<DriverPdev*> pdevs_;
};

TEST_F(Pdev, EnableFailuresLeaveNothingBehind) {
  struct Case {
    const char* what;
    // Spoils either the DEVMODE copy or the installed files before the driver is asked to enable a
    // PDEV.
    void (*damage)(std::vector<std::uint8_t>& dm, const tarn::testing::SampleDriver& driver);
  };
  const Case cases[] = {
      {"a plain driver DEVMODE",
       [](std::vector<std::uint8_t>& dm, const tarn::testing::SampleDriver&) {
         // Size and dmDriverExtra are changed together, so the block is consistent in itself and
         // lacks only what a DcDevmode adds.
         dm.resize(tarndm::kDriverDevmodeSize);
         reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = tarndm::kDriverExtraSize;
       }},
      {"marker 23",
       [](std::vector<std::uint8_t>& dm, const tarn::testing::SampleDriver&) {
         const std::uint16_t marker = 23;
         // The sizes stay right, so only the marker can give this block away.
         std::memcpy(dm.data() + tarndm::kDcMarkerOffset, &marker, sizeof marker);
       }},
      {"dmDriverExtra off by one",
       [](std::vector<std::uint8_t>& dm, const tarn::testing::SampleDriver&) {
         // The buffer keeps its full length; only the size it declares is one short.
         reinterpret_cast<DEVMODEW*>(dm.data())->dmDriverExtra = tarndm::kDcDriverExtra - 1;
       }},
      {"no data-model library",
       [](std::vector<std::uint8_t>&, const tarn::testing::SampleDriver& driver) {
         // A removed file stays away for the cases that follow, so the cases that damage only the
         // DEVMODE come first.
         std::filesystem::remove(driver.Dir() + "/libtarndm64.so");
       }},
      {"no model database",
       [](std::vector<std::uint8_t>&, const tarn::testing::SampleDriver& driver) {
         std::filesystem::remove(driver.Dir() + "/VTQ820D.DDD");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy, so damage to the DEVMODE does not carry over.
    std::vector<std::uint8_t> dm = dc_;
    c.damage(dm, driver_);
    // Taken after the damage, so that the comparison covers the enable call alone.
    const Counts before = Take();
    EXPECT_EQ(Enable(dm), nullptr);
    EXPECT_EQ(Take(), before);
  }
}

TEST_F(Pdev, EnableTakesOneReferenceOfEachAndDisableGivesThemBack) {
  const Counts before = Take();
  DriverPdev* p = Enable(dc_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(gd_IsValidPdev(p), 1);
  const Counts during = Take();
  // The PDEV brings one private heap, one use of the resource file and one binding reference. The
  // open model files are compared only after the disable, as part of the whole snapshot.
  EXPECT_EQ(during.heaps, before.heaps + 1);
  EXPECT_EQ(during.resourceFile, before.resourceFile + 1);
  EXPECT_EQ(during.binding, before.binding + 1);
  EXPECT_EQ(p->copyCount, static_cast<std::uint32_t>(gd_GetSettingShort(p, 12)));
  EXPECT_EQ(p->logPixels, 600u);
  gd_DisablePdev(p);
  // The PDEV is gone already, so it must leave the list before TearDown walks it.
  Forget(p);
  EXPECT_EQ(Take(), before);
}

TEST_F(Pdev, DevicePartReadsZeroUntilTheBlockArrives) {
  // The first scalar setting kept in the device part.
  std::uint16_t id = 0;
  std::intptr_t offset = 0;
  // Searches the device part's tables for a signed 16-bit setting. The break leaves only the inner
  // loop; the test for id == 0 is what ends the outer one.
  for (const tarndm::FidRangeRow* r = tarndm::dma_RangeTable(); r->rows != nullptr && id == 0; ++r) {
    if (r->area != tarndm::kAreaDevicePart) continue;
    for (const tarndm::FidItemRow* row = r->rows; row->id != 0; ++row)
      if (row->size == 0 && row->type == tarndm::kTypeShort) {
        id = static_cast<std::uint16_t>(row->id);
        offset = row->offset;
        break;
      }
  }
  // Without such a setting the rest of the test would prove nothing.
  ASSERT_NE(id, 0);
  std::vector<std::uint8_t> dm = dc_;
  // Offsets in these rows count from the start of the device part, hence the added document part
  // size. If enabling copied the device part, the setting would read 7 instead of 0.
  dm[tarndm::kDocumentPartSize + offset] = 7;  // the plug-in's DEVMODE holds a value there
  DriverPdev* p = Enable(dm);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(gd_GetSettingShort(p, id), 0) << "setting " << id;
}

TEST_F(Pdev, ValidityNeedsBothSignatures) {
  DriverPdev* p = Enable(dc_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(gd_IsValidPdev(nullptr), 0);
  // The first signature stays intact, so a check that looked at it alone would still accept the
  // PDEV.
  p->signature2 = 0;
  EXPECT_EQ(gd_IsValidPdev(p), 0);
  SURFOBJ so = SurfaceOf(p);
  // Cleared so that the error read below can only come from the refused call.
  SetLastError(0);
  EXPECT_FALSE(job_StartPage(&so));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Restored so that TearDown disables a PDEV that passes the check again.
  p->signature2 = tarndraw::kPdevSignature;
  EXPECT_EQ(gd_IsValidPdev(p), 1);
}

TEST_F(Pdev, UnknownSettingsReadZero) {
  DriverPdev* p = Enable(dc_);
  ASSERT_NE(p, nullptr);
  // An id the settings do not know reads as 0, or as null for text, so callers cannot tell it from
  // a setting that holds 0.
  EXPECT_EQ(gd_GetSettingShort(p, 0x7FF0), 0);
  EXPECT_EQ(gd_GetSettingInt(p, 0x7FF0), 0);
  EXPECT_EQ(gd_GetSettingString(p, 0x7FF0), nullptr);
  // Setting 12 exists, so here it is the null PDEV that gives 0.
  EXPECT_EQ(gd_GetSettingShort(nullptr, 12), 0);
}

TEST_F(Pdev, ResetBetweenDocumentsMovesOnlyTheSnapshotAndTheStampText) {
  DriverPdev* oldPdev = Enable(dc_);
  DriverPdev* newPdev = Enable(dc_);
  ASSERT_NE(oldPdev, nullptr);
  ASSERT_NE(newPdev, nullptr);
  // A recognisable fill; finding it at the first and at the last byte of the new snapshot shows
  // that the whole length was moved.
  std::memset(oldPdev->settingsSnapshot, 0x5A, sizeof oldPdev->settingsSnapshot);
  const auto* stamp = reinterpret_cast<const std::uint8_t*>(gd_GetSettingString(oldPdev, 329));
  ASSERT_NE(stamp, nullptr);
  // The string getter returns a pointer into devmode, so the difference is the stamp's offset,
  // which holds for both PDEVs.
  const std::size_t at = static_cast<std::size_t>(stamp - oldPdev->devmode);
  // Six bytes: the five letters and their terminator.
  std::memcpy(oldPdev->devmode + at, "STAMP", 6);
  // Set only to show that the job number stays behind.
  oldPdev->jobId = 77;
  std::vector<std::uint8_t> before(newPdev->devmode, newPdev->devmode + tarndm::kDriverDevmodeSize);

  ASSERT_TRUE(gd_ResetPdev(oldPdev, newPdev));
  EXPECT_EQ(newPdev->settingsSnapshot[0], 0x5A);
  EXPECT_EQ(newPdev->settingsSnapshot[tarndm::kDriverDevmodeSize - 1], 0x5A);
  EXPECT_EQ(std::memcmp(newPdev->devmode + at, "STAMP", 6), 0);
  EXPECT_EQ(newPdev->jobId, 0u);
  EXPECT_EQ(newPdev->ddiState, 0u);
  // Makes the one expected change in the saved copy, so that the comparison below fails if any
  // other byte of the settings moved.
  std::memcpy(before.data() + at, "STAMP", 6);
  EXPECT_EQ(std::memcmp(before.data(), newPdev->devmode, tarndm::kDriverDevmodeSize), 0);
}

TEST_F(Pdev, ResetOfAnOpenJobKeepsItsSettingsButThePageSetUp) {
  // Setting 7 is the orientation and 12 the number of copies. The two DEVMODEs differ in both, so
  // each value read after the reset shows which PDEV it came from.
  std::vector<std::uint8_t> landscape =
      Build({.overrides = {{7, tarndm::kTypeShort, 2, {}}, {12, tarndm::kTypeShort, 1, {}}}});
  std::vector<std::uint8_t> portrait =
      Build({.overrides = {{7, tarndm::kTypeShort, 1, {}}, {12, tarndm::kTypeShort, 5, {}}}});
  DriverPdev* oldPdev = Enable(portrait);
  DriverPdev* newPdev = Enable(landscape);
  ASSERT_NE(oldPdev, nullptr);
  ASSERT_NE(newPdev, nullptr);
  ASSERT_NE(gd_EnableSurface(oldPdev), nullptr);
  SURFOBJ so = SurfaceOf(oldPdev);
  ASSERT_TRUE(job_StartDoc(&so, const_cast<LPWSTR>(u"open"), 9));
  ASSERT_NE(oldPdev->pageCtmCache, nullptr);
  oldPdev->job.jobFlags |= tarndraw::kJobHeaderPrepared;  // as after the first page's header
  // Kept to show that the reset hands over this very stream and does not open another.
  XlOutputStream* stream = oldPdev->stream;

  ASSERT_TRUE(gd_ResetPdev(oldPdev, newPdev));
  EXPECT_EQ(gd_GetSettingShort(newPdev, 12), 5);  // the job's own copy count
  EXPECT_EQ(gd_GetSettingShort(newPdev, 7), 2);   // the new orientation
  EXPECT_EQ(newPdev->stream, stream);
  // The old PDEV must let go of what it handed over, since both PDEVs are disabled later and would
  // otherwise release the same job twice.
  EXPECT_EQ(oldPdev->stream, nullptr);
  EXPECT_EQ(oldPdev->pageCtmCache, nullptr);
  // The cache points back to its PDEV, so moving it includes redirecting that pointer; left alone,
  // it would refer to the old PDEV.
  EXPECT_EQ(newPdev->pageCtmCache->owner, newPdev);
  EXPECT_NE(newPdev->job.jobFlags & tarndraw::kJobGeometryStale, 0);
  EXPECT_EQ(newPdev->ddiState & (tarndraw::kDdiResetContinues | tarndraw::kDdiDocumentStarted),
            tarndraw::kDdiResetContinues | tarndraw::kDdiDocumentStarted);
  // The next StartDoc continues the job instead of starting one.
  ASSERT_NE(gd_EnableSurface(newPdev), nullptr);
  SURFOBJ next = SurfaceOf(newPdev);
  EXPECT_TRUE(job_StartDoc(&next, const_cast<LPWSTR>(u"open"), 9));
  EXPECT_EQ(newPdev->stream, stream);
  // Ends the continued job through its new owner, so that TearDown finds no open document.
  EXPECT_TRUE(job_EndDoc(&next, ED_ABORTDOC));
}

TEST_F(Pdev, RefusedResetMovesNothing) {
  DriverPdev* oldPdev = Enable(dc_);
  DriverPdev* newPdev = Enable(dc_);
  ASSERT_NE(oldPdev, nullptr);
  ASSERT_NE(newPdev, nullptr);
  ASSERT_NE(gd_EnableSurface(oldPdev), nullptr);
  SURFOBJ so = SurfaceOf(oldPdev);
  ASSERT_TRUE(job_StartDoc(&so, const_cast<LPWSTR>(u"aborted"), 3));
  // Set by hand to bring about the refusal without a real abort.
  oldPdev->job.jobFlags |= tarndraw::kJobAborted;
  XlOutputStream* stream = oldPdev->stream;
  PageCtmCache* cache = oldPdev->pageCtmCache;
  EXPECT_FALSE(gd_ResetPdev(oldPdev, newPdev));
  // The old PDEV keeps its whole job; the new one got nothing.
  EXPECT_EQ(oldPdev->stream, stream);
  // Comparing the pointers themselves shows that nothing was moved and then put back as a new
  // object.
  EXPECT_EQ(oldPdev->pageCtmCache, cache);
  EXPECT_EQ(newPdev->stream, nullptr);
  EXPECT_EQ(newPdev->pageCtmCache, nullptr);
  EXPECT_EQ(newPdev->ddiState, 0u);
}

TEST_F(Pdev, ResetOfAStartedDocumentWithoutPageCacheIsRefused) {
  DriverPdev* oldPdev = Enable(dc_);
  DriverPdev* newPdev = Enable(dc_);
  ASSERT_NE(oldPdev, nullptr);
  ASSERT_NE(newPdev, nullptr);
  // Only the bit says that a document has started. Without job_StartDoc there is no page cache,
  // and a reset that trusted the bit alone would use a null pointer.
  oldPdev->ddiState |= tarndraw::kDdiDocumentStarted;
  SetLastError(0);
  EXPECT_FALSE(gd_ResetPdev(oldPdev, newPdev));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A missing new PDEV is refused as well.
  EXPECT_FALSE(gd_ResetPdev(oldPdev, nullptr));
}

TEST_F(Pdev, SurfaceIsTheImageableAreaInDots) {
  DriverPdev* p = Enable(dc_);
  ASSERT_NE(p, nullptr);
  HSURF s = gd_EnableSurface(p);
  ASSERT_NE(s, nullptr);
  TarnSurfaceInfo info{};
  ASSERT_TRUE(tarn_GetSurfaceInfo(s, &info));
  EXPECT_EQ(info.format, static_cast<ULONG>(BMF_24BPP));
  EXPECT_EQ(info.hooks, 0xA4EBu);
  EXPECT_EQ(info.hdev, engineDevice_);
  const PageGeometry& g = p->documentPaper;
  // The width is converted as one difference; converting the two edges separately could round to
  // another number of dots.
  EXPECT_EQ(info.size.cx, gd_UnitsToDots(g.areaRight - g.areaLeft, 600));
  EXPECT_EQ(info.size.cy, gd_UnitsToDots(g.areaBottom - g.areaTop, 600));
  EXPECT_LT(info.size.cx, info.size.cy);  // portrait A4
}

TEST_F(Pdev, DrawingEntriesCheckTheirArguments) {
  DriverPdev* p = Enable(dc_);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(gd_EnableSurface(p), nullptr);
  SURFOBJ device = SurfaceOf(p);
  RECTL rect{10, 20, 110, 220};
  POINTL origin{0, 0};

  // Nothing can be read from a device surface: the target is whitened.
  SURFOBJ source = device;
  EXPECT_TRUE(DrvCopyBits(&device, &source, nullptr, nullptr, &rect, &origin));
  // There is room for two records although one is expected, so a second erase would show in the
  // count.
  RECTL erased[2]{};
  ULONG colours[2]{};
  ASSERT_EQ(tarn_GetSurfaceErases(p->surface, erased, colours, 2), 1u);
  EXPECT_EQ(erased[0].right, 110);
  EXPECT_EQ(colours[0], 0xFFFFFFFFu);

  PATHOBJ path{};
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  LINEATTRS cosmetic{};
  struct Case {
    const char* what;
    BOOL result;
    DWORD error;
  };
  // Clears the last error, makes the call and reads the error at once, so each case keeps the
  // error of its own call.
  auto run = [&](auto call) {
    SetLastError(0);
    BOOL r = call();
    return Case{"", r, GetLastError()};
  };
  // The calls run while this array is being built; the loop below only looks at their results.
  // They cover geometric lines in both stroke entries, a missing path, a missing surface and
  // copies without a source.
  const Case cases[] = {
      run([&] { return DrvStrokePath(&device, &path, nullptr, nullptr, nullptr, nullptr, &geometric, 0); }),
      run([&] { return DrvStrokeAndFillPath(&device, &path, nullptr, nullptr, nullptr, &geometric, nullptr,
                                            nullptr, 0, 0); }),
      run([&] { return DrvStrokePath(&device, nullptr, nullptr, nullptr, nullptr, nullptr, &cosmetic, 0); }),
      run([&] { return DrvFillPath(nullptr, &path, nullptr, nullptr, nullptr, 0, 0); }),
      run([&] { return DrvCopyBits(&device, nullptr, nullptr, nullptr, &rect, &origin); }),
      run([&] { return DrvBitBlt(&device, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0xCCCC); }),
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result);
    EXPECT_EQ(c.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Arguments that pass the checks reach the rendering code, which draws
  // nothing outside a started job and marks the PDEV failed.
  Case drawn = run([&] { return DrvStrokePath(&device, &path, nullptr, nullptr, nullptr, nullptr, &cosmetic, 0); });
  // The same call as the first case but with a cosmetic line, so this failure comes from the
  // drawing and not from the argument check; the failed bit tells the two apart.
  EXPECT_FALSE(drawn.result);
  EXPECT_NE(p->ddiState & tarndraw::kDdiJobFailed, 0u);
}

TEST_F(Pdev, PageAndDocumentBitsFollowTheCalls) {
  DriverPdev* p = Enable(dc_);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(gd_EnableSurface(p), nullptr);
  SURFOBJ so = SurfaceOf(p);
  ASSERT_TRUE(job_StartDoc(&so, const_cast<LPWSTR>(u"bits"), 5));
  EXPECT_EQ(p->jobId, 5u);
  EXPECT_NE(p->ddiState & tarndraw::kDdiDocumentStarted, 0u);
  ASSERT_TRUE(job_StartPage(&so));
  // Saved whole, so that the repeated StartPage is checked against each state bit and not just the
  // page bits.
  const std::uint32_t afterFirst = p->ddiState;
  EXPECT_NE(afterFirst & tarndraw::kDdiPageOpen, 0u);
  EXPECT_NE(afterFirst & tarndraw::kDdiPageStarted, 0u);
  // A second StartPage without SendPage changes nothing.
  EXPECT_TRUE(job_StartPage(&so));
  EXPECT_EQ(p->ddiState, afterFirst);
  // No spooler job takes the page here: the page is not sent, and the
  // job that failed is not reported as finished.
  EXPECT_FALSE(job_SendPage(&so));
  // The page counts as closed even though sending it failed.
  EXPECT_EQ(p->ddiState & tarndraw::kDdiPageOpen, 0u);
  EXPECT_FALSE(job_EndDoc(&so, 0));
  // EndDoc returns false but still clears the document and page bits and drops the stream, which
  // lets the same PDEV start another document below.
  EXPECT_EQ(p->ddiState & (tarndraw::kDdiDocumentStarted | tarndraw::kDdiPageStarted), 0u);
  EXPECT_EQ(p->stream, nullptr);
  EXPECT_EQ(p->job.jobFlags, 0);

  // An abort without any page runs the abort path and frees the job.
  ASSERT_TRUE(job_StartDoc(&so, const_cast<LPWSTR>(u"abort"), 6));
  EXPECT_NE(p->stream, nullptr);
  // Aborting on request succeeds, unlike the normal end of the failed job above.
  EXPECT_TRUE(job_EndDoc(&so, ED_ABORTDOC));
  EXPECT_EQ(p->stream, nullptr);
  EXPECT_EQ(p->ddiState & tarndraw::kDdiDocumentStarted, 0u);
}

}  // namespace
