/*
 * Pins Windows record and base type sizes in bytes.
 */
#include <gtest/gtest.h>

#include "tarnplat/wingdi_types.h"

TEST(Layout, RecordSizesMatchOnEveryTarget) {
  EXPECT_EQ(sizeof(DEVMODEW), 220u);
  EXPECT_EQ(sizeof(LOGFONTW), 92u);
  // 28 + 32 one-byte characters; LOGFONTW has 28 + 64.
  EXPECT_EQ(sizeof(LOGFONTA), 60u);
  EXPECT_EQ(sizeof(WCHAR), 2u);
  EXPECT_EQ(sizeof(LONG), 4u);
}
