// The process token's groups follow the spooler's answer to whether the
// caller is an administrator.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "tarnplat/security.h"
#include "tarnplat/tarnspool.h"

namespace {

// Whether the token's groups hold the SID of `rid` in the builtin domain.
bool TokenHasBuiltinGroup(DWORD rid) {
  HANDLE token = nullptr;
  // The ASSERT macros return without a value, so a helper that returns bool has to use EXPECT, and
  // it runs on after a failed check.
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token));
  DWORD needed = 0;
  // With no buffer the call must fail yet leave the byte count in needed; the second call then
  // fills a block of exactly that size.
  EXPECT_FALSE(GetTokenInformation(token, TokenGroups, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> block(needed);
  EXPECT_TRUE(GetTokenInformation(token, TokenGroups, block.data(), needed, &needed));
  EXPECT_TRUE(CloseHandle(token));
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID wanted = nullptr;
  // Two subauthorities count here, the builtin domain and rid; the six zeros after them just fill
  // the fixed parameter list.
  EXPECT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0, &wanted));
  const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(block.data());
  bool found = false;
  for (DWORD i = 0; i < groups->GroupCount; ++i) found = found || EqualSid(groups->Groups[i].Sid, wanted);
  FreeSid(wanted);
  return found;
}

// The token is opened anew after each change of the forced answer, so the groups must be worked
// out from the current answer, not kept from an earlier one.
TEST(ProcessToken, AdministratorsGroupFollowsTheSpoolerCaller) {
  const struct {
    int admin;
    bool administrators;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    tarn_SetSpoolerCallerAdmin(c.admin);
    EXPECT_EQ(TokenHasBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS), c.administrators) << c.admin;
    // Users must be there in both cases, which shows that a missing administrators group is not
    // simply an empty list.
    EXPECT_TRUE(TokenHasBuiltinGroup(DOMAIN_ALIAS_RID_USERS)) << c.admin;
  }
  // The forced answer is state of the whole process; -1 withdraws it, so that it does not leak
  // into later tests.
  tarn_SetSpoolerCallerAdmin(-1);
}

// The rule is tried on plain values, without touching the real user or groups of the process.
TEST(PrinterAdministration, RootOrAMemberOfTheAdministrationGroup) {
  const unsigned int staff[] = {1000, 50, 27};
  const unsigned int withAdmin[] = {1000, 115, 27};
  const struct {
    const char* what;
    unsigned int user;
    const unsigned int* groups;
    size_t count;
    // Signed and wider than a group id, so that -1 can say the system has no such group.
    long long adminGroup;
    bool administers;
  } cases[] = {
      {"root, in no group", 0, nullptr, 0, 115, true},
      {"root on a system without the group", 0, staff, 3, -1, true},
      {"a user in the group among others", 1000, withAdmin, 3, 115, true},
      {"a user whose only group is it", 1000, withAdmin + 1, 1, 115, true},
      {"a user outside it", 1000, staff, 3, 115, false},
      {"a user on a system without the group", 1000, withAdmin, 3, -1, false},
      {"a user in no group", 1000, nullptr, 0, 115, false},
      {"a user whose group id is the root's", 1000, staff, 3, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tarn_AdministersPrinters(c.user, c.groups, c.count, c.adminGroup) != FALSE, c.administers) << c.what;
}

// The system decides who administers: run in a child process that takes
// another user's identity, which only root may do.
TEST(PrinterAdministration, TheSystemDecidesWhenTheSwitchSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "changing a process's user needs root";
  const group* admins = getgrnam(TARN_PRINTER_ADMIN_GROUP);
  const gid_t nobody = 65534;
  struct Case {
    const char* what;
    bool dropToNobody;
    bool withAdminGroup;
    bool administers;
  };
  // Root and an outsider can be tried on any system; the member's case needs the group to exist.
  std::vector<Case> cases = {{"root", false, false, true}, {"another user", true, false, false}};
  if (admins) cases.push_back({"another user in the group", true, true, true});
  for (const Case& c : cases) {
    // A process that gives up root cannot take it back, so each case gets a child of its own; the
    // variable set there also stays out of the parent.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      setenv("TARN_SPOOLER_ADMIN", "system", 1);
      tarn_SetSpoolerCallerAdmin(-1);
      if (c.dropToNobody) {
        const gid_t groups[] = {admins ? admins->gr_gid : nobody};
        // The order matters: groups first, then the group id, the user id last, because without
        // root the first two are refused. A count of 0 drops all supplementary groups, and setting
        // the real, effective and saved ids together leaves no way back to root.
        if (setgroups(c.withAdminGroup ? 1 : 0, groups) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
            setresuid(nobody, nobody, nobody) != 0)
          _exit(3);
      }
      // The exit code carries the verdict to the parent: 1 administers, 0 does not, 2 the token
      // disagrees, 3 the identity could not be changed.
      const bool administers = tarn_IsSpoolerCallerAdmin() != FALSE;
      // The token says the same.
      _exit(administers == TokenHasBuiltinGroup(DOMAIN_ALIAS_RID_ADMINS) ? (administers ? 1 : 0) : 2);
    }
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // The exit code means something only after a normal exit, so a child ended by a signal must
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(c.administers ? 1 : 0, WEXITSTATUS(status)) << c.what;
  }
  // Skipped at the end, not the start, so that the first two cases have been checked by then.
  if (!admins) GTEST_SKIP() << "no group " TARN_PRINTER_ADMIN_GROUP " here: its member was not tried";
}

// Of the values tried, just "1" grants administration; "yes" counts as no, and so does an unset
// variable.
TEST(PrinterAdministration, TheSwitchDecidesInATestBuild) {
  const struct {
    const char* value;  // null: unset
    bool administers;
  } cases[] = {{"1", true}, {"0", false}, {"yes", false}, {nullptr, false}};
  // A forced answer left in place would hide the variable.
  tarn_SetSpoolerCallerAdmin(-1);
  for (const auto& c : cases) {
    if (c.value)
      setenv("TARN_SPOOLER_ADMIN", c.value, 1);
    else
      unsetenv("TARN_SPOOLER_ADMIN");
    // Whoever runs the test.
    EXPECT_EQ(tarn_IsSpoolerCallerAdmin() != FALSE, c.administers) << (c.value ? c.value : "unset");
  }
  unsetenv("TARN_SPOOLER_ADMIN");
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
  // One byte of revision, one of count, six of authority and two subauthorities of four bytes: 1 +
  // 1 + 6 + 2 * 4 = 16.
  EXPECT_EQ(GetLengthSid(a), 16u);
  PSID none = nullptr;
  // The call has room for eight subauthorities, so nine is just past the upper limit and zero just
  // below the lower one.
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
