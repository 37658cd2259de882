// Checks before apply: the one validation the property pages and the
// favourites store run before they store a set of settings. It repairs what
// the constraint records say must follow, derives dependent settings (paper,
// job type, output tray), resets paper margins that no longer fit and checks
// the poster layout, collecting up to two warning texts for the user.
#pragma once

#include <cstdint>

#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"

struct DddContext;

namespace tarncst {

// A row of an ID-range table; a row whose first ID is 0 ends the table.
struct CstIdRange {
  WORD first = 0;
  WORD last = 0;
};
// The settings whose stored values are checked, in this order.
extern const CstIdRange kCstOptionRanges[];
extern const CstIdRange kCstCoreRanges[];

// Check flags of cst_CheckBeforeApply.
inline constexpr DWORD kCheckConstraints = 1;
inline constexpr DWORD kCheckPageLayout = 2;
// The message array it hands out.
inline constexpr int kApplyMessageCount = 2;

// cst_CheckAllConstraints.
inline constexpr WORD kCstMessageMade = 4;
inline constexpr WORD kCstNothingToReport = 3;
inline constexpr WORD kCstTrayStepFailed = 0;
// cst_MapFormToModelPaper: the form has no name.
inline constexpr WORD kCstNoFormName = 2;
// cst_EvaluatePageLayoutFit.
inline constexpr WORD kLayoutFits = 0;
inline constexpr WORD kLayoutNegative = 13;
inline constexpr WORD kLayoutTooLarge = 14;
// cst_CheckPageLayoutFit.
inline constexpr WORD kLayoutAccepted = 9;
inline constexpr WORD kLayoutCancelled = 3;
// cst_CheckLayoutBeforeApply.
inline constexpr WORD kLayoutMessage = 11;
inline constexpr WORD kLayoutNoMessage = 12;
inline constexpr int kLayoutTextChars = 1024;

// Settings these checks name.
inline constexpr WORD kFidDevmodeFields = tarncore::fid::kDevmodeFields;
inline constexpr WORD kFidUserSize = 256;            // paper code of the user size
inline constexpr DWORD kFieldLength = 4, kFieldWidth = 8;
inline constexpr WORD kFidCustomSizeFromPublic = 5200;
inline constexpr WORD kFidJobType = tarncore::fid::kJobType;
inline constexpr WORD kFidJobTypeText = 5129;
// The job types the printer keeps until the user named by setting 5129
// releases them: without that name no such job can be printed.
inline constexpr WORD kJobTypesNeedingText[] = {1, 2, 7, 8};
inline constexpr bool JobTypeNeedsText(std::int64_t jobType) {
  for (const WORD t : kJobTypesNeedingText)
    if (jobType == t) return true;
  return false;
}

}  // namespace tarncst

// Frees an array handed out by cst_CheckBeforeApply and its texts.
void cst_FreeApplyMessages(WCHAR** messages);

// 1 done (*messages: null or a heap array of kApplyMessageCount texts, either
// null, texts on the std::free heap; cst_FreeApplyMessages), 0 failure (no
// messages).
int cst_CheckBeforeApply(HMODULE module, HANDLE printer, DddContext* model, void* devmode, const void* unused,
                         void* printerData, int paperRepair, DWORD checkFlags, int marginCheck, int messageFormat,
                         CstUnitFlags units, HWND sheet, WCHAR*** messages);
WORD cst_CheckAllConstraints(int paperRepair, HMODULE module, HANDLE printer, DddContext* model, void* devmode,
                             void* printerData, int messageFormat, CstUnitFlags units, WCHAR** text);
// `list` grows from an array of 5.
WORD cst_CheckChangedIds(HANDLE printer, const CstSettingsRef* settings, ChangedIdList* list,
                         const tarncst::CstIdRange* table);
WORD cst_FixPaperSize(int paperRepair, HANDLE printer, const CstSettingsRef* settings, ChangedIdList* list);
WORD cst_MapFormToModelPaper(HANDLE printer, const CstSettingsRef* settings);
int cst_DeriveOutputTrayAndCheck(DddContext* model, void* devmode, void* printerData);
// `tray` receives the derived value; `out` names setting 266 with it.
int cst_DeriveOutputTray(DddContext* model, void* devmode, void* printerData, CstItem* out, DWORD* tray);
// `ids`: null, or on a misfit a heap list (std::free) ending with 0.
WORD cst_EvaluatePageLayoutFit(const CstSettingsRef* settings, const CstItem* item, WORD** ids);
WORD cst_CheckPageLayoutFit(HWND owner, const CstSettingsRef* settings, const CstItem* item);
WORD cst_CheckLayoutBeforeApply(HMODULE module, HANDLE printer, DddContext* model, void* devmode, void* printerData,
                                CstUnitFlags units, WCHAR** text);
