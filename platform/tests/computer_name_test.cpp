// GetComputerNameA/W: the host's name, or the one a test fixes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tarnplat/windows.h"

namespace {

// Restores $TARN_COMPUTER_NAME at the end of a test.
class ComputerName : public ::testing::Test {
 protected:
  // An unset variable leaves saved_ empty, while one set to an empty string is still saved, so
  // TearDown can put back either state.
  void SetUp() override {
    if (const char* v = std::getenv("TARN_COMPUTER_NAME")) saved_ = v;
  }
  void TearDown() override {
    if (saved_)
      setenv("TARN_COMPUTER_NAME", saved_->c_str(), 1);
    else
      unsetenv("TARN_COMPUTER_NAME");
  }
  std::optional<std::string> saved_;
};

TEST_F(ComputerName, HostNameIsShortAndUpperCase) {
  // With no name fixed the answer depends on the machine, so the checks below cover only its form.
  tarn_SetComputerName(nullptr);
  char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
  // Going in, the size is the buffer's capacity with the terminator; coming back, it is the length
  // without it.
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(size, std::string(name).size());
  EXPECT_LE(size, static_cast<DWORD>(MAX_COMPUTERNAME_LENGTH));
  for (char c : std::string(name)) {
    EXPECT_FALSE(c >= 'a' && c <= 'z') << name;
    EXPECT_NE(c, '.') << name;
  }
}

TEST_F(ComputerName, FixedNameAndBufferSizes) {
  tarn_SetComputerName(u"PRINTHOST");
  // After a refusal sizeAfter is the capacity needed, terminator included (10); after success it
  // is the length alone (9).
  struct Case {
    DWORD size;
    BOOL ok;
    DWORD sizeAfter;
  };
  // 9 characters: a buffer of 10 holds them with the terminator.
  const Case cases[] = {{0, FALSE, 10}, {9, FALSE, 10}, {10, TRUE, 9}, {255, TRUE, 9}};
  for (const Case& c : cases) {
    char a[256];
    WCHAR w[256];
    // Each call overwrites its size, so the A and W forms start from separate copies.
    DWORD sizeA = c.size, sizeW = c.size;
    SetLastError(0);
    EXPECT_EQ(GetComputerNameA(c.size ? a : nullptr, &sizeA), c.ok) << c.size;
    EXPECT_EQ(sizeA, c.sizeAfter) << c.size;
    if (!c.ok) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
    }
    EXPECT_EQ(GetComputerNameW(c.size ? w : nullptr, &sizeW), c.ok) << c.size;
    EXPECT_EQ(sizeW, c.sizeAfter) << c.size;
    if (c.ok) {
      EXPECT_STREQ(a, "PRINTHOST");
      EXPECT_EQ(std::u16string(w), u"PRINTHOST");
    }
  }
  // A nameless host.
  tarn_SetComputerName(u"");
  // The leftover "x" shows that an empty name still writes its terminator.
  char a[16] = "x";
  DWORD size = sizeof a;
  EXPECT_TRUE(GetComputerNameA(a, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_STREQ(a, "");
  EXPECT_FALSE(GetComputerNameA(a, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
