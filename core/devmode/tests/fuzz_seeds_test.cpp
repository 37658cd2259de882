// The seeds of the DEVMODE fuzz target, made from the sample's defaults and
// checked for being what they are named. Each run writes them into the
// folder named by TARN_DEVMODE_SEEDS (default: the build tree); the
// committed seeds in testdata/devmode are made by pointing it there:
//
//   TARN_DEVMODE_SEEDS=$PWD/testdata/devmode build/h/core/devmode/devmode_fuzz_seeds_tests
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "merge_support.h"
#include "migrate_support.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/migrate.h"
#include "tarndm/dm_core.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// Layout revision of the older records (any other than the current one).
constexpr WORD kOlderRevision = 0x1000;

std::string SeedDir() {
  const char* dir = std::getenv("TARN_DEVMODE_SEEDS");
  return dir && *dir ? dir : TARN_DEVMODE_SEEDS_DIR;
}

void WriteSeed(const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(SeedDir());
  std::ofstream out(SeedDir() + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  ASSERT_TRUE(out) << name;
}

class FuzzSeedsTest : public MergeTest {
 protected:
  // The public part of the defaults as an application's DEVMODE of dmSize
  // `size` without a private part.
  Bytes PublicOnly(WORD size) const {
    Bytes dm(devmode_.begin(), devmode_.begin() + size);
    SetNumberIn(&dm, 0x0004, size);
    SetNumberIn(&dm, 0x0005, 0);
    return dm;
  }
};

TEST_F(FuzzSeedsTest, SeedsAreWhatTheyAreNamed) {
  struct Seed {
    const char* name;
    std::function<Bytes()> make;
    std::size_t size;
    WORD dmSize, dmDriverExtra;
    int own;      // dm_IsDriverDevmode (of the whole document part where it is there)
    int migrate;  // what dm_MigrateDevmode makes of it
  };
  auto old = [&](WORD version) { return [this, version] { return OldRecord(devmode_, version, kOlderRevision); }; };
  auto current = [&](WORD version) {
    return [this, version] { return CurrentLayoutRecord(devmode_, version, kOlderRevision); };
  };
  const Seed seeds[] = {
      {"default.dm", [&] { return devmode_; }, tarndm::kDriverDevmodeSize, 220, 1384, 1, kMigrateCopied},
      {"document.dm", [&] { return OwnDocument(); }, tarndm::kDocumentPartSize, 220, 1384, 1, kMigrateCopied},
      {"foreign.dm",
       [&] {
         Bytes dm = OwnDocument();
         SetSettingText(dm.data(), nullptr, 0x0103, u"Venspar QX100 e");
         return dm;
       },
       tarndm::kDocumentPartSize, 220, 1384, 0, kMigrateDefaults},
      // An ANSI-sized public part (shorter than the merge reads) and one
      // without the panning fields.
      {"public156.dm", [&] { return PublicOnly(156); }, 156, 156, 0, 0, kMigrateDefaults},
      {"public212.dm", [&] { return PublicOnly(212); }, 212, 212, 0, 0, kMigrateDefaults},
      // This driver's DEVMODE whose sizes say a 212-byte public part: its
      // buffer ends 8 bytes before the document part would.
      {"own212.dm",
       [&] {
         Bytes dm = OwnDocument();
         SetNumberIn(&dm, 0x0004, 212);
         dm.resize(212 + tarndm::kDriverExtraSize);
         return dm;
       },
       1596, 212, 1384, 1, kMigrateDefaults},
      // Older drivers' records: the old layouts, placed by their tables, and
      // records in the current field order under older versions.
      {"v0100.dm", old(0x0100), OldRecordSize(0x0100), 220, WORD(OldRecordSize(0x0100) - 220), 0, kMigrateConverted},
      {"v3000.dm", old(0x3000), OldRecordSize(0x3000), 220, WORD(OldRecordSize(0x3000) - 220), 0, kMigrateConverted},
      {"v4004.dm", old(0x4004), OldRecordSize(0x4004), 220, WORD(OldRecordSize(0x4004) - 220), 0, kMigrateConverted},
      {"v4007.dm", old(0x4007), OldRecordSize(0x4007), 220, WORD(OldRecordSize(0x4007) - 220), 0, kMigrateConverted},
      {"v5000.dm", old(0x5000), OldRecordSize(0x5000), 220, WORD(OldRecordSize(0x5000) - 220), 0, kMigrateConverted},
      {"v5002.dm", old(0x5002), OldRecordSize(0x5002), 220, WORD(OldRecordSize(0x5002) - 220), 0, kMigrateConverted},
      {"v5004.dm", current(0x5004), tarndm::kDocumentPartSize, 220, 1384, 0, kMigrateConverted},
      {"v5005.dm", current(0x5005), tarndm::kDocumentPartSize, 220, 1384, 0, kMigrateConverted},
      {"v5010.dm", current(0x5010), tarndm::kDocumentPartSize, 220, 1384, 0, kMigrateConverted},
  };
  for (const Seed& s : seeds) {
    BuildDefaults();
    const Bytes seed = s.make();
    ASSERT_EQ(seed.size(), s.size) << s.name;
    Bytes header = seed;
    header.resize(std::max<std::size_t>(seed.size(), tarndm::kDocumentPartSize), 0);
    EXPECT_EQ(GetSetting(header.data(), nullptr, 0x0004), s.dmSize) << s.name;
    EXPECT_EQ(GetSetting(header.data(), nullptr, 0x0005), s.dmDriverExtra) << s.name;
    if (seed.size() >= tarndm::kDocumentPartSize) {
      EXPECT_EQ(dm_IsDriverDevmode(model_, header.data()), s.own) << s.name;
    }
    // Every seed merges, read from a block of exactly its length.
    ExactBuffer input(seed.data(), seed.size());
    EXPECT_EQ(Merge(input.data(), input.size()), 1) << s.name;
    Bytes document(tarndm::kDocumentPartSize, 0);
    EXPECT_EQ(dm_MigrateDevmode(input.data(), input.size(), document.data(), tarn::testing::kSamplePrinterName, model_),
              s.migrate)
        << s.name;
    WriteSeed(s.name, seed);
  }
}

}  // namespace
}  // namespace dmtest
