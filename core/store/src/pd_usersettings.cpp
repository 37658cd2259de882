// The per-user settings record: built from and applied to a PrinterData
// block, stored per user or for all users, loaded and upgraded.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "tarncore/data_model.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarnplat/resource.h"

using namespace tarnstore;
using tarncore::FidValueHolder;
using tarndm::UserSettingField;

namespace {

// Word-0 feature of models whose neutral user names are empty texts.
constexpr DWORD kFeatureEmptyUserNames = 0x2000000;
// Texts are handed to the settings through a copy of at most this many characters.
constexpr std::size_t kApplyTextChars = 264;
constexpr int kDefaultUserNameChars = 32;

// Writes the low bytes of the value, lowest first: 0x0102 with size 2 gives 02 01. At most four
// bytes are written, so SetScalar clears the whole field beforehand in case it is wider.
void StoreLe(BYTE* at, std::uint32_t value, std::uint32_t size) {
  for (std::uint32_t i = 0; i < size && i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// Searches the first and second group only, so SetScalar and SetText cannot reach a head field. An
// fid in neither group gives null, which both take as nothing to do.
const UserSettingField* FindField(std::uint16_t fid) {
  for (auto table : {dmr_UserSettingFirstGroup(), dmr_UserSettingSecondGroup()})
    for (const UserSettingField& f : table)
      if (f.fid == fid) return &f;
  return nullptr;
}

void SetScalar(BYTE* record, std::uint16_t fid, std::uint32_t value) {
  if (const UserSettingField* f = FindField(fid)) {
    std::memset(record + f->offset, 0, f->size);
    StoreLe(record + f->offset, value, f->size);
  }
}

// Copies a text into a slot, cut to the slot and always terminated.
void SetText(BYTE* record, std::uint16_t fid, const WCHAR* text) {
  const UserSettingField* f = FindField(fid);
  if (!f) return;
  std::memset(record + f->offset, 0, f->size);
  // A 66-byte slot holds 33 characters, so at most 32 are copied and the last stays zero from the
  // memset. A longer text is cut silently, whereas ReadField refuses one.
  const std::size_t chars = std::min<std::size_t>(utl_WideLengthBounded(text, f->size / 2), f->size / 2 - 1);
  std::memcpy(record + f->offset, text, chars * sizeof(WCHAR));
}

// A zeroed version-3 record with its group lengths.
void InitRecord(BYTE* record) {
  std::memset(record, 0, kUserSettingInfoSize);
  StoreLe(record, kUserSettingInfoVersion, 2);
  StoreLe(record + kUserFirstLengthOffset, kUserFirstGroupLength, 2);
  StoreLe(record + kUserSecondLengthOffset, kUserSecondGroupLength, 4);
}

// No secret leaves a user for the record that every user loads.
void EmptySecrets(BYTE* record) {
  for (auto table : {dmr_UserSettingFirstGroup(), dmr_UserSettingSecondGroup()})
    for (const UserSettingField& f : table)
      if (tarncore::IsSecretSetting(f.fid)) std::memset(record + f.offset, 0, f.size);
}

// Copies one field of the block to its offset in the record. The type that fid_GetValue reports
// decides how, not f.type, and a type outside the cases below fails the field.
bool ReadField(void* block, const UserSettingField& f, BYTE* record) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder holder;
  if (fid_GetValue(f.fid, nullptr, block, &type, &size, &holder) != tarndm::kDmaOk) return false;
  switch (type) {
    case tarndm::kTypeInt32:
    case tarndm::kTypeWord:
    case tarndm::kTypeByte:
      std::memcpy(record + f.offset, holder.bytes, std::min<std::uint32_t>(f.size, sizeof holder.bytes));
      return true;
    case tarndm::kTypeString: {
      const auto* text = static_cast<const WCHAR*>(holder.Pointer());
      if (!text) return false;
      // The count stops at the capacity of the slot, so a result of f.size / 2 means no NUL was
      // found within reach. With a 66-byte slot, 32 characters pass and 33 are refused.
      const std::size_t chars = utl_WideLengthBounded(text, f.size / 2);
      if (chars >= f.size / 2) return false;  // no room for its NUL
      std::memcpy(record + f.offset, text, (chars + 1) * sizeof(WCHAR));
      return true;
    }
    default:
      return false;
  }
}

// The reverse of ReadField, but led by f.type from the table. A text is passed as a pointer to the
// local array, which is gone once this function returns.
bool WriteField(void* block, const UserSettingField& f, const BYTE* record) {
  FidValueHolder holder;
  WCHAR text[kApplyTextChars] = {};
  if (f.type == tarndm::kTypeString) {
    // The last of the 264 characters stays zero, so the text is terminated even if the slot holds
    // no NUL.
    std::memcpy(text, record + f.offset, std::min<std::size_t>(f.size, (kApplyTextChars - 1) * sizeof(WCHAR)));
    holder.SetPointer(text);
  } else {
    std::memcpy(holder.bytes, record + f.offset, std::min<std::uint32_t>(f.size, sizeof holder.bytes));
  }
  return fid_SetValue(f.fid, nullptr, block, f.type, static_cast<std::int32_t>(f.size), holder.bytes) ==
         tarndm::kDmaOk;
}

bool EmptyUserNames(DddContext* ctx) { return utl_HasModelFeature(&ctx->primary, kFeatureEmptyUserNames); }

}  // namespace

// Reads the fields of all three tables, then adds the model name. The first field that can't be
// read, or a missing model name, ends it with 0 and leaves the record partly filled, so the record
// must not be used then.
int pd_BuildUserSettingInfo(HANDLE printer, DddContext* ctx, void* block, BYTE* record) {
  (void)printer;
  if (!ctx || !block || !record) return 0;
  InitRecord(record);
  for (auto table : {dmr_UserSettingHeadFields(), dmr_UserSettingFirstGroup(),
                     dmr_UserSettingSecondGroup()})
    for (const UserSettingField& f : table)
      if (!ReadField(block, f, record)) return 0;
  std::uint16_t error = 0;
  WCHAR* model = ddd_GetModelName(ctx, &error);
  if (!model) return 0;
  // This counts bytes, not characters, which is why it is halved below. One character is held back
  // for the NUL that the zeroed record supplies.
  constexpr std::size_t kModelNameChars = tarnstore::kUserFirstLengthOffset - tarnstore::kUserModelNameOffset;
  const std::size_t chars = std::min<std::size_t>(utl_WideLengthBounded(model, kModelNameChars / 2),
                                                  kModelNameChars / 2 - 1);
  std::memcpy(record + kUserModelNameOffset, model, chars * sizeof(WCHAR));
  std::free(model);
  return 1;
}

// Writes the groups the mode selects; kUserShared means the first group only, and head fields are
// not applied in any mode. Fields go in one by one with no rollback, so a return of 0 can leave
// the block partly changed.
int pd_ApplyUserSettingInfo(void* block, const BYTE* record, int mode) {
  if (!block || !record) return 0;
  const bool first = mode == kUserBothGroups || mode == kUserFirstGroup || mode == kUserShared;
  const bool second = mode == kUserBothGroups || mode == kUserSecondGroup;
  if (!first && !second) return 0;
  if (first)
    for (const UserSettingField& f : dmr_UserSettingFirstGroup())
      if (!WriteField(block, f, record)) return 0;
  if (second)
    for (const UserSettingField& f : dmr_UserSettingSecondGroup())
      if (!WriteField(block, f, record)) return 0;
  return 1;
}

// Overwrites a fixed set of fields and leaves the rest of the record alone. Two of them get the
// default name from the resources, or an empty text when `emptyTexts` is set or there is no
// resource module. A null record counts as success.
int pd_NeutraliseUserFields(int emptyTexts, BYTE* record) {
  if (!record) return 1;
  WCHAR name[kDefaultUserNameChars + 1] = {};
  HMODULE resources = utl_GetResourceModule();
  if (!emptyTexts && resources) LoadStringW(resources, kIdsDefaultUserName, name, kDefaultUserNameChars + 1);
  for (std::uint16_t fid : {0x141E, 0x1436}) SetText(record, fid, name);
  for (std::uint16_t fid : {0x1409, 0x140A, 0x141B, 0x1427, 0x141C, 0x1429, 0x142F, 0x1437, 0x1438, 0x143C, 0x143E,
                            0x1440, 0x1441})
    SetText(record, fid, u"");
  for (std::uint16_t fid : {0x141A, 0x142D, 0x143A, 0x143F}) SetScalar(record, fid, 0);
  for (std::uint16_t fid : {0x1431, 0x1433, 0x1435}) SetScalar(record, fid, 1);
  return 1;
}

int pd_StoreUserSettingInfo(HANDLE printer, DddContext* ctx, const BYTE* record, int mode) {
  if (!ctx || !record || mode < kUserBothGroups || mode > kUserShared) return 0;
  std::vector<BYTE> copy(record, record + kUserSettingInfoSize);
  if (mode == kUserShared) {
    EmptySecrets(copy.data());
    return pd_WriteBlob(printer, copy.data(), kUserSettingInfoSize, kBlobUserSettingInfo);
  }
  if (mode == kUserSecondGroup || mode == kUserFirstGroup) {
    // The group the mode does not cover stays as the user stored it, read
    // from the stored value brought to version 3.
    std::vector<BYTE> stored(kUserSettingInfoSize, 0);
    DWORD size = kUserSettingInfoSize;
    const int rc = pd_ReadUserValue(printer, ctx, stored.data(), &size, nullptr, nullptr, kUserSettingInfoValue);
    // A failed read stops the store, because writing on would replace a group that could not be
    // read. Any other nonzero result, or a stored value that can't be upgraded, skips the merge,
    // and the caller's record is written with both its groups.
    if (rc < 0) return 0;
    std::vector<BYTE> upgraded(kUserSettingInfoSize, 0);
    if (rc == 0 && dmr_UpgradeUserSettingInfo(stored.data(), upgraded.data(), false)) {
      if (mode == kUserSecondGroup)
        std::memcpy(copy.data() + kUserFirstGroupOffset, upgraded.data() + kUserFirstGroupOffset,
                    kUserFirstGroupLength);
      else
        std::memcpy(copy.data() + kUserSecondGroupOffset, upgraded.data() + kUserSecondGroupOffset,
                    kUserSecondGroupLength);
    }
  }
  return pd_WriteUserValue(printer, ctx, copy.data(), kUserSettingInfoSize, REG_BINARY, nullptr,
                           kUserSettingInfoValue);
}

// Tries the user's own value, then the shared blob, then settles for neutral defaults; kUserShared
// skips the first step. Only a null context or record, or a failed read of the user's value,
// returns 0. A missing or unusable source still gives a filled record and 1.
int pd_LoadUserSettingInfo(HANDLE printer, DddContext* ctx, BYTE* record, int mode, bool accountFlag) {
  if (!ctx || !record) return 0;
  std::vector<BYTE> source;
  bool shared = false;
  if (mode != kUserShared) {
    std::vector<BYTE> value(kUserSettingInfoSize, 0);
    DWORD size = kUserSettingInfoSize;
    const int rc = pd_ReadUserValue(printer, ctx, value.data(), &size, nullptr, nullptr, kUserSettingInfoValue);
    if (rc < 0) return 0;
    if (rc == 0) source = std::move(value);
  }
  if (source.empty()) {
    DWORD stored = 0;
    if (pd_ReadBlob(printer, kBlobUserSettingInfo, nullptr, &stored)) {
      // A blob shorter than a full record is padded with zeros, so the upgrade gets at least
      // kUserSettingInfoSize bytes to read.
      std::vector<BYTE> blob(std::max<DWORD>(stored, kUserSettingInfoSize), 0);
      DWORD size = stored;
      if (pd_ReadBlob(printer, kBlobUserSettingInfo, blob.data(), &size)) {
        source = std::move(blob);
        shared = true;
      }
    }
  }
  const int emptyTexts = EmptyUserNames(ctx) ? 1 : 0;
  InitRecord(record);
  pd_NeutraliseUserFields(emptyTexts, record);
  if (!source.empty() && !dmr_UpgradeUserSettingInfo(source.data(), record, accountFlag)) {
    // A failed upgrade may have written part of the record, so it is built again from the start.
    InitRecord(record);
    pd_NeutraliseUserFields(emptyTexts, record);
  }
  if (shared) {
    // The shared record carries no user's identity and no secret.
    std::vector<BYTE> neutral(kUserSettingInfoSize, 0);
    InitRecord(neutral.data());
    pd_NeutraliseUserFields(emptyTexts, neutral.data());
    std::memcpy(record + kUserSecondGroupOffset, neutral.data() + kUserSecondGroupOffset, kUserSecondGroupLength);
    // pd_StoreUserSettingInfo empties these before writing; doing it again covers a blob that was
    // written some other way.
    EmptySecrets(record);
  }
  return 1;
}
