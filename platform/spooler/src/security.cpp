// The process token and security identifiers over the spooler's answer to
// "is the caller an administrator".

#include "tarnplat/security.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarnplat/tarnspool.h"

namespace {

// The current process's token, a pseudo handle as Windows 8 and later give.
const HANDLE kProcessTokenPseudoHandle = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));

// Equals the number of subauthority parameters AllocateAndInitializeSid takes; its array relies on
// this.
constexpr BYTE kMaxSubAuthorities = 8;
constexpr BYTE kSidRevision = 1;

// The SID layout: revision, subauthority count, 6-byte authority, then the
// subauthorities.
constexpr DWORD SidLength(BYTE count) { return 8 + 4u * count; }

// The caller provides SidLength(count) bytes at out and at least count entries in subs; neither is
// checked here.
void WriteSid(BYTE* out, const SID_IDENTIFIER_AUTHORITY& authority, BYTE count, const DWORD* subs) {
  out[0] = kSidRevision;
  out[1] = count;
  std::memcpy(out + 2, authority.Value, 6);
  std::memcpy(out + 8, subs, 4u * count);
}

// Bounding the count also bounds what is read afterwards: at most 8 + 4 * 8 = 40 bytes.
bool IsValid(PSID sid) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  return bytes && bytes[0] == kSidRevision && bytes[1] <= kMaxSubAuthorities;
}

}  // namespace

extern "C" {

// The requested access is ignored and nothing is allocated: each success hands out the same
// constant, the one GetTokenInformation accepts.
BOOL WINAPI OpenProcessToken(HANDLE process, DWORD, PHANDLE token) {
  if (!token || process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = kProcessTokenPseudoHandle;
  return TRUE;
}

BOOL WINAPI GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information, DWORD length,
                                PDWORD returnLength) {
  if (token != kProcessTokenPseudoHandle || !returnLength) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (kind != TokenGroups) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct Group {
    SID_IDENTIFIER_AUTHORITY authority;
    BYTE count;
    DWORD subs[2];
  };
  // The second slot of the first entry is filler; its count of 1 keeps WriteSid from copying it.
  std::vector<Group> groups = {{SECURITY_WORLD_SID_AUTHORITY, 1, {SECURITY_WORLD_RID, 0}},
                               {SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS}}};
  // The administrators group is listed only for an administrator, so a caller searching the list
  // for that SID gets the spooler's answer.
  if (tarn_IsSpoolerCallerAdmin())
    groups.push_back({SECURITY_NT_AUTHORITY, 2, {SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS}});
  // The list, then the SIDs it points at, in one block.
  const DWORD head = static_cast<DWORD>(offsetof(TOKEN_GROUPS, Groups) + sizeof(SID_AND_ATTRIBUTES) * groups.size());
  DWORD needed = head;
  for (const Group& g : groups) needed += SidLength(g.count);
  *returnLength = needed;
  if (!information || length < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* list = static_cast<TOKEN_GROUPS*>(information);
  // The SIDs live inside the caller's buffer, so the pointers in the list last only as long as it
  // does and must not go to FreeSid.
  auto* sids = static_cast<BYTE*>(information) + head;
  list->GroupCount = static_cast<DWORD>(groups.size());
  for (std::size_t i = 0; i < groups.size(); ++i) {
    WriteSid(sids, groups[i].authority, groups[i].count, groups[i].subs);
    list->Groups[i].Sid = sids;
    list->Groups[i].Attributes = SE_GROUP_ENABLED;
    sids += SidLength(groups[i].count);
  }
  return TRUE;
}

// Subauthorities beyond count are ignored. The caller owns the result and releases it with
// FreeSid, which matches the calloc here.
BOOL WINAPI AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0, DWORD sub1,
                                     DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                     PSID* sid) {
  if (!authority || !sid || count == 0 || count > kMaxSubAuthorities) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD subs[kMaxSubAuthorities] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  auto* bytes = static_cast<BYTE*>(std::calloc(1, SidLength(count)));
  if (!bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  WriteSid(bytes, *authority, count, subs);
  *sid = bytes;
  return TRUE;
}

PVOID WINAPI FreeSid(PSID sid) {
  std::free(sid);
  return nullptr;
}

// An invalid SID gives 0 and leaves the last error alone.
DWORD WINAPI GetLengthSid(PSID sid) { return IsValid(sid) ? SidLength(static_cast<const BYTE*>(sid)[1]) : 0; }

BOOL WINAPI EqualSid(PSID a, PSID b) {
  if (!IsValid(a) || !IsValid(b)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD n = GetLengthSid(a);
  // Lengths are compared first, so memcmp does not run past the shorter SID.
  return n == GetLengthSid(b) && std::memcmp(a, b, n) == 0 ? TRUE : FALSE;
}

}  // extern "C"
