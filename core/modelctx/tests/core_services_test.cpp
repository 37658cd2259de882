// The driver core wired into the model reader: locale-dependent defaults,
// the module directory of the string modules, and the load lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ctx_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnmodelctx/core_services.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winlocale.h"

using namespace ctxtest;

namespace {

class CoreServices : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(driver_.Install(), ""); }
  void TearDown() override {
    driver_.Remove();
    core_DeleteLockSlots();
    tarnplat::ResetLocaleAndOsSettings();
    tarncore::testing::ResetProcessCaches();
  }

  DddContext* OpenSample() { return ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str()); }

  // The user's country, as the core reads it from the user locale.
  static void Country(const char16_t* code) {
    tarnplat::SetUserLcid(0x0409);
    tarnplat::SetLocaleOverride(0x0409, LOCALE_ICOUNTRY, code);
    tarncore::testing::ResetProcessCaches();
  }

  static std::uintptr_t Default(DddContext* c, WORD id) {
    std::uintptr_t v = 0;
    WORD type = 0;
    std::uint16_t error = 0;
    EXPECT_EQ(ddd_GetIdDefault(c, id, &v, &type, &error), 1) << std::hex << id;
    return v;
  }

  static std::string SettingName(DddContext* c, WORD id) {
    BYTE kind = 0;
    DWORD count = 0;
    const WCHAR* name = nullptr;
    DddRecord* record = nullptr;
    std::uint16_t error = 0;
    if (!ddd_GetIdRecord(c, id, &kind, &count, &name, &record, &error)) return "<none>";
    std::string out = ToUtf8(name);
    ddd_FreeRecord(record);
    return out;
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true, .installPrinter = false}};
};

// The sample offers letter paper defaults (section 26 bit 22) and takes the
// country class with remapping (features 32, 33 and 39); its own defaults
// are A4 (9) and option 1 (0) for both device settings.
TEST_F(CoreServices, LocaleDefaultsFollowTheCoresAnswers) {
  struct Case {
    const char16_t* country;
    std::uintptr_t paper, region, subRegion;
  };
  const Case cases[] = {
      {u"1", 1, 4, 0},   // letter region, class 4
      {u"86", 9, 1, 1},  // class 2 remapped to 1, sub-class 1
      {u"81", 9, 1, 0},  // class 1
      {u"49", 9, 0, 0},  // class 0
  };
  for (const Case& k : cases) {
    Country(k.country);
    ContextHolder c(OpenSample());
    ASSERT_TRUE(c.get());
    EXPECT_EQ(Default(c.get(), 8), k.paper) << ToUtf8(k.country);
    EXPECT_EQ(Default(c.get(), 0x1104), k.region) << ToUtf8(k.country);
    EXPECT_EQ(Default(c.get(), 0x1106), k.subRegion) << ToUtf8(k.country);
    // Exactly what the core answers everywhere else in the deliverable.
    EXPECT_EQ(k.paper == 1, utl_GetPaperRegion(1) == kPaperRegionLetter);
    EXPECT_EQ(k.region, utl_GetCountryClass(true));
    EXPECT_EQ(k.subRegion, utl_GetCountrySubClass());
  }
  // The reader's own answers know no locale.
  ctx_RemoveCoreServices();
  Country(u"1");
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  EXPECT_EQ(Default(c.get(), 8), 9u);
  EXPECT_EQ(Default(c.get(), 0x1104), 0u);
  EXPECT_EQ(Default(c.get(), 0x1106), 0u);
}

// Units (1804) become inches unless the interface language (string 5146 of
// the resource file, "1033" here) is Japanese; the form folder (1829) is the
// driver's folder under the shared documents.
TEST_F(CoreServices, LanguageAndFolderDefaultsComeFromTheCore) {
  int language = 0;
  ASSERT_EQ(utl_GetUiLanguageId(&language), 1);
  ASSERT_EQ(language, 1033);
  WCHAR* folder = utl_DupSharedFolderPath();
  ASSERT_NE(folder, nullptr);
  const std::u16string driverFolder = folder;
  GlobalFree(folder);
  ASSERT_EQ(driverFolder.back(), u'\\');

  auto formFolder = [&](DddContext* c) {
    std::uintptr_t v = 0;
    WORD type = 0;
    std::uint16_t error = 0;
    if (ddd_GetIdDefault(c, 1829, &v, &type, &error) != 1 || type != 6) return std::u16string(u"<none>");
    std::u16string text = reinterpret_cast<const char16_t*>(v);
    ddd_FreeIdDefault(v, type);
    return text;
  };
  {
    ContextHolder c(OpenSample());
    ASSERT_TRUE(c.get());
    EXPECT_EQ(Default(c.get(), 1804), 1u);
    EXPECT_EQ(formFolder(c.get()), driverFolder);
  }
  ctx_RemoveCoreServices();
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  EXPECT_EQ(Default(c.get(), 1804), 0u);  // no language known: the model's millimetres
  EXPECT_NE(formFolder(c.get()), driverFolder);  // the shell's answer, never the driver's own folder
}

// Setting 8's name is string 1008 of the sample's first string module,
// which lies in the driver folder.
TEST_F(CoreServices, StringModulesComeFromTheCoresModuleDirectory) {
  const std::string elsewhere = root_.drive_c() + "/Elsewhere";
  std::filesystem::create_directories(elsewhere);
  struct Case {
    const char16_t* moduleDirectory;
    bool services;
    bool resolved;
  };
  const std::u16string driverFolder = driver_.DirWin() + u"\\";
  const Case cases[] = {
      {driverFolder.c_str(), true, true},
      {u"C:\\Elsewhere\\", true, false},    // the core's directory holds no string module
      {driverFolder.c_str(), false, false}, // the reader's own answer: the test program's folder
  };
  for (const Case& k : cases) {
    tarncore::testing::SetModuleDirectory(k.moduleDirectory);
    if (k.services)
      ctx_InstallCoreServices();
    else
      ctx_RemoveCoreServices();
    ContextHolder c(OpenSample());
    ASSERT_TRUE(c.get());
    EXPECT_EQ(SettingName(c.get(), 8) == "Paper size", k.resolved) << ToUtf8(k.moduleDirectory) << k.services;
  }
}

// Opens the sample on another thread while this thread holds lock slot 0
// for up to `patience` milliseconds. True when the open finished while the
// slot was still held. An open that does not wait for the slot finishes
// well within a generous patience; one that waits cannot finish before the
// slot is left, whatever the patience.
bool OpenFinishesWhileSlotZeroIsHeld(const std::u16string& path, int patience) {
  utl_EnterLock(tarncore::kSlotModelDatabase);
  std::atomic<bool> done{false};
  DddContext* opened = nullptr;
  std::thread worker([&] {
    opened = ddd_OpenContextForFile(path.c_str());
    done = true;
  });
  for (int waited = 0; waited < patience && !done; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool finishedWhileHeld = done;
  utl_LeaveLock(tarncore::kSlotModelDatabase);
  worker.join();
  EXPECT_NE(opened, nullptr);
  ddd_CloseContext(opened);
  return finishedWhileHeld;
}

// The services were installed (by the fixture) before any slot existed:
// loading works unlocked, then takes slot 0 once the deliverable creates it,
// and works unlocked again after the slots are deleted.
TEST_F(CoreServices, LoadingTakesLockSlotZeroOnceItExists) {
  const std::u16string path = driver_.PathWin(u"VTQ820D.DDD");
  constexpr int kLong = 20000, kShort = 300;
  EXPECT_TRUE(OpenFinishesWhileSlotZeroIsHeld(path, kLong));  // no slot yet: nothing to wait for

  ASSERT_TRUE(core_SetLayout(tarncore::kTarnuiLayout));
  ASSERT_TRUE(core_CreateLockSlots());
  EXPECT_FALSE(OpenFinishesWhileSlotZeroIsHeld(path, kShort));

  // Without the services the reader keeps its own lock and does not wait.
  ctx_RemoveCoreServices();
  EXPECT_TRUE(OpenFinishesWhileSlotZeroIsHeld(path, kLong));
  ctx_InstallCoreServices();

  core_DeleteLockSlots();
  EXPECT_TRUE(OpenFinishesWhileSlotZeroIsHeld(path, kLong));
}

// Re-entry: the graphics driver opens a context while it already holds
// slot 0, on the same thread.
TEST_F(CoreServices, LoadingUnderAHeldSlotZeroOnTheSameThread) {
  ASSERT_TRUE(core_SetLayout(tarncore::kTarndrawLayout));
  ASSERT_TRUE(core_CreateLockSlots());
  tarncore::SlotLock held(tarncore::kSlotModelDatabase);
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  EXPECT_EQ(ddd_CurrentFormatNumber(), c->primary.formatNumber);
}

}  // namespace
