// The checked readers of the private escape payloads that carry offsets,
// counts or texts. They read nothing outside the received bytes: every
// size is computed in 64 bits and compared with what arrived.
#include <cstring>

#include "tarndraw/escape.h"
#include "tarnplat/byte_order.h"
#include "tarnpjl/pjl.h"

namespace tarndraw::esc {
namespace {

std::uint16_t Get16(const std::uint8_t* p) { return tarnplat::GetLe16(p); }
std::uint32_t Get32(const std::uint8_t* p) { return tarnplat::GetLe32(p); }

// A wide text ends with a 16-bit 0 inside its `bytes`.
bool EndsInside(const std::uint8_t* text, std::size_t bytes) {
  for (std::size_t i = 0; i + 1 < bytes; i += 2)
    if (Get16(text + i) == 0) return true;
  return false;
}

// Bytes of a set of n headers of stride b: 24 + (b + 12) x n.
std::uint64_t SetBytes(std::uint32_t n, std::uint32_t b) {
  return kHeaderSetHeadSize + (static_cast<std::uint64_t>(b) + 12) * n;
}

}  // namespace

int esc_ReadAnnotationRecord(const void* in, std::uint64_t size, AnnotationTexts* out) {
  if (in == nullptr || out == nullptr || size != kAnnotationRecordSize) return -1;
  const auto* record = static_cast<const std::uint8_t*>(in);
  AnnotationTexts texts;
  for (std::size_t i = 0; i < kPartCount; ++i) {
    const std::uint8_t* part = record + kPartOffset[i];
    if (Get16(part) == 0) continue;
    if (!EndsInside(part, kPartSize[i])) return -1;
    texts.part[i] = part;
  }
  *out = texts;
  return 0;
}

int esc_CheckHeaderSet(const void* in, std::uint64_t size, std::size_t* setBytes) {
  if (in == nullptr || setBytes == nullptr || size < kHeaderSetHeadSize) return -1;
  const auto* set = static_cast<const std::uint8_t*>(in);
  const std::uint32_t n = Get32(set);
  const std::uint32_t b = Get32(set + 4);
  const std::uint64_t need = SetBytes(n, b);
  if (n == 0 || need > size) return -1;
  // The reader of the kept set takes exactly these bytes as the set.
  if (pjl_HeaderSetSize(n, b) != need) return -1;
  const auto bytes = static_cast<std::size_t>(need);
  for (std::uint32_t i = 0; i < n; ++i) {
    PjlHeaderView view;
    if (!pjl_HeaderSetEntry(set, bytes, i, &view)) return -1;
  }
  *setBytes = bytes;
  return 0;
}

int esc_DocumentNameLength(const void* in, std::uint64_t size) {
  if (in == nullptr || size < kU16Size) return -1;
  const auto* text = static_cast<const std::uint8_t*>(in);
  const std::uint64_t available = size / kU16Size;
  const std::uint64_t limit = available < kDocumentNameMaxChars ? available : kDocumentNameMaxChars;
  int length = 0;
  while (static_cast<std::uint64_t>(length) < limit && Get16(text + 2 * static_cast<std::size_t>(length)) != 0)
    ++length;
  return length;
}

}  // namespace tarndraw::esc
