/*
 * Checks the lock slots, the module handle and directory, the counted resource file and the UI
 * language lookup. The slot layout is shared by the whole process and can only be changed while no
 * slot is live. Tests that change it therefore delete the slots first, and the parameterised ones
 * put the tarnui layout back afterwards. Locking is observed from a second thread, because a
 * thread can enter a section it already holds.
 */
#include "tarncore/core_base.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "support/core_test_support.h"

namespace {

using coretest::CoreTest;

TEST(CoreLayoutTest, RefusedWhileSlotsLiveOrOutOfRange) {
  coretest::UseLayout(tarncore::kTarnuiLayout);
  EXPECT_FALSE(core_SetLayout(tarncore::kTarndrawLayout));  // slots of the old layout still live
  // A refused change must leave the old layout in force, here with its 7 slots.
  EXPECT_EQ(core_GetLayout().lockSlotCount, 7);
  // From here on no slot is live, so the refusals below come from the layout values alone.
  coretest::DeleteAllSlots();
  EXPECT_FALSE(core_SetLayout(tarncore::CoreLayout{0, 0, 0, nullptr}));
  EXPECT_FALSE(core_SetLayout(tarncore::CoreLayout{10, 7, 8, u"x.txt"}));
  EXPECT_FALSE(core_SetLayout(tarncore::CoreLayout{7, 7, 6, u"x.txt"}));   // OS slot outside the layout
  EXPECT_FALSE(core_SetLayout(tarncore::CoreLayout{7, 5, 1, u"x.txt"}));   // slot 1 is the module's
  EXPECT_FALSE(core_SetLayout(tarncore::CoreLayout{7, 5, 6, nullptr}));
  EXPECT_TRUE(core_SetLayout(tarncore::kTarndrawLayout));
  EXPECT_EQ(core_GetLayout().lockSlotCount, 9);
  EXPECT_EQ(core_GetLayout().osVersionSlot, 7);
  EXPECT_EQ(core_GetLayout().localeSlot, 8);
}

// The slot count of a layout is also its first invalid slot number, as slots count from 0.
struct SlotCase {
  tarncore::CoreLayout layout;
  int firstInvalid;
};

class LockSlots : public ::testing::TestWithParam<SlotCase> {
 protected:
  void SetUp() override {
    // The layout can only be set once the old slots are gone. No slots are created afterwards, so
    // each test starts with none.
    coretest::DeleteAllSlots();
    ASSERT_TRUE(core_SetLayout(GetParam().layout));
  }
  void TearDown() override { coretest::UseLayout(tarncore::kTarnuiLayout); }
};

TEST_P(LockSlots, RangeAndReinit) {
  const int count = GetParam().firstInvalid;
  for (int s = 0; s < count; ++s) EXPECT_EQ(utl_InitLock(s), 1) << s;
  // For the layout with 7 slots this tries 7, 8 and 9, for the one with 9 only 9.
  for (int s = count; s <= 9; ++s) EXPECT_EQ(utl_InitLock(s), 0) << s;
  EXPECT_EQ(utl_InitLock(-1), 0);
  // Out-of-range enter, leave and delete do nothing.
  utl_EnterLock(count);
  utl_LeaveLock(count);
  utl_DeleteLock(count);
  utl_EnterLock(-1);
  EXPECT_EQ(utl_InitLock(count), 0);
}

TEST_P(LockSlots, SecondInitKeepsTheFirstSection) {
  // The last valid slot, so the end of the range is used under both layouts.
  const int slot = GetParam().firstInvalid - 1;
  ASSERT_EQ(utl_InitLock(slot), 1);
  utl_EnterLock(slot);
  EXPECT_EQ(utl_InitLock(slot), 1);  // already there: the held section stays
  std::atomic<bool> entered{false};
  std::thread other([&] {
    utl_EnterLock(slot);
    entered = true;
    utl_LeaveLock(slot);
  });
  // Gives the other thread time to get in if the lock fails to hold. On a slow machine this may
  // miss a failure but cannot report a false one.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Does not end the test on failure, because the thread must still be released and joined.
  // Destroying a joinable std::thread ends the program.
  EXPECT_FALSE(entered.load()) << "a second init replaced the section this thread holds";
  utl_LeaveLock(slot);
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST_P(LockSlots, DeletedOrUninitialisedSlotsDoNotLock) {
  const int slot = 2;
  // Never initialised: enter does not block another thread.
  utl_EnterLock(slot);
  // A second thread is needed, since entering twice from one thread would succeed even with a
  // working lock.
  auto free = std::async(std::launch::async, [&] {
    utl_EnterLock(slot);
    utl_LeaveLock(slot);
    return true;
  });
  // The time limit turns a blocked thread into a reported failure. The lock is then left below, so
  // the thread can finish.
  EXPECT_EQ(free.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  utl_LeaveLock(slot);
  ASSERT_EQ(utl_InitLock(slot), 1);
  utl_DeleteLock(slot);
  EXPECT_EQ(utl_InitLock(slot), 1);  // deleted slots can be created again
}

INSTANTIATE_TEST_SUITE_P(BothDeliverables, LockSlots,
                         ::testing::Values(SlotCase{tarncore::kTarnuiLayout, 7}, SlotCase{tarncore::kTarndrawLayout, 9}),
                         [](const ::testing::TestParamInfo<SlotCase>& info) {
                           // The two layouts are told apart by their slot count, 7 or 9, to give
                           // the tests readable names.
                           return info.param.firstInvalid == 7 ? std::string("tarnui") : std::string("tarndraw");
                         });

TEST(CoreLayoutTest, CreateAndDeleteAllSlotsOfTheLayout) {
  coretest::DeleteAllSlots();
  ASSERT_TRUE(core_SetLayout(tarncore::kTarndrawLayout));
  EXPECT_TRUE(core_CreateLockSlots());
  for (int s = 0; s < 9; ++s) EXPECT_EQ(utl_InitLock(s), 1) << s;  // all there already
  // The live slots block the change until core_DeleteLockSlots has run.
  EXPECT_FALSE(core_SetLayout(tarncore::kTarnuiLayout));
  core_DeleteLockSlots();
  EXPECT_TRUE(core_SetLayout(tarncore::kTarnuiLayout));
  EXPECT_TRUE(core_CreateLockSlots());
  EXPECT_EQ(utl_InitLock(7), 0);
}

TEST_F(CoreTest, ModuleHandleRoundTrip) {
  HMODULE self = GetModuleHandleW(nullptr);
  utl_SetModuleHandle(nullptr);
  EXPECT_EQ(utl_GetModuleHandle(), nullptr);
  // Also puts the real handle back after it was set to null.
  utl_SetModuleHandle(self);
  EXPECT_EQ(utl_GetModuleHandle(), self);
}

TEST_F(CoreTest, ModuleDirectoryNeeds520Bytes) {
  WCHAR buffer[300];
  for (auto& c : buffer) c = u'#';
  // The size is in bytes: 520 bytes are 260 characters, so 518 is one character short. The buffer
  // itself holds 600 bytes, so only the stated size can cause the refusal.
  EXPECT_EQ(utl_GetModuleDirectory(buffer, 518), 0);
  EXPECT_EQ(buffer[0], u'#');  // untouched
  EXPECT_EQ(utl_GetModuleDirectory(nullptr, 520), 0);
  ASSERT_EQ(utl_GetModuleDirectory(buffer, 520), 1);
  const std::u16string dir(buffer);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), u'\\');
  // The directory of this test program, as a Windows path.
  const std::u16string expected =
      tarn_UnmapPath(std::filesystem::canonical("/proc/self/exe").parent_path().string()) + u"\\";
  EXPECT_EQ(dir, expected);
}

TEST_F(CoreTest, ResourceFileIsCounted) {
  EXPECT_EQ(utl_ResourceFileRefCount(), 0u);
  utl_AcquireResourceFile();
  utl_AcquireResourceFile();
  EXPECT_EQ(utl_ResourceFileRefCount(), 2u);
  // Adds no reference when the file is already loaded, so a single release below brings the count
  // from 2 to 1.
  HMODULE first = utl_GetResourceModule();
  ASSERT_NE(first, nullptr);
  utl_ReleaseResourceFile();
  EXPECT_EQ(utl_ResourceFileRefCount(), 1u);  // still loaded
  WCHAR text[16] = {};
  // Reading a string through the earlier handle shows that the file is still loaded. The result is
  // the text's length without the terminator.
  EXPECT_EQ(LoadStringW(first, tarncore::kIdsUiLanguage, text, 16), 4);
  utl_ReleaseResourceFile();
  EXPECT_EQ(utl_ResourceFileRefCount(), 0u);  // unloaded
  // The count is unsigned, so going below 0 would wrap to a huge value and the file would seem
  // loaded.
  utl_ReleaseResourceFile();
  EXPECT_EQ(utl_ResourceFileRefCount(), 0u);  // a third release does nothing
}

TEST_F(CoreTest, FirstUseOfTheResourceModuleKeepsAReference) {
  // With nothing loaded, this call loads the file and takes one reference that it does not give
  // back.
  ASSERT_NE(utl_GetResourceModule(), nullptr);
  EXPECT_EQ(utl_ResourceFileRefCount(), 1u);
  EXPECT_NE(utl_GetResourceModule(), nullptr);
  EXPECT_EQ(utl_ResourceFileRefCount(), 1u);  // loaded already: no second reference
  utl_AcquireResourceFile();
  // A balanced acquire and release must not use up the reference from the first use, or the module
  // would be unloaded while still needed.
  utl_ReleaseResourceFile();
  EXPECT_EQ(utl_ResourceFileRefCount(), 1u);
  EXPECT_NE(utl_GetResourceModule(), nullptr);
}

TEST_F(CoreTest, MissingResourceFileOrNameLoadsNothing) {
  for (const char* selector : {"sel_absent", "sel_noname"}) {
    coretest::UseSelector(selector);
    utl_AcquireResourceFile();
    // A failed load takes no reference, so the count tells whether a file is really loaded.
    EXPECT_EQ(utl_ResourceFileRefCount(), 0u) << selector;
    EXPECT_EQ(utl_GetResourceModule(), nullptr) << selector;
    utl_ReleaseResourceFile();
    EXPECT_EQ(utl_ResourceFileRefCount(), 0u) << selector;
  }
}

TEST_F(CoreTest, UiLanguageAndRightToLeft) {
  struct Case {
    const char* selector;
    bool found;
    int language;
    bool rtl;
  } cases[] = {
      {"sel_1025", true, 1025, true},  {"sel_1037", true, 1037, true}, {"sel_1033", true, 1033, false},
      {"sel_empty", false, 0, false},  {"sel_nolang", false, 0, false}, {"sel_absent", false, 0, false},
  };
  for (const Case& c : cases) {
    coretest::UseSelector(c.selector);
    // A start value that no case expects, so a success that leaves the output unset is caught.
    int language = -7;
    EXPECT_EQ(utl_GetUiLanguageId(&language), c.found ? 1 : 0) << c.selector;
    if (c.found) {
      EXPECT_EQ(language, c.language) << c.selector;
    }
    // Without a language the answer is left to right.
    EXPECT_EQ(utl_IsRightToLeftUi(), c.rtl) << c.selector;
  }
  EXPECT_EQ(utl_GetUiLanguageId(nullptr), 0);
}

TEST_F(CoreTest, SlotOneGuardsModuleState) {
  // A thread holding slot 1 keeps others from the module state until it leaves.
  utl_EnterLock(tarncore::kSlotModuleAndResources);
  // The read runs on its own thread, because this one holds the slot and would get straight in.
  auto reader = std::async(std::launch::async, [] { return utl_GetModuleHandle(); });
  EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  // Must come before get(), which would otherwise wait forever for a thread that is waiting for
  // this slot.
  utl_LeaveLock(tarncore::kSlotModuleAndResources);
  EXPECT_EQ(reader.get(), GetModuleHandleW(nullptr));
}

}  // namespace
