// The option and printer-information objects against snmpd serving the
// simulated printers of testdata/printers: the supported TQ820 d and a TQ410
// of another model.
#include <gtest/gtest.h>

#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_printer_info.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsnmp/pmc_get_data.h>

#include "info_test_util.h"
#include "snmpd_peer.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

using mgbtest::kUdp;
using mgbtest::SnmpPortForTest;
using mgbtest::TestUsm;

namespace {

// Runs the option object and the printer-information object against a real snmpd that serves a
// described printer, and compares what they read with the values expected from that description. A
// test calls start() first, which launches the agent and prepares the port and the SNMP settings;
// only then can an object be initialised. The tests cover the supported model, another model, job
// cancelling and SNMPv3. Expected values are tied to the description files, so the two have to
// change together.
constexpr char kWriteCommunity[] = "soventa";
// The OID ends in the job's identifier as a string index: its length 3, then the character codes
// 65, 66 and 67 for "ABC".
constexpr char kCancelAbc[] = "1.3.6.1.4.1.253.8.76.3.2.1.1.101.3.65.66.67";

// Without the environment variable the path is relative, so the tests then depend on the directory
// they are run from.
std::string printer_file(const char* name) {
  const char* dir = std::getenv("TARN_PRINTERS_DIR");
  return std::string(dir ? dir : "testdata/printers") + "/" + name;
}

// Opens two inherited flags to the tests. Any `which` other than 105 answers the flag for 108.
class OptionsProbe : public CQRTDerrowSFPQRNOption {
 public:
  bool flag(int which) const { return which == 105 ? device105_running_ : device108_running_; }
};

class SnmpdPrinter : public ::testing::Test {
 protected:
  // `params` is a copy, and its description and write community are overwritten here, so a caller
  // can only choose the other settings. The function returns void because ASSERT_TRUE leaves it
  // with a plain return.
  void start(const char* description, tarntest::PrinterSnmpdParams params = {}) {
    const std::string state = std::string(root_.path()) + "/state.txt";
    // Creates an empty state file before the agent is given its path.
    std::ofstream(state).close();
    params.description = printer_file(description);
    params.writeCommunity = kWriteCommunity;
    agent_ = std::make_unique<tarntest::PrinterSnmpd>(params, state, "");
    std::string why;
    ASSERT_TRUE(agent_->Start(&why)) << why;
    // The port is asked for only after Start has succeeded.
    port_ = std::make_unique<SnmpPortForTest>(agent_->port());
    usm_.version = 1;
  }

  // The cell's value by a GET of our own.
  LONG cell(const char* oid) {
    // Reads with a getter separate from the objects under test, so a write is confirmed by what
    // the agent holds and not by what the writing object reports.
    std::unique_ptr<IPmcGetData, snmptest::Destroy> g(pmc_create_get_data(nullptr));
    g->set_community("public");
    EXPECT_EQ(g->init("127.0.0.1", kUdp, agent_->port(), 1, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 1000, 1, 0), 0);
    g->add_oid_string(oid, false);
    // A value that no test expects, so a read that stores nothing cannot pass for a real 0. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    LONG value = -99;
    EXPECT_EQ(g->get_data(&value), 0);
    return value;
  }

  // Members are destroyed in reverse order, so the agent goes before the directory that holds its
  // state file.
  tarn::testing::TempRoot root_;
  std::unique_ptr<tarntest::PrinterSnmpd> agent_;
  std::unique_ptr<SnmpPortForTest> port_;
  TestUsm usm_;
};

TEST_F(SnmpdPrinter, TheSupportedModelsOptionsAreTheDescribedOnes) {
  start("tq820.txt");
  OptionsProbe o;
  o.SetCommunityStr("public");
  ASSERT_EQ(o.Init(kUdp, "127.0.0.1", &usm_, 1000, 1, 0), 0) << agent_->log();
  ASSERT_EQ(o.refresh_options(), 0);
  const char* text = nullptr;
  struct Text {
    const char* name;
    int tray;
    const char* value;
  };
  // Trays count from 0, and options that do not belong to a tray are asked with tray 0.
  for (const Text& t : {Text{QRT_OPT_SYS_NAME, 0, "TQ820 lab"}, Text{QRT_OPT_SYS_LOCATION, 0, "Room 2, rack 4"},
                        Text{QRT_OPT_ROM_VERSION, 0, "ROM 2.04.1"}, Text{QRT_OPT_NETWARE_UNIT, 0, "TQ820-NW"},
                        Text{QRT_OPT_TRAY_NAME, 0, "Bypass"}, Text{QRT_OPT_TRAY_MODEL, 1, "PF-250"},
                        Text{QRT_OPT_TRAY_DESCRIPTION, 2, "Tray 2"}, Text{QRT_OPT_TRAY_MEDIA_TYPE, 2, "recycled"}}) {
    ASSERT_EQ(o.get_option(t.name, &text, t.tray), 0) << t.name;
    EXPECT_STREQ(text, t.value) << t.name;
  }
  struct Number {
    const char* name;
    int tray;
    LONG value;
  };
  // The two memory options describe one amount: 262144 KB / 1024 = 256 MB. The tray index option
  // counts from 1, so tray 2 answers 3.
  for (const Number& n :
       {Number{QRT_OPT_MEMORY_KB, 0, 262144}, Number{QRT_OPT_MEMORY_MB, 0, 256},
        Number{QRT_OPT_NUMBER_OF_INPUT_TRAYS, 0, 3}, Number{QRT_OPT_TRAY_TYPE, 0, 5},
        Number{QRT_OPT_TRAY_MEDIA_SIZE, 0, 25}, Number{QRT_OPT_TRAY_MEDIA_DIRECTION, 0, 3},
        Number{QRT_OPT_TRAY_MAX_CAPACITY, 0, 100}, Number{QRT_OPT_TRAY_LEVEL, 0, 0},
        Number{QRT_OPT_TRAY_LEVEL, 1, 50}, Number{QRT_OPT_TRAY_MEDIA_SIZE, 2, 1}, Number{QRT_OPT_TRAY_LEVEL, 2, 100},
        Number{QRT_OPT_TRAY_INDEX, 2, 3}, Number{QRT_OPT_TRAY_FEED_DIM, 2, 279400}}) {
    LONG value = -99;
    ASSERT_EQ(o.get_option(n.name, &value, n.tray), 0) << n.name;
    EXPECT_EQ(value, n.value) << n.name << " tray " << n.tray;
  }
  struct Flag {
    const char* name;
    bool value;
  };
  for (const Flag& f : {Flag{QRT_OPT_HARD_DISK, true}, Flag{QRT_OPT_RAM_DISK, false},
                        Flag{QRT_OPT_DUPLEX_MODULE, true}, Flag{QRT_OPT_IN_TRAY_MSI, true}}) {
    // Starts as the opposite of the expected flag, so a call that reports success without writing
    // the value fails the check.
    bool value = !f.value;
    ASSERT_EQ(o.get_option(f.name, &value, 0), 0) << f.name;
    EXPECT_EQ(value, f.value) << f.name;
  }
  EXPECT_TRUE(o.flag(105));
  EXPECT_TRUE(o.flag(108));
}

// The option object checks the model during Init, whereas CQRTPrinterInfo accepts this same
// printer further down.
TEST_F(SnmpdPrinter, AnotherModelIsRefusedAtInit) {
  start("tq410.txt");
  CQRTDerrowSFPQRNOption o;
  o.SetCommunityStr("public");
  EXPECT_EQ(o.Init(kUdp, "127.0.0.1", &usm_, 1000, 1, 0), PMC_E_INVALIDARG) << agent_->log();
  EXPECT_TRUE(o.is_supported_OID("1.3.6.1.4.1.253.8.62"));
  EXPECT_FALSE(o.is_supported_OID(mgbtest::kSupportedObjectId));
}

TEST_F(SnmpdPrinter, TheSupportedModelsTablesJobsAndCancel) {
  start("tq820.txt");
  CQRTPrinterInfo info;
  ASSERT_EQ(info.init(kUdp, "127.0.0.1", &usm_, 1000, 1, 0), 0);
  info.set_read_community("public");
  int count = -1;
  ASSERT_EQ(info.get_number_of_storage_info(&count), 0) << agent_->log();
  // Counts are asserted before a record is read, so a wrong count stops the test instead of
  // leading to checks on a record that is not there. Indexes start at 0: storage 1 is the second
  // entry.
  ASSERT_EQ(count, 2);
  QRTStorageInfo storage;
  ASSERT_EQ(info.get_storage_info(1, &storage), 0);
  EXPECT_EQ(storage.type, 4);
  EXPECT_EQ(storage.allocation_units, 4096);
  EXPECT_EQ(storage.size, 10000000);
  EXPECT_STREQ(storage.description, "Hard disk");
  ASSERT_EQ(info.get_number_of_device_info(&count), 0);
  ASSERT_EQ(count, 3);
  QRTDeviceInfo device;
  ASSERT_EQ(info.get_device_info(1, &device), 0);
  EXPECT_EQ(device.type, 105);
  EXPECT_STREQ(device.description, "Duplex unit");
  LONG status[2] = {-1, -1};
  ASSERT_EQ(info.get_printer_info(status), 0);
  EXPECT_EQ(status[0], 3);
  EXPECT_EQ(status[1], 0);
  ASSERT_EQ(info.get_number_of_input_tray_info(&count), 0);
  ASSERT_EQ(count, 3);
  QRTInputTrayInfo tray;
  ASSERT_EQ(info.get_input_tray_info(1, &tray), 0);
  EXPECT_EQ(tray.max_capacity, 250);
  EXPECT_EQ(tray.current_level, 125);
  EXPECT_STREQ(tray.name, "Tray 1");
  ASSERT_EQ(info.get_number_of_output_tray_info(&count), 0);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(info.get_number_of_toner_info(&count), 0);
  // The count covers only supplies that are toner, so index 3 is the last valid one.
  ASSERT_EQ(count, 4) << "the waste toner box is no toner";
  QRTTonerInfo toner;
  ASSERT_EQ(info.get_toner_info(3, &toner), 0);
  EXPECT_EQ(toner.level, 20);
  EXPECT_STREQ(toner.description, "Yellow toner");
  ASSERT_EQ(info.get_number_of_alert_info(&count), 0);
  ASSERT_EQ(count, 1);
  QRTAlertInfo alert;
  ASSERT_EQ(info.get_alert_info(0, &alert), 0);
  EXPECT_EQ(alert.code, 808);
  EXPECT_STREQ(alert.description, "Tray 1 paper low");

  int set = -1;
  ASSERT_EQ(info.get_char_set(QRT_CHARSET_PRINTER_MIB, &set), 0);
  EXPECT_EQ(set, 3);
  ASSERT_EQ(info.get_number_of_job_info(QRT_JOB_KIND_ALL, &count), 0);
  ASSERT_EQ(count, 2);
  QRTJobInfo job;
  ASSERT_EQ(info.get_job_info(0, &job), 0);
  EXPECT_EQ(job.state, 5);
  EXPECT_EQ(job.kind, 3);
  EXPECT_EQ(job.count_a, 12u);
  EXPECT_STREQ(job.text_a, "alice");
  EXPECT_STREQ(job.text_b, "WS-12");
  EXPECT_STREQ(job.text_c, "report.pdf");
  EXPECT_STREQ(job.job_id, "ABC");
  EXPECT_STREQ(job.name, "Quarterly report");
  EXPECT_EQ(job.time_a.year, 2010);
  EXPECT_EQ(job.time_a.minutes, 5);
  EXPECT_EQ(job.time_c.seconds, 30);
  // Counting another kind replaces the list that get_job_info indexes: index 0 was job "ABC"
  // before and is "DEF" now.
  ASSERT_EQ(info.get_number_of_job_info(QRT_JOB_KIND_MATCHING, &count), 0);
  ASSERT_EQ(count, 1);
  ASSERT_EQ(info.get_job_info(0, &job), 0);
  EXPECT_STREQ(job.job_id, "DEF");

  // Reading 0 before the cancel shows that the 1414 read afterwards was written by cancel_job and
  // was not in the cell from the start.
  EXPECT_EQ(cell(kCancelAbc), 0);
  ASSERT_EQ(info.cancel_job("ABC"), 0);
  EXPECT_EQ(cell(kCancelAbc), 1414) << "the agent's cancel cell took the write";
  // An unknown job and a refused write give the same error, so a caller cannot tell them apart by
  // the code.
  EXPECT_EQ(info.cancel_job("XYZ"), PMC_E_NOVALUE) << "a job the printer does not have";
  // Comes last because it takes away the object's right to write. "DEF" is a job the printer does
  // have, so the failure that follows is due to the community and not to the job.
  info.set_write_community("public");
  EXPECT_EQ(info.cancel_job("DEF"), PMC_E_NOVALUE) << "the read community may not write";
}

TEST_F(SnmpdPrinter, AnotherModelsStatusAndCharacterSet) {
  start("tq410.txt");
  CQRTPrinterInfo info;
  ASSERT_EQ(info.init(kUdp, "127.0.0.1", &usm_, 1000, 1, 0), 0);
  info.set_read_community("public");
  LONG status[2] = {-1, -1};
  ASSERT_EQ(info.get_printer_info(status), 0) << agent_->log();
  // The first octet is the low byte: 0x00 + 0x80 * 256 = 32768. Read in the other order, the
  // octets would give 128.
  EXPECT_EQ(status[1], 32768) << "the octets 0x00 0x80";
  int set = -1;
  ASSERT_EQ(info.get_char_set(QRT_CHARSET_PRINTER_MIB, &set), 0);
  EXPECT_EQ(set, 17) << "prtLocalizationCharacterSet.1.2";
  int count = -1;
  ASSERT_EQ(info.get_number_of_job_info(QRT_JOB_KIND_ALL, &count), 0);
  // Missing job tables count as success with no jobs, not as an error; the count starts at -1 to
  // show that the 0 was really stored.
  EXPECT_EQ(count, 0) << "a printer without enterprise job tables";
}

TEST_F(SnmpdPrinter, SnmpV3WithTheAgentsUserAndAWrongPassPhrase) {
  tarntest::PrinterSnmpdParams params = tarntest::PrinterSnmpdParams::V3Only(
      tarnsim::SnmpV3User{"shauser", "SHA", "shauser-auth-pass", "AES", "shauser-priv-pass"});
  start("tq820.txt", params);
  // Has to follow start(), which sets the version to 1. The user, methods and pass phrases below
  // must agree with the user the agent was given above.
  usm_.version = 2;
  usm_.user = "shauser";
  usm_.level = 2;
  usm_.auth = 2;
  usm_.priv = 2;
  usm_.auth_pass = "shauser-auth-pass";
  usm_.priv_pass = "shauser-priv-pass";
  CQRTPrinterInfo info;
  ASSERT_EQ(info.init(kUdp, "127.0.0.1", &usm_, 1000, 1, 0), 0);
  int count = -1;
  ASSERT_EQ(info.get_number_of_toner_info(&count), 0) << agent_->log();
  EXPECT_EQ(count, 4);
  OptionsProbe o;
  ASSERT_EQ(o.Init(kUdp, "127.0.0.1", &usm_, 1000, 1, 0), 0);
  ASSERT_EQ(o.refresh_options(), 0);

  // The settings are shared by pointer, so they are changed only after the last use of the two
  // objects initialised with the right pass phrase.
  usm_.priv_pass = "not-the-priv-pass";
  CQRTPrinterInfo wrong;
  // init succeeds even with the wrong pass phrase, so its result does not prove the credentials;
  // the error shows at the first read. Any non-zero code is accepted there.
  ASSERT_EQ(wrong.init(kUdp, "127.0.0.1", &usm_, 300, 0, 0), 0);
  EXPECT_NE(wrong.get_number_of_toner_info(&count), 0);
}

}  // namespace
