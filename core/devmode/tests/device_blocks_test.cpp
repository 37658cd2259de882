// Device-settings blocks through printer data, the per-user key and the
// document-property file: round trips, fax lists beyond 16 bits of bytes,
// block versions, untrusted records and files, the default device part.
#include <cstring>
#include <string>
#include <vector>

#include "blocks_fixture.h"
#include "tarncore/messages.h"
#include "tarndevmode/device_blocks.h"
#include "tarnpjl/pjl.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using namespace tarndevmode;
using Bytes = std::vector<std::uint8_t>;

// The device part is 4292 bytes long. The sizes quoted further down build on that: a device block
// without a fax list is 24 + 4292 = 4316 bytes.
constexpr DWORD kPartSize = tarndm::kDevicePartSize;
// Where a test keeps its blocks: the two stores, or a document-property file.
constexpr int kFile = 0;

// These helpers copy with memcpy because the fields sit at arbitrary offsets in byte buffers,
// where a cast pointer could be misaligned. Values go in and out in the machine's own byte order.
void Put16(std::uint8_t* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
std::uint16_t Get16(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// The i / 251 term keeps the bytes from repeating every 256: with seed 0, byte 0 is 0 but byte 256
// is 1. Data shifted or repeated by a multiple of 256, as a misplaced 768-byte chunk would be,
// therefore does not compare equal.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return b;
}

// Builds a whole fax list of 1442 + entries * 742 bytes. The pattern goes in first, then the tag
// (seven characters and the terminator, 16 bytes) and the count at offset 16 overwrite its start.
// Readers derive the size from that count, so the two must agree.
Bytes FaxList(std::uint16_t entries) {
  Bytes b = Pattern(FaxBlockSize(entries), static_cast<std::uint8_t>(entries));
  std::memcpy(b.data(), u"DFAX001", 16);
  Put16(b.data() + 16, entries);
  return b;
}

// The device part as a load hands it out: the stored bytes with the current version.
Bytes AsLoaded(Bytes part) {
  // The first two bytes of the device part hold its version. A load overwrites them, so tests
  // cannot compare a loaded part directly with the bytes they stored.
  Put16(part.data(), tarndm::kDriverVersion);
  return part;
}

// The header is 24 bytes: tag at 0, version at 16, data length at 20. The length is passed apart
// from the data so that a test can build a header that claims more than follows it.
Bytes DeviceBlock(DWORD version, const Bytes& data, DWORD length) {
  Bytes b(24);
  std::memcpy(b.data(), u"NDEV001", 16);
  Put32(b.data() + 16, version);
  Put32(b.data() + 20, length);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
Bytes DeviceBlock(DWORD version, const Bytes& data) {
  return DeviceBlock(version, data, static_cast<DWORD>(data.size()));
}

// This header is 20 bytes and has no version: the tag, then the data length at 16. As with the
// device block, the length may deliberately disagree with the data.
Bytes TmbBlock(const Bytes& data, DWORD length) {
  Bytes b(20);
  std::memcpy(b.data(), u"TMBINFO", 16);
  Put32(b.data() + 16, length);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}
Bytes TmbBlock(const Bytes& data) { return TmbBlock(data, static_cast<DWORD>(data.size())); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes over a buffer the driver handed out: copies it, then releases it with GlobalFree, so the
// pointer must not be used afterwards. Null gives an empty vector and the size is then ignored.
Bytes Take(void* buffer, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  Bytes b = p ? Bytes(p, p + size) : Bytes();
  GlobalFree(buffer);
  return b;
}

// A load returns the fax list without a size, so the size is worked out from the count at offset
// 16. This has to happen before Take frees the buffer.
std::size_t FaxSize(const void* fax) {
  return fax ? FaxBlockSize(Get16(static_cast<const std::uint8_t*>(fax) + 16)) : 0;
}

// CREATE_ALWAYS empties an existing file first, so nothing of a longer earlier content survives.
// With no bytes to write, the result is an empty file and still counts as success.
bool WriteWholeFile(const std::u16string& path, const Bytes& bytes) {
  const HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = bytes.empty() || (WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                                    written == bytes.size());
  CloseHandle(f);
  return ok;
}

// A file that cannot be opened or read gives an empty vector, the same as an empty file. The
// comparisons in the tests then fail on content or size.
Bytes ReadWholeFile(const std::u16string& path) {
  const HANDLE f =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return {};
  Bytes b(GetFileSize(f, nullptr));
  DWORD got = 0;
  if (!b.empty() && !ReadFile(f, b.data(), static_cast<DWORD>(b.size()), &got, nullptr)) b.clear();
  CloseHandle(f);
  return b;
}

struct Loaded {
  int rc = 0;
  Bytes devicePart;
  Bytes fax;
  Bytes tmb;
  // Kept apart from tmb because an empty vector alone could not tell a null pointer from a buffer
  // of zero bytes.
  bool hasTmb = false;
};

class DeviceBlocks : public FullAccessTest {
 protected:
  // The base set-up has to run first. The file made here must exist and count as a driver
  // temporary file, because the writer refuses other paths and does not create a missing one.
  void SetUp() override {
    FullAccessTest::SetUp();
    WCHAR made[MAX_PATH] = {};
    ASSERT_EQ(utl_MakeTempFileName(made, nullptr), 1);
    docProp_ = made;
    ASSERT_TRUE(tarnpjl::IsDriverTempFile(docProp_.c_str()));
  }

  // Only the file case gets a path. Both stores, and the invalid store numbers some tests pass,
  // get null.
  const WCHAR* PathFor(int where) const { return where == kFile ? docProp_.c_str() : nullptr; }

  // A null fax or tmb means the block is absent and is passed as null with size 0. That differs
  // from a pointer with size 0, which the writers refuse.
  int Save(int where, const Bytes& part, const Bytes* fax, const Bytes* tmb) {
    return pd_SaveDeviceSettings(printer_, model_, PathFor(where), where, fax ? fax->data() : nullptr,
                                 fax ? static_cast<DWORD>(fax->size()) : 0, part.data(),
                                 tmb ? tmb->data() : nullptr, tmb ? static_cast<DWORD>(tmb->size()) : 0);
  }

  // Loads into a device part that starts as 0xEE bytes.
  Loaded Load(int where, bool wantFax = true, bool wantTmb = true) {
    Loaded out;
    out.devicePart.assign(kPartSize, 0xEE);
    // The outs start as values no load would return. If a load left one untouched, Take would work
    // on address 1 and the test would crash instead of passing on a lucky null.
    void* fax = reinterpret_cast<void*>(1);
    void* tmb = reinterpret_cast<void*>(1);
    DWORD tmbSize = 77;
    // An out that is not wanted is passed as null, which is how a caller tells the load to skip
    // that block. The TMBINFO pointer and its size are dropped together.
    out.rc = pd_LoadDeviceSettings(printer_, model_, PathFor(where), where, wantFax ? &fax : nullptr,
                                   out.devicePart.data(), wantTmb ? &tmb : nullptr, wantTmb ? &tmbSize : nullptr);
    if (wantFax) out.fax = Take(fax, FaxSize(fax));
    if (wantTmb) {
      out.hasTmb = tmb != nullptr;
      out.tmb = Take(tmb, tmbSize);
    }
    return out;
  }

  // Raw records of a store, as another writer (or a damaged store) left them.
  bool PutRecord(int where, const WCHAR* name, const WCHAR* sizeName, const Bytes& bytes) {
    if (where == kStorePrinterData)
      return pd_WriteChunkedValue(printer_, bytes.data(), static_cast<DWORD>(bytes.size()), name, sizeName) == 1;
    return pd_WriteUserBlockValue(printer_, model_, bytes.data(), static_cast<DWORD>(bytes.size()), name,
                                  sizeName) == 1;
  }
  // A valid, empty TMBINFO block always goes along with the device bytes, because a bad one would
  // fail the load by itself. The result then depends on the device block alone. In a file it
  // follows the device block; in a store it is a record of its own.
  bool PutDeviceRecord(int where, const Bytes& bytes) {
    if (where == kFile) return WriteWholeFile(docProp_, Concat({bytes, TmbBlock({})}));
    return PutRecord(where, kDeviceBlockValue, kDeviceBlockSizeValue, bytes) &&
           PutRecord(where, kTmbInfoValue, kTmbInfoSizeValue, TmbBlock({}));
  }

  Bytes DefaultPart() {
    Bytes part(kPartSize);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(pd_GetDefaultDevicePart(printer_, part.data()), 1);
    return part;
  }

  std::u16string docProp_;
};

// --- round trips -------------------------------------------------------------------------

TEST_F(DeviceBlocks, RoundTripThroughEveryStore) {
  struct Case {
    int where;
    int faxEntries;  // -1: no fax list
    DWORD tmbSize;   // 0: no TMBINFO data
  };
  // Zero entries is not the same as no list: it is a head of 1442 bytes that must come back, while
  // -1 must come back as null.
  const Case cases[] = {
      {kStorePrinterData, -1, 0}, {kStorePrinterData, 0, 5}, {kStorePrinterData, 3, 1000},
      {kStorePerUser, -1, 0},     {kStorePerUser, 1, 64},    {kStorePerUser, 2, 3000},
      {kFile, -1, 0},             {kFile, 0, 10},            {kFile, 4, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "store " << c.where << ", fax " << c.faxEntries << ", tmb " << c.tmbSize);
    // The seed differs between the cases of one store, so a part left over from the previous case
    // would not compare equal.
    const Bytes part = Pattern(kPartSize, static_cast<std::uint8_t>(c.where * 16 + c.faxEntries));
    const Bytes fax = c.faxEntries >= 0 ? FaxList(static_cast<std::uint16_t>(c.faxEntries)) : Bytes();
    const Bytes tmb = Pattern(c.tmbSize, 9);
    ASSERT_EQ(Save(c.where, part, c.faxEntries >= 0 ? &fax : nullptr, c.tmbSize ? &tmb : nullptr), 1);
    const Loaded back = Load(c.where);
    ASSERT_EQ(back.rc, 1);
    EXPECT_EQ(back.devicePart, AsLoaded(part));
    EXPECT_EQ(back.fax, fax);
    EXPECT_EQ(back.tmb, tmb);
    // Saving without TMBINFO data must load as a null pointer, not as an allocated buffer of zero
    // bytes.
    EXPECT_EQ(back.hasTmb, c.tmbSize != 0);
    // Without asking for the fax list or the TMBINFO data, only the device part.
    const Loaded partOnly = Load(c.where, false, false);
    ASSERT_EQ(partOnly.rc, 1);
    EXPECT_EQ(partOnly.devicePart, AsLoaded(part));
  }
}

TEST_F(DeviceBlocks, FaxListsBeyond65535BytesRoundTripEverywhere) {
  // 87 entries are 65996 bytes: a 16-bit byte count would have wrapped.
  const Bytes fax = FaxList(87);
  // Guards the purpose of the test: if the entry size ever shrank, 87 entries might no longer pass
  // the 16-bit limit.
  ASSERT_GT(fax.size(), 0xFFFFu);
  const Bytes part = Pattern(kPartSize, 3);
  for (int where : {kStorePrinterData, kStorePerUser, kFile}) {
    SCOPED_TRACE(where);
    ASSERT_EQ(Save(where, part, &fax, nullptr), 1);
    const Loaded back = Load(where);
    ASSERT_EQ(back.rc, 1);
    EXPECT_EQ(back.fax, fax);
    EXPECT_EQ(back.devicePart, AsLoaded(part));
  }
  // Checks the exact stored sizes. In printer data the fax list follows the device block in one
  // record: 24 + 4292 + 65996 = 70312 bytes. The file also carries the 20-byte TMBINFO header,
  // even without data, which makes 70332.
  DWORD size = 0;
  void* record = nullptr;
  ASSERT_EQ(pd_ReadChunkedValue(printer_, &record, &size, kDeviceBlockValue, kDeviceBlockSizeValue), 1);
  GlobalFree(record);
  EXPECT_EQ(size, 24 + kPartSize + fax.size());
  EXPECT_EQ(ReadWholeFile(docProp_).size(), 24 + kPartSize + 20 + fax.size());
}

TEST_F(DeviceBlocks, NinetyFiveFaxEntriesDoNotFitPrinterData) {
  // 24 + 4292 + 1442 + 95 * 742 bytes need more than 99 chunks of 768.
  const Bytes fax = FaxList(95);
  const Bytes part = Pattern(kPartSize, 4);
  // The record would be 76248 bytes, while 99 chunks of 768 hold 76032, so it is 216 bytes too
  // long.
  EXPECT_EQ(Save(kStorePrinterData, part, &fax, nullptr), 0);
  EXPECT_EQ(Load(kStorePrinterData).rc, 0);  // nothing was written
  // One entry fewer gives 75506 bytes, which needs exactly 99 chunks, so 94 is the largest count
  // that fits.
  const Bytes fits = FaxList(94);
  EXPECT_EQ(Save(kStorePrinterData, part, &fits, nullptr), 1);
  for (int where : {kStorePerUser, kFile}) {
    SCOPED_TRACE(where);
    ASSERT_EQ(Save(where, part, &fax, nullptr), 1);
    EXPECT_EQ(Load(where).fax, fax);
  }
}

TEST_F(DeviceBlocks, WritersRefuseWhatNoReaderWouldTake) {
  const Bytes part = Pattern(kPartSize, 5);
  const Bytes fax = FaxList(2);
  const Bytes tmb = Pattern(10, 1);
  Bytes wrongTag = fax;
  wrongTag[0] = 'X';
  for (int where : {kStorePrinterData, kStorePerUser, kFile}) {
    SCOPED_TRACE(where);
    const WCHAR* path = PathFor(where);
    // A fax list whose size is not the one its count gives, or of no bytes.
    EXPECT_EQ(pd_SaveDeviceSettings(printer_, model_, path, where, fax.data(), static_cast<DWORD>(fax.size()) - 1,
                                    part.data(), nullptr, 0),
              0);
    EXPECT_EQ(pd_SaveDeviceSettings(printer_, model_, path, where, fax.data(), 0, part.data(), nullptr, 0), 0);
    EXPECT_EQ(Save(where, part, &wrongTag, nullptr), 0);
    // TMBINFO data of no bytes, and no device part.
    EXPECT_EQ(pd_SaveDeviceSettings(printer_, model_, path, where, nullptr, 0, part.data(), tmb.data(), 0), 0);
    EXPECT_EQ(pd_SaveDeviceSettings(printer_, model_, path, where, nullptr, 0, nullptr, nullptr, 0), 0);
    // A refused save must leave nothing loadable behind. This holds only because no save in this
    // test succeeds for any of the three places.
    EXPECT_EQ(Load(where).rc, 0);
  }
  // Neither 4 nor 1 names a place to keep blocks, so the save has to fail instead of falling back
  // to one of the others.
  EXPECT_EQ(Save(4, part, nullptr, nullptr), 0);
  EXPECT_EQ(Save(1, part, nullptr, nullptr), 0);
}

TEST_F(DeviceBlocks, AFailedLoadClearsTheOutsAndKeepsTheDevicePart) {
  const Bytes part = Pattern(kPartSize, 6);
  const Bytes fax = FaxList(1);
  // The device part and fax list are stored intact, so a load that handed out partial results
  // would show it in the outs below.
  ASSERT_EQ(Save(kStorePrinterData, part, &fax, nullptr), 1);
  // Damage the TMBINFO record: the whole load fails.
  ASSERT_TRUE(PutRecord(kStorePrinterData, kTmbInfoValue, kTmbInfoSizeValue, Bytes(12, 0)));
  // Calls the load directly, because the Load helper does not keep the TMBINFO size that has to be
  // cleared too.
  Bytes mine(kPartSize, 0xEE);
  void* faxOut = reinterpret_cast<void*>(1);
  void* tmbOut = reinterpret_cast<void*>(1);
  DWORD tmbSize = 5;
  EXPECT_EQ(pd_LoadDeviceSettings(printer_, model_, nullptr, kStorePrinterData, &faxOut, mine.data(), &tmbOut,
                                  &tmbSize),
            0);
  EXPECT_EQ(faxOut, nullptr);
  EXPECT_EQ(tmbOut, nullptr);
  EXPECT_EQ(tmbSize, 0u);
  EXPECT_EQ(mine, Bytes(kPartSize, 0xEE));
  // Asking for TMBINFO data without a size out fails before anything is read.
  ASSERT_EQ(Save(kStorePrinterData, part, &fax, nullptr), 1);
  // The record was saved whole again just before, so this failure comes from the missing size out
  // and not from the earlier damage.
  EXPECT_EQ(pd_LoadDeviceSettings(printer_, model_, nullptr, kStorePrinterData, nullptr, mine.data(), &tmbOut,
                                  nullptr),
            0);
  EXPECT_EQ(mine, Bytes(kPartSize, 0xEE));
  EXPECT_EQ(pd_LoadDeviceSettings(printer_, model_, nullptr, kStorePrinterData, nullptr, nullptr, nullptr, nullptr),
            0);
  // An unknown store number fails on loading just as it does on saving.
  EXPECT_EQ(Load(4).rc, 0);
}

// --- block versions ----------------------------------------------------------------------

TEST_F(DeviceBlocks, BlockVersions) {
  const Bytes defaults = DefaultPart();
  const Bytes stored = Pattern(kPartSize, 7);
  const Bytes older = Pattern(1000, 8);  // what an older layout held
  // Expected result for a short older block: bytes 0 to 999 come from the block, the remaining
  // 3292 from the model's defaults. AsLoaded then sets the version over the first two.
  Bytes olderOverDefaults = defaults;
  std::memcpy(olderOverDefaults.data(), older.data(), older.size());
  struct Case {
    int where;
    DWORD version;
    Bytes data;
    int rc;
    Bytes expected;
  };
  // Version 21049 is newer than the driver and is refused everywhere, while 21048 is the current
  // one and loads as stored. With 21000 a full-sized block covers every default byte, so only the
  // version changes. A file refuses 21000 even at full size, since the version decides and not the
  // length.
  const Case cases[] = {
      {kStorePrinterData, 21049, stored, 0, {}},
      {kStorePerUser, 21049, stored, 0, {}},
      {kFile, 21049, stored, 0, {}},
      {kStorePrinterData, 21048, stored, 1, AsLoaded(stored)},
      {kFile, 21048, stored, 1, AsLoaded(stored)},
      // An older block starts from the model's defaults and takes its bytes.
      {kStorePrinterData, 21000, older, 1, AsLoaded(olderOverDefaults)},
      {kStorePerUser, 21000, older, 1, AsLoaded(olderOverDefaults)},
      {kStorePrinterData, 21000, stored, 1, AsLoaded(stored)},
      // A file has no printer to take defaults from: refused.
      {kFile, 21000, older, 0, {}},
      {kFile, 21000, stored, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "store " << c.where << ", version " << c.version);
    ASSERT_TRUE(PutDeviceRecord(c.where, DeviceBlock(c.version, c.data)));
    const Loaded back = Load(c.where);
    EXPECT_EQ(back.rc, c.rc);
    // A refused block must leave the caller's part as it was, with no defaults already copied in.
    EXPECT_EQ(back.devicePart, c.rc ? c.expected : Bytes(kPartSize, 0xEE));
  }
}

TEST_F(DeviceBlocks, DefaultDevicePartIsTheModelDefault) {
  const Bytes part = DefaultPart();
  // The device part is everything in the model's default devmode after the document part.
  const Bytes expected(devmode_.begin() + tarndm::kDocumentPartSize, devmode_.end());
  EXPECT_EQ(part, expected);
  EXPECT_EQ(Get16(part.data()), tarndm::kDriverVersion);
  Bytes untouched(kPartSize, 0xEE);
  EXPECT_EQ(pd_GetDefaultDevicePart(nullptr, untouched.data()), 0);
  EXPECT_EQ(pd_GetDefaultDevicePart(printer_, nullptr), 0);
  EXPECT_EQ(untouched, Bytes(kPartSize, 0xEE));
}

// --- untrusted records -------------------------------------------------------------------

TEST_F(DeviceBlocks, ParsersCheckEveryHeaderAndLength) {
  const Bytes part = Pattern(kPartSize, 10);
  const Bytes fax = FaxList(1);
  struct Case {
    const char* what;
    Bytes block;
  };
  const Bytes header = DeviceBlock(21048, {});
  // Each block is wrong in one respect. The last length would pass a check done by 32-bit
  // addition: 24 + 0xFFFFFFFF wraps to 23, less than the bytes present. The length has to be
  // compared with what remains after the header.
  const Case deviceCases[] = {
      {"empty", {}},
      {"shorter than a header", Bytes(header.begin(), header.end() - 1)},
      {"wrong tag", [&] {
         Bytes b = DeviceBlock(21048, part);
         b[2] = 'X';
         return b;
       }()},
      {"length beyond the data", DeviceBlock(21048, part, kPartSize + 1)},
      {"length that would wrap", DeviceBlock(21048, part, 0xFFFFFFFFu)},
  };
  // A refused block must not move on: the remaining count and the device part both stay as they
  // were.
  for (const Case& c : deviceCases) {
    SCOPED_TRACE(c.what);
    Bytes mine(kPartSize, 0xEE);
    const BYTE* cursor = c.block.data();
    DWORD remaining = static_cast<DWORD>(c.block.size());
    EXPECT_EQ(pd_ParseDeviceBlock(&cursor, &remaining, mine.data(), printer_), 0);
    EXPECT_EQ(remaining, c.block.size());
    EXPECT_EQ(mine, Bytes(kPartSize, 0xEE));
  }
  // The wrong-tag case has a valid length of 0, so only the tag can refuse it. In the last case 20
  // + 0xFFFFFFF0 wraps to 4, which would seem to fit in the 25 bytes given.
  const Case tmbCases[] = {
      {"shorter than a header", Bytes(19, 0)},
      {"wrong tag", Concat({Bytes(16, 0), Bytes(4, 0)})},
      {"length beyond the data", TmbBlock(Bytes(5, 1), 6)},
      {"length that would wrap", TmbBlock(Bytes(5, 1), 0xFFFFFFF0u)},
  };
  for (const Case& c : tmbCases) {
    SCOPED_TRACE(c.what);
    const BYTE* cursor = c.block.data();
    DWORD remaining = static_cast<DWORD>(c.block.size());
    void* data = reinterpret_cast<void*>(1);
    DWORD size = 9;
    EXPECT_EQ(pd_ParseTmbInfoBlock(&cursor, &remaining, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(remaining, c.block.size());
  }
  // A fax list must fill all the bytes that remain, so one too many is refused like one too few.
  // It therefore has to be the last block. The first case stops one byte before the end of the
  // 1442-byte head.
  const Case faxCases[] = {
      {"shorter than a head", Bytes(fax.begin(), fax.begin() + 1441)},
      {"one byte short", Bytes(fax.begin(), fax.end() - 1)},
      {"one byte more", Concat({fax, Bytes(1, 0)})},
      {"wrong tag", Concat({Bytes(16, 0), Bytes(fax.begin() + 16, fax.end())})},
  };
  for (const Case& c : faxCases) {
    SCOPED_TRACE(c.what);
    const BYTE* cursor = c.block.data();
    DWORD remaining = static_cast<DWORD>(c.block.size());
    void* data = reinterpret_cast<void*>(1);
    EXPECT_EQ(pd_ParseFaxBlock(&cursor, &remaining, &data), 0);
    EXPECT_EQ(data, nullptr);
  }
  // Blocks that are whole move the cursor past themselves.
  const Bytes record = Concat({DeviceBlock(21048, part), TmbBlock(Bytes(3, 4)), fax});
  const BYTE* cursor = record.data();
  DWORD remaining = static_cast<DWORD>(record.size());
  Bytes mine(kPartSize);
  // No printer is needed here, because a block of the current version takes nothing from the
  // defaults.
  ASSERT_EQ(pd_ParseDeviceBlock(&cursor, &remaining, mine.data(), nullptr), 1);
  EXPECT_EQ(mine, AsLoaded(part));
  void* tmb = nullptr;
  DWORD tmbSize = 0;
  ASSERT_EQ(pd_ParseTmbInfoBlock(&cursor, &remaining, &tmb, &tmbSize), 1);
  EXPECT_EQ(Take(tmb, tmbSize), Bytes(3, 4));
  void* faxOut = nullptr;
  ASSERT_EQ(pd_ParseFaxBlock(&cursor, &remaining, &faxOut), 1);
  EXPECT_EQ(Take(faxOut, fax.size()), fax);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(cursor, record.data() + record.size());
}

TEST_F(DeviceBlocks, AShortRecordInAStoreIsRefused) {
  for (int where : {kStorePrinterData, kStorePerUser}) {
    SCOPED_TRACE(where);
    // Ten bytes cannot hold the 24-byte header. The second record has a whole header but claims
    // 101 bytes where 100 follow.
    ASSERT_TRUE(PutDeviceRecord(where, Bytes(10, 0x4E)));
    EXPECT_EQ(Load(where).rc, 0);
    ASSERT_TRUE(PutDeviceRecord(where, DeviceBlock(21048, Pattern(100, 1), 101)));
    EXPECT_EQ(Load(where).rc, 0);
  }
}

TEST_F(DeviceBlocks, PerUserSizeValueMustBeTheValueLength) {
  const Bytes part = Pattern(kPartSize, 11);
  ASSERT_EQ(Save(kStorePerUser, part, nullptr, nullptr), 1);
  // No fax list was saved, so the record is 4316 bytes, and only that number may be accepted as
  // its size.
  const DWORD length = 24 + kPartSize;
  struct Case {
    const char* what;
    Bytes sizeValue;
    int rc;
  };
  auto dword = [](DWORD v) {
    Bytes b(4);
    Put32(b.data(), v);
    return b;
  };
  const Case cases[] = {
      {"the value's length", dword(length), 1},
      {"huge", dword(0xFFFFFFF0u), 0},
      {"one more", dword(length + 1), 0},
      {"one less", dword(length - 1), 0},
      {"zero", dword(0), 0},
      {"not four bytes", Bytes(2, 0x10), 0},
      {"eight bytes", Bytes(8, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Replaces only the size value and leaves the block itself intact, so the cases do not depend
    // on their order. Sizes that are not four bytes long are written as binary, since a REG_DWORD
    // holds exactly four.
    ASSERT_EQ(pd_WriteUserValue(printer_, model_, c.sizeValue.data(), static_cast<DWORD>(c.sizeValue.size()),
                                c.sizeValue.size() == 4 ? REG_DWORD : REG_BINARY, nullptr, kDeviceBlockSizeValue),
              1);
    void* data = reinterpret_cast<void*>(1);
    DWORD size = 9;
    EXPECT_EQ(pd_ReadUserBlockValue(printer_, model_, &data, &size, kDeviceBlockValue, kDeviceBlockSizeValue), c.rc);
    if (c.rc) {
      EXPECT_EQ(size, length);
      // This read returns the stored bytes without parsing them, so the part still has its
      // original first two bytes and AsLoaded does not apply.
      EXPECT_EQ(Take(data, size), DeviceBlock(21048, part));
    } else {
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(size, 0u);
    }
    // The full load must agree with the low-level read, so a bad size value cannot be passed over
    // on the way up.
    EXPECT_EQ(Load(kStorePerUser).rc, c.rc);
  }
}

TEST_F(DeviceBlocks, PerUserRecordsAreWrittenSizeFirst) {
  const Bytes data = Pattern(33, 2);
  ASSERT_EQ(pd_WriteUserBlockValue(printer_, model_, data.data(), 33, u"Rec", u"RecSize"), 1);
  DWORD size = 0, got = 4;
  // Reads the size value by itself to show that it holds the byte count. This function returns 0
  // on success, unlike the block functions around it, which return 1.
  ASSERT_EQ(pd_ReadUserValue(printer_, model_, &size, &got, nullptr, nullptr, u"RecSize"), 0);
  EXPECT_EQ(size, 33u);
  void* back = nullptr;
  DWORD backSize = 0;
  ASSERT_EQ(pd_ReadUserBlockValue(printer_, model_, &back, &backSize, u"Rec", u"RecSize"), 1);
  EXPECT_EQ(Take(back, backSize), data);
  // The pointer still holds the address Take has freed, so the null check below proves that a
  // missing record clears it.
  EXPECT_EQ(pd_ReadUserBlockValue(printer_, model_, &back, &backSize, u"Absent", u"AbsentSize"), 0);
  EXPECT_EQ(back, nullptr);
}

// --- document-property file --------------------------------------------------------------

TEST_F(DeviceBlocks, AnExtraByteAfterTheFaxListRefusesTheFileOnlyWhenTheListIsAsked) {
  const Bytes part = Pattern(kPartSize, 12);
  const Bytes fax = FaxList(3);
  ASSERT_EQ(Save(kFile, part, &fax, nullptr), 1);
  Bytes file = ReadWholeFile(docProp_);
  // Three entries need 1442 + 3 * 742 = 3668 bytes, but 3669 now remain after the TMBINFO block. A
  // load that does not ask for the list never looks at those bytes.
  file.push_back(0);
  ASSERT_TRUE(WriteWholeFile(docProp_, file));
  EXPECT_EQ(Load(kFile, true, true).rc, 0);
  const Loaded partOnly = Load(kFile, false, true);
  EXPECT_EQ(partOnly.rc, 1);
  EXPECT_EQ(partOnly.devicePart, AsLoaded(part));
}

TEST_F(DeviceBlocks, DocPropFileLayoutAndItsSizeLimit) {
  const Bytes part = Pattern(kPartSize, 13);
  const Bytes tmb = Pattern(7, 3);
  const Bytes fax = FaxList(1);
  ASSERT_EQ(Save(kFile, part, &fax, &tmb), 1);
  // Compares the whole file, which fixes both the order of the blocks and that nothing stands
  // between or after them.
  EXPECT_EQ(ReadWholeFile(docProp_), Concat({DeviceBlock(21048, part), TmbBlock(tmb), fax}));
  // The reader takes files up to 16 MiB.
  const DWORD fixed = 24 + kPartSize + 20;
  // Sized so that both headers, the device part and this data together make a file of exactly the
  // limit, which must still load.
  const Bytes big = Pattern(kMaxDocPropFileSize - fixed, 5);
  ASSERT_TRUE(WriteWholeFile(docProp_, Concat({DeviceBlock(21048, part), TmbBlock(big)})));
  Loaded back = Load(kFile);
  EXPECT_EQ(back.rc, 1);
  EXPECT_EQ(back.tmb.size(), big.size());
  ASSERT_TRUE(WriteWholeFile(docProp_, Concat({DeviceBlock(21048, part), TmbBlock(big), Bytes(1, 0)})));
  // Loading without the fax list rules out the extra byte as a list of the wrong size, so the
  // refusal can only come from the file being one byte over the limit.
  EXPECT_EQ(Load(kFile, false, false).rc, 0);
  // The writer does not make a file its readers refuse.
  const Bytes tooBig = Pattern(big.size() + 1, 5);
  EXPECT_EQ(Save(kFile, part, nullptr, &tooBig), 0);
}

TEST_F(DeviceBlocks, OnlyTheDriversTemporaryFileIsWritten) {
  const Bytes part = Pattern(kPartSize, 14);
  const Bytes original = Pattern(100, 1);
  // One path merely begins with the driver's temporary name, the other has an ordinary name.
  // Neither may pass the check on the path.
  std::vector<std::u16string> others = {docProp_ + u".doc", driver_.PathWin(u"settings.bin")};
  for (const std::u16string& other : others) {
    SCOPED_TRACE(Narrow(other.c_str()));
    ASSERT_TRUE(WriteWholeFile(other, original));
    // Tried through the file writer and then through the general save, as both have to refuse
    // before the file is opened for writing.
    EXPECT_EQ(pd_WriteDocPropFile(other.c_str(), nullptr, 0, part.data(), kPartSize, nullptr, 0), 0);
    EXPECT_EQ(pd_SaveDeviceSettings(printer_, model_, other.c_str(), 0, nullptr, 0, part.data(), nullptr, 0), 0);
    EXPECT_EQ(ReadWholeFile(other), original);  // not truncated
  }
  // A driver temporary file that is not there is not made.
  std::u16string missing = docProp_;
  ASSERT_TRUE(DeleteFileW(missing.c_str()));
  EXPECT_EQ(pd_WriteDocPropFile(missing.c_str(), nullptr, 0, part.data(), kPartSize, nullptr, 0), 0);
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  // Reading takes a file an outside tool wrote anywhere.
  const std::u16string outside = driver_.PathWin(u"outside.dpf");
  ASSERT_TRUE(WriteWholeFile(outside, Concat({DeviceBlock(21048, part), TmbBlock({})})));
  Bytes mine(kPartSize);
  // The read has no printer argument, which is why a file cannot fill an older block from
  // defaults. The fax and TMBINFO outs are null, so only the device part is taken.
  EXPECT_EQ(pd_ReadDocPropFile(outside.c_str(), nullptr, mine.data(), nullptr, nullptr), 1);
  EXPECT_EQ(mine, AsLoaded(part));
}

// --- printer-data records of others -----------------------------------------------------

TEST_F(DeviceBlocks, FaxSendList) {
  // Before anything is stored, the read must fail and clear both outs, which start as values that
  // would show if they were left alone.
  void* list = reinterpret_cast<void*>(1);
  DWORD size = 5;
  EXPECT_EQ(pd_ReadFaxSendList(printer_, &list, &size), 0);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(size, 0u);
  // This record is a bare fax list with no device block before it. At 65996 bytes it also checks
  // that the size handed back is wider than 16 bits.
  const Bytes fax = FaxList(87);
  ASSERT_EQ(pd_WriteChunkedValue(printer_, fax.data(), static_cast<DWORD>(fax.size()), kFaxSendListValue,
                                 kFaxSendListSizeValue),
            1);
  ASSERT_EQ(pd_ReadFaxSendList(printer_, &list, &size), 1);
  EXPECT_EQ(size, fax.size());
  EXPECT_EQ(Take(list, size), fax);
}

}  // namespace
}  // namespace dmtest
