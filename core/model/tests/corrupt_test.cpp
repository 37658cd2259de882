// Truncated and damaged variants of the sample model: every one is either
// refused or read with result codes, never a crash or a read outside the
// file (the sanitizers watch every run).

#include <gtest/gtest.h>

#include <cstring>

#include "model_fixture.h"
#include "read_outputs.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"

using namespace modeltest;
using namespace tarnmodel;

namespace {

// Asks everything of an opened pair and reads every answer to its end;
// counts the answers that succeeded.
int Walk(DddFile* p, DddFile* s) {
  int ok = 0;
  for (int k = 0; k < kSectionCount; ++k) {
    WORD n = ddd_GetSectionCount(p, k);
    for (DWORD i = 0; i < n && i < 3; ++i) {
      if (kSectionShapes[k].itemSize) {
        BYTE buf[4];
        ok += ddd_ReadSectionItem(p, k, kSectionShapes[k].itemSize, i, buf) == kDddOk;
      } else {
        WCHAR* t = nullptr;
        if (ddd_ReadSectionString(p, k, i, &t) == kDddOk) {
          ++ok;
          modelread::Text(t);
          ddd_FreeBuffer(t);
        }
      }
    }
  }
  for (int kind : kKindOrder) {
    WORD n = ddd_GetRecordCount(p, kind);
    // The first forty of each kind and the last one: a cut file loses the
    // records written last first.
    for (int pos = 1; pos <= n; pos = (pos == 40 && n > 41) ? n : pos + 1) {
      DddRecord* r = nullptr;
      if (ddd_LoadRecord(1, p, s, kind, static_cast<WORD>(pos), &r) == kDddOk) {
        ++ok;
        modelread::Record(r);
        ddd_FreeRecordOfType(&r, -1);
      } else {
        EXPECT_EQ(r, nullptr);
      }
    }
  }
  for (WORD id : {8, 13, 0x010E, 0x1003}) {
    void* v = nullptr;
    WORD t = 0;
    if (ddd_ReadModelDefault(p, s, id, &v, &t) == kDddOk) {
      ++ok;
      modelread::Unsized(v, t, 4);
      ddd_FreeBuffer(v);
    }
    DddOptionInfo* info = nullptr;
    if (ddd_BuildOptionInfo(p, s, id, 1, &info) == kDddOk) {
      ++ok;
      modelread::Record(info);
      ddd_FreeRecordOfType(&info, -1);
    }
    WCHAR* name = nullptr;
    void* value = nullptr;
    if (ddd_GetOptionValue(p, s, id, 1, &name, &value, &t) == kDddOk) {
      ++ok;
      modelread::Text(name);
      modelread::Unsized(value, t, 1);
      ddd_FreeBuffer(name);
      ddd_FreeBuffer(value);
    }
  }
  ModelFeatureBits bits;
  utl_GetModelFeatureBits(p, &bits);
  ok += ddd_TestDeviceOptionBit(p, s, 0x1001) == kDddOk;
  return ok;
}

// The cuts are shared out among four cases (every fourth cut each), so that
// the program's shards share the work: the walks take most of a minute in
// the sanitizer build.
constexpr std::size_t kTruncationParts = 4;

class TruncatedFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TruncatedFile, IsRefusedOrReadSafely) {
  Bytes full = ReadAll(SamplePath("VTQ820NS.DDD"));
  ASSERT_GT(full.size(), 1000u);
  int intact = 0;
  {
    OpenModel m(SamplePath("VTQ820NS.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    intact = Walk(&m.primary, &m.shared);
  }
  ScratchDir dir;
  std::vector<std::size_t> cuts = {0, 1, 63, 91, 95, 100, 223, 224, 227, 228, 300};
  for (std::size_t c = 301; c < full.size(); c += 37) cuts.push_back(c);
  cuts.push_back(full.size() - 1);
  for (std::size_t i = GetParam(); i < cuts.size(); i += kTruncationParts) {
    const std::size_t cut = cuts[i];
    Bytes b(full.begin(), full.begin() + static_cast<long>(cut));
    WriteAll(dir.file("T.DDD"), b);
    OpenModel m(dir.file("T.DDD"));
    if (cut < kHeaderSize) {
      EXPECT_EQ(m.rc, kDddFailed) << cut;  // no whole header
      continue;
    }
    ASSERT_EQ(m.rc, kDddOk) << cut;
    int ok = Walk(&m.primary, &m.shared);
    EXPECT_LT(ok, intact) << "a file cut at " << cut << " answered as much as the whole file";
  }
}

INSTANTIATE_TEST_SUITE_P(DddCorrupt, TruncatedFile, ::testing::Range(std::size_t{0}, kTruncationParts));

TEST(DddCorrupt, TruncatedSharedFile) {
  ScratchDir dir;
  Bytes shared = ReadAll(SamplePath("VTQ8FAM.DDD"));
  WriteAll(dir.file("VTQ820D.DDD"), ReadAll(SamplePath("VTQ820D.DDD")));
  for (std::size_t cut : {std::size_t{10}, std::size_t{500}, shared.size() / 2, shared.size() - 3}) {
    WriteAll(dir.file("VTQ8FAM.DDD"), Bytes(shared.begin(), shared.begin() + static_cast<long>(cut)));
    OpenModel m(dir.file("VTQ820D.DDD"));
    if (cut < kHeaderSize) {
      EXPECT_EQ(m.rc, kDddFailed);
      EXPECT_FALSE(m.primary.loaded);
      continue;
    }
    ASSERT_EQ(m.rc, kDddOk);
    DddRecord* r = nullptr;
    EXPECT_EQ(ddd_LoadRecordAt(1, &m.primary, &m.shared, kKindFont, 2, 0, &r), kDddFailed) << cut;
    Walk(&m.primary, &m.shared);
  }
}

// One damaged header or layout field and what opening or reading gives.
struct Flip {
  const char* what;
  std::size_t at;
  std::vector<std::uint8_t> bytes;
  bool opens;
  bool breaksFirstPaper = true;
};

TEST(DddCorrupt, DamagedHeaderAndLayoutFields) {
  Bytes full = ReadAll(SamplePath("VTQ820NS.DDD"));
  std::uint32_t dirAt = 228 + Le32(full, 224);
  std::uint32_t paperIndex = Le32(full, dirAt + 6 + 7 * KindSlot(kKindPaper) + 3);
  std::uint32_t firstPaper = Le32(full, paperIndex + 6 + 3);
  const Flip flips[] = {
      {"version without colon", 64, {'V', 'T', 'Q', '8', '2', '0', '_', '2'}, false},
      {"version major 300", 71, {'3', '0', '0'}, false},
      {"version cut before build", 71, {'2', '.', '1', 0}, false},
      {"section length past the end", 224, {0xF0, 0xFF, 0xFF, 0x7F}, true},
      {"section length overflowing", 224, {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"section 3 count huge", 234, {0xFF, 0xFF}, true, false},
      {"directory offset past the end", dirAt + 6 + 7 * KindSlot(kKindPaper) + 3, {0xFF, 0xFF, 0xFF, 0x0F}, true},
      {"directory offset near 4 GiB", dirAt + 6 + 7 * KindSlot(kKindPaper) + 3, {0xFE, 0xFF, 0xFF, 0xFF}, true},
      {"index count huge", paperIndex + 4, {0xFF, 0xFF}, true, false},
      {"record offset past the end", paperIndex + 6 + 3, {0xFF, 0xFF, 0xFF, 0x7F}, true},
      {"paper name length huge", firstPaper + 6, {0xFF, 0xFF}, true},
      {"paper pair ID missing", firstPaper + 6 + 2 + 6 + 1, {0xEE, 0xEE}, true},
  };
  for (const auto& f : flips) {
    Bytes b = full;
    ASSERT_LE(f.at + f.bytes.size(), b.size()) << f.what;
    std::memcpy(b.data() + f.at, f.bytes.data(), f.bytes.size());
    ScratchDir dir;
    WriteAll(dir.file("T.DDD"), b);
    OpenModel m(dir.file("T.DDD"));
    if (!f.opens) {
      EXPECT_EQ(m.rc, kDddFailed) << f.what;
      continue;
    }
    ASSERT_EQ(m.rc, kDddOk) << f.what;
    Walk(&m.primary, &m.shared);
    DddRecord* r = nullptr;
    WORD rc = ddd_LoadRecord(1, &m.primary, &m.shared, kKindPaper, 1, &r);
    if (f.breaksFirstPaper) {
      EXPECT_NE(rc, kDddOk) << f.what;
      EXPECT_EQ(r, nullptr) << f.what;
    } else if (rc == kDddOk) {
      ddd_FreeRecordOfType(&r, -1);
    }
  }
}

// A text value too long to be handed out with its terminator: the record is
// refused, and nothing the walk reads runs past an answer.
TEST(DddCorrupt, OverlongTextValueIsNeverHandedOn) {
  ScratchDir dir;
  std::string path = WriteTextValueModel(dir, 40000);
  ASSERT_FALSE(path.empty());
  OpenModel m(path);
  ASSERT_EQ(m.rc, kDddOk);
  Walk(&m.primary, &m.shared);
  void* v = nullptr;
  WORD type = 0;
  EXPECT_EQ(ddd_ReadModelDefault(&m.primary, &m.shared, 8, &v, &type), kDddFailed);
  EXPECT_EQ(v, nullptr);
}

TEST(DddCorrupt, ListAndValueCountsBeyondTheRecord) {
  Bytes full = ReadAll(SamplePath("VTQ820NS.DDD"));
  std::size_t settingAt;
  {
    OpenModel m(SamplePath("VTQ820NS.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    BYTE fb;
    ASSERT_EQ(ddd_LocateRecord(0, &m.primary, &m.shared, 2, kKindSetting, 8, &fb), kDddOk);
    settingAt = m.primary.cursor;
  }
  // Setting 8: size word, ID, name (reference, 6 bytes), list kind, default,
  // size range, then the option list's size word and count.
  std::size_t countAt = settingAt + 4 + 2 + 2 + 6 + 1 + 2 + 2 + 4;
  ASSERT_EQ(Le16(full, countAt), 31);  // 8 papers, 20 custom slots, 3 papers of the series
  for (WORD count : {WORD{32}, WORD{0xFFFF}}) {
    Bytes b = full;
    Put16(b, countAt, count);
    ScratchDir dir;
    WriteAll(dir.file("T.DDD"), b);
    OpenModel m(dir.file("T.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    // The extra "option IDs" are the bytes that follow; loading may succeed
    // or fail, but the default (option 5) must still be the A4 option or a
    // clean failure.
    DddRecord* r = nullptr;
    WORD rc = ddd_LoadRecordAt(1, &m.primary, &m.shared, kKindSetting, 8, 0, &r);
    if (rc == kDddOk) ddd_FreeRecordOfType(&r, -1);
    void* v = nullptr;
    WORD type = 0;
    rc = ddd_ReadModelDefault(&m.primary, &m.shared, 8, &v, &type);
    if (rc == kDddOk) {
      EXPECT_EQ(*static_cast<WORD*>(v), 9);
      ddd_FreeBuffer(v);
    }
    Walk(&m.primary, &m.shared);
  }
}

}  // namespace
