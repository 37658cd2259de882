// libtarnmgmt.so exports exactly the names of mgmt/tarnmgmt.exports
// (TARN_TARNMGMT_EXPORTS): the QRT functions, and the two option classes'
// members, vtables and type information, which are data.
#include "tarnplat/testing/exports_check.h"

#include <fnmatch.h>

#include <set>
#include <string>

namespace {

TEST(Exports, Tarnmgmt) {
  const std::string lib = std::string(TARN_MODULE_DIR) + "/libtarnmgmt.so";
  ASSERT_TRUE(tarn::testing::Exists(lib)) << lib << " was not built";
  bool ok = false;
  std::set<std::string> data;
  std::set<std::string> got = tarn::testing::ExportedFunctions(lib, &data, &ok);
  ASSERT_TRUE(ok) << "nm -D failed on " << lib;
  got.insert(data.begin(), data.end());
  bool listed = false;
  const std::set<std::string> want = tarn::testing::ExportList(TARN_TARNMGMT_EXPORTS, &listed);
  ASSERT_TRUE(listed);
  // A line ending in "*" is a class's members: it must match something.
  auto matches = [](const std::string& pattern, const std::string& name) {
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
  };
  for (const auto& w : want) {
    bool any = false;
    for (const auto& n : got) any = any || matches(w, n);
    EXPECT_TRUE(any) << "libtarnmgmt.so does not export " << w;
  }
  for (const auto& n : got) {
    bool any = false;
    for (const auto& w : want) any = any || matches(w, n);
    EXPECT_TRUE(any) << "libtarnmgmt.so exports the unexpected " << n;
  }
  // Data is only what the two classes need: vtables and type information.
  for (const auto& n : data)
    EXPECT_TRUE(n.rfind("_ZTV", 0) == 0 || n.rfind("_ZTI", 0) == 0 || n.rfind("_ZTS", 0) == 0 ||
                n.find("kSupportedModelPrefix") != std::string::npos)
        << n << " is data of another kind";
  for (const char* name : {"QRTInit", "QRTUnInit", "QRTCancelJob", "_ZTV17CQRTDevCommOption",
                           "_ZTI22CQRTDerrowSFPQRNOption"})
    EXPECT_TRUE(want.count(name)) << name << " is missing from the list";
}

}  // namespace
