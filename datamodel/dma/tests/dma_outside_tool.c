/* An outside tool driving the settings API of libtarndm64.so / libtarndm32.so.
 *
 * Built the way a tool vendor would build it: plain C11 with the library's C
 * header (tarndm/dma_c.h) and nothing else of the project, the library loaded
 * with dlopen and its functions found with dlsym. Prints "N passed, N failed"
 * and exits non-zero when anything failed.
 *
 * Usage: dma_outside_tool [path of the library]
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ftw.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "tarndm/dma_c.h"

/* Capacity of each record list. The flag arrays, the record buffers and the fax block allocated in
   main are all sized by it. */
enum { MAX_RECORDS = 3 };

/* Filled once by LoadApi. The checks call through these pointers without testing them, so they may
   run only after LoadApi has succeeded. */
static struct {
  DMA_GetValue_fn* GetValue;
  DMA_SetValue_fn* SetValue;
  DMA_GetStringData_fn* GetStringData;
  DMA_SetStringData_fn* SetStringData;
  DMA_GetLogFontData_fn* GetLogFontData;
  DMA_SetLogFontData_fn* SetLogFontData;
  DMA_EnumDMAID_ByTargetInfo_fn* EnumIds;
  DMA_QueryStructSize_fn* QueryStructSize;
  DMA_AccessibleData_fn* AccessibleData;
  DMA_ApplyData_fn* ApplyData;
  DMA_DeleteData_fn* DeleteData;
  DMA_GetNameFromInfo_fn* GetNameFromInfo;
  DMA_GetFaxAddressNum_fn* GetFaxAddressNum;
  DMA_SetFaxAddressNum_fn* SetFaxAddressNum;
  DMA_GetUserSettingInfo_fn* GetUserSettingInfo;
  DMA_SetUserSettingInfo_fn* SetUserSettingInfo;
  DMA_ExtractDocProp_fn* ExtractDocProp;
  DMA_ReplaceDocProp_fn* ReplaceDocProp;
} api;

/* Bind also raises the failure count, so a missing export reaches the final summary like a failed
   check. */
static int passed, failed;

/* Evaluates the condition once and carries on after a failure. Many conditions contain the library
   call under test, so dropping a CHECK also drops a step that later checks depend on. */
#define CHECK(cond)                                                         \
  do {                                                                      \
    if (cond) {                                                             \
      ++passed;                                                             \
    } else {                                                                \
      ++failed;                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                       \
  } while (0)

/* Returns NULL instead of stopping, so that one run names every missing export. */
static void* Bind(void* lib, const char* name) {
  void* f = dlsym(lib, name);
  if (f == NULL) {
    fprintf(stderr, "missing export %s\n", name);
    ++failed;
  }
  return f;
}

/* Copies the bits of the pointer, because ISO C defines no conversion from an object pointer to a
   function pointer. It expects a variable named lib in the calling scope. */
#define BIND(field, name)                 \
  do {                                    \
    void* f_ = Bind(lib, name);           \
    memcpy(&api.field, &f_, sizeof(f_));  \
  } while (0)

/* Loads every function; false when the library or a function is missing. */
static int LoadApi(const char* path) {
  /* RTLD_NOW makes an unresolved function of the library fail here and not in the middle of a
     check; RTLD_LOCAL keeps its symbols from serving other libraries. */
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 0;
  }
  /* Compared at the end, so only bindings that fail in this call make the result false. */
  const int before = failed;
  BIND(GetValue, "DMA_GetValue");
  BIND(SetValue, "DMA_SetValue");
  BIND(GetStringData, "DMA_GetStringData");
  BIND(SetStringData, "DMA_SetStringData");
  BIND(GetLogFontData, "DMA_GetLogFontData");
  BIND(SetLogFontData, "DMA_SetLogFontData");
  BIND(EnumIds, "DMA_EnumDMAID_ByTargetInfo");
  BIND(QueryStructSize, "DMA_QueryStructSize");
  BIND(AccessibleData, "DMA_AccessibleData");
  BIND(ApplyData, "DMA_ApplyData");
  BIND(DeleteData, "DMA_DeleteData");
  BIND(GetNameFromInfo, "DMA_GetNameFromInfo");
  BIND(GetFaxAddressNum, "DMA_GetFaxAddressNum");
  BIND(SetFaxAddressNum, "DMA_SetFaxAddressNum");
  BIND(GetUserSettingInfo, "DMA_GetUserSettingInfo");
  BIND(SetUserSettingInfo, "DMA_SetUserSettingInfo");
  BIND(ExtractDocProp, "DMA_ExtractDocProp");
  BIND(ReplaceDocProp, "DMA_ReplaceDocProp");
  return failed == before;
}

/* --- small helpers ----------------------------------------------------- */

/* Writes an ASCII text as UTF-16 (little-endian) with its NUL. */
static void PutWide(BYTE* dst, const char* text) {
  /* The target needs two bytes per character plus two for the NUL, so "jdoe" takes 10 bytes. */
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    dst[2 * i] = (BYTE)text[i];
    dst[2 * i + 1] = 0;
  }
  dst[2 * i] = 0;
  dst[2 * i + 1] = 0;
}

/* Compares a UTF-16 text with an ASCII one. */
static int WideEquals(const BYTE* wide, const char* text) {
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (wide[2 * i] != (BYTE)text[i] || wide[2 * i + 1] != 0) return 0;
  }
  /* Without this test a longer text that merely starts with the expected one would pass. */
  return wide[2 * i] == 0 && wide[2 * i + 1] == 0;
}

/* Copied with memcpy because the offsets lie inside raw byte buffers, where a direct WORD access
   could break alignment and aliasing rules. */
static void Put16(BYTE* p, WORD v) { memcpy(p, &v, 2); }
static WORD Get16(const BYTE* p) {
  WORD v;
  memcpy(&v, p, 2);
  return v;
}

static LONG GetLong(DmaContext* ctx, WORD id) {
  LONGLONG v = 0;
  /* A failed read becomes a value that no check expects, so callers can compare the result without
     testing the status separately. */
  if (api.GetValue(ctx, id, &v) != DMA_OK) return -999999;
  return (LONG)v;
}

static int TextIs(DmaContext* ctx, WORD id, const char* expected) {
  char buf[1024];
  /* Passed in as the capacity of the buffer; the call may change it, so it is set anew for each
     read. */
  DWORD size = sizeof(buf);
  memset(buf, 0, sizeof(buf));
  return api.GetStringData(ctx, id, buf, &size) == DMA_OK && strcmp(buf, expected) == 0;
}

static LONG SetText(DmaContext* ctx, WORD id, const char* text) {
  /* The length includes the NUL: "Cover" is passed as 6. */
  return api.SetStringData(ctx, id, text, (DWORD)strlen(text) + 1);
}

/* --- the checks --------------------------------------------------------- */

static void ScalarsTextsAndFonts(DmaContext* ctx) {
  CHECK(api.SetValue(ctx, 0x000C, 7) == DMA_OK); /* copies */
  CHECK(GetLong(ctx, 0x000C) == 7);
  CHECK(api.SetValue(ctx, 0x01C1, 1) == DMA_OK); /* a single-bit setting */
  CHECK(GetLong(ctx, 0x01C1) == 1);
  CHECK(api.SetValue(ctx, 0x0501, 123456) == DMA_OK); /* a printer-block setting */
  CHECK(GetLong(ctx, 0x0501) == 123456);
  {
    LONGLONG v = 0;
    /* Three distinct refusals: a number without a setting, a text setting and a font setting. */
    CHECK(api.GetValue(ctx, 0x023A, &v) == DMA_ERR_UNKNOWN_ID);
    CHECK(api.GetValue(ctx, 0x0103, &v) == DMA_ERR_IS_TEXT);
    CHECK(api.GetValue(ctx, 0x0130, &v) == DMA_ERR_IS_LOGFONT);
  }

  CHECK(SetText(ctx, 0x0103, "Tarn Colour 5000") == DMA_OK);
  CHECK(TextIs(ctx, 0x0103, "Tarn Colour 5000"));
  {
    DWORD size = 0;
    /* The stored text needs only 17 bytes with its NUL, so the 32 reported here is not the length
       of the current text. */
    CHECK(api.GetStringData(ctx, 0x0103, NULL, &size) == DMA_ERR_BUFFER && size == 32);
  }

  {
    LOGFONTA in, out;
    DWORD size = 0;
    /* Clears the bytes behind the face name as well, since the comparison below covers the whole
       structure. */
    memset(&in, 0, sizeof(in));
    /* Too large for 16 bits, while the width is negative, so a narrowed or unsigned field would
       not survive the round trip. */
    in.lfHeight = 70000;
    in.lfWidth = -40;
    in.lfWeight = 700;
    in.lfItalic = 1;
    in.lfCharSet = 0;
    strcpy(in.lfFaceName, "Courier New");
    CHECK(api.GetLogFontData(ctx, 0x0130, NULL, &size) == DMA_ERR_BUFFER && size == 60);
    CHECK(api.SetLogFontData(ctx, 0x0130, &in, sizeof(in)) == DMA_OK);
    /* A non-zero fill exposes any byte that the library leaves unwritten. */
    memset(&out, 0x55, sizeof(out));
    size = sizeof(out);
    CHECK(api.GetLogFontData(ctx, 0x0130, &out, &size) == DMA_OK);
    CHECK(memcmp(&in, &out, sizeof(in)) == 0);
  }

  /* A write-only number takes a text and never gives it back. */
  CHECK(SetText(ctx, 0x9001, "user-pin") == DMA_OK);
  {
    char buf[64];
    DWORD size = sizeof(buf);
    CHECK(api.GetStringData(ctx, 0x9001, buf, &size) == DMA_ERR_FAILED);
    size = sizeof(buf);
    memset(buf, 0, sizeof(buf));
    /* 0x0427 is read because it reaches the same setting as 0x9001. The eight characters of
       "user-pin" become (8 + 2) / 3 * 4 = 12 Base64 characters. */
    CHECK(api.GetStringData(ctx, 0x0427, buf, &size) == DMA_OK);
    CHECK(strlen(buf) == 12 && strstr(buf, "pin") == NULL); /* stored scrambled, 8 bytes as Base64 */
  }
}

/* The library's size of a record kind is the header's. */
static int SizeIs(DWORD kind, size_t size) { return api.QueryStructSize(kind) == (LONG)size; }

static void IdMap(DmaContext* ctx) {
  WORD count = 0;
  DmaIdInfo* ids;
  CHECK(api.EnumIds(ctx, DMA_TARGET_ALL, &count, NULL) == DMA_ERR_BUFFER);
  CHECK(count == 1113);
  /* Zeroed, because the call keeps flag bits it does not own; leftover bits would upset the
     tallies below. */
  ids = (DmaIdInfo*)calloc(1113, sizeof(DmaIdInfo));
  count = 1113;
  CHECK(api.EnumIds(ctx, DMA_TARGET_ALL, &count, ids) == DMA_OK && count == 1113);
  {
    int writeOnly = 0, texts = 0, fonts = 0;
    for (int i = 0; i < 1113; ++i) {
      if (ids[i].dmaId >= 0x9001 && ids[i].dmaId <= 0x900A) ++writeOnly;
      /* Bit 0 marks a text setting and bit 1 a font setting. A plain number has neither. */
      if (ids[i].flags & 1) ++texts;
      if (ids[i].flags & 2) ++fonts;
    }
    CHECK(writeOnly == 0);
    CHECK(fonts == 2);
    CHECK(texts > 0);
  }
  free(ids);
  CHECK(SizeIs(DMA_KIND_STAMP, sizeof(StampRecord)) && SizeIs(DMA_KIND_TEXTSET, sizeof(TextSetRecord)) &&
        SizeIs(DMA_KIND_MARGIN, sizeof(PaperMarginEntry)) && SizeIs(DMA_KIND_FAXADDRESS, sizeof(FaxAddressEntry)) &&
        SizeIs(DMA_KIND_FAXHEADER, sizeof(FaxAddressHeader)) && api.QueryStructSize(7) == 0);
}

/* Storage that the tool owns and the library only writes into: the flags live inside this struct,
   the records on the heap. */
typedef struct {
  BYTE flags[MAX_RECORDS];
  BYTE* records;
} ToolList;

/* Points a list of the context at the tool's storage. The count starts at 0 despite the room for
   MAX_RECORDS, because the tool raises it itself before each add. */
static void Attach(RecordList* list, ToolList* tl, DWORD stride) {
  memset(tl->flags, 0, sizeof(tl->flags));
  tl->records = (BYTE*)calloc(MAX_RECORDS, stride);
  list->count = 0;
  list->stride = stride;
  list->flags = tl->flags;
  list->records = tl->records;
}

/* Add, apply by key, apply last, delete and revive, for one keyed kind. */
static void KeyedKind(DmaContext* ctx, RecordList* list, DWORD kind, WORD textId, const char* key) {
  /* add: the tool appends a record and stores the current settings in it */
  CHECK(SetText(ctx, textId, "first value") == DMA_OK);
  /* Mode 1 fills the last counted record and does not grow the list, so the count has to be raised
     first. */
  list->count = 1;
  CHECK(api.ApplyData(ctx, kind, 1, key) == DMA_OK);
  CHECK(list->flags[0] == DMA_RECORD_IN_USE);
  {
    char name[64];
    DWORD size = sizeof(name);
    /* The record holds its key as 16-bit text; this call hands it back as a narrow string. */
    CHECK(api.GetNameFromInfo(list->records, kind, &size, name) == DMA_OK && strcmp(name, key) == 0);
  }
  /* apply by key: the record becomes the current settings */
  CHECK(SetText(ctx, textId, "changed") == DMA_OK);
  /* The setting was changed just before, so reading "first value" proves that the text came from
     the record. */
  CHECK(api.AccessibleData(ctx, kind, key) == DMA_OK);
  CHECK(TextIs(ctx, textId, "first value"));
  /* apply last, with a second record */
  CHECK(SetText(ctx, textId, "second value") == DMA_OK);
  list->count = 2;
  /* The new record takes index 1, the last one counted, and the first record keeps its key. */
  CHECK(api.ApplyData(ctx, kind, 1, "2") == DMA_OK && list->flags[1] == DMA_RECORD_IN_USE);
  /* delete, then revive with a mode-0 apply */
  CHECK(api.DeleteData(ctx, kind, key) == DMA_OK && list->flags[0] == DMA_RECORD_DELETED);
  CHECK(api.AccessibleData(ctx, kind, key) == (kind == DMA_KIND_MARGIN ? DMA_ERR_NO_MARGIN : DMA_ERR_NO_RECORD));
  /* Reviving also stores the current settings again: the later read expects "revived", not the
     "first value" that the record held when it was deleted. */
  CHECK(SetText(ctx, textId, "revived") == DMA_OK);
  CHECK(api.ApplyData(ctx, kind, 0, key) == DMA_OK && list->flags[0] == DMA_RECORD_IN_USE);
  /* Overwrites the current setting so that the final read cannot succeed without the record. */
  CHECK(SetText(ctx, textId, "other") == DMA_OK);
  CHECK(api.AccessibleData(ctx, kind, key) == DMA_OK);
  CHECK(TextIs(ctx, textId, "revived"));
}

static void MarginKind(DmaContext* ctx) {
  /* margins in settings order 0x0723, 0x0724, 0x0722, 0x0721 (public 0x223, 0x224, 0x222, 0x221) */
  const WORD ids[4] = {0x223, 0x224, 0x222, 0x221};
  /* Four different values, so two margins swapped on the way in or out would be noticed. */
  const LONG values[4] = {11, 22, 33, 44};
  int i;
  for (i = 0; i < 4; ++i) CHECK(api.SetValue(ctx, ids[i], values[i]) == DMA_OK);
  ctx->paperMargins.count = 1;
  CHECK(api.ApplyData(ctx, DMA_KIND_MARGIN, 1, "9") == DMA_OK);
  /* The key is passed as text but stored as a 16-bit number at the start of the record. */
  CHECK(Get16(ctx->paperMargins.records) == 9);
  /* Cleared first, so the values read back can only come from the record. */
  for (i = 0; i < 4; ++i) CHECK(api.SetValue(ctx, ids[i], 0) == DMA_OK);
  CHECK(api.AccessibleData(ctx, DMA_KIND_MARGIN, "9") == DMA_OK);
  for (i = 0; i < 4; ++i) CHECK(GetLong(ctx, ids[i]) == values[i]);
  /* apply last, delete and revive */
  ctx->paperMargins.count = 2;
  /* The second record begins one stride after the first, and with a count of 2 it is the one mode
     1 fills. */
  CHECK(api.ApplyData(ctx, DMA_KIND_MARGIN, 1, "11") == DMA_OK && Get16(ctx->paperMargins.records + sizeof(PaperMarginEntry)) == 11);
  CHECK(api.DeleteData(ctx, DMA_KIND_MARGIN, "9") == DMA_OK && ctx->paperMargins.flags[0] == DMA_RECORD_DELETED);
  CHECK(api.AccessibleData(ctx, DMA_KIND_MARGIN, "9") == DMA_ERR_NO_MARGIN);
  CHECK(api.ApplyData(ctx, DMA_KIND_MARGIN, 0, "9") == DMA_OK && ctx->paperMargins.flags[0] == DMA_RECORD_IN_USE);
  /* Above 65535, the largest key that the 16-bit field can hold, so it must be refused and not
     wrapped to 4464. */
  CHECK(api.ApplyData(ctx, DMA_KIND_MARGIN, 1, "70000") == DMA_ERR_FAILED);
}

/* Fax entries have no key. Adding passes NULL as the name, while later calls carry a position
   counted from 1 in the name argument. */
static void FaxKind(DmaContext* ctx) {
  WORD n = 0;
  CHECK(SetText(ctx, 0x0203, "+44 20 7946 0000") == DMA_OK);
  ctx->faxAddresses.count = 1;
  CHECK(api.ApplyData(ctx, DMA_KIND_FAXADDRESS, 1, NULL) == DMA_OK && ctx->faxAddresses.flags[0] == DMA_RECORD_IN_USE);
  /* The fax number starts two bytes into the entry. */
  CHECK(WideEquals(ctx->faxAddresses.records + 2, "+44 20 7946 0000"));
  CHECK(api.SetFaxAddressNum(ctx, 1, 0) == DMA_OK);
  CHECK(api.GetFaxAddressNum(ctx->faxHeader, &n) == DMA_OK && n == 1);
  /* The entry count is visible both in the fax header and as an ordinary setting, and the two must
     agree. */
  CHECK(GetLong(ctx, 0x017C) == 1);
  CHECK(SetText(ctx, 0x0203, "") == DMA_OK);
  /* The integer 1 travels as a pointer value, not as the address of a string, so the library must
     not read through it for this kind. */
  CHECK(api.AccessibleData(ctx, DMA_KIND_FAXADDRESS, (const char*)(uintptr_t)1) == DMA_OK);
  CHECK(TextIs(ctx, 0x0203, "+44 20 7946 0000"));
  /* Only one entry exists, so position 2 is out of range. */
  CHECK(api.AccessibleData(ctx, DMA_KIND_FAXADDRESS, (const char*)(uintptr_t)2) == DMA_ERR_NO_FAX_RECORD);
  CHECK(SetText(ctx, 0x0203, "+44 20 7946 0999") == DMA_OK);
  /* Mode 0 overwrites the entry at the given position, where mode 1 filled the last one. */
  CHECK(api.ApplyData(ctx, DMA_KIND_FAXADDRESS, 0, (const char*)(uintptr_t)1) == DMA_OK);
  CHECK(WideEquals(ctx->faxAddresses.records + 2, "+44 20 7946 0999"));
  /* Entry 1 exists, so the refusal concerns the kind: fax entries cannot be deleted through this
     call. */
  CHECK(api.DeleteData(ctx, DMA_KIND_FAXADDRESS, "1") == DMA_ERR_BAD_KIND);
  CHECK(api.SetFaxAddressNum(ctx, -2, 1) == DMA_ERR_FAILED);
  /* This number has no pair in the public map, yet it can be written and read back as text. */
  CHECK(SetText(ctx, 0xA001, "Cover") == DMA_OK && TextIs(ctx, 0xA001, "Cover"));
}

static void RecordLists(DmaContext* ctx) {
  ToolList stamps, texts, margins, faxes;
  /* Each stride is the header's record size, which IdMap has already compared with the library's
     own. */
  Attach(&ctx->stamps, &stamps, sizeof(StampRecord));
  Attach(&ctx->textSets, &texts, sizeof(TextSetRecord));
  Attach(&ctx->paperMargins, &margins, sizeof(PaperMarginEntry));
  Attach(&ctx->faxAddresses, &faxes, sizeof(FaxAddressEntry));
  KeyedKind(ctx, &ctx->stamps, DMA_KIND_STAMP, 0x012B, "Draft");
  /* The key is the first field of the record, so the start of the buffer is the first record's
     name. */
  CHECK(WideEquals(stamps.records, "Draft"));
  KeyedKind(ctx, &ctx->textSets, DMA_KIND_TEXTSET, 0x021C, "Letterhead");
  CHECK(WideEquals(texts.records, "Letterhead"));
  MarginKind(ctx);
  FaxKind(ctx);
  /* Only modes 0 and 1 are used above; another mode and an unknown kind each have their own error. */
  CHECK(api.ApplyData(ctx, DMA_KIND_STAMP, 5, "x") == DMA_ERR_BAD_MODE);
  CHECK(api.AccessibleData(ctx, 9, "x") == DMA_ERR_BAD_KIND);
  free(stamps.records);
  free(texts.records);
  free(margins.records);
  free(faxes.records);
}

static void UserSettings(DmaContext* ctx) {
  BYTE v1[DMA_USERSETTING_V1_SIZE], v2[DMA_USERSETTING_V2_SIZE + 2], v3[DMA_USERSETTING_V3_SIZE]; /* v2: room for a NUL past its end */
  DWORD size = 0;
  CHECK(api.GetUserSettingInfo(ctx, NULL, &size) == DMA_ERR_BUFFER && size == DMA_USERSETTING_V3_SIZE);

  memset(v1, 0, sizeof(v1));
  /* The first 16 bits hold the version, which tells the library which layout the rest of the
     record follows. */
  Put16(v1, 1);
  PutWide(v1 + 72, "Jane Doe");   /* full name */
  PutWide(v1 + 164, "jdoe");      /* user */
  Put16(v1 + 224, 42);
  CHECK(api.SetUserSettingInfo(ctx, v1) == DMA_OK);
  size = sizeof(v3);
  CHECK(api.GetUserSettingInfo(ctx, v3, &size) == DMA_OK);
  /* Reading gives a version 3 record whatever version was written, so the fields move: the full
     name from 72 to 432, the user from 164 to 74 and the number from 224 to 134. */
  CHECK(Get16(v3) == 3);
  CHECK(WideEquals(v3 + 432, "Jane Doe"));
  CHECK(WideEquals(v3 + 74, "jdoe"));
  CHECK(Get16(v3 + 134) == 42);
  /* Not part of the record that was set; it is the model name main put into the context. */
  CHECK(WideEquals(v3 + 8, "Tool Model"));

  memset(v2, 0, sizeof(v2));
  Put16(v2, 2);
  PutWide(v2 + 74, "asmith");
  /* Sixteen characters fill bytes 524 to 555, so the NUL that PutWide adds lands in the two spare
     bytes of the array. */
  PutWide(v2 + 524, "ABCDEFGHIJKLMNOP"); /* cut to 16 characters in a version-2 record */
  CHECK(api.SetUserSettingInfo(ctx, v2) == DMA_OK);
  size = sizeof(v3);
  CHECK(api.GetUserSettingInfo(ctx, v3, &size) == DMA_OK);
  CHECK(Get16(v3) == 3);
  CHECK(WideEquals(v3 + 74, "asmith"));
  CHECK(WideEquals(v3 + 524, "ABCDEFGHIJKLMNOP"));
  /* The earlier version 1 write had stored "Jane Doe" here, so an empty text shows that the old
     value was cleared. */
  CHECK(WideEquals(v3 + 432, "")); /* not carried by version 2, written empty */

  /* The rest of the record is unchanged, so the version alone causes the refusal. */
  Put16(v2, 4);
  CHECK(api.SetUserSettingInfo(ctx, v2) == DMA_ERR_FAILED);
}

static int WriteFileBytes(const char* path, const BYTE* data, size_t n) {
  FILE* f = fopen(path, "wb");
  size_t w;
  if (f == NULL) return 0;
  w = fwrite(data, 1, n, f);
  /* The close runs first and its result counts, because buffered bytes may reach the disk only
     then. A short write also makes the result false. */
  return fclose(f) == 0 && w == n;
}

/* Extracting writes the three blocks to the file named by setting 0x0176 and replacing reads them
   back, so a round trip must return the same bytes. The damaged copies written afterwards must
   each be refused. */
static void DocPropFile(DmaContext* ctx, const char* dir) {
  char linuxPath[256], windowsPath[260];
  /* A 24-byte header, made of a 16-byte tag, a 4-byte version and a 4-byte length, followed by the
     data. */
  BYTE* ndev = (BYTE*)calloc(1, 24 + 4292);
  /* This header has no version: the length comes right after the 16-byte tag. */
  BYTE tmb[20 + 8];
  BYTE* fax = (BYTE*)calloc(1, sizeof(FaxAddressHeader) + sizeof(FaxAddressEntry));
  BYTE* image;
  BYTE* in[3];
  DmaBlocks out, back;
  const DWORD version = DMA_DOCPROP_VERSION, devLength = 4292, tmbLength = 8;
  size_t total, i;
  FILE* f;

  snprintf(linuxPath, sizeof(linuxPath), "%s/docprop.bin", dir);
  /* The setting takes a Windows path. The test later opens the same file by its Linux path, so the
     library has to translate between the two. */
  snprintf(windowsPath, sizeof(windowsPath), "Z:%s", linuxPath);
  for (i = 0; windowsPath[i] != 0; ++i)
    if (windowsPath[i] == '/') windowsPath[i] = '\\';
  CHECK(SetText(ctx, 0x0176, windowsPath) == DMA_OK);

  /* Seven characters and a NUL make exactly 16 bytes, so the tag ends where the version begins. */
  PutWide(ndev, "NDEV001");
  memcpy(ndev + 16, &version, 4);
  memcpy(ndev + 20, &devLength, 4);
  /* Neighbouring bytes differ, so data shifted by a few bytes would fail the comparison. */
  for (i = 0; i < 4292; ++i) ndev[24 + i] = (BYTE)(i * 13);
  PutWide(tmb, "TMBINFO");
  memcpy(tmb + 16, &tmbLength, 4);
  memcpy(tmb + 20, "tmb-data", 8);
  PutWide(fax, "DFAX001");
  Put16(fax + 16, 1);
  PutWide(fax + sizeof(FaxAddressHeader) + 2, "+1 555 0100");

  out.ndev.data = ndev;
  out.ndev.size = 24 + 4292;
  out.tmb.data = tmb;
  out.tmb.size = sizeof(tmb);
  out.fax.data = fax;
  out.fax.size = sizeof(FaxAddressHeader) + sizeof(FaxAddressEntry);
  CHECK(api.ExtractDocProp(ctx, &out) == DMA_OK);

  for (i = 0; i < 3; ++i) in[i] = (BYTE*)calloc(1, 8192);
  back.ndev.data = in[0];
  back.ndev.size = 8192;
  back.tmb.data = in[1];
  back.tmb.size = 8192;
  back.fax.data = NULL; /* first ask for the sizes */
  back.fax.size = 0;
  /* One missing buffer fails the whole call, yet the sizes of all three blocks are reported,
     including the two that had room. */
  CHECK(api.ReplaceDocProp(ctx, &back) == DMA_ERR_BUFFER);
  CHECK(back.ndev.size == out.ndev.size && back.tmb.size == out.tmb.size && back.fax.size == out.fax.size);
  /* The failed call replaced these with the needed sizes, so the real capacities are set again. */
  back.ndev.size = back.tmb.size = back.fax.size = 8192;
  back.fax.data = in[2];
  CHECK(api.ReplaceDocProp(ctx, &back) == DMA_OK);
  CHECK(memcmp(in[0], ndev, out.ndev.size) == 0);
  CHECK(memcmp(in[1], tmb, out.tmb.size) == 0);
  CHECK(memcmp(in[2], fax, out.fax.size) == 0);

  /* The same file cut short, and with a broken block header, is refused. */
  total = out.ndev.size + out.tmb.size + out.fax.size;
  image = (BYTE*)malloc(total);
  f = fopen(linuxPath, "rb");
  CHECK(f != NULL && fread(image, 1, total, f) == total);
  if (f != NULL) fclose(f);
  CHECK(WriteFileBytes(linuxPath, image, total - 100));
  CHECK(api.ReplaceDocProp(ctx, &back) == DMA_ERR_FILE_FORMAT);
  /* The second block starts at out.ndev.size, and offset 4 in it is the low byte of the third
     16-bit character of the tag. */
  image[out.ndev.size + 4] = 'X'; /* "TMXINFO" */
  CHECK(WriteFileBytes(linuxPath, image, total));
  CHECK(api.ReplaceDocProp(ctx, &back) == DMA_ERR_FILE_FORMAT);
  /* Repairs the tag first, so the version is the only thing wrong in the next file. */
  image[out.ndev.size + 4] = 'B';
  /* Offset 16 is the version in the first header; the bytes are little-endian, 0x5239 being 21049. */
  memcpy(image + 16, "\x39\x52\0\0", 4); /* version 21049 */
  CHECK(WriteFileBytes(linuxPath, image, total));
  CHECK(api.ReplaceDocProp(ctx, &back) == DMA_ERR_FILE_FORMAT);
  CHECK(memcmp(in[0], ndev, out.ndev.size) == 0); /* the tool's buffers are untouched */

  unlink(linuxPath);
  /* A file that is absent is reported differently from one that is malformed. */
  CHECK(api.ReplaceDocProp(ctx, &back) == DMA_ERR_FILE_OPEN);

  free(image);
  for (i = 0; i < 3; ++i) free(in[i]);
  free(ndev);
  free(fax);
}

static int RemoveEntry(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
  (void)st;
  (void)kind;
  (void)ftw;
  /* remove handles both files and empty directories. A non-zero result would end the walk. */
  return remove(path);
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : TARN_DM_LIBRARY;
  /* An array and not a pointer to a literal, because mkdtemp overwrites the X characters in place. */
  char dir[] = "/tmp/tarn-dma-tool-XXXXXX";
  DmaContext ctx;
  void* devmode = calloc(1, DMA_DRIVER_DEVMODE_SIZE);
  void* printerData = calloc(1, DMA_PRINTER_DATA_SIZE);
  /* One block for the fax header with room for MAX_RECORDS entries behind it. */
  void* fax = calloc(1, sizeof(FaxAddressHeader) + MAX_RECORDS * sizeof(FaxAddressEntry));

  if (mkdtemp(dir) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  /* A machine of its own: the library keeps machine-wide settings (the
     scrambling key among them) under the platform's data directory. */
  setenv("TARN_ROOT", dir, 1);
  if (!LoadApi(path)) {
    /* A library that cannot be opened is not counted in failed, so one is added to keep the
       summary from reporting no failures. */
    printf("%d passed, %d failed\n", passed, failed + 1);
    nftw(dir, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    return 1;
  }
  /* Leaves the record lists empty, with null pointers, until RecordLists attaches storage. */
  memset(&ctx, 0, sizeof(ctx));
  strcpy(ctx.modelName, "Tool Model");
  ctx.devmode = devmode;
  ctx.printerData = printerData;
  ctx.faxHeader = fax;
  PutWide((BYTE*)fax, "DFAX001");
  CHECK(api.SetValue(&ctx, 0x0007, 1) == DMA_OK); /* portrait */

  /* All groups share one context and its blocks, so settings written by one group are still there
     for the next. */
  ScalarsTextsAndFonts(&ctx);
  IdMap(&ctx);
  RecordLists(&ctx);
  UserSettings(&ctx);
  DocPropFile(&ctx, dir);

  /* Visits contents before their directory, since a directory must be empty to be removed, and
     does not follow symbolic links. */
  nftw(dir, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  free(devmode);
  free(printerData);
  free(fax);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
