// The form copier: reads a form file token by token and writes every byte it
// consumes into the job, adjusting the page origin, angle and scale of the
// form to the job's resolution (and turning them for rotated back sides).
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "tarncore/trace.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"

using tarndraw::FormTokenClass;

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
// The bytes a value's one-byte attribute identifier takes.
constexpr std::uint32_t kAttributeBytes = 2;
// Longest header: array tag, count tag and a four-byte count.
constexpr std::uint32_t kMaxHeaderBytes = 6;
constexpr std::int32_t kFullCircle = 360, kHalfCircle = 180;

// Builds the row for each tag byte: its class, the size of an element and the number of elements.
// ovl_ReadToken works out the lengths from these rows, so a wrong size here makes the copier lose
// its place in the stream.
constexpr std::array<FormTokenClassRow, 256> MakeTokenTable() {
  std::array<FormTokenClassRow, 256> t{};
  for (int b = 0x41; b <= 0xB9; ++b) t[b] = {FormTokenClass::kOperator, 0, 0};
  t[0xFF] = {FormTokenClass::kOperator, 0, 0};
  // Scalars, xy pairs and boxes of ubyte, uint16, uint32, sint16, sint32, real32.
  constexpr std::uint8_t kSizes[] = {1, 2, 4, 2, 4, 4};
  // Relies on the six types having consecutive tags in the same order in all three groups. For i =
  // 3, sint16, the box row is two bytes times four elements, a payload of 8 bytes.
  for (int i = 0; i < 6; ++i) {
    t[xltag::kUByte + i] = {FormTokenClass::kValue, kSizes[i], 1};
    t[xltag::kUByteXy + i] = {FormTokenClass::kValue, kSizes[i], 2};
    t[xltag::kUByteBox + i] = {FormTokenClass::kValue, kSizes[i], 4};
  }
  // Value tags of no defined type: a tag and an identifier, nothing between.
  for (int b : {0xC6, 0xC7, 0xCE, 0xCF}) t[b] = {FormTokenClass::kValue, 0, 0};
  for (int b = 0xD6; b <= 0xDF; ++b) t[b] = {FormTokenClass::kValue, 0, 0};
  for (int b = 0xE6; b <= 0xEF; ++b) t[b] = {FormTokenClass::kValue, 0, 0};
  // Arrays of ubyte; uint16 and sint16; uint32, sint32 and real32.
  t[0xC8] = {FormTokenClass::kArray, 1, 0};
  t[0xC9] = t[0xCB] = {FormTokenClass::kArray, 2, 0};
  t[0xCA] = t[0xCC] = t[0xCD] = {FormTokenClass::kArray, 4, 0};
  // For the data tags the element size is the width of the length field behind the tag, not the
  // size of a data item.
  t[xltag::kDataLengthByte] = {FormTokenClass::kData, 1, 0};
  t[xltag::kDataLength] = {FormTokenClass::kData, 4, 0};
  for (int b = 0x27; b <= 0x29; ++b) t[b] = {FormTokenClass::kTextLine, 0, 0};
  // An identifier belongs behind a value and is consumed with it. These rows are met only when one
  // stands where a token should begin, which ovl_CopyFormFile refuses.
  t[xltag::kAttrUByte] = t[xltag::kAttrUInt16] = {FormTokenClass::kIdentifier, 0, 0};
  return t;
}

// Built at compile time with 256 rows, so a tag byte can be used as an index without a range
// check.
constexpr std::array<FormTokenClassRow, 256> kTokenTable = MakeTokenTable();

// Counts the unread bytes of the current buffer only; zero does not yet mean the end of the file.
std::uint32_t Available(const FormReader& r) { return r.fill[r.current] - r.position; }

// Bytes the limit still allows.
std::uint64_t Allowed(const FormReader& r) {
  // A limit of 0 means no limit. Taking the smaller of limit and consumed keeps the unsigned
  // difference from wrapping: limit 100 with 100 consumed gives 0.
  return r.limit == 0 ? std::numeric_limits<std::uint64_t>::max() : r.limit - std::min(r.limit, r.consumed);
}

// Moves past n bytes, which must not be more than Available; the callers cut their step to that
// first. The bytes stay in the buffer, where ovl_GetConsumedSpan finds them again.
void Consume(FormReader* r, std::uint32_t n) {
  r->position += n;
  r->consumed += n;
  r->allConsumed = r->endOfFile && Available(*r) == 0;
}

// Reads up to eight bytes, lowest first: 2C 01 gives 0x012C, 300. Each byte is widened before the
// shift, so the upper ones are not lost. The result is unsigned; callers cast it when the field
// has a sign.
std::uint64_t LittleEndian(const std::uint8_t* p, std::uint32_t n) {
  std::uint64_t v = 0;
  for (std::uint32_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

void PutLittleEndian(std::uint8_t* p, std::uint32_t n, std::uint64_t v) {
  for (std::uint32_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// value * numerator / denominator, rounded half away from zero.
std::int64_t ScaleRounded(std::int64_t value, std::int64_t numerator, std::int64_t denominator) {
  // Division cuts toward zero, so half the denominator is added in the direction of the sign: 5 *
  // 300 / 600 becomes 1800 / 600 = 3, and -5 becomes -3. The denominator must be positive;
  // AdjustOrigin leaves out a zero resolution.
  const std::int64_t product = value * numerator;
  const std::int64_t half = denominator / 2;
  return (product >= 0 ? product + half : product - half) / denominator;
}

bool FitsSInt16(std::int64_t v) {
  return v >= std::numeric_limits<std::int16_t>::min() && v <= std::numeric_limits<std::int16_t>::max();
}

// Every byte the copy writes goes through here, and is counted.
int Put(DriverPdev* pdev, FormCopyState* state, std::uint32_t n, const void* bytes) {
  // Without a PDEV nothing is written but the bytes are still counted, so a copy can be run just
  // to measure the form. A failed write is marked in the state, apart from faults in the form.
  if (pdev != nullptr && n != 0 && xl_PutBytes(pdev, n, bytes) != 0) {
    state->writeFailed = true;
    return -1;
  }
  state->written += n;
  return 0;
}

// The decimal number after a key at the start of a comment; 0 when there is
// none or it is no 16-bit number.
bool KeyedNumber(const std::uint8_t* text, std::uint32_t length, const char* key, std::uint16_t* value) {
  // The result tells whether the key matched, not whether a number followed: a key with no digits
  // returns true and stores 0.
  const std::size_t keyLength = std::strlen(key);
  if (length < keyLength || std::memcmp(text, key, keyLength) != 0) return false;
  std::uint32_t v = 0;
  for (std::size_t i = keyLength; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + static_cast<std::uint32_t>(text[i] - '0');
    // Checked after each digit, so v never exceeds 655359 and cannot overflow. 65535 is accepted,
    // 65536 is stored as 0.
    if (v > std::numeric_limits<std::uint16_t>::max()) {
      v = 0;
      break;
    }
  }
  *value = static_cast<std::uint16_t>(v);
  return true;
}

// Tries the keys in turn and stops at the first match. The values affect only what follows in the
// stream: an origin or scale that comes before the resolution comments is not rescaled.
void ReadHeaderComment(const std::uint8_t* text, std::uint32_t length, FormCopyState* state) {
  if (KeyedNumber(text, length, tarndraw::kFormKeyResolutionX, &state->formResolutionX)) return;
  if (KeyedNumber(text, length, tarndraw::kFormKeyResolutionY, &state->formResolutionY)) return;
  KeyedNumber(text, length, tarndraw::kFormKeyColourMode, &state->formColourMode);
}

// The page origin at the job's resolution, mirrored for the rotated stream;
// false when it does not fit sint16.
bool AdjustOrigin(std::uint8_t* payload, const FormCopyState& s) {
  // The cast through int16_t restores the sign, since LittleEndian returns the bytes as an
  // unsigned number.
  std::int64_t x = static_cast<std::int16_t>(LittleEndian(payload, 2));
  std::int64_t y = static_cast<std::int16_t>(LittleEndian(payload + 2, 2));
  const std::int64_t formX = x, formY = y;
  // Each axis is scaled by itself, and a zero resolution on either side leaves it alone. From 600
  // to 300 dpi, x = 100 becomes 50.
  if (s.formResolutionX != 0 && s.jobResolutionX != 0) x = ScaleRounded(x, s.jobResolutionX, s.formResolutionX);
  if (s.formResolutionY != 0 && s.jobResolutionY != 0) y = ScaleRounded(y, s.jobResolutionY, s.formResolutionY);
  // Mirrored after scaling, so pageWidth and pageHeight must be in units of the job's resolution.
  // With a width of 2480 the 50 becomes 2430.
  if (s.rotated != 0) {
    x = s.pageWidth - x;
    y = s.pageHeight - y;
  }
  // Checked before the payload is touched. False ends the whole form copy, since an origin cut to
  // 16 bits would put the form somewhere else.
  if (!FitsSInt16(x) || !FitsSInt16(y)) {
    trc_Printf(u"Form overlay left out: page origin %lld,%lld at %u x %u dpi becomes %lld,%lld at %u x %u dpi",
               static_cast<long long>(formX), static_cast<long long>(formY), s.formResolutionX, s.formResolutionY,
               static_cast<long long>(x), static_cast<long long>(y), s.jobResolutionX, s.jobResolutionY);
    return false;
  }
  PutLittleEndian(payload, 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(x)));
  PutLittleEndian(payload + 2, 2, static_cast<std::uint16_t>(static_cast<std::int16_t>(y)));
  return true;
}

// Multiplies the two real32 factors by job over form resolution: a factor of 1.0 in a 600 dpi form
// becomes 0.5 in a 300 dpi job. An axis with an unknown resolution keeps its bytes.
void AdjustScale(std::uint8_t* payload, const FormCopyState& s) {
  auto scale = [&](std::uint8_t* p, std::uint16_t job, std::uint16_t form) {
    if (job == 0 || form == 0) return;
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(LittleEndian(p, 4)));
    const float scaled = static_cast<float>(job) * v / static_cast<float>(form);
    PutLittleEndian(p, 4, std::bit_cast<std::uint32_t>(scaled));
  };
  scale(payload, s.jobResolutionX, s.formResolutionX);
  scale(payload + 4, s.jobResolutionY, s.formResolutionY);
}

// Turns the angle by half a circle on rotated streams, but only where the attribute just before it
// was the page scale; other angles pass unchanged. 0 becomes 180, and 270 becomes 450 % 360 = 90.
void AdjustAngle(std::uint8_t* payload, const FormCopyState& s) {
  if (s.rotated == 0 || s.lastAttribute != xlattr::kPageScale) return;
  const std::int32_t angle = static_cast<std::int16_t>(LittleEndian(payload, 2));
  PutLittleEndian(payload, 2, static_cast<std::uint16_t>(static_cast<std::int16_t>((angle + kHalfCircle) % kFullCircle)));
}

// The stream header line after its binding byte, up to and including its
// line feed; -1 when the file ends first.
int CopyLine(DriverPdev* pdev, FormReader* reader, FormCopyState* state) {
  for (;;) {
    // Switching is right only when the current buffer is used up: it starts at the front of the
    // other one, and unread bytes here would be skipped.
    if (Available(*reader) == 0 && ovl_SwitchBuffer(reader) == 0) return -1;
    const std::uint8_t* at = reader->buffers[reader->current] + reader->position;
    // Cut to the buffer and to the limit, so the search for the line feed never looks at bytes the
    // form may not use. Once the limit is used up the span is zero and the line counts as
    // unfinished.
    std::uint64_t span = std::min<std::uint64_t>(Available(*reader), Allowed(*reader));
    if (span == 0) return -1;
    const void* lf = std::memchr(at, kLineFeed, static_cast<std::size_t>(span));
    const bool ends = lf != nullptr;
    // The extra one takes the line feed along. Without a line feed the whole span is copied and
    // the loop goes on in the next buffer.
    if (ends) span = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(lf) - at) + 1;
    const auto n = static_cast<std::uint32_t>(span);
    if (Put(pdev, state, n, at) != 0) return -1;
    Consume(reader, n);
    if (ends) return 0;
  }
}

// ovl_CopyThrough, telling a failed write apart from a file that ends first.
int CopyThrough(DriverPdev* pdev, FormReader* reader, std::uint64_t n, FormCopyState* state) {
  // The length is held against the limit before the first byte goes out, so a block that claims
  // too much writes nothing of its payload.
  if (reader == nullptr || n > Allowed(*reader)) return -1;
  while (n > 0) {
    if (Available(*reader) == 0 && ovl_SwitchBuffer(reader) == 0) return -1;
    // Copies straight from the read buffer in pieces, so a payload may be far larger than the
    // buffer.
    const auto take = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, Available(*reader)));
    if (Put(pdev, state, take, reader->buffers[reader->current] + reader->position) != 0) return -1;
    Consume(reader, take);
    n -= take;
  }
  return 0;
}

// Writes the last n consumed bytes and counts them. Any failure of ovl_WriteConsumed is recorded
// as a failed write.
int WriteConsumed(DriverPdev* pdev, const FormReader* reader, std::uint32_t n, FormCopyState* state) {
  if (ovl_WriteConsumed(pdev, reader, n) != 0) {
    state->writeFailed = true;
    return -1;
  }
  state->written += n;
  return 0;
}

}  // namespace

const FormTokenClassRow& ovl_TokenClassOf(std::uint8_t tag) { return kTokenTable[tag]; }

// --- the reader ---------------------------------------------------------------------------

int ovl_OpenFormReader(FormReader* reader, const WCHAR* fileName) {
  // Returns 1 once the file is open, even if it is empty; the first token read then reports the
  // end. The limit is not set here, so the caller sets it after opening.
  if (reader == nullptr || fileName == nullptr) return 0;
  HANDLE file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  reader->file = file;
  reader->fill[0] = reader->fill[1] = 0;
  reader->current = 1;  // the first switch fills buffer 0
  reader->position = 0;
  reader->consumed = reader->fileRead = 0;
  reader->endOfFile = reader->allConsumed = false;
  ovl_SwitchBuffer(reader);
  return 1;
}

// Clearing the handle makes a second close harmless.
void ovl_CloseFormReader(FormReader* reader) {
  if (reader == nullptr || reader->file == nullptr) return;
  CloseHandle(reader->file);
  reader->file = nullptr;
}

// Fills the buffer not in use and makes it the current one. The buffer just finished keeps its
// bytes until the next switch, so a token that crosses the border can still be written from both.
int ovl_SwitchBuffer(FormReader* reader) {
  if (reader == nullptr || reader->file == nullptr || reader->endOfFile) return 0;
  const int other = 1 - reader->current;
  DWORD got = 0;
  if (!ReadFile(reader->file, reader->buffers[other], tarndraw::kFormReadBuffer, &got, nullptr) || got == 0) {
    reader->endOfFile = true;
    // Current buffer and position stay as they are when nothing more comes, so bytes not yet read
    // remain available.
    reader->allConsumed = Available(*reader) == 0;
    return 0;
  }
  reader->current = other;
  reader->fill[other] = got;
  reader->position = 0;
  reader->fileRead += got;
  return 1;
}

// Looks ahead without consuming: position, counters and both buffers stay as they were. Returns
// fewer than n bytes at the limit or the end of the file.
std::uint32_t ovl_PeekBytes(FormReader* reader, std::uint32_t n, std::uint8_t* out) {
  if (reader == nullptr || out == nullptr) return 0;
  n = static_cast<std::uint32_t>(std::min<std::uint64_t>(n, Allowed(*reader)));
  const std::uint32_t here = std::min(n, Available(*reader));
  std::memcpy(out, reader->buffers[reader->current] + reader->position, here);
  if (here == n || reader->endOfFile || reader->file == nullptr) return here;
  // Past the buffered bytes: read them from the file and go back.
  DWORD got = 0;
  if (!ReadFile(reader->file, out + here, n - here, &got, nullptr)) got = 0;
  // Goes back by what was just read, so the next ovl_SwitchBuffer gets the same bytes. With 6
  // wanted and 2 buffered, 4 are read and the file pointer returns by 4.
  if (got != 0) SetFilePointer(reader->file, -static_cast<LONG>(got), nullptr, FILE_CURRENT);
  return here + got;
}

// Takes all n bytes or none: the peek proves they are there and within the limit before anything
// is consumed. A null out just skips them.
int ovl_ReadBytes(FormReader* reader, std::uint32_t n, std::uint8_t* out) {
  if (reader == nullptr || n > tarndraw::kFormReadBuffer) return 0;
  std::uint8_t ahead[tarndraw::kFormReadBuffer];
  if (ovl_PeekBytes(reader, n, ahead) != n) return 0;
  if (out != nullptr) std::memcpy(out, ahead, n);
  while (n > 0) {
    if (Available(*reader) == 0 && ovl_SwitchBuffer(reader) == 0) return 0;
    const std::uint32_t take = std::min(n, Available(*reader));
    Consume(reader, take);
    n -= take;
  }
  return 1;
}

// Finds the last n consumed bytes and returns the number of spans, 0 when they are no longer held.
// The pointers are good only until the buffers are switched again.
int ovl_GetConsumedSpan(const FormReader* reader, std::uint32_t n, const std::uint8_t* spans[2],
                        std::uint32_t lengths[2]) {
  if (reader == nullptr || n > tarndraw::kFormReadBuffer || n > reader->consumed) return 0;
  const int cur = reader->current;
  if (n <= reader->position) {
    spans[0] = reader->buffers[cur] + reader->position - n;
    lengths[0] = n;
    return 1;
  }
  const int other = 1 - cur;
  // The part before the border lies at the end of the other buffer. With n = 6 and position = 2,
  // the first span is its last 4 bytes and the second the first 2 of the current buffer.
  const std::uint32_t before = n - reader->position;
  if (before > reader->fill[other]) return 0;
  spans[0] = reader->buffers[other] + reader->fill[other] - before;
  lengths[0] = before;
  spans[1] = reader->buffers[cur];
  lengths[1] = reader->position;
  // At position 0 nothing comes from the current buffer, so the second span is empty and not
  // counted.
  return reader->position == 0 ? 1 : 2;
}

int ovl_WriteConsumed(DriverPdev* pdev, const FormReader* reader, std::uint32_t n) {
  if (pdev == nullptr || n == 0) return 0;
  const std::uint8_t* spans[2] = {};
  std::uint32_t lengths[2] = {};
  const int count = ovl_GetConsumedSpan(reader, n, spans, lengths);
  if (count == 0) return -1;
  for (int i = 0; i < count; ++i)
    if (xl_PutBytes(pdev, lengths[i], spans[i]) != 0) return -1;
  return 0;
}

// Uses a state of its own that is thrown away, so the caller learns only whether the copy worked.
int ovl_CopyThrough(DriverPdev* pdev, FormReader* reader, std::uint64_t n) {
  FormCopyState state;
  return CopyThrough(pdev, reader, n, &state);
}

// --- tokens -------------------------------------------------------------------------------

int ovl_ReadToken(FormReader* reader, FormToken* token) {
  // Returns 1 for a token, 0 at the end of the form and -1 for a malformed one. Only the header is
  // consumed; payload and identifier are left to the copying functions. The lengths are judged on
  // peeked bytes, so a token refused by these checks stays unread.
  if (reader == nullptr || token == nullptr) return -1;
  std::uint8_t ahead[kMaxHeaderBytes] = {};
  const std::uint32_t seen = ovl_PeekBytes(reader, kMaxHeaderBytes, ahead);
  // Nothing to see means the end of the file or a used-up limit; both end the form normally.
  if (seen == 0) return 0;
  const FormTokenClassRow& row = kTokenTable[ahead[0]];
  *token = FormToken{};
  token->tag = ahead[0];
  token->tokenClass = row.tokenClass;
  token->elementSize = row.elementSize;
  token->headerBytes = 1;
  switch (row.tokenClass) {
    // A byte that starts no known token ends the form just as the end of the file does, and is
    // neither consumed nor copied.
    case FormTokenClass::kNone:
      return 0;
    case FormTokenClass::kOperator:
    case FormTokenClass::kTextLine:
    case FormTokenClass::kIdentifier:
      break;
    case FormTokenClass::kValue:
      token->elementCount = row.elementCount;
      token->payloadBytes = static_cast<std::uint64_t>(row.elementSize) * row.elementCount;
      token->trailingBytes = kAttributeBytes;
      break;
    case FormTokenClass::kArray: {
      // The count: a scalar whole number, not negative.
      const FormTokenClassRow& countRow = kTokenTable[seen > 1 ? ahead[1] : 0];
      // The range takes in the whole-number scalar tags and stops before real32, which the table
      // also lists as a single value.
      const bool whole = seen > 1 && ahead[1] >= xltag::kUByte && ahead[1] <= xltag::kSInt32;
      if (countRow.tokenClass != FormTokenClass::kValue || countRow.elementCount != 1 || !whole) return -1;
      const std::uint32_t countSize = countRow.elementSize;
      if (seen < 2 + countSize) return -1;
      std::uint64_t count = LittleEndian(ahead + 2, countSize);
      const bool isSigned = ahead[1] == xltag::kSInt16 || ahead[1] == xltag::kSInt32;
      // Tests the top bit of the count in its own width: a sint16 of FFFF shifted by 15 gives 1,
      // so it is refused rather than taken as 65535.
      if (isSigned && (count >> (8 * countSize - 1)) != 0) return -1;
      // Array tag, count tag and the count. A uint16 array with a uint16 count of 10 has 4 header
      // bytes, 20 payload bytes and 2 trailing bytes.
      token->headerBytes = 2 + countSize;
      token->elementCount = count;
      token->payloadBytes = count * row.elementSize;
      token->trailingBytes = kAttributeBytes;
      break;
    }
    case FormTokenClass::kData:
      // A length field cut off by the end of the file or the limit is an error, not an end of the
      // form.
      if (seen < 1u + row.elementSize) return -1;
      token->headerBytes = 1 + row.elementSize;
      token->payloadBytes = LittleEndian(ahead + 1, row.elementSize);
      break;
  }
  return ovl_ReadBytes(reader, token->headerBytes, nullptr) != 0 ? 1 : -1;
}

// Copies one attribute and returns 1 for success, the other way round from the static helpers. The
// identifier that gives the value its meaning comes after it, so a short payload is held back
// until the identifier has been seen.
int ovl_CopyFormAttribute(DriverPdev* pdev, FormReader* reader, const FormToken& token, FormCopyState* state) {
  if (reader == nullptr || state == nullptr) return 0;
  // The header has to go out before more is read, while its bytes are still in the two buffers.
  if (WriteConsumed(pdev, reader, token.headerBytes, state) != 0) return 0;
  // Values have at most four elements of four bytes, so kFormMaxKeyedComment must not fall below
  // 16 or they would overrun the payload buffer.
  const bool adjustable = token.tokenClass == FormTokenClass::kValue ||
                          (token.tag == xltag::kUByteArray && token.payloadBytes <= tarndraw::kFormMaxKeyedComment);
  std::uint8_t payload[tarndraw::kFormMaxKeyedComment] = {};
  std::uint8_t identifier[kAttributeBytes] = {};
  if (adjustable) {
    const auto n = static_cast<std::uint32_t>(token.payloadBytes);
    if (ovl_ReadBytes(reader, n, payload) == 0) return 0;
    // Only peeked at, and consumed after the payload has been written. An identifier with any tag
    // other than the one-byte form stops the copy.
    if (ovl_PeekBytes(reader, kAttributeBytes, identifier) != kAttributeBytes || identifier[0] != xltag::kAttrUByte)
      return 0;
    const std::uint8_t id = identifier[1];
    // Identifier and type must both match before a payload is changed, because the adjusters
    // assume a fixed layout: 2 bytes for the angle, 4 for the origin, 8 for the scale.
    if (id == xlattr::kPageAngle && token.tag == xltag::kSInt16) AdjustAngle(payload, *state);
    if (id == xlattr::kPageOrigin && token.tag == xltag::kSInt16Xy && !AdjustOrigin(payload, *state)) return 0;
    if (id == xlattr::kPageScale && token.tag == xltag::kReal32Xy) AdjustScale(payload, *state);
    // The comment is only read for its keys and goes into the job unchanged.
    if (id == xlattr::kCommentData && token.tag == xltag::kUByteArray) ReadHeaderComment(payload, n, state);
    if (Put(pdev, state, n, payload) != 0) return 0;
  } else {
    // Longer arrays and those of other element types pass through in pieces, so a comment above
    // the size limit is not searched for keys.
    if (CopyThrough(pdev, reader, token.payloadBytes, state) != 0) return 0;
    if (ovl_PeekBytes(reader, kAttributeBytes, identifier) != kAttributeBytes || identifier[0] != xltag::kAttrUByte)
      return 0;
  }
  if (ovl_ReadBytes(reader, kAttributeBytes, nullptr) == 0 || Put(pdev, state, kAttributeBytes, identifier) != 0)
    return 0;
  // Set only after the attribute is through, so AdjustAngle sees the one before it. Operators do
  // not reset it.
  state->lastAttribute = identifier[1];
  return 1;
}

// Runs the token loop over the whole file. Returns 1 when the form ends between tokens and 0 on
// any failure; a null pdev only measures. Once the file is open the result is filled in on failure
// too, since bytes may already be in the job.
int ovl_CopyFormFile(DriverPdev* pdev, const WCHAR* fileName, const FormCopyState& job, std::uint64_t limit,
                     FormCopyResult* result) {
  if (result == nullptr) return 0;
  *result = FormCopyResult{};
  std::unique_ptr<FormReader> reader(new (std::nothrow) FormReader);
  if (reader == nullptr || ovl_OpenFormReader(reader.get(), fileName) == 0) return 0;
  reader->limit = limit;
  FormCopyState state = job;
  // The caller's state supplies the job's side: resolution, page size and rotation. What is
  // learned from the form or counted starts afresh for each file.
  state.formResolutionX = state.formResolutionY = state.formColourMode = 0;
  state.lastAttribute = 0;
  state.written = 0;
  state.writeFailed = false;
  int ok = 0;
  for (;;) {
    FormToken token;
    const int read = ovl_ReadToken(reader.get(), &token);
    if (read <= 0) {
      // Only a normal end gives success; a malformed token leaves ok at 0.
      ok = read == 0 ? 1 : 0;
      break;
    }
    int rc = 0;
    switch (token.tokenClass) {
      case FormTokenClass::kOperator:
      case FormTokenClass::kData:
        // Operators have no payload, so the second call copies nothing for them. For data the
        // header goes out first, as copying the payload may refill the buffer that holds it.
        rc = WriteConsumed(pdev, reader.get(), token.headerBytes, &state);
        if (rc == 0) rc = CopyThrough(pdev, reader.get(), token.payloadBytes, &state);
        break;
      case FormTokenClass::kTextLine:
        rc = WriteConsumed(pdev, reader.get(), token.headerBytes, &state);
        if (rc == 0) rc = CopyLine(pdev, reader.get(), &state);
        break;
      case FormTokenClass::kValue:
      case FormTokenClass::kArray:
        // Turns the 1 for success into the 0 this loop expects.
        rc = ovl_CopyFormAttribute(pdev, reader.get(), token, &state) != 0 ? 0 : -1;
        break;
      case FormTokenClass::kIdentifier:
      case FormTokenClass::kNone:
        rc = -1;
        break;
    }
    if (rc != 0) break;
  }
  ovl_CloseFormReader(reader.get());
  // Taken from the state on each way out of the loop, so the caller can tell a failed write from a
  // bad form and knows how much was put out.
  result->bytesWritten = state.written;
  result->colourMode = state.formColourMode;
  result->resolutionX = state.formResolutionX;
  result->resolutionY = state.formResolutionY;
  result->writeFailed = state.writeFailed;
  return ok;
}
