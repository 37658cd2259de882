// Scalars, texts and log fonts by public number; enumeration of the numbers.

#include <cstring>

#include "dma_common.h"
#include "tarndm/dm_dictionary.h"
#include "tarndm/scrambler.h"

using namespace tarndm;
using namespace tarndm::detail;

namespace {

// 0x0149 keeps an ANSI text in its field; every other text field is UTF-16.
constexpr std::uint16_t kAnsiFieldId = 0x0149;
// Both log font calls measure the caller's size against this; reading accepts more, writing
// demands exactly this.
constexpr DWORD kLogFontASize = sizeof(LOGFONTA);

// These two texts live in ctx->faxHeader, so the calls that know them branch off before looking
// the number up as a setting.
bool IsFaxHeaderText(WORD dmaId) { return dmaId == DMA_ID_FAX_TITLE || dmaId == DMA_ID_FAX_TEXT; }

// The ANSI text of a wide field of `bytes` bytes (read up to its first NUL,
// never past the field).
bool WideFieldToAnsi(const BYTE* field, std::size_t bytes, GlobalPtr<char>* out, int* length) {
  // One unit more than the field holds, zeroed, so a field filled to the last unit still ends in a
  // NUL: 10 bytes give room for 6 units.
  GlobalPtr<WCHAR> wide(static_cast<WCHAR*>(GlobalAlloc(GPTR, (bytes / 2 + 1) * sizeof(WCHAR))));
  if (wide.get() == nullptr) return false;
  CopyWideField(field, bytes, wide.get());
  return dma_WideToAnsiAlloc(wide.get(), out->out(), length, CP_ACP);
}

// Place and size of one of the fax header's texts.
void FaxTextSlot(WORD dmaId, std::size_t* offset, std::size_t* bytes) {
  // Any number other than the title falls to the text, so callers have to check with
  // IsFaxHeaderText first.
  if (dmaId == DMA_ID_FAX_TITLE) {
    *offset = offsetof(FaxAddressHeader, title);
    *bytes = sizeof(FaxAddressHeader::title);
  } else {
    *offset = offsetof(FaxAddressHeader, text);
    *bytes = sizeof(FaxAddressHeader::text);
  }
}

// Converts first and measures afterwards, because the ANSI length depends on the code page. *size
// is in bytes with the NUL; a null buffer gets the needed size whatever *size held.
LONG GetFaxHeaderString(const DmaContext* ctx, WORD dmaId, LPSTR buffer, DWORD* size) {
  if (size == nullptr) return DMA_ERR_FAILED;
  // Without a fax header these numbers are reported as unknown.
  if (ctx->faxHeader == nullptr) return DMA_ERR_UNKNOWN_ID;
  std::size_t offset = 0, bytes = 0;
  FaxTextSlot(dmaId, &offset, &bytes);
  GlobalPtr<char> ansi;
  int len = 0;
  if (!WideFieldToAnsi(static_cast<const BYTE*>(ctx->faxHeader) + offset, bytes, &ansi, &len)) return DMA_ERR_FAILED;
  const DWORD need = static_cast<DWORD>(len) + 1;
  if (buffer == nullptr || *size < need) {
    *size = need;
    return DMA_ERR_BUFFER;
  }
  std::memcpy(buffer, ansi.get(), need);
  return DMA_OK;
}

// True when the caller's text ends within the `length` bytes it handed in
// (its NUL among them). Nothing at or past `length` is read, so a buffer
// without a terminator is refused instead of read beyond its end.
bool EndsWithin(LPCSTR text, DWORD length) { return strnlen(text, length) < length; }

// Stores a text given through a write-only number: scrambled, never in clear.
// The length that fits once scrambled is checked before anything is written.
// With a length argument the text has been checked to end within it.
LONG StoreScrambled(DmaContext* ctx, const Resolved& r, WORD dmaId, LPCSTR text, const DWORD* lengthArg) {
  // The limit is measured on the clear text with its NUL, not on the scrambled form.
  const std::uint32_t limit = dma_WriteOnlyLimit(dmaId, r.row.size);
  // The length the caller states is held against the limit too, so an overlong length is refused
  // even when the text inside it is short.
  if (lengthArg != nullptr && *lengthArg > limit) return DMA_ERR_TOO_LONG;
  const std::size_t n = std::strlen(text);
  if (n + 1 > limit) return DMA_ERR_TOO_LONG;

  // Base64 turns each started group of 3 bytes into 4 characters, plus a NUL: n = 10 gives (10 +
  // 2) / 3 = 4 groups and 17 bytes.
  const std::size_t codedSize = (n + 2) / 3 * 4 + 1;
  GlobalPtr<BYTE> xored(AllocZeroed(n + 1));
  GlobalPtr<BYTE> coded(AllocZeroed(codedSize));
  GlobalPtr<WCHAR> wide(static_cast<WCHAR*>(GlobalAlloc(GPTR, codedSize * sizeof(WCHAR))));
  if (xored.get() == nullptr || coded.get() == nullptr || wide.get() == nullptr) return DMA_ERR_FAILED;
  // An empty text skips the scrambler; the zeroed buffers then yield an empty wide text, which is
  // stored like any other.
  if (n > 0) {
    std::int32_t written = 0;
    if (scr_XorScramble(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(n), xored.get(),
                        &written, static_cast<std::int32_t>(n + 1)) != kScrOk)
      return DMA_ERR_FAILED;
    if (scr_Base64Encode(xored.get(), static_cast<std::int32_t>(n), reinterpret_cast<char*>(coded.get()), &written,
                         static_cast<std::int32_t>(codedSize)) != kScrOk)
      return DMA_ERR_FAILED;
    std::memset(xored.get(), 0, n);
  }
  // Base64 is plain ASCII, so widening is unit by unit.
  std::size_t wlen = 0;
  // The bound leaves the last unit free for the terminator written after the loop.
  while (wlen + 1 < codedSize && coded.get()[wlen] != 0) {
    wide.get()[wlen] = static_cast<WCHAR>(coded.get()[wlen]);
    ++wlen;
  }
  wide.get()[wlen] = 0;
  // The final check on what is really stored: 16 Base64 characters need 34 bytes with the NUL. It
  // comes before dma_SetValue, so a refusal leaves the old value in place.
  if ((wlen + 1) * 2 > r.row.size) return DMA_ERR_TOO_LONG;
  const WCHAR* ptr = wide.get();
  BYTE holder[8] = {};
  // The core expects the address of the text in the holder. The buffer behind it is released when
  // this function returns, after dma_SetValue has finished.
  std::memcpy(holder, &ptr, sizeof(ptr));
  if (dma_SetValue(r.fid, ctx->devmode, ctx->printerData, kTypeString, static_cast<std::int32_t>(r.row.size),
                   holder) != kDmaOk)
    return DMA_ERR_FAILED;
  return DMA_OK;
}

// Writes a wide text into a text setting through the core.
LONG StoreWide(DmaContext* ctx, const Resolved& r, const WCHAR* wide) {
  // The holder carries the pointer itself, not characters, and the size passed along is the
  // field's byte size. Callers check that the text fits before they come here.
  BYTE holder[8] = {};
  std::memcpy(holder, &wide, sizeof(wide));
  if (dma_SetValue(r.fid, ctx->devmode, ctx->printerData, kTypeString, static_cast<std::int32_t>(r.row.size),
                   holder) != kDmaOk)
    return DMA_ERR_FAILED;
  return DMA_OK;
}

// Text-call checks shared by the string calls: 1 when the number names a text.
LONG ResolveText(DmaContext* ctx, WORD dmaId, Resolved* r) {
  // The caller must have checked ctx for null. The lookup's own error goes back unchanged, so an
  // unknown number is told apart from one of the wrong type.
  const LONG rc = Resolve(ctx, dmaId, r);
  if (rc != DMA_OK) return rc;
  // Log fonts have an error of their own, which tells the caller to use the log font calls
  // instead; the line below is left with scalars.
  if (r->row.type == kTypeLogFont) return DMA_ERR_IS_LOGFONT;
  if (r->row.type != kTypeString) return DMA_ERR_NOT_TEXT;
  return DMA_OK;
}

// Scalar-call checks shared by DMA_GetValue and DMA_SetValue.
LONG ResolveScalar(DmaContext* ctx, WORD dmaId, Resolved* r) {
  if (ctx == nullptr) return DMA_ERR_FAILED;
  // This comes before Resolve, so the fax texts get the same answer as a text setting, whether or
  // not a fax header is present.
  if (IsFaxHeaderText(dmaId)) return DMA_ERR_IS_TEXT;
  const LONG rc = Resolve(ctx, dmaId, r);
  if (rc != DMA_OK) return rc;
  if (r->row.type == kTypeString) return DMA_ERR_IS_TEXT;
  if (r->row.type == kTypeLogFont) return DMA_ERR_IS_LOGFONT;
  return DMA_OK;
}

// Counterpart of ResolveText for the log font calls; ctx must not be null. Texts and scalars get
// different errors, with DMA_ERR_NOT_TEXT standing for the scalars here.
LONG ResolveLogFont(DmaContext* ctx, WORD dmaId, Resolved* r) {
  if (IsFaxHeaderText(dmaId)) return DMA_ERR_IS_TEXT;
  const LONG rc = Resolve(ctx, dmaId, r);
  if (rc != DMA_OK) return rc;
  if (r->row.type == kTypeString) return DMA_ERR_IS_TEXT;
  if (r->row.type != kTypeLogFont) return DMA_ERR_NOT_TEXT;
  return DMA_OK;
}

// Face name of a LOGFONTW as ANSI, cut at a character boundary so that it
// fits LOGFONTA's 32 bytes with its NUL.
bool FaceToAnsi(const WCHAR (&face)[LF_FACESIZE], CHAR (&out)[LF_FACESIZE]) {
  // Zeroing all 32 bytes supplies the terminator, since the loop below fills 31 at the most.
  std::memset(out, 0, sizeof(out));
  std::size_t n = 0;
  while (n < LF_FACESIZE && face[n] != 0) ++n;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n;) {
    // A surrogate pair is one character and has to be converted in one call; apart, its halves
    // would not be valid text. The i + 1 < n test keeps the look-ahead inside the name.
    int units = 1;
    if (face[i] >= 0xD800 && face[i] <= 0xDBFF && i + 1 < n && face[i + 1] >= 0xDC00 && face[i + 1] <= 0xDFFF)
      units = 2;
    char tmp[16];
    // Converting a character at a time shows how many bytes each one takes, which a conversion of
    // the whole name would not.
    const int k = WideCharToMultiByte(CP_ACP, 0, &face[i], units, tmp, sizeof(tmp), nullptr, nullptr);
    if (k <= 0) return false;
    // With 30 bytes used, a 2-byte character would make 32, over the limit of 31, so the name ends
    // at 30 instead of keeping half a character. Cutting counts as success.
    if (pos + static_cast<std::size_t>(k) > LF_FACESIZE - 1) break;
    std::memcpy(out + pos, tmp, static_cast<std::size_t>(k));
    pos += static_cast<std::size_t>(k);
    i += static_cast<std::size_t>(units);
  }
  return true;
}

// A scalar has neither flag, so 0 means a number for DMA_GetValue and DMA_SetValue.
DWORD IdFlags(std::uint16_t type) {
  if (type == kTypeString) return DMA_IDFLAG_TEXT;
  if (type == kTypeLogFont) return DMA_IDFLAG_LOGFONT;
  return 0;
}

// Type 7, type 0 and anything above 10 are not listed; meeting one of them under a public number
// ends the enumeration with an error.
bool IsListedType(std::uint16_t type) {
  return (type >= 1 && type <= 6) || type == 8 || type == 9 || type == 10;
}

// Adds one element to an enumeration; false for a type the API cannot name.
bool EnumAdd(std::uint16_t fid, std::uint16_t type, DmaIdInfo* ids, WORD capacity, std::uint32_t* n,
             bool* overflow) {
  // The public number is looked up before the type is checked, so a setting without one cannot
  // make the enumeration fail, whatever its type.
  const std::uint16_t dmaId = dma_InternalToPublicId(fid);
  if (dmaId == 0) return true;  // settings without a public number are passed over
  if (!IsListedType(type)) return false;
  if (ids != nullptr) {
    // Entries past the capacity are counted but not stored. With room for 2 and 5 settings, two
    // are filled, *n reaches 5 and the flag is set, so the caller learns the size it needs.
    if (*n >= capacity) {
      *overflow = true;
    } else {
      ids[*n].dmaId = dmaId;
      // Only the two type bits are replaced. Other bits the caller had in flags stay, so the
      // array's flags are input as well as output.
      ids[*n].flags = (ids[*n].flags & ~(DMA_IDFLAG_TEXT | DMA_IDFLAG_LOGFONT)) | IdFlags(type);
    }
  }
  ++*n;
  return true;
}

}  // namespace

// Reads a scalar setting. The result goes through a local buffer, so *value stays as it was when
// the call fails.
TARN_EXPORT LONG DMA_GetValue(DmaContext* ctx, WORD dmaId, LONGLONG* value) {
  return Guarded([&]() -> LONG {
    Resolved r;
    const LONG rc = ResolveScalar(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (value == nullptr) return DMA_ERR_FAILED;
    BYTE buf[8];
    // The upper four bytes keep what the caller had and the lower four start at zero. If the core
    // writes 2 bytes holding 5 over 0x1111111122222222, the result is 0x1111111100000005. A caller
    // wanting a plain 64-bit number has to clear it first.
    std::memcpy(buf, value, 8);
    std::memset(buf, 0, 4);
    std::uint16_t type = 0, area = 0;
    std::int32_t size = 0;
    if (dma_GetValue(r.fid, ctx->devmode, ctx->printerData, &type, &size, buf, &area) != kDmaOk)
      return DMA_ERR_FAILED;
    std::memcpy(value, buf, 8);
    return DMA_OK;
  });
}

// The type and width come from the setting's row, not from the caller, so the same LONG serves
// settings of different widths.
TARN_EXPORT LONG DMA_SetValue(DmaContext* ctx, WORD dmaId, LONG value) {
  return Guarded([&]() -> LONG {
    Resolved r;
    const LONG rc = ResolveScalar(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    // The value fills the first four bytes and the rest stay zero; it is not sign-extended to
    // eight.
    BYTE buf[8] = {};
    std::memcpy(buf, &value, sizeof(value));
    if (dma_SetValue(r.fid, ctx->devmode, ctx->printerData, r.row.type, static_cast<std::int32_t>(r.row.width),
                     buf) != kDmaOk)
      return DMA_ERR_FAILED;
    return DMA_OK;
  });
}

// Fixed-size reading: the caller provides room for the whole field, however short the text in it
// is. DMA_GetStringData_StrLength asks for the text's real length instead.
TARN_EXPORT LONG DMA_GetStringData(DmaContext* ctx, WORD dmaId, LPSTR buffer, DWORD* size) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    if (IsFaxHeaderText(dmaId)) return GetFaxHeaderString(ctx, dmaId, buffer, size);
    Resolved r;
    const LONG rc = ResolveText(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (size == nullptr) return DMA_ERR_FAILED;
    const bool writeOnly = dma_IsWriteOnlyId(dmaId);
    const bool ansiField = r.fid == kAnsiFieldId;
    // Counted in characters: a 50-byte UTF-16 field gives 25 with the NUL, while the ANSI field's
    // bytes count one for one.
    const DWORD fieldUnits = ansiField ? r.row.size : r.row.size / 2;
    // The size query comes before the write-only refusal, so a caller can still learn how long a
    // text it may set through such a number.
    if (buffer == nullptr && *size == 0) {
      *size = writeOnly ? dma_WriteOnlyLimit(dmaId, r.row.size) : fieldUnits;
      return DMA_ERR_BUFFER;
    }
    if (writeOnly) return DMA_ERR_FAILED;  // what goes in through these numbers never comes back out
    if (buffer == nullptr) return DMA_ERR_FAILED;
    if (*size < fieldUnits) {
      *size = fieldUnits;
      return DMA_ERR_BUFFER;
    }
    if (ansiField) {
      // The whole field is copied, including bytes behind the NUL; the size check above has
      // ensured room for all of them.
      std::memcpy(buffer, r.row.address, r.row.size);
      return DMA_OK;
    }
    GlobalPtr<char> ansi;
    int len = 0;
    if (!WideFieldToAnsi(r.row.address, r.row.size, &ansi, &len)) return DMA_ERR_FAILED;
    const DWORD need = static_cast<DWORD>(len) + 1;
    if (need > *size) {  // a multi-byte code page may need more than one byte a character
      *size = need;
      return DMA_ERR_BUFFER;
    }
    std::memcpy(buffer, ansi.get(), need);
    return DMA_OK;
  });
}

// Length counts bytes with the NUL, so an empty text needs a length of 1. Once the end of the text
// is known to lie within length, the later strlen calls stay inside the caller's buffer.
TARN_EXPORT LONG DMA_SetStringData(DmaContext* ctx, WORD dmaId, LPCSTR text, DWORD length) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    if (IsFaxHeaderText(dmaId)) {
      // A missing header or a null text skips this check and leaves the answer to
      // dma_SetFaxHeaderString.
      if (ctx->faxHeader != nullptr && text != nullptr && !EndsWithin(text, length)) return DMA_ERR_TOO_LONG;
      return dma_SetFaxHeaderString(dmaId, ctx->faxHeader, text);
    }
    Resolved r;
    const LONG rc = ResolveText(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (text == nullptr) return DMA_ERR_FAILED;
    // The length bounds the read: a text that does not end within it is
    // longer than the caller said, whatever follows in its memory.
    if (!EndsWithin(text, length)) return DMA_ERR_TOO_LONG;
    if (dma_IsWriteOnlyId(dmaId)) return StoreScrambled(ctx, r, dmaId, text, &length);
    if (r.fid == kAnsiFieldId) {
      // Both the stated length and the real one must fit the field, as in StoreScrambled.
      if (length > r.row.size) return DMA_ERR_TOO_LONG;
      const std::size_t n = std::strlen(text);
      if (n + 1 > r.row.size) return DMA_ERR_TOO_LONG;  // never cut the text or drop its NUL
      // Copies the text and its NUL straight into the field; bytes behind the NUL keep their old
      // contents.
      std::memcpy(r.row.address, text, n + 1);
      return DMA_OK;
    }
    const DWORD fieldUnits = r.row.size / 2;
    // The stated length is compared with the field's units, not its bytes: a 50-byte field takes a
    // length of up to 25. The converted text is measured again below, since its unit count may
    // differ from its byte count.
    if (length > fieldUnits) return DMA_ERR_TOO_LONG;
    GlobalPtr<WCHAR> wide;
    int wlen = 0;
    if (!dma_AnsiToWideAlloc(text, wide.out(), &wlen, CP_ACP)) return DMA_ERR_FAILED;
    if (static_cast<DWORD>(wlen) + 1 > fieldUnits) return DMA_ERR_TOO_LONG;
    return StoreWide(ctx, r, wide.get());
  });
}

// Works with the text's real length: *size is the text in ANSI bytes plus 1 for the NUL. The
// null-buffer query demands *size 0, and numbers that are write-only refuse even that query.
TARN_EXPORT LONG DMA_GetStringData_StrLength(DmaContext* ctx, WORD dmaId, LPSTR buffer, DWORD* size) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    Resolved r;
    const LONG rc = ResolveText(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (size == nullptr) return DMA_ERR_FAILED;
    if (dma_IsWriteOnlyId(dmaId)) return DMA_ERR_FAILED;
    GlobalPtr<char> ansi;
    DWORD need = 0;
    const char* source = nullptr;
    if (r.fid == kAnsiFieldId) {
      // The scan stops at the field's end. A field without a NUL gives need = size + 1, which the
      // check against the row's size below turns into a failure.
      need = static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(r.row.address), r.row.size)) + 1;
      source = reinterpret_cast<const char*>(r.row.address);
    } else {
      int len = 0;
      if (!WideFieldToAnsi(r.row.address, r.row.size, &ansi, &len)) return DMA_ERR_FAILED;
      need = static_cast<DWORD>(len) + 1;
      source = ansi.get();
    }
    if (need > r.row.size) return DMA_ERR_FAILED;
    if (buffer == nullptr) {
      if (*size != 0) return DMA_ERR_FAILED;
      *size = need;
      return DMA_ERR_BUFFER;
    }
    // A short buffer is left untouched and *size is set to the exact need, so a second call with
    // that size can succeed if the text has not changed.
    if (*size < need) {
      *size = need;
      return DMA_ERR_BUFFER;
    }
    std::memcpy(buffer, source, need - 1);
    buffer[need - 1] = 0;
    return DMA_OK;
  });
}

// There is no length argument, so text has to be NUL-terminated; strlen and the conversion read up
// to its NUL.
TARN_EXPORT LONG DMA_SetStringData_StrLength(DmaContext* ctx, WORD dmaId, LPCSTR text) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    Resolved r;
    const LONG rc = ResolveText(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (text == nullptr) return DMA_ERR_FAILED;
    // Secrets given through the write-only numbers are scrambled here too.
    if (dma_IsWriteOnlyId(dmaId)) return StoreScrambled(ctx, r, dmaId, text, nullptr);
    if (r.fid == kAnsiFieldId) {
      const std::size_t n = std::strlen(text);
      if (n + 1 > r.row.size) return DMA_ERR_TOO_LONG;
      // Clearing the whole field first leaves nothing of a longer old text behind the new one. The
      // size check stands before it, so a text that is too long does not cost the old value.
      std::memset(r.row.address, 0, r.row.size);
      std::memcpy(r.row.address, text, n + 1);
      return DMA_OK;
    }
    GlobalPtr<WCHAR> wide;
    int wlen = 0;
    if (!dma_AnsiToWideAlloc(text, wide.out(), &wlen, CP_ACP)) return DMA_ERR_FAILED;
    // Same limit as in DMA_SetStringData, counted in bytes: 24 units need 50 bytes with the NUL.
    // Conversion and check both come before the field is cleared.
    if ((static_cast<std::size_t>(wlen) + 1) * 2 > r.row.size) return DMA_ERR_TOO_LONG;
    std::memset(r.row.address, 0, r.row.size);
    return StoreWide(ctx, r, wide.get());
  });
}

// Turns the stored LOGFONTW into the ANSI structure. The two differ only in the face name, so the
// other members are copied one by one and the name goes through FaceToAnsi.
TARN_EXPORT LONG DMA_GetLogFontData(DmaContext* ctx, WORD dmaId, LOGFONTA* font, DWORD* size) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    Resolved r;
    const LONG rc = ResolveLogFont(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (size == nullptr) return DMA_ERR_FAILED;
    if (font == nullptr) {
      if (*size != 0) return DMA_ERR_FAILED;
      *size = kLogFontASize;
      return DMA_ERR_BUFFER;
    }
    if (*size < kLogFontASize) {
      *size = kLogFontASize;
      return DMA_ERR_BUFFER;
    }
    LOGFONTW stored;
    // Copying into a local gives an aligned structure wherever the field lies in its block.
    std::memcpy(&stored, r.row.address, sizeof(stored));
    LOGFONTA out;
    out.lfHeight = stored.lfHeight;
    out.lfWidth = stored.lfWidth;
    out.lfEscapement = stored.lfEscapement;
    out.lfOrientation = stored.lfOrientation;
    out.lfWeight = stored.lfWeight;
    out.lfItalic = stored.lfItalic;
    out.lfUnderline = stored.lfUnderline;
    out.lfStrikeOut = stored.lfStrikeOut;
    out.lfCharSet = stored.lfCharSet;
    out.lfOutPrecision = stored.lfOutPrecision;
    out.lfClipPrecision = stored.lfClipPrecision;
    out.lfQuality = stored.lfQuality;
    out.lfPitchAndFamily = stored.lfPitchAndFamily;
    if (!FaceToAnsi(stored.lfFaceName, out.lfFaceName)) return DMA_ERR_FAILED;
    // The caller's structure is filled only after the face name has converted, so a failure leaves
    // it as it was.
    std::memcpy(font, &out, sizeof(out));
    return DMA_OK;
  });
}

// Size must equal the size of LOGFONTA exactly; too large and too small have different errors.
TARN_EXPORT LONG DMA_SetLogFontData(DmaContext* ctx, WORD dmaId, const LOGFONTA* font, DWORD size) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    Resolved r;
    const LONG rc = ResolveLogFont(ctx, dmaId, &r);
    if (rc != DMA_OK) return rc;
    if (font == nullptr) return DMA_ERR_FAILED;
    if (size > kLogFontASize) return DMA_ERR_TOO_LONG;
    if (size < kLogFontASize) return DMA_ERR_BUFFER;  // never read past what the tool handed in
    LOGFONTA in;
    std::memcpy(&in, font, sizeof(in));
    LOGFONTW out;
    std::memset(&out, 0, sizeof(out));
    // The full 32-bit values are kept: heights and weights beyond 16 bits are real.
    out.lfHeight = in.lfHeight;
    out.lfWidth = in.lfWidth;
    out.lfEscapement = in.lfEscapement;
    out.lfOrientation = in.lfOrientation;
    out.lfWeight = in.lfWeight;
    out.lfItalic = in.lfItalic;
    out.lfUnderline = in.lfUnderline;
    out.lfStrikeOut = in.lfStrikeOut;
    out.lfCharSet = in.lfCharSet;
    out.lfOutPrecision = in.lfOutPrecision;
    out.lfClipPrecision = in.lfClipPrecision;
    out.lfQuality = in.lfQuality;
    out.lfPitchAndFamily = in.lfPitchAndFamily;
    // The name may fill all 32 bytes without a NUL, so the copy has one byte more and ends in one
    // before the conversion reads it.
    char face[LF_FACESIZE + 1] = {};
    std::memcpy(face, in.lfFaceName, strnlen(in.lfFaceName, LF_FACESIZE));
    GlobalPtr<WCHAR> wide;
    int wlen = 0;
    if (!dma_AnsiToWideAlloc(face, wide.out(), &wlen, CP_ACP)) return DMA_ERR_FAILED;
    // At most 31 units leave room for the NUL. A name of 32 single-byte characters is refused
    // here, whereas FaceToAnsi cuts an overlong name when reading.
    if (wlen > LF_FACESIZE - 1) return DMA_ERR_TOO_LONG;
    std::memcpy(out.lfFaceName, wide.get(), static_cast<std::size_t>(wlen) * sizeof(WCHAR));
    // For a log font too the holder carries an address, here of the local structure, which lives
    // until the call returns.
    const LOGFONTW* ptr = &out;
    BYTE holder[8] = {};
    std::memcpy(holder, &ptr, sizeof(ptr));
    if (dma_SetValue(r.fid, ctx->devmode, ctx->printerData, kTypeLogFont, static_cast<std::int32_t>(sizeof(out)),
                     holder) != kDmaOk)
      return DMA_ERR_FAILED;
    return DMA_OK;
  });
}

// On entry *count is the capacity of ids, on return the number of entries found. A null ids asks
// for the count alone and gets DMA_ERR_BUFFER with it.
TARN_EXPORT LONG DMA_EnumDMAID_ByTargetInfo(DmaContext* ctx, DWORD target, WORD* count, DmaIdInfo* ids) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || count == nullptr) return DMA_ERR_FAILED;
    const WORD capacity = *count;
    std::uint32_t n = 0;
    bool overflow = false;
    if (target == DMA_TARGET_ALL) {
      // Two nested tables, each with an end mark: a range with null rows ends the outer walk, a
      // row with id 0 the inner one.
      for (const FidRangeRow* range = dma_RangeTable(); range->rows != nullptr; ++range) {
        for (const FidItemRow* row = range->rows; row->id != 0; ++row) {
          if (!EnumAdd(static_cast<std::uint16_t>(row->id), row->type, ids, capacity, &n, &overflow))
            return DMA_ERR_FAILED;
        }
      }
    } else if (target >= DMA_KIND_STAMP && target <= DMA_KIND_FAXADDRESS) {
      // A single record kind lists just its own fields. The range test before this relies on the
      // kinds from stamp to fax address being consecutive numbers.
      std::size_t fields = 0;
      const DmaFieldRow* table = dma_RecordFields(target, &fields);
      for (std::size_t i = 0; i < fields; ++i) {
        if (!EnumAdd(table[i].fid, table[i].type, ids, capacity, &n, &overflow)) return DMA_ERR_FAILED;
      }
    } else {
      return DMA_ERR_BAD_KIND;
    }
    *count = static_cast<WORD>(n);
    // On overflow the first entries are filled and *count holds the full number, so the caller can
    // retry with a larger array.
    if (ids == nullptr || overflow) return DMA_ERR_BUFFER;
    return DMA_OK;
  });
}

TARN_EXPORT LONG DMA_QueryStructSize(DWORD kind) { return static_cast<LONG>(dma_RecordSize(kind)); }
