// An open model database for one call (or one PDEV): the printer's model file
// and its shared file, the site overrides and the form database of the model
// configuration file, and the typed queries that callers ask of them.
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/form_db.h"

struct DddContext {
  DddFile primary;
  DddFile shared;  // unloaded when the primary names no shared file
  CfgOverrideSet* overrides = nullptr;
  FormDb* formDb = nullptr;
  PaperCatalog* catalog = nullptr;  // built and freed on request
};

// Query error codes.
enum DddQueryError : std::uint16_t {
  kDddErrNone = 0,
  kDddErrFailure = 1,
  kDddErrNotFound = 2,
  kDddErrNoMemory = 3,
};

// Maps a reader code: 2 stays 2, 4 becomes 3, any other nonzero code 1.
std::uint16_t ddd_MapReaderError(WORD readerCode);

// The paper-match record of ddd_FindPaperOption (sizes in 0.1 mm).
struct DddPaperMatch {
  WORD id = 0;
  WORD width = 0;
  WORD length = 0;
  WCHAR* name = nullptr;  // owned by the caller in results (ddd_FreeHolderBuffer)
};

// --- context --------------------------------------------------------------------
DddContext* ddd_OpenContext(HANDLE printer);
void ddd_CloseContext(DddContext* context);
// New string (std::free): the driver's data file path, or null.
WCHAR* ddd_GetDataFileName(HANDLE printer);
// Opens a context over a data file path directly (what ddd_OpenContext does
// after asking the spooler).
DddContext* ddd_OpenContextForFile(LPCWSTR dataFile);

// --- defaults -------------------------------------------------------------------
// Type 6: *value holds a new UTF-16 string (ddd_FreeIdDefault); other types
// the value zero-extended from its own width.
int ddd_GetIdDefault(DddContext* context, WORD functionId, std::uintptr_t* value, WORD* type,
                     std::uint16_t* error);
int ddd_FreeIdDefault(std::uintptr_t value, WORD type);
int ddd_GetIdDefaultBuffer(DddContext* context, WORD functionId, void** buffer, WORD* type, std::uint16_t* error);
int ddd_GetDefaultPaperSize(DddContext* context, WORD functionId, WORD* width, WORD* length,
                            std::uint16_t* error);
WCHAR* ddd_GetDefaultOptionName(DddContext* context, WORD functionId, std::uint16_t* error);

// --- records and options -----------------------------------------------------------
int ddd_GetIdRecord(DddContext* context, WORD functionId, BYTE* listKind, DWORD* optionCount, const WCHAR** name,
                    DddRecord** record, std::uint16_t* error);
int ddd_FreeRecord(DddRecord* record);
// True when the model holds the setting: a record of its own, or the
// model's name for the two settings that name it.
bool ddd_HasSetting(DddContext* context, WORD functionId);
int ddd_GetOptionInfo(DddContext* context, WORD functionId, WORD n, DddOptionInfo** info, std::uint16_t* error);
int ddd_FreeOptionInfo(DddOptionInfo** info);
int ddd_GetOptionInfoFields(const DddOptionInfo* info, const void** value, const WCHAR** name, WORD* valueType,
                            const DddIconData** icon);
int ddd_HasValueItem(DddContext* context, WORD functionId, const void* value);
DddRecord* ddd_GetValueLinkedRecord(DddContext* context, WORD functionId, const void* value, int* kind,
                                    std::uint16_t* error);
int ddd_GetValuePaperSize(DddContext* context, WORD functionId, const void* value, WORD* width, WORD* length,
                          WORD* secondX, WORD* secondY, std::uint16_t* error);
// mode 1 by paper record ID, 2 by size, 3 by name.
int ddd_FindPaperOption(DddContext* context, WORD functionId, int mode, const DddPaperMatch* query,
                        DddPaperMatch* result, std::uint16_t* error);
void ddd_FreeHolderBuffer(DddPaperMatch* match);
int ddd_PaperSizesMatch(std::int32_t w1, std::int32_t l1, std::int32_t w2, std::int32_t l2);

// --- model values -------------------------------------------------------------------
WCHAR* ddd_GetModelName(DddContext* context, std::uint16_t* error);
WORD ddd_GetSection5Class(DddContext* context);
int ddd_GetSection7Byte(DddContext* context);
WORD ddd_GetMaxCopies(DddContext* context);
