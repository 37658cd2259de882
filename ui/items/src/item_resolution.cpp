// The user-interface side of constraint resolution: the per-setting message
// codes, the conflict check with the page's edit-row information, showing
// the conflict and carrying out the resolution.

#include "tarnui/item_resolution.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncst/cst_apply.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winbase.h"
#include "tarnplat/resource.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

using namespace tarnui;

const ItemResolution tarnui::kItemResolutionTable[] = {
    // Model-record messages with the value's range.
    {11, 0x0C, 2}, {12, 0x0C, 2}, {1814, 0x0C, 2}, {1801, 0x0C, 2}, {1802, 0x0C, 2}, {1812, 0x0C, 2},
    {8210, 0x0C, 2}, {323, 0x0C, 2},
    // Range checks of number fields.
    {451, 0x08, 2}, {452, 0x08, 2}, {268, 0x08, 2}, {269, 0x08, 2}, {460, 0x08, 2}, {461, 0x08, 2},
    {274, 0x08, 2}, {275, 0x08, 2}, {276, 0x08, 2}, {277, 0x08, 2}, {278, 0x08, 2}, {279, 0x08, 2},
    {280, 0x08, 2}, {281, 0x08, 2}, {282, 0x08, 2}, {283, 0x08, 2}, {284, 0x08, 2}, {285, 0x08, 2},
    {324, 0x08, 2}, {401, 0x08, 2}, {392, 0x08, 2}, {395, 0x08, 2}, {398, 0x08, 2}, {393, 0x08, 2},
    {402, 0x08, 2}, {396, 0x08, 2}, {399, 0x08, 2}, {403, 0x08, 2}, {394, 0x08, 2}, {397, 0x08, 2},
    {400, 0x08, 2}, {263, 0x08, 2}, {306, 0x08, 2}, {359, 0x08, 2}, {385, 0x08, 2}, {311, 0x08, 2},
    {309, 0x08, 2}, {310, 0x08, 2}, {1863, 0x08, 2}, {1864, 0x08, 2}, {1856, 0x08, 2},
    // Stamp messages.
    {0x9001, 0x10, 2}, {272, 0x10, 2},
    // The hard-wired rules first, then no message.
    {296, 0x24, 0x44}, {1333, 0x24, 2}, {298, 0x24, 2},
    // The hard-wired rules first, then a question.
    {321, 0x64, 2}, {8, 0x64, 2},
    // A question.
    {262, 0x44, 2},
    // Orientation and its base: no message, then the derived paper items.
    {295, 0x01, 0x84}, {7, 0x01, 0x84},
    {0, 0, 0},
};

namespace {

constexpr WORD kListRoom = tarncst::kCstTargetCapacity;

// The resource string `id` into `out` (kMessageTextChars with the
// terminator); false when it is missing.
bool LoadText(UINT id, WCHAR (&out)[kMessageTextChars]) {
  out[0] = 0;
  return LoadStringW(utl_GetResourceModule(), id, out, kMessageTextChars) > 0;
}

// The hard-wired rule's offer as a question: its first choice (Yes) writes
// the offer's items, its second (No) goes ahead without them, Cancel drops
// the change.
WORD AskOffer(HWND page, ConflictMessageContext* message) {
  WCHAR caption[kMessageTextChars];
  if (!LoadText(tarncst::kIdsConflictCaption, caption)) return kResolveError;
  std::u16string text = message->offer.firstText;
  if (message->offer.secondText != nullptr) {
    if (!text.empty() && text.back() != u'\n') text += u'\n';
    text += message->offer.secondText;
  }
  switch (utl_MessageBox(page, text.c_str(), caption, MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      message->takeOffer = true;
      return kResolveGoAhead;
    case IDNO:
      return kResolveGoAhead;
    case IDCANCEL:
      return kResolveCancelled;
    default:
      return kResolveError;
  }
}

// Moves the list into a block of its own (GlobalAlloc, the caller's).
WORD* TakeList(CstIdRoom<kListRoom>* room) {
  ChangedIdList& list = room->list;
  auto* out = static_cast<WORD*>(GlobalAlloc(GPTR, (list.count == 0 ? 1 : list.count) * sizeof(WORD)));
  if (out != nullptr && list.count > 0) std::memcpy(out, list.ids, list.count * sizeof(WORD));
  room->Clear();
  return out;
}

bool ReadNumber(const CstSettingsRef* s, WORD id, const CstItem* change, std::int64_t* out) {
  return cst_ReadSettingNumber(s, change, id, out) == 0;
}

}  // namespace

WORD itm_GetResolutionCode(WORD functionId, bool hasValue) {
  WORD a = kResolveDefaultA, b = kResolveDefaultB;
  for (const ItemResolution* row = kItemResolutionTable; row->functionId != 0; ++row) {
    if (row->functionId == functionId) {
      a = row->codeA;
      b = row->codeB;
      break;
    }
  }
  return (b & kResolveUseA) != 0 || !hasValue ? a : b;
}

WORD itm_ResolveChange(HWND page, HANDLE printer, int mode, DddContext* model, void* devmode, void* printerData,
                       WORD functionId, WORD valueType, const void* value, WORD** changed,
                       CstConflictReport* state) {
  // Cleared before anything can end the call, so that no way out leaves the
  // caller a stale pointer to free.
  if (changed != nullptr) *changed = nullptr;
  if (value != nullptr) {
    const CstSettingsRef s{model, devmode, printerData};
    const CstItem item{functionId, valueType, value};
    const WORD same = cst_CompareSettingWith(&s, &item);
    if (same == tarncst::kCstTrue) {
      if (functionId != kFidResolveAlwaysA && functionId != kFidResolveAlwaysB) return kResolveNothingChanged;
    } else if (same != tarncst::kCstFalse) {
      return kResolveError;
    }
  }
  return itm_RunResolution(page, printer, mode, model, devmode, printerData, functionId, valueType, value, changed,
                           state);
}

WORD itm_RunResolution(HWND page, HANDLE printer, int mode, DddContext* model, void* devmode, void* printerData,
                       WORD functionId, WORD valueType, const void* value, WORD** changed,
                       CstConflictReport* state) {
  if (changed != nullptr) *changed = nullptr;
  if (devmode == nullptr || printerData == nullptr || model == nullptr || state == nullptr || page == nullptr ||
      changed == nullptr || functionId == 0) {
    return kResolveError;
  }
  const WORD code = itm_GetResolutionCode(functionId, value != nullptr);
  const CstSettingsRef s{model, devmode, printerData};
  const CstItem change{functionId, valueType, value};
  ConflictMessageContext message;
  int kind = 0;
  CstIdRoom<kListRoom> list;
  WORD rc = itm_RunConstraintCheck(page, printer, mode, &s, &change, state, code, &kind, &message);
  if (rc != kResolveError) {
    if (rc == kResolveMessageDue) {
      if ((code & kResolveHardRulesFirst) != 0) {
        // A rule that cannot answer leaves the conflict unshown: the change
        // is not made.
        if (cst_GetHardRuleMessage(printer, &s, &change, &message.offer) == 0) {
          rc = message.offer.firstText != nullptr
                   ? AskOffer(page, &message)
                   : itm_ShowConflict(page, printer, &s, &change, state, kind, &message, nullptr);
        }
      } else {
        rc = itm_ShowConflict(page, printer, &s, &change, state, kind, &message, nullptr);
      }
    }
    if (rc == kResolveGoAhead) {
      const WORD targets = message.takeOffer ? message.offer.itemCount : 0;
      rc = itm_ApplyResolution(&s, &change, targets, message.offer.items, &list.list, state);
      if (rc == kResolveApplied) {
        if ((code & kResolveRecalcPaper) != 0 && itm_RecalcPaperItems(&s, &change) == 0) {
          // The recomputed items changed too; the page must show them.
          const WORD derived[] = {kFidPaperChoice, kFidStaplePosition, kFidPunchPosition};
          if (cst_AddChangedIds(kListRoom, &list.list, derived, 3) != tarncst::kCstOk) rc = kResolveError;
        }
        if (rc == kResolveApplied && state->kind == 9) cst_ShowValueConflict(page, &s, nullptr, state);
      }
    }
  }
  cst_FreeResolutionOffer(&message.offer);
  if (rc == kResolveNoMemory) rc = kResolveError;
  if (rc == kResolveApplied) {
    if (cst_AddChangedId(0, kListRoom, &list.list) != tarncst::kCstOk) return kResolveError;
    *changed = TakeList(&list);
    if (*changed == nullptr) return kResolveError;
  }
  return rc;
}

WORD itm_RunConstraintCheck(HWND page, HANDLE printer, int mode, const CstSettingsRef* settings,
                            const CstItem* change, const CstConflictReport* state, WORD code, int* resolutionKind,
                            ConflictMessageContext* message) {
  if (resolutionKind == nullptr || message == nullptr) return kResolveError;
  if ((code & kResolveRowInfo) != 0 && change != nullptr) {
    std::int32_t decimals = 0;
    std::int16_t flags = 0;
    itm_GetConflictRowInfo(page, mode, change->functionId, &decimals, &flags);
    std::int16_t unit = 0;
    if (!pg_GetUnit(pg_GetSheetState(page), &unit)) unit = 0;
    DWORD display = 0;
    if ((flags & kRowInfoNoRow) != 0) display |= tarncst::kRangeFixed;
    if ((flags & kRowInfoConvert) != 0) display |= 1;
    // Dimensions are shown converted only while the sheet shows inches.
    if ((flags & kRowInfoDimension) != 0 && unit == 1) {
      display |= 2;
      // A plain dimension (stored in tenths of a millimetre, no display
      // conversion of its own) is named in inches as its field shows it,
      // not in millimetres: the conversion runs (as itself) so that the
      // inch step applies, with the decimals the field shows in inches.
      int inchDecimals = 0;
      if ((flags & kRowInfoConvert) == 0 && uiu_GetDecimalPlaces(change->functionId, 1, &inchDecimals)) {
        display |= 1;
        decimals = inchDecimals;
      }
    }
    message->range.displayFlags = display;
    message->range.decimals = decimals;
  }
  int answer = 0;
  const WORD rc = cst_PrepareConflictMessage(printer, settings, change, state, code, &answer, &message->range);
  *resolutionKind = answer;
  return rc;
}

WORD itm_ShowConflict(HWND page, HANDLE, const CstSettingsRef* settings, const CstItem* change,
                      const CstConflictReport* state, int resolutionKind, ConflictMessageContext* message,
                      const ConflictMessageTexts* texts) {
  std::int32_t units[2] = {0, 0};
  if (!uiu_GetUnitFlags(pg_GetSheetState(page), units)) return kResolveError;
  const ConflictMessageTexts none;
  const ConflictMessageTexts& t = texts != nullptr ? *texts : none;
  switch (resolutionKind) {
    case kShowResolution:
      return cst_ShowResolutionMessage(page, settings, change, t.nameText, t.valueText, t.changeList, t.settingsList,
                                       state);
    case kShowRange: {
      if (message == nullptr || change == nullptr) return kResolveError;
      const CstRangeInfo& r = message->range;
      cst_ShowIdConflict(page, settings, r.scale, r.wholeNumbers, change->functionId,
                         r.text[0] != 0 ? r.text : nullptr, r.valueType, r.lower, r.upper, units);
      return kResolveNothingChanged;
    }
    case kShowStamps: {
      WCHAR text[kMessageTextChars], caption[kMessageTextChars];
      if (LoadText(kIdsStampLimit, text) && LoadText(tarncst::kIdsConflictCaption, caption)) {
        utl_MessageBox(page, text, caption, MB_ICONWARNING);
      }
      return kResolveCancelled;
    }
    case kShowQuestion: {
      const WORD rc = cst_ShowResolutionMessage(page, settings, change, t.nameText, t.valueText, t.changeList,
                                                t.settingsList, state);
      if (rc != kResolveGoAhead) return rc;
      return cst_CheckPageLayoutFit(page, settings, change);
    }
    default:
      return kResolveNothingChanged;
  }
}

WORD itm_ApplyResolution(const CstSettingsRef* settings, const CstItem* change, WORD targetCount,
                         const CstItem* targets, ChangedIdList* changed, const CstConflictReport* state) {
  if (settings == nullptr || change == nullptr || changed == nullptr || state == nullptr) return kResolveError;
  WORD rc = kResolveNothingChanged;
  if (change->value != nullptr) {
    WORD step = cst_SetItemValue(settings, change);
    if (step == tarncst::kCstOk) step = cst_AddChangedId(change->functionId, kListRoom, changed);
    if (step != tarncst::kCstOk) return step;
    rc = kResolveApplied;
  }
  // Target items are written whenever the user chose them, also when the
  // engine found no conflict of its own (a hard-wired rule's offer).
  if (state->kind == 0 && targetCount == 0) return rc;
  auto failed = [](WORD step) { return step != tarncst::kCstWritten && step != tarncst::kCstNothingWritten; };
  if (state->kind != 0) {
    // The triggered records of both sections, in order.
    const ChangedIdList& fired7 = state->fired7.list;
    const ChangedIdList& fired8 = state->fired8.list;
    WORD step = cst_ApplyRecordList(1, settings, changed, fired7.count, fired7.ids);
    if (failed(step)) return step;
    step = cst_ApplyRecordList(0, settings, changed, fired8.count, fired8.ids);
    if (failed(step)) return step;
  }
  if (targetCount > 0) {
    const WORD step = cst_SetItems(settings, changed, targetCount, targets);
    if (failed(step)) return step;
  }
  return kResolveApplied;
}

WORD itm_RecalcPaperItems(const CstSettingsRef* settings, const CstItem* change) {
  if (settings == nullptr || change == nullptr) return kResolveError;
  if (change->functionId != kFidOrientation && change->functionId != kFidPaperBase) return kResolveError;
  std::int64_t orientation = 0, base = 0, derived = 0;
  // The changed one of the two reads as its new value.
  if (!ReadNumber(settings, kFidOrientation, change, &orientation) ||
      !ReadNumber(settings, kFidPaperBase, change, &base)) {
    return kResolveError;
  }
  const auto o = static_cast<std::int32_t>(orientation);
  const auto b = static_cast<std::int32_t>(base);
  WORD value = 0;
  if (!ReadNumber(settings, kFidDerivedPaper, nullptr, &derived) ||
      fid_UndoDerivedSetting(o, b, static_cast<std::int32_t>(derived), &value) != 0) {
    return kResolveError;
  }
  CstItem item{kFidPaperChoice, tarndm::kTypeWord, &value};
  WORD rc = cst_SetItemValue(settings, &item);
  if (rc != tarncst::kCstOk) return rc;
  // The page is turned (or laid out anew) under a staple and holes that
  // stay where they are on the sheet: their positions keep their corner
  // and edge, and the choices are named again as the new page's reader
  // sees them. The change is in place first, so the data model places the
  // recovered choice where it was.
  if (change->value != nullptr) {
    rc = cst_SetItemValue(settings, change);
    if (rc != tarncst::kCstOk) return rc;
  }
  const WORD finishing[][2] = {{kFidDerivedStaple, kFidStaplePosition}, {kFidDerivedPunch, kFidPunchPosition}};
  for (const auto& pair : finishing) {
    if (!ReadNumber(settings, pair[0], nullptr, &derived) ||
        fid_UndoFinishingPosition(pair[1], o, b, static_cast<WORD>(derived), &value) != 0) {
      return kResolveError;
    }
    // The finishing settings keep their own stored type.
    CstStoredValue stored;
    if (cst_ReadStoredValue(settings, pair[1], &stored) != 0) return kResolveError;
    // Scalars sit in the holder's low bytes, whatever their width.
    tarncore::FidValueHolder holder;
    holder.SetRaw(value);
    item = CstItem{pair[1], stored.type, holder.bytes};
    rc = cst_SetItemValue(settings, &item);
    if (rc != tarncst::kCstOk) return rc;
  }
  return tarncst::kCstOk;
}
