// Acts as another logged-on user while alive: GetUserNameW answers `name`
// and HKEY_CURRENT_USER is that user's hive; afterwards the default user
// comes back.
//
//   { tarn::testing::AsUser ann(u"ann"); ... }   // ann's HKEY_CURRENT_USER
#pragma once

#include "tarnplat/tarnplat.h"

namespace tarn::testing {

class AsUser {
 public:
  explicit AsUser(const char16_t* name) { tarn_SetUserName(name); }
  ~AsUser() { tarn_ResetUserName(); }
  AsUser(const AsUser&) = delete;
  AsUser& operator=(const AsUser&) = delete;
};

}  // namespace tarn::testing
