// GrowArray: zero-filled elements, growth by the first capacity, no wrap of
// the 16-bit capacity.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarndraw/grow_array.h"

namespace {

TEST(GrowArrayTest, GrowsByItsFirstCapacityKeepingTheElements) {
  GrowArray a;
  ASSERT_EQ(0, ga_Create(&a, 12, 3));
  EXPECT_EQ(3, a.capacity);
  EXPECT_EQ(12, a.elementSize);
  EXPECT_EQ(3, a.growthStep);
  const char e[12] = "element 1..";
  ASSERT_EQ(0, ga_Set(&a, 2, e));
  EXPECT_EQ(-1, ga_Set(&a, 3, e));  // beyond the capacity
  EXPECT_EQ(nullptr, ga_At(&a, 3));
  ASSERT_EQ(0, ga_Grow(&a));
  EXPECT_EQ(6, a.capacity);
  char out[12] = {};
  ASSERT_EQ(0, ga_Get(&a, 2, out));
  EXPECT_EQ(0, std::memcmp(e, out, 12));
  // New elements are zero-filled.
  ASSERT_EQ(0, ga_Get(&a, 5, out));
  EXPECT_EQ(0, std::memcmp(out, std::string(12, '\0').data(), 12));
  ASSERT_EQ(0, ga_Set(&a, 5, e));
  ga_Free(&a);
  EXPECT_EQ(nullptr, a.data);
  EXPECT_EQ(0, a.capacity);
  ga_Free(&a);  // twice is harmless
}

TEST(GrowArrayTest, TheCapacityNeverWrapsPastSixteenBits) {
  GrowArray a;
  ASSERT_EQ(0, ga_Create(&a, 1, 30000));
  ASSERT_EQ(0, ga_Grow(&a));
  EXPECT_EQ(60000, a.capacity);
  std::uint8_t* before = a.data;
  EXPECT_EQ(-1, ga_Grow(&a));  // 90000 does not fit: the array stays as it was
  EXPECT_EQ(60000, a.capacity);
  EXPECT_EQ(before, a.data);
  EXPECT_NE(nullptr, ga_At(&a, 59999));
  ga_Free(&a);
}

TEST(GrowArrayTest, EmptyShapesAreRefused) {
  GrowArray a;
  EXPECT_EQ(-1, ga_Create(&a, 0, 4));
  EXPECT_EQ(nullptr, a.data);
  EXPECT_EQ(-1, ga_Create(&a, 4, 0));
  EXPECT_EQ(-1, ga_Create(nullptr, 4, 4));
  EXPECT_EQ(-1, ga_Grow(&a));
}

}  // namespace
