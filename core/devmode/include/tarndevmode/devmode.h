// The driver's DEVMODE: its two parts, allocation, recognising this driver's
// own DEVMODE, merging an application's DEVMODE into it and the consistency
// rules that keep related settings in step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarndefaults/fid_defaults.h"
#include "tarndefaults/fid_groups.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnui/option_list.h"

struct CstConflictReport;

namespace tarndevmode {

// Allocation kinds: the document part only, or the whole DEVMODE.
inline constexpr int kDocumentPartKind = 1;
inline constexpr int kWholeDevmodeKind = 0;

// Check modes of a merge (handed to fid_CheckValue and to the resolution
// merge): documents and property sheets, and device capabilities.
inline constexpr std::uint16_t kMergeForDocument = 2;
inline constexpr std::uint16_t kMergeForCapabilities = 16;

// A public DEVMODE shorter than this is not merged at all; the ICM, media
// and dither fields need the longer one.
inline constexpr DWORD kMinMergeDmSize = 188;
inline constexpr DWORD kMinIcmDmSize = 212;

// Answers of dm_ResolveAllConflicts.
inline constexpr int kConflictsResolved = 1;
inline constexpr int kConflictsChanged = 2;  // the caller applies the changed IDs and calls again
inline constexpr int kConflictsFailed = -1;

// The caller's memory of the settings that keep conflicting, kept between
// calls of dm_ResolveAllConflicts. An entry with ID 0 is free.
struct ConflictMemoryEntry {
  std::uint16_t id;
  std::uint32_t flag;
};
inline constexpr int kConflictMemoryEntries = 100;

// Resource string that follows the setting's number in the message about a
// conflict that does not go away, and the box's caption.
inline constexpr UINT kIdsUnresolvedConflict = 389;
inline constexpr int kUnresolvedConflictChars = 108;
inline constexpr const char16_t* kUnresolvedConflictCaption = u"Default Set Err";

// A user custom size as a paper size text shows it: its stored width and
// length (0.1 mm) and its stored name.
struct CustomPaperText {
  std::uint16_t width = 0;
  std::uint16_t length = 0;
  WCHAR name[32] = {};
};
inline constexpr int kCustomPaperSlots = 20;

}  // namespace tarndevmode

// --- allocation ------------------------------------------------------------------
// A zeroed buffer of 1604 bytes (kind 1) or 5896 bytes (any other kind), freed
// with GlobalFree; null when out of memory.
void* dm_AllocDevmode(int kind);
DWORD dm_DevmodeSize(int kind);
void dm_CopyDevmode(void* dst, const void* src, int kind);
void dm_ZeroDevmode(void* buffer, int kind);

// Sets one setting to its default. 1 without writing when the setting has no
// default, else 1 when the set succeeded, 0 when it failed.
int dm_ApplyDefaultValue(DddContext* context, void* devmode, std::uint16_t id, void* printerData);

// 1 when dmSpecVersion, dmSize, dmDriverExtra, the layout revision and the
// model name all pass their checks (mode 2), in that order; 0 otherwise and
// for a null DEVMODE. Reads the document part: the caller makes sure all
// 1604 bytes are there.
int dm_IsDriverDevmode(DddContext* context, void* devmode);

// 1 when the model database lists options for setting `id` (so a value of
// it must be one of them, or lie within them for a range setting), 0 when
// the model leaves the setting free.
int dm_ModelListsOptions(DddContext* context, std::uint16_t id);
// 1 when the number setting `id` holds lies within the range the setting
// keeps on every model (tarncore/setting_ranges.h), or the setting keeps none.
int dm_ValueInOwnRange(std::uint16_t id, void* devmode, void* printerData);
// 1 when the number setting `id` holds in the settings is one the printer's
// model offers: for a setting the model lists no options for, when it lies in
// the setting's own range (dm_ValueInOwnRange), else the DEVMODE check of its
// value (fid_CheckValue in check mode `mode`).
int dm_ValueOffered(DddContext* context, std::uint16_t id, void* devmode, void* printerData, std::uint16_t mode);
// As dm_ValueOffered, on the printer's forms: a paper named by the number of
// a spooler form that is one of the model's papers by name (a custom paper
// slot's form, as a DEVMODE names it) is that paper, and offered as it is.
int dm_ValueOfferedOnPrinter(HANDLE printer, DddContext* context, std::uint16_t id, void* devmode, void* printerData,
                             std::uint16_t mode);

// --- the settings range table ---------------------------------------------------
// The storage area of range row 0-12: 1 with the area, 0 for a row beyond.
int fid_GetRangeArea(std::uint32_t row, std::uint16_t* area);
// The FunctionID of item n of range row 0-12; 0 at and after the end of the
// row's list and for a row beyond.
std::uint16_t fid_GetRangeItemId(std::uint32_t row, std::uint32_t n);

// --- merge -------------------------------------------------------------------------
// Merges the application DEVMODE `input` into the driver DEVMODE `dest`. The
// caller vouches for `inputSize` bytes (dmSize + dmDriverExtra at the entry
// points, a stored byte count, ...); nothing of `input` beyond
// min(inputSize, dmSize + dmDriverExtra) is read, and its private part is
// taken only when the whole 1604-byte document part is there. `mode` is the
// check mode (kMergeForDocument or kMergeForCapabilities). A private setting
// of this driver's own `input` holding a number the model does not offer
// keeps `dest`'s value (when that one is offered), as a refused public field
// is skipped. 1 on success (also when nothing was merged), 0 on failure.
// `input` is never written.
int dm_MergeDevmode(DddContext* context, void* dest, const void* input, DWORD inputSize, void* printerData,
                    HANDLE printer, std::uint16_t mode);
// The same merge bracketed by trace dumps of the input and the result, with
// the form database's adjustments when it is present and setting 0x1451 is
// on (used when a document's DEVMODE is taken at print time).
int dm_MergeDevmodeTraced(DddContext* context, void* dest, const void* input, DWORD inputSize, void* printerData,
                          HANDLE printer, std::uint16_t mode);
// The common body; formDb nonzero applies the form database's field mapping,
// colour mode and media type.
int dm_MergeDevmodeCore(DddContext* context, void* dest, const void* input, DWORD inputSize, void* printerData,
                        HANDLE printer, std::uint16_t mode, int formDb);

// The steps below read `input` as a whole DriverDevmode buffer: the merge
// hands them its bounded copy of the application's DEVMODE.
// Whether one public field of `input` may be taken. `inputSize` is what may
// be read of it; the ICM, media and dither fields need min(dmSize,
// inputSize) of at least 212.
int dm_CheckMergeField(DddContext* context, void* input, DWORD inputSize, void* printerData, std::uint16_t field,
                       std::uint16_t mode);
// Paper, resolution and the consistency rules after the field merge; taken
// fields are `supported` AND `fields`. 1, or 0 at the first failing step.
int dm_ApplyMergeRules(DddContext* context, void* dest, void* input, void* printerData, HANDLE printer, DWORD supported,
                       DWORD fields, std::uint16_t mode, int formDb);
// Mode 2: the packed print quality and Y resolution when the model offers
// it; mode 16: dmPrintQuality when above 0, also as dmYResolution; any other
// mode 0.
int dm_MergeResolution(DddContext* context, void* dest, void* input, void* printerData, std::uint16_t mode);
// Matches `input`'s paper and writes the match into `dest`; with a null
// `dest` it works in place on `input` and, when nothing matches, takes the
// printer's own paper.
int dm_MergePaper(DddContext* context, void* dest, void* input, void* printerData, HANDLE printer, DWORD fields);
// The paper of a request (code, width, length, form name) searched by code,
// name and size in the order the request and `codeFirst` decide. 1 with the
// match in `result` (its old name freed), 0 when nothing matches.
int dm_MatchPaper(DddContext* context, void* devmode, void* printerData, HANDLE printer, const FidPaper* request,
                  FidPaper* result, DWORD fields, int codeFirst);
// dmPaperSize, dmPaperLength, dmPaperWidth and dmFormName from the printer's
// own DEVMODE (PRINTER_INFO_2). 0 when the printer has none or its public
// part does not hold them.
int dm_CopyPrinterPaper(HANDLE printer, void* devmode, void* printerData);

// --- consistency rules (nonzero on success, 0 when a get or set fails) -------------
// Setting 0x0111: the mask of the colour-adjustment groups in use.
int dm_UpdateColorAdjustFlags(void* devmode, void* printerData);
// dmTTOption and setting 0x0124, from dmTTOption (from = 0x0011) or from 0x0124.
int dm_SyncTrueTypeOption(void* devmode, void* printerData, std::uint16_t from);
// dmICMMethod from setting 0x0125.
int dm_SyncIcmMethod(void* devmode, void* printerData);
// dmDefaultSource from setting 0x0109 (unless that holds 258).
int dm_SyncDefaultSource(void* devmode, void* printerData);
// `to` := `from` unless `from` holds `value` or setting 0x01C9 is 0 or 2.
int dm_SyncBinSetting(void* devmode, void* printerData, std::int32_t value, std::uint16_t from, std::uint16_t to);
// The colour mode where it is forced, and dmColor from it.
int dm_SyncColorSetting(void* devmode, void* printerData);
// Sets dmFormName to the name of the paper in dmPaperSize and re-runs the
// paper merge in place. Nonzero on success.
int dm_UpdateFormName(DddContext* context, HANDLE printer, void* devmode, void* printerData);

// --- user custom sizes -------------------------------------------------------------
// The custom size slot (0-19) whose paper code equals the value (compared in
// `valueType`): 1 with its width, length and name setting IDs and its display
// name (at most `capacity` characters with the NUL), 0 when none matches.
int dm_FindCustomPaperSlot(const tarncore::FidValueHolder* value, std::uint16_t valueType, std::uint16_t* widthId,
                           std::uint16_t* lengthId, std::uint16_t* nameId, WCHAR* displayName, std::size_t capacity);
// The stored width, length and name of that slot. 1 found, 0 otherwise.
int dm_GetCustomPaperByName(void* devmode, void* printerData, const tarncore::FidValueHolder* value,
                            std::uint16_t valueType, tarndevmode::CustomPaperText* text, WCHAR* displayName,
                            std::size_t capacity);

// --- conflict pass -------------------------------------------------------------------
// Sets every setting of groups 0-11 again through the constraint engine and
// stops at the first conflict: 2 with the IDs to change in *changedIds (a
// block the caller frees with std::free), 1 when all settings are
// consistent, -1 on failure or for a setting that keeps conflicting (shown
// once in an error box). `memory` holds kConflictMemoryEntries entries and,
// like *lastId, is kept by the caller between calls.
int dm_ResolveAllConflicts(HMODULE resourceModule, HANDLE printer, DddContext* context, void* devmode,
                           void* printerData, WORD** changedIds, HWND owner, tarndevmode::ConflictMemoryEntry* memory,
                           WORD* lastId);

// --- the model's rules over a whole DEVMODE --------------------------------------------
namespace tarndevmode {
// One rule that changed the settings: its display text (empty when the
// model gives none) and the settings it wrote with another value.
struct DmRuleChange {
  std::u16string text;
  std::vector<std::uint16_t> settings;
};
// A rule that refuses the settings as they stand and sets nothing itself:
// the setting whose value fires it, the other settings its conditions
// read, its text (the model's for the rule, else the one the sheet shows
// for the conflict; empty when neither can be had), and the record's
// position and conflict kind.
struct DmRuleRefusal {
  std::uint16_t setting = 0;
  std::vector<std::uint16_t> conditions;
  std::u16string text;
  std::uint16_t position = 0;
  std::uint16_t kind = 0;
};
}  // namespace tarndevmode
// Applies the model's constraint records to the settings as the sheet
// applies them to a change: for every setting the model lists options for,
// the records its value fires write their targets, round after round until
// a round changes nothing. 1 done, with each rule that changed something
// appended to *changes (optional); 0 when a record cannot be read or
// written, or the rules keep changing each other's settings.
int dm_ApplyModelRules(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                       std::vector<tarndevmode::DmRuleChange>* changes);
// The first of the model's rules that only refuse (no target to set, a
// conflict kind that refuses the change) which the settings fire, walking
// the settings as dm_ApplyModelRules does: 1 none fires, 2 one does (in
// *refusal), 0 when a record cannot be read.
int dm_FindRefusingRule(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                        tarndevmode::DmRuleRefusal* refusal);
// The first of `ids` (in their order) whose stored value a rule of the
// model refuses as a control refuses a user's choice of it, judged against
// all the other settings: 1 none, 2 one (in *refusal: the setting, the
// first refusing record that fired, its text as dm_FindRefusingRule gives
// it), 0 when a record cannot be read. Settings the model lists no options
// for are not judged.
int dm_FindRefusedSetting(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                          const std::vector<std::uint16_t>& ids, tarndevmode::DmRuleRefusal* refusal);
// The first setting whose value the model's rules refuse as a control
// refuses a user's choice of it (with a warning, the value not taken),
// judged against the other settings: 1 none, 2 one (its ID in *setting and
// what fired in *report, for the control's own message), 0 when a record
// cannot be read.
int dm_FindRefusedChoice(HANDLE printer, DddContext* context, void* devmode, void* printerData,
                         std::uint16_t* setting, CstConflictReport* report);
namespace tarndevmode {
// One number setting chosen, as in DcOverride.
struct DmChoice {
  std::uint16_t id = 0;
  std::int64_t value = 0;
};
}  // namespace tarndevmode
// The choices `choices` made one after the other, as the sheet's controls
// make them, on the settings `before` (a whole DriverDevmode): beside each,
// the model's rules that mirror a choice made in the sheets (the records the
// checks of a whole DEVMODE pass over, so that no order of settings undoes
// them) write what follows from it, judged on the settings as that choice
// found them. Every setting those rules wrote is copied into `devmode` with
// the value the last choice left it. 1 done, 0 when a value cannot be read
// or written, or a record cannot be read or applied.
int dm_FollowSheetChoices(HANDLE printer, DddContext* context, const void* before, void* devmode,
                          void* printerData, const std::vector<tarndevmode::DmChoice>& choices);

// --- option lists --------------------------------------------------------------------
// `extra` is, for the settings whose options the caller supplies (the font
// face lists), a NUL-separated list of texts ended by an empty text; null
// otherwise. Lists are freed with opt_FreeOptionList.
// The list head of one setting (kind, count, name), or null.
tarnui::OptionList* dm_NewOptionList(HANDLE printer, DddContext* context, std::uint16_t id, HMODULE resourceModule,
                                     std::int16_t variant, const void* extra);
// The entries of a list made by dm_NewOptionList, then the paper texts of
// the paper settings. Nonzero when all of it succeeded.
int dm_FillOptionEntries(HANDLE printer, DddContext* context, tarnui::OptionList* list, HMODULE resourceModule,
                         const void* extra, void* devmode, void* printerData, const tarnui::UnitFlags* units);
// Both; null when the setting has no list or it cannot be built.
tarnui::OptionList* dm_CreateOptionList(HANDLE printer, DddContext* context, std::uint16_t id, HMODULE resourceModule,
                                        std::int16_t variant, const void* extra, void* devmode, void* printerData,
                                        const tarnui::UnitFlags* units);
// The entries of the user custom sizes show their name and size. 1, or 0
// when a text cannot be made.
int dm_SetCustomSizeEntryTexts(HMODULE resourceModule, tarnui::OptionList* list, void* devmode, void* printerData,
                               const tarnui::UnitFlags* units);

// The value handler of dmColor: operation 1 the default, operations 2 and 16
// the check; other operations 0.
std::int32_t dm_DmColorHandler(DddContext* context, std::uint16_t operation, std::uint16_t id,
                               tarndefaults::FidOperationBlock* block);
