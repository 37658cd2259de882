// The settings (FunctionIDs) by name: the one home of their numbers for the
// graphics driver, the UI plug-in and the core libraries alike. Values a
// setting takes are named where they are told apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarncore::fid {

// Public DEVMODE fields.
inline constexpr std::uint16_t kDeviceName = 1;
inline constexpr std::uint16_t kDriverExtra = 5;    // dmDriverExtra
inline constexpr std::uint16_t kDevmodeFields = 6;  // dmFields (DM_* bits)
inline constexpr std::uint16_t kOrientation = 7;    // 1 portrait, 2 landscape
inline constexpr std::uint16_t kPaperSize = 8;  // the paper code
inline constexpr std::uint16_t kPaperLength = 9;   // 0.1 mm
inline constexpr std::uint16_t kPaperWidth = 10;   // 0.1 mm
inline constexpr std::uint16_t kScale = 11;        // percent
inline constexpr std::uint16_t kCopies = 12;
inline constexpr std::uint16_t kDefaultSource = 13;
inline constexpr std::uint16_t kColor = 15;        // DMCOLOR_*
inline constexpr std::uint16_t kTrueTypeOption = 17;  // dmTTOption (DMTT_*)
// The values dmTTOption takes: DMTT_BITMAP (1) to DMTT_DOWNLOAD_OUTLINE (4).
inline constexpr std::int16_t kTrueTypeOptionFirst = 1;
inline constexpr std::int16_t kTrueTypeOptionLast = 4;
inline constexpr std::uint16_t kDuplex = 16;       // 1 simplex, 2 long edge, 3 short edge
inline constexpr std::int16_t kDuplexValueSimplex = 1;
inline constexpr std::int16_t kDuplexValueShortEdge = 3;
inline constexpr std::uint16_t kCollate = 18;      // 1: collated copies asked for
inline constexpr std::uint16_t kFormName = 19;     // 32 characters
inline constexpr std::uint16_t kResolution = 20;   // dots per inch
inline constexpr std::uint16_t kResolutionY = 21;  // dots per inch, vertical

// Driver settings.
inline constexpr std::uint16_t kModelName = 259;   // wide text
inline constexpr std::uint16_t kOutputPaper = 262;  // paper code of the job's sheets
inline constexpr std::uint16_t kZoomPercent = 263;
inline constexpr std::uint16_t kNupOrder = 264;
inline constexpr std::uint16_t kTray = 265;
inline constexpr std::uint16_t kOutputTray = 266;  // an option of the model's output bin list
inline constexpr std::uint16_t kGutterEdge = 267;
inline constexpr std::uint16_t kGutterWidth1 = 268;
inline constexpr std::uint16_t kGutterWidth2 = 269;
inline constexpr std::uint16_t kColourMode = 270;  // 0 per page, 1 gray, 2 colour, 3 automatic
// Values of the colour mode (setting 270).
inline constexpr std::int16_t kColourModePerPage = 0;
inline constexpr std::int16_t kColourModeGray = 1;
inline constexpr std::int16_t kColourModeColour = 2;
inline constexpr std::int16_t kColourModeAutomatic = 3;
inline constexpr std::uint16_t kTrueTypeMode = 292;  // 1: TrueType fonts go as graphics
// How a resident font stands in for a TrueType font (setting 292).
inline constexpr std::int32_t kTrueTypeSubstTableOrBest = 0;  // the substitution table, else the best match
inline constexpr std::int32_t kTrueTypeSubstTableOnly = 2;    // the substitution table alone
inline constexpr std::int32_t kTrueTypeAsGraphics = 1;        // none: the printer's fonts are not offered
// How grey levels are made: 2 by a screen (setting 390 picks it), 3 by
// dithering (setting 23 picks it).
inline constexpr std::uint16_t kHalftone = 293;
inline constexpr std::int16_t kHalftoneScreen = 2;
inline constexpr std::int16_t kHalftoneDithering = 3;
inline constexpr std::uint16_t kDocOrientation = 294;
inline constexpr std::uint16_t kPagesPerSheet = 295;
inline constexpr std::uint16_t kPosterTiles = 296;
inline constexpr std::uint16_t kStampName = 297;  // wide text: the current stamp's name
inline constexpr std::uint16_t kStampChoice = 298;  // wide text: the chosen stamp, kept where its name is
inline constexpr std::uint16_t kStampText = 299;  // wide text, empty for a bitmap stamp
inline constexpr std::uint16_t kStampColourChoice = 300;
inline constexpr std::uint16_t kStampFrame = 302;      // 0 none, 1 rectangle, 2 circle
inline constexpr std::uint16_t kStampAlignment = 303;  // alignment code, 0 tiles the page
// The members of the stamp's font (a LOGFONTW whose sizes are points).
inline constexpr std::uint16_t kStampFontFace = 305;  // wide text
inline constexpr std::uint16_t kStampFontHeight = 306;
inline constexpr std::uint16_t kStampFontWeight = 307;
inline constexpr std::uint16_t kStampFontItalic = 308;
inline constexpr std::uint16_t kStampFontEscapement = 309;  // tenths of a degree
inline constexpr std::uint16_t kStampFontOrientation = 310;
inline constexpr std::uint16_t kStampFontUnderline = 312;
inline constexpr std::uint16_t kStampFontStrikeOut = 313;
inline constexpr std::uint16_t kStampFontCharSet = 314;
inline constexpr std::uint16_t kStampFontOutPrecision = 315;
inline constexpr std::uint16_t kStampFontClipPrecision = 316;
inline constexpr std::uint16_t kStampFontQuality = 317;
inline constexpr std::uint16_t kStampFontPitchAndFamily = 318;
inline constexpr std::uint16_t kStampFontWidth = 319;
inline constexpr std::uint16_t kSeeThroughColour = 301;  // COLORREF (0x00BBGGRR): the stamp's colour, also of the see-through pass
inline constexpr std::uint16_t kLayout = 321;  // 0 normal, 1 poster, 2 booklet
inline constexpr std::int16_t kLayoutValuePoster = 1;
inline constexpr std::int16_t kLayoutValueBooklet = 2;
inline constexpr std::uint16_t kBookletDirection = 322;
inline constexpr std::uint16_t kBookletBox = 343;  // 1: "Print as a booklet" ticked (the layout follows it)
inline constexpr std::uint16_t kBookletSubsetSheets = 323;
inline constexpr std::uint16_t kBookletGutter = 324;
inline constexpr std::uint16_t kStaple = 320;  // the staple as the reader sees the page (0 none)
inline constexpr std::uint16_t kPunch = 341;   // the edge the reader sees the holes on (0 none)
inline constexpr std::uint16_t kFeedCodeFirst = 326;
// 49-byte ANSI text inside the DEVMODE, sent with the next job and then emptied.
inline constexpr std::uint16_t kOneJobText = 329;
inline constexpr std::uint16_t kImageCompression = 330;
inline constexpr std::uint16_t kCoverChoice = 332;  // 0 none, 1 first page on cover paper, 2 blank cover
inline constexpr std::uint16_t kCoverChoiceTray = 333;
inline constexpr std::uint16_t kJobType = 334;
// 1: a job printed at once also stays on the printer's hard disk (print and keep).
inline constexpr std::uint16_t kPrintAndKeep = 456;
// 1: the job sends a stored print file again (a job kind of its own; the
// page-CTM cache is not used).
inline constexpr std::uint16_t kPrintFileJob = 336;
inline constexpr std::uint16_t kFormMode = 339;  // 0 printing, 1 form store, other: form overlay
inline constexpr std::uint16_t kFormModeStore = 1;  // the value of kFormMode that stores the job as a form
inline constexpr std::uint16_t kFeedCodeSecond = 344;
inline constexpr std::uint16_t kPatternResolution = 348;  // dots per inch of raster patterns
inline constexpr std::uint16_t kDownsampleLimit = 350;    // dots per inch images are reduced to (0: off)
inline constexpr std::uint16_t kAnnotationValueFirst = 351;  // six values
// Wide path of the document's own settings file; a fax job keeps it for that job only.
inline constexpr std::uint16_t kDocPropFile = 374;
// 1: the device part of the settings is kept in the user's own key, not in
// the printer's data.
inline constexpr std::uint16_t kDeviceStorePerUser = 439;
inline constexpr std::uint16_t kFaxOneTimeFile = 375;   // text: the fax job's one-time file
inline constexpr std::uint16_t kFaxCoverSheet = 376;
inline constexpr std::uint16_t kFaxCoverImage = 377;    // not 0: the cover image kept in the printer
inline constexpr std::uint16_t kFaxCommonRecipient = 379;  // 1: one job and one cover text for all recipients
inline constexpr std::uint16_t kFaxRecipientCount = 380;
inline constexpr std::uint16_t kFaxCoverOnly = 381;
inline constexpr std::uint16_t kAlignment = 382;
inline constexpr std::uint16_t kDefaultDeviceFont = 384;  // identifier of the device's default font
inline constexpr std::uint16_t kDefaultFontSize = 385;    // the default font's size, tenths of a point
inline constexpr std::uint16_t kPatternAtDeviceResolution = 386;  // 1: patterns scale by setting 20
inline constexpr std::uint16_t kEdgeToEdge = 383;     // 1: print up to the paper's edges
inline constexpr std::uint16_t kCustomMargins = 387;  // 1: the margin record's margins apply
inline constexpr std::uint16_t kBypassGroup = 388;
inline constexpr std::uint16_t kCoverSheets = 404;
inline constexpr std::uint16_t kBackCover = 405;
inline constexpr std::uint16_t kInsertSheets = 406;
inline constexpr std::uint16_t kCoverSheetsTray = 407;
inline constexpr std::uint16_t kBackCoverTray = 408;
inline constexpr std::uint16_t kInsertTray = 409;
inline constexpr std::uint16_t kRotate180 = 437;
inline constexpr std::uint16_t kManualFeedLongEdge = 438;
inline constexpr std::uint16_t kSlipSheetKind = 441;
inline constexpr std::uint16_t kBookletSubsetMode = 446;  // 0 one booklet, 1 at most N sheets, 2 exactly N
// The PINs a stored job is released with at the panel (four characters,
// kept as typed): a secure job's and a mailbox's. The job carries them
// scrambled, and no trace or report shows them.
inline constexpr std::uint16_t kJobPin = 5130;
inline constexpr std::uint16_t kBoxPin = 436;
// Colour adjustment, monitor simulation, ICC profiles and the outside colour engine.
inline constexpr std::uint16_t kAdjustKinds = 273;          // bit 0 text, bit 1 graphics, bit 2 images
inline constexpr std::uint16_t kCommonBrightness = 274;     // then text 275, graphics 276, images 277
inline constexpr std::uint16_t kCommonSaturation = 278;     // then text 279, graphics 280, images 281
inline constexpr std::uint16_t kCommonContrast = 282;       // then text 283, graphics 284, images 285
inline constexpr std::uint16_t kColourMatching = 286;       // 1 monitor simulation, 2 ICC profiles
inline constexpr std::uint16_t kMonitorWhitePoint = 287;    // 0 5,000 K, 1 6,500 K, 2 9,300 K
inline constexpr std::uint16_t kMonitorGamma = 288;         // 0 1.0, 1 1.4, 2 1.8, 3 2.2, 4 2.6
inline constexpr std::uint16_t kColourEngineMode = 291;     // 0: no outside colour engine
inline constexpr std::uint16_t kDownsampling = 1302;       // byte, non-zero: photographs are reduced (setting 350)
inline constexpr std::uint16_t kUseProfile1 = 1303;         // 1: text and graphics use profile 1
inline constexpr std::uint16_t kUseImageProfile = 1304;     // 1: images use a profile
inline constexpr std::uint16_t kImagesUseProfile1 = 1305;   // 1 profile 1, 0 profile 2
inline constexpr std::uint16_t kAdjustPerKind = 1314;       // 1: one adjustment per object kind
inline constexpr std::uint16_t kTextGrayCurve = 1326;       // 1: the text adjustment also makes a gray curve
inline constexpr std::uint16_t kGraphicsGrayCurve = 1327;   // 1: the same for graphics
inline constexpr std::uint16_t kProfile1Path = 1832;        // wide text
inline constexpr std::uint16_t kProfile2Path = 1833;        // wide text
// The document's user-defined paper size (paper code 256), 0.1 mm.
inline constexpr std::uint16_t kUserPaperWidth = 1863;
inline constexpr std::uint16_t kUserPaperLength = 1864;
inline constexpr std::uint16_t kThresholdObjects = 454;  // black and white: 1 text, 2 graphics, 3 both
inline constexpr std::uint16_t kGrayObjects = 455;       // low byte: which gray objects go gray (0-3)
inline constexpr std::uint16_t kTraySelection = 457;  // byte, effective
inline constexpr std::uint16_t kOffsetMode = 459;
inline constexpr std::uint16_t kOffsetX = 460;
inline constexpr std::uint16_t kOffsetY = 461;
inline constexpr std::uint16_t kFullColourPalette = 464;  // 1: 24-bit colour count
inline constexpr std::uint16_t kZoomOn = 1281;
inline constexpr std::uint16_t kFitGutter = 1283;
inline constexpr std::uint16_t kPosterCutMarks = 1285;
inline constexpr std::uint16_t kAnnotateFirstOnly = 1286;
inline constexpr std::uint16_t kAnnotateTextTwice = 1287;
inline constexpr std::uint16_t kStampRepeat = 1288;  // 1: the stamp tiles the page, once a sheet
inline constexpr std::uint16_t kAutoColourDetect = 1289;
inline constexpr std::uint16_t kBookletGutterOn = 1291;
inline constexpr std::uint16_t kBookletFitGutter = 1292;
inline constexpr std::uint16_t kSheetHintFirst = 1293;
inline constexpr std::uint16_t kSheetHintSecond = 1294;
inline constexpr std::uint16_t kAnnotationValueTakenFirst = 1296;  // six flags
inline constexpr std::uint16_t kReverseOrder = 1312;
inline constexpr std::uint16_t kSlipSheet = 1313;
inline constexpr std::uint16_t kTonerSave = 1320;
inline constexpr std::uint16_t kMonitorUse = 1321;  // flag
inline constexpr std::uint16_t kBookletSheetsInHeader = 1328;
inline constexpr std::uint16_t kExtensionEscapes = 1332;
inline constexpr std::uint16_t kAccountMode = 1333;
inline constexpr std::uint16_t kDropEmptyPages = 1334;
inline constexpr std::uint16_t kTrueTypeAsBitmaps = 1335;  // 1: TrueType runs are downloaded as bitmaps
inline constexpr std::uint16_t kErrorReport = 1336;  // flag: the printer reports errors
inline constexpr std::uint16_t kCellFrames = 1337;   // flag: frames around N-up cells
inline constexpr std::uint16_t kCoverFirstPage = 1340;
inline constexpr std::uint16_t kNoDeviceFonts = 1343;  // 1: the printer's fonts are not used
inline constexpr std::uint16_t kCollateOptionC = 1344;
inline constexpr std::uint16_t kDuplexFollowsReset = 1350;  // duplex taken from the new DEVMODE at a reset
inline constexpr std::uint16_t kManualDuplex = 1365;
inline constexpr std::uint16_t kFaxJobFile = 1799;  // text: the fax job's file, unless setting 375 names one
inline constexpr std::uint16_t kFaxOptions = 1800;  // 1: the fax is sent at a set time
inline constexpr std::uint16_t kFaxCoverLayout = 1804;  // 0 layout variant 0, other values variant 1
inline constexpr std::uint16_t kFaxCoverDate = 1805;    // text
inline constexpr std::uint16_t kFaxCommonRecipientText = 1806;
inline constexpr std::uint16_t kFaxHonorific = 1807;    // 1 or 2: the title after a recipient's name
inline constexpr std::uint16_t kFaxSecondSuffix = 1808; // 1 or 2: the suffix after a recipient's second text
inline constexpr std::uint16_t kFaxCoverPrefixes = 1809;  // 1: dialling prefixes precede destinations
inline constexpr std::uint16_t kFaxSenderName = 1820;
inline constexpr std::uint16_t kFaxSenderAddress = 1821;
inline constexpr std::uint16_t kFaxSenderPhone = 1822;
inline constexpr std::uint16_t kFaxSenderFax = 1823;
inline constexpr std::uint16_t kFaxPassword = 1865;  // text: sent scrambled, as the PINs
inline constexpr std::uint16_t kFormFile = 1829;  // text: the overlay form's file, without its extension
inline constexpr std::size_t kFormFileChars = 128;  // its field holds this many characters
inline constexpr std::uint16_t kFaxCoverImageFile = 1830;  // text: the cover image's file name
inline constexpr std::uint16_t kInsertBeforeFirst = 1834;  // twenty page numbers
inline constexpr std::uint16_t kStampScale = 1856;  // the bitmap stamp's size
inline constexpr std::uint16_t kStampBitmapPath = 1857;  // wide text
inline constexpr std::uint16_t kJobNoteOn = 5146;  // u16 of the printer block: 1 when the job note is asked for
inline constexpr std::uint16_t kJobNote = 5147;    // wide text: the job note, sent only when asked for
// Whether the driver collates: word-0 feature 0x10000, and option C off or
// options A and B both off; option A is replaced by "by job type is not 1"
// for the job types the printer cannot collate (feature bit 64).
inline constexpr std::uint16_t kCollateOptionB = 4099;
inline constexpr std::uint16_t kExtensionLayoutFlags = 4103;
inline constexpr std::uint16_t kFaxPrefixMode = 4111;
inline constexpr std::uint16_t kCollateOptionA = 4123;
inline constexpr std::uint16_t kFaxPrinterOption = 4125;  // not 0: the printer sends faxes
inline constexpr std::uint16_t kColourTableDetectOption = 4129;
inline constexpr std::uint16_t kCollateByJobType = 4355;
inline constexpr std::uint16_t kTotalPagesOption = 4359;
inline constexpr std::uint16_t kBookletSubsetMaxSheets = 4364;
inline constexpr std::uint16_t kOwnerText = 5121;
inline constexpr std::uint16_t kColourTableSettings = 5126;  // capacity in the low byte, mode in 0x0F00
inline constexpr std::uint16_t kOwnerMode = 5127;
inline constexpr std::uint16_t kOwnerModeFromText = 7;  // kOwnerMode / kAccountOwnerMode: the owner text names the owner
inline constexpr std::uint16_t kFaxPrefixLine2 = 5141;  // text: dialling prefix of line selector 2
inline constexpr std::uint16_t kFaxPrefixLine2On = 5142;
inline constexpr std::uint16_t kFaxPrefixLine1 = 5143;  // text: dialling prefix of line selector 1
inline constexpr std::uint16_t kFaxPrefixLine1On = 5144;
inline constexpr std::uint16_t kFaxPrefixNone = 5145;
inline constexpr std::uint16_t kInformOrientation = 5149;
inline constexpr std::uint16_t kAccountOwnerText = 5150;
inline constexpr std::uint16_t kColourTableDetectDevice = 5153;
// The account mode chooses the owner settings: 0 the plain set, else the account set.
inline constexpr std::uint16_t kOwnerAccountMode = 5163;
// The prompt switches of the two sets; 1 also lets the override owner text name the owner.
inline constexpr std::uint16_t kOwnerOverride = 5164;
inline constexpr std::uint16_t kAccountOwnerOverride = 5165;
inline constexpr std::uint16_t kOverrideOwnerText = 5174;
inline constexpr std::uint16_t kAccountOwnerMode = 5178;
inline constexpr std::uint16_t kStatusLink = 5199;  // 32 bits
inline constexpr std::uint16_t kColourModeFixed = 5202;  // byte: 1 keeps applications from choosing the page colour
inline constexpr std::uint16_t kMonitorJob = 8201;  // flag: register the job with the document monitor
inline constexpr std::uint16_t kProtocolVersion = 8205;
// The printer's SNMP community and network address (texts) and SNMP version (a byte).
inline constexpr std::uint16_t kSnmpCommunity = 8212;
inline constexpr std::uint16_t kDeviceAddress = 8213;
inline constexpr std::uint16_t kSnmpVersion = 8214;

}  // namespace tarncore::fid
