// Paper and form services: the spooler's forms of a printer and how they
// relate to the model's papers, the form database (section [DME,1] of the
// model configuration file: how six public DEVMODE fields of an
// application's DEVMODE are translated and merged), and the paper catalogue
// (the model's papers followed by the spooler's other forms that fit).
#pragma once

#include <cstdint>

#include "tarnplat/winspool.h"
#include "tarnplat/wintypes.h"

struct DddContext;

// --- form database ----------------------------------------------------------------
struct FormDbMapEntry {
  std::int32_t output;
  std::int32_t input;
  std::uint8_t differs;
};

struct FormDbTable {
  std::uint16_t functionId = 0;
  std::int32_t found = 0;
  std::int16_t merge = -1;
  std::int16_t defaultValue = -1;
  std::int16_t mode = -1;
  std::int16_t windowsValue = -1;
  std::uint16_t mapCount = 0;
  FormDbMapEntry* map = nullptr;
};

// Positions of the six tables.
enum FormDbPosition : int {
  kFormDbFields = 0,
  kFormDbCollate = 1,
  kFormDbResolution = 2,
  kFormDbBin = 3,
  kFormDbMedia = 4,
  kFormDbColor = 5,
};
inline constexpr int kFormDbTableCount = 6;

struct FormDb {
  std::int32_t present = 0;
  std::uint8_t mode = 0;
  FormDbTable tables[kFormDbTableCount];
  std::int32_t tableCount = kFormDbTableCount;
};

// dmFields bits the merge touches.
inline constexpr DWORD kDmCollate = 0x8000;
inline constexpr DWORD kDmResolutionBits = 0x2400;  // print quality and Y resolution
inline constexpr DWORD kDmDefaultSource = 0x200;
inline constexpr DWORD kDmMediaType = 0x2000000;

FormDb* cfg_LoadFormDb(LPCWSTR path, int n);
int cfg_FreeFormDb(FormDb* db);
int cfg_FormDbPresent(const FormDb* db);
int cfg_IsFormDbMode1(const FormDb* db);
// 1 with the value, -2 for another position, -1 without a form database.
int cfg_GetFormDbMerge(const FormDb* db, int position, std::int16_t* out);
int cfg_GetFormDbMode(const FormDb* db, int position, std::int16_t* out);
int cfg_FormDbMapValue(const FormDbTable* table, std::int32_t input, std::int32_t* out);
// 1, -5 when a field cannot be read or written, -1 for a missing argument.
int cfg_ApplyFormDbMaps(const FormDb* db, void* devmode);
int cfg_ApplyFormDbFields(const FormDb* db, DWORD dmFields, DWORD* out);
int cfg_MergeFormDbFields(const FormDb* db, DWORD dmFields, std::int32_t collateValue, DWORD* out);
// The table name ("fields", "collate", ...) for one of the six FunctionIDs, 0 for another.
int cfg_FormDbTableName(std::uint16_t functionId, const char16_t** out);
// New string "a.b=" (std::free).
WCHAR* cfg_MakeDottedKey(LPCWSTR a, LPCWSTR b);
// With the form database in mode 1: setting 5201 of the PrinterData (0 when
// unreadable); otherwise 0.
int cfg_GetCatalogSetting(DddContext* context, void* printerData);

// --- system forms ----------------------------------------------------------------
inline constexpr int kCfgOk = 1;
inline constexpr int kCfgBeyondList = 2;
inline constexpr int kCfgFailure = 3;
inline constexpr int kCfgNoMemory = 10;

// The FORM_INFO_1W array in a new buffer (std::free): 1, 3 failure, 10 no memory.
int cfg_EnumForms(HANDLE printer, FORM_INFO_1W** forms, DWORD* bytes, DWORD* count);
int cfg_IsBuiltinForm(HANDLE printer, DWORD n);
int cfg_IsModelPaperCode(HANDLE printer, WORD code);
int cfg_GetFormNameAlloc(HANDLE printer, DWORD n, WCHAR** out);
WCHAR* cfg_GetFormName(HANDLE printer, DWORD n);
int cfg_FindModelPaperForForm(HANDLE printer, DWORD n, WORD* code);

// --- paper catalogue ----------------------------------------------------------------
inline constexpr std::uint16_t kSystemFormCodeBase = 512;
inline constexpr std::uint16_t kUserDefinedPaperCode = 256;
inline constexpr std::uint16_t kCustomPaperBoundsRecord = 262;
inline constexpr int kCatalogNameChars = 64;

struct PaperCatalogItem {
  std::uint16_t formNumber;  // 1-based spooler position, 0 for the user-defined paper
  WCHAR name[kCatalogNameChars];
  std::int32_t width;   // 0.001 mm
  std::int32_t length;  // 0.001 mm
  std::uint16_t paperCode;
  std::int32_t left, top, right, bottom;  // imageable area, 0.001 mm from the top-left corner
};
static_assert(sizeof(PaperCatalogItem) == 160, "catalogue item layout");

struct PaperCatalog {
  PaperCatalogItem* items = nullptr;
  std::uint16_t modelPaperCount = 0;
  std::uint16_t systemFormCount = 0;
};

// What a catalogue lookup answers.
enum CatalogWhat : int { kCatalogCode = 1, kCatalogFormNumber = 2, kCatalogName = 3, kCatalogSize = 4 };
enum CatalogBy : int { kCatalogByCode = 1, kCatalogByFormNumber = 2, kCatalogByName = 3 };

struct CatalogKey {
  std::uint16_t number = 0;        // paper code or form number
  const WCHAR* name = nullptr;     // name lookups
};

struct CatalogAnswer {
  std::uint16_t paperCode = 0;
  std::uint16_t formNumber = 0;
  WCHAR name[kCatalogNameChars] = {};
  std::int32_t width = 0;   // 0.1 mm
  std::int32_t length = 0;  // 0.1 mm
};

inline constexpr int kCatalogNoContext = -1;
inline constexpr int kCatalogNone = -2;
inline constexpr int kCatalogNotFound = -3;
inline constexpr int kCatalogError = -100;

int cfg_BuildPaperCatalog(HANDLE printer, DddContext* context, void* printerData);
int cfg_FreePaperCatalog(DddContext* context);
int cfg_HasPaperCatalog(const DddContext* context);
// kind 1 model papers, 2 system forms, 3 both, 4 both less the user-defined paper.
int cfg_CountCatalogPapers(const DddContext* context, std::uint16_t* out, int kind);
int cfg_FindCatalogPaper(const DddContext* context, int by, const CatalogKey* key, int what, CatalogAnswer* out);
int cfg_GetCatalogPaperAt(const DddContext* context, int position, int what, CatalogAnswer* out);
// A new array (std::free) of u16 codes (1), u16 form numbers (2), names of
// 64 characters (3) or pairs of i32 width and length in 0.1 mm (4).
// `userPosition` receives the array position of the user-defined paper when
// it is included, else -1.
int cfg_ListCatalogPapers(const DddContext* context, int what, void** out, DWORD* bytes, int includeUserDefined,
                          int* userPosition);
// Sizes, printable size and margins in 0.1 mm for the first item with that code.
int cfg_GetCatalogPaperGeometry(const DddContext* context, std::uint16_t paperCode, SIZEL* size, SIZEL* printable,
                                SIZEL* leftBottom, SIZEL* rightTop);

// --- device queries this build does not support ---------------------------------
struct CfgDeviceQuery {
  void* buffer = nullptr;
};
int cfg_ReturnNotSupported(int ignored);
int cfg_ReturnNotSupported2(int ignored);
int cfg_DeviceQueryStub(int flag, void* devmode, void* printerData, void* buffer);
int cfg_FreeDeviceQuery(CfgDeviceQuery* query);
