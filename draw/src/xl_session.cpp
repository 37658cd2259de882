// Session, page, comment, stream, image, font and text operators.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tarndraw/xl_writer.h"
#include "xl_out.h"

using xlw::Emit;
using xlw::XlOut;

namespace {

// Media sources the printer knows by name rather than by number.
struct MediaSourceName {
  // Compared with the low byte of the page's media source, after the kXlOmit test has passed.
  std::uint8_t value;
  const char* name;
};
// A source listed here goes out as text: 240 becomes a ubyte array holding the five letters TRAY5,
// where an unlisted source such as 7 is a plain ubyte. A new row needs no other change. If a value
// is listed twice, the first row wins.
constexpr MediaSourceName kMediaSourceNames[] = {{240, "TRAY5"}};

// A null answer tells xl_BeginPage to write the number itself.
const char* NamedMediaSource(std::uint8_t value) {
  for (const auto& row : kMediaSourceNames)
    if (row.value == value) return row.name;
  return nullptr;
}

// Keeps the low 8 bits only, so 0x0103 becomes 3. The page parameters are 16 bits wide to carry
// the kXlOmit marking, but are written as ubytes.
std::uint8_t Low(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

// A text as a ubyte array (without its NUL) → attribute.
void TextAttr(XlOut& o, const char* text, std::size_t length, std::uint8_t attr, bool longForm) {
  // The long form spends a uint16 on the count even when it is below 256: a 5-letter name has the
  // count bytes 05 00, where the short form has just 05. The count is cut to 16 bits but Bytes
  // gets the full length, so callers taking text from outside check its length first.
  if (longForm) o.ArrayHeaderLong(xltag::kUByteArray, static_cast<std::uint16_t>(length));
  else o.ArrayHeader(xltag::kUByteArray, static_cast<std::uint16_t>(length));
  o.Bytes(static_cast<std::uint32_t>(length), text);
  o.Attr(attr);
}

int NamedOperator(DriverPdev* pdev, const char* name, std::uint8_t op) {
  // The name must be a NUL-terminated string, never null. Its length is checked before Emit, so a
  // refused name writes nothing and does not even end an open image.
  std::size_t n = std::strlen(name);
  if (n > kXlMaxArrayEntries) return -1;
  return Emit(pdev, [&](XlOut& o) {
    TextAttr(o, name, n, xlattr::kStreamName, true);
    o.Op(op);
  });
}

// Names of font operators: the caller's bytes as a ubyte array → FontName.
bool FontNameFits(std::uint32_t nameLength) { return nameLength <= kXlMaxArrayEntries; }
// The cast to 16 bits relies on the caller having passed nameLength through FontNameFits.
void FontNameAttr(XlOut& o, std::uint32_t nameLength, const std::uint8_t* name) {
  o.UByteArray(static_cast<std::uint16_t>(nameLength), name);
  o.Attr(xlattr::kFontName);
}

// The name up to its first NUL, as the font cache holds it.
std::uint32_t CachedNameLength(std::uint32_t nameLength, const std::uint8_t* name) {
  // The length test keeps memchr away from a null name. With nameLength 8 and the bytes "Arial"
  // followed by three NULs the result is 5; without any NUL it is nameLength.
  const void* nul = nameLength ? std::memchr(name, 0, nameLength) : nullptr;
  return nul ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(nul) - name)
             : nameLength;
}

XlStateCache& Cache(DriverPdev* pdev) { return pdev->stateCache; }
// While this holds, the setters below write their operator even if the cached value is equal.
// xl_ResetFontState turns it on and a successful xl_Text turns it off.
bool Stale(DriverPdev* pdev) { return Cache(pdev).fontStateStale != 0; }

}  // namespace

int xl_BeginSession(DriverPdev* pdev, std::uint16_t unitsX, std::uint16_t unitsY,
                    std::uint8_t measure, std::uint8_t errorReport) {
  // The pattern of all operators here: each value is followed by the attribute that names it, and
  // the operator byte comes last, closing the list.
  return Emit(pdev, [&](XlOut& o) {
    o.UInt16Xy(unitsX, unitsY);
    o.Attr(xlattr::kUnitsPerMeasure);
    o.UByte(measure);
    o.Attr(xlattr::kMeasure);
    o.UByte(errorReport);
    o.Attr(xlattr::kErrorReport);
    o.Op(xlop::kBeginSession);
  });
}

int xl_EndSession(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kEndSession); }

int xl_OpenDataSource(DriverPdev* pdev, std::uint8_t sourceType, std::uint8_t dataOrg) {
  return Emit(pdev, [&](XlOut& o) {
    o.UByte(sourceType);
    o.Attr(xlattr::kSourceType);
    o.UByte(dataOrg);
    o.Attr(xlattr::kDataOrg);
    o.Op(xlop::kOpenDataSource);
  });
}

int xl_CloseDataSource(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kCloseDataSource); }

int xl_BeginPage(DriverPdev* pdev, std::uint16_t orientation, std::uint16_t mediaSource,
                 std::uint16_t mediaSize, float customWidth, float customHeight,
                 std::uint8_t customUnits, const char* mediaType,
                 std::uint16_t mediaDestination, std::uint16_t simplexMode,
                 std::uint16_t duplexMode, std::uint16_t duplexSide) {
  // A null media type counts as an empty one, and both leave the attribute out.
  std::size_t typeLength = mediaType ? std::strlen(mediaType) : 0;
  if (typeLength > kXlMaxArrayEntries) return -1;
  // This is a bit test, not a comparison, so a parameter with any kXlOmit bit set is left out
  // whatever its other bits hold.
  auto given = [](std::uint16_t v) { return (v & kXlOmit) == 0; };
  return Emit(pdev, [&](XlOut& o) {
    o.UByte(Low(orientation));
    o.Attr(xlattr::kOrientation);
    if (given(mediaSource)) {
      if (const char* name = NamedMediaSource(Low(mediaSource)))
        TextAttr(o, name, std::strlen(name), xlattr::kMediaSource, false);
      else {
        o.UByte(Low(mediaSource));
        o.Attr(xlattr::kMediaSource);
      }
    }
    // Exactly one form of the size is written. The custom width, height and units are used only
    // when mediaSize is omitted and are ignored otherwise.
    if (!given(mediaSize)) {
      o.Real32Xy(customWidth, customHeight);
      o.Attr(xlattr::kCustomMediaSize);
      o.UByte(customUnits);
      o.Attr(xlattr::kCustomMediaSizeUnits);
    } else {
      o.UByte(Low(mediaSize));
      o.Attr(xlattr::kMediaSize);
    }
    if (typeLength != 0) TextAttr(o, mediaType, typeLength, xlattr::kMediaType, false);
    if (given(mediaDestination)) {
      o.UByte(Low(mediaDestination));
      o.Attr(xlattr::kMediaDestination);
    }
    // Simplex and duplex are tested independently, so the caller chooses one by marking the other
    // with kXlOmit.
    if (given(simplexMode)) {
      o.UByte(Low(simplexMode));
      o.Attr(xlattr::kSimplexPageMode);
    }
    if (given(duplexMode)) {
      o.UByte(Low(duplexMode));
      o.Attr(xlattr::kDuplexPageMode);
      // The side only matters together with a duplex mode; given without one, it is dropped.
      if (given(duplexSide)) {
        o.UByte(Low(duplexSide));
        o.Attr(xlattr::kDuplexPageSide);
      }
    }
    o.Op(xlop::kBeginPage);
  });
}

int xl_EndPage(DriverPdev* pdev, std::uint16_t copies) {
  return Emit(pdev, [&](XlOut& o) {
    // Zero copies means the attribute is left out, not that a count of 0 is sent.
    if (copies != 0) {
      o.UInt16(copies);
      o.Attr(xlattr::kPageCopies);
    }
    o.Op(xlop::kEndPage);
  });
}

int xl_Comment(DriverPdev* pdev, const char* text) {
  // Empty text is still a comment: the array header goes out with count 0 and Bytes adds nothing.
  std::size_t n = std::strlen(text);
  if (n > kXlMaxArrayEntries) return -1;
  return Emit(pdev, [&](XlOut& o) {
    TextAttr(o, text, n, xlattr::kCommentData, false);
    o.Op(xlop::kComment);
  });
}

int xl_CommentPageColour(DriverPdev* pdev, std::uint32_t value) {
  char text[16];
  // Low limits the number to 0..255, so the text is at most 8 characters and fits the buffer. A
  // value of 7 gives "QVPC=07", and 258 gives "QVPC=02".
  std::snprintf(text, sizeof text, "QVPC=%02d", Low(value));
  return xl_Comment(pdev, text);
}

int xl_CommentSheetHints(DriverPdev* pdev, std::uint32_t a, std::uint32_t b) {
  char text[16];
  // The first value takes the two lowest bits and the second starts at bit 2: a = 1 and b = 2 give
  // 1 | 8, or "QVSR=09". They stay apart only while a is 0..3, and Low drops what b has above 63.
  std::snprintf(text, sizeof text, "QVSR=%02d", Low(a | (b << 2)));
  return xl_Comment(pdev, text);
}

int xl_CommentBlankPage(DriverPdev* pdev) { return xl_Comment(pdev, "QVCC=00"); }

int xl_PushGS(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kPushGS); }
int xl_PopGS(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kPopGS); }

int xl_BeginStream(DriverPdev* pdev, const char* name) {
  return NamedOperator(pdev, name, xlop::kBeginStream);
}

int xl_ReadStream(DriverPdev* pdev, std::uint32_t length) {
  // Only announces the length, as an attribute ahead of the operator. Unlike the font and
  // character reads below, it adds no data bytes.
  return Emit(pdev, [&](XlOut& o) {
    o.UInt32(length);
    o.Attr(xlattr::kStreamDataLength);
    o.Op(xlop::kReadStream);
  });
}

int xl_EndStream(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kEndStream); }

int xl_ExecStream(DriverPdev* pdev, const char* name) {
  return NamedOperator(pdev, name, xlop::kExecStream);
}

// --- images -------------------------------------------------------------------

int xl_BeginImage(DriverPdev* pdev, std::uint8_t colorMapping, std::uint8_t colorDepth,
                  std::uint16_t sourceWidth, std::uint16_t sourceHeight,
                  std::uint16_t destinationWidth, std::uint16_t destinationHeight) {
  // Emit first ends an image left open by an earlier call, so the new one never starts inside it.
  return Emit(pdev, [&](XlOut& o) {
    xlw::RasterSizeAttrs(o, colorMapping, colorDepth, sourceWidth, sourceHeight,
                         destinationWidth, destinationHeight);
    o.Op(xlop::kBeginImage);
  });
}

namespace xlw {
// Appends to the caller's XlOut without flushing, so these attributes and the operator after them
// form one piece. Sizes use uint16 even when small; a destination of 300 by 200 is the pair 2C 01,
// C8 00.
void RasterSizeAttrs(XlOut& o, std::uint8_t colorMapping, std::uint8_t colorDepth,
                     std::uint16_t sourceWidth, std::uint16_t sourceHeight,
                     std::uint16_t destinationWidth, std::uint16_t destinationHeight) {
  o.UByte(colorMapping);
  o.Attr(xlattr::kColorMapping);
  o.UByte(colorDepth);
  o.Attr(xlattr::kColorDepth);
  o.UInt16(sourceWidth);
  o.Attr(xlattr::kSourceWidth);
  o.UInt16(sourceHeight);
  o.Attr(xlattr::kSourceHeight);
  o.UInt16Xy(destinationWidth, destinationHeight);
  o.Attr(xlattr::kDestinationSize);
}

void ReadBlockHeader(XlOut& o, std::uint8_t op, std::uint16_t startLine, std::uint16_t blockHeight,
                     std::uint8_t compression, std::uint8_t padBytes, std::uint32_t dataLength) {
  o.UInt16(startLine);
  o.Attr(xlattr::kStartLine);
  o.UInt16(blockHeight);
  o.Attr(xlattr::kBlockHeight);
  o.UByte(compression);
  o.Attr(xlattr::kCompressMode);
  // 4 is the printer's default row padding; 0 means none was asked for.
  if (padBytes != 0 && padBytes != 4) {
    o.UByte(padBytes);
    o.Attr(xlattr::kPadBytesMultiple);
  }
  o.Op(op);
  // The length must stay last, because the block's rows follow it directly in the stream. It takes
  // one byte up to 255 and four from 256 on, plus its tag.
  o.DataLength(dataLength);
}
}  // namespace xlw

int xl_ReadImageHeader(DriverPdev* pdev, std::uint16_t startLine, std::uint16_t blockHeight,
                       std::uint8_t compression, std::uint8_t padBytes,
                       std::uint32_t dataLength) {
  // Writes no pixel data. The caller has to follow with exactly dataLength bytes before any other
  // operator, or that operator would be read as part of the image.
  return Emit(pdev, [&](XlOut& o) {
    xlw::ReadBlockHeader(o, xlop::kReadImage, startLine, blockHeight, compression, padBytes,
                         dataLength);
  });
}

int xl_EndImage(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kEndImage); }

// --- fonts and text -------------------------------------------------------------

int xl_BeginFontHeader(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name) {
  if (!FontNameFits(nameLength)) return -1;
  return Emit(pdev, [&](XlOut& o) {
    FontNameAttr(o, nameLength, name);
    o.UByte(0);  // FontFormat 0, the only format there is
    o.Attr(xlattr::kFontFormat);
    o.Op(xlop::kBeginFontHeader);
  });
}

int xl_ReadFontHeader(DriverPdev* pdev, std::uint16_t length, const std::uint8_t* bytes) {
  return Emit(pdev, [&](XlOut& o) {
    // The length goes out twice, as this attribute and again in front of the data. For 300 bytes
    // that is 2C 01 here and 2C 01 00 00 there. Such a block exceeds the 256-byte token buffer, so
    // Bytes flushes the tokens before it and then writes the block directly.
    o.UInt16(length);
    o.Attr(xlattr::kFontHeaderLength);
    o.Op(xlop::kReadFontHeader);
    o.EmbeddedData(length, bytes);
  });
}

int xl_EndFontHeader(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kEndFontHeader); }

int xl_BeginChar(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name) {
  if (!FontNameFits(nameLength)) return -1;
  return Emit(pdev, [&](XlOut& o) {
    FontNameAttr(o, nameLength, name);
    o.Op(xlop::kBeginChar);
  });
}

int xl_ReadChar(DriverPdev* pdev, std::uint16_t charCode, std::uint32_t length,
                const std::uint8_t* bytes) {
  return Emit(pdev, [&](XlOut& o) {
    o.UInt16(charCode);
    o.Attr(xlattr::kCharCode);
    // Always a full uint32, whereas EmbeddedData shortens its own length: 100 bytes give 64 00 00
    // 00 here but a single 64 after the operator.
    o.UInt32(length);
    o.Attr(xlattr::kCharDataSize);
    o.Op(xlop::kReadChar);
    o.EmbeddedData(length, bytes);
  });
}

int xl_EndChar(DriverPdev* pdev) { return xl_PutByte(pdev, xlop::kEndChar); }

int xl_RemoveFont(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name) {
  if (!FontNameFits(nameLength)) return -1;
  return Emit(pdev, [&](XlOut& o) {
    FontNameAttr(o, nameLength, name);
    o.Op(xlop::kRemoveFont);
  });
}

int xl_SetFont(DriverPdev* pdev, std::uint32_t nameLength, const std::uint8_t* name, float size,
               std::uint16_t symbolSet) {
  if (!FontNameFits(nameLength)) return -1;
  XlStateCache& c = Cache(pdev);
  // Comparison and cache use the name up to its first NUL; the operator still sends all nameLength
  // bytes.
  std::uint32_t n = CachedNameLength(nameLength, name);
  // The size test comes first so that fontName[n] stays inside the array. The NUL test rejects a
  // mere prefix: with "ArialBold" held, "Arial" matches in its 5 bytes but is followed by B.
  bool nameHeld = n < kXlFontNameSize && xlw::SameBytes(c.fontName, name, n) &&
                  c.fontName[n] == '\0';
  if (!Stale(pdev) && nameHeld && c.charSize == size &&
      c.symbolSet == static_cast<std::int16_t>(symbolSet))
    return 0;
  // One place is reserved for the NUL, so at most kXlFontNameSize - 1 bytes are kept.
  std::uint32_t kept = n < kXlFontNameSize ? n : kXlFontNameSize - 1;
  xlw::CopyBytes(c.fontName, name, kept);
  c.fontName[kept] = '\0';
  // A name too long to hold must never match: its cut-off copy could equal a
  // shorter name, so the size is recorded as a value nothing equals.
  c.charSize = kept == n ? size : std::nanf("");
  // Stored with the same cast as in the comparison above, so a set over 32767 still matches: 40000
  // is -25536 on both sides.
  c.symbolSet = static_cast<std::int16_t>(symbolSet);
  return Emit(pdev, [&](XlOut& o) {
    FontNameAttr(o, nameLength, name);
    o.Real32(size);
    o.Attr(xlattr::kCharSize);
    o.UInt16(symbolSet);
    o.Attr(xlattr::kSymbolSet);
    o.Op(xlop::kSetFont);
  });
}

namespace {
// Works on an open XlOut so that CharPair can append it to its own write. A negative angle keeps
// its bit pattern in the uint16: -90 goes out as A6 FF.
void CharAngle(XlOut& o, std::int16_t angle) {
  o.UInt16(static_cast<std::uint16_t>(angle));
  o.Attr(xlattr::kCharAngle);
  o.Op(xlop::kSetCharAngle);
}

// SetCharScale and SetCharShear: the pair, then (unless the font state is
// stale) the held angle again.
int CharPair(DriverPdev* pdev, float (&held)[2], float sx, float sy, std::uint8_t attr,
             std::uint8_t op) {
  // held refers to the cached scale or shear itself, so the assignments below update the cache.
  if (!Stale(pdev) && held[0] == sx && held[1] == sy) return 0;
  held[0] = sx;
  held[1] = sy;
  return Emit(pdev, [&](XlOut& o) {
    o.Real32Xy(sx, sy);
    o.Attr(attr);
    o.Op(op);
    // The angle is the last one cached, or 0 after a reset. After a reset, a first scale goes out
    // alone; once a text has succeeded, a changed scale is followed by SetCharAngle in the same
    // write.
    if (!Stale(pdev)) CharAngle(o, Cache(pdev).charAngle);
  });
}
}  // namespace

int xl_SetCharAngle(DriverPdev* pdev, std::int16_t angle) {
  XlStateCache& c = Cache(pdev);
  // After a reset the cached angle is 0, yet an angle of 0 is still written, because the stale
  // flag overrules the match.
  if (!Stale(pdev) && c.charAngle == angle) return 0;
  c.charAngle = angle;
  return Emit(pdev, [&](XlOut& o) { CharAngle(o, angle); });
}

int xl_SetCharScale(DriverPdev* pdev, float sx, float sy) {
  return CharPair(pdev, Cache(pdev).charScale, sx, sy, xlattr::kCharScale, xlop::kSetCharScale);
}

int xl_SetCharShear(DriverPdev* pdev, float sx, float sy) {
  return CharPair(pdev, Cache(pdev).charShear, sx, sy, xlattr::kCharShear, xlop::kSetCharShear);
}

int xl_SetCharBoldValue(DriverPdev* pdev, float value) {
  XlStateCache& c = Cache(pdev);
  // The floats are compared exactly, and a NaN never matches, so it is written on each call.
  if (!Stale(pdev) && c.charBoldValue == value) return 0;
  c.charBoldValue = value;
  return Emit(pdev, [&](XlOut& o) {
    o.Real32(value);
    o.Attr(xlattr::kCharBoldValue);
    o.Op(xlop::kSetCharBoldValue);
  });
}

int xl_SetCharSubMode(DriverPdev* pdev, std::uint32_t length, const std::uint8_t* modes) {
  if (length > kXlMaxArrayEntries) return -1;
  XlStateCache& c = Cache(pdev);
  // The length test guards modes[0]. An empty array has no first entry to compare or store, so its
  // operator is always written and the cached mode stays.
  if (!Stale(pdev) && length != 0 && c.charSubMode == modes[0]) return 0;
  if (length != 0) c.charSubMode = modes[0];
  return Emit(pdev, [&](XlOut& o) {
    o.UByteArray(static_cast<std::uint16_t>(length), modes);
    o.Attr(xlattr::kCharSubModeArray);
    o.Op(xlop::kSetCharSubMode);
  });
}

int xl_SetCharAttributes(DriverPdev* pdev, std::uint8_t writingMode) {
  XlStateCache& c = Cache(pdev);
  if (!Stale(pdev) && c.writingMode == writingMode) return 0;
  c.writingMode = writingMode;
  return Emit(pdev, [&](XlOut& o) {
    o.UByte(writingMode);
    o.Attr(xlattr::kWritingMode);
    o.Op(xlop::kSetCharAttributes);
  });
}

int xl_Text(DriverPdev* pdev, std::uint32_t count, const std::uint16_t* codes, bool hasX,
            bool hasY, const std::int16_t* xSpacing, const std::int16_t* ySpacing) {
  if (count > kXlMaxArrayEntries) return -1;
  auto n = static_cast<std::uint16_t>(count);
  // hasX and hasY decide whether a spacing array is read, not the pointers. A flagged array must
  // hold count entries, one for each code.
  int rc = Emit(pdev, [&](XlOut& o) {
    o.UInt16Array(n, codes);
    o.Attr(xlattr::kTextData);
    if (hasX) {
      o.SInt16Array(n, xSpacing);
      o.Attr(xlattr::kXSpacingData);
    }
    if (hasY) {
      o.SInt16Array(n, ySpacing);
      o.Attr(xlattr::kYSpacingData);
    }
    o.Op(xlop::kText);
  });
  // Only a text that was written ends the stale state. If it fails, later setters keep writing
  // their values instead of trusting the cache.
  if (rc == 0) Cache(pdev).fontStateStale = 0;
  return rc;
}

int xl_ResetFontState(DriverPdev* pdev) {
  XlStateCache& c = Cache(pdev);
  // Nothing is written here, hence the constant 0. The flag has to go with the defaults below:
  // without it, setting a value equal to its default would be skipped.
  c.fontStateStale = 1;
  c.charScale[0] = c.charScale[1] = 1.0f;
  // Copies the constant's whole size, so it must never be larger than fontName.
  std::memcpy(c.fontName, kXlNoFontName, sizeof kXlNoFontName);
  c.charAngle = 0;
  c.charShear[0] = c.charShear[1] = 0.0f;
  c.charBoldValue = 0.0f;
  c.charSubMode = 0;
  c.writingMode = 0;
  c.charSize = 0.0f;
  c.symbolSet = 0;
  return 0;
}
