// The user-interface side of constraint resolution: how a conflict found for
// one changed setting is presented (nothing, a model-record message, a stamp
// message, a question, a range warning) and, when the change goes ahead,
// writing it with everything the constraint records make follow, and
// returning every FunctionID that changed.
#pragma once

#include <cstdint>

#include "tarncst/cst_engine.h"
#include "tarncst/cst_messages.h"
#include "tarncst/cst_rules.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarnui {

// Results of the resolution.
inline constexpr WORD kResolveError = 1;
inline constexpr WORD kResolveNoMemory = 2;  // reported as kResolveError
inline constexpr WORD kResolveNothingChanged = 3;
inline constexpr WORD kResolveApplied = 4;
inline constexpr WORD kResolveGoAhead = 9;
inline constexpr WORD kResolveCancelled = 10;
inline constexpr WORD kResolveMessageDue = 11;

// One row of the resolution table: the message-kind code of a setting. The
// code of a change is `codeA` when `codeB` has kResolveUseA or the change
// carries no value, else `codeB`.
struct ItemResolution {
  WORD functionId;
  WORD codeA;
  WORD codeB;
};
inline constexpr WORD kResolveUseA = 0x02;
// What a setting that is not listed uses.
inline constexpr WORD kResolveDefaultA = 0x04;
inline constexpr WORD kResolveDefaultB = 0x02;
// Bits of a code that the resolution itself reads (the rest is the message
// builders').
inline constexpr WORD kResolveRowInfo = 0x08;        // hand the edit row's number format and the unit on
inline constexpr WORD kResolveHardRulesFirst = 0x20; // the hard-wired rules speak first
inline constexpr WORD kResolveRecalcPaper = 0x80;    // recompute the derived paper items after applying

// Ended by a row whose FunctionID is 0.
extern const ItemResolution kItemResolutionTable[];
inline constexpr int kItemResolutionRows = 59;

// Resolution kinds the conflict check hands to itm_ShowConflict (the
// engine's answers).
inline constexpr int kShowResolution = tarncst::kAnswerResolution;
inline constexpr int kShowRange = tarncst::kAnswerRange;
inline constexpr int kShowStamps = tarncst::kAnswerStamps;
inline constexpr int kShowQuestion = tarncst::kAnswerQuestion;

// Flags of itm_GetConflictRowInfo.
inline constexpr std::int16_t kRowInfoConvert = 1;    // the number format converts for display
inline constexpr std::int16_t kRowInfoDimension = 2;  // a dimension in the sheet's unit
inline constexpr std::int16_t kRowInfoNoRow = 4;      // no edit row shows the setting

// Resource strings of the stamp-limit warning.
inline constexpr UINT kIdsStampLimit = 427;
inline constexpr int kMessageTextChars = 128;  // both texts, terminator included

// Settings the paper recomputation reads and writes.
inline constexpr WORD kFidOrientation = tarncore::fid::kOrientation;
inline constexpr WORD kFidPaperBase = 295;          // the setting the derived items are read against
inline constexpr WORD kFidDerivedPaper = 325;       // derived from kFidPaperChoice
inline constexpr WORD kFidPaperChoice = 267;
inline constexpr WORD kFidDerivedStaple = 326;      // derived from kFidStaplePosition
inline constexpr WORD kFidStaplePosition = 320;
inline constexpr WORD kFidDerivedPunch = 344;       // derived from kFidPunchPosition
inline constexpr WORD kFidPunchPosition = 341;
// Settings whose current value still runs the resolution when chosen again.
inline constexpr WORD kFidResolveAlwaysA = 263;
inline constexpr WORD kFidResolveAlwaysB = 266;

}  // namespace tarnui

// What the conflict check fills for the message and what the message
// produces: the range of an out-of-range answer (with the edit row's format
// and the unit as inputs) and the hard-wired rule's offer, whose items are
// the target items written when the user takes the first choice.
struct ConflictMessageContext {
  CstRangeInfo range;
  CstResolutionOffer offer;
  bool takeOffer = false;  // the user chose the offer's first choice
};

// Texts a caller may give the resolution message instead of the defaults
// (the changed setting's name and value text).
struct ConflictMessageTexts {
  const WCHAR* nameText = nullptr;
  const WCHAR* valueText = nullptr;
  const WCHAR* changeList = nullptr;
  const WCHAR* settingsList = nullptr;
};

// The table's code for a change of `functionId`.
WORD itm_GetResolutionCode(WORD functionId, bool hasValue);

// `changed` receives a GlobalAlloc list ending with 0 when the result is
// kResolveApplied, else null.
WORD itm_ResolveChange(HWND page, HANDLE printer, int mode, DddContext* model, void* devmode, void* printerData,
                       WORD functionId, WORD valueType, const void* value, WORD** changed,
                       CstConflictReport* state);
WORD itm_RunResolution(HWND page, HANDLE printer, int mode, DddContext* model, void* devmode, void* printerData,
                       WORD functionId, WORD valueType, const void* value, WORD** changed,
                       CstConflictReport* state);
WORD itm_RunConstraintCheck(HWND page, HANDLE printer, int mode, const CstSettingsRef* settings,
                            const CstItem* change, const CstConflictReport* state, WORD code, int* resolutionKind,
                            ConflictMessageContext* message);
int itm_GetConflictRowInfo(HWND page, int mode, WORD functionId, std::int32_t* decimals, std::int16_t* flags);
WORD itm_ShowConflict(HWND page, HANDLE printer, const CstSettingsRef* settings, const CstItem* change,
                      const CstConflictReport* state, int resolutionKind, ConflictMessageContext* message,
                      const ConflictMessageTexts* texts);
// `changed` grows from an array of tarncst::kCstTargetCapacity (cst lists).
WORD itm_ApplyResolution(const CstSettingsRef* settings, const CstItem* change, WORD targetCount,
                         const CstItem* targets, ChangedIdList* changed, const CstConflictReport* state);
// After a change of the orientation or the pages per sheet (written first
// when the change carries a value): the paper edge, the staple and the
// punch are recovered from their derived values, so the staple and holes
// stay where they are on the sheet and their choices name that corner and
// edge as the new page is read. 0 done, else 1 or the failing call's code.
WORD itm_RecalcPaperItems(const CstSettingsRef* settings, const CstItem* change);
