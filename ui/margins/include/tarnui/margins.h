// Paper margins per paper: the printer's list (printer-data blob
// "PaperMarginArray"), the user's values (per-user key, subkey "Paper
// Margin", seeded from the model's machine key on first use), the margins
// in effect for a paper, the fit check against a paper's size, and the
// reset of margins that no longer fit with its warning text.
//
// Margins are in 0.1 mm. Stored order (fixed to the paper held in portrait)
// is {top, bottom, left, right}; oriented order (as the page is printed for
// orientation setting 7) {top, bottom, right, left}; page order {left, top,
// right, bottom}. Functions answer 1 for success, -100 not found or no
// memory, -5 for an orientation other than 1 or 2, or the codes listed.
#pragma once

#include <cstdint>

#include "tarncore/setting_ids.h"
#include "tarndm/dma_api.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarnui {

inline constexpr LONG kDefaultMargin = 46;
inline constexpr int kMaxResetPapers = 21;
inline constexpr DWORD kMarginEntrySize = sizeof(PaperMarginEntry);
inline constexpr const WCHAR* kMarginTemplateSubkey = u"Paper Margin";

// Setting 463: which store holds the margins in force (1 per user, 0 per printer).
inline constexpr std::uint16_t kFidMarginStore = 463;
inline constexpr std::uint16_t kFidOrientation = tarncore::fid::kOrientation;

// Status codes beyond 1.
inline constexpr std::int16_t kMrgNotFound = -100;
inline constexpr std::int16_t kMrgBadOrientation = -5;
inline constexpr std::int16_t kMrgEmptyList = -5;
inline constexpr std::int16_t kMrgNoMemory = -4;
inline constexpr std::int16_t kMrgWriteFailed = -3;
inline constexpr std::int16_t kMrgReadFailed = -2;
inline constexpr std::int16_t kMrgKeyFailed = -1;

// Results of the fit checks.
inline constexpr int kMarginsFit = 1;
inline constexpr int kMarginsDoNotFit = -1;
inline constexpr int kMarginsUnchecked = 0;

// The message format that hands the warning text back instead of showing it.
inline constexpr int kReportReturnText = -3;
inline constexpr int kReportTextChars = 1024;

struct PaperMarginList {
  PaperMarginEntry* entries = nullptr;  // owned
  DWORD byteSize = 0;
  DWORD count = 0;  // byteSize / 20
};

// What the checks read: the model and the settings.
struct MarginSettings {
  DddContext* model = nullptr;
  void* devmode = nullptr;
  void* printerData = nullptr;
};

struct PaperDims {
  WORD width = 0;
  WORD length = 0;
};

// Paper sizes come from the constraint engine's lookup (width and length
// of a paper code in 0.1 mm, 0 when unknown); the deliverable installs it.
// Without one, the checks that need a paper's size cannot be made (0).
using PaperSizeFn = int (*)(const MarginSettings& settings, WORD code, PaperDims* out);
void SetPaperSizeSource(PaperSizeFn fn);

}  // namespace tarnui

// --- the list -----------------------------------------------------------------------
tarnui::PaperMarginList* mrg_LoadMarginList(HANDLE printer);
std::int16_t mrg_SaveMarginList(HANDLE printer, const tarnui::PaperMarginList* list);
std::int16_t mrg_FreeMarginList(tarnui::PaperMarginList* list);
std::int16_t mrg_FindMarginsInList(HANDLE printer, const tarnui::PaperMarginList* list, WORD code, LONG stored[4]);
std::int16_t mrg_PutMarginsInList(HANDLE printer, tarnui::PaperMarginList* list, WORD code, const LONG stored[4]);
std::int16_t mrg_GetMarginsFromList(HANDLE printer, WORD code, LONG oriented[4], const tarnui::PaperMarginList* list,
                                    int orientation);
std::int16_t mrg_PutMarginsToList(HANDLE printer, WORD code, const LONG oriented[4], tarnui::PaperMarginList* list,
                                  int orientation);

// --- defaults -----------------------------------------------------------------------
std::int16_t mrg_GetDefaultMargins(LONG stored[4]);
std::int16_t mrg_SetDefaultMargins(LONG oriented[4], int orientation);

// --- per user -------------------------------------------------------------------------
// New GlobalAlloc text: model path + "Paper Margin".
std::int16_t mrg_BuildTemplateKeyPath(LPCWSTR modelPath, WCHAR** path);
std::int16_t mrg_OpenUserMarginKey(HANDLE printer, DddContext* model, LPCWSTR modelPath, HKEY* key, WCHAR** keyPath);
// A value that is not exactly 20 bytes reads as -2.
std::int16_t mrg_ReadUserMargins(HANDLE printer, DddContext* model, LPCWSTR modelPath, WORD code, LONG stored[4]);
std::int16_t mrg_WriteUserMargins(HANDLE printer, DddContext* model, LPCWSTR modelPath, WORD code,
                                  const LONG stored[4]);
std::int16_t mrg_GetUserMargins(HANDLE printer, DddContext* model, WORD code, LONG oriented[4], LPCWSTR modelPath,
                                int orientation);
std::int16_t mrg_PutUserMargins(HANDLE printer, DddContext* model, WORD code, const LONG oriented[4],
                                LPCWSTR modelPath, int orientation);
std::int16_t mrg_ResetMarginStore(HANDLE printer, DddContext* model, bool perUser, LPCWSTR modelPath);

// --- lookup, checks and the warning ------------------------------------------------------
std::int16_t mrg_GetMarginsForPaper(HANDLE printer, DddContext* model, WORD code, LONG oriented[4],
                                    LPCWSTR modelPath, const tarnui::PaperMarginList* list, bool perUser,
                                    int orientation);
// 1 fits, -1 does not fit, 0 no check possible. Mode 1: the margins in effect
// for the paper against `dims` on axis `index` (0 width, 1 length); mode 0:
// the given page-order margins against the paper's size, the pair that holds
// side `index`. A pair fits when neither margin is negative and their sum is
// below the dimension.
int mrg_CheckMarginsFit(HANDLE printer, const tarnui::MarginSettings& settings, WORD code, int index,
                        const LONG pageOrder[4], const tarnui::PaperDims* dims, const tarnui::PaperMarginList* list,
                        bool perUser, int mode);
// 1 all fit, -1 some do not (their codes at their positions), 0 a check was impossible.
int mrg_FindOversizedMargins(HANDLE printer, void* devmode, void* printerData, DddContext* model, bool perUser,
                             WORD codes[tarnui::kMaxResetPapers]);
int mrg_ResetMarginsOfPapers(HANDLE printer, const tarnui::MarginSettings& settings, bool perUser,
                             const WORD codes[tarnui::kMaxResetPapers]);
int mrg_ReportResetMargins(HMODULE resources, const tarnui::MarginSettings& settings, int messageId,
                           const WORD codes[tarnui::kMaxResetPapers], WCHAR** text, bool append);
int mrg_FormatDefaultMargin(HMODULE resources, WCHAR** text);
int mrg_FormatPaperName(HMODULE resources, const tarnui::MarginSettings& settings, WORD code, WCHAR** text);
