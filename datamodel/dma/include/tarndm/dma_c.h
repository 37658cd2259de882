/* Settings API for outside tools (exported by libtarndm64.so / libtarndm32.so),
 * in plain C11.
 *
 * A tool keeps a DmaContext that points at a DriverDevmode, a PrinterData
 * block and a fax address block it owns, and names settings by public
 * numbers (DMAIDs) that stay stable while the internal function IDs may move.
 * Values cross the API as 32-bit integers, ANSI texts or ANSI log fonts.
 * The library never allocates or frees anything the context points to.
 *
 * Every record below is exchanged with outside tools or stored in files, so
 * each is a fixed-layout struct with its size and key offsets checked. The
 * 64-bit build has the sizes documented for tools; the 32-bit build keeps the
 * same fields in the same order with 4-byte pointers.
 *
 * Tools may link the library or load it at run time: each function has a
 * function type DMA_<name>_fn, so `DMA_GetValue_fn* f = dlsym(lib,
 * "DMA_GetValue")` needs no declaration of its own. The driver's own C++
 * sources see this header through tarndm/dma_api.h, where the Windows types
 * below are the platform's own (the same types).
 */
#ifndef TARNDM_DMA_C_H
#define TARNDM_DMA_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include "tarnplat/wingdi_types.h"
#include "tarnplat/wintypes.h"
#define DMA_STATIC_ASSERT static_assert
#else
#include <uchar.h>

typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;
typedef char CHAR;
typedef char16_t WCHAR; /* UTF-16 */

#define LF_FACESIZE 32

/* The fields both forms of a log font have before their face names. */
#define DMA_LOGFONT_FIELDS \
  LONG lfHeight;           \
  LONG lfWidth;            \
  LONG lfEscapement;       \
  LONG lfOrientation;      \
  LONG lfWeight;           \
  BYTE lfItalic;           \
  BYTE lfUnderline;        \
  BYTE lfStrikeOut;        \
  BYTE lfCharSet;          \
  BYTE lfOutPrecision;     \
  BYTE lfClipPrecision;    \
  BYTE lfQuality;          \
  BYTE lfPitchAndFamily;

/* A log font as stored in the settings (92 bytes, UTF-16 face name). */
typedef struct LOGFONTW {
  DMA_LOGFONT_FIELDS
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW;

/* A log font as the API exchanges it (60 bytes, ANSI face name). */
typedef struct LOGFONTA {
  DMA_LOGFONT_FIELDS
  CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA;
#undef DMA_LOGFONT_FIELDS

#define DMA_STATIC_ASSERT _Static_assert
#endif

DMA_STATIC_ASSERT(sizeof(WCHAR) == 2 && sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(BOOL) == 4,
                  "data sizes of the API");
DMA_STATIC_ASSERT(sizeof(LOGFONTW) == 92 && offsetof(LOGFONTW, lfFaceName) == 28, "LOGFONTW layout");
DMA_STATIC_ASSERT(sizeof(LOGFONTA) == 60 && offsetof(LOGFONTA, lfFaceName) == 28, "LOGFONTA layout");

#if defined(__GNUC__)
#define DMA_API __attribute__((visibility("default")))
#else
#define DMA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- result codes -------------------------------------------------------- */
#define DMA_OK ((LONG)1)
#define DMA_ERR_UNKNOWN_ID ((LONG)-1)      /* unknown DMAID, missing fax header */
#define DMA_ERR_IS_TEXT ((LONG)-2)         /* a text asked through the scalar or log-font call */
#define DMA_ERR_NOT_TEXT ((LONG)-3)        /* not a text (text calls) / not a log font */
#define DMA_ERR_BUFFER ((LONG)-5)          /* buffer too small or capacity reached */
#define DMA_ERR_TOO_LONG ((LONG)-6)        /* value too long for its field or for the length given */
#define DMA_ERR_IS_LOGFONT ((LONG)-7)      /* a log font asked through the scalar or text call */
#define DMA_ERR_FAILED ((LONG)-10)         /* core failure, null argument, conversion, write-only read */
#define DMA_ERR_FILE_OPEN ((LONG)-13)      /* document-property file cannot be opened or created */
#define DMA_ERR_FILE_WRITE ((LONG)-14)
#define DMA_ERR_FILE_READ ((LONG)-15)
#define DMA_ERR_FILE_FORMAT ((LONG)-16)
#define DMA_ERR_ONETIME_CREATE ((LONG)-17)
#define DMA_ERR_ONETIME_WRITE ((LONG)-18)
#define DMA_ERR_BAD_KIND ((LONG)-19)
#define DMA_ERR_NO_FAX_RECORD ((LONG)-20)  /* fax address index out of range or not in use */
#define DMA_ERR_NO_MARGIN ((LONG)-21)      /* no paper-margin entry with that key */
#define DMA_ERR_NO_RECORD ((LONG)-22)      /* no stamp or text set with that key */
#define DMA_ERR_BAD_MODE ((LONG)-23)

/* --- the buffers a context points at ------------------------------------- */
#define DMA_DRIVER_DEVMODE_SIZE ((DWORD)5896) /* DriverDevmode: document part + device part */
#define DMA_PRINTER_DATA_SIZE ((DWORD)6148)   /* PrinterData block */

/* --- record kinds -------------------------------------------------------- */
#define DMA_KIND_STAMP ((DWORD)2)
#define DMA_KIND_TEXTSET ((DWORD)3)
#define DMA_KIND_MARGIN ((DWORD)4)
#define DMA_KIND_FAXADDRESS ((DWORD)5)
#define DMA_KIND_FAXHEADER ((DWORD)6)

/* Enumeration target that lists every setting. */
#define DMA_TARGET_ALL ((DWORD)1)

/* Flag bytes of a record list. */
#define DMA_RECORD_EMPTY ((BYTE)0)
#define DMA_RECORD_IN_USE ((BYTE)1)
#define DMA_RECORD_DELETED ((BYTE)2)

/* The two texts of the fax address header, named outside the ID map. */
#define DMA_ID_FAX_TITLE ((WORD)0xA001)
#define DMA_ID_FAX_TEXT ((WORD)0xA002)

/* Write-only public numbers (their values are scrambled before storage). */
#define DMA_ID_WRITE_ONLY_FIRST ((WORD)0x9001)
#define DMA_ID_WRITE_ONLY_LAST ((WORD)0x900A)

/* --- records ------------------------------------------------------------- */

/* A list of fixed-size records owned by the tool: one flag byte per record
 * (0 empty, 1 in use, 2 deleted) and `count` records `stride` bytes apart. */
typedef struct RecordList {
  DWORD count;
  DWORD stride;
  BYTE* flags;
  BYTE* records;
} RecordList;

typedef struct DmaContext {
  BYTE callerData[264];    /* the tool's own, not used */
  CHAR modelName[32];      /* ANSI, NUL-terminated */
  BYTE reserved1[232];
  void* devmode;           /* DriverDevmode, DMA_DRIVER_DEVMODE_SIZE bytes */
  void* printerData;       /* PrinterData, DMA_PRINTER_DATA_SIZE bytes */
  BYTE reserved2[8];
  void* faxHeader;         /* FaxAddressHeader followed by its entries */
  RecordList faxAddresses; /* kind 5 */
  RecordList paperMargins; /* kind 4 */
  RecordList stamps;       /* kind 2 */
  RecordList textSets;     /* kind 3 */
} DmaContext;

#if UINTPTR_MAX > 0xFFFFFFFFu
DMA_STATIC_ASSERT(sizeof(RecordList) == 24, "RecordList is 24 bytes in the 64-bit build");
DMA_STATIC_ASSERT(sizeof(DmaContext) == 656, "DmaContext is 656 bytes in the 64-bit build");
DMA_STATIC_ASSERT(offsetof(DmaContext, modelName) == 264 && offsetof(DmaContext, devmode) == 528 &&
                      offsetof(DmaContext, printerData) == 536 && offsetof(DmaContext, faxHeader) == 552 &&
                      offsetof(DmaContext, faxAddresses) == 560 && offsetof(DmaContext, paperMargins) == 584 &&
                      offsetof(DmaContext, stamps) == 608 && offsetof(DmaContext, textSets) == 632,
                  "DmaContext layout (64-bit)");
#else
/* 32-bit build: pointers shrink to 4 bytes, the 8 reserved bytes stay 8. */
DMA_STATIC_ASSERT(sizeof(RecordList) == 16, "RecordList is 16 bytes in the 32-bit build");
DMA_STATIC_ASSERT(sizeof(DmaContext) == 612, "DmaContext is 612 bytes in the 32-bit build");
DMA_STATIC_ASSERT(offsetof(DmaContext, modelName) == 264 && offsetof(DmaContext, devmode) == 528 &&
                      offsetof(DmaContext, printerData) == 532 && offsetof(DmaContext, faxHeader) == 544 &&
                      offsetof(DmaContext, faxAddresses) == 548 && offsetof(DmaContext, paperMargins) == 564 &&
                      offsetof(DmaContext, stamps) == 580 && offsetof(DmaContext, textSets) == 596,
                  "DmaContext layout (32-bit)");
#endif

/* One element of DMA_EnumDMAID_ByTargetInfo: bit 0 of flags marks a text,
 * bit 1 a log font; the other bits are left as the caller had them. */
typedef struct DmaIdInfo {
  DWORD dmaId;
  DWORD flags;
} DmaIdInfo;
DMA_STATIC_ASSERT(sizeof(DmaIdInfo) == 8, "DmaIdInfo layout");
#define DMA_IDFLAG_TEXT ((DWORD)0x1)
#define DMA_IDFLAG_LOGFONT ((DWORD)0x2)

/* A watermark as a settings record (kind 2); key: the name. */
typedef struct StampRecord {
  WCHAR name[33];    /* 0x0129 */
  WCHAR text[65];    /* 0x012B */
  DWORD setting012D; /* 196 */
  BYTE setting012C;  /* 200 */
  BYTE pad1[3];
  DWORD bit0507;     /* 204, 0 or 1 */
  BYTE setting012E;  /* 208 */
  BYTE pad2;
  WORD setting012F;  /* 210 */
  DWORD bit0508;     /* 212, 0 or 1 */
  LOGFONTW font;     /* 216, 0x0130 */
} StampRecord;
DMA_STATIC_ASSERT(sizeof(StampRecord) == 308 && offsetof(StampRecord, text) == 66 &&
                      offsetof(StampRecord, setting012D) == 196 && offsetof(StampRecord, bit0507) == 204 &&
                      offsetof(StampRecord, setting012F) == 210 && offsetof(StampRecord, font) == 216,
                  "StampRecord layout");

/* A set of texts (kind 3); key: the first text. */
typedef struct TextSetRecord {
  WCHAR text071B[41];
  WCHAR text071C[41];
  WCHAR text071D[209];
  WCHAR text071E[31];
  WCHAR text071F[31];
} TextSetRecord;
DMA_STATIC_ASSERT(sizeof(TextSetRecord) == 706 && offsetof(TextSetRecord, text071C) == 82 &&
                      offsetof(TextSetRecord, text071D) == 164 && offsetof(TextSetRecord, text071E) == 582 &&
                      offsetof(TextSetRecord, text071F) == 644,
                  "TextSetRecord layout");

/* Margins of one paper (kind 4), in the stored order E1-E4; key: the paper code. */
typedef struct PaperMarginEntry {
  WORD paperCode; /* 0x0720 */
  WORD unused;
  LONG margins[4];
} PaperMarginEntry;
DMA_STATIC_ASSERT(sizeof(PaperMarginEntry) == 20 && offsetof(PaperMarginEntry, margins) == 4,
                  "PaperMarginEntry layout");

/* One fax destination (kind 5), addressed by its 1-based index. */
typedef struct FaxAddressEntry {
  WORD setting0702;    /* 0 */
  WCHAR text0703[129]; /* 2 */
  WORD setting0704;    /* 260 */
  WCHAR text0705[41];  /* 262 */
  WCHAR text0706[83];  /* 344 */
  WORD setting0712;    /* 510 */
  WORD setting0713;    /* 512 */
  WORD setting0714;    /* 514 */
  WCHAR text0715[9];   /* 516 */
  WORD setting0716;    /* 534 */
  WORD setting0717;    /* 536 */
  WCHAR text0718[60];  /* 538 */
  WCHAR text0719[21];  /* 658 */
  WCHAR text071A[21];  /* 700 */
} FaxAddressEntry;
DMA_STATIC_ASSERT(sizeof(FaxAddressEntry) == 742 && offsetof(FaxAddressEntry, text0703) == 2 &&
                      offsetof(FaxAddressEntry, setting0712) == 510 && offsetof(FaxAddressEntry, text0715) == 516 &&
                      offsetof(FaxAddressEntry, text0718) == 538 && offsetof(FaxAddressEntry, text071A) == 700,
                  "FaxAddressEntry layout");

/* Head of the fax address block (kind 6); `count` entries follow it. */
typedef struct FaxAddressHeader {
  WCHAR signature[8]; /* "DFAX001" */
  WORD count;         /* 16 */
  WCHAR title[41];    /* 18, DMAID 0xA001, at most 40 characters */
  WCHAR text[671];    /* 100, DMAID 0xA002, at most 670 characters */
} FaxAddressHeader;
DMA_STATIC_ASSERT(sizeof(FaxAddressHeader) == 1442 && offsetof(FaxAddressHeader, count) == 16 &&
                      offsetof(FaxAddressHeader, title) == 18 && offsetof(FaxAddressHeader, text) == 100,
                  "FaxAddressHeader layout");

/* A user's personal settings of one printer, version 3. */
typedef struct UserSettingInfo {
  WORD version;            /* 0 */
  WORD blockVersion;       /* 2, setting 0x200B */
  WORD blockSignature;     /* 4, setting 0x200C */
  WORD setting1411;        /* 6 */
  WCHAR modelName[32];     /* 8 */
  WORD firstGroupLength;   /* 72 */
  WCHAR text1409[25];      /* 74 */
  WCHAR text140A[5];       /* 124 */
  WORD setting141A;        /* 134 */
  WCHAR text141B[129];     /* 136 */
  WCHAR text1427[17];      /* 394 */
  DWORD secondGroupLength; /* 428 */
  WCHAR text141E[33];      /* 432 */
  WCHAR text141C[13];      /* 498 */
  WCHAR text1429[17];      /* 524 */
  WCHAR text142F[33];      /* 558 */
  BYTE setting142D;        /* 624 */
  BYTE pad1[3];
  DWORD setting1431;       /* 628 */
  DWORD setting1433;       /* 632 */
  DWORD setting1435;       /* 636 */
  WORD setting143A;        /* 640 */
  WCHAR text1436[33];      /* 642 */
  WCHAR text1437[17];      /* 708 */
  WCHAR text1438[33];      /* 742 */
  WCHAR text143C[25];      /* 808 */
  WCHAR text143E[17];      /* 858 */
  BYTE setting143F;        /* 892 */
  BYTE pad2;
  WCHAR text1440[25];      /* 894 */
  WCHAR text1441[17];      /* 944 */
  WCHAR text1459[173];     /* 978 */
} UserSettingInfo;
DMA_STATIC_ASSERT(sizeof(UserSettingInfo) == 1324 && offsetof(UserSettingInfo, modelName) == 8 &&
                      offsetof(UserSettingInfo, text1409) == 74 && offsetof(UserSettingInfo, text1427) == 394 &&
                      offsetof(UserSettingInfo, secondGroupLength) == 428 &&
                      offsetof(UserSettingInfo, setting142D) == 624 && offsetof(UserSettingInfo, setting1431) == 628 &&
                      offsetof(UserSettingInfo, setting143A) == 640 && offsetof(UserSettingInfo, setting143F) == 892 &&
                      offsetof(UserSettingInfo, text1459) == 978,
                  "UserSettingInfo layout");
#define DMA_USERSETTING_V1_SIZE ((DWORD)484)
#define DMA_USERSETTING_V2_SIZE ((DWORD)556)
#define DMA_USERSETTING_V3_SIZE ((DWORD)1324)

/* The wide signatures (8 UTF-16 units with the NUL) that open the blocks of
 * a document-property file and the fax address block. */
#define DMA_DOCPROP_DEV_SIGNATURE u"NDEV001"
#define DMA_DOCPROP_TMB_SIGNATURE u"TMBINFO"
#define DMA_FAX_SIGNATURE u"DFAX001"

/* Document-property file block headers. */
typedef struct DocPropDevHeader {
  WCHAR signature[8]; /* "NDEV001" */
  DWORD version;      /* DMA_DOCPROP_VERSION */
  DWORD length;       /* bytes of data after the header */
} DocPropDevHeader;
DMA_STATIC_ASSERT(sizeof(DocPropDevHeader) == 24, "NDEV001 header layout");
#define DMA_DOCPROP_VERSION ((DWORD)21048)
typedef struct DocPropTmbHeader {
  WCHAR signature[8]; /* "TMBINFO" */
  DWORD length;
} DocPropTmbHeader;
DMA_STATIC_ASSERT(sizeof(DocPropTmbHeader) == 20, "TMBINFO header layout");

/* The three blocks of a document-property file, each with its header. */
typedef struct DmaBlock {
  void* data;
  DWORD size;
} DmaBlock;
typedef struct DmaBlocks {
  DmaBlock ndev; /* NDEV001 */
  DmaBlock tmb;  /* TMBINFO */
  DmaBlock fax;  /* DFAX001 */
} DmaBlocks;
#if UINTPTR_MAX > 0xFFFFFFFFu
DMA_STATIC_ASSERT(sizeof(DmaBlocks) == 48, "DmaBlocks is 48 bytes in the 64-bit build");
#else
DMA_STATIC_ASSERT(sizeof(DmaBlocks) == 24, "DmaBlocks is 24 bytes in the 32-bit build");
#endif

/* --- exported functions -------------------------------------------------- */

/* Scalars by public number. Get fills the low bytes of *value (zero-extended). */
typedef LONG DMA_GetValue_fn(DmaContext* ctx, WORD dmaId, LONGLONG* value);
typedef LONG DMA_SetValue_fn(DmaContext* ctx, WORD dmaId, LONG value);

/* Texts, ANSI at the API. A null buffer with *size 0 asks for the size. The
 * length of a text handed in counts its NUL; a text that does not end within
 * it is refused (DMA_ERR_TOO_LONG) and nothing past it is read. */
typedef LONG DMA_GetStringData_fn(DmaContext* ctx, WORD dmaId, CHAR* buffer, DWORD* size);
typedef LONG DMA_SetStringData_fn(DmaContext* ctx, WORD dmaId, const CHAR* text, DWORD length);
typedef LONG DMA_GetStringData_StrLength_fn(DmaContext* ctx, WORD dmaId, CHAR* buffer, DWORD* size);
typedef LONG DMA_SetStringData_StrLength_fn(DmaContext* ctx, WORD dmaId, const CHAR* text);

/* Log fonts as LOGFONTA (60 bytes). */
typedef LONG DMA_GetLogFontData_fn(DmaContext* ctx, WORD dmaId, LOGFONTA* font, DWORD* size);
typedef LONG DMA_SetLogFontData_fn(DmaContext* ctx, WORD dmaId, const LOGFONTA* font, DWORD size);

typedef LONG DMA_EnumDMAID_ByTargetInfo_fn(DmaContext* ctx, DWORD target, WORD* count, DmaIdInfo* ids);
typedef LONG DMA_QueryStructSize_fn(DWORD kind);

/* Record lists. For kind 5 the key argument is the 1-based index itself,
 * passed as (const CHAR*)(uintptr_t)index. */
typedef LONG DMA_AccessibleData_fn(DmaContext* ctx, DWORD kind, const CHAR* key);
typedef LONG DMA_ApplyData_fn(DmaContext* ctx, DWORD kind, DWORD mode, const CHAR* key);
typedef LONG DMA_DeleteData_fn(DmaContext* ctx, DWORD kind, const CHAR* key);
typedef LONG DMA_GetNameFromInfo_fn(const void* record, DWORD kind, DWORD* size, CHAR* buffer);
typedef LONG DMA_GetFaxAddressNum_fn(const void* faxHeader, WORD* count);
typedef LONG DMA_SetFaxAddressNum_fn(DmaContext* ctx, LONG n, BOOL relative);

/* The per-user settings record. */
typedef LONG DMA_GetUserSettingInfo_fn(DmaContext* ctx, void* record, DWORD* size);
typedef LONG DMA_SetUserSettingInfo_fn(DmaContext* ctx, const void* record);

/* Document-property file and one-time file. */
typedef LONG DMA_ExtractDocProp_fn(DmaContext* ctx, DmaBlocks* blocks);
typedef LONG DMA_ReplaceDocProp_fn(DmaContext* ctx, DmaBlocks* blocks);
typedef LONG DMA_ExtractOneTime_fn(DmaContext* ctx, DmaBlocks* blocks);

DMA_API DMA_GetValue_fn DMA_GetValue;
DMA_API DMA_SetValue_fn DMA_SetValue;
DMA_API DMA_GetStringData_fn DMA_GetStringData;
DMA_API DMA_SetStringData_fn DMA_SetStringData;
DMA_API DMA_GetStringData_StrLength_fn DMA_GetStringData_StrLength;
DMA_API DMA_SetStringData_StrLength_fn DMA_SetStringData_StrLength;
DMA_API DMA_GetLogFontData_fn DMA_GetLogFontData;
DMA_API DMA_SetLogFontData_fn DMA_SetLogFontData;
DMA_API DMA_EnumDMAID_ByTargetInfo_fn DMA_EnumDMAID_ByTargetInfo;
DMA_API DMA_QueryStructSize_fn DMA_QueryStructSize;
DMA_API DMA_AccessibleData_fn DMA_AccessibleData;
DMA_API DMA_ApplyData_fn DMA_ApplyData;
DMA_API DMA_DeleteData_fn DMA_DeleteData;
DMA_API DMA_GetNameFromInfo_fn DMA_GetNameFromInfo;
DMA_API DMA_GetFaxAddressNum_fn DMA_GetFaxAddressNum;
DMA_API DMA_SetFaxAddressNum_fn DMA_SetFaxAddressNum;
DMA_API DMA_GetUserSettingInfo_fn DMA_GetUserSettingInfo;
DMA_API DMA_SetUserSettingInfo_fn DMA_SetUserSettingInfo;
DMA_API DMA_ExtractDocProp_fn DMA_ExtractDocProp;
DMA_API DMA_ReplaceDocProp_fn DMA_ReplaceDocProp;
DMA_API DMA_ExtractOneTime_fn DMA_ExtractOneTime;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TARNDM_DMA_C_H */
