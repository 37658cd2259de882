// Model records: typed in-memory records parsed from the bodies of a model
// file pair, the queries the driver asks of them, and their release.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnmodel/ddd_file.h"

// Record types besides the kinds 3-23 of the file.
enum DddRecordType : int {
  kRecBuffer = 0,  // ddd_FreeRecordOfType: a plain buffer, not a record
  kRecHeader = 1,
  kRecTypedEntry = 517,  // handed out only inside the records that hold it
  kRecIconData = 522,
  kRecOptionInfo = 523,
  kRecOwnType = -1,  // ddd_FreeRecordOfType: any record, by its own type
};

// Element tags of list elements.
enum DddElementTag : WORD {
  kTagNumber = 515,
  kTagTypedEntry = 517,
  kTagTriple = 518,
  kTagText = 520,
  kTagCondition = 521,
  kTagTriple2 = 526,
  kTagTypedValue = 527,
};

// An owned UTF-16 text and its byte length including the terminator (null
// and 0 when the file holds no text).
struct DddText {
  WCHAR* s = nullptr;
  DWORD bytes = 0;
  DddText() = default;
  DddText(const DddText&) = delete;
  DddText& operator=(const DddText&) = delete;
  DddText(DddText&& o) noexcept : s(o.s), bytes(o.bytes) { o.s = nullptr, o.bytes = 0; }
  ~DddText();
};

// A typed value. Booleans and 32-bit values live in an owned 4-byte buffer,
// texts in an owned UTF-16 string, other types point into the file's data
// copy (valid while the file is loaded).
struct DddTypedValue {
  WORD type = 0;
  WORD length = 0;
  void* data = nullptr;
  WORD count = 0;
  bool owned = false;
  DddTypedValue() = default;
  DddTypedValue(const DddTypedValue&) = delete;
  DddTypedValue& operator=(const DddTypedValue&) = delete;
  DddTypedValue(DddTypedValue&& o) noexcept;
  DddTypedValue& operator=(DddTypedValue&& o) noexcept;
  ~DddTypedValue();
  void reset();
};

// A value inside a list of typed values: a text by pointer, anything up to 8
// bytes copied into the slot, a longer value pointing into the file's data.
struct DddListValue {
  WORD tag = kTagTypedValue;
  WORD type = 0;
  WORD length = 0;
  alignas(8) BYTE slot[8] = {};
  bool inSlot = false;
  const void* outOfLine = nullptr;  // text (owned) or a long value in the file
  bool ownsText = false;
  DddListValue() = default;
  DddListValue(const DddListValue&) = delete;
  DddListValue& operator=(const DddListValue&) = delete;
  DddListValue(DddListValue&& o) noexcept;
  ~DddListValue();
  const void* address() const { return inSlot ? slot : outOfLine; }
};

struct DddTypedEntry {
  WORD tag = kTagTypedEntry;
  WORD reserved = 0;
  BYTE comparison = 0;
  WORD functionId = 0;
  DddTypedValue value;
};

struct DddConditionEntry {
  WORD tag = kTagCondition;
  DddTypedEntry entry;
  BYTE connector = 0;
};

struct DddTriple {
  WORD tag = kTagTriple;
  WORD a = 0, b = 0, c = 0;
};

struct DddPoint {
  WORD x = 0, y = 0;
};

struct DddSettingRecord : DddRecord {  // kinds 3, 4
  DddText name;
  BYTE listKind = 0;
  WORD defaultOption = 0;
  WORD sizeRangeId = 0;
  std::vector<WORD> optionIds;
  std::vector<WORD> constraints7;
  std::vector<WORD> constraints8;
  WORD iconId = 0;
  DddText note;  // format 1024
};

struct DddListRecord : DddRecord {  // kinds 5, 6
  DddText name;
  WORD pairId = 0;
  DddPoint first, second;
  WORD value = 0;
  std::vector<WORD> firstList;
  std::vector<WORD> secondList;
  BYTE flag = 0;  // format 512
  DddText note;   // format 1024
};

struct DddConstraintRecord : DddRecord {  // kinds 7, 8
  DddTypedEntry head;
  WORD value = 0;
  DddText text;
  std::vector<DddConditionEntry> conditions;
  std::vector<DddTypedEntry> targets;
};

struct DddPlacedPictureRecord : DddRecord {  // kind 9
  std::vector<DddConditionEntry> conditions;
  WORD x = 0, y = 0;
  WORD pictureId = 0;
};

struct DddPaperRecord : DddRecord {  // kind 10
  DddText name;
  BYTE paperClass = 0;
  WORD sizePairId = 0, rangePairId = 0, marginPairId = 0;
  DddPoint size, sizeSecond;
  DddPoint marginLeftBottom, marginRightTop;
  DddPoint minSize, maxSize;
  WORD word1 = 0, word2 = 0;
  BYTE byte2 = 0;          // format 512
  WORD fourthPairId = 0;   // format 512, 0 none
  DddPoint fourthA, fourthB;
  WORD word3 = 0;          // format 1280
};

struct DddFontRecord : DddRecord {  // kind 11
  DddText name;
  DddText text;
  std::vector<DddText> alternatives;
  std::vector<DddText> secondTexts;
  std::vector<BYTE> data;  // full load only
  DWORD dataSize = 0;      // the data block's size, also when it is not loaded
  WORD word = 0;
  std::vector<DddListValue> values;  // format 1024
};

struct DddPictureRecord : DddRecord {  // kind 12
  BYTE format = 0;
  WORD width = 0, height = 0;
  std::vector<BYTE> dib;  // full load only
};

struct DddOptionRecord : DddRecord {  // kinds 13, 14
  DddText name;
  WORD linkedKind = 0, linkedId = 0;
  WORD sizeRangeId = 0;             // full load only
  std::vector<WORD> constraints7;   // full load only
  std::vector<WORD> constraints8;   // full load only
  DddTypedValue value;
  WORD iconId = 0;
};

struct DddPjlCommandRecord : DddRecord {  // kind 15
  WORD functionId = 0;
  std::vector<DddConditionEntry> conditions;
  DddText command;
  DddText fixedValue;
  WORD word = 0;  // format 1280: record flags
};

struct DddSequenceRecord : DddRecord {  // kind 16
  std::vector<DddConditionEntry> conditions;
  BYTE byte1 = 0, byte2 = 0;
  std::vector<BYTE> data;
};

struct DddPointPairRecord : DddRecord {  // kind 17
  DddPoint first, second;
};

struct DddIconData : DddRecord {  // type 522, and the body of kind 18
  std::vector<BYTE> bytes;
};

struct DddGroupRecord : DddRecord {  // kind 19
  DddText name;
  BYTE flag = 0;
  DddText note;  // format 1024
};

struct DddValueListRecord : DddRecord {  // kind 20
  WORD word = 0;
  BYTE elementType = 0;
  WORD elementSize = 0;
  WORD count = 0;
  const BYTE* elements = nullptr;  // in the file's data copy
};

struct DddPresetEntry {
  WORD functionId = 0;
  DddListValue value;
};

struct DddPresetRecord : DddRecord {  // kind 21
  DddText name;
  std::vector<DddPresetEntry> entries;
};

struct DddTableRecord : DddRecord {  // kind 22
  WORD key = 0, sub = 0;
  BYTE valueType = 0;
  WORD valueSize = 0;
  BYTE mode = 0;
  WORD level = 0;  // returned from format 4096
  WORD extra = 0;
  std::vector<DddText> texts;
  std::vector<DddListValue> values;
};

struct DddTripleRuleRecord : DddRecord {  // kind 23
  std::vector<DddConditionEntry> conditions;
  std::vector<DddTriple> triples;
};

struct DddOptionInfo : DddRecord {  // type 523
  WCHAR* name = nullptr;
  void* value = nullptr;
  WORD valueType = 0;
  DddIconData* icon = nullptr;
  ~DddOptionInfo() override;
};

// --- loading and freeing ------------------------------------------------------
WORD ddd_LoadRecord(int full, DddFile* primary, DddFile* shared, int kind, WORD position, DddRecord** out);
WORD ddd_LoadRecordAt(int full, DddFile* primary, DddFile* shared, int kind, WORD id, WORD subIndex,
                      DddRecord** out);
// Releases what `ref` points at and clears the caller's pointer. `type`
// names what it is: kRecBuffer a plain buffer of the reader (as
// ddd_FreeBuffer), kRecOwnType any record, a record type (1, 3-23, 522, 523)
// a record of that type. Anything else, or an item that is not what `type`
// names, is refused (1) and left as it is.
WORD ddd_FreeRecordOfType(void* ref, int type);

// --- FunctionID mapping and queries --------------------------------------------
void ddd_MapFunctionId(WORD functionId, const void* value, int* kind, WORD* number);
WORD ddd_GetItemForValue(int full, DddFile* primary, DddFile* shared, WORD functionId, const void* value,
                         int* kind, void** out);
WORD ddd_GetOptionItem(int full, DddFile* primary, DddFile* shared, WORD functionId, WORD n, int* kind,
                       DddRecord** out);
WORD ddd_LoadOptionRecord(int full, DddFile* primary, DddFile* shared, DddRecord* setting, WORD n, int* kind,
                          DddRecord** out);
WORD ddd_FindOptionByValue(int full, DddFile* primary, DddFile* shared, DddRecord* setting, const void* value,
                           int* kind, DddRecord** out);
WORD ddd_GetLinkedRecord(int full, DddFile* primary, DddFile* shared, DddRecord* option, int* type,
                         DddRecord** out);
const WCHAR* ddd_GetRecordName(const DddRecord* record);
WORD ddd_ReadRecordName(DddFile* primary, DddFile* shared, int kind, WORD id, WORD subIndex, WCHAR** text);
WORD ddd_GetValueName(DddFile* primary, DddFile* shared, WORD functionId, const void* value, WCHAR** text);
// The default is a new buffer of at least 4 bytes (zero-filled beyond the
// value) holding the option's value, or for texts the UTF-16 string.
WORD ddd_ReadModelDefault(DddFile* primary, DddFile* shared, WORD functionId, void** value, WORD* type);
// The model default adjusted to the user's locale and folders.
WORD ddd_ReadIdDefault(DddFile* primary, DddFile* shared, WORD functionId, void** value, WORD* type);

// Feature word 0 bit: the paper defaults follow the user's region. In a letter region the document paper and the paper lists then
// start on Letter, the booklet paper on Tabloid, and each tray's paper on
// Letter when the tray takes it.
inline constexpr std::uint32_t kFeatureRegionPaperDefaults = 0x400000;
inline constexpr WORD kPaperLetter = 1;   // paper codes of the letter region's defaults
inline constexpr WORD kPaperTabloid = 3;
// The paper settings of the trays, one a tray.
inline constexpr WORD kFirstTrayPaperSetting = 6145;
inline constexpr WORD kTrayPaperSettings = 15;

// Where the locale-dependent defaults come from. The deliverable installs the
// driver core's answers; without them the letter region and the country
// classes read as unknown, the UI language as unreadable, and the shared
// documents folder comes from the shell.
struct DddDefaultEnvironment {
  int (*paperRegion)(int ask) = nullptr;          // 1 letter region, 2 other
  BYTE (*countryClass)(bool remap) = nullptr;     // 254 unknown
  BYTE (*countrySubClass)() = nullptr;            // 254 unknown
  BOOL (*sharedDocumentsFolder)(WCHAR* buffer, DWORD chars) = nullptr;  // with trailing backslash
  int (*uiLanguage)(int* out) = nullptr;          // 1 when read
};
void ddd_SetDefaultEnvironment(const DddDefaultEnvironment* environment);
WORD ddd_BuildOptionInfo(DddFile* primary, DddFile* shared, WORD functionId, WORD n, DddOptionInfo** out);
WORD ddd_CopyOptionValue(const DddRecord* record, WCHAR** name, void** value, WORD* type);
WORD ddd_GetOptionValue(DddFile* primary, DddFile* shared, WORD functionId, WORD n, WCHAR** name, void** value,
                        WORD* type);
WORD ddd_GetIcon(DddFile* primary, DddFile* shared, const DddRecord* record, DddIconData** out);
WORD ddd_LoadRecordValues(DddFile* primary, DddTypedValue* value);
BYTE* ddd_GetSectionPicture(DddFile* primary, DddFile* shared, int section, WORD* width, WORD* height,
                            DWORD* bytes);
WORD ddd_GetPlacedPicture(DddFile* primary, DddFile* shared, const DddRecord* placed, WORD* x, WORD* y,
                          BYTE** bitmap, DWORD* bytes);

// --- field accessors (wrong type: 1; index 0: 1; index above the count: 2) -------
WORD ddd_GetListRecordPartA(const DddRecord* r, DddPoint* out);
WORD ddd_GetListRecordPartB(const DddRecord* r, DddPoint* out);
WORD ddd_GetListRecordItem(const DddRecord* r, WORD n, WORD* out);
WORD ddd_GetListRecordItemValue(const DddRecord* r, WORD n, WORD* out);
WORD ddd_GetPaperSizePart(const DddRecord* r, DddPoint* out);
WORD ddd_GetPaperSizeSecond(const DddRecord* r, DddPoint* out);
WORD ddd_GetPaperMargins(const DddRecord* r, DddPoint* leftBottom, DddPoint* rightTop);
WORD ddd_GetPaperMinSize(const DddRecord* r, DddPoint* out);
WORD ddd_GetPaperMaxSize(const DddRecord* r, DddPoint* out);
const WCHAR* ddd_GetFontName(const DddRecord* r, WORD n);
const BYTE* ddd_GetFontData(const DddRecord* r, DWORD* bytes);
WORD ddd_GetRecordEntryCount(const DddRecord* r);
WORD ddd_GetRecordEntry(const DddRecord* r, WORD n, WORD* length, WORD* type, const void** value);
const WCHAR* ddd_GetPjlCommandText(const DddRecord* r);
const WCHAR* ddd_GetPjlFixedValue(const DddRecord* r);
WORD ddd_GetKind19Byte(const DddRecord* r, BYTE* out);
WORD ddd_GetPresetCount(const DddRecord* r, WORD* out);
WORD ddd_GetPresetEntry(const DddRecord* r, WORD n, WORD* functionId, WORD* length, WORD* type,
                        const void** value);
const WCHAR* ddd_GetKind22Text(const DddRecord* r, WORD n);
WORD ddd_GetVersionedRecordWord(const DddRecord* r, WORD* out);

// Custom-size limit of a paper code: the paper record's size pair gives the
// smallest (first point) and largest (second point) size. 0 fits, 1 does not
// fit, 2 the limits cannot be known (no paper record, unreadable file): the
// caller treats that as an error, never as a fit.
WORD ddd_CheckCustomSizeLimit(DddFile* primary, DddFile* shared, WORD paperCode, WORD width, WORD length);
