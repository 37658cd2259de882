// The process token's groups follow the spooler's answer to whether the
// caller is an administrator.

#include <gtest/gtest.h>

#include <vector>

#include "tarnplat/security.h"
#include "tarnplat/tarnspool.h"

namespace {

// Whether the token's groups hold the SID of `rid` in the builtin domain.
bool TokenHasBuiltinGroup(DWORD rid) {
  HANDLE token = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token));
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> block(needed);
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, block.data(), needed, &needed));
  EXPECT_TRUE(CloseHandle(token));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID wanted = nullptr;
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &wanted));
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
  bool found = false;
  for (DWORD i = 0; i < groups->GroupCount; ++i) found = found || EqualSid(groups->Groups[i].Sid, wanted);
  FreeSid(wanted);
  return found;
}

TEST(ProcessToken, AdministratorsGroupFollowsTheSpoolerCaller) {
  const struct {
    int admin;
    bool administrators;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    tarn_SetSpoolerCallerAdmin(c.admin);
    EXPECT_EQ(TokenHasBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS), c.administrators) << c.admin;
    EXPECT_TRUE(TokenHasBuiltinGroup(DOMAIN_ALIAS_RID_USERS)) << c.admin;
  }
  tarn_SetSpoolerCallerAdmin(-1);
}

TEST(ProcessToken, SidsCompareWholeAndRefuseBadInput) {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY, world = SECURITY_WORLD_SID_AUTHORITY;
  PSID a = nullptr, b = nullptr, c = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &a));
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 1, SECURITY_BUILTIN_DOMAIN_RID, 0, 0, 0, 0, 0, 0, 0, &b));
  ASSERT_TRUE(AllocateAndInitializeSid(&world, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                       &c));
  EXPECT_TRUE(EqualSid(a, a));
  EXPECT_FALSE(EqualSid(a, b));  // a prefix is not the same SID
  EXPECT_FALSE(EqualSid(a, c));  // another authority
  EXPECT_EQ(GetLengthSid(a), 16u);
  PSID none = nullptr;
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &none));
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 0, 0, 0, 0, 0, 0, 0, 0, 0, &none));
  FreeSid(a);
  FreeSid(b);
  FreeSid(c);
  HANDLE token = nullptr;
  EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(0x1234)), TOKEN_READ, &token));
  DWORD needed = 0;
  EXPECT_FALSE(GetTokenInformation(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(0x1234)), TokenGroups, nullptr, 0,
                                   &needed));
}

}  // namespace
