// The shell stand-in records what would have been opened and answers as the
// system does, without starting anything.
#include <gtest/gtest.h>

#include <cstdint>

#include "tarnplat/shellapi.h"
#include "tarnplat/windows.h"

namespace {

std::uintptr_t Code(HINSTANCE h) { return reinterpret_cast<std::uintptr_t>(h); }

class ShellExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override { tarnplat::ResetShellCalls(); }
  void TearDown() override { tarnplat::ResetShellCalls(); }
};

TEST_F(ShellExecuteTest, RecordsVerbFileParametersAndShowCommand) {
  // An arbitrary value, not a real window; the test only checks that the same handle comes back in
  // the record.
  HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", u"C:\\Docs\\manual.pdf", u"", u"", SW_SHOW)),
            static_cast<std::uintptr_t>(SE_ERR_SUCCESS_LIMIT));
  EXPECT_GT(Code(ShellExecuteW(owner, nullptr, u"https://example.com/", u"-x", u"C:\\Temp", SW_SHOWNORMAL)),
            static_cast<std::uintptr_t>(SE_ERR_SUCCESS_LIMIT));
  const auto calls = tarnplat::ShellCalls();
  // Stops the test here on a wrong count, since the lines below index both entries.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].owner, nullptr);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, u"C:\\Docs\\manual.pdf");
  EXPECT_EQ(calls[0].parameters, u"");
  EXPECT_EQ(calls[0].directory, u"");
  EXPECT_EQ(calls[0].show, SW_SHOW);
  EXPECT_TRUE(calls[0].succeeded);
  EXPECT_EQ(calls[1].owner, owner);
  // The null verb passed in the second call is recorded as an empty string.
  EXPECT_EQ(calls[1].verb, u"");
  EXPECT_EQ(calls[1].file, u"https://example.com/");
  EXPECT_EQ(calls[1].parameters, u"-x");
  EXPECT_EQ(calls[1].directory, u"C:\\Temp");
  EXPECT_EQ(calls[1].show, SW_SHOWNORMAL);
}

TEST_F(ShellExecuteTest, MissingFileAndForcedFailureAnswerErrorCodes) {
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", nullptr, nullptr, nullptr, SW_SHOW)),
            static_cast<std::uintptr_t>(SE_ERR_FNF));
  // An empty file name must give the same error as a null one.
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", u"", nullptr, nullptr, SW_SHOW)),
            static_cast<std::uintptr_t>(SE_ERR_FNF));
  // The next call names a file, so its error comes from this switch and not from a missing name.
  tarnplat::FailShellCalls();
  EXPECT_EQ(Code(ShellExecuteW(nullptr, u"open", u"C:\\a.doc", nullptr, nullptr, SW_SHOW)),
            static_cast<std::uintptr_t>(SE_ERR_NOASSOC));
  const auto calls = tarnplat::ShellCalls();
  // Failed calls are recorded too: two without a file and one forced.
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& c : calls) EXPECT_FALSE(c.succeeded);
  EXPECT_EQ(calls[2].file, u"C:\\a.doc");

  // A reset clears the record and lets calls succeed again.
  tarnplat::ResetShellCalls();
  EXPECT_TRUE(tarnplat::ShellCalls().empty());
  EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", u"C:\\a.doc", nullptr, nullptr, SW_SHOW)),
            static_cast<std::uintptr_t>(SE_ERR_SUCCESS_LIMIT));
}

}  // namespace
