// Settings API for outside tools (exported by tarndm64 / tarndm32).
//
// A tool keeps a DmaContext that points at a DriverDevmode, a PrinterData
// block and a fax address block it owns, and names settings by public
// numbers (DMAIDs) that stay stable while the internal function IDs may move.
// Values cross the API as 32-bit integers, ANSI texts or ANSI log fonts.
// The library never allocates or frees anything the context points to.
//
// Every record below is exchanged with outside tools or stored in files, so
// each is a fixed-layout struct with its size and key offsets checked. The
// 64-bit build has the sizes documented for tools; the 32-bit build keeps the
// same fields in the same order with 4-byte pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/wingdi_types.h"
#include "tarnplat/wintypes.h"

// --- result codes ---------------------------------------------------------
inline constexpr LONG DMA_OK = 1;
inline constexpr LONG DMA_ERR_UNKNOWN_ID = -1;      // unknown DMAID, missing fax header
inline constexpr LONG DMA_ERR_IS_TEXT = -2;         // a text asked through the scalar or log-font call
inline constexpr LONG DMA_ERR_NOT_TEXT = -3;        // not a text (text calls) / not a log font
inline constexpr LONG DMA_ERR_BUFFER = -5;          // buffer too small or capacity reached
inline constexpr LONG DMA_ERR_TOO_LONG = -6;        // value too long for its field
inline constexpr LONG DMA_ERR_IS_LOGFONT = -7;      // a log font asked through the scalar or text call
inline constexpr LONG DMA_ERR_FAILED = -10;         // core failure, null argument, conversion, write-only read
inline constexpr LONG DMA_ERR_FILE_OPEN = -13;      // document-property file cannot be opened or created
inline constexpr LONG DMA_ERR_FILE_WRITE = -14;
inline constexpr LONG DMA_ERR_FILE_READ = -15;
inline constexpr LONG DMA_ERR_FILE_FORMAT = -16;
inline constexpr LONG DMA_ERR_ONETIME_CREATE = -17;
inline constexpr LONG DMA_ERR_ONETIME_WRITE = -18;
inline constexpr LONG DMA_ERR_BAD_KIND = -19;
inline constexpr LONG DMA_ERR_NO_FAX_RECORD = -20;  // fax address index out of range or not in use
inline constexpr LONG DMA_ERR_NO_MARGIN = -21;      // no paper-margin entry with that key
inline constexpr LONG DMA_ERR_NO_RECORD = -22;      // no stamp or text set with that key
inline constexpr LONG DMA_ERR_BAD_MODE = -23;

// --- record kinds ---------------------------------------------------------
inline constexpr DWORD DMA_KIND_STAMP = 2;
inline constexpr DWORD DMA_KIND_TEXTSET = 3;
inline constexpr DWORD DMA_KIND_MARGIN = 4;
inline constexpr DWORD DMA_KIND_FAXADDRESS = 5;
inline constexpr DWORD DMA_KIND_FAXHEADER = 6;

// Enumeration target that lists every setting.
inline constexpr DWORD DMA_TARGET_ALL = 1;

// Flag bytes of a record list.
inline constexpr BYTE DMA_RECORD_EMPTY = 0;
inline constexpr BYTE DMA_RECORD_IN_USE = 1;
inline constexpr BYTE DMA_RECORD_DELETED = 2;

// The two texts of the fax address header, named outside the ID map.
inline constexpr WORD DMA_ID_FAX_TITLE = 0xA001;
inline constexpr WORD DMA_ID_FAX_TEXT = 0xA002;

// Write-only public numbers (their values are scrambled before storage).
inline constexpr WORD DMA_ID_WRITE_ONLY_FIRST = 0x9001;
inline constexpr WORD DMA_ID_WRITE_ONLY_LAST = 0x900A;

// --- records --------------------------------------------------------------

// A list of fixed-size records owned by the tool: one flag byte per record
// (0 empty, 1 in use, 2 deleted) and `count` records `stride` bytes apart.
struct RecordList {
  DWORD count;
  DWORD stride;
  BYTE* flags;
  BYTE* records;
};

struct DmaContext {
  BYTE callerData[264];         // the tool's own, not used
  CHAR modelName[32];           // ANSI, NUL-terminated
  BYTE reserved1[232];
  void* devmode;                // DriverDevmode, 5896 bytes
  void* printerData;            // PrinterData, 6148 bytes
  BYTE reserved2[8];
  void* faxHeader;              // FaxAddressHeader followed by its entries
  RecordList faxAddresses;      // kind 5
  RecordList paperMargins;      // kind 4
  RecordList stamps;            // kind 2
  RecordList textSets;          // kind 3
};

#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(RecordList) == 24, "RecordList is 24 bytes in the 64-bit build");
static_assert(sizeof(DmaContext) == 656, "DmaContext is 656 bytes in the 64-bit build");
static_assert(offsetof(DmaContext, modelName) == 264 && offsetof(DmaContext, devmode) == 528 &&
                  offsetof(DmaContext, printerData) == 536 && offsetof(DmaContext, faxHeader) == 552 &&
                  offsetof(DmaContext, faxAddresses) == 560 && offsetof(DmaContext, paperMargins) == 584 &&
                  offsetof(DmaContext, stamps) == 608 && offsetof(DmaContext, textSets) == 632,
              "DmaContext layout (64-bit)");
#else
// 32-bit build: pointers shrink to 4 bytes, the 8 reserved bytes stay 8.
static_assert(sizeof(RecordList) == 16, "RecordList is 16 bytes in the 32-bit build");
static_assert(sizeof(DmaContext) == 612, "DmaContext is 612 bytes in the 32-bit build");
static_assert(offsetof(DmaContext, modelName) == 264 && offsetof(DmaContext, devmode) == 528 &&
                  offsetof(DmaContext, printerData) == 532 && offsetof(DmaContext, faxHeader) == 544 &&
                  offsetof(DmaContext, faxAddresses) == 548 && offsetof(DmaContext, paperMargins) == 564 &&
                  offsetof(DmaContext, stamps) == 580 && offsetof(DmaContext, textSets) == 596,
              "DmaContext layout (32-bit)");
#endif

// One element of DMA_EnumDMAID_ByTargetInfo: bit 0 of flags marks a text,
// bit 1 a log font; the other bits are left as the caller had them.
struct DmaIdInfo {
  DWORD dmaId;
  DWORD flags;
};
static_assert(sizeof(DmaIdInfo) == 8, "DmaIdInfo layout");
inline constexpr DWORD DMA_IDFLAG_TEXT = 0x1;
inline constexpr DWORD DMA_IDFLAG_LOGFONT = 0x2;

// A watermark as a settings record (kind 2); key: the name.
struct StampRecord {
  WCHAR name[33];         // 0x0129
  WCHAR text[65];         // 0x012B
  DWORD setting012D;      // 196
  BYTE setting012C;       // 200
  BYTE pad1[3];
  DWORD bit0507;          // 204, 0 or 1
  BYTE setting012E;       // 208
  BYTE pad2;
  WORD setting012F;       // 210
  DWORD bit0508;          // 212, 0 or 1
  LOGFONTW font;          // 216, 0x0130
};
static_assert(sizeof(StampRecord) == 308 && offsetof(StampRecord, text) == 66 &&
                  offsetof(StampRecord, setting012D) == 196 && offsetof(StampRecord, bit0507) == 204 &&
                  offsetof(StampRecord, setting012F) == 210 && offsetof(StampRecord, font) == 216,
              "StampRecord layout");

// A set of texts (kind 3); key: the first text.
struct TextSetRecord {
  WCHAR text071B[41];
  WCHAR text071C[41];
  WCHAR text071D[209];
  WCHAR text071E[31];
  WCHAR text071F[31];
};
static_assert(sizeof(TextSetRecord) == 706 && offsetof(TextSetRecord, text071C) == 82 &&
                  offsetof(TextSetRecord, text071D) == 164 && offsetof(TextSetRecord, text071E) == 582 &&
                  offsetof(TextSetRecord, text071F) == 644,
              "TextSetRecord layout");

// Margins of one paper (kind 4), in the stored order E1-E4; key: the paper code.
struct PaperMarginEntry {
  WORD paperCode;  // 0x0720
  WORD unused;
  LONG margins[4];
};
static_assert(sizeof(PaperMarginEntry) == 20 && offsetof(PaperMarginEntry, margins) == 4,
              "PaperMarginEntry layout");

// One fax destination (kind 5), addressed by its 1-based index.
struct FaxAddressEntry {
  WORD setting0702;        // 0
  WCHAR text0703[129];     // 2
  WORD setting0704;        // 260
  WCHAR text0705[41];      // 262
  WCHAR text0706[83];      // 344
  WORD setting0712;        // 510
  WORD setting0713;        // 512
  WORD setting0714;        // 514
  WCHAR text0715[9];       // 516
  WORD setting0716;        // 534
  WORD setting0717;        // 536
  WCHAR text0718[60];      // 538
  WCHAR text0719[21];      // 658
  WCHAR text071A[21];      // 700
};
static_assert(sizeof(FaxAddressEntry) == 742 && offsetof(FaxAddressEntry, text0703) == 2 &&
                  offsetof(FaxAddressEntry, setting0712) == 510 && offsetof(FaxAddressEntry, text0715) == 516 &&
                  offsetof(FaxAddressEntry, text0718) == 538 && offsetof(FaxAddressEntry, text071A) == 700,
              "FaxAddressEntry layout");

// Head of the fax address block (kind 6); `count` entries follow it.
struct FaxAddressHeader {
  WCHAR signature[8];  // "DFAX001"
  WORD count;          // 16
  WCHAR title[41];     // 18, DMAID 0xA001, at most 40 characters
  WCHAR text[671];     // 100, DMAID 0xA002, at most 670 characters
};
static_assert(sizeof(FaxAddressHeader) == 1442 && offsetof(FaxAddressHeader, count) == 16 &&
                  offsetof(FaxAddressHeader, title) == 18 && offsetof(FaxAddressHeader, text) == 100,
              "FaxAddressHeader layout");

// A user's personal settings of one printer, version 3.
struct UserSettingInfo {
  WORD version;            // 0
  WORD blockVersion;       // 2, setting 0x200B
  WORD blockSignature;     // 4, setting 0x200C
  WORD setting1411;        // 6
  WCHAR modelName[32];     // 8
  WORD firstGroupLength;   // 72
  WCHAR text1409[25];      // 74
  WCHAR text140A[5];       // 124
  WORD setting141A;        // 134
  WCHAR text141B[129];     // 136
  WCHAR text1427[17];      // 394
  DWORD secondGroupLength; // 428
  WCHAR text141E[33];      // 432
  WCHAR text141C[13];      // 498
  WCHAR text1429[17];      // 524
  WCHAR text142F[33];      // 558
  BYTE setting142D;        // 624
  BYTE pad1[3];
  DWORD setting1431;       // 628
  DWORD setting1433;       // 632
  DWORD setting1435;       // 636
  WORD setting143A;        // 640
  WCHAR text1436[33];      // 642
  WCHAR text1437[17];      // 708
  WCHAR text1438[33];      // 742
  WCHAR text143C[25];      // 808
  WCHAR text143E[17];      // 858
  BYTE setting143F;        // 892
  BYTE pad2;
  WCHAR text1440[25];      // 894
  WCHAR text1441[17];      // 944
  WCHAR text1459[173];     // 978
};
static_assert(sizeof(UserSettingInfo) == 1324 && offsetof(UserSettingInfo, modelName) == 8 &&
                  offsetof(UserSettingInfo, text1409) == 74 && offsetof(UserSettingInfo, text1427) == 394 &&
                  offsetof(UserSettingInfo, secondGroupLength) == 428 &&
                  offsetof(UserSettingInfo, setting142D) == 624 && offsetof(UserSettingInfo, setting1431) == 628 &&
                  offsetof(UserSettingInfo, setting143A) == 640 && offsetof(UserSettingInfo, setting143F) == 892 &&
                  offsetof(UserSettingInfo, text1459) == 978,
              "UserSettingInfo layout");
inline constexpr DWORD DMA_USERSETTING_V1_SIZE = 484;
inline constexpr DWORD DMA_USERSETTING_V2_SIZE = 556;
inline constexpr DWORD DMA_USERSETTING_V3_SIZE = 1324;

// Document-property file block headers.
struct DocPropDevHeader {
  WCHAR signature[8];  // "NDEV001"
  DWORD version;       // 21048
  DWORD length;        // bytes of data after the header
};
static_assert(sizeof(DocPropDevHeader) == 24, "NDEV001 header layout");
struct DocPropTmbHeader {
  WCHAR signature[8];  // "TMBINFO"
  DWORD length;
};
static_assert(sizeof(DocPropTmbHeader) == 20, "TMBINFO header layout");

// The three blocks of a document-property file, each with its header.
struct DmaBlock {
  void* data;
  DWORD size;
};
struct DmaBlocks {
  DmaBlock ndev;  // NDEV001
  DmaBlock tmb;   // TMBINFO
  DmaBlock fax;   // DFAX001
};
#if UINTPTR_MAX > 0xFFFFFFFFu
static_assert(sizeof(DmaBlocks) == 48, "DmaBlocks is 48 bytes in the 64-bit build");
#else
static_assert(sizeof(DmaBlocks) == 24, "DmaBlocks is 24 bytes in the 32-bit build");
#endif

// --- exported API ---------------------------------------------------------

// Scalars by public number. Get fills the low bytes of *value (zero-extended).
TARN_EXPORT LONG DMA_GetValue(DmaContext* ctx, WORD dmaId, LONGLONG* value);
TARN_EXPORT LONG DMA_SetValue(DmaContext* ctx, WORD dmaId, LONG value);

// Texts, ANSI at the API. A null buffer with *size 0 asks for the size.
TARN_EXPORT LONG DMA_GetStringData(DmaContext* ctx, WORD dmaId, LPSTR buffer, DWORD* size);
TARN_EXPORT LONG DMA_SetStringData(DmaContext* ctx, WORD dmaId, LPCSTR text, DWORD length);
TARN_EXPORT LONG DMA_GetStringData_StrLength(DmaContext* ctx, WORD dmaId, LPSTR buffer, DWORD* size);
TARN_EXPORT LONG DMA_SetStringData_StrLength(DmaContext* ctx, WORD dmaId, LPCSTR text);

// Log fonts as LOGFONTA (60 bytes).
TARN_EXPORT LONG DMA_GetLogFontData(DmaContext* ctx, WORD dmaId, LOGFONTA* font, DWORD* size);
TARN_EXPORT LONG DMA_SetLogFontData(DmaContext* ctx, WORD dmaId, const LOGFONTA* font, DWORD size);

TARN_EXPORT LONG DMA_EnumDMAID_ByTargetInfo(DmaContext* ctx, DWORD target, WORD* count, DmaIdInfo* ids);
TARN_EXPORT LONG DMA_QueryStructSize(DWORD kind);

// Record lists. For kind 5 the key argument is the 1-based index itself,
// passed as (LPCSTR)(UINT_PTR)index.
TARN_EXPORT LONG DMA_AccessibleData(DmaContext* ctx, DWORD kind, LPCSTR key);
TARN_EXPORT LONG DMA_ApplyData(DmaContext* ctx, DWORD kind, DWORD mode, LPCSTR key);
TARN_EXPORT LONG DMA_DeleteData(DmaContext* ctx, DWORD kind, LPCSTR key);
TARN_EXPORT LONG DMA_GetNameFromInfo(const void* record, DWORD kind, DWORD* size, LPSTR buffer);
TARN_EXPORT LONG DMA_GetFaxAddressNum(const void* faxHeader, WORD* count);
TARN_EXPORT LONG DMA_SetFaxAddressNum(DmaContext* ctx, LONG n, BOOL relative);

// The per-user settings record.
TARN_EXPORT LONG DMA_GetUserSettingInfo(DmaContext* ctx, void* record, DWORD* size);
TARN_EXPORT LONG DMA_SetUserSettingInfo(DmaContext* ctx, const void* record);

// Document-property file and one-time file.
TARN_EXPORT LONG DMA_ExtractDocProp(DmaContext* ctx, DmaBlocks* blocks);
TARN_EXPORT LONG DMA_ReplaceDocProp(DmaContext* ctx, DmaBlocks* blocks);
TARN_EXPORT LONG DMA_ExtractOneTime(DmaContext* ctx, DmaBlocks* blocks);
