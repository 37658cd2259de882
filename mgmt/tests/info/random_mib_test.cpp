// Printers whose MIB holds random values under every column the readers
// walk: cells of the wrong type, negative and huge numbers, empty and
// over-long texts, rows that stop short, scattered row numbers. Every
// option and record is read and every text stays within its field (under
// the sanitizers, any read or write outside is a failure).
#include <gtest/gtest.h>

#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_printer_info.h>
#include <tarnplat/testing/temp_root.h>

#include "info_test_util.h"
#include "qrt_info_mib.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace randommib {

using mgbtest::FakeMib;
using mgbtest::kUdp;
using mgbtest::SnmpPortForTest;
using mgbtest::TestUsm;

// Fills a fake SNMP printer with random table cells, then reads it through the option object and
// the printer-information object, checking bounds rather than exact values. Random drives the
// choices, so one seed rebuilds the same printer: RandomPrinter picks rows for the columns of
// kColumns, and RandomCell picks what a row holds. The RandomMib fixture ties the agent, its MIB
// and the port together; a test fills the MIB first and only then initialises the object it reads
// with. Adding, removing or reordering a draw changes the printer that an existing seed stands
// for.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  // Answers a number in 0..n-1; n must not be 0, as it is the divisor. The shift leaves 24 bits,
  // so an answer is also below 16777216 however large n is.
  std::uint32_t Next(std::uint32_t n) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. From seed 1 the state
    // becomes 1103527590; shifted right by 8 that is 4310654, so a first Next(6) answers 2.
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % n;
  }

 private:
  std::uint32_t state_;
};

// The table columns the readers walk, each with a few random rows.
const char* const kColumns[] = {
    qrt_mib::kHrStorageIndex, qrt_mib::kHrStorageType, qrt_mib::kHrStorageDescr,
    qrt_mib::kHrStorageAllocationUnits, qrt_mib::kHrStorageSize, qrt_mib::kHrDeviceIndex,
    qrt_mib::kHrDeviceType, qrt_mib::kHrDeviceDescr, qrt_mib::kHrDeviceStatus,
    qrt_mib::kHrPrinterStatus, qrt_mib::kHrPrinterDetectedErrorState, qrt_mib::kPrtGeneralCurrentLocalization,
    qrt_mib::kPrtLocalizationCharacterSet, qrt_mib::kPrtInputType, qrt_mib::kPrtInputDimUnit,
    qrt_mib::kPrtInputDimFeedDeclared, qrt_mib::kPrtInputDimXFeedDeclared, qrt_mib::kPrtInputDimFeedChosen,
    qrt_mib::kPrtInputDimXFeedChosen, qrt_mib::kPrtInputCapacityUnit, qrt_mib::kPrtInputMaxCapacity,
    qrt_mib::kPrtInputCurrentLevel, qrt_mib::kPrtInputStatus, qrt_mib::kPrtInputMediaName,
    qrt_mib::kPrtInputName, qrt_mib::kPrtInputModel, qrt_mib::kPrtInputDescription,
    qrt_mib::kPrtInputMediaType, qrt_mib::kPrtInputMediaColor, qrt_mib::kPrtOutputType,
    qrt_mib::kPrtOutputStatus, qrt_mib::kPrtOutputName, qrt_mib::kPrtOutputModel,
    qrt_mib::kPrtOutputDescription, qrt_mib::kPrtOutputOffsetStacking, qrt_mib::kPrtMarkerSuppliesType,
    qrt_mib::kPrtMarkerSuppliesDescription, qrt_mib::kPrtMarkerSuppliesSupplyUnit,
    qrt_mib::kPrtMarkerSuppliesMaxCapacity, qrt_mib::kPrtMarkerSuppliesLevel, qrt_mib::kPrtMediaPathType,
    qrt_mib::kPrtAlertSeverityLevel, qrt_mib::kPrtAlertGroup, qrt_mib::kPrtAlertGroupIndex,
    qrt_mib::kPrtAlertLocation, qrt_mib::kPrtAlertCode, qrt_mib::kPrtAlertDescription,
    qrt_mib::kEnterpriseCurrentLocalization, qrt_mib::kEnterpriseLocalizationCharSet, qrt_mib::kEnterpriseText,
    qrt_mib::kJobState, qrt_mib::kJobKind, qrt_mib::kJobKindDetail, qrt_mib::kJobCountA, qrt_mib::kJobCountB,
    qrt_mib::kJobTextA, qrt_mib::kJobTextB, qrt_mib::kJobTextC, qrt_mib::kJobName, qrt_mib::kJobTimeA,
    qrt_mib::kJobTimeB, qrt_mib::kJobTimeC,
};

// A random cell: an integer (small, negative or huge), a counter, a text of
// up to 600 bytes (any byte, often none printable) or an object identifier.
void RandomCell(FakeMib& mib, Random& r, const std::string& oid) {
  switch (r.Next(5)) {
    case 0: {
      // The last two entries are the limits of a signed 32-bit integer. The lower one is written
      // as a subtraction because 2147483648 does not fit a 32-bit long before the minus is
      // applied.
      const long small[] = {0, 1, 2, 3, 4, 5, 8, 17, 19, 105, 108, -1, -2, 2147483647L, -2147483647L - 1};
      mib.integer(oid, small[r.Next(std::size(small))]);
      break;
    }
    case 1:
      mib.integer(oid, static_cast<long>(r.Next(1u << 30)) - (1L << 29));
      break;
    case 2:
      mib.counter(oid, r.Next(1u << 31));
      break;
    case 3: {
      // One text in four is 300 to 599 bytes long, beyond the 255 characters the option test
      // accepts; the others have 0 to 39 bytes, so empty texts occur too.
      std::vector<unsigned char> bytes(r.Next(4) == 0 ? 300 + r.Next(300) : r.Next(40));
      for (auto& b : bytes) b = static_cast<unsigned char>(r.Next(256));
      mib.bytes(oid, bytes);
      break;
    }
    default:
      // Both are storage types of the Host Resources MIB, fixed disk and RAM disk. They may land
      // in any column, including those where a number or a text belongs.
      mib.object_id(oid, r.Next(2) ? "1.3.6.1.2.1.25.2.1.4" : "1.3.6.1.2.1.25.2.1.8");
  }
}

// The supported model, with random rows in every column.
void RandomPrinter(FakeMib& mib, Random& r) {
  // The base printer comes first because the option object's Init has to succeed before any random
  // row can be read through it.
  mgbtest::add_base_printer(mib);
  for (const char* column : kColumns) {
    // Gives 0 to 5 rows, so some columns get no random row at all and tables end up with columns
    // of different lengths.
    const std::uint32_t rows = r.Next(6);
    for (std::uint32_t i = 0; i < rows; ++i) {
      // Row numbers of one part (most tables), two parts (the Printer MIB's
      // device.row) or three (the job tables), some of them far apart.
      std::string oid = std::string(column) + "." + std::to_string(1 + r.Next(r.Next(4) == 0 ? 40 : 4));
      if (r.Next(2)) oid += "." + std::to_string(1 + r.Next(30));
      // This part is added independently of the one before it. When that one was left out, this
      // becomes the second part of the row number, and it may be 0.
      if (r.Next(3) == 0) oid += "." + std::to_string(r.Next(300));
      RandomCell(mib, r, oid);
      if (r.Next(8) == 0) mib.short_row_at(oid);
    }
  }
}

// A text answered by the library: terminated within `size` bytes.
void ExpectTerminated(const char* text, std::size_t size, const char* what) {
  // memchr looks at no more than `size` bytes, so a missing terminator is reported as a failure
  // here instead of sending the check itself past the field.
  EXPECT_NE(nullptr, std::memchr(text, '\0', size)) << what;
}

// The test parameter is the seed. Members are built in the order they are declared, and mib_ and
// port_ are both made from agent_, so agent_ has to stay declared before them.
class RandomMib : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  RandomMib() : mib_(agent_), port_(agent_.port()) { usm_.version = 1; }

  tarn::testing::TempRoot root_;
  snmptest::FakeAgent agent_;
  FakeMib mib_;
  SnmpPortForTest port_;
  TestUsm usm_;
};

TEST_P(RandomMib, OptionsAreReadWithinTheirFields) {
  Random r(GetParam());
  RandomPrinter(mib_, r);
  CQRTDerrowSFPQRNOption o;
  ASSERT_EQ(o.Init(kUdp, "127.0.0.1", &usm_, 500, 0, 0), 0);
  // The result is ignored on purpose: random cells may make the refresh fail, and the options must
  // still be readable within bounds afterwards.
  o.refresh_options();
  // Starting from -1 makes the lower check fail if the call leaves the value unwritten. The upper
  // check also keeps the loop over the trays short.
  LONG trays = -1;
  o.get_option(QRT_OPT_NUMBER_OF_INPUT_TRAYS, &trays, 0);
  EXPECT_GE(trays, 0);
  EXPECT_LE(trays, 20);
  const char* const texts[] = {QRT_OPT_ROM_VERSION, QRT_OPT_SYS_NAME,  QRT_OPT_SYS_LOCATION,
                               QRT_OPT_NETWARE_UNIT, QRT_OPT_TRAY_NAME, QRT_OPT_TRAY_MODEL,
                               QRT_OPT_TRAY_DESCRIPTION, QRT_OPT_TRAY_MEDIA_TYPE};
  const char* const numbers[] = {QRT_OPT_MEMORY_KB,          QRT_OPT_MEMORY_MB,         QRT_OPT_TRAY_INDEX,
                                 QRT_OPT_TRAY_TYPE,          QRT_OPT_TRAY_MAX_CAPACITY, QRT_OPT_TRAY_LEVEL,
                                 QRT_OPT_TRAY_MEDIA_SIZE,    QRT_OPT_TRAY_MEDIA_DIRECTION,
                                 QRT_OPT_TRAY_FEED_DIM,      QRT_OPT_TRAY_XFEED_DIM};
  // Trays count from 0, so the loop also asks for numbers outside the range. With 3 trays it runs
  // from -1 to 4, of which only 0, 1 and 2 exist.
  for (int tray = -1; tray <= trays + 1; ++tray) {
    for (const char* name : texts) {
      const char* value = nullptr;
      // A refused option is acceptable, so the length is checked only when the call succeeds and
      // hands out a text.
      if (o.get_option(name, &value, tray) == 0 && value != nullptr) {
        EXPECT_LE(std::strlen(value), 255u) << name;
      }
    }
    // Any number or error is acceptable here and in the flag loop below; the calls are made so
    // that the sanitizers can watch them.
    for (const char* name : numbers) {
      LONG value = 0;
      o.get_option(name, &value, tray);
    }
    for (const char* name : {QRT_OPT_HARD_DISK, QRT_OPT_RAM_DISK, QRT_OPT_DUPLEX_MODULE, QRT_OPT_IN_TRAY_MSI}) {
      bool value = false;
      o.get_option(name, &value, tray);
    }
  }
}

TEST_P(RandomMib, RecordsAreReadWithinTheirFields) {
  Random r(GetParam());
  RandomPrinter(mib_, r);
  CQRTPrinterInfo info;
  ASSERT_EQ(info.init(kUdp, "127.0.0.1", &usm_, 500, 0, 0), 0);
  info.set_read_community("public");
  int count = 0;
  // A table that cannot be counted is skipped, since random cells may spoil it. Once a count is
  // given, however, every index below it must yield a record; the same holds for the tables that
  // follow.
  if (info.get_number_of_storage_info(&count) == 0)
    for (int i = 0; i < count; ++i) {
      QRTStorageInfo s;
      ASSERT_EQ(info.get_storage_info(i, &s), 0);
      ExpectTerminated(s.description, sizeof s.description, "storage");
    }
  if (info.get_number_of_device_info(&count) == 0)
    for (int i = 0; i < count; ++i) {
      QRTDeviceInfo d;
      ASSERT_EQ(info.get_device_info(i, &d), 0);
      ExpectTerminated(d.description, sizeof d.description, "device");
    }
  if (info.get_number_of_input_tray_info(&count) == 0)
    for (int i = 0; i < count; ++i) {
      QRTInputTrayInfo t;
      ASSERT_EQ(info.get_input_tray_info(i, &t), 0);
      ExpectTerminated(t.name, sizeof t.name, "tray name");
      ExpectTerminated(t.description, sizeof t.description, "tray description");
      ExpectTerminated(t.media_name, sizeof t.media_name, "tray media");
      ExpectTerminated(t.media_type, sizeof t.media_type, "tray media type");
      ExpectTerminated(t.media_color, sizeof t.media_color, "tray colour");
    }
  if (info.get_number_of_output_tray_info(&count) == 0)
    for (int i = 0; i < count; ++i) {
      QRTOutputTrayInfo t;
      ASSERT_EQ(info.get_output_tray_info(i, &t), 0);
      ExpectTerminated(t.name, sizeof t.name, "output name");
      ExpectTerminated(t.description, sizeof t.description, "output description");
    }
  if (info.get_number_of_toner_info(&count) == 0)
    for (int i = 0; i < count; ++i) {
      QRTTonerInfo t;
      ASSERT_EQ(info.get_toner_info(i, &t), 0);
      ExpectTerminated(t.description, sizeof t.description, "toner");
    }
  if (info.get_number_of_alert_info(&count) == 0)
    for (int i = 0; i < count; ++i) {
      QRTAlertInfo a;
      ASSERT_EQ(info.get_alert_info(i, &a), 0);
      ExpectTerminated(a.description, sizeof a.description, "alert");
    }
  // get_job_info takes no kind: its index refers to the list made by the latest count, so the
  // records have to be read before the next kind is counted.
  for (int kind = 0; kind <= 2; ++kind)
    if (info.get_number_of_job_info(kind, &count) == 0)
      for (int i = 0; i < count; ++i) {
        QRTJobInfo j;
        ASSERT_EQ(info.get_job_info(i, &j), 0);
        // Inside the loop `text` is a plain pointer, whose sizeof would be that of a pointer, so
        // the field size is passed by name.
        for (const char* text : {j.text_a, j.text_b, j.text_c, j.job_id, j.name})
          ExpectTerminated(text, QRT_INFO_TEXT_SIZE, "job text");
      }
  // get_printer_info fills two values, so the array must have room for both.
  LONG values[2] = {};
  info.get_printer_info(values);
  for (int kind = 0; kind <= 2; ++kind) {
    int set = 0;
    info.get_char_set(kind, &set);
  }
}

// The end of the range is excluded: seeds 1 to 12 run, each with both tests. The seeds are fixed,
// so a failing printer can be rebuilt by running its seed again.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomMib, ::testing::Range(1u, 13u));

}  // namespace randommib
