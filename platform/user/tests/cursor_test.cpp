// The system cursors: one shared handle per shape, the current cursor as a
// window last set it.
#include <gtest/gtest.h>

#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

namespace {

TEST(Cursors, SystemShapesAndTheCurrentCursor) {
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(hand, nullptr);
  EXPECT_NE(arrow, hand);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_HAND), hand);  // shared, not made anew
  HCURSOR wait = LoadCursorW(nullptr, MAKEINTRESOURCEW(32514));  // the wait cursor
  ASSERT_NE(wait, nullptr);
  EXPECT_NE(wait, arrow);
  EXPECT_NE(wait, hand);
  // Only the system's shapes are offered.
  SetLastError(0);
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(&arrow), IDC_HAND), nullptr);
  // SetCursor answers the one before.
  SetCursor(arrow);
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(SetCursor(hand), arrow);
  EXPECT_EQ(GetCursor(), hand);
  EXPECT_EQ(SetCursor(nullptr), hand);
  EXPECT_EQ(GetCursor(), nullptr);
}

}  // namespace
