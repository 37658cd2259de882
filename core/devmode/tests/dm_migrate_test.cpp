// DEVMODE migration: the old-layout tables, the choice between copy,
// defaults and conversion, the fix-ups of a conversion (and what moving the
// printer's settings stores), the lift of every old version, and the
// favourite form. Old records are built here from the old-layout tables.
#include <cstring>

#include "devmode_fixture.h"
#include "migrate_support.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/migrate.h"
#include "tarndm/dm_core.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_blob.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// The document part, 220 + 1384 bytes, is all a plain migration writes; the device part fills the
// rest up to 5896.
constexpr DWORD kPart = 1604;
constexpr DWORD kWhole = 5896;
// The tests give this revision, 4096, to records in the old layouts, and 8000 to older records
// that already have the current layout. Both lie below this driver's 8599.
constexpr WORD kOldRevision = 0x1000;
constexpr WORD kRevision5010 = 8000;

// Defaults of document settings the sample leaves without one, appended to
// its source.
const char* const kDocumentDefaults = R"(
record option @o_010f
  name  "Three"
  value u16 3
end
record setting @s_010f id 0x010F
  name    "Setting 0x010F"
  default 1
  option  @o_010f
end
record option @o_015e
  name  "Six"
  value u16 6
end
record setting @s_015e id 0x015E
  name    "Setting 0x015E"
  default 1
  option  @o_015e
end
record option @o_052c
  name  "On"
  value bool 1
end
record setting @s_052c id 0x052C
  name    "Scaling"
  default 1
  option  @o_052c
end
record option @o_0109
  name  "Bin 4"
  value u16 4
end
record setting @s_0109 id 0x0109
  name    "Setting 0x0109"
  default 1
  option  @o_0109
end
record option @o_0516
  name  "Off"
  value u8 0
end
record setting @s_0516 id 0x0516
  name    "Setting 0x0516"
  default 1
  option  @o_0516
end
)";

// A fax list of `count` empty entries.
Bytes FaxList(WORD count) {
  // The block's size follows from the count, and everything but the signature and the count stays
  // zero.
  Bytes fax(FaxBlockSize(count), 0);
  std::memcpy(fax.data(), DMA_FAX_SIGNATURE, sizeof DMA_FAX_SIGNATURE);
  Poke<WORD>(fax, kFaxCountOffset, count);
  return fax;
}

// --- the tables -------------------------------------------------------------------------

TEST(OldDevmodeLayouts, RangesStepsAndRowCounts) {
  // A version and the number of rows its step has before the terminating row.
  struct Step {
    WORD version;
    std::size_t rows;
  };
  // A step without rows of its own is still listed, because its version must be found. Its row
  // table is then just the terminator, which is why the rows pointer is checked for null before
  // the count.
  const std::vector<std::vector<Step>> expected = {
      {{0x0100, 100},
       {0x2000, 16},
       {0x3000, 17},
       {0x3002, 16},
       {0x4000, 3},
       {0x4001, 1},
       {0x4002, 2},
       {0x4003, 31},
       {0x4004, 63},
       {0x4005, 2},
       {0x4006, 0},
       {0x4007, 0}},
      {{0x5000, 182}, {0x5001, 0}, {0x5002, 7}},
  };
  const std::pair<WORD, WORD> ranges[] = {{0x0100, 0x4007}, {0x5000, 0x5002}};
  // Three nested lists are walked here, each with its own end mark: a layout without steps, a step
  // without rows, and a row with id 0.
  const OldDevmodeLayout* layout = dm_OldDevmodeLayouts();
  for (std::size_t r = 0; r < expected.size(); ++r, ++layout) {
    ASSERT_NE(layout->steps, nullptr);
    EXPECT_EQ(layout->lowest, ranges[r].first);
    EXPECT_EQ(layout->highest, ranges[r].second);
    const OldLayoutStep* step = layout->steps;
    for (const Step& e : expected[r]) {
      ASSERT_NE(step->rows, nullptr) << std::hex << e.version;
      EXPECT_EQ(step->version, e.version);
      std::size_t n = 0;
      while (step->rows[n].id != 0) ++n;
      EXPECT_EQ(n, e.rows) << std::hex << e.version;
      ++step;
    }
    // The step after the last expected one must be the end mark, so an extra step in the table
    // fails here.
    EXPECT_EQ(step->rows, nullptr);
  }
  EXPECT_EQ(layout->steps, nullptr);
}

// Guards the tables against the dictionary: a row of another type or of a larger size than its
// setting would lift a value wrongly.
TEST(OldDevmodeLayouts, EveryRowIsInTheTypeOfItsSetting) {
  for (const OldDevmodeLayout* layout = dm_OldDevmodeLayouts(); layout->steps; ++layout) {
    for (const OldLayoutStep* step = layout->steps; step->rows; ++step) {
      for (const tarndm::FidItemRow* row = step->rows; row->id != 0; ++row) {
        // The lookup wants a record to point into; its contents play no part here.
        std::vector<std::uint8_t> dm(kWhole);
        tarndm::LookupResult found;
        ASSERT_EQ(tarndm::dma_LookupId(static_cast<WORD>(row->id), dm.data(), nullptr, &found), 0)
            << std::hex << row->id;
        // A row may use either the type the setting is stored in or the type it is presented in.
        EXPECT_TRUE(row->type == found.type || row->type == found.presented) << std::hex << row->id;
        // Types 6 and 9 are the ones whose length the type does not settle, so exactly these rows
        // must carry a size.
        const bool sized = row->type == 6 || row->type == 9;
        EXPECT_EQ(sized, row->size != 0) << std::hex << row->id;
        if (sized) {
          // A shorter old field is fine, but a longer one would not fit the place it is copied to.
          EXPECT_LE(row->size, found.size) << std::hex << row->id;
        }
        EXPECT_EQ(row->presented, 0);
      }
    }
  }
}

// Both ends of a range belong to it: 0x4007 is served by the first layout and 0x5000 by the
// second, while 0x4008 to 0x4FFF lie in the gap and find nothing.
TEST(OldDevmodeLayouts, TheLastRangeHoldingAVersionServesIt) {
  const OldDevmodeLayout* layouts = dm_OldDevmodeLayouts();
  struct Case {
    WORD version;
    const OldDevmodeLayout* layout;
  } cases[] = {{0x00FF, nullptr}, {0x0100, &layouts[0]}, {0x4007, &layouts[0]}, {0x4008, nullptr},
               {0x4FFF, nullptr}, {0x5000, &layouts[1]}, {0x5002, &layouts[1]}, {0x5003, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(dm_FindOldDevmodeLayout(c.version), c.layout) << std::hex << c.version;
}

// --- decision ---------------------------------------------------------------------------

class DevmodeMigrate : public DevmodeTest {
 protected:
  // Opens a second handle with full access, because the tests store settings with the printer and
  // the base fixture's handle asks for no particular access.
  void SetUp() override {
    DevmodeTest::SetUp();
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &full_, &all));
  }
  // The extra handle is closed before the base class removes the driver under it.
  void TearDown() override {
    if (full_) ClosePrinter(full_);
    DevmodeTest::TearDown();
  }
  Bytes Defaults() {
    Bytes d(kWhole);
    EXPECT_TRUE(fid_BuildDefaults(model_, d.data(), nullptr, tarn::testing::kSamplePrinterName));
    d.resize(kPart);
    return d;
  }
  // Migrates `src`, handed in with exactly its own bytes.
  int Migrate(const Bytes& src, Bytes* dst) {
    // The length passed is the vector's own, so cutting or extending a record in a test changes
    // what the migration may read. The 0xEE fill exposes bytes it did not write.
    dst->assign(kPart, 0xEE);
    return dm_MigrateDevmode(src.data(), static_cast<DWORD>(src.size()), dst->data(), tarn::testing::kSamplePrinterName,
                             model_);
  }
  // A record in the current layout with the fixture's settings. The default of 1384 private bytes
  // makes it 1604 bytes long.
  Bytes Record(WORD version, WORD revision, WORD extra = 1384) {
    return CurrentLayoutRecord(devmode_, version, revision, extra);
  }
  static std::int64_t At(Bytes& dm, WORD id) { return GetSetting(dm.data(), nullptr, id); }
  static void Put(Bytes& dm, WORD id, WORD type, std::int64_t v) { SetSetting(dm.data(), nullptr, id, type, v); }
  // The printer's stored device settings.
  struct DeviceSettings {
    // The device part has a fixed size, whereas the fax list and TMBINFO vary and stay empty when
    // nothing is stored.
    Bytes part = Bytes(tarndm::kDevicePartSize, 0);
    Bytes fax, tmb;
  };
  DeviceSettings StoredDeviceSettings() {
    DeviceSettings out;
    // Both start as null because the printer may have neither block. What the load allocates
    // belongs to this method, which copies it and then frees it.
    void* fax = nullptr;
    void* tmb = nullptr;
    DWORD tmbSize = 0;
    EXPECT_EQ(pd_LoadDeviceSettings(full_, model_, nullptr, kStorePrinterData, &fax, out.part.data(), &tmb, &tmbSize),
              1);
    if (fax) {
      const auto* f = static_cast<const std::uint8_t*>(fax);
      // No length comes back for the fax list, so it is worked out from the count in the block's
      // header. Only the header is copied to read that count.
      out.fax.assign(f, f + FaxBlockSize(Peek<WORD>(Bytes(f, f + kFaxHeaderSize), kFaxCountOffset)));
    }
    if (tmb) out.tmb.assign(static_cast<const std::uint8_t*>(tmb), static_cast<const std::uint8_t*>(tmb) + tmbSize);
    GlobalFree(fax);
    GlobalFree(tmb);
    return out;
  }
  Bytes StoredDevicePart() { return StoredDeviceSettings().part; }
  // Settings are looked up by their place in a whole record, so the part is first put at byte 1604
  // behind an empty document part.
  static std::int64_t DeviceAt(Bytes& part, WORD id) {
    Bytes whole(kWhole, 0);
    std::memcpy(whole.data() + kPart, part.data(), part.size());
    return GetSetting(whole.data(), nullptr, id);
  }
  // Stores the printer's settings block with values of the settings that
  // older drivers kept there.
  void StorePrinterSettings(WORD base) {
    // Works on a copy, so the fixture's own block keeps its defaults. The base lands in 0x1615 and
    // base + 1 in 0x1616, so a test that finds 40 and 41 knows which setting went where.
    Bytes pd = printerData_;
    SetSetting(nullptr, pd.data(), 0x1613, 3, 1);
    SetSetting(nullptr, pd.data(), 0x1614, 8, 2);
    SetSetting(nullptr, pd.data(), 0x1611, 3, 1);
    SetSetting(nullptr, pd.data(), 0x1610, 1, 1);
    SetSetting(nullptr, pd.data(), 0x1612, 1, 1);
    SetSetting(nullptr, pd.data(), 0x1615, 3, base);
    SetSetting(nullptr, pd.data(), 0x1616, 3, base + 1);
    SetSetting(nullptr, pd.data(), 0x140F, 3, 0x0105);
    SetSetting(nullptr, pd.data(), 0x140C, 3, 6);
    ASSERT_EQ(pd_WriteBlob(full_, pd.data(), 6148, tarnstore::kBlobPrinterData), 1);
  }

  HANDLE full_ = nullptr;
};

// The reader fills two headers: what the record says about itself, and what this driver would
// write for the open model.
TEST_F(DevmodeMigrate, HeaderOfTheInputAndOfTheCurrentLayout) {
  Bytes src = Record(0x5010, kRevision5010);
  DevmodeVersionHeader in, cur;
  ASSERT_EQ(dm_ReadDevmodeHeader(model_, src.data(), kPart, &in, &cur), 1);
  EXPECT_EQ(cur.dmSize, 220);
  EXPECT_EQ(cur.dmSpecVersion, 0x0401);
  EXPECT_EQ(cur.dmDriverExtra, 1384);
  EXPECT_EQ(cur.version, 21048);
  EXPECT_EQ(cur.revision, 8599);
  EXPECT_EQ(Narrow(cur.modelName), "Venspar TQ820 d");
  EXPECT_EQ(in.dmSize, 220);
  EXPECT_EQ(in.version, 0x5010);
  EXPECT_EQ(in.revision, kRevision5010);
  EXPECT_EQ(Narrow(in.modelName), "Venspar TQ820 d");

  // The name is read only inside the bytes handed in, and from where a
  // private part that starts at dmSize keeps it.
  EXPECT_EQ(dm_ReadDevmodeHeader(model_, src.data(), 287, &in, &cur), 0);
  // The name starts at 224 and takes 64 bytes, so 288 bytes are just enough and 287 are one too
  // few.
  EXPECT_EQ(dm_ReadDevmodeHeader(model_, src.data(), 288, &in, &cur), 1);
  EXPECT_EQ(dm_ReadDevmodeHeader(model_, src.data(), 223, &in, &cur), 0);
  // With dmSize 212 the private part begins 8 bytes earlier, so the name is expected at 212 + 4 =
  // 216 instead of 224.
  Poke<WORD>(src, 68, 212);
  ASSERT_EQ(dm_ReadDevmodeHeader(model_, src.data(), kPart, &in, &cur), 1);
  EXPECT_EQ(std::memcmp(in.modelName, src.data() + 216, 64), 0);
  // A private part of 68 bytes cannot hold a name.
  for (WORD extra : {68, 69}) {
    // The two version fields and the name take 4 + 64 = 68 bytes, but the reader wants more than
    // that: 68 answers 0 and 69 answers 1.
    Poke<WORD>(src, 70, extra);
    EXPECT_EQ(dm_ReadDevmodeHeader(model_, src.data(), kPart, &in, &cur), extra > 68 ? 1 : 0) << extra;
  }
}

TEST_F(DevmodeMigrate, ThisDriversDocumentPartIsCopiedByteForByte) {
  Bytes src = Record(21048, 8599);
  Put(src, 0x000C, 2, 7);
  // The last byte is marked to show that the copy runs to the very end and takes bytes as they
  // are, not setting by setting.
  src[kPart - 1] = 0x5A;
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateCopied);
  EXPECT_EQ(dst, src);
  // A whole DEVMODE gives its document part.
  Bytes whole = devmode_;
  // The same mark at the end of the document part; the 4292 bytes behind it must not be needed or
  // written.
  whole[kPart - 1] = 0x5A;
  EXPECT_EQ(Migrate(whole, &dst), kMigrateCopied);
  EXPECT_TRUE(std::equal(dst.begin(), dst.end(), whole.begin()));
}

// A DEVMODE of this driver that is longer than its document part (the
// device context's, 5920 bytes saying 5700 private bytes; a whole one) is
// copied as its document part, and what is handed out says so: a caller
// trusting dmSize + dmDriverExtra reads no byte past it.
TEST_F(DevmodeMigrate, ACopiedDevmodeSaysExactlyWhatItHolds) {
  // The buffer's length and the private size it claims vary separately: the last case is longer
  // than it says.
  struct Case {
    const char* what;
    std::size_t size;
    WORD extra;
  } cases[] = {
      {"the device context's", tarndm::kDcDevmodeSize, static_cast<WORD>(tarndm::kDcDriverExtra)},
      {"a whole one saying so", kWhole, static_cast<WORD>(kWhole - 220)},
      {"a whole one saying its document part", kWhole, 1384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes src = devmode_;
    // Only the device context's record grows here, from 5896 to 5920 bytes, and the new bytes get
    // a fill that must not show up in the result.
    src.resize(c.size, 0x5A);
    Poke<WORD>(src, 70, c.extra);
    Put(src, 0x000C, 2, 7);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateCopied);
    // 220 + 1384 = 1604, whatever the source claimed, for example 220 + 5700 = 5920.
    EXPECT_EQ(Peek<WORD>(dst, 68) + Peek<WORD>(dst, 70), kPart);
    EXPECT_EQ(Peek<WORD>(dst, 70), 1384);
    EXPECT_EQ(GetSetting(dst.data(), nullptr, 0x000C), 7);
    // Apart from the header's count, the document part as it was.
    Poke<WORD>(dst, 70, c.extra);
    // The claimed size was put back into the copy just above, so the comparison covers every other
    // byte of the document part.
    EXPECT_TRUE(std::equal(dst.begin(), dst.end(), src.begin()));
  }
}

// Each case spoils one thing in a record that would otherwise be copied or converted, and the
// whole document part must then equal the model's defaults, with nothing of the source mixed in.
TEST_F(DevmodeMigrate, TheseInputsTakeTheDefaults) {
  const Bytes defaults = Defaults();
  struct Case {
    const char* what;
    WORD version, revision;
    // Null where the version and revision alone are enough to send the record to the defaults.
    void (*change)(Bytes&);
  } cases[] = {
      {"same revision, other driver version", 0x5100, 8599, nullptr},
      {"a newer driver", 21048, 8600, nullptr},
      {"another model", 0x5010, kRevision5010, [](Bytes& b) { PokeText(b, 224, u"Venspar TQ830 d"); }},
      {"a private part of 68 bytes", 0x5010, kRevision5010, [](Bytes& b) { Poke<WORD>(b, 70, 68); }},
      {"an older public part", 0x5010, kRevision5010, [](Bytes& b) { Poke<WORD>(b, 68, 212); }},
      {"another dmSpecVersion", 0x5010, kRevision5010, [](Bytes& b) { Poke<WORD>(b, 64, 0x0400); }},
      {"this driver's, cut short", 21048, 8599, [](Bytes& b) { b.resize(kPart - 1); }},
      {"too short for the header", 21048, 8599, [](Bytes& b) { b.resize(220); }},
      {"a longer private part", 0x5010, kRevision5010,
       [](Bytes& b) { b = CurrentLayoutRecord(b, 0x5010, kRevision5010, 1500); }},
      {"saying more bytes than it has", 0x5010, kRevision5010, [](Bytes& b) { b.resize(1000); }},
      {"a version below any old layout", 0x00FF, kOldRevision, nullptr},
      {"a version between the families", 0x4008, kOldRevision, nullptr},
      {"the last version before the second family", 0x4FFF, kOldRevision, nullptr},
  };
  for (const Case& c : cases) {
    Bytes src = Record(c.version, c.revision);
    if (c.change) c.change(src);
    Bytes dst;
    EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults) << c.what;
    EXPECT_EQ(dst, defaults) << c.what;
  }
  // A missing source still has an answer, the defaults. Without a destination or a model there is
  // nothing to write or to build from, so those calls fail.
  Bytes dst(kPart);
  EXPECT_EQ(dm_MigrateDevmode(nullptr, kPart, dst.data(), tarn::testing::kSamplePrinterName, model_), kMigrateDefaults);
  EXPECT_EQ(dm_MigrateDevmode(devmode_.data(), kPart, nullptr, tarn::testing::kSamplePrinterName, model_),
            kMigrateFailed);
  EXPECT_EQ(dm_MigrateDevmode(devmode_.data(), kPart, dst.data(), tarn::testing::kSamplePrinterName, nullptr),
            kMigrateFailed);
}

TEST_F(DevmodeMigrate, TheModelNameComparesWithoutRegardToCase) {
  Bytes src = Record(0x5010, kRevision5010);
  PokeText(src, 224, u"VENSPAR tq820 D");
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateConverted);
}

// --- conversion ---------------------------------------------------------------------------

TEST_F(DevmodeMigrate, ConversionCopiesBothPartsUnderTheCurrentHeader) {
  // Version 0x5010 with revision 8000 already has the current layout, so this conversion runs
  // without a lift.
  Bytes src = Record(0x5010, kRevision5010);
  Put(src, 0x000C, 2, 7);
  // The public driver version is set to the old number too, so that the 21048 read back must have
  // been written by the conversion.
  Put(src, 0x0003, 3, 0x5010);
  PokeText(src, 0, u"Another printer");
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(At(dst, 0x000C), 7);
  EXPECT_EQ(GetSettingText(dst.data(), nullptr, 0x0001), u"Another printer");
  // The version and size fields describe the new record, so they come from this driver while the
  // user's values around them come from the source.
  EXPECT_EQ(At(dst, 0x0003), 21048);
  EXPECT_EQ(At(dst, 0x0004), 220);
  EXPECT_EQ(At(dst, 0x0005), 1384);
  EXPECT_EQ(At(dst, 0x0101), 21048);
  EXPECT_EQ(At(dst, 0x0102), 8599);
}

TEST_F(DevmodeMigrate, AShorterPrivatePartLeavesTheRestAtItsDefaults) {
  const Bytes defaults = Defaults();
  Bytes src = Record(0x5010, kRevision5010, 1000);
  // The record ends at 220 + 1000 = 1220, so this marks its last 120 bytes, 1100 to 1219. Byte
  // 1219 must arrive, and from 1220 on the defaults must stand.
  std::memset(src.data() + 1100, 0x5A, 120);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(dst[1219], 0x5A);
  EXPECT_TRUE(std::equal(dst.begin() + 1220, dst.end(), defaults.begin() + 1220));
}

// Below 0x5005 the first bit of each pair counts 1 and the second 2. With 0x051C and 0x051F both
// set, 0x01C6 becomes 1 + 2 = 3; with only 0x051D set, 0x01C7 becomes 2. From 0x5005 on the new
// settings are kept as they are.
TEST_F(DevmodeMigrate, TwoBitsOfOlderRecordsBecomeOneSetting) {
  struct Case {
    WORD version;
    int b51C, b51F, b51A, b51D;
    std::int64_t c6, c7;  // 0x01C6 and 0x01C7 afterwards
  } cases[] = {
      {0x5004, 1, 1, 0, 0, 3, 0}, {0x5004, 1, 0, 0, 1, 1, 2}, {0x5004, 0, 1, 1, 1, 2, 3},
      {0x5004, 0, 0, 1, 0, 0, 1}, {0x5005, 1, 1, 1, 1, 9, 9},
  };
  for (const Case& c : cases) {
    Bytes src = Record(c.version, kRevision5010);
    Put(src, 0x051C, 1, c.b51C);
    Put(src, 0x051F, 1, c.b51F);
    Put(src, 0x051A, 1, c.b51A);
    Put(src, 0x051D, 1, c.b51D);
    // No pair of bits can give 9, so a 9 afterwards means the setting was left alone.
    Put(src, 0x01C6, 8, 9);
    Put(src, 0x01C7, 8, 9);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x01C6), c.c6) << std::hex << c.version << c.b51C << c.b51F;
    EXPECT_EQ(At(dst, 0x01C7), c.c7) << std::hex << c.version << c.b51A << c.b51D;
  }
}

TEST_F(DevmodeMigrate, Class20ModelsTakeTheDefaultOf010F) {
  for (WORD code : {0x0032, 0x0021}) {
    // The sample has no default for 0x010F, so one is appended. The model is changed before the
    // record is made, because records start from the fixture's rebuilt defaults.
    UseModel(SampleWithModelCode(code) + kDocumentDefaults);
    const std::int64_t defaultValue = GetSetting(devmode_.data(), nullptr, 0x010F);
    ASSERT_EQ(defaultValue, 3);
    Bytes src = Record(0x5010, kRevision5010);
    // One above the default, 4 against 3, so that taking the default and keeping the value give
    // different results: model code 0x0021 ends with 3 and 0x0032 with 4.
    Put(src, 0x010F, 3, defaultValue + 1);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x010F), code == 0x0021 ? defaultValue : defaultValue + 1) << code;
  }
}

TEST_F(DevmodeMigrate, WithoutAModelCodeTheConversionTakesDefaults) {
  // Moving the setting to another id leaves the model without 0x1411. The record itself is fine,
  // so only the missing code can turn this conversion into defaults.
  UseModel(SampleModelWith({{"record setting @s_modelcode id 0x1411", "record setting @s_modelcode id 0x1413"}}));
  Bytes src = Record(0x5010, kRevision5010);
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults);
  EXPECT_EQ(dst, Defaults());
}

TEST_F(DevmodeMigrate, Setting015EOfZeroTakesItsDefault) {
  UseModel(SampleModelWith({}) + kDocumentDefaults);
  const std::int64_t defaultValue = 6;
  // Zero becomes the default 6, while 7 shows that a nonzero value is kept even when it differs
  // from the default.
  for (std::int64_t v : {std::int64_t{0}, defaultValue + 1}) {
    Bytes src = Record(0x5010, kRevision5010);
    Put(src, 0x015E, 3, v);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x015E), v == 0 ? defaultValue : v);
  }
}

TEST_F(DevmodeMigrate, BookletStaplingBecomesStapleValue11OnModelsWithTheFeature) {
  // The changed word differs in one bit, 0x2000, which the plain sample does not set.
  UseModel(SampleModelWith({{"section 39 0x00004583 0x00000001", "section 39 0x00006583 0x00000001"}}));
  struct Case {
    WORD version;
    int booklet, staple;
    int answer;
    std::int64_t bit, stapleValue;
  } cases[] = {
      {0x5010, 2, 1, kMigrateConverted, 0, 11},
      {0x5010, 2, 0, kMigrateConverted, 0, 0},
      {0x5010, 1, 1, kMigrateConverted, 0, 0},
      {0x5040, 2, 1, kMigrateConverted, 1, 0},
  };
  // In a 0x5010 record, booklet 2 with the staple bit turns into staple value 11 and the bit is
  // cleared. Booklet 1 with the bit loses the bit and gets no value instead. In a 0x5040 record
  // the bit is left as it was.
  for (const Case& c : cases) {
    Bytes src = Record(c.version, kRevision5010);
    Put(src, 0x0141, 3, c.booklet);
    Put(src, 0x0530, 1, c.staple);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), c.answer) << c.booklet << c.staple;
    EXPECT_EQ(At(dst, 0x0530), c.bit) << c.booklet << c.staple;
    EXPECT_EQ(At(dst, 0x0140), c.stapleValue) << c.booklet << c.staple;
    if (c.stapleValue == 11) {
      // Value 11 brings two companion settings with it, so they are checked only in that case.
      EXPECT_EQ(At(dst, 0x01C0), 5);
      EXPECT_EQ(At(dst, 0x01D1), 2);
    }
  }
}

// --- moving the printer's settings (kept as written: stored also when the
// DEVMODE then falls back to defaults) -------------------------------------------------------

TEST_F(DevmodeMigrate, OlderRecordsTakeTheSettingsOlderDriversKeptPerPrinter) {
  StorePrinterSettings(40);
  // The two versions sit on either side of the limit: 0x5004 still takes the printer's values,
  // 0x5005 does not.
  for (WORD v : {0x5004, 0x5005}) {
    Bytes src = Record(v, kRevision5010);
    // Both are zeroed in the record, so a 1 afterwards must have come from the printer's block.
    Put(src, 0x01C8, 3, 0);
    Put(src, 0x0534, 3, 0);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x01C8), v == 0x5004 ? 1 : 0) << std::hex << v;
    EXPECT_EQ(At(dst, 0x0534), v == 0x5004 ? 1 : 0) << std::hex << v;
    if (v == 0x5004) {
      // Only 0x1614 was stored as 2, so this value cannot be mistaken for one of the settings
      // stored as 1.
      EXPECT_EQ(At(dst, 0x01C9), 2);
      EXPECT_EQ(At(dst, 0x0535), 1);
      EXPECT_EQ(At(dst, 0x0536), 1);
    }
  }
}

TEST_F(DevmodeMigrate, MovingThePrinterSettingsStoresTheDeviceSettings) {
  // What the printer had: a device part of its own, a fax list (87 entries
  // take more bytes than 16 bits count) and TMBINFO.
  Bytes whole = devmode_;
  // A mark in the device part that the move has no reason to touch. If the part were rebuilt from
  // defaults instead of loaded, the 77 would be lost.
  SetSetting(whole.data(), nullptr, 0x0702, 3, 77);
  const Bytes fax = FaxList(87);
  ASSERT_GT(fax.size(), 0xFFFFu);
  Bytes tmb(40, 0x33);
  // Everything is stored before the migration, which has to load the three blocks, change two
  // settings in the device part and write all of them back.
  ASSERT_EQ(pd_SaveDeviceSettings(full_, model_, nullptr, kStorePrinterData, fax.data(), static_cast<DWORD>(fax.size()),
                                  whole.data() + kPart, tmb.data(), static_cast<DWORD>(tmb.size())),
            1);
  StorePrinterSettings(40);

  Bytes src = Record(0x5004, kRevision5010);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  DeviceSettings stored = StoredDeviceSettings();
  // The base 40 went into 0x1615 and 41 into 0x1616 of the printer's block, and the move carries
  // them over in this order.
  EXPECT_EQ(DeviceAt(stored.part, 0x0743), 40);
  EXPECT_EQ(DeviceAt(stored.part, 0x0744), 41);
  EXPECT_EQ(DeviceAt(stored.part, 0x0702), 77);  // the rest of the stored device part stays
  EXPECT_EQ(stored.fax, fax);
  EXPECT_EQ(stored.tmb, tmb);
}

TEST_F(DevmodeMigrate, MovingThePrinterSettingsStartsFromTheModelsDevicePart) {
  // No device settings are stored in this test, so the move has to begin with the model's own, and
  // 0x0702 must then show the model's default.
  StorePrinterSettings(50);
  Bytes src = Record(0x5004, kRevision5010);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  Bytes part = StoredDevicePart();
  EXPECT_EQ(DeviceAt(part, 0x0743), 50);
  EXPECT_EQ(DeviceAt(part, 0x0744), 51);
  EXPECT_EQ(DeviceAt(part, 0x0702), GetSetting(devmode_.data(), nullptr, 0x0702));
}

TEST_F(DevmodeMigrate, TheDeviceSettingsStayStoredWhenTheDevmodeFallsBackToDefaults) {
  // Without a model code, another fix-up fails: the DEVMODE takes defaults.
  UseModel(SampleModelWith({{"record setting @s_modelcode id 0x1411", "record setting @s_modelcode id 0x1413"}}));
  // Another base than in the tests above, so that 60 and 61 can only stem from this run.
  StorePrinterSettings(60);
  Bytes src = Record(0x5004, kRevision5010);
  Bytes dst;
  // The store happens before the step that fails and is not taken back, so a caller that gets
  // defaults may still find the printer's device settings changed.
  ASSERT_EQ(Migrate(src, &dst), kMigrateDefaults);
  EXPECT_EQ(dst, Defaults());
  Bytes part = StoredDevicePart();
  EXPECT_EQ(DeviceAt(part, 0x0743), 60);
  EXPECT_EQ(DeviceAt(part, 0x0744), 61);
}

TEST_F(DevmodeMigrate, APrinterThatCannotBeOpenedForWritingGivesDefaults) {
  Bytes src = Record(0x5004, kRevision5010);
  // The migration is called directly here, because the helper passes the sample printer's name and
  // this test needs another one.
  Bytes dst(kPart);
  ASSERT_TRUE(
      tarn_AddPrinter(u"Locked TQ820", tarn::testing::kSampleDriverName, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, TRUE));
  EXPECT_EQ(dm_MigrateDevmode(src.data(), kPart, dst.data(), u"Locked TQ820", model_), kMigrateDefaults);
  // From 0x5005 on nothing is moved, and nothing needs the printer.
  src = Record(0x5005, kRevision5010);
  EXPECT_EQ(dm_MigrateDevmode(src.data(), kPart, dst.data(), u"Locked TQ820", model_), kMigrateConverted);
}

// --- lift -------------------------------------------------------------------------------

class DevmodeLift : public DevmodeMigrate {
 protected:
  // A record in the layout its version had, filled from the fixture's defaults, so each test pokes
  // only the bytes it is about.
  Bytes Old(WORD version, WORD revision = kOldRevision) { return OldRecord(devmode_, version, revision); }
};

// Each record gets one value at the byte offset its old layout uses, and the value must come back
// under its current id. In a 0x4001 record, for example, a 3 at offset 1860 must be read as
// setting 0x015D.
TEST_F(DevmodeLift, EveryOldVersionIsLiftedAndConverted) {
  // A value that only the latest step of each version places.
  struct Marker {
    WORD version;
    WORD id;
    std::size_t offset;
    WORD type;
    std::int64_t value;
    // When not null, the text is the marker and the number beside it is not used.
    const char16_t* text;
  } markers[] = {
      {0x0100, 0x000C, 86, 2, 3, nullptr},      {0x2000, 0x012F, 1234, 3, 5, nullptr},
      {0x3000, 0x0148, 1372, 3, 1, nullptr},    {0x3002, 0x0159, 1792, 3, 1, nullptr},
      {0x4000, 0x015A, 1800, 8, 9, nullptr},    {0x4001, 0x015D, 1860, 3, 3, nullptr},
      {0x4002, 0x015E, 1870, 3, 4, nullptr},    {0x4003, 0x019D, 2010, 3, 6, nullptr},
      {0x4004, 0x0176, 4370, 6, 0, u"C:\\doc"}, {0x4005, 0x01B4, 4934, 6, 0, u"LFT"},
      {0x4006, 0x01B3, 4924, 6, 0, u"L46"},     {0x4007, 0x01B3, 4924, 6, 0, u"L47"},
      {0x5000, 0x000C, 86, 2, 4, nullptr},      {0x5001, 0x01BB, 2614, 8, 9, nullptr},
      {0x5002, 0x01C2, 2626, 8, 7, nullptr},
  };
  for (const Marker& m : markers) {
    Bytes src = Old(m.version);
    // The builder and the size table must agree, or a record could pass or fail for its length
    // instead of its contents.
    EXPECT_EQ(src.size(), OldRecordSize(m.version));
    if (m.text) {
      PokeText(src, m.offset, m.text);
    } else if (m.type == 8) {
      // Type 8 is a single byte; writing a word here would also change the byte behind it.
      Poke<BYTE>(src, m.offset, static_cast<BYTE>(m.value));
    } else {
      Poke<WORD>(src, m.offset, static_cast<WORD>(m.value));
    }
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted) << std::hex << m.version;
    if (m.text) {
      EXPECT_EQ(GetSettingText(dst.data(), nullptr, m.id), m.text) << std::hex << m.version;
    } else {
      EXPECT_EQ(At(dst, m.id), m.value) << std::hex << m.version;
    }
    // The identity fields are checked for every version, because a lifted record must look like
    // this driver's own or it would be migrated again.
    EXPECT_EQ(At(dst, 0x0101), 21048);
    EXPECT_EQ(At(dst, 0x0102), 8599);
    EXPECT_EQ(At(dst, 0x0003), 21048);
    EXPECT_EQ(At(dst, 0x0004), 220);
    EXPECT_EQ(At(dst, 0x0005), 1384);
    EXPECT_EQ(GetSettingText(dst.data(), nullptr, 0x0103), u"Venspar TQ820 d");
  }
}

// The result of a migration holds only the document part, so the device settings inside an old
// record have to go to the printer's store, where this test reads them back.
TEST_F(DevmodeLift, TheOldDevicePartGoesToThePrintersDeviceSettings) {
  Bytes src = Old(0x4004);
  PokeText(src, 1802, u"Lifted");    // 0x0727
  Poke<WORD>(src, 2052, 6);          // 0x073D
  PokeText(src, 2062, u"555-0100");  // 0x0703
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  Bytes part = StoredDevicePart();
  Bytes whole(kWhole, 0);
  std::memcpy(whole.data() + kPart, part.data(), part.size());
  EXPECT_EQ(GetSettingText(whole.data(), nullptr, 0x0727), u"Lifted");
  EXPECT_EQ(GetSettingText(whole.data(), nullptr, 0x0703), u"555-0100");
  EXPECT_EQ(GetSetting(whole.data(), nullptr, 0x073D), 6);
}

// A record must reach to the end of its last row and of what the rules read besides. The 0x5002
// record has a one-byte setting at offset 2626, so with 2626 bytes it stops just before it.
TEST_F(DevmodeLift, ARecordCutShortOfItsRowsOrRulesTakesDefaults) {
  const Bytes defaults = Defaults();
  struct Case {
    WORD version;
    std::size_t size;
  } cases[] = {
      {0x0100, 1008},  // every row, not what the rules read behind them
      {0x4005, 4943},  // the last row cut
      {0x5002, 2626},
  };
  for (const Case& c : cases) {
    Bytes src = Old(c.version);
    src.resize(c.size);
    Bytes dst;
    EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults) << std::hex << c.version;
    EXPECT_EQ(dst, defaults);
  }
}

TEST_F(DevmodeLift, OldRecordRules) {
  // Several rules fall back to a default or compare with one, and the sample lacks some of them,
  // so they are appended.
  UseModel(SampleModelWith({}) + kDocumentDefaults);
  const std::int64_t defaultSource = GetSetting(devmode_.data(), nullptr, 0x000D);
  const std::int64_t default052C = 1;
  const std::int64_t default0109 = 4;
  ASSERT_EQ(GetSetting(devmode_.data(), nullptr, 0x052C), default052C);
  // Bytes written into the old record: where, how wide, and the value.
  struct Poked {
    std::size_t offset;
    int bytes;
    std::uint32_t value;
  };
  struct Expect {
    WORD id;
    std::int64_t value;
  };
  struct Case {
    const char* what;
    WORD version;
    std::vector<Poked> pokes;
    std::vector<Expect> expect;
    // Only the case of the late revision sets this. It shows that for 0x4004 the revision, not
    // just the version, decides whether a scale flag is believed.
    WORD revision = kOldRevision;
  };
  // The "tens" cases round to the nearest ten with halves going up: 124 gives 120, 125 gives 130,
  // 44 gives 40 and 15 gives 20. Many others come in pairs around a limit: scale flag 0 is
  // replaced by the default 1 in 0x4006 but kept in 0x4007, and tray 263 becomes 15 in 0x4001 but
  // the default in 0x4003.
  const Case cases[] = {
      {"layout of 0x0100: none", 0x0100, {{308, 2, 0xFFFF}}, {{0x0127, 1}}},
      {"layout of 0x0100: 2", 0x0100, {{308, 2, 2}}, {{0x0127, 2}}},
      {"layout of 0x0100: 4", 0x0100, {{308, 2, 6}}, {{0x0127, 4}}},
      {"layout of 0x0100: above 6", 0x0100, {{308, 2, 7}}, {{0x0127, 1}}},
      {"grey of 0x0100", 0x0100, {{342, 2, 2}}, {{0x010E, 0}}},
      {"stamp of 0x2000", 0x2000, {{1014, 2, 0}}, {{0x0128, 514}, {0x0141, 0}}},
      {"stamp of 0x2000 set", 0x2000, {{1014, 2, 7}}, {{0x0128, 7}, {0x0141, 1}}},
      {"tens", 0x3000, {{324, 2, 124}, {326, 2, 125}, {1364, 2, 44}}, {{0x010C, 120}, {0x010D, 130}, {0x0144, 40}}},
      {"tens before 0x3000", 0x2000, {{324, 2, 15}, {326, 2, 4}}, {{0x010C, 20}, {0x010D, 0}}},
      {"flag from a dword", 0x3002, {{316, 4, 0x10000}}, {{0x014B, 1}, {0x0123, 0}}},
      {"flag from a dword, clear", 0x3002, {{316, 4, 0}}, {{0x014B, 0}}},
      {"halftone 3", 0x3002, {{346, 2, 3}}, {{0x0186, 0}}},
      {"halftone 2", 0x3002, {{346, 2, 2}}, {{0x0186, 2}}},
      {"resolution 8", 0x3002, {{344, 2, 8}}, {{0x015C, 200}}},
      {"resolution 1", 0x0100, {{344, 2, 1}}, {{0x015C, 150}}},
      {"tray 263 of 0x4001", 0x4001, {{88, 2, 263}}, {{0x000D, 15}}},
      {"tray 263 of 0x4003 takes the default", 0x4003, {{88, 2, 263}}, {{0x000D, defaultSource}}},
      {"collate", 0x4004, {{304, 4, 0x100}}, {{0x0012, 1}}},
      {"collate off", 0x4004, {{304, 4, 0}}, {{0x0012, 0}}},
      {"collate kept from 0x4005", 0x4005, {{304, 4, 0x100}, {100, 2, 0}}, {{0x0012, 0}}},
      {"colour 3 of 0x4002", 0x4002, {{342, 2, 3}}, {{0x010E, 0}, {0x0509, 0}}},
      {"scale default", 0x4006, {{992, 4, default052C ? 0u : 1u}}, {{0x052C, default052C}}},
      {"scale of 0x4004 of a late revision",
       0x4004,
       {{992, 4, default052C ? 0u : 1u}},
       {{0x052C, default052C ? 0 : 1}},
       0x180A},
      {"scale of 0x4007", 0x4007, {{992, 4, default052C ? 0u : 1u}}, {{0x052C, default052C ? 0 : 1}}},
      {"resolution 257 of a class 0x30 model", 0x4004, {{344, 2, 257}}, {{0x010F, 1}}},
      {"bin 258 of 0x3002 takes the default", 0x3002, {{310, 2, 258}}, {{0x0109, default0109}}},
      {"bin 5 of 0x3002 is kept", 0x3002, {{310, 2, 5}}, {{0x0109, 5}}},
      {"bin 258 of 0x4001 is kept", 0x4001, {{310, 2, 258}}, {{0x0109, 258}}},
      {"0x0516 of a class 0x30 model is kept", 0x4004, {{1868, 1, 1}}, {{0x0516, 1}}},
  };
  for (const Case& c : cases) {
    Bytes src = Old(c.version, c.revision);
    for (const Poked& p : c.pokes) {
      // The width matters, since a value written too wide would spill into the next old field and
      // change what another rule sees.
      if (p.bytes == 1) Poke<BYTE>(src, p.offset, static_cast<BYTE>(p.value));
      if (p.bytes == 2) Poke<WORD>(src, p.offset, static_cast<WORD>(p.value));
      if (p.bytes == 4) Poke<std::uint32_t>(src, p.offset, p.value);
    }
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted) << c.what;
    for (const Expect& e : c.expect) EXPECT_EQ(At(dst, e.id), e.value) << c.what << " " << std::hex << e.id;
  }
}

TEST_F(DevmodeLift, Class10ModelsTakeTheDefaultOf0516) {
  // Model code 0x0012 is the only difference from the kept case in the table above: the same byte
  // at the same offset is now replaced by the default 0.
  UseModel(SampleWithModelCode(0x0012) + kDocumentDefaults);
  Bytes src = Old(0x4004);
  Poke<BYTE>(src, 1868, 1);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(At(dst, 0x0516), 0);
}

TEST_F(DevmodeLift, AnOldRecordOfAnotherResolutionCannotBeLifted) {
  Bytes src = Old(0x3002);
  // Offset 344 holds the resolution code. The rule knows 8 as 200 and 1 as 150, but it has no
  // answer for 5, and that fails the whole lift instead of this one setting.
  Poke<WORD>(src, 344, 5);
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults);
  EXPECT_EQ(dst, Defaults());
}

TEST_F(DevmodeLift, OldRecordsTakeTwoSettingsOfThePrintersBlock) {
  StorePrinterSettings(40);
  // One version from each family: 0x4007 takes both values from the printer's block, 0x5002 keeps
  // what the record has.
  for (WORD v : {0x4007, 0x5002}) {
    Bytes dst;
    ASSERT_EQ(Migrate(Old(v), &dst), kMigrateConverted);
    // The block holds 0x0105 in 0x140F, and only its low byte, 0x05, arrives.
    EXPECT_EQ(At(dst, 0x01B8), v == 0x4007 ? 0x05 : GetSetting(devmode_.data(), nullptr, 0x01B8));
    EXPECT_EQ(At(dst, 0x01B6), v == 0x4007 ? 6 : GetSetting(devmode_.data(), nullptr, 0x01B6));
  }
}

TEST_F(DevmodeLift, FinalRules) {
  struct Case {
    const char* what;
    WORD version;
    std::size_t offset;
    int bytes;
    std::uint32_t value;
    WORD id;
    // A negative number stands for the model's default, which is not known until the test runs.
    std::int64_t expected;
  } cases[] = {
      {"two-sided of old records", 0x4004, 1348, 4, 0x100, 0x01BE, 2},
      {"one-sided of old records", 0x4004, 1348, 4, 0, 0x01BE, 0},
      {"two-sided of 0x5001", 0x5001, 288, 4, 1u << 9, 0x01BE, 2},
      {"one-sided of 0x5001", 0x5001, 288, 4, 1u << 8, 0x01BE, 0},
      {"21 sheets of old records", 0x4004, 1352, 2, 21, 0x0143, 20},
      {"20 sheets of old records", 0x4004, 1352, 2, 20, 0x0143, 20},
      {"30 sheets of 0x5000", 0x5000, 1203, 1, 30, 0x0143, 20},
      {"bin 15 of old records", 0x4004, 312, 2, 15, 0x01BC, 2},
      {"bin 19 of 0x5001", 0x5001, 304, 2, 19, 0x01BC, 1},
      {"bin 12 of 0x0100", 0x0100, 312, 2, 12, 0x01BC, 15},
      {"bin 14 keeps the setting", 0x4004, 312, 2, 14, 0x01BC, -1},
      {"0x5002 keeps its own value", 0x5002, 2620, 1, 9, 0x01BC, 9},
  };
  // Read once before the loop, which does not change the fixture's record. The bin 14 case expects
  // this value, because that bin has no counterpart and the setting is left alone.
  const std::int64_t defaultBin = GetSetting(devmode_.data(), nullptr, 0x01BC);
  // The two-sided flag is found in different places: bit 8 of the dword at 1348 in 0x4004, and bit
  // 9 of the dword at 288 in 0x5001, where bit 8 alone means nothing for it. Sheet counts stop at
  // 20, so 21 and 30 both end there.
  for (const Case& c : cases) {
    Bytes src = Old(c.version);
    if (c.bytes == 1) Poke<BYTE>(src, c.offset, static_cast<BYTE>(c.value));
    if (c.bytes == 2) Poke<WORD>(src, c.offset, static_cast<WORD>(c.value));
    if (c.bytes == 4) Poke<std::uint32_t>(src, c.offset, c.value);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted) << c.what;
    EXPECT_EQ(At(dst, c.id), c.expected < 0 ? defaultBin : c.expected) << c.what;
  }
}

TEST_F(DevmodeLift, ThePrintersFaxListIsStoredWithTheLiftedDevicePart) {
  // The printer's fax list is kept with it.
  const Bytes fax = FaxList(0);
  // Written under its two value names directly, so the printer has a fax list but no stored device
  // part. The lift must store the new part without dropping the list.
  ASSERT_EQ(pd_WriteChunkedValue(full_, fax.data(), static_cast<DWORD>(fax.size()), u"FaxSendList", u"FaxSendListSize"),
            1);
  Bytes src = Old(0x4004);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(StoredDeviceSettings().fax, fax);
}

// --- favourites -------------------------------------------------------------------------

class FavoriteMigrate : public DevmodeMigrate {
 protected:
  // The defaults for the device part are asked of the printer, as the favourite migration is given
  // a printer handle and no model context.
  Bytes DefaultDevicePart() {
    Bytes part(tarndm::kDevicePartSize);
    EXPECT_EQ(pd_GetDefaultDevicePart(printer_, part.data()), 1);
    return part;
  }
  // A favourite is always handed out whole, so the buffer is 5896 bytes here even when the stored
  // one is shorter.
  int Favorite(const Bytes& stored, Bytes* out) {
    out->assign(kWhole, 0xEE);
    return dm_MigrateFavoriteDevmode(printer_, stored.data(), static_cast<DWORD>(stored.size()), out->data());
  }
  static Bytes DevicePart(const Bytes& whole) { return Bytes(whole.begin() + kPart, whole.end()); }
};

TEST_F(FavoriteMigrate, ThisDriversFavouriteIsTakenWhole) {
  Bytes stored = devmode_;
  // Changed in the device part, which a plain migration leaves out. The 77 must still be there.
  SetSetting(stored.data(), nullptr, 0x0702, 3, 77);
  Bytes out;
  EXPECT_EQ(Favorite(stored, &out), kMigrateCopied);
  EXPECT_EQ(out, stored);
}

TEST_F(FavoriteMigrate, AFavouriteStoredFromTheDeviceContextSaysWhatItHolds) {
  Bytes stored = devmode_;
  stored.resize(tarndm::kDcDevmodeSize, 0);
  // The stored record now says 220 + 5700 = 5920 bytes, which is its true length; the copy must
  // say 1604 instead.
  Poke<WORD>(stored, 70, static_cast<WORD>(tarndm::kDcDriverExtra));
  Bytes out;
  ASSERT_EQ(Favorite(stored, &out), kMigrateCopied);
  EXPECT_EQ(Peek<WORD>(out, 68) + Peek<WORD>(out, 70), kPart);
  // The device part behind the document part is kept although the header no longer counts it.
  EXPECT_EQ(DevicePart(out), DevicePart(devmode_));
}

TEST_F(FavoriteMigrate, AStoredDevicePartIsTakenOnlyAsFarAsItWasStored) {
  Bytes stored = devmode_;
  std::memset(stored.data() + kPart, 0x5A, 100);
  // Only 100 bytes of the device part remain, so the result takes those and fills the other 4192
  // from the printer's defaults.
  stored.resize(kPart + 100);
  Bytes out;
  EXPECT_EQ(Favorite(stored, &out), kMigrateCopied);
  const Bytes defaults = DefaultDevicePart();
  Bytes part = DevicePart(out);
  EXPECT_EQ(Bytes(part.begin(), part.begin() + 100), Bytes(100, 0x5A));
  EXPECT_TRUE(std::equal(part.begin() + 100, part.end(), defaults.begin() + 100));
}

TEST_F(FavoriteMigrate, AConvertedFavouriteKeepsWhatFollowedItsOwnEnd) {
  // The private size of the stored record and the number of bytes that follow its end.
  struct Case {
    WORD extra;
    std::size_t behind;
  } cases[] = {{1384, 4292}, {1000, 300}, {1000, 5000}, {1000, 0}};
  const Bytes defaults = DefaultDevicePart();
  for (const Case& c : cases) {
    Bytes stored = CurrentLayoutRecord(devmode_, 0x5010, kRevision5010, c.extra);
    // The fill starts where the record itself ends, at 1220 for 1000 private bytes, not at 1604.
    // The device part is looked for there.
    stored.resize(stored.size() + c.behind, 0x5A);
    Bytes out;
    ASSERT_EQ(Favorite(stored, &out), kMigrateConverted) << c.extra << " " << c.behind;
    Bytes part = DevicePart(out);
    // More than a device part is cut off: of 5000 bytes behind the record 4292 count, of 300 all
    // do, and with none the part is all defaults.
    const std::size_t taken = std::min<std::size_t>(c.behind, tarndm::kDevicePartSize);
    EXPECT_EQ(At(out, 0x0701), 21048);  // the device part's version
    // The first two bytes hold the part's version, which the migration sets to 21048 itself, so
    // the comparison starts behind them.
    for (std::size_t i = 2; i < part.size(); ++i) {
      ASSERT_EQ(part[i], i < taken ? 0x5A : defaults[i]) << c.extra << " " << c.behind << " at " << i;
    }
  }
}

TEST_F(FavoriteMigrate, AForeignFavouriteTakesDefaults) {
  Bytes stored = devmode_;
  // The name at 224 no longer matches the printer's model, although version and revision are this
  // driver's. Neither part may then be taken from the favourite.
  PokeText(stored, 224, u"Venspar TQ830 d");
  Bytes out;
  EXPECT_EQ(Favorite(stored, &out), kMigrateDefaults);
  // The two halves of the expected result have different sources: the model's defaults for the
  // document part, the printer's for the device part.
  Bytes whole(kWhole);
  ASSERT_TRUE(fid_BuildDefaults(model_, whole.data(), nullptr, tarn::testing::kSamplePrinterName));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + kPart, whole.begin()));
  EXPECT_EQ(DevicePart(out), DefaultDevicePart());
  EXPECT_EQ(dm_MigrateFavoriteDevmode(nullptr, stored.data(), kWhole, out.data()), kMigrateFailed);
  EXPECT_EQ(dm_MigrateFavoriteDevmode(printer_, stored.data(), kWhole, nullptr), kMigrateFailed);
}

}  // namespace
}  // namespace dmtest
