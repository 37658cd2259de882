// The job-attribute library's answers fixed for one test: the host address,
// host name and user it names in a job header are this machine's otherwise,
// and a test that compares whole headers needs the same ones everywhere.
//
//   tarn::testing::FixedJobAttributes fixed;   // 192.0.2.10, TARNHOST, user
//   // destroyed: the machine's own answers again
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tarn::testing {

// The fixed answers (an address of the documentation range, so no real host).
inline constexpr char kFixedHostAddress[] = "192.0.2.10";
inline constexpr char kFixedHostName[] = "TARNHOST";
inline constexpr char kFixedJobUser[] = "user";

// The test switches the library reads.
inline constexpr char kHostAddressSwitch[] = "TARN_QJCL_HOST_ADDRESS";
inline constexpr char kHostNameSwitch[] = "TARN_QJCL_HOSTNAME";
inline constexpr char kJobUserSwitch[] = "TARN_QJCL_USER";

class FixedJobAttributes {
 public:
  FixedJobAttributes() {
    Set(kHostAddressSwitch, kFixedHostAddress, &address_);
    Set(kHostNameSwitch, kFixedHostName, &name_);
    Set(kJobUserSwitch, kFixedJobUser, &user_);
  }
  ~FixedJobAttributes() {
    Restore(kHostAddressSwitch, address_);
    Restore(kHostNameSwitch, name_);
    Restore(kJobUserSwitch, user_);
  }
  FixedJobAttributes(const FixedJobAttributes&) = delete;
  FixedJobAttributes& operator=(const FixedJobAttributes&) = delete;

 private:
  static void Set(const char* name, const char* value, std::optional<std::string>* saved) {
    if (const char* old = std::getenv(name)) *saved = old;
    setenv(name, value, 1);
  }
  static void Restore(const char* name, const std::optional<std::string>& saved) {
    if (saved)
      setenv(name, saved->c_str(), 1);
    else
      unsetenv(name);
  }
  std::optional<std::string> address_, name_, user_;
};

}  // namespace tarn::testing
