// The printer's identity PRNID, the per-user key it names, per-user values,
// and the per-user settings record UserSettingInfo.
//
// PRNID is the MD5 digest of the clock's 8-byte time (64-bit seconds,
// little-endian) followed by the printer's name (UTF-16LE, no NUL), kept as
// the printer-data value "PRNID" (REG_BINARY, 16 bytes). It is made once,
// by the first writer that finds none, and never changed. Its 32 upper-case
// hexadecimal digits name the printer's per-user key:
//   HKEY_CURRENT_USER\<model section 33><hex>[\<subkey>]
// (section 33 is used as it stands; the model gives it with its separator).
//
// Writers (everything that opens, creates or writes per-user data) make and
// store a missing PRNID first and fail when that fails; readers never make
// one and report absence instead. A user who cannot write the printer's data
// therefore has no per-user store until a user with rights gives the printer
// its identity.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

struct DddContext;

namespace tarnstore {

inline constexpr std::size_t kPrnIdSize = 16;
inline constexpr std::size_t kPrnIdHexChars = 32;
inline constexpr const WCHAR* kPrnIdValueName = u"PRNID";

// Subkeys and values under the per-user key.
inline constexpr const WCHAR* kStampsSubkey = u"Stamps";
inline constexpr const WCHAR* kStampsOthersSubkey = u"Stamps\\Others";
inline constexpr const WCHAR* kPaperMarginSubkey = u"Paper Margin";
inline constexpr const WCHAR* kUserSettingInfoValue = u"UserSettingInfo";

// Key paths hold at most this many characters with the NUL.
inline constexpr DWORD kKeyPathCapacity = 520;

// The clock of a new identity: seconds since 1970. Null is the platform clock.
using PrnIdClock = std::int64_t (*)();
void SetPrnIdClock(PrnIdClock clock);

// UserSettingInfo, version 3: 1324 bytes; the first group of user fields at
// 74 (354 bytes), the second at 432 (892 bytes). The group lengths are these
// fixed numbers; the copies at bytes 72 and 428 are written, never trusted.
inline constexpr DWORD kUserSettingInfoSize = 1324;
inline constexpr std::uint16_t kUserSettingInfoVersion = 3;
inline constexpr DWORD kUserFirstGroupOffset = 74;
inline constexpr DWORD kUserFirstGroupLength = 354;
inline constexpr DWORD kUserSecondGroupOffset = 432;
inline constexpr DWORD kUserSecondGroupLength = 892;
inline constexpr DWORD kUserModelNameOffset = 8;
inline constexpr DWORD kUserFirstLengthOffset = 72;
inline constexpr DWORD kUserSecondLengthOffset = 428;

// Merge modes of a record over a PrinterData block.
enum UserSettingMode : int {
  kUserBothGroups = 0,   // both groups
  kUserSecondGroup = 1,  // the second group only
  kUserFirstGroup = 2,   // the first group only
  kUserShared = 3,       // the first group only; stored for all users
};

// Resource string put into the user-name texts of a neutral record.
inline constexpr UINT kIdsDefaultUserName = 5052;

}  // namespace tarnstore

// --- identity ------------------------------------------------------------------------
// 1 with a new identity in `out` (not stored); 0 without PRINTER_INFO_1 or output.
int pd_CreatePrnId(HANDLE printer, BYTE* out);
// 1 when "PRNID" was read (16 bytes); 0 otherwise.
int pd_ReadPrnId(HANDLE printer, BYTE* out);
// 1 when "PRNID" already exists (nothing is written) or was written; 0 when
// the write failed.
int pd_StorePrnId(HANDLE printer, const BYTE* id);
// base + hex form [+ "\" + subkey] into `out` (capacity in characters); 0
// when it does not fit or an argument is missing.
int pd_FormatKeyPath(LPCWSTR base, const BYTE* id, LPCWSTR subkey, WCHAR* out, DWORD capacity);

// --- per-user key and values ------------------------------------------------------------
// Opens, else creates, the per-user key or its subkey; the caller closes it. 1/0.
int pd_OpenUserKey(HANDLE printer, DddContext* ctx, LPCWSTR subkey, HKEY* out);
// Deletes a subkey that has no subkeys of its own. 1/0.
int pd_DeleteUserSubkey(HANDLE printer, DddContext* ctx, LPCWSTR subkey);
// Opens, else creates, the key and sets the value. 1/0.
int pd_WriteUserValue(HANDLE printer, DddContext* ctx, const void* data, DWORD size, DWORD type, LPCWSTR subkey,
                      LPCWSTR valueName);
// 0 read (a new buffer for the caller to GlobalFree, its size in *size);
// 1 absent (no PRNID, no key or no value); -1 error (no context, no out
// pointers, no model path, no memory). `type` (may be null) receives the
// value's registry type, which is not checked.
int pd_ReadUserValueAlloc(HANDLE printer, DddContext* ctx, void** newBuffer, DWORD* size, DWORD* type,
                          LPCWSTR subkey, LPCWSTR valueName);
// As above into the caller's buffer: *size is its capacity on entry and the
// bytes read on return; a value larger than the capacity is an error (-1).
int pd_ReadUserValue(HANDLE printer, DddContext* ctx, void* buffer, DWORD* size, DWORD* type, LPCWSTR subkey,
                     LPCWSTR valueName);
// Deletes "UserSettingInfo"; 0 when the printer has no PRNID or it fails.
int pd_DeleteUserSettingInfo(HANDLE printer, DddContext* ctx);
// 1 when the printer has a PRNID and the user's key holds "UserSettingInfo".
int pd_HasUserSettingInfo(HANDLE printer, DddContext* ctx);
// Key paths (without the hive) of "Stamps" (which 0) or "Stamps\Others"
// (which 1), and of "Paper Margin". 1/0.
int pd_GetStampKeyPath(HANDLE printer, DddContext* ctx, WCHAR* out, DWORD capacity, int which);
int pd_GetPaperMarginKeyPath(HANDLE printer, DddContext* ctx, WCHAR* out, DWORD capacity);
// Copies every value, then every subkey recursively. 1/0; a failing read
// ends the copy (what was copied stays).
int pd_CopyRegistryTree(HKEY destination, HKEY source);

// --- user settings ------------------------------------------------------------------------
// A zeroed 1324-byte record filled from a PrinterData block. 1/0.
int pd_BuildUserSettingInfo(HANDLE printer, DddContext* ctx, void* block, BYTE* record);
// Writes the record's groups chosen by the mode into the block. 1/0.
int pd_ApplyUserSettingInfo(void* block, const BYTE* record, int mode);
// Neutral user fields; emptyTexts 0 puts resource string 5052 into the
// 0x141E and 0x1436 texts. Always 1.
int pd_NeutraliseUserFields(int emptyTexts, BYTE* record);
// Mode 3 stores the record for all users as the blob "UserSettingInfo",
// with every secret field emptied; modes 1 and 2 keep the group they do not
// cover from the user's stored value; modes 0-2 write the user's value. 1/0.
int pd_StoreUserSettingInfo(HANDLE printer, DddContext* ctx, const BYTE* record, int mode);
// The user's record (mode 3: the shared one), brought to version 3; neutral
// when there is none. A record from the shared blob never carries a secret
// or the second group's user identity. 1/0.
int pd_LoadUserSettingInfo(HANDLE printer, DddContext* ctx, BYTE* record, int mode, bool accountFlag);
