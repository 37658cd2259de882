// Device-settings blocks in printer data, in the per-user key and in the
// document-property file.
#include "tarndevmode/device_blocks.h"

#include <cstring>
#include <limits>
#include <memory>

#include "tarncore/data_model.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dma_internal.h"
#include "tarndevmode/devmode.h"
#include "tarnpjl/pjl.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"

using namespace tarndevmode;

namespace {

constexpr WCHAR kDeviceTag[8] = DMA_DOCPROP_DEV_SIGNATURE;
constexpr WCHAR kTmbTag[8] = DMA_DOCPROP_TMB_SIGNATURE;
constexpr WCHAR kFaxTag[8] = DMA_FAX_SIGNATURE;
// Tags are compared over all eight characters, 16 bytes, not just up to a NUL.
constexpr DWORD kTagSize = sizeof kDeviceTag;
constexpr DWORD kDevicePartSize = tarndm::kDevicePartSize;
constexpr DWORD kMaxDword = std::numeric_limits<DWORD>::max();
// pd_ParseDeviceBlock checks a block against one constant and stamps the part with the other, so
// the two must move together.
static_assert(kDeviceBlockVersion == kDevicePartVersion, "a device part carries the version of its block");

struct GlobalFreer {
  void operator()(void* p) const { GlobalFree(p); }
};
using GlobalBuffer = std::unique_ptr<BYTE, GlobalFreer>;

// A request for 0 bytes becomes 1, so that a null result can only mean a failed allocation.
GlobalBuffer NewBuffer(DWORD size) { return GlobalBuffer(static_cast<BYTE*>(GlobalAlloc(GPTR, size ? size : 1))); }

// The copy allows any alignment: a header can follow a payload of odd length.
std::uint32_t Load32(const BYTE* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
std::uint16_t Load16(const BYTE* p) {
  std::uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads 16 bytes unconditionally, so callers compare the remaining size with the header size
// first.
bool HasTag(const BYTE* p, const WCHAR (&tag)[8]) { return std::memcmp(p, tag, kTagSize) == 0; }

// A whole fax list: a DFAX001 head whose count accounts for exactly `size` bytes.
bool IsWholeFaxBlock(const void* data, DWORD size) {
  const auto* p = static_cast<const BYTE*>(data);
  // The size test has to come first, because the tag and the count are read from the header it
  // vouches for. The match is exact: one byte more or less than the count implies and the list is
  // refused.
  return p != nullptr && size >= kFaxHeaderSize && HasTag(p, kFaxTag) &&
         FaxBlockSize(Load16(p + kFaxCountOffset)) == size;
}

// The length counts only the device part behind the header, not a fax list that may follow in the
// same record. Zero initialisation keeps stray stack bytes out of what is stored.
DocPropDevHeader DeviceHeader(DWORD length) {
  DocPropDevHeader h{};
  std::memcpy(h.signature, kDeviceTag, kTagSize);
  h.version = kDeviceBlockVersion;
  h.length = length;
  return h;
}

DocPropTmbHeader TmbHeader(DWORD length) {
  DocPropTmbHeader h{};
  std::memcpy(h.signature, kTmbTag, kTagSize);
  h.length = length;
  return h;
}

// A record into or out of a store: chunked in printer data, one value per
// user. The reader hands out a new buffer.
int WriteRecord(HANDLE printer, DddContext* ctx, int store, const void* data, DWORD size, LPCWSTR name,
                LPCWSTR sizeName) {
  switch (store) {
    case kStorePrinterData: return pd_WriteChunkedValue(printer, data, size, name, sizeName);
    case kStorePerUser: return pd_WriteUserBlockValue(printer, ctx, data, size, name, sizeName);
    // An unknown store writes nothing and counts as failure.
    default: return 0;
  }
}

// Null means failure, including an unknown store. On success the returned buffer owns the data and
// the size output holds its length.
GlobalBuffer ReadRecord(HANDLE printer, DddContext* ctx, int store, LPCWSTR name, LPCWSTR sizeName, DWORD* size) {
  void* data = nullptr;
  *size = 0;
  int ok = 0;
  switch (store) {
    case kStorePrinterData: ok = pd_ReadChunkedValue(printer, &data, size, name, sizeName); break;
    case kStorePerUser: ok = pd_ReadUserBlockValue(printer, ctx, &data, size, name, sizeName); break;
    default: break;
  }
  if (!ok) {
    GlobalFree(data);
    return nullptr;
  }
  return GlobalBuffer(static_cast<BYTE*>(data));
}

// Appends bytes to a record being built.
class RecordBuilder {
 public:
  // The size is the exact total of all later appends. Append does no bounds check, so a caller
  // must test ok() first and append no more than it announced here.
  explicit RecordBuilder(DWORD size) : buffer_(NewBuffer(size)), size_(size) {}
  bool ok() const { return buffer_ != nullptr; }
  void Append(const void* data, DWORD n) {
    std::memcpy(buffer_.get() + at_, data, n);
    at_ += n;
  }
  const BYTE* data() const { return buffer_.get(); }
  DWORD size() const { return size_; }

 private:
  GlobalBuffer buffer_;
  DWORD size_;
  DWORD at_ = 0;
};

// TMBINFO data of a load: the bytes (none for an empty block or when not
// wanted) and their count.
struct TmbData {
  GlobalBuffer data;
  // Stays 0 whenever there is no data.
  DWORD size = 0;
};

// The outs of a load, handed to the caller only when everything was read.
struct LoadedBlocks {
  BYTE devicePart[tarndm::kDevicePartSize];
  GlobalBuffer fax;
  TmbData tmb;

  // The caller's part is the starting point because a block may cover only its beginning; the
  // bytes behind that keep the caller's values.
  explicit LoadedBlocks(const void* callerPart) { std::memcpy(devicePart, callerPart, kDevicePartSize); }

  // Nothing in here can fail, which is what makes a load all or nothing. Released buffers belong
  // to the caller, who frees them with GlobalFree; those not asked for are freed with this object.
  void HandOut(void** faxList, void* callerPart, void** tmbData, DWORD* tmbSize) {
    std::memcpy(callerPart, devicePart, kDevicePartSize);
    if (faxList) *faxList = fax.release();
    if (tmbData) *tmbData = tmb.data.release();
    if (tmbSize) *tmbSize = tmb.size;
  }
};

void ClearOuts(void** faxList, void** tmbData, DWORD* tmbSize) {
  if (faxList) *faxList = nullptr;
  if (tmbData) *tmbData = nullptr;
  if (tmbSize) *tmbSize = 0;
}

// The TMBINFO block at the cursor (its data kept only when wanted).
bool ParseTmb(const BYTE** cursor, DWORD* remaining, bool wanted, TmbData* out) {
  void* data = nullptr;
  DWORD size = 0;
  if (!pd_ParseTmbInfoBlock(cursor, remaining, wanted ? &data : nullptr, &size)) return false;
  out->data.reset(static_cast<BYTE*>(data));
  // An unwanted block is still checked and stepped over, but reports size 0, whereas
  // pd_ParseTmbInfoBlock called directly reports the real length even without a data output.
  out->size = wanted ? size : 0;
  return true;
}

// The fax list at the cursor, when wanted and there is one.
bool ParseFax(const BYTE** cursor, DWORD* remaining, bool wanted, GlobalBuffer* out) {
  // Nothing left at the cursor means that no fax list was stored, which is a success with a null
  // buffer. When the list is not wanted, the bytes left are not looked at.
  if (!wanted || *remaining == 0) return true;
  void* data = nullptr;
  // Bytes that are present must form one whole fax list, otherwise the entire load fails.
  if (!pd_ParseFaxBlock(cursor, remaining, &data)) return false;
  out->reset(static_cast<BYTE*>(data));
  return true;
}

bool LoadDeviceInto(HANDLE printer, DddContext* ctx, int store, bool wantFax, LoadedBlocks* out) {
  DWORD size = 0;
  // The size first receives the record's length and then serves as the count of unparsed bytes.
  // Both parsers copy what they keep, so the record can go at the end of this function.
  const GlobalBuffer record = ReadRecord(printer, ctx, store, kDeviceBlockValue, kDeviceBlockSizeValue, &size);
  if (!record) return false;
  const BYTE* cursor = record.get();
  // The fax list has no position of its own in the header: it is whatever follows the device part,
  // so the device block must be parsed first. The printer is passed on to supply defaults for an
  // older block.
  return pd_ParseDeviceBlock(&cursor, &size, out->devicePart, printer) &&
         ParseFax(&cursor, &size, wantFax, &out->fax);
}

bool LoadTmbInto(HANDLE printer, DddContext* ctx, int store, bool wantData, TmbData* out) {
  DWORD size = 0;
  const GlobalBuffer record = ReadRecord(printer, ctx, store, kTmbInfoValue, kTmbInfoSizeValue, &size);
  if (!record) return false;
  const BYTE* cursor = record.get();
  return ParseTmb(&cursor, &size, wantData, out);
}

// Checks shared by the writers: the TMBINFO size (0 without data, else not
// 0) and the fax list (none, or one whole DFAX001 block).
bool CheckWriterArguments(const void* tmbData, DWORD* tmbSize, const void* faxList, DWORD faxSize) {
  // Without data the size passed in is ignored. The upper bound keeps header plus data within a
  // DWORD, so the record size computed later cannot wrap.
  if (tmbData == nullptr) *tmbSize = 0;
  else if (*tmbSize == 0 || *tmbSize > kMaxDword - kTmbInfoHeaderSize) return false;
  return faxList == nullptr || IsWholeFaxBlock(faxList, faxSize);
}

}  // namespace

// --- device settings --------------------------------------------------------------------

int pd_SaveDeviceSettings(HANDLE printer, DddContext* context, LPCWSTR docPropPath, int store, const void* faxList,
                          DWORD faxSize, const void* devicePart, const void* tmbData, DWORD tmbSize) {
  // All arguments are checked before the first write, so a malformed fax list cannot leave one
  // record new and the other old.
  if (devicePart == nullptr || !CheckWriterArguments(tmbData, &tmbSize, faxList, faxSize)) return 0;
  // A path takes precedence over the store, and the printer may then be null.
  if (docPropPath != nullptr)
    return pd_WriteDocPropFile(docPropPath, faxList, faxSize, devicePart, kDevicePartSize, tmbData, tmbSize);
  if (printer == nullptr) return 0;
  // These are two separate records. If the second write fails the result is 0, although the device
  // block has already been replaced.
  return pd_StoreDeviceBlock(printer, context, store, devicePart, faxList, faxSize) &&
                 pd_StoreTmbInfoBlock(printer, context, store, tmbData, tmbSize)
             ? 1
             : 0;
}

int pd_LoadDeviceSettings(HANDLE printer, DddContext* context, LPCWSTR docPropPath, int store, void** faxList,
                          void* devicePart, void** tmbData, DWORD* tmbSize) {
  // Cleared before any check, so after a failure the caller finds null pointers and a zero size
  // rather than leftovers.
  ClearOuts(faxList, tmbData, tmbSize);
  // Data without a size output is refused, since the caller could not tell how long the buffer is.
  if (devicePart == nullptr || (tmbData != nullptr && tmbSize == nullptr)) return 0;
  if (docPropPath != nullptr) return pd_ReadDocPropFile(docPropPath, faxList, devicePart, tmbData, tmbSize);
  if (printer == nullptr) return 0;
  // Both records are read into this staging object. If the TMBINFO record fails after the device
  // block was read, the caller's device part is still unchanged.
  auto loaded = std::make_unique<LoadedBlocks>(devicePart);
  if (!LoadDeviceInto(printer, context, store, faxList != nullptr, loaded.get()) ||
      !LoadTmbInto(printer, context, store, tmbData != nullptr, &loaded->tmb))
    return 0;
  loaded->HandOut(faxList, devicePart, tmbData, tmbSize);
  return 1;
}

// Builds a complete default DEVMODE for the printer's model and copies out the device part, which
// begins right after the document part. The output is written only on success.
int pd_GetDefaultDevicePart(HANDLE printer, void* devicePart) {
  if (printer == nullptr || devicePart == nullptr) return 0;
  DddContext* ctx = ddd_OpenContext(printer);
  if (ctx == nullptr) return 0;
  GlobalBuffer devmode(static_cast<BYTE*>(dm_AllocDevmode(kWholeDevmodeKind)));
  const bool built = devmode && fid_BuildDefaults(ctx, devmode.get(), nullptr, kDefaultDeviceName);
  // Closed before the result is tested, so that both outcomes release the context.
  ddd_CloseContext(ctx);
  if (!built) return 0;
  std::memcpy(devicePart, devmode.get() + tarndm::kDocumentPartSize, kDevicePartSize);
  return 1;
}

// Hands over the list as read from printer data; no DFAX001 check is made at this level.
int pd_ReadFaxSendList(HANDLE printer, void** buffer, DWORD* size) {
  return pd_ReadChunkedValue(printer, buffer, size, kFaxSendListValue, kFaxSendListSizeValue);
}

// --- per-user records -------------------------------------------------------------------------

int pd_WriteUserBlockValue(HANDLE printer, DddContext* context, const void* data, DWORD size, LPCWSTR valueName,
                           LPCWSTR sizeName) {
  if (data == nullptr || valueName == nullptr || sizeName == nullptr) return 0;
  // The size goes first. If the data write then fails, a reader normally notices: with 100 old
  // bytes and a new size of 120, pd_ReadUserBlockValue finds 100 against 120 and refuses the pair.
  if (!pd_WriteUserValue(printer, context, &size, sizeof size, REG_DWORD, nullptr, sizeName)) return 0;
  return pd_WriteUserValue(printer, context, data, size, REG_BINARY, nullptr, valueName);
}

int pd_ReadUserBlockValue(HANDLE printer, DddContext* context, void** newBuffer, DWORD* size, LPCWSTR valueName,
                          LPCWSTR sizeName) {
  if (newBuffer == nullptr || size == nullptr) return 0;
  *newBuffer = nullptr;
  *size = 0;
  if (valueName == nullptr || sizeName == nullptr) return 0;
  DWORD announced = 0, got = sizeof announced;
  // The read helpers signal success with 0, the write helper with a nonzero result. A size that is
  // not exactly four bytes, or is zero, makes the record unreadable.
  if (pd_ReadUserValue(printer, context, &announced, &got, nullptr, nullptr, sizeName) != 0 ||
      got != sizeof announced || announced == 0)
    return 0;
  // The value is read at its own length; a size value that does not match it
  // means one of the two was changed behind the driver's back.
  void* data = nullptr;
  DWORD length = 0;
  if (pd_ReadUserValueAlloc(printer, context, &data, &length, nullptr, nullptr, valueName) != 0) return 0;
  if (length != announced) {
    GlobalFree(data);
    return 0;
  }
  *newBuffer = data;
  *size = length;
  return 1;
}

// --- the blocks, one at a time -----------------------------------------------------------------

int pd_StoreDeviceBlock(HANDLE printer, DddContext* context, int store, const void* devicePart, const void* faxList,
                        DWORD faxSize) {
  // The record is laid out as header, device part, then the optional fax list, which is the order
  // LoadDeviceInto parses.
  if (devicePart == nullptr || (faxList != nullptr && !IsWholeFaxBlock(faxList, faxSize))) return 0;
  if (faxList == nullptr) faxSize = 0;
  RecordBuilder record(kDeviceBlockHeaderSize + kDevicePartSize + faxSize);
  if (!record.ok()) return 0;
  // The length leaves the fax list out, so after parsing the device part exactly the list's bytes
  // remain, and their number needs no field of its own.
  const DocPropDevHeader header = DeviceHeader(kDevicePartSize);
  record.Append(&header, sizeof header);
  record.Append(devicePart, kDevicePartSize);
  if (faxList != nullptr) record.Append(faxList, faxSize);
  return WriteRecord(printer, context, store, record.data(), record.size(), kDeviceBlockValue, kDeviceBlockSizeValue);
}

int pd_LoadDeviceBlock(HANDLE printer, DddContext* context, int store, void* devicePart, void** faxList) {
  if (faxList) *faxList = nullptr;
  if (devicePart == nullptr) return 0;
  // Staged so that a bad fax list behind a good device part leaves the caller's part as it was.
  auto loaded = std::make_unique<LoadedBlocks>(devicePart);
  if (!LoadDeviceInto(printer, context, store, faxList != nullptr, loaded.get())) return 0;
  loaded->HandOut(faxList, devicePart, nullptr, nullptr);
  return 1;
}

int pd_StoreTmbInfoBlock(HANDLE printer, DddContext* context, int store, const void* tmbData, DWORD tmbSize) {
  // Null data still writes a record, a bare header with length 0. That replaces earlier data and
  // lets a later load succeed with nothing, where an absent record would make it fail.
  if (tmbData == nullptr) tmbSize = 0;
  else if (tmbSize == 0 || tmbSize > kMaxDword - kTmbInfoHeaderSize) return 0;
  RecordBuilder record(kTmbInfoHeaderSize + tmbSize);
  if (!record.ok()) return 0;
  const DocPropTmbHeader header = TmbHeader(tmbSize);
  record.Append(&header, sizeof header);
  if (tmbData != nullptr) record.Append(tmbData, tmbSize);
  return WriteRecord(printer, context, store, record.data(), record.size(), kTmbInfoValue, kTmbInfoSizeValue);
}

int pd_LoadTmbInfoBlock(HANDLE printer, DddContext* context, int store, void** tmbData, DWORD* tmbSize) {
  ClearOuts(nullptr, tmbData, tmbSize);
  if (tmbData != nullptr && tmbSize == nullptr) return 0;
  TmbData loaded;
  // With no data output the block is only checked for being present and well formed, and the size
  // comes back as 0.
  if (!LoadTmbInto(printer, context, store, tmbData != nullptr, &loaded)) return 0;
  if (tmbData) *tmbData = loaded.data.release();
  if (tmbSize) *tmbSize = loaded.size;
  return 1;
}

// Takes one device block off the front of the remaining bytes. On failure the cursor, the count
// and the caller's part all stay unchanged; on success the cursor stands on the first byte behind
// the payload.
int pd_ParseDeviceBlock(const BYTE** cursor, DWORD* remaining, void* devicePart, HANDLE printer) {
  if (cursor == nullptr || *cursor == nullptr || remaining == nullptr || devicePart == nullptr) return 0;
  const BYTE* p = *cursor;
  if (*remaining < kDeviceBlockHeaderSize || !HasTag(p, kDeviceTag)) return 0;
  const DWORD version = Load32(p + offsetof(DocPropDevHeader, version));
  const DWORD length = Load32(p + offsetof(DocPropDevHeader, length));
  // Blocks newer than this driver are refused. The subtraction cannot wrap because the header is
  // already known to fit: with 40 bytes behind it, a length of 41 fails.
  if (version > kDeviceBlockVersion || length > *remaining - kDeviceBlockHeaderSize) return 0;
  // The result is assembled in a copy, since fetching defaults can still fail.
  BYTE part[tarndm::kDevicePartSize];
  // A block of the current version with a short payload keeps the caller's values in the tail.
  std::memcpy(part, devicePart, kDevicePartSize);
  // An older block holds only what its version knew: the rest are defaults.
  if (version < kDeviceBlockVersion && (printer == nullptr || !pd_GetDefaultDevicePart(printer, part))) return 0;
  // A payload longer than the part is cut off here, yet the cursor later moves past its full
  // length, so the next block is still found.
  std::memcpy(part, p + kDeviceBlockHeaderSize, length < kDevicePartSize ? length : kDevicePartSize);
  // The payload may have brought an older version number with it. The part now has the current
  // layout, so it is stamped accordingly, after the copy that would overwrite the stamp.
  std::memcpy(part + kDevicePartVersionOffset, &kDevicePartVersion, sizeof kDevicePartVersion);
  std::memcpy(devicePart, part, kDevicePartSize);
  *cursor = p + kDeviceBlockHeaderSize + length;
  *remaining -= kDeviceBlockHeaderSize + length;
  return 1;
}

int pd_ParseTmbInfoBlock(const BYTE** cursor, DWORD* remaining, void** data, DWORD* size) {
  if (data) *data = nullptr;
  if (size) *size = 0;
  if (cursor == nullptr || *cursor == nullptr || remaining == nullptr) return 0;
  const BYTE* p = *cursor;
  if (*remaining < kTmbInfoHeaderSize || !HasTag(p, kTmbTag)) return 0;
  const DWORD length = Load32(p + offsetof(DocPropTmbHeader, length));
  if (length > *remaining - kTmbInfoHeaderSize) return 0;
  // An empty block succeeds with null data, so callers must judge by the return value and not by
  // the pointer.
  if (data != nullptr && length > 0) {
    GlobalBuffer copy = NewBuffer(length);
    if (!copy) return 0;
    std::memcpy(copy.get(), p + kTmbInfoHeaderSize, length);
    *data = copy.release();
  }
  // Set only after the copy has succeeded, so a failed allocation leaves the size at 0.
  if (size) *size = length;
  *cursor = p + kTmbInfoHeaderSize + length;
  *remaining -= kTmbInfoHeaderSize + length;
  return 1;
}

int pd_ParseFaxBlock(const BYTE** cursor, DWORD* remaining, void** data) {
  if (data == nullptr) return 0;
  *data = nullptr;
  // The list must fill all the remaining bytes, so it can only be the last block of a record or
  // file.
  if (cursor == nullptr || *cursor == nullptr || remaining == nullptr || !IsWholeFaxBlock(*cursor, *remaining))
    return 0;
  GlobalBuffer copy = NewBuffer(*remaining);
  if (!copy) return 0;
  std::memcpy(copy.get(), *cursor, *remaining);
  *data = copy.release();
  *cursor += *remaining;
  *remaining = 0;
  return 1;
}

// --- document-property file ---------------------------------------------------------------------

int pd_WriteDocPropFile(LPCWSTR path, const void* faxList, DWORD faxSize, const void* devicePart,
                        DWORD devicePartSize, const void* tmbData, DWORD tmbSize) {
  if (path == nullptr || devicePart == nullptr || devicePartSize == 0 ||
      !CheckWriterArguments(tmbData, &tmbSize, faxList, faxSize))
    return 0;
  if (faxList == nullptr) faxSize = 0;
  // Summed in 64 bits because the TMBINFO size alone may be close to the DWORD limit, and a
  // wrapped total would pass the check below.
  const std::uint64_t total = std::uint64_t{kDeviceBlockHeaderSize} + devicePartSize + kTmbInfoHeaderSize + tmbSize +
                              faxSize;
  if (total > kMaxDocPropFileSize) return 0;  // its readers would refuse it
  // The path comes from a setting any document may carry: only the driver's
  // own temporary file is ever truncated.
  if (!tarnpjl::IsDriverTempFile(path)) return 0;
  // TRUNCATE_EXISTING never creates a file: it must already exist, and its contents are gone once
  // this succeeds. Hence all checks come before it. No sharing is allowed while writing.
  tarndm::FileHandle file(
      CreateFileW(path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.ok()) return 0;
  const DocPropDevHeader device = DeviceHeader(devicePartSize);
  const DocPropTmbHeader tmb = TmbHeader(tmbSize);
  auto write = [&](const void* data, DWORD size) { return dmr_WriteAll(file.get(), data, size); };
  // The order is device block, TMBINFO, fax list, as the reader expects; the list comes last
  // because it claims all remaining bytes. The first failed write stops the chain and leaves an
  // incomplete file behind a result of 0.
  const bool written = write(&device, sizeof device) && write(devicePart, devicePartSize) && write(&tmb, sizeof tmb) &&
                       (tmbData == nullptr || write(tmbData, tmbSize)) && (faxList == nullptr || write(faxList, faxSize));
  return written ? 1 : 0;
}

int pd_ReadDocPropFile(LPCWSTR path, void** faxList, void* devicePart, void** tmbData, DWORD* tmbSize) {
  ClearOuts(faxList, tmbData, tmbSize);
  if (path == nullptr || devicePart == nullptr || (tmbData != nullptr && tmbSize == nullptr)) return 0;
  BYTE* read = nullptr;
  DWORD size = 0;
  if (dmr_ReadWholeFile(path, kMaxDocPropFileSize, &read, &size) != DMA_OK) return 0;
  const GlobalBuffer image(read);
  auto loaded = std::make_unique<LoadedBlocks>(devicePart);
  // One cursor and one count run through all three parsers, each starting where the one before
  // stopped.
  const BYTE* cursor = image.get();
  // No printer: a file of an older block version is refused, not defaulted.
  if (!pd_ParseDeviceBlock(&cursor, &size, loaded->devicePart, nullptr) ||
      !ParseTmb(&cursor, &size, tmbData != nullptr, &loaded->tmb) ||
      !ParseFax(&cursor, &size, faxList != nullptr, &loaded->fax))
    return 0;
  loaded->HandOut(faxList, devicePart, tmbData, tmbSize);
  return 1;
}
