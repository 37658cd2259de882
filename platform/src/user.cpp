// The logged-on user: the name GetUserNameW answers and whose registry hive
// HKEY_CURRENT_USER opens. Kept in the base platform so that the registry
// and the locale answers agree on one user.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "tarnplat/tarnplat.h"
#include "tarnplat/test_switch.h"

namespace {

std::mutex g_userMutex;
std::u16string g_user;
bool g_userLoaded = false;

std::u16string DefaultUserName() {
  if (const char* env = tarn_TestSwitch("TARN_USER_NAME")) return tarn_FromUtf8(env);
  // The account this process runs as.
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && found->pw_name != nullptr &&
      found->pw_name[0] != 0)
    return tarn_FromUtf8(found->pw_name);
  if (const char* user = std::getenv("USER"); user != nullptr && *user != 0) return tarn_FromUtf8(user);
  return u"User";
}

}  // namespace

std::u16string tarn_GetUserName() {
  std::lock_guard<std::mutex> lock(g_userMutex);
  if (!g_userLoaded) {
    g_user = DefaultUserName();
    g_userLoaded = true;
  }
  return g_user;
}

void tarn_SetUserName(std::u16string_view name) {
  std::lock_guard<std::mutex> lock(g_userMutex);
  g_user = std::u16string(name);
  g_userLoaded = true;
}

void tarn_ResetUserName() {
  std::lock_guard<std::mutex> lock(g_userMutex);
  g_user.clear();
  g_userLoaded = false;
}
