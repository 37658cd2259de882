/*
 * Independent helpers for the driver: checked reads of model records, bounded text copies and
 * conversions, a block resize, a partial DEVMODE copy and a job release. No state is shared
 * between them. The record readers go through As, which tests the record's kind before the cast,
 * and those for newer fields also ask FormatHasFlags.
 */
#include "tarndraw/driver_only.h"

#include <algorithm>
#include <cstring>

#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_format.h"
#include "tarnpjl/ovm.h"

using namespace tarnmodel;

namespace {

constexpr WORD kOk = 0;
constexpr WORD kFailed = 1;

// The cast itself is unchecked, so the kind test is what keeps a reader off the wrong layout. Pass
// only kinds whose records really are a T.
template <typename T>
const T* As(const DddRecord* r, int kind1, int kind2 = -1) {
  if (r == nullptr || (r->type != kind1 && r->type != kind2)) return nullptr;
  return static_cast<const T*>(r);
}

// The fields these accessors read are in the file only from format 512 on.
bool FormatHasFlags() { return ddd_CurrentFormatNumber() >= kFormat512; }

}  // namespace

// --- model records -------------------------------------------------------------------

WORD ddd_GetListRecordValue(const DddRecord* record, WORD* out) {
  const auto* l = As<DddListRecord>(record, kKindSourceList);
  if (l == nullptr || out == nullptr) return kFailed;
  *out = l->value;
  return kOk;
}

// Two kinds share the DddListRecord layout here, whereas ddd_GetListRecordValue accepts just the
// source list.
WORD ddd_GetListRecordByte(const DddRecord* record, BYTE* out) {
  const auto* l = As<DddListRecord>(record, kKindSourceList, kKindBinList);
  if (l == nullptr || out == nullptr || !FormatHasFlags()) return kFailed;
  *out = l->flag;
  return kOk;
}

WORD ddd_GetPaperValue(const DddRecord* record) {
  const auto* p = As<DddPaperRecord>(record, kKindPaper);
  return p != nullptr ? p->word1 : WORD(0);
}

// All pointers and the format are tested before the first store, so a failure leaves every output
// untouched.
WORD ddd_GetPaperFourthPair(const DddRecord* record, BYTE* byte, DddPoint* second, DddPoint* first) {
  const auto* p = As<DddPaperRecord>(record, kKindPaper);
  if (p == nullptr || byte == nullptr || second == nullptr || first == nullptr || !FormatHasFlags()) return kFailed;
  *byte = p->byte2;
  *second = p->fourthB;
  *first = p->fourthA;
  return kOk;
}

DWORD txt_FontRecordSize(const DddRecord* record) {
  const auto* f = As<DddFontRecord>(record, kKindFont);
  return f != nullptr ? f->dataSize : 0;
}

// --- process ---------------------------------------------------------------------------

int utl_CheckComComponentNone(DddFile* model, int* present) {
  // The answer is "not present" for any model; the result just tells whether both pointers were
  // given.
  if (present != nullptr) *present = 0;
  return model != nullptr && present != nullptr ? 1 : 0;
}

// --- memory and texts -------------------------------------------------------------------

void* utl_ReallocGlobal(void* block, SIZE_T oldSize, SIZE_T newSize) {
  // GPTR zeroes the block, so a growth from 16 to 24 bytes ends in 8 zero bytes. If this fails,
  // the old block is still valid and still the caller's.
  void* fresh = GlobalAlloc(GPTR, newSize);
  if (fresh == nullptr) return nullptr;
  if (block != nullptr) {
    // oldSize is taken on trust from the caller; one larger than the real block would read past
    // it.
    std::memcpy(fresh, block, std::min(oldSize, newSize));
    GlobalFree(block);
  }
  return fresh;
}

WCHAR* utl_CopyWideBounded(WCHAR* destination, LPCWSTR source, int n) {
  if (destination == nullptr || n <= 0) return destination;
  // Holding back one character guarantees a terminator. With n = 8, a 3-character source is
  // followed by 5 zeros, and a 10-character source is cut to 7 and one zero.
  const std::size_t count = utl_WideLengthBounded(source, static_cast<std::size_t>(n - 1));
  if (count > 0) std::memcpy(destination, source, count * sizeof(WCHAR));
  std::fill(destination + count, destination + n, WCHAR(0));
  return destination;
}

int utl_AnsiToWideBytes(WCHAR* destination, int size, int* written, const char* text, int length) {
  if (written != nullptr) *written = 0;
  // Sizes are in bytes on both sides. A size of 10 gives room for 5 characters; "abc" with length
  // -1 converts to 4 including the terminator, so written becomes 8. Size 0 measures without
  // writing.
  const int capacity = size / static_cast<int>(sizeof(WCHAR));
  // A size that holds no whole character is no room at all, not a request to measure.
  if (written == nullptr || text == nullptr || size < 0 || (size > 0 && (destination == nullptr || capacity == 0)))
    return 0;
  const int chars = MultiByteToWideChar(CP_ACP, 0, text, length, capacity > 0 ? destination : nullptr, capacity);
  if (chars <= 0) return 0;
  *written = chars * static_cast<int>(sizeof(WCHAR));
  return 1;
}

int txt_AnsiToWideN(WCHAR* destination, const char* text, int n) {
  if (destination == nullptr) return 0;
  if (text == nullptr) text = "";
  // With n at zero or below nothing bounds the write: the destination must hold the whole text and
  // its terminator.
  if (n <= 0) {
    const int need = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (need <= 0 || MultiByteToWideChar(CP_ACP, 0, text, -1, destination, need) != need) {
      destination[0] = 0;
      return 0;
    }
    return need;
  }
  // n - 1 characters and the terminator; a lead byte and its trail stay together.
  destination[0] = 0;
  if (n > 1) utl_MultiByteCharCount(CP_ACP, destination, text, n - 1);
  // The count includes the terminator, as in the branch above, so n = 1 yields an empty string and
  // 1.
  return static_cast<int>(utl_WideLength(destination)) + 1;
}

// --- DEVMODE ------------------------------------------------------------------------------

bool dm_CopyDevicePart(void* destination, const void* source) {
  if (destination == nullptr || source == nullptr) return false;
  // memmove allows the two blocks to overlap. Both must extend through the device part; the bytes
  // before it stay as they are in the destination.
  std::memmove(static_cast<BYTE*>(destination) + tarndm::kDocumentPartSize,
               static_cast<const BYTE*>(source) + tarndm::kDocumentPartSize, tarndm::kDevicePartSize);
  return true;
}

// --- document monitor ---------------------------------------------------------------------

int ovm_ReleaseOnly(HANDLE job) {
  if (job == nullptr) return kOvmMissingArgument;
  return ovm_Release(job) != 0 ? kOvmOk : kOvmClientFailed;
}
