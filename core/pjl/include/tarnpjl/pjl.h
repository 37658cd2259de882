// The PJL job ticket: the job header assembled from the model database's
// command records (kind 15) and the job's settings, the trailer, the per-copy
// header set handed from the plug-in to the graphics driver, the job-control
// attribute group and the fax destination lines.
//
// Every writer appends to a bounded output: it is given the room that is left
// and fails with kPjlErrNoRoom rather than write past it. Texts taken from
// settings, names and files are cleaned before they go into a PJL line, so
// that no value can end a line, start a new command or close a quote.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

// --- feature word 0 of the model (section 26) ------------------------------------
inline constexpr std::uint32_t kPjlFeatureDbcsJobName = 0x2;
inline constexpr std::uint32_t kPjlFeatureNupAttr = 0x4;
inline constexpr std::uint32_t kPjlFeatureHostAddress = 0x8;
inline constexpr std::uint32_t kPjlFeatureOwnerTray = 0x10;
// The driver collates copies itself (pjl_DriverCollatesCopies); with feature
// bit 62 the header also keeps the total page count placeholder.
inline constexpr std::uint32_t kPjlFeatureHcpn = kFeatureDriverCollates;
inline constexpr std::uint32_t kPjlFeatureDriverCollates = kFeatureDriverCollates;
// Once told the header's copy count apart; the count now follows the driver's
// own collation alone, so a model with or without it prints the same copies.
inline constexpr std::uint32_t kPjlFeatureCopiesOne = 0x20000;
inline constexpr DWORD kPjlFeatureCollateByJobType = kFeatureCollateByJobType;
inline constexpr std::uint32_t kPjlFeatureJobAttr = 0x40000;    // the quoted JOBATTR command set
inline constexpr std::uint32_t kPjlFeatureHostName = 0x200000;
inline constexpr std::uint32_t kPjlFeatureOwnerOverride = 0x2000000;
inline constexpr std::uint32_t kPjlFeatureBooklet = 0x4000000;
inline constexpr std::uint32_t kPjlFeatureFaxEntry = 0x40000000;

// --- error codes ----------------------------------------------------------------
enum PjlError : int {
  kPjlErrShortList = -1,      // shared value list not loadable; empty list with a code other than 1, 2
  kPjlErrRecord = -110,       // a command record could not be read or freed
  kPjlErrNoCommand = -120,    // record without command text
  kPjlErrNoValue = -130,      // record with neither value setting nor fixed value text
  kPjlErrModelSize = -140,    // section 2 not positive; fax model with section 24 or 25 equal to 0
  kPjlErrComparison = -160,   // unknown comparison
  kPjlErrValueType = -170,    // value type that cannot be compared or written
  kPjlErrBoolCompare = -175,  // ordering comparison on a bool or text
  kPjlErrRead = -210,         // setting read failed
  kPjlErrWriterType = -220,   // generic writer: type outside 1-8 and 10
  kPjlErrSize = -230,         // value size does not fit its type
  kPjlErrNoOutput = -310,     // no output buffer
  kPjlErrNegative = -320,     // negative length
  kPjlErrNoRoom = -330,       // the output buffer is full
  kPjlErrConvert = -340,      // text conversion failed
  kPjlErrUnavailable = -410,  // setting not available
  kPjlErrTypeMismatch = -420, // condition type differs from the setting's type
  kPjlErrFaxArgs = -440,      // fax writer called without its arguments
  kPjlErrConnector = -450,    // unknown connector
  kPjlErrAttribute = -510,    // a job-control attribute could not be obtained
  kPjlErrNotFound = -610,     // no job-mode record, unknown paper, bad fax range, ...
  kPjlErrJobNameMode = -620,  // setting 335 neither 0 nor 1 for the job-name setting
};

// --- the job context ------------------------------------------------------------
struct PjlFaxRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  const std::uint8_t* block = nullptr;  // DFAX001 block
  std::size_t blockBytes = 0;           // its size, 0 = as its header count says
};

struct PjlJobContext {
  void* settings = nullptr;      // DriverDevmode (areas 0 and 1)
  void* printerData = nullptr;   // PrinterData (area 2)
  std::uint32_t monitorFlag = 0;
  char monitorJobId[64] = {};
  const WCHAR* documentName = nullptr;
  std::uint32_t attributeGroup = 0;
  const PjlFaxRange* faxRange = nullptr;
  HANDLE printer = nullptr;
  std::uint16_t bookletValue = 0;
  std::uint16_t hcpnValue = 0;
  std::uint32_t bookletOffset = 0;        // output
  std::uint16_t side2StartValue = 0;
  std::uint32_t side2StartOffset = 0;     // output
  std::uint32_t hcpnOffset = 0;           // output
};

// --- bounded output ------------------------------------------------------------------
// The header being written: `base` holds `capacity` bytes, `length` are used.
// The text stays NUL-terminated; the NUL always fits.
struct PjlOutput {
  char* base = nullptr;
  std::size_t capacity = 0;
  std::size_t length = 0;
  std::size_t Remaining() const { return capacity > length ? capacity - length : 0; }
  char* End() const { return base + length; }
};

// Process-wide output encoding: -1 undecided, 0 ANSI, 1 UTF-8.
std::int16_t pjl_GetEncodingMode();  // turns -1 into 0
void pjl_SetUtf8Mode();

int pjl_AppendWide(const WCHAR* text, PjlOutput* out);
int pjl_AppendAnsi(const char* text, PjlOutput* out);
int pjl_AppendPair(const WCHAR* keyword, const WCHAR* value, PjlOutput* out);
// A value: cleaned (see pjl_CleanValue) before it is converted and appended.
int pjl_AppendValue(const WCHAR* text, PjlOutput* out);
int pjl_AppendAnsiValue(const char* text, PjlOutput* out);
int pjl_WriteUel(PjlOutput* out);

// Makes a value safe inside one PJL line and inside double quotes: control
// characters (C0, DEL, C1, including CR, LF and ESC) become blanks and the
// double quote becomes an apostrophe. Returns the number of characters changed.
int pjl_CleanValue(WCHAR* text);
int pjl_CleanAnsiValue(char* text);

// --- copies --------------------------------------------------------------------------
// Whether the graphics driver writes the collated copies itself (it stores
// the pages and replays them once per copy). The job header's copy count is
// then 1, so that a printer prints exactly the copies asked for: the driver's
// replay and the header read this one decision. Copies above 1, collation
// asked for (setting 18 is 1), the model collating in the driver (word-0 mask
// 0x10000), and the printer not collating itself (setting 1344 off, or
// neither 4123 nor 4099 on; with feature bit 64, 4123 stands for "4355 is not
// 1" for the job types the printer does not collate). `features` are the
// model's three feature words; settings from the job's DEVMODE and the
// printer's settings block.
bool pjl_DriverCollatesCopies(const ModelFeatureBits* features, void* devmode, void* printerData);

// --- sizes, trailer and fixed lines -----------------------------------------------
int pjl_HeaderBufferSize(DddContext* model);
int pjl_BuildJobHeader(DddContext* model, PjlJobContext* context, char* output, std::size_t capacity);
// What a negative result of the builders means, in words a user reads after
// "the job header could not be built: "; null for another value.
const char* pjl_ErrorMeaning(int result);
int pjl_TrailerSize(DddContext* model);
int pjl_BuildTrailer(DddContext* model, char* output, std::size_t capacity);
int pjl_UelSize();
int pjl_BuildUel(char* output, std::size_t capacity);
int pjl_EojLineSize(DddContext* model);
int pjl_BuildEojLine(DddContext* model, char* output, std::size_t capacity);
int pjl_GetLineEnd(char* buffer);

// --- setting access ---------------------------------------------------------------------
// Slot sizes: 32-bit for types 1, 4, 5, 10; 16-bit for 2, 3; a text pointer
// (const WCHAR*) for 6; a byte for 8.
int pjl_GetSetting(std::uint16_t id, const PjlJobContext* context, std::uint16_t type, void* out);
int pjl_SettingDiffers(std::uint16_t id, const PjlJobContext* context, std::uint16_t type, const void* reference);

// --- command record conditions and the repeat filter ----------------------------------
struct PjlRecordFilter {
  std::uint32_t remembered = 0;
  WCHAR lastCommand[128] = {};
  WCHAR lastAttribute[128] = {};
  std::uint32_t options = 0;  // bit 0: repeated records are written once
};

int pjl_RecordConditionsHold(DddPjlCommandRecord* record, const PjlJobContext* context,
                             DddFile* primary = nullptr);
int pjl_IsRecordWritten(const DddPjlCommandRecord* record, const PjlJobContext* context,
                        PjlRecordFilter* filter, std::uint32_t featureWord0);
bool pjl_IsMarkerRecord(const DddPjlCommandRecord* record);
int pjl_CompareConditionValue(std::uint16_t listedType, const void* listed, std::uint32_t size,
                              std::uint8_t comparison, std::uint16_t currentType, const void* current,
                              std::int32_t currentSize);
int pjl_CompareSigned(std::uint8_t comparison, std::int64_t listed, std::int64_t current);
int pjl_CompareUnsigned(std::uint8_t comparison, std::uint64_t listed, std::uint64_t current);
int pjl_ProbeTextSetting(std::uint16_t id, const PjlJobContext* context);

// --- header set (one header per copy) ---------------------------------------------------
// Size of a set of n headers of stride b: 24 + n·(b + 12); 0 when it overflows.
std::size_t pjl_HeaderSetSize(std::uint32_t n, std::uint32_t stride);
// Builds n headers into `set` (pjl_HeaderSetSize bytes). `jobIds` holds one
// 64-byte monitor job id per copy (or is null); `perRecipient` gives copy i
// the fax range [i, i] over `faxBlock`. Returns the set's size or a negative
// code; a failure of any copy drops the whole set (its bytes are cleared).
int pjl_BuildHeaderSet(DddContext* model, const PjlJobContext* base, std::uint32_t copies,
                       const char (*jobIds)[64], bool perRecipient, const std::uint8_t* faxBlock,
                       std::uint8_t* set, std::size_t setBytes);
// Receiver side: the header text of block i, its length, and its three
// placeholder offsets; false when the set is malformed, i out of range, or
// an offset (0 names none) does not hold its whole placeholder inside the
// header, since the graphics driver writes there.
struct PjlHeaderView {
  const char* text = nullptr;
  std::uint32_t length = 0;
  std::uint32_t bookletOffset = 0, side2StartOffset = 0, hcpnOffset = 0;
};
bool pjl_HeaderSetEntry(const std::uint8_t* set, std::size_t setBytes, std::uint32_t i, PjlHeaderView* out);

// --- placeholders the graphics driver fills in --------------------------------------------
// A header keeps room for three values known only once the pages are
// rendered: the booklet side count (a line of blanks), the second-side
// start of manual duplex and the total page count (lines with a five-digit
// field); the build records where each starts (PjlJobContext, the set's
// offset tables).
enum class PjlPlaceholder { kBookletSides, kSide2Start, kTotalPages };
// Writes the text of `value` over the placeholder `which` that starts at
// `offset` of a header of `length` bytes: the text the builder writes for a
// known value (the booklet's in the command set `jobattr` chooses),
// converted as header text is, without a terminator; the rest of the
// placeholder stays blank. Offset 0 names no placeholder: 0, nothing
// written. Bytes written, or kPjlErrNoOutput (no header), kPjlErrNoRoom
// (the text is wider than the placeholder, which must lie inside the
// header: a booklet placeholder is as wide as its blanks), kPjlErrConvert.
int pjl_PatchPlaceholder(PjlPlaceholder which, bool jobattr, std::uint16_t value, char* header,
                         std::uint32_t length, std::uint32_t offset);

// --- job attributes and fax destinations -------------------------------------------------
inline constexpr std::size_t kFaxHeaderSize = 1442;
inline constexpr std::size_t kFaxEntrySize = 742;

std::uint8_t* pjl_LoadFaxDestinations(HANDLE printer, void* reserved, std::size_t length,
                                      const std::uint8_t* source, std::uint16_t* count);
int pjl_FreeFaxDestinations(std::uint8_t* block);
int pjl_CopyFaxHeader(const std::uint8_t* block, std::uint8_t* out);
int pjl_CopyFaxDestination(const std::uint8_t* block, std::uint16_t n, std::uint8_t* out);
int pjl_WideToAnsi(const WCHAR* text, char** out, int* length);
int pjl_AnsiToWide(const char* text, WCHAR** out, int* count);
// The destination prefixes and their flags (settings 5141-5145).
struct PjlFaxPrefixes {
  WCHAR prefix2[6] = {};   // line selector 2 (setting 5141)
  std::uint16_t flag2 = 0; // setting 5142
  WCHAR prefix1[6] = {};   // line selector 1 (setting 5143)
  std::uint16_t flag1 = 0; // setting 5144
  std::uint16_t flagNone = 0;  // setting 5145
};
// One destination line into `output` (capacity bytes, the NUL included);
// without output only the size of the lead and the first items is
// reported. 1, or 0 when the line fails (size -1 when it fails its limits).
int pjl_BuildFaxDestinationLine(int kind, const std::uint8_t* entry, const PjlFaxPrefixes* head,
                                std::size_t capacity, bool jobattr, bool decode, char* output, int* size);
int pjl_FormatFaxTimeList(const WCHAR* list, WCHAR* out, std::size_t capacity);
int pjl_FaxDestinationAllowance(DddContext* model);

// --- seams ---------------------------------------------------------------------------
namespace tarnpjl {
// Local time source of the header (and the document-monitor request); a test
// installs a fixed clock. Null restores the system clock.
using ClockFn = void (*)(SYSTEMTIME* local);
void SetClock(ClockFn fn);
void ReadLocalTime(SYSTEMTIME* local);
// The clock's lock slot of the deliverable (4 in the plug-in, 6 in the graphics driver).
void SetClockSlot(std::int32_t slot);
std::int32_t ClockSlot();

// Files named by settings (the fax job text, the side file of the document
// monitor) must be driver temporary files: directly inside the temporary
// folder, named as the driver names them. True when `path` is one.
bool IsDriverTempFile(const WCHAR* path);
// The side file of the document monitor: the fax job text's name and this.
inline constexpr WCHAR kSideFileExtension[] = u".qx";
// The directory the check accepts (with its trailing backslash); tests may
// replace it, null restores the temporary folder.
void SetDriverTempDirectory(const WCHAR* directory);
}  // namespace tarnpjl

namespace tarnpjl::testing {
void ResetEncodingMode();
}
