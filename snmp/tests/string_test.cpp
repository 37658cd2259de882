/*
 * Checks CPmcString at its edges: the steps in which the buffer grows, when it is kept or freed,
 * and how zero bytes, out-of-range erases and searches behave. Each case builds its own strings,
 * so the cases do not depend on each other.
 */
#include <gtest/gtest.h>
#include <tarnsnmp/pmc_string.h>

#include <string>

TEST(CPmcString, CapacityFollowsTheSizeSteps) {
  struct Case {
    ULONG n;
    ULONG capacity;
  } cases[] = {{1, 64}, {63, 64}, {64, 128}, {127, 128}, {128, 256}, {511, 512}, {1023, 1024}, {1024, 1025}, {5000, 5001}};
  for (const Case& c : cases) {
    std::string bytes(c.n, 'x');
    CPmcString s;
    s.assign(bytes.data(), c.n);
    EXPECT_EQ(s.capacity(), c.capacity) << c.n;
    EXPECT_EQ(s.length(), c.n);
    EXPECT_EQ(s.c_str()[c.n], 0);
  }
}

TEST(CPmcString, ShorterAssignKeepsTheBufferAndEmptyAssignFreesIt) {
  CPmcString s;
  std::string big(100, 'a');
  s.assign(big.data(), 100);
  ASSERT_EQ(s.capacity(), 128u);
  s.assign("0123456789", 10);
  EXPECT_EQ(s.capacity(), 128u);
  EXPECT_STREQ(s.c_str(), "0123456789");
  s.assign("", 0);
  EXPECT_EQ(s.capacity(), 0u);
  EXPECT_STREQ(s.c_str(), "");
}

TEST(CPmcString, AppendReallocatesWhenFull) {
  CPmcString s;
  std::string b(63, 'q');
  s.assign(b.data(), 63);
  ASSERT_EQ(s.capacity(), 64u);
  // 63 characters and the terminator fill all 64 bytes, so one more character forces the next
  // step.
  s.append('z');
  EXPECT_EQ(s.capacity(), 128u);
  EXPECT_EQ(s.length(), 64u);
  EXPECT_EQ(s.c_str()[63], 'z');
  s.append("abc");
  EXPECT_EQ(std::string(s.c_str()), b + "zabc");
}

TEST(CPmcString, HoldsZeroBytes) {
  CPmcString s;
  s.assign("a\0b", 3);
  EXPECT_EQ(s.length(), 3u);
  EXPECT_EQ(s.c_str()[2], 'b');
}

TEST(CPmcString, EraseCases) {
  CPmcString s("abcdef");
  // A count past the end is cut to what is there: only "cdef" goes.
  s.erase(2, 100);
  EXPECT_STREQ(s.c_str(), "ab");
  CPmcString t("abcdef");
  t.erase(1, 2);
  EXPECT_STREQ(t.c_str(), "adef");
  EXPECT_EQ(t.length(), 4u);
  CPmcString u("abcdef");
  u.erase(0, CPmcString::npos);
  EXPECT_EQ(u.capacity(), 0u);
  CPmcString w("abcdef");
  w.erase(0, 6);
  EXPECT_EQ(w.capacity(), 0u);
  CPmcString x("abc");
  // Position 3 is the length of "abc": erasing there is allowed and changes nothing.
  x.erase(3, 1);
  EXPECT_STREQ(x.c_str(), "abc");
}

TEST(CPmcString, FindAndCompare) {
  CPmcString s("1.3.6");
  EXPECT_EQ(s.find('.', 0), 1u);
  EXPECT_EQ(s.find('.', 2), 3u);
  EXPECT_EQ(s.find('.', 4), CPmcString::npos);
  EXPECT_EQ(s.find('.', 5), CPmcString::npos);
  // The terminator is not part of the searched text.
  EXPECT_EQ(s.find(0, 0), CPmcString::npos);
  EXPECT_EQ(s.compare("1.3.6"), 0);
  EXPECT_EQ(s.compare("1.3.7"), -1);
  EXPECT_EQ(s.compare("1.3"), 1);
  CPmcString hi("\xff");
  EXPECT_EQ(hi.compare("a"), 1);  // unsigned bytes
  CPmcString other("1.3.6");
  EXPECT_TRUE(s == other);
  s.assign(s);  // self-assignment keeps the content
  EXPECT_STREQ(s.c_str(), "1.3.6");
}
