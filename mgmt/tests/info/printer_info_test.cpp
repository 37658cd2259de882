// The printer-information object against the scripted agent: the tables,
// the printer status, character sets, jobs and job cancelling, the write
// community setting, short rows and over-long texts, and no secret in the
// log.
#include <gtest/gtest.h>

#include <tarnmgmt/qrt_printer_info.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsnmp/pmc_log.h>

#include "driver_setting.h"
#include "log_capture.h"
#include "info_test_util.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using mgbtest::FakeMib;
using mgbtest::kUdp;
using mgbtest::SnmpPortForTest;
using mgbtest::TestUsm;
using snmptest::Step;

namespace {

// Stem of the three job tables; add_job appends 6, 10 or 16 for the table, and then the column and
// the job's index.
constexpr char kJobs[] = "1.3.6.1.4.1.253.8.59.";
constexpr char kCancelCell[] = "1.3.6.1.4.1.253.8.76.3.2.1.1";
constexpr char kTextTable[] = "1.3.6.1.4.1.253.8.51.5.1.1.4";
constexpr long kCharSet = 106;

// DateAndTime of 2010-08-24 00:05:07.0 +00:00.
const std::vector<unsigned char> kDateTime = {0x07, 0xDA, 8, 24, 0, 5, 7, 0, '+', 0, 0};

struct Job {
  // Held as unsigned rather than as bytes, so a test can put in a number such as 300 that no
  // identifier byte can have.
  std::vector<unsigned> id;  // bytes of the identifier
  long kind;
  std::string name;
};

// The row index puts the identifier's length in front of its bytes, all behind a fixed 101: "ABC"
// becomes 101.3.65.66.67. The same form ends the cancel cell's name.
std::string index_of(const Job& j) {
  std::string s = "101." + std::to_string(j.id.size());
  for (unsigned b : j.id) s += "." + std::to_string(b);
  return s;
}

// One job is spread over three tables that share its index, so the reader has to join the columns
// by that index. The columns left out here would make a row short.
void add_job(FakeMib& mib, const Job& j) {
  const std::string i = "." + index_of(j);
  const std::string p = kJobs;
  // Only the last number of this object identifier reaches the record: the job's state is expected
  // as 5.
  mib.object_id(p + "6.1.1.4" + i, "1.3.6.1.4.1.253.8.58.2.5");
  mib.integer(p + "6.1.1.9" + i, j.kind);
  mib.integer(p + "6.1.1.10" + i, 2);
  // Larger than a signed 32-bit number can hold (2147483647), so the count must stay unsigned all
  // the way to the record.
  mib.counter(p + "16.1.1.5" + i, 4000000000u);
  mib.counter(p + "16.1.1.6" + i, 8);
  // 11, 12 and 13 are not the texts themselves but row numbers of the text table that
  // add_char_sets fills.
  mib.integer(p + "6.1.1.5" + i, 11);
  mib.integer(p + "6.1.1.6" + i, 12);
  mib.integer(p + "10.1.1.7" + i, 13);
  mib.text(p + "6.1.1.3" + i, j.name);
  mib.bytes(p + "10.1.1.10" + i, kDateTime);
  // A date cut off after the month, and below it one without any octets; the reader has to take
  // both without reading past the end.
  mib.bytes(p + "16.1.1.4" + i, {0x07, 0xDA, 8});
  mib.bytes(p + "16.1.1.7" + i, {});
}

// Character sets and the text table the jobs name.
void add_char_sets(FakeMib& mib) {
  // Read in two steps: the first cell names the current localization, 2, and that number ends the
  // name of the cell with the character set. The enterprise pair below works in the same way, with
  // localization 4.
  mib.integer("1.3.6.1.2.1.43.5.1.1.2.1", 2);
  mib.integer("1.3.6.1.2.1.43.7.1.1.4.1.2", 17);
  mib.integer("1.3.6.1.4.1.253.8.51.3.1.1.1.1", 4);
  mib.integer("1.3.6.1.4.1.253.8.51.4.1.1.7.1.4", kCharSet);
  // The text rows are named by 101, the text number and the character set, so a job's texts can be
  // found only once the enterprise character set is known.
  for (int n : {11, 12, 13})
    mib.text(std::string(kTextTable) + ".101." + std::to_string(n) + "." + std::to_string(kCharSet),
             "text " + std::to_string(n));
}

class PrinterInfo : public ::testing::Test {
 protected:
  // The object is ready before each test body. Its init sends nothing, unlike the option object's
  // model check, so tests that count requests start with an empty log.
  PrinterInfo() : mib_(agent_), port_(agent_.port()) {
    usm_.version = 1;
    EXPECT_EQ(info_.init(kUdp, "127.0.0.1", &usm_, 500, 0, 0), 0);
    info_.set_read_community("public");
  }

  // True if any request so far, of whatever type, named exactly this object. A walk that merely
  // passes by the cell does not count unless it asks for that very name.
  bool asked(const std::string& oid) {
    for (const auto& r : agent_.requests())
      if (std::find(r.oids.begin(), r.oids.end(), oid) != r.oids.end()) return true;
    return false;
  }

  tarn::testing::TempRoot root_;
  // The agent comes before the MIB and the port made from it, and the information object comes
  // last, so it is gone before anything it talks to.
  snmptest::FakeAgent agent_;
  FakeMib mib_;
  SnmpPortForTest port_;
  TestUsm usm_;
  CQRTPrinterInfo info_;
};

TEST_F(PrinterInfo, CopiesBeforeAnyCountFindNoRecord) {
  QRTStorageInfo s;
  QRTDeviceInfo d;
  QRTInputTrayInfo i;
  QRTOutputTrayInfo o;
  QRTTonerInfo t;
  QRTAlertInfo a;
  QRTJobInfo j;
  // All the copies are made while the list is built; they read only what a count call has stored.
  // With no count made, every index is out of range, -1 as much as 0.
  for (LONG e : {info_.get_storage_info(0, &s), info_.get_device_info(0, &d), info_.get_input_tray_info(0, &i),
                 info_.get_output_tray_info(0, &o), info_.get_toner_info(0, &t), info_.get_alert_info(0, &a),
                 info_.get_job_info(0, &j), info_.get_toner_info(-1, &t)})
    EXPECT_EQ(e, QRT_E_NO_RECORD);
  EXPECT_EQ(info_.get_number_of_toner_info(nullptr), PMC_E_INVALIDARG);
  EXPECT_TRUE(agent_.requests().empty());
}

TEST_F(PrinterInfo, TonerRecordsAreTheSupplyRowsOfTypeToner) {
  // Row 3 is of type 4 and is left out, so the records are the rows 1, 2 and 4. Record 2 is
  // therefore row 4, with level 10 * 4 = 40, and record 3 does not exist.
  const long types[] = {3, 3, 4, 3};
  for (int row = 1; row <= 4; ++row) {
    const std::string r = ".1." + std::to_string(row);
    mib_.integer("1.3.6.1.2.1.43.11.1.1.5" + r, types[row - 1]);
    mib_.text("1.3.6.1.2.1.43.11.1.1.6" + r, "supply " + std::to_string(row));
    mib_.integer("1.3.6.1.2.1.43.11.1.1.7" + r, 19);
    mib_.integer("1.3.6.1.2.1.43.11.1.1.8" + r, 100);
    mib_.integer("1.3.6.1.2.1.43.11.1.1.9" + r, 10 * row);
  }
  int count = -1;
  ASSERT_EQ(info_.get_number_of_toner_info(&count), 0);
  ASSERT_EQ(count, 3);
  QRTTonerInfo t;
  ASSERT_EQ(info_.get_toner_info(2, &t), 0);
  EXPECT_EQ(t.supply_unit, 19);
  EXPECT_EQ(t.max_capacity, 100);
  EXPECT_EQ(t.level, 40);
  EXPECT_STREQ(t.description, "supply 4");
  EXPECT_EQ(info_.get_toner_info(3, &t), QRT_E_NO_RECORD);
}

TEST_F(PrinterInfo, TheDetectedErrorStateIsLittleEndianOctets) {
  struct Case {
    std::vector<unsigned char> octets;
    LONG state;
  };
  // The first octet is the lowest: {0x00, 0x80} is 0x80 * 256 = 32768. Missing octets count as 0,
  // and of five octets the fifth is ignored, which leaves 0x04030201.
  const Case cases[] = {{{0x00, 0x80}, 32768}, {{0x40}, 64}, {{}, 0}, {{1, 2, 3, 4, 5}, 0x04030201}};
  mib_.integer("1.3.6.1.2.1.25.3.5.1.1.1", 3);
  for (const Case& c : cases) {
    mib_.bytes("1.3.6.1.2.1.25.3.5.1.2.1", c.octets);
    // Reset to -1 in each round, so the case that expects 0 proves that the value was written and
    // not left over.
    LONG values[2] = {-1, -1};
    ASSERT_EQ(info_.get_printer_info(values), 0);
    EXPECT_EQ(values[0], 3);
    EXPECT_EQ(values[1], c.state);
  }
}

TEST_F(PrinterInfo, StorageAndDeviceTypesByTheLookupTables) {
  struct Row {
    const char* type;
    LONG code;
  };
  // A type is looked up as a whole identifier, not by its last number or its beginning: ".2.1.4"
  // gives 4 but ".2.1.4.1" gives 0, and the enterprise's 105 is known while its 110 is not. An
  // unknown type still yields a record, with code 0.
  const Row storage[] = {{"1.3.6.1.2.1.25.2.1.4", 4}, {"1.3.6.1.2.1.25.2.1.9", 0}, {"1.3.6.1.2.1.25.2.1.4.1", 0}};
  const Row devices[] = {{"1.3.6.1.2.1.25.3.1.5", 5},     {"1.3.6.1.2.1.25.3.1.7", 0},
                         {"1.3.6.1.4.1.253.8.52.2.105", 105}, {"1.3.6.1.4.1.253.8.52.2.110", 0},
                         {"1.3.6.1.4.1.253.8.52.2.207", 207}};
  for (int r = 0; r < 3; ++r) {
    const std::string i = "." + std::to_string(r + 1);
    mib_.object_id("1.3.6.1.2.1.25.2.3.1.2" + i, storage[r].type);
    mib_.text("1.3.6.1.2.1.25.2.3.1.3" + i, r == 0 ? std::string(400, 'd') : "store");
    mib_.integer("1.3.6.1.2.1.25.2.3.1.4" + i, 4096);
    mib_.integer("1.3.6.1.2.1.25.2.3.1.5" + i, 1000 + r);
  }
  for (int r = 0; r < 5; ++r) {
    const std::string i = "." + std::to_string(r + 1);
    mib_.object_id("1.3.6.1.2.1.25.3.2.1.2" + i, devices[r].type);
    mib_.text("1.3.6.1.2.1.25.3.2.1.3" + i, "device");
    mib_.integer("1.3.6.1.2.1.25.3.2.1.5" + i, 2);
  }
  int count = 0;
  // The count call reads the table and stores the records; the copies in the loop take them by
  // position from 0, so it has to come first for each table.
  ASSERT_EQ(info_.get_number_of_storage_info(&count), 0);
  ASSERT_EQ(count, 3);
  for (int r = 0; r < 3; ++r) {
    QRTStorageInfo s;
    ASSERT_EQ(info_.get_storage_info(r, &s), 0);
    EXPECT_EQ(s.type, storage[r].code) << storage[r].type;
    EXPECT_EQ(s.allocation_units, 4096);
    EXPECT_EQ(s.size, 1000 + r);
    EXPECT_EQ(std::string(s.description), r == 0 ? std::string(255, 'd') : "store");
  }
  ASSERT_EQ(info_.get_number_of_device_info(&count), 0);
  ASSERT_EQ(count, 5);
  for (int r = 0; r < 5; ++r) {
    QRTDeviceInfo d;
    ASSERT_EQ(info_.get_device_info(r, &d), 0);
    EXPECT_EQ(d.type, devices[r].code) << devices[r].type;
    EXPECT_EQ(d.status, 2);
  }
}

TEST_F(PrinterInfo, TraysAndAlertsWithShortRowsAndOverLongTexts) {
  mgbtest::Tray t;
  t.description = std::string(400, 'q');
  t.name = std::string(100, 'n');
  add_tray(mib_, 1, t);
  add_tray(mib_, 2, mgbtest::Tray{});
  // Row 2 of the input trays is made short here, and row 2 of the alerts below. The output trays
  // stay complete, which is why they alone count two.
  mib_.short_row_at(mgbtest::input_cell(2, 2));
  for (int r = 1; r <= 2; ++r) {
    const std::string i = ".1." + std::to_string(r);
    mib_.integer("1.3.6.1.2.1.43.9.2.1.2" + i, 3);
    mib_.integer("1.3.6.1.2.1.43.9.2.1.6" + i, 0);
    mib_.text("1.3.6.1.2.1.43.9.2.1.7" + i, std::string(70, 'o'));
    mib_.text("1.3.6.1.2.1.43.9.2.1.12" + i, "out");
    mib_.integer("1.3.6.1.2.1.43.18.1.1.2" + i, 3);
    mib_.integer("1.3.6.1.2.1.43.18.1.1.4" + i, 8);
    mib_.integer("1.3.6.1.2.1.43.18.1.1.5" + i, r);
    mib_.integer("1.3.6.1.2.1.43.18.1.1.6" + i, 0);
    mib_.integer("1.3.6.1.2.1.43.18.1.1.7" + i, 808);
    mib_.text("1.3.6.1.2.1.43.18.1.1.8" + i, std::string(300, 'a'));
  }
  mib_.short_row_at("1.3.6.1.2.1.43.18.1.1.2.1.2");
  int count = 0;
  ASSERT_EQ(info_.get_number_of_input_tray_info(&count), 0);
  ASSERT_EQ(count, 1) << "the short row is skipped";
  QRTInputTrayInfo in;
  ASSERT_EQ(info_.get_input_tray_info(0, &in), 0);
  EXPECT_EQ(in.type, 4);
  EXPECT_EQ(in.feed_declared, 297000);
  EXPECT_EQ(in.xfeed_chosen, 210000);
  // The level stays the printer's own 125 here; the option object's tray level is a percentage,
  // which would be 50.
  EXPECT_EQ(in.current_level, 125);
  EXPECT_STREQ(in.media_name, "A4");
  EXPECT_EQ(std::string(in.name), std::string(63, 'n'));
  EXPECT_EQ(std::string(in.description), std::string(255, 'q'));
  EXPECT_STREQ(in.media_color, "white");
  ASSERT_EQ(info_.get_number_of_output_tray_info(&count), 0);
  ASSERT_EQ(count, 2);
  QRTOutputTrayInfo out;
  ASSERT_EQ(info_.get_output_tray_info(1, &out), 0);
  EXPECT_EQ(std::string(out.name), std::string(63, 'o'));
  EXPECT_STREQ(out.description, "out");
  ASSERT_EQ(info_.get_number_of_alert_info(&count), 0);
  ASSERT_EQ(count, 1);
  QRTAlertInfo a;
  ASSERT_EQ(info_.get_alert_info(0, &a), 0);
  EXPECT_EQ(a.code, 808);
  // The group index was filled with the row number, so 1 shows that the complete first row was
  // kept and not the short second one.
  EXPECT_EQ(a.group_index, 1);
  EXPECT_EQ(std::string(a.description), std::string(255, 'a'));
}

TEST_F(PrinterInfo, CharacterSetsAreReadByTheirLocalization) {
  add_char_sets(mib_);
  int set = -1;
  ASSERT_EQ(info_.get_char_set(QRT_CHARSET_PRINTER_MIB, &set), 0);
  EXPECT_EQ(set, 17);
  EXPECT_TRUE(asked("1.3.6.1.2.1.43.7.1.1.4.1.2")) << "a GET with the instance device 1, localization 2";
  ASSERT_EQ(info_.get_char_set(QRT_CHARSET_ENTERPRISE, &set), 0);
  EXPECT_EQ(set, kCharSet);
  // Kinds other than the two above are refused, and so is a missing place for the answer.
  EXPECT_EQ(info_.get_char_set(2, &set), PMC_E_INVALIDARG);
  EXPECT_EQ(info_.get_char_set(0, nullptr), PMC_E_INVALIDARG);
}

TEST_F(PrinterInfo, JobsWithTheirTextsDatesIdentifiersAndKinds) {
  // Needed before the jobs are read: without the character set, the names of the text rows could
  // not be formed.
  add_char_sets(mib_);
  add_job(mib_, {{'A', 'B', 'C'}, 3, "first"});
  add_job(mib_, {{'D', 'E', 'F'}, 17, "second"});
  int count = -1;
  ASSERT_EQ(info_.get_number_of_job_info(QRT_JOB_KIND_ALL, &count), 0);
  ASSERT_EQ(count, 2);
  QRTJobInfo j;
  ASSERT_EQ(info_.get_job_info(0, &j), 0);
  EXPECT_EQ(j.state, 5);
  EXPECT_EQ(j.kind, 3);
  EXPECT_EQ(j.kind_detail, 2);
  EXPECT_EQ(j.count_a, 4000000000u);
  EXPECT_EQ(j.count_b, 8u);
  EXPECT_STREQ(j.text_a, "text 11");
  EXPECT_STREQ(j.text_b, "text 12");
  EXPECT_STREQ(j.text_c, "text 13");
  EXPECT_STREQ(j.job_id, "ABC");
  EXPECT_STREQ(j.name, "first");
  // The first two octets are the year with the high one first: 0x07 * 256 + 0xDA = 1792 + 218 =
  // 2010.
  EXPECT_EQ(j.time_a.year, 2010);
  EXPECT_EQ(j.time_a.month, 8);
  EXPECT_EQ(j.time_a.day, 24);
  EXPECT_EQ(j.time_a.hour, 0);
  EXPECT_EQ(j.time_a.minutes, 5);
  EXPECT_EQ(j.time_a.seconds, 7);
  EXPECT_EQ(j.time_b.year, 2010);
  EXPECT_EQ(j.time_b.day, 0) << "missing octets are 0";
  EXPECT_EQ(j.time_c.year, 0);
  EXPECT_TRUE(asked(std::string(kTextTable) + ".101.11.106"));

  struct Case {
    int kind;
    int count;
    const char* first;
  };
  // Each count reads the jobs again and replaces the stored records with those of the kind asked.
  // Position 0 is thus the second job for the matching kind (17) and the first job for the other.
  for (const Case& c : {Case{QRT_JOB_KIND_MATCHING, 1, "DEF"}, Case{QRT_JOB_KIND_OTHER, 1, "ABC"}}) {
    ASSERT_EQ(info_.get_number_of_job_info(c.kind, &count), 0);
    ASSERT_EQ(count, c.count) << c.kind;
    ASSERT_EQ(info_.get_job_info(0, &j), 0);
    EXPECT_STREQ(j.job_id, c.first) << c.kind;
  }
}

TEST_F(PrinterInfo, KindsWhenEveryJobIsOfTheMatchingKind) {
  add_char_sets(mib_);
  add_job(mib_, {{'A'}, 17, "a"});
  add_job(mib_, {{'B', 'B'}, 17, "b"});
  int count = -1;
  ASSERT_EQ(info_.get_number_of_job_info(QRT_JOB_KIND_MATCHING, &count), 0);
  EXPECT_EQ(count, 2);
  // No job is left for this kind, which is a success with count 0. The two records of the call
  // before must be gone as well, so position 0 finds nothing.
  ASSERT_EQ(info_.get_number_of_job_info(QRT_JOB_KIND_OTHER, &count), 0);
  EXPECT_EQ(count, 0);
  QRTJobInfo j;
  EXPECT_EQ(info_.get_job_info(0, &j), QRT_E_NO_RECORD);
}

TEST_F(PrinterInfo, AJobIndexThatIsNoIdentifierEndsTheReadingAndKeepsTheRecordsBefore) {
  add_char_sets(mib_);
  add_job(mib_, {{'A', 'B', 'C'}, 3, "good"});
  // 300 does not fit a byte. The index 101.3.300.1.2 sorts after 101.3.65.66.67, so the walk meets
  // the good job first.
  add_job(mib_, {{300, 1, 2}, 3, "bad"});
  int count = -1;
  EXPECT_EQ(info_.get_number_of_job_info(QRT_JOB_KIND_ALL, &count), PMC_E_BADINDEX);
  // On an error the count is left as it was, so a caller must go by the result code; the records
  // read before the bad index can still be copied.
  EXPECT_EQ(count, -1);
  QRTJobInfo j;
  ASSERT_EQ(info_.get_job_info(0, &j), 0);
  EXPECT_STREQ(j.job_id, "ABC");
  EXPECT_EQ(info_.get_job_info(1, &j), QRT_E_NO_RECORD);
}

TEST_F(PrinterInfo, ALongJobIdentifierIsCutToEightBytes) {
  add_char_sets(mib_);
  add_job(mib_, {{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}, 3, "long"});
  int count = -1;
  ASSERT_EQ(info_.get_number_of_job_info(QRT_JOB_KIND_ALL, &count), 0);
  QRTJobInfo j;
  ASSERT_EQ(info_.get_job_info(0, &j), 0);
  // Ten bytes come in and the first eight are kept; the reading goes on as normal and reports no
  // error.
  EXPECT_STREQ(j.job_id, "01234567");
}

TEST_F(PrinterInfo, CancellingWritesTheCancelCellWithTheWriteCommunity) {
  ASSERT_EQ(info_.cancel_job("ABC"), 0);
  const auto log = agent_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].type, PMS_PDU_SET);
  EXPECT_EQ(log[0].community, "soventa");
  // The job is named in the cell's own index, as length and bytes, so one SET is enough and
  // nothing is read before it.
  EXPECT_EQ(log[0].oids, std::vector<std::string>{std::string(kCancelCell) + ".101.3.65.66.67"});
  EXPECT_EQ(info_.cancel_job(nullptr), PMC_E_INVALIDARG);
  // 255 characters is the longest identifier accepted, as the successful call below shows; 256 is
  // refused before anything is sent, so the log still holds one request.
  EXPECT_EQ(info_.cancel_job(std::string(256, 'j').c_str()), PMC_E_INVALIDARG);
  EXPECT_EQ(agent_.requests().size(), 1u);
  ASSERT_EQ(info_.cancel_job(std::string(255, 'j').c_str()), 0);
  // Takes effect on the next cancel without another init. The name "Z" gives the index 101.1.90.
  info_.set_write_community("site-write");
  ASSERT_EQ(info_.cancel_job("Z"), 0);
  EXPECT_EQ(agent_.requests().back().community, "site-write");
  EXPECT_EQ(agent_.requests().back().oids, std::vector<std::string>{std::string(kCancelCell) + ".101.1.90"});
}

TEST_F(PrinterInfo, ARefusedCancelIsReportedAsAFailure) {
  // Whatever the agent's reason (no such name, no access, not writable or a general error), the
  // caller gets the same code.
  for (int status : {2, 6, 17, 5}) {
    agent_.script({{Step::kErrorStatus, 0, status, 1}});
    EXPECT_EQ(info_.cancel_job("ABC"), PMC_E_NOVALUE) << status;
  }
  // No answer at all is told apart from a refusal. Two drops are scripted, so a second try would
  // go unanswered too.
  agent_.script({{Step::kDrop}, {Step::kDrop}});
  EXPECT_EQ(info_.cancel_job("ABC"), PMC_E_TIMEOUT);
}

void set_write_community_setting(const std::u16string& text) {
  snmptest::set_driver_setting(QRT_WRITE_COMMUNITY_VALUE_NAME, REG_SZ, text);
}

TEST_F(PrinterInfo, TheWriteCommunityIsAMachineSetting) {
  set_write_community_setting(u"machine-write");
  // A new object made after the setting was written; the fixture's own was set up before it.
  CQRTPrinterInfo configured;
  ASSERT_EQ(configured.init(kUdp, "127.0.0.1", &usm_, 500, 0, 0), 0);
  ASSERT_EQ(configured.cancel_job("ABC"), 0);
  EXPECT_EQ(agent_.requests().back().community, "machine-write");

  set_write_community_setting(u"");
  CQRTPrinterInfo refused;
  ASSERT_EQ(refused.init(kUdp, "127.0.0.1", &usm_, 500, 0, 0), 0);
  // The refusal must come before the network, so the number of requests is compared as well as the
  // result.
  const size_t before = agent_.requests().size();
  EXPECT_EQ(refused.cancel_job("ABC"), PMC_E_INVALIDARG) << "no community to write with";
  EXPECT_EQ(agent_.requests().size(), before);
}

TEST_F(PrinterInfo, NoCommunityOrPassPhraseReachesTheLog) {
  // Capturing starts before the objects below are given their pass phrases and communities, so
  // that the log of init is covered too.
  snmptest::LogCapture capture(std::string(root_.path()) + "/mgmt.log", "mgmt-secrets", {"QRT", "snmp", "socket"});
  usm_.version = 2;
  usm_.auth_pass = "info-auth-secret";
  usm_.priv_pass = "info-priv-secret";
  CQRTPrinterInfo v3;
  // The results of these calls do not matter here, whether they succeed or fail; they are made for
  // the lines they log.
  v3.init(kUdp, "127.0.0.1", &usm_, 200, 0, 0);
  int count = 0;
  v3.get_number_of_toner_info(&count);
  info_.set_read_community("read-secret");
  info_.set_write_community("write-secret");
  info_.get_number_of_alert_info(&count);
  info_.cancel_job("ABC");
  // A refused cancel follows the successful one, so the messages of the error path are searched as
  // well.
  agent_.script({{Step::kErrorStatus, 0, 2, 1}});
  info_.cancel_job("ABC");

  // The capture is ended before its text is read, so the search covers everything written up to
  // here.
  capture.stop();
  const std::string log = capture.text();
  // Without this check, a log that was never written would pass the search below for every string.
  EXPECT_FALSE(log.empty()) << "the log was written";
  for (const char* secret : {"info-auth-secret", "info-priv-secret", "read-secret", "write-secret", "soventa"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << " in the log";
}

}  // namespace
