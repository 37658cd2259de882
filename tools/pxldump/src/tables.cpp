// PCL XL protocol tables (class 1.1 to 2.1), written from the public protocol
// and independent of the stream writer's constants.
#include "tables.h"

#include <algorithm>
#include <cstdio>

#include "tarnpxl/pxldump.h"

namespace tarnpxl::detail {
namespace {

// Turns PCL XL tags, attribute ids and enumeration values into names and sizes, and tells which
// attributes an operator takes. The Find functions scan a constant table and return a pointer to
// the matching row or null; the public functions at the end turn that null into an empty name or
// false. Operator rows refer to attributes by spelling, so a name must be written alike in both
// tables. Nothing here changes at run time, so calls may come in any order. In this first table
// the last column counts a value's items, with 0 for arrays, whose tag fixes no length.
constexpr DataTypeInfo kDataTypes[] = {
    {0xC0, "ubyte", Elem::kUByte, 1},
    {0xC1, "uint16", Elem::kUInt16, 1},
    {0xC2, "uint32", Elem::kUInt32, 1},
    {0xC3, "sint16", Elem::kSInt16, 1},
    {0xC4, "sint32", Elem::kSInt32, 1},
    {0xC5, "real32", Elem::kReal32, 1},
    {0xC8, "ubyte_array", Elem::kUByte, 0},
    {0xC9, "uint16_array", Elem::kUInt16, 0},
    {0xCA, "uint32_array", Elem::kUInt32, 0},
    {0xCB, "sint16_array", Elem::kSInt16, 0},
    {0xCC, "sint32_array", Elem::kSInt32, 0},
    {0xCD, "real32_array", Elem::kReal32, 0},
    {0xD0, "ubyte_xy", Elem::kUByte, 2},
    {0xD1, "uint16_xy", Elem::kUInt16, 2},
    {0xD2, "uint32_xy", Elem::kUInt32, 2},
    {0xD3, "sint16_xy", Elem::kSInt16, 2},
    {0xD4, "sint32_xy", Elem::kSInt32, 2},
    {0xD5, "real32_xy", Elem::kReal32, 2},
    {0xE0, "ubyte_box", Elem::kUByte, 4},
    {0xE1, "uint16_box", Elem::kUInt16, 4},
    {0xE2, "uint32_box", Elem::kUInt32, 4},
    {0xE3, "sint16_box", Elem::kSInt16, 4},
    {0xE4, "sint32_box", Elem::kSInt32, 4},
    {0xE5, "real32_box", Elem::kReal32, 4},
};

// --- enumerations ---------------------------------------------------------
constexpr EnumValue kArcDirection[] = {{0, "ClockWise"}, {1, "CounterClockWise"}};
// Used by an array attribute. AttributeText in the listing asks for a value's name only when there
// is exactly one item, so longer arrays show bare numbers.
constexpr EnumValue kCharSubMode[] = {{0, "NoSubstitution"}, {1, "VerticalSubstitution"}};
// Shared by FillMode and ClipMode, so a change here alters how both are listed.
constexpr EnumValue kFillClipMode[] = {{0, "NonZeroWinding"}, {1, "EvenOdd"}};
constexpr EnumValue kClipRegion[] = {{0, "Interior"}, {1, "Exterior"}};
// The value is a code, not a bit count: 2 means 8 bits per the name beside it.
constexpr EnumValue kColorDepth[] = {{0, "1Bit"}, {1, "4Bit"}, {2, "8Bit"}};
constexpr EnumValue kColorMapping[] = {{0, "DirectPixel"}, {1, "IndexedPixel"}};
// The values have a gap between 2 and 6. That is fine because EnumName compares the stored value
// and never uses it as an index.
constexpr EnumValue kColorSpace[] = {{1, "Gray"}, {2, "RGB"}, {6, "sRGB"}};
constexpr EnumValue kCompressMode[] = {
    {0, "NoCompression"}, {1, "RLE"}, {2, "JPEG"}, {3, "DeltaRow"}};
constexpr EnumValue kDataOrg[] = {{0, "BinaryHighByteFirst"}, {1, "BinaryLowByteFirst"}};
constexpr EnumValue kDataSource[] = {{0, "Default"}};
// PointCoordinateSize and PointCoordinateSigned repeat these four codes as plain numbers, so a
// change here has to be made there too.
constexpr EnumValue kDataType[] = {{0, "UByte"}, {1, "SByte"}, {2, "UInt16"}, {3, "SInt16"}};
constexpr EnumValue kDitherMatrix[] = {{0, "DeviceBest"}};
constexpr EnumValue kDuplexPageMode[] = {{0, "DuplexHorizontalBinding"}, {1, "DuplexVerticalBinding"}};
constexpr EnumValue kDuplexPageSide[] = {{0, "FrontMediaSide"}, {1, "BackMediaSide"}};
constexpr EnumValue kErrorReport[] = {
    {0, "NoReporting"}, {1, "BackChannel"},   {2, "ErrorPage"},          {3, "BackChAndErrPage"},
    {4, "NWBackChannel"}, {5, "NWErrorPage"}, {6, "NWBackChAndErrPage"}};
constexpr EnumValue kLineCap[] = {{0, "ButtCap"}, {1, "RoundCap"}, {2, "SquareCap"}, {3, "TriangleCap"}};
constexpr EnumValue kLineJoin[] = {{0, "MiterJoin"}, {1, "RoundJoin"}, {2, "BevelJoin"}, {3, "NoJoin"}};
// Shared by Measure and CustomMediaSizeUnits.
constexpr EnumValue kMeasure[] = {{0, "Inch"}, {1, "Millimeter"}, {2, "TenthsOfAMillimeter"}};
constexpr EnumValue kMediaDestination[] = {
    {0, "DefaultDestination"}, {1, "FaceDownBin"}, {2, "FaceUpBin"}, {3, "JobOffsetBin"}};
// The codes run from 0 to 21 and then jump to 96, so a row's position is not a substitute for its
// value.
constexpr EnumValue kMediaSize[] = {
    {0, "Letter"},        {1, "Legal"},       {2, "A4"},                      {3, "Executive"},
    {4, "Ledger"},        {5, "A3"},          {6, "COM10Envelope"},           {7, "MonarchEnvelope"},
    {8, "C5Envelope"},    {9, "DLEnvelope"},  {10, "JISB4"},                  {11, "JISB5"},
    {12, "B5Envelope"},   {13, "B5"},         {14, "JapanesePostcard"},       {15, "JapaneseDoublePostcard"},
    {16, "A5"},           {17, "A6"},         {18, "JISB6"},                  {19, "JIS8K"},
    {20, "JIS16K"},       {21, "JISExecutive"}, {96, "DefaultPaperSize"}};
constexpr EnumValue kMediaSource[] = {
    {0, "DefaultSource"},    {1, "AutoSelect"},     {2, "ManualFeed"},   {3, "MultiPurposeTray"},
    {4, "UpperCassette"},    {5, "LowerCassette"},  {6, "EnvelopeTray"}, {7, "ThirdCassette"}};
constexpr EnumValue kMediaType[] = {{0, "DefaultType"}};
constexpr EnumValue kOrientation[] = {
    {0, "Portrait"}, {1, "Landscape"}, {2, "ReversePortrait"}, {3, "ReverseLandscape"}, {4, "DefaultOrientation"}};
constexpr EnumValue kPatternPersistence[] = {{0, "TempPattern"}, {1, "PagePattern"}, {2, "SessionPattern"}};
constexpr EnumValue kSimplexPageMode[] = {{0, "SimplexFrontSide"}};
constexpr EnumValue kTxMode[] = {{0, "Opaque"}, {1, "Transparent"}};
constexpr EnumValue kWritingMode[] = {{0, "Horizontal"}, {1, "Vertical"}};

// Each row is an attribute id, its name and the enumeration its values come from. An empty {}
// means the value is a plain quantity or data, and EnumName then returns an empty name for it. The
// ids have gaps, such as 7 and 46, so rows are found by comparing ids. Names must contain no
// space, because the operator lists use spaces as separators.
constexpr AttributeInfo kAttributes[] = {
    {2, "PaletteDepth", kDataType},
    {3, "ColorSpace", kColorSpace},
    {4, "NullBrush", {}},
    {5, "NullPen", {}},
    {6, "PaletteData", {}},
    {8, "PatternSelectID", {}},
    {9, "GrayLevel", {}},
    {10, "Lightness", {}},
    {11, "RGBColor", {}},
    {12, "PatternOrigin", {}},
    {13, "NewDestinationSize", {}},
    {14, "PrimaryArray", {}},
    {15, "PrimaryDepth", {}},
    {16, "Saturation", {}},
    {17, "ColorimetricColorSpace", {}},
    {18, "XYChromaticities", {}},
    {19, "WhiteReferencePoint", {}},
    {20, "CRGBMinMax", {}},
    {21, "GammaGain", {}},
    {29, "AllObjectTypes", {}},
    {30, "TextObjects", {}},
    {31, "VectorObjects", {}},
    {32, "RasterObjects", {}},
    {33, "DeviceMatrix", kDitherMatrix},
    {34, "DitherMatrixDataType", kDataType},
    {35, "DitherOrigin", {}},
    {36, "MediaDestination", kMediaDestination},
    {37, "MediaSize", kMediaSize},
    {38, "MediaSource", kMediaSource},
    {39, "MediaType", kMediaType},
    {40, "Orientation", kOrientation},
    {41, "PageAngle", {}},
    {42, "PageOrigin", {}},
    {43, "PageScale", {}},
    {44, "ROP3", {}},
    {45, "TxMode", kTxMode},
    {47, "CustomMediaSize", {}},
    {48, "CustomMediaSizeUnits", kMeasure},
    {49, "PageCopies", {}},
    {50, "DitherMatrixSize", {}},
    {51, "DitherMatrixDepth", {}},
    {52, "SimplexPageMode", kSimplexPageMode},
    {53, "DuplexPageMode", kDuplexPageMode},
    {54, "DuplexPageSide", kDuplexPageSide},
    {65, "ArcDirection", kArcDirection},
    {66, "BoundingBox", {}},
    {67, "DashOffset", {}},
    {68, "EllipseDimension", {}},
    {69, "EndPoint", {}},
    {70, "FillMode", kFillClipMode},
    {71, "LineCapStyle", kLineCap},
    {72, "LineJoinStyle", kLineJoin},
    {73, "MiterLength", {}},
    {74, "LineDashStyle", {}},
    {75, "PenWidth", {}},
    {76, "Point", {}},
    {77, "NumberOfPoints", {}},
    {78, "SolidLine", {}},
    {79, "StartPoint", {}},
    {80, "PointType", kDataType},
    {81, "ControlPoint1", {}},
    {82, "ControlPoint2", {}},
    {83, "ClipRegion", kClipRegion},
    {84, "ClipMode", kFillClipMode},
    {98, "ColorDepth", kColorDepth},
    {99, "BlockHeight", {}},
    {100, "ColorMapping", kColorMapping},
    {101, "CompressMode", kCompressMode},
    {102, "DestinationBox", {}},
    {103, "DestinationSize", {}},
    {104, "PatternPersistence", kPatternPersistence},
    {105, "PatternDefineID", {}},
    {107, "SourceHeight", {}},
    {108, "SourceWidth", {}},
    {109, "StartLine", {}},
    {110, "PadBytesMultiple", {}},
    {111, "BlockByteLength", {}},
    {115, "NumberOfScanLines", {}},
    {120, "ColorTreatment", {}},
    {129, "CommentData", {}},
    {130, "DataOrg", kDataOrg},
    {134, "Measure", kMeasure},
    {136, "SourceType", kDataSource},
    {137, "UnitsPerMeasure", {}},
    {139, "StreamName", {}},
    {140, "StreamDataLength", {}},
    {141, "PCLSelectFont", {}},
    {143, "ErrorReport", kErrorReport},
    {145, "VUExtension", {}},
    {146, "VUDataLength", {}},
    {147, "VUAttr1", {}},
    {148, "VUAttr2", {}},
    {149, "VUAttr3", {}},
    {150, "VUAttr4", {}},
    {151, "VUAttr5", {}},
    {152, "VUAttr6", {}},
    {161, "CharAngle", {}},
    {162, "CharCode", {}},
    {163, "CharDataSize", {}},
    {164, "CharScale", {}},
    {165, "CharShear", {}},
    {166, "CharSize", {}},
    {167, "FontHeaderLength", {}},
    {168, "FontName", {}},
    {169, "FontFormat", {}},
    {170, "SymbolSet", {}},
    {171, "TextData", {}},
    {172, "CharSubModeArray", kCharSubMode},
    {173, "WritingMode", kWritingMode},
    {175, "XSpacingData", {}},
    {176, "YSpacingData", {}},
    {177, "CharBoldValue", {}},
};

// The attributes each operator takes: what the driver's writer sends with it,
// plus the protocol's other attributes of that operator.
constexpr const char* kSourceAttrs =
    "RGBColor GrayLevel PrimaryArray PrimaryDepth PatternSelectID PatternOrigin NewDestinationSize";
// Shared by ReadImage and ReadRastPattern, which take the same block attributes.
constexpr const char* kReadBlockAttrs = "StartLine BlockHeight CompressMode PadBytesMultiple BlockByteLength";

// Each row is the operator's tag, its name, its own attributes, the rule for data after it, and
// the name of a length attribute or null. Attribute names are separated by one space. Where a list
// is split over two string literals, the first must end in a space, or the two names at the join
// would merge into one that matches nothing. The brush and pen rows are incomplete by themselves,
// as Takes adds kSourceAttrs to them. A misspelt attribute name still compiles and simply never
// matches.
constexpr OperatorInfo kOperators[] = {
    {0x41, "BeginSession", "UnitsPerMeasure Measure ErrorReport", DataRule::kNone, nullptr},
    {0x42, "EndSession", "", DataRule::kNone, nullptr},
    {0x43, "BeginPage",
     "Orientation MediaSource MediaSize CustomMediaSize CustomMediaSizeUnits MediaType MediaDestination "
     "SimplexPageMode DuplexPageMode DuplexPageSide",
     DataRule::kNone, nullptr},
    {0x44, "EndPage", "PageCopies", DataRule::kNone, nullptr},
    {0x47, "Comment", "CommentData", DataRule::kNone, nullptr},
    {0x48, "OpenDataSource", "SourceType DataOrg", DataRule::kNone, nullptr},
    {0x49, "CloseDataSource", "", DataRule::kNone, nullptr},
    {0x4F, "BeginFontHeader", "FontName FontFormat", DataRule::kNone, nullptr},
    {0x50, "ReadFontHeader", "FontHeaderLength", DataRule::kRequired, "FontHeaderLength"},
    {0x51, "EndFontHeader", "", DataRule::kNone, nullptr},
    {0x52, "BeginChar", "FontName", DataRule::kNone, nullptr},
    {0x53, "ReadChar", "CharCode CharDataSize", DataRule::kRequired, "CharDataSize"},
    {0x54, "EndChar", "", DataRule::kNone, nullptr},
    {0x55, "RemoveFont", "FontName", DataRule::kNone, nullptr},
    {0x56, "SetCharAttributes", "WritingMode", DataRule::kNone, nullptr},
    {0x5B, "BeginStream", "StreamName", DataRule::kNone, nullptr},
    {0x5C, "ReadStream", "StreamDataLength", DataRule::kRequired, "StreamDataLength"},
    {0x5D, "EndStream", "", DataRule::kNone, nullptr},
    {0x5E, "ExecStream", "StreamName", DataRule::kNone, nullptr},
    {0x5F, "RemoveStream", "StreamName", DataRule::kNone, nullptr},
    {0x60, "PopGS", "", DataRule::kNone, nullptr},
    {0x61, "PushGS", "", DataRule::kNone, nullptr},
    {0x62, "SetClipReplace", "ClipRegion", DataRule::kNone, nullptr},
    {0x63, "SetBrushSource", "NullBrush", DataRule::kNone, nullptr},  // + kSourceAttrs
    {0x64, "SetCharAngle", "CharAngle", DataRule::kNone, nullptr},
    {0x65, "SetCharScale", "CharScale", DataRule::kNone, nullptr},
    {0x66, "SetCharShear", "CharShear", DataRule::kNone, nullptr},
    {0x67, "SetClipIntersect", "ClipRegion", DataRule::kNone, nullptr},
    {0x68, "SetClipRectangle", "ClipRegion BoundingBox", DataRule::kNone, nullptr},
    {0x69, "SetClipToPage", "", DataRule::kNone, nullptr},
    {0x6A, "SetColorSpace",
     "ColorSpace PaletteDepth PaletteData ColorimetricColorSpace XYChromaticities WhiteReferencePoint "
     "CRGBMinMax GammaGain",
     DataRule::kNone, nullptr},
    {0x6B, "SetCursor", "Point", DataRule::kNone, nullptr},
    {0x6C, "SetCursorRel", "Point", DataRule::kNone, nullptr},
    {0x6D, "SetHalftoneMethod", "DitherOrigin DeviceMatrix DitherMatrixDataType DitherMatrixSize DitherMatrixDepth",
     DataRule::kNone, nullptr},
    {0x6E, "SetFillMode", "FillMode", DataRule::kNone, nullptr},
    {0x6F, "SetFont", "FontName CharSize SymbolSet PCLSelectFont", DataRule::kNone, nullptr},
    {0x70, "SetLineDash", "LineDashStyle DashOffset SolidLine", DataRule::kNone, nullptr},
    {0x71, "SetLineCap", "LineCapStyle", DataRule::kNone, nullptr},
    {0x72, "SetLineJoin", "LineJoinStyle", DataRule::kNone, nullptr},
    {0x73, "SetMiterLimit", "MiterLength", DataRule::kNone, nullptr},
    {0x74, "SetPageDefaultCTM", "", DataRule::kNone, nullptr},
    {0x75, "SetPageOrigin", "PageOrigin", DataRule::kNone, nullptr},
    {0x76, "SetPageRotation", "PageAngle", DataRule::kNone, nullptr},
    {0x77, "SetPageScale", "PageScale Measure UnitsPerMeasure", DataRule::kNone, nullptr},
    {0x78, "SetPaintTxMode", "TxMode", DataRule::kNone, nullptr},
    {0x79, "SetPenSource", "NullPen", DataRule::kNone, nullptr},  // + kSourceAttrs
    {0x7A, "SetPenWidth", "PenWidth", DataRule::kNone, nullptr},
    {0x7B, "SetROP", "ROP3", DataRule::kNone, nullptr},
    {0x7C, "SetSourceTxMode", "TxMode", DataRule::kNone, nullptr},
    {0x7D, "SetCharBoldValue", "CharBoldValue", DataRule::kNone, nullptr},
    {0x7F, "SetClipMode", "ClipMode", DataRule::kNone, nullptr},
    {0x80, "SetPathToClip", "", DataRule::kNone, nullptr},
    {0x81, "SetCharSubMode", "CharSubModeArray", DataRule::kNone, nullptr},
    {0x84, "CloseSubPath", "", DataRule::kNone, nullptr},
    {0x85, "NewPath", "", DataRule::kNone, nullptr},
    {0x86, "PaintPath", "", DataRule::kNone, nullptr},
    {0x91, "ArcPath", "BoundingBox StartPoint EndPoint ArcDirection", DataRule::kNone, nullptr},
    {0x93, "BezierPath", "NumberOfPoints PointType ControlPoint1 ControlPoint2 EndPoint", DataRule::kPoints,
     nullptr},
    {0x95, "BezierRelPath", "NumberOfPoints PointType ControlPoint1 ControlPoint2 EndPoint", DataRule::kPoints,
     nullptr},
    {0x96, "Chord", "BoundingBox StartPoint EndPoint", DataRule::kNone, nullptr},
    {0x97, "ChordPath", "BoundingBox StartPoint EndPoint", DataRule::kNone, nullptr},
    {0x98, "Ellipse", "BoundingBox", DataRule::kNone, nullptr},
    {0x99, "EllipsePath", "BoundingBox", DataRule::kNone, nullptr},
    {0x9B, "LinePath", "EndPoint NumberOfPoints PointType", DataRule::kPoints, nullptr},
    {0x9D, "LineRelPath", "EndPoint NumberOfPoints PointType", DataRule::kPoints, nullptr},
    {0x9E, "Pie", "BoundingBox StartPoint EndPoint", DataRule::kNone, nullptr},
    {0x9F, "PiePath", "BoundingBox StartPoint EndPoint", DataRule::kNone, nullptr},
    {0xA0, "Rectangle", "BoundingBox", DataRule::kNone, nullptr},
    {0xA1, "RectanglePath", "BoundingBox", DataRule::kNone, nullptr},
    {0xA2, "RoundRectangle", "BoundingBox EllipseDimension", DataRule::kNone, nullptr},
    {0xA3, "RoundRectanglePath", "BoundingBox EllipseDimension", DataRule::kNone, nullptr},
    {0xA8, "Text", "TextData XSpacingData YSpacingData", DataRule::kNone, nullptr},
    {0xA9, "TextPath", "TextData XSpacingData YSpacingData", DataRule::kNone, nullptr},
    {0xB0, "BeginImage", "ColorMapping ColorDepth SourceWidth SourceHeight DestinationSize", DataRule::kNone,
     nullptr},
    {0xB1, "ReadImage", kReadBlockAttrs, DataRule::kRequired, nullptr},
    {0xB2, "EndImage", "", DataRule::kNone, nullptr},
    {0xB3, "BeginRastPattern",
     "ColorMapping ColorDepth SourceWidth SourceHeight DestinationSize PatternDefineID PatternPersistence",
     DataRule::kNone, nullptr},
    {0xB4, "ReadRastPattern", kReadBlockAttrs, DataRule::kRequired, nullptr},
    {0xB5, "EndRastPattern", "", DataRule::kNone, nullptr},
    {0xB6, "BeginScan", "", DataRule::kNone, nullptr},
    {0xB8, "EndScan", "", DataRule::kNone, nullptr},
    {0xB9, "ScanLineRel", "NumberOfScanLines", DataRule::kOptional, nullptr},
    {0xBF, "PassThrough", "", DataRule::kRequired, nullptr},
};

// Looks for a whole word in a space-separated list by cutting one word at a time off the front.
// Comparing whole words matters because names contain each other: "Point" is not found in
// "EndPoint NumberOfPoints PointType", though a substring search would find it. An empty list
// gives false.
bool InList(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    std::size_t end = list.find(' ');
    // For the last word there is no space, so end is npos and substr takes all that is left.
    // Looking for "BlockHeight" in "StartLine BlockHeight", the first pass compares "StartLine"
    // (end is 9), and the second compares the whole remainder and matches.
    if (list.substr(0, end) == name) return true;
    // This has to come before the prefix is removed: npos + 1 wraps to 0, so nothing would be cut
    // off and the loop would never end.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  // Reached after the last word failed to match, or at once for an operator that has no attributes
  // of its own.
  return false;
}

}  // namespace

// Formats a tag or id with at least two hex digits, or at least four once it exceeds 0xFF: 5 gives
// "0x05", 0xFF gives "0xFF" and 0x100 gives "0x0100". The listing uses it to label operators and
// attributes that have no name.
std::string HexText(unsigned value) {
  // Large enough for any 32-bit value: "0x" with eight digits and the terminator takes 11 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, value > 0xFF ? "0x%04X" : "0x%02X", value);
  return buf;
}

// Written out as byte ranges so that the result does not depend on the locale, and because NUL
// counts here while std::isspace rejects it. The range 0x09 to 0x0D covers tab, line feed,
// vertical tab, form feed and carriage return.
bool IsWhiteSpace(std::uint8_t b) { return b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20; }

// Size in bytes of one item, not of a whole value: a uint16_box has four items of 2 bytes, 8 in
// all.
std::size_t ElemSize(Elem e) {
  // There is no default label, so a compiler that checks enum switches can point out a newly added
  // Elem that has no case.
  switch (e) {
    case Elem::kUByte: return 1;
    case Elem::kUInt16:
    case Elem::kSInt16: return 2;
    case Elem::kUInt32:
    case Elem::kSInt32:
    case Elem::kReal32: return 4;
  }
  // Reached only for an Elem value without a case above. A caller that divides by the size must
  // rule out 0 first.
  return 0;
}

// Finds the row for a data type tag, or null for a tag not in the table, such as 0xC6. The row
// lives as long as the program, so the pointer may be kept and must not be freed.
const DataTypeInfo* FindDataType(std::uint8_t tag) {
  // The loop variable must stay a reference. With a copy, the returned address would point at a
  // local that is gone after the return.
  for (const auto& t : kDataTypes)
    if (t.tag == tag) return &t;
  return nullptr;
}

// Looks an attribute up by its numeric id. Null means the id has no row, which callers must check
// before reading the name or values.
const AttributeInfo* FindAttribute(std::uint16_t id) {
  for (const auto& a : kAttributes)
    if (a.id == id) return &a;
  return nullptr;
}

// Looks an attribute up by name, the way operator rows refer to it. The comparison covers the full
// text and is case-sensitive, so "pointtype" does not find "PointType".
const AttributeInfo* FindAttribute(std::string_view name) {
  for (const auto& a : kAttributes)
    if (name == a.name) return &a;
  return nullptr;
}

// Finds an operator's row by its tag, or null when the tag has none, as with 0x45. The scan stops
// at the first match, so a second row with the same tag would never be reached.
const OperatorInfo* FindOperator(std::uint8_t tag) {
  for (const auto& o : kOperators)
    if (o.tag == tag) return &o;
  return nullptr;
}

// A view of the whole table for callers that walk all operators. It copies nothing and stays valid
// for the life of the program.
std::span<const OperatorInfo> Operators() { return kOperators; }

// Tells whether an operator accepts an attribute, checking its own list first and then the shared
// source list for brush and pen. The name must be spelt as in kAttributes.
bool Takes(const OperatorInfo& op, std::string_view attributeName) {
  if (InList(op.attributes, attributeName)) return true;
  // Brush and pen take the same colour and pattern sources.
  std::string_view name = op.name;
  // RGBColor on SetPenSource is absent from the row's own "NullPen" but found in kSourceAttrs, so
  // the result is true. On SetPenWidth the name test fails and the result is false. Renaming
  // either operator in kOperators would silently drop its colour and pattern attributes here.
  return (name == "SetBrushSource" || name == "SetPenSource") && InList(kSourceAttrs, attributeName);
}

// Bytes taken by one coordinate of a point, not by the point: with type 3 an x and y pair takes 4
// bytes.
std::size_t PointCoordinateSize(std::int64_t pointType) {
  // The DataType enumeration: 0 UByte, 1 SByte, 2 UInt16, 3 SInt16.
  if (pointType == 0 || pointType == 1) return 1;
  if (pointType == 2 || pointType == 3) return 2;
  // Other types, negative ones included, have no known size. Callers have to test for 0 before
  // they use the result to step through or divide up point data.
  return 0;
}

// Signed types are the odd codes, 1 and 3. An unknown type also gives false, so this alone does
// not show that a type is valid; a nonzero PointCoordinateSize does.
bool PointCoordinateSigned(std::int64_t pointType) { return pointType == 1 || pointType == 3; }

}  // namespace tarnpxl::detail

namespace tarnpxl {

// The name belongs to the constant table, so the view never dangles. An unknown tag gives an empty
// view instead of an error, which callers can test with empty().
std::string_view OperatorName(std::uint8_t tag) {
  const detail::OperatorInfo* o = detail::FindOperator(tag);
  return o ? o->name : "";
}

// Works as OperatorName does, but takes a 16-bit id, so an id above 0xFF is looked up whole and
// not cut down to a byte that might match another attribute.
std::string_view AttributeName(std::uint16_t id) {
  const detail::AttributeInfo* a = detail::FindAttribute(id);
  return a ? a->name : "";
}

// Also empty for an unknown tag. The name covers element type and shape together: 0xD3 gives
// "sint16_xy".
std::string_view DataTypeName(std::uint8_t tag) {
  const detail::DataTypeInfo* t = detail::FindDataType(tag);
  return t ? t->name : "";
}

// Names a value in two steps: the attribute id selects an enumeration, then the value is searched
// for in it. For Orientation, id 40, value 1 gives "Landscape", while the same 1 under MediaSize,
// id 37, gives "Legal".
std::string_view EnumName(std::uint16_t attributeId, std::int64_t value) {
  const detail::AttributeInfo* a = detail::FindAttribute(attributeId);
  if (!a) return "";
  // The search compares values and not positions, so MediaSize 96 is found although it is the 23rd
  // entry. For an attribute without an enumeration begin equals end and nothing is found.
  auto it = std::find_if(a->values.begin(), a->values.end(),
                         [&](const detail::EnumValue& v) { return v.value == value; });
  // The end test must come first, as reading a name through the end iterator is undefined.
  // MediaSize 22 ends up here and gives an empty name, so the listing shows just the number.
  return it == a->values.end() ? "" : it->name;
}

// The numeric counterpart of Takes: it resolves both numbers to table rows and compares by name.
// SetCursor (0x6B) with Point (76) gives true, but LinePath (0x9B) with Point gives false, since
// its list has only longer names containing that word.
bool OperatorTakes(std::uint8_t operatorTag, std::uint16_t attributeId) {
  const detail::OperatorInfo* o = detail::FindOperator(operatorTag);
  const detail::AttributeInfo* a = detail::FindAttribute(attributeId);
  // The null checks guard both dereferences through short-circuiting, so they must stay ahead of
  // the call. False therefore means either that the operator does not take the attribute or that
  // one of the two numbers is unknown.
  return o && a && detail::Takes(*o, a->name);
}

}  // namespace tarnpxl
