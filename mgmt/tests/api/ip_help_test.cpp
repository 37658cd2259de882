// The library's IP Helper binding: loaded once and kept, entries resolved by
// name, a missing one logged and left null.
#include <gtest/gtest.h>

#include "mgmt_test_util.h"

#include <tarnmgmt/qrt_ip_help.h>
#include <tarnplat/testing/temp_root.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_socket.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Checks how the IP Helper function table is filled: load() finds the library along
// TARN_MODULE_PATH, set_api() takes the entries from a given module and api() gives the table to
// read. The table is shared by the whole process, so the tests affect each other: the first needs
// a process in which load() has not yet succeeded, and the second ends by putting a working module
// back.
TEST(IpHelp, LoadedOnceAfterAFailedTry) {
  tarn::testing::TempRoot root;
  {
    mgmttest::ScopedEnv nowhere("TARN_MODULE_PATH", root.path());
    EXPECT_EQ(NPmcIpHelpAPI::load(), -10) << "no library: unavailable";
    EXPECT_EQ(NPmcIpHelpAPI::api().GetAdaptersInfo, nullptr);
  }
  mgmttest::ScopedEnv modules("TARN_MODULE_PATH", TARN_NET_MODULE_PATH);
  EXPECT_EQ(NPmcIpHelpAPI::load(), 0) << "tried again at the next use";
  EXPECT_NE(NPmcIpHelpAPI::api().GetBestInterfaceEx, nullptr);
  EXPECT_NE(NPmcIpHelpAPI::api().GetAdaptersInfo, nullptr);
  EXPECT_NE(NPmcIpHelpAPI::api().GetAdaptersAddresses, nullptr);
  EXPECT_EQ(NPmcIpHelpAPI::load(), 0);
}

TEST(IpHelp, MissingEntriesAreLoggedAndStayNull) {
  tarn::testing::TempRoot root;
  mgmttest::ScopedEnv modules("TARN_MODULE_PATH", TARN_NET_MODULE_PATH);
  mgmttest::LogCapture capture(std::string(root.path()) + "/socket.log", "ip-help");
  // A module without IP Helper's entries: the socket library.
  HMODULE other = pmc_load_library("ws2_32.dll");
  ASSERT_NE(other, nullptr);
  // Returns 0 although none of the three entries exists, so a caller has to test each pointer
  // before use.
  EXPECT_EQ(NPmcIpHelpAPI::set_api(other), 0);
  EXPECT_EQ(NPmcIpHelpAPI::api().GetBestInterfaceEx, nullptr);
  EXPECT_EQ(NPmcIpHelpAPI::api().GetAdaptersInfo, nullptr);
  EXPECT_EQ(NPmcIpHelpAPI::api().GetAdaptersAddresses, nullptr);
  HMODULE helper = pmc_load_library(NPmcIpHelpAPI::kLibraryName);
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(NPmcIpHelpAPI::set_api(helper), 0);
  EXPECT_NE(NPmcIpHelpAPI::api().GetAdaptersAddresses, nullptr);
  // Freed only once the table has been refilled from the helper, which stays loaded because the
  // table now points into it.
  pmc_free_library(other);
  const std::string log = capture.text();
  for (const char* name : {"GetBestInterfaceEx", "GetAdaptersInfo", "GetAdaptersAddresses"})
    EXPECT_NE(log.find(std::string("[NPmcIpHelpAPI::set_api] fail GetProcAddress \"") + name + "\""),
              std::string::npos)
        << name;
  EXPECT_NE(log.find("[NPmcIpHelpAPI::set_api] enter."), std::string::npos);
  EXPECT_NE(log.find("[NPmcIpHelpAPI::set_api] exit."), std::string::npos);
}

}  // namespace
