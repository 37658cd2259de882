/* An outside tool driving the settings API of libtarndm64.so / libtarndm32.so.
 *
 * Built the way a tool vendor would build it: plain C, its own declarations
 * of the few records it needs, no project headers, the library loaded with
 * dlopen and its functions found with dlsym. Prints "N passed, N failed" and
 * exits non-zero when anything failed.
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

typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int32_t BOOL;

typedef struct {
  DWORD count;
  DWORD stride;
  BYTE* flags;
  BYTE* records;
} RecordList;

typedef struct {
  BYTE callerData[264];
  char modelName[32];
  BYTE reserved1[232];
  void* devmode;
  void* printerData;
  BYTE reserved2[8];
  void* faxHeader;
  RecordList faxAddresses;
  RecordList paperMargins;
  RecordList stamps;
  RecordList textSets;
} DmaContext;
_Static_assert(sizeof(DmaContext) == (sizeof(void*) == 8 ? 656 : 612), "DmaContext size");

typedef struct {
  LONG lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
      lfPitchAndFamily;
  char lfFaceName[32];
} LOGFONTA;
_Static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA size");

typedef struct {
  DWORD dmaId;
  DWORD flags;
} DmaIdInfo;

typedef struct {
  void* data;
  DWORD size;
} DmaBlock;
typedef struct {
  DmaBlock ndev, tmb, fax;
} DmaBlocks;

/* Sizes and offsets of the records this tool touches. */
enum {
  DEVMODE_SIZE = 5896,
  PRINTERDATA_SIZE = 6148,
  STAMP_SIZE = 308,
  TEXTSET_SIZE = 706,
  MARGIN_SIZE = 20,
  FAXENTRY_SIZE = 742,
  FAXHEADER_SIZE = 1442,
  USER_V1_SIZE = 484,
  USER_V2_SIZE = 556,
  USER_V3_SIZE = 1324,
  MAX_RECORDS = 3
};

typedef LONG (*GetValueFn)(DmaContext*, WORD, LONGLONG*);
typedef LONG (*SetValueFn)(DmaContext*, WORD, LONG);
typedef LONG (*GetStringFn)(DmaContext*, WORD, char*, DWORD*);
typedef LONG (*SetStringFn)(DmaContext*, WORD, const char*, DWORD);
typedef LONG (*GetLogFontFn)(DmaContext*, WORD, LOGFONTA*, DWORD*);
typedef LONG (*SetLogFontFn)(DmaContext*, WORD, const LOGFONTA*, DWORD);
typedef LONG (*EnumFn)(DmaContext*, DWORD, WORD*, DmaIdInfo*);
typedef LONG (*QuerySizeFn)(DWORD);
typedef LONG (*AccessibleFn)(DmaContext*, DWORD, const char*);
typedef LONG (*ApplyFn)(DmaContext*, DWORD, DWORD, const char*);
typedef LONG (*DeleteFn)(DmaContext*, DWORD, const char*);
typedef LONG (*GetNameFn)(const void*, DWORD, DWORD*, char*);
typedef LONG (*GetFaxNumFn)(const void*, WORD*);
typedef LONG (*SetFaxNumFn)(DmaContext*, LONG, BOOL);
typedef LONG (*GetUserFn)(DmaContext*, void*, DWORD*);
typedef LONG (*SetUserFn)(DmaContext*, const void*);
typedef LONG (*DocPropFn)(DmaContext*, DmaBlocks*);

static struct {
  GetValueFn GetValue;
  SetValueFn SetValue;
  GetStringFn GetStringData;
  SetStringFn SetStringData;
  GetLogFontFn GetLogFontData;
  SetLogFontFn SetLogFontData;
  EnumFn EnumIds;
  QuerySizeFn QueryStructSize;
  AccessibleFn AccessibleData;
  ApplyFn ApplyData;
  DeleteFn DeleteData;
  GetNameFn GetNameFromInfo;
  GetFaxNumFn GetFaxAddressNum;
  SetFaxNumFn SetFaxAddressNum;
  GetUserFn GetUserSettingInfo;
  SetUserFn SetUserSettingInfo;
  DocPropFn ExtractDocProp;
  DocPropFn ReplaceDocProp;
} api;

static int passed, failed;

#define CHECK(cond)                                                         \
  do {                                                                      \
    if (cond) {                                                             \
      ++passed;                                                             \
    } else {                                                                \
      ++failed;                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
    }                                                                       \
  } while (0)

static void* Bind(void* lib, const char* name) {
  void* f = dlsym(lib, name);
  if (f == NULL) {
    fprintf(stderr, "missing export %s\n", name);
    ++failed;
  }
  return f;
}

#define BIND(field, name)                 \
  do {                                    \
    void* f_ = Bind(lib, name);           \
    memcpy(&api.field, &f_, sizeof(f_));  \
  } while (0)

/* Loads every function; false when the library or a function is missing. */
static int LoadApi(const char* path) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return 0;
  }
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
  return wide[2 * i] == 0 && wide[2 * i + 1] == 0;
}

static void Put16(BYTE* p, WORD v) { memcpy(p, &v, 2); }
static WORD Get16(const BYTE* p) {
  WORD v;
  memcpy(&v, p, 2);
  return v;
}

static LONG GetLong(DmaContext* ctx, WORD id) {
  LONGLONG v = 0;
  if (api.GetValue(ctx, id, &v) != 1) return -999999;
  return (LONG)v;
}

static int TextIs(DmaContext* ctx, WORD id, const char* expected) {
  char buf[1024];
  DWORD size = sizeof(buf);
  memset(buf, 0, sizeof(buf));
  return api.GetStringData(ctx, id, buf, &size) == 1 && strcmp(buf, expected) == 0;
}

static LONG SetText(DmaContext* ctx, WORD id, const char* text) {
  return api.SetStringData(ctx, id, text, (DWORD)strlen(text) + 1);
}

/* --- the checks --------------------------------------------------------- */

static void ScalarsTextsAndFonts(DmaContext* ctx) {
  CHECK(api.SetValue(ctx, 0x000C, 7) == 1); /* copies */
  CHECK(GetLong(ctx, 0x000C) == 7);
  CHECK(api.SetValue(ctx, 0x01C1, 1) == 1); /* a single-bit setting */
  CHECK(GetLong(ctx, 0x01C1) == 1);
  CHECK(api.SetValue(ctx, 0x0501, 123456) == 1); /* a printer-block setting */
  CHECK(GetLong(ctx, 0x0501) == 123456);
  {
    LONGLONG v = 0;
    CHECK(api.GetValue(ctx, 0x023A, &v) == -1);
    CHECK(api.GetValue(ctx, 0x0103, &v) == -2);
    CHECK(api.GetValue(ctx, 0x0130, &v) == -7);
  }

  CHECK(SetText(ctx, 0x0103, "Tarn Colour 5000") == 1);
  CHECK(TextIs(ctx, 0x0103, "Tarn Colour 5000"));
  {
    DWORD size = 0;
    CHECK(api.GetStringData(ctx, 0x0103, NULL, &size) == -5 && size == 32);
  }

  {
    LOGFONTA in, out;
    DWORD size = 0;
    memset(&in, 0, sizeof(in));
    in.lfHeight = 70000;
    in.lfWidth = -40;
    in.lfWeight = 700;
    in.lfItalic = 1;
    in.lfCharSet = 0;
    strcpy(in.lfFaceName, "Courier New");
    CHECK(api.GetLogFontData(ctx, 0x0130, NULL, &size) == -5 && size == 60);
    CHECK(api.SetLogFontData(ctx, 0x0130, &in, sizeof(in)) == 1);
    memset(&out, 0x55, sizeof(out));
    size = sizeof(out);
    CHECK(api.GetLogFontData(ctx, 0x0130, &out, &size) == 1);
    CHECK(memcmp(&in, &out, sizeof(in)) == 0);
  }

  /* A write-only number takes a text and never gives it back. */
  CHECK(SetText(ctx, 0x9001, "user-pin") == 1);
  {
    char buf[64];
    DWORD size = sizeof(buf);
    CHECK(api.GetStringData(ctx, 0x9001, buf, &size) == -10);
    size = sizeof(buf);
    memset(buf, 0, sizeof(buf));
    CHECK(api.GetStringData(ctx, 0x0427, buf, &size) == 1);
    CHECK(strlen(buf) == 12 && strstr(buf, "pin") == NULL); /* stored scrambled, 8 bytes as Base64 */
  }
}

static void IdMap(DmaContext* ctx) {
  WORD count = 0;
  DmaIdInfo* ids;
  CHECK(api.EnumIds(ctx, 1, &count, NULL) == -5);
  CHECK(count == 1113);
  ids = (DmaIdInfo*)calloc(1113, sizeof(DmaIdInfo));
  count = 1113;
  CHECK(api.EnumIds(ctx, 1, &count, ids) == 1 && count == 1113);
  {
    int writeOnly = 0, texts = 0, fonts = 0;
    for (int i = 0; i < 1113; ++i) {
      if (ids[i].dmaId >= 0x9001 && ids[i].dmaId <= 0x900A) ++writeOnly;
      if (ids[i].flags & 1) ++texts;
      if (ids[i].flags & 2) ++fonts;
    }
    CHECK(writeOnly == 0);
    CHECK(fonts == 2);
    CHECK(texts > 0);
  }
  free(ids);
  CHECK(api.QueryStructSize(2) == STAMP_SIZE && api.QueryStructSize(3) == TEXTSET_SIZE &&
        api.QueryStructSize(4) == MARGIN_SIZE && api.QueryStructSize(5) == FAXENTRY_SIZE &&
        api.QueryStructSize(6) == FAXHEADER_SIZE && api.QueryStructSize(7) == 0);
}

typedef struct {
  BYTE flags[MAX_RECORDS];
  BYTE* records;
} ToolList;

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
  CHECK(SetText(ctx, textId, "first value") == 1);
  list->count = 1;
  CHECK(api.ApplyData(ctx, kind, 1, key) == 1);
  CHECK(list->flags[0] == 1);
  {
    char name[64];
    DWORD size = sizeof(name);
    CHECK(api.GetNameFromInfo(list->records, kind, &size, name) == 1 && strcmp(name, key) == 0);
  }
  /* apply by key: the record becomes the current settings */
  CHECK(SetText(ctx, textId, "changed") == 1);
  CHECK(api.AccessibleData(ctx, kind, key) == 1);
  CHECK(TextIs(ctx, textId, "first value"));
  /* apply last, with a second record */
  CHECK(SetText(ctx, textId, "second value") == 1);
  list->count = 2;
  CHECK(api.ApplyData(ctx, kind, 1, "2") == 1 && list->flags[1] == 1);
  /* delete, then revive with a mode-0 apply */
  CHECK(api.DeleteData(ctx, kind, key) == 1 && list->flags[0] == 2);
  CHECK(api.AccessibleData(ctx, kind, key) == (kind == 4 ? -21 : -22));
  CHECK(SetText(ctx, textId, "revived") == 1);
  CHECK(api.ApplyData(ctx, kind, 0, key) == 1 && list->flags[0] == 1);
  CHECK(SetText(ctx, textId, "other") == 1);
  CHECK(api.AccessibleData(ctx, kind, key) == 1);
  CHECK(TextIs(ctx, textId, "revived"));
}

static void MarginKind(DmaContext* ctx) {
  /* margins in settings order 0x0723, 0x0724, 0x0722, 0x0721 (public 0x223, 0x224, 0x222, 0x221) */
  const WORD ids[4] = {0x223, 0x224, 0x222, 0x221};
  const LONG values[4] = {11, 22, 33, 44};
  int i;
  for (i = 0; i < 4; ++i) CHECK(api.SetValue(ctx, ids[i], values[i]) == 1);
  ctx->paperMargins.count = 1;
  CHECK(api.ApplyData(ctx, 4, 1, "9") == 1);
  CHECK(Get16(ctx->paperMargins.records) == 9);
  for (i = 0; i < 4; ++i) CHECK(api.SetValue(ctx, ids[i], 0) == 1);
  CHECK(api.AccessibleData(ctx, 4, "9") == 1);
  for (i = 0; i < 4; ++i) CHECK(GetLong(ctx, ids[i]) == values[i]);
  /* apply last, delete and revive */
  ctx->paperMargins.count = 2;
  CHECK(api.ApplyData(ctx, 4, 1, "11") == 1 && Get16(ctx->paperMargins.records + MARGIN_SIZE) == 11);
  CHECK(api.DeleteData(ctx, 4, "9") == 1 && ctx->paperMargins.flags[0] == 2);
  CHECK(api.AccessibleData(ctx, 4, "9") == -21);
  CHECK(api.ApplyData(ctx, 4, 0, "9") == 1 && ctx->paperMargins.flags[0] == 1);
  CHECK(api.ApplyData(ctx, 4, 1, "70000") == -10);
}

static void FaxKind(DmaContext* ctx) {
  WORD n = 0;
  CHECK(SetText(ctx, 0x0203, "+44 20 7946 0000") == 1);
  ctx->faxAddresses.count = 1;
  CHECK(api.ApplyData(ctx, 5, 1, NULL) == 1 && ctx->faxAddresses.flags[0] == 1);
  CHECK(WideEquals(ctx->faxAddresses.records + 2, "+44 20 7946 0000"));
  CHECK(api.SetFaxAddressNum(ctx, 1, 0) == 1);
  CHECK(api.GetFaxAddressNum(ctx->faxHeader, &n) == 1 && n == 1);
  CHECK(GetLong(ctx, 0x017C) == 1);
  CHECK(SetText(ctx, 0x0203, "") == 1);
  CHECK(api.AccessibleData(ctx, 5, (const char*)(uintptr_t)1) == 1);
  CHECK(TextIs(ctx, 0x0203, "+44 20 7946 0000"));
  CHECK(api.AccessibleData(ctx, 5, (const char*)(uintptr_t)2) == -20);
  CHECK(SetText(ctx, 0x0203, "+44 20 7946 0999") == 1);
  CHECK(api.ApplyData(ctx, 5, 0, (const char*)(uintptr_t)1) == 1);
  CHECK(WideEquals(ctx->faxAddresses.records + 2, "+44 20 7946 0999"));
  CHECK(api.DeleteData(ctx, 5, "1") == -19);
  CHECK(api.SetFaxAddressNum(ctx, -2, 1) == -10);
  CHECK(SetText(ctx, 0xA001, "Cover") == 1 && TextIs(ctx, 0xA001, "Cover"));
}

static void RecordLists(DmaContext* ctx) {
  ToolList stamps, texts, margins, faxes;
  Attach(&ctx->stamps, &stamps, STAMP_SIZE);
  Attach(&ctx->textSets, &texts, TEXTSET_SIZE);
  Attach(&ctx->paperMargins, &margins, MARGIN_SIZE);
  Attach(&ctx->faxAddresses, &faxes, FAXENTRY_SIZE);
  KeyedKind(ctx, &ctx->stamps, 2, 0x012B, "Draft");
  CHECK(WideEquals(stamps.records, "Draft"));
  KeyedKind(ctx, &ctx->textSets, 3, 0x021C, "Letterhead");
  CHECK(WideEquals(texts.records, "Letterhead"));
  MarginKind(ctx);
  FaxKind(ctx);
  CHECK(api.ApplyData(ctx, 2, 5, "x") == -23);
  CHECK(api.AccessibleData(ctx, 9, "x") == -19);
  free(stamps.records);
  free(texts.records);
  free(margins.records);
  free(faxes.records);
}

static void UserSettings(DmaContext* ctx) {
  BYTE v1[USER_V1_SIZE], v2[USER_V2_SIZE + 2], v3[USER_V3_SIZE]; /* v2: room for a NUL past its end */
  DWORD size = 0;
  CHECK(api.GetUserSettingInfo(ctx, NULL, &size) == -5 && size == USER_V3_SIZE);

  memset(v1, 0, sizeof(v1));
  Put16(v1, 1);
  PutWide(v1 + 72, "Jane Doe");   /* full name */
  PutWide(v1 + 164, "jdoe");      /* user */
  Put16(v1 + 224, 42);
  CHECK(api.SetUserSettingInfo(ctx, v1) == 1);
  size = sizeof(v3);
  CHECK(api.GetUserSettingInfo(ctx, v3, &size) == 1);
  CHECK(Get16(v3) == 3);
  CHECK(WideEquals(v3 + 432, "Jane Doe"));
  CHECK(WideEquals(v3 + 74, "jdoe"));
  CHECK(Get16(v3 + 134) == 42);
  CHECK(WideEquals(v3 + 8, "Tool Model"));

  memset(v2, 0, sizeof(v2));
  Put16(v2, 2);
  PutWide(v2 + 74, "asmith");
  PutWide(v2 + 524, "ABCDEFGHIJKLMNOP"); /* cut to 16 characters in a version-2 record */
  CHECK(api.SetUserSettingInfo(ctx, v2) == 1);
  size = sizeof(v3);
  CHECK(api.GetUserSettingInfo(ctx, v3, &size) == 1);
  CHECK(Get16(v3) == 3);
  CHECK(WideEquals(v3 + 74, "asmith"));
  CHECK(WideEquals(v3 + 524, "ABCDEFGHIJKLMNOP"));
  CHECK(WideEquals(v3 + 432, "")); /* not carried by version 2, written empty */

  Put16(v2, 4);
  CHECK(api.SetUserSettingInfo(ctx, v2) == -10);
}

static int WriteFileBytes(const char* path, const BYTE* data, size_t n) {
  FILE* f = fopen(path, "wb");
  size_t w;
  if (f == NULL) return 0;
  w = fwrite(data, 1, n, f);
  return fclose(f) == 0 && w == n;
}

static void DocPropFile(DmaContext* ctx, const char* dir) {
  char linuxPath[256], windowsPath[260];
  BYTE* ndev = (BYTE*)calloc(1, 24 + 4292);
  BYTE tmb[20 + 8];
  BYTE* fax = (BYTE*)calloc(1, FAXHEADER_SIZE + FAXENTRY_SIZE);
  BYTE* image;
  BYTE* in[3];
  DmaBlocks out, back;
  const DWORD version = 21048, devLength = 4292, tmbLength = 8;
  size_t total, i;
  FILE* f;

  snprintf(linuxPath, sizeof(linuxPath), "%s/docprop.bin", dir);
  snprintf(windowsPath, sizeof(windowsPath), "Z:%s", linuxPath);
  for (i = 0; windowsPath[i] != 0; ++i)
    if (windowsPath[i] == '/') windowsPath[i] = '\\';
  CHECK(SetText(ctx, 0x0176, windowsPath) == 1);

  PutWide(ndev, "NDEV001");
  memcpy(ndev + 16, &version, 4);
  memcpy(ndev + 20, &devLength, 4);
  for (i = 0; i < 4292; ++i) ndev[24 + i] = (BYTE)(i * 13);
  PutWide(tmb, "TMBINFO");
  memcpy(tmb + 16, &tmbLength, 4);
  memcpy(tmb + 20, "tmb-data", 8);
  PutWide(fax, "DFAX001");
  Put16(fax + 16, 1);
  PutWide(fax + FAXHEADER_SIZE + 2, "+1 555 0100");

  out.ndev.data = ndev;
  out.ndev.size = 24 + 4292;
  out.tmb.data = tmb;
  out.tmb.size = sizeof(tmb);
  out.fax.data = fax;
  out.fax.size = FAXHEADER_SIZE + FAXENTRY_SIZE;
  CHECK(api.ExtractDocProp(ctx, &out) == 1);

  for (i = 0; i < 3; ++i) in[i] = (BYTE*)calloc(1, 8192);
  back.ndev.data = in[0];
  back.ndev.size = 8192;
  back.tmb.data = in[1];
  back.tmb.size = 8192;
  back.fax.data = NULL; /* first ask for the sizes */
  back.fax.size = 0;
  CHECK(api.ReplaceDocProp(ctx, &back) == -5);
  CHECK(back.ndev.size == out.ndev.size && back.tmb.size == out.tmb.size && back.fax.size == out.fax.size);
  back.ndev.size = back.tmb.size = back.fax.size = 8192;
  back.fax.data = in[2];
  CHECK(api.ReplaceDocProp(ctx, &back) == 1);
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
  CHECK(api.ReplaceDocProp(ctx, &back) == -16);
  image[out.ndev.size + 4] = 'X'; /* "TMXINFO" */
  CHECK(WriteFileBytes(linuxPath, image, total));
  CHECK(api.ReplaceDocProp(ctx, &back) == -16);
  image[out.ndev.size + 4] = 'B';
  memcpy(image + 16, "\x39\x52\0\0", 4); /* version 21049 */
  CHECK(WriteFileBytes(linuxPath, image, total));
  CHECK(api.ReplaceDocProp(ctx, &back) == -16);
  CHECK(memcmp(in[0], ndev, out.ndev.size) == 0); /* the tool's buffers are untouched */

  unlink(linuxPath);
  CHECK(api.ReplaceDocProp(ctx, &back) == -13);

  free(image);
  for (i = 0; i < 3; ++i) free(in[i]);
  free(ndev);
  free(fax);
}

static int RemoveEntry(const char* path, const struct stat* st, int kind, struct FTW* ftw) {
  (void)st;
  (void)kind;
  (void)ftw;
  return remove(path);
}

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : TARN_DM_LIBRARY;
  char dir[] = "/tmp/tarn-dma-tool-XXXXXX";
  DmaContext ctx;
  void* devmode = calloc(1, DEVMODE_SIZE);
  void* printerData = calloc(1, PRINTERDATA_SIZE);
  void* fax = calloc(1, FAXHEADER_SIZE + MAX_RECORDS * FAXENTRY_SIZE);

  if (mkdtemp(dir) == NULL) {
    perror("mkdtemp");
    return 1;
  }
  /* A machine of its own: the library keeps machine-wide settings (the
     scrambling key among them) under the platform's data directory. */
  setenv("TARN_ROOT", dir, 1);
  if (!LoadApi(path)) {
    printf("%d passed, %d failed\n", passed, failed + 1);
    nftw(dir, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
    return 1;
  }
  memset(&ctx, 0, sizeof(ctx));
  strcpy(ctx.modelName, "Tool Model");
  ctx.devmode = devmode;
  ctx.printerData = printerData;
  ctx.faxHeader = fax;
  PutWide((BYTE*)fax, "DFAX001");
  CHECK(api.SetValue(&ctx, 0x0007, 1) == 1); /* portrait */

  ScalarsTextsAndFonts(&ctx);
  IdMap(&ctx);
  RecordLists(&ctx);
  UserSettings(&ctx);
  DocPropFile(&ctx, dir);

  nftw(dir, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
  free(devmode);
  free(printerData);
  free(fax);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
