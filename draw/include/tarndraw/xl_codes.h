// PCL XL protocol numbers: data-type tags, operator tags, attribute
// identifiers and enumeration values. This header is the one home of every
// protocol number the writer emits; the stream decoder keeps its own copy, so
// that a wrong number on either side shows up in the other.
#pragma once

#include <cstdint>

namespace xltag {
// Values: tag byte, then the payload (little-endian under the binding we use).
inline constexpr std::uint8_t kUByte = 0xC0;
// A 16-bit value takes two payload bytes, low byte first: 600 (0x0258) goes out as C1 58 02.
inline constexpr std::uint8_t kUInt16 = 0xC1;
inline constexpr std::uint8_t kUInt32 = 0xC2;
inline constexpr std::uint8_t kSInt16 = 0xC3;
inline constexpr std::uint8_t kSInt32 = 0xC4;
// The payload is the four bytes of an IEEE single, low byte first: 1.0 goes out as C5 00 00 80 3F.
inline constexpr std::uint8_t kReal32 = 0xC5;
// An array carries its own length between the tag and the elements, itself a tagged integer: five
// bytes of data start C8 C1 05 00.
inline constexpr std::uint8_t kUByteArray = 0xC8;
// The length of an array counts elements, not bytes: three 16-bit elements are announced as C9 C1
// 03 00 and followed by six bytes.
inline constexpr std::uint8_t kUInt16Array = 0xC9;
inline constexpr std::uint8_t kUInt32Array = 0xCA;
inline constexpr std::uint8_t kSInt16Array = 0xCB;
inline constexpr std::uint8_t kSInt32Array = 0xCC;
inline constexpr std::uint8_t kReal32Array = 0xCD;
// The pair tags are the scalar tags plus 0x10 (0xC0 becomes 0xD0). One tag covers both values, x
// before y, so the point (600, 300) as 16-bit values is D1 58 02 2C 01.
inline constexpr std::uint8_t kUByteXy = 0xD0;
inline constexpr std::uint8_t kUInt16Xy = 0xD1;
inline constexpr std::uint8_t kUInt32Xy = 0xD2;
inline constexpr std::uint8_t kSInt16Xy = 0xD3;
inline constexpr std::uint8_t kSInt32Xy = 0xD4;
inline constexpr std::uint8_t kReal32Xy = 0xD5;
// The box tags are the scalar tags plus 0x20. Four values follow the one tag, the two corners as
// x1, y1, x2, y2; a 16-bit box therefore has eight payload bytes.
inline constexpr std::uint8_t kUByteBox = 0xE0;
inline constexpr std::uint8_t kUInt16Box = 0xE1;
inline constexpr std::uint8_t kUInt32Box = 0xE2;
inline constexpr std::uint8_t kSInt16Box = 0xE3;
inline constexpr std::uint8_t kSInt32Box = 0xE4;
inline constexpr std::uint8_t kReal32Box = 0xE5;
// Attribute identifiers and embedded data lengths.
inline constexpr std::uint8_t kAttrUByte = 0xF8;
// This form takes a two-byte identifier. The identifiers in xlattr all fit in one byte (the
// highest is 177), so kAttrUByte is enough for them.
inline constexpr std::uint8_t kAttrUInt16 = 0xF9;
// The length counts the bytes of raw data that follow the operator: 300 bytes are announced as FA
// 2C 01 00 00. A wrong count makes the reader take data for tags, or tags for data, from there on.
inline constexpr std::uint8_t kDataLength = 0xFA;      // then a uint32 length
// The short form reaches 255 bytes at most; longer data needs kDataLength.
inline constexpr std::uint8_t kDataLengthByte = 0xFB;  // then a ubyte length
}  // namespace xltag

namespace xlop {
// Operators are postfix: each attribute is sent as value, then identifier, and the operator comes
// last. Choosing RGB is C0 02 F8 03 6A: ubyte 2 (xlenum::kRGB), attribute 3 (xlattr::kColorSpace),
// then kSetColorSpace.
inline constexpr std::uint8_t kBeginSession = 0x41;
inline constexpr std::uint8_t kEndSession = 0x42;
inline constexpr std::uint8_t kBeginPage = 0x43;
inline constexpr std::uint8_t kEndPage = 0x44;
inline constexpr std::uint8_t kComment = 0x47;
// The data source is opened inside the session, and before any operator that brings embedded data;
// it is closed again before kEndSession.
inline constexpr std::uint8_t kOpenDataSource = 0x48;
inline constexpr std::uint8_t kCloseDataSource = 0x49;
// A font header is sent as begin, one or more reads with embedded data, then end. The characters
// of the font follow in the same three-step pattern with kBeginChar, kReadChar and kEndChar.
inline constexpr std::uint8_t kBeginFontHeader = 0x4F;
inline constexpr std::uint8_t kReadFontHeader = 0x50;
inline constexpr std::uint8_t kEndFontHeader = 0x51;
inline constexpr std::uint8_t kBeginChar = 0x52;
inline constexpr std::uint8_t kReadChar = 0x53;
inline constexpr std::uint8_t kEndChar = 0x54;
inline constexpr std::uint8_t kRemoveFont = 0x55;
inline constexpr std::uint8_t kSetCharAttributes = 0x56;
inline constexpr std::uint8_t kBeginStream = 0x5B;
inline constexpr std::uint8_t kReadStream = 0x5C;
inline constexpr std::uint8_t kEndStream = 0x5D;
inline constexpr std::uint8_t kExecStream = 0x5E;
inline constexpr std::uint8_t kRemoveStream = 0x5F;
// Pop has the lower number of the two. Pops and pushes must balance, since a pop brings back the
// whole graphics state saved by the matching push, clip, pen and brush included.
inline constexpr std::uint8_t kPopGS = 0x60;
inline constexpr std::uint8_t kPushGS = 0x61;
// This operator takes its clip from the current path, so the path has to be built first;
// kSetClipRectangle brings its own box instead.
inline constexpr std::uint8_t kSetClipReplace = 0x62;
inline constexpr std::uint8_t kSetBrushSource = 0x63;
inline constexpr std::uint8_t kSetCharAngle = 0x64;
inline constexpr std::uint8_t kSetCharScale = 0x65;
inline constexpr std::uint8_t kSetCharShear = 0x66;
inline constexpr std::uint8_t kSetClipIntersect = 0x67;
inline constexpr std::uint8_t kSetClipRectangle = 0x68;
inline constexpr std::uint8_t kSetClipToPage = 0x69;
inline constexpr std::uint8_t kSetColorSpace = 0x6A;
inline constexpr std::uint8_t kSetCursor = 0x6B;
inline constexpr std::uint8_t kSetCursorRel = 0x6C;
inline constexpr std::uint8_t kSetHalftoneMethod = 0x6D;
inline constexpr std::uint8_t kSetFillMode = 0x6E;
inline constexpr std::uint8_t kSetFont = 0x6F;
inline constexpr std::uint8_t kSetLineDash = 0x70;
inline constexpr std::uint8_t kSetLineCap = 0x71;
inline constexpr std::uint8_t kSetLineJoin = 0x72;
inline constexpr std::uint8_t kSetMiterLimit = 0x73;
inline constexpr std::uint8_t kSetPageDefaultCTM = 0x74;
inline constexpr std::uint8_t kSetPageOrigin = 0x75;
inline constexpr std::uint8_t kSetPageRotation = 0x76;
inline constexpr std::uint8_t kSetPageScale = 0x77;
inline constexpr std::uint8_t kSetPaintTxMode = 0x78;
inline constexpr std::uint8_t kSetPenSource = 0x79;
inline constexpr std::uint8_t kSetPenWidth = 0x7A;
inline constexpr std::uint8_t kSetROP = 0x7B;
inline constexpr std::uint8_t kSetSourceTxMode = 0x7C;
inline constexpr std::uint8_t kSetCharBoldValue = 0x7D;
inline constexpr std::uint8_t kSetClipMode = 0x7F;
// Works in the opposite direction to the clip operators: the current clip becomes the current
// path, replacing a path under construction.
inline constexpr std::uint8_t kSetPathToClip = 0x80;
inline constexpr std::uint8_t kSetCharSubMode = 0x81;
inline constexpr std::uint8_t kCloseSubPath = 0x84;
// The path operators only add to the current path, and nothing is marked until kPaintPath. Without
// a new path first, the next figure would be joined to the points already collected.
inline constexpr std::uint8_t kNewPath = 0x85;
inline constexpr std::uint8_t kPaintPath = 0x86;
inline constexpr std::uint8_t kArcPath = 0x91;
inline constexpr std::uint8_t kBezierPath = 0x93;
// In the Rel variants the points are offsets from the preceding position rather than page
// coordinates, which lets small steps fit in signed bytes.
inline constexpr std::uint8_t kBezierRelPath = 0x95;
// The plain shape operators paint at once with the current pen and brush; their Path twins (here
// kChordPath) only add the outline to the current path.
inline constexpr std::uint8_t kChord = 0x96;
inline constexpr std::uint8_t kChordPath = 0x97;
inline constexpr std::uint8_t kEllipse = 0x98;
inline constexpr std::uint8_t kEllipsePath = 0x99;
inline constexpr std::uint8_t kLinePath = 0x9B;
inline constexpr std::uint8_t kLineRelPath = 0x9D;
inline constexpr std::uint8_t kPie = 0x9E;
inline constexpr std::uint8_t kPiePath = 0x9F;
inline constexpr std::uint8_t kRectangle = 0xA0;
inline constexpr std::uint8_t kRectanglePath = 0xA1;
inline constexpr std::uint8_t kRoundRectangle = 0xA2;
inline constexpr std::uint8_t kRoundRectanglePath = 0xA3;
inline constexpr std::uint8_t kText = 0xA8;
inline constexpr std::uint8_t kTextPath = 0xA9;
// An image is described once here, then its rows arrive in one or more kReadImage blocks, each
// naming its first row and row count (xlattr::kStartLine, xlattr::kBlockHeight), and kEndImage
// closes it.
inline constexpr std::uint8_t kBeginImage = 0xB0;
inline constexpr std::uint8_t kReadImage = 0xB1;
inline constexpr std::uint8_t kEndImage = 0xB2;
inline constexpr std::uint8_t kBeginRastPattern = 0xB3;
inline constexpr std::uint8_t kReadRastPattern = 0xB4;
inline constexpr std::uint8_t kEndRastPattern = 0xB5;
// The begin, read, end numbering of the image and pattern operators does not continue here: the
// end is 0xB8, not the next or second next number in a run of reads, and the rows use 0xB9.
inline constexpr std::uint8_t kBeginScan = 0xB6;
inline constexpr std::uint8_t kEndScan = 0xB8;
inline constexpr std::uint8_t kScanLineRel = 0xB9;
// The highest operator in this list, one below the first data-type tag (0xC0). Since the ranges do
// not overlap, a reader can tell an operator from a value by its first byte.
inline constexpr std::uint8_t kPassThrough = 0xBF;
}  // namespace xlop

namespace xlattr {
// Attribute identifiers are a number space of their own, told apart only by the attribute tag
// before them: kBoundingBox is 66, the same byte (0x42) as xlop::kEndSession.
inline constexpr std::uint8_t kPaletteDepth = 2;
inline constexpr std::uint8_t kColorSpace = 3;
inline constexpr std::uint8_t kNullBrush = 4;
inline constexpr std::uint8_t kNullPen = 5;
inline constexpr std::uint8_t kPaletteData = 6;
// Selects a pattern by the number it was given through kPatternDefineID, so the definition has to
// come first and still be alive (see kPatternPersistence).
inline constexpr std::uint8_t kPatternSelectID = 8;
inline constexpr std::uint8_t kGrayLevel = 9;
inline constexpr std::uint8_t kLightness = 10;
// The colour is an array of components in the current colour space. A red brush in 8-bit RGB is C8
// C1 03 00 FF 00 00 F8 0B 63, ending with xlop::kSetBrushSource.
inline constexpr std::uint8_t kRGBColor = 11;
inline constexpr std::uint8_t kPatternOrigin = 12;
inline constexpr std::uint8_t kNewDestinationSize = 13;
inline constexpr std::uint8_t kPrimaryArray = 14;
inline constexpr std::uint8_t kPrimaryDepth = 15;
inline constexpr std::uint8_t kSaturation = 16;
inline constexpr std::uint8_t kColorimetricColorSpace = 17;
inline constexpr std::uint8_t kXYChromaticities = 18;
inline constexpr std::uint8_t kWhiteReferencePoint = 19;
inline constexpr std::uint8_t kCRGBMinMax = 20;
inline constexpr std::uint8_t kGammaGain = 21;
inline constexpr std::uint8_t kAllObjectTypes = 29;
inline constexpr std::uint8_t kTextObjects = 30;
inline constexpr std::uint8_t kVectorObjects = 31;
inline constexpr std::uint8_t kRasterObjects = 32;
inline constexpr std::uint8_t kDeviceMatrix = 33;
inline constexpr std::uint8_t kDitherMatrixDataType = 34;
inline constexpr std::uint8_t kDitherOrigin = 35;
inline constexpr std::uint8_t kMediaDestination = 36;
inline constexpr std::uint8_t kMediaSize = 37;
inline constexpr std::uint8_t kMediaSource = 38;
inline constexpr std::uint8_t kMediaType = 39;
inline constexpr std::uint8_t kOrientation = 40;
inline constexpr std::uint8_t kPageAngle = 41;
inline constexpr std::uint8_t kPageOrigin = 42;
inline constexpr std::uint8_t kPageScale = 43;
inline constexpr std::uint8_t kROP3 = 44;
inline constexpr std::uint8_t kTxMode = 45;
inline constexpr std::uint8_t kCustomMediaSize = 47;
// Gives the unit of kCustomMediaSize as one of the Measure values: a 210 x 297 mm sheet is 210,
// 297 with kMillimeter, but 2100, 2970 with kTenthsOfAMillimeter.
inline constexpr std::uint8_t kCustomMediaSizeUnits = 48;
inline constexpr std::uint8_t kPageCopies = 49;
inline constexpr std::uint8_t kDitherMatrixSize = 50;
inline constexpr std::uint8_t kDitherMatrixDepth = 51;
inline constexpr std::uint8_t kSimplexPageMode = 52;
inline constexpr std::uint8_t kDuplexPageMode = 53;
inline constexpr std::uint8_t kDuplexPageSide = 54;
inline constexpr std::uint8_t kArcDirection = 65;
inline constexpr std::uint8_t kBoundingBox = 66;
inline constexpr std::uint8_t kDashOffset = 67;
inline constexpr std::uint8_t kEllipseDimension = 68;
inline constexpr std::uint8_t kEndPoint = 69;
inline constexpr std::uint8_t kFillMode = 70;
inline constexpr std::uint8_t kLineCapStyle = 71;
inline constexpr std::uint8_t kLineJoinStyle = 72;
inline constexpr std::uint8_t kMiterLength = 73;
inline constexpr std::uint8_t kLineDashStyle = 74;
inline constexpr std::uint8_t kPenWidth = 75;
inline constexpr std::uint8_t kPoint = 76;
// The coordinates travel as embedded data, so this count, the point type and the data length must
// agree: 10 points of 16-bit values take 10 * 2 * 2 = 40 bytes, and 20 as signed bytes.
inline constexpr std::uint8_t kNumberOfPoints = 77;
inline constexpr std::uint8_t kSolidLine = 78;
inline constexpr std::uint8_t kStartPoint = 79;
inline constexpr std::uint8_t kPointType = 80;
inline constexpr std::uint8_t kControlPoint1 = 81;
inline constexpr std::uint8_t kControlPoint2 = 82;
inline constexpr std::uint8_t kClipRegion = 83;
inline constexpr std::uint8_t kClipMode = 84;
inline constexpr std::uint8_t kColorDepth = 98;
inline constexpr std::uint8_t kBlockHeight = 99;
inline constexpr std::uint8_t kColorMapping = 100;
inline constexpr std::uint8_t kCompressMode = 101;
inline constexpr std::uint8_t kDestinationBox = 102;
inline constexpr std::uint8_t kDestinationSize = 103;
inline constexpr std::uint8_t kPatternPersistence = 104;
inline constexpr std::uint8_t kPatternDefineID = 105;
inline constexpr std::uint8_t kSourceHeight = 107;
inline constexpr std::uint8_t kSourceWidth = 108;
inline constexpr std::uint8_t kStartLine = 109;
// Rows of image data are padded to a multiple of this many bytes: with 4, a row of 10 RGB pixels
// (30 bytes) takes 32. The block's data length has to include the padding.
inline constexpr std::uint8_t kPadBytesMultiple = 110;
inline constexpr std::uint8_t kBlockByteLength = 111;
inline constexpr std::uint8_t kNumberOfScanLines = 115;
inline constexpr std::uint8_t kColorTreatment = 120;
inline constexpr std::uint8_t kCommentData = 129;
inline constexpr std::uint8_t kDataOrg = 130;
inline constexpr std::uint8_t kMeasure = 134;
inline constexpr std::uint8_t kSourceType = 136;
// Together with kMeasure this fixes the size of a user unit: 600 units per kInch makes a
// coordinate of 300 half an inch.
inline constexpr std::uint8_t kUnitsPerMeasure = 137;
inline constexpr std::uint8_t kStreamName = 139;
inline constexpr std::uint8_t kStreamDataLength = 140;
inline constexpr std::uint8_t kPCLSelectFont = 141;
inline constexpr std::uint8_t kErrorReport = 143;
inline constexpr std::uint8_t kVUExtension = 145;
inline constexpr std::uint8_t kVUDataLength = 146;
// The six generic attributes are numbered in a row, so number n is 146 + n; 146 itself is
// kVUDataLength.
inline constexpr std::uint8_t kVUAttr1 = 147;
inline constexpr std::uint8_t kVUAttr2 = 148;
inline constexpr std::uint8_t kVUAttr3 = 149;
inline constexpr std::uint8_t kVUAttr4 = 150;
inline constexpr std::uint8_t kVUAttr5 = 151;
inline constexpr std::uint8_t kVUAttr6 = 152;
inline constexpr std::uint8_t kCharAngle = 161;
inline constexpr std::uint8_t kCharCode = 162;
inline constexpr std::uint8_t kCharDataSize = 163;
inline constexpr std::uint8_t kCharScale = 164;
inline constexpr std::uint8_t kCharShear = 165;
inline constexpr std::uint8_t kCharSize = 166;
inline constexpr std::uint8_t kFontHeaderLength = 167;
inline constexpr std::uint8_t kFontName = 168;
inline constexpr std::uint8_t kFontFormat = 169;
inline constexpr std::uint8_t kSymbolSet = 170;
inline constexpr std::uint8_t kTextData = 171;
inline constexpr std::uint8_t kCharSubModeArray = 172;
inline constexpr std::uint8_t kWritingMode = 173;
// Holds one advance per character of kTextData, so the two arrays must have the same number of
// elements.
inline constexpr std::uint8_t kXSpacingData = 175;
inline constexpr std::uint8_t kYSpacingData = 176;
inline constexpr std::uint8_t kCharBoldValue = 177;
}  // namespace xlattr

// Enumeration values of attributes.
namespace xlenum {
// Stream header binding characters.
inline constexpr char kBindingBinaryHighByteFirst = '(';
// This character opens the stream header and sets the byte order of tagged values. The order
// inside embedded data is declared separately, by DataOrg (kBinaryLowByteFirst).
inline constexpr char kBindingBinaryLowByteFirst = ')';
inline constexpr char kBindingAscii = '\'';

inline constexpr std::uint8_t kArcClockWise = 0, kArcCounterClockWise = 1;
inline constexpr std::uint8_t kNoSubstitution = 0, kVerticalSubstitution = 1;
// GDI numbers its fill modes differently and they need translating: ALTERNATE (1) is kEvenOdd, and
// WINDING (2) is kNonZeroWinding (0).
inline constexpr std::uint8_t kNonZeroWinding = 0, kEvenOdd = 1;  // ClipMode, FillMode
inline constexpr std::uint8_t kInterior = 0, kExterior = 1;       // ClipRegion
// These are codes, not bit counts: 8 bits per component is sent as 2.
inline constexpr std::uint8_t kColorDepth1Bit = 0, kColorDepth4Bit = 1, kColorDepth8Bit = 2;
// With indexed pixels the samples are positions in a palette, which must have been set with the
// colour space; direct pixels are the colour components themselves.
inline constexpr std::uint8_t kDirectPixel = 0, kIndexedPixel = 1;  // ColorMapping
inline constexpr std::uint8_t kGray = 1, kRGB = 2, kSRGB = 6;       // ColorSpace
inline constexpr std::uint8_t kNoCompression = 0, kRLECompression = 1, kJPEGCompression = 2,
                              kDeltaRowCompression = 3;
inline constexpr std::uint8_t kBinaryHighByteFirst = 0, kBinaryLowByteFirst = 1;  // DataOrg
inline constexpr std::uint8_t kDefaultDataSource = 0;                             // SourceType
// PointType (DataType)
inline constexpr std::uint8_t kUByte = 0, kSByte = 1, kUInt16 = 2, kSInt16 = 3;
inline constexpr std::uint8_t kDeviceBest = 0;  // DitherMatrix
// Windows counts these from another base and in another order: DMDUP_VERTICAL is 2 and
// DMDUP_HORIZONTAL is 3, so a devmode value cannot be passed through.
inline constexpr std::uint8_t kDuplexHorizontalBinding = 0, kDuplexVerticalBinding = 1;
inline constexpr std::uint8_t kFrontMediaSide = 0, kBackMediaSide = 1;
inline constexpr std::uint8_t kNoReporting = 0, kBackChannel = 1, kErrorPage = 2,
                              kBackChAndErrPage = 3, kNWBackChannel = 4, kNWErrorPage = 5,
                              kNWBackChAndErrPage = 6;
// The caps of a GDI LINEATTRS run the other way, ENDCAP_ROUND 0, ENDCAP_SQUARE 1 and ENDCAP_BUTT
// 2, so they have to be mapped by name.
inline constexpr std::uint8_t kButtCap = 0, kRoundCap = 1, kSquareCap = 2, kTriangleCap = 3;
// Joins need mapping as well: GDI's JOIN_ROUND is 0, JOIN_BEVEL 1 and JOIN_MITER 2.
inline constexpr std::uint8_t kMiterJoin = 0, kRoundJoin = 1, kBevelJoin = 2, kNoJoin = 3;
inline constexpr std::uint8_t kInch = 0, kMillimeter = 1, kTenthsOfAMillimeter = 2;  // Measure
inline constexpr std::uint8_t kDefaultDestination = 0, kFaceDownBin = 1, kFaceUpBin = 2,
                              kJobOffsetBin = 3;
// MediaSize
inline constexpr std::uint8_t kLetterPaper = 0, kLegalPaper = 1, kA4Paper = 2,
                              kExecPaper = 3, kLedgerPaper = 4, kA3Paper = 5,
                              kCOM10Envelope = 6, kMonarchEnvelope = 7, kC5Envelope = 8,
                              kDLEnvelope = 9, kJB4Paper = 10, kJB5Paper = 11,
                              kB5Envelope = 12, kB5Paper = 13, kJPostcard = 14,
                              kJDoublePostcard = 15, kA5Paper = 16, kA6Paper = 17,
                              kJB6Paper = 18, kJIS8KPaper = 19, kJIS16KPaper = 20,
                              kJISExecPaper = 21, kDefaultPaperSize = 96;
// MediaSource
inline constexpr std::uint8_t kDefaultSource = 0, kAutoSelect = 1, kManualFeed = 2,
                              kMultiPurposeTray = 3, kUpperCassette = 4, kLowerCassette = 5,
                              kEnvelopeTray = 6, kThirdCassette = 7;
inline constexpr std::uint8_t kDefaultMediaType = 0;
// The devmode values are one higher: DMORIENT_PORTRAIT is 1 and DMORIENT_LANDSCAPE is 2.
inline constexpr std::uint8_t kPortraitOrientation = 0, kLandscapeOrientation = 1,
                              kReversePortrait = 2, kReverseLandscape = 3,
                              kDefaultOrientation = 4;
// Sets how long a defined pattern lives. Selecting a page pattern after its page has ended finds
// nothing, so a pattern shared by several pages needs kSessionPattern.
inline constexpr std::uint8_t kTempPattern = 0, kPagePattern = 1, kSessionPattern = 2;
inline constexpr std::uint8_t kSimplexFrontSide = 0;
// Opaque is the zero value here, while GDI's background modes are TRANSPARENT 1 and OPAQUE 2; only
// the transparent value happens to match.
inline constexpr std::uint8_t kOpaque = 0, kTransparent = 1;  // TxMode
inline constexpr std::uint8_t kHorizontal = 0, kVertical = 1;  // WritingMode
// NullBrush, NullPen and SolidLine carry this value.
inline constexpr std::uint8_t kNullValue = 0;
}  // namespace xlenum
