// Checks before apply. Repairs write the settings directly and stay written
// when a later step fails: there is no rollback.
#include "tarncst/cst_apply.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "cst_text.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnui/margins.h"
#include "tarnui/ui_units.h"

using namespace tarncst;

namespace tarncst {

// Each row is an inclusive first/last pair, and the walks over these tables stop at the row whose
// first ID is 0. The {0, 0} row must therefore stay last, and no range may begin at 0.
const CstIdRange kCstOptionRanges[] = {{0x9029, 0x9029}, {4097, 4371}, {5121, 5209}, {0, 0}};
// Single-ID rows, because the order counts: a repair made for one ID is stored at once, and the
// IDs after it are checked against the repaired settings. Sorting the rows or joining them into
// ranges could change the outcome.
const CstIdRange kCstCoreRanges[] = {{8, 8},     {16, 16},   {13, 13}, {7, 7},   {12, 12}, {262, 262},
                                     {265, 265}, {14, 14},   {18, 18}, {1321, 1321}, {0, 0}};

}  // namespace tarncst

namespace {

constexpr WORD kListCapacity = 5;
// ID 12 is looked up without a value: its value record is the setting's own.
constexpr WORD kFidLookedUpWithoutValue = 12;
// Orientation values: the pass runs with the other one written.
constexpr std::int64_t kPortrait = 1, kLandscape = 2;

// Derived settings brought back in line after the passes.
constexpr WORD kFidLayoutKind = 295;
constexpr WORD kFidDerivedPaper = 267, kFidDerivedPaperSource = 325;
constexpr WORD kFidStaple = 320, kFidStaplePosition = 326;
constexpr WORD kFidPunch = 341, kFidPunchPosition = 344;

// With this feature the full check leaves the stored job type alone, even when its text is empty.
constexpr DWORD kFeatureKeepJobType = FeatureBit(46);
// Without this feature the tray step reports success without reading or writing a setting.
constexpr DWORD kFeatureDeriveTray = FeatureBit(40);
constexpr DWORD kFeatureSaddleFlag = FeatureBit(45);

// Finishing state of the output-tray derivation.
constexpr WORD kFidFinisher = 4359, kFidFinishingB = 444, kFidFinishingC = 4098, kFidFinishingD = 331;
constexpr WORD kFidFinishingH = 448, kFidFinishingI = 4126;
constexpr WORD kFidSaddle = 465, kFidSaddleAlt = 1328;
// Compared with the low byte of the finisher setting; a match ends the tray step with success
// before anything is derived.
constexpr std::int64_t kFinisherNone = 15;

// Page layout: the layout setting (normal, poster, booklet) and the pages
// of a poster.
constexpr std::int64_t kLayoutPoster = tarncore::fid::kLayoutValuePoster;
constexpr WORD kFidLayoutWord = 296, kFidLayoutOn = 1281, kFidScale = 263;
// The high byte holds the columns and the low byte the rows, which is how the fit evaluation
// splits the layout word.
constexpr WORD kLayoutTurned = 0x0102;  // one column, two rows: the sheet is turned
// IDs named in a layout message, in this order. The evaluation leaves out the ID of the item being
// changed.
constexpr WORD kLayoutIds[] = {kFidPaperSize, kFidOutputPaper, kFidLayoutWord, kFidLayoutOn, kFidScale};
// The first two are the kinds of the question put to the user, the last two the kinds of the plain
// text made before apply.
constexpr int kMsgTooLarge = 16, kMsgNegative = 17, kTextTooLarge = 18, kTextNegative = 19;

// Passes no item, so the number is the stored one and not a pending change. Returns 0 on success
// and the reader's own code otherwise.
WORD ReadNumber(const CstSettingsRef* s, WORD id, std::int64_t* out) {
  return cst_ReadSettingNumber(s, nullptr, id, out);
}

// Writes a number in the setting's stored type.
WORD WriteNumber(const CstSettingsRef* s, WORD id, std::int64_t value) {
  // Read only to learn the type: the write must name it, and callers hold nothing but a number. A
  // setting that cannot be read is therefore not written either.
  CstStoredValue stored;
  if (cst_ReadStoredValue(s, id, &stored) != 0) return kCstFailed;
  std::uint8_t bytes[sizeof(std::int64_t)] = {};
  // For example 300 is 0x012C and is laid out as 2C 01 00 and so on; a two-byte type takes 2C 01.
  // A value too wide for the stored type loses its high bytes without an error.
  std::memcpy(bytes, &value, sizeof bytes);  // little-endian: the low bytes carry any width
  const CstItem item{id, stored.type, bytes};
  return cst_SetItemValue(s, &item);
}

// The ID is listed only after the write succeeded, so a failed write is not reported as a change.
// If the listing fails, the new value stays written.
WORD WriteAndList(const CstSettingsRef* s, WORD id, std::int64_t value, ChangedIdList* list) {
  if (WriteNumber(s, id, value) != kCstOk) return kCstFailed;
  return cst_AddChangedId(id, kListCapacity, list) == kCstOk ? kCstOk : kCstFailed;
}

// 0 with the value record, 2 when the value has none, 1 failure.
WORD LoadValueRecord(DddContext* m, WORD id, const void* value, std::unique_ptr<DddRecord>* out) {
  int kind = 0;
  void* found = nullptr;
  // On success the found object belongs to this function, which must pass it on or release it in
  // the way its kind asks for.
  const WORD rc = ddd_GetItemForValue(1, &m->primary, &m->shared, id, value, &kind, &found);
  if (rc == kDddNotFound) return kDddNotFound;
  if (rc != kDddOk || found == nullptr) return kCstFailed;
  // The kind must be tested before the cast below. A name is a plain buffer that goes back through
  // ddd_FreeBuffer, while a record is deleted through its class. To the callers a name counts as a
  // value without a record.
  if (kind == 1) {  // the model name, not a record
    ddd_FreeBuffer(found);
    return kDddNotFound;
  }
  out->reset(static_cast<DddRecord*>(found));
  return kCstOk;
}

// One ID's constraint pass in apply mode: 0 done or skipped, 1 failure.
WORD CheckOneId(HANDLE printer, const CstSettingsRef* s, WORD id, const CstStoredValue& stored, ChangedIdList* list) {
  std::unique_ptr<DddRecord> record;
  const void* value = id == kFidLookedUpWithoutValue ? nullptr : stored.Address();
  const WORD found = LoadValueRecord(s->model, id, value, &record);
  // A value without a record lists no constraints, so there is nothing to check and this is no
  // failure.
  if (found == kDddNotFound) return kCstOk;
  if (found != kCstOk) return kCstFailed;
  const CstItem withValue{id, stored.type, stored.Address()};
  // Selector 0 walks the record's kind-7 list with the value passed in. Repairs go straight into
  // the settings and their IDs into the list.
  if (cst_EvaluateConstraints(kCstModeSecond, 0, 0, printer, s, &withValue, nullptr, record.get(), list, nullptr) !=
      kCstOk) {
    return kCstFailed;
  }
  // Selector 1 walks the kind-8 list of the same record. With a null value the engine reads the
  // setting itself, so this pass sees what the first one may just have written, although the
  // record is still that of the value read at the start.
  const CstItem noValue{id, stored.type, nullptr};
  return cst_EvaluateConstraints(kCstModeSecond, 0, 1, printer, s, &noValue, nullptr, record.get(), list, nullptr) ==
                 kCstOk
             ? kCstOk
             : kCstFailed;
}

// Brings one derived setting back in line with its source; 1 on failure.
template <typename Undo>
WORD RealignDerived(const CstSettingsRef* s, WORD id, WORD source, ChangedIdList* list, Undo undo) {
  // The undo function gets the orientation, the layout kind and the source's value and answers
  // what the derived setting should hold. All four numbers must be readable, or nothing is
  // written.
  std::int64_t orientation = 0, kind = 0, from = 0, current = 0;
  if (ReadNumber(s, tarnui::kFidOrientation, &orientation) != 0 || ReadNumber(s, kFidLayoutKind, &kind) != 0 ||
      ReadNumber(s, source, &from) != 0 || ReadNumber(s, id, &current) != 0) {
    return kCstFailed;
  }
  std::uint16_t back = 0;
  if (undo(static_cast<std::int32_t>(orientation), static_cast<std::int32_t>(kind), from, &back) != 0) {
    return kCstFailed;
  }
  // A setting already in line is neither written nor listed, so it causes no message.
  if (back == current) return kCstOk;
  return WriteAndList(s, id, back, list);
}

// The return value tells only whether the flags could be read; the answer is in the out parameter,
// which is not set on failure. One flag alone, say the length without the width, counts as no
// custom size.
bool BothSizeFlags(const CstSettingsRef* s, bool* both) {
  std::int64_t fields = 0;
  if (ReadNumber(s, kFidDevmodeFields, &fields) != 0) return false;
  *both = (fields & kFieldLength) != 0 && (fields & kFieldWidth) != 0;
  return true;
}

// False means the setting could not be read, and the out parameter is then not set. A null address
// counts as an empty text.
bool IsTextEmpty(const CstSettingsRef* s, WORD id, bool* empty) {
  CstStoredValue v;
  if (cst_ReadStoredValue(s, id, &v) != 0) return false;
  const auto* text = static_cast<const WCHAR*>(v.Address());
  *empty = text == nullptr || text[0] == 0;
  return true;
}

// The derived tray of the finishing state (the table of the finisher kinds).
struct FinishingState {
  // ReadFinishingState fills these from the settings and reports failure if one read fails, in
  // which case the state must not be used for a derivation.
  std::int64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, h = 0, i = 0;
};

// Reached only when b is 0. Example for a = 3: e = 11 gives 21, another nonzero e gives 12; with e
// = 0, h = 4 gives 21, and with no saddle condition met the result is 23.
DWORD FromFinisherKind(const FinishingState& st) {
  const bool stapled = st.e != 0;
  // Staple value 11 stands apart: for kinds 1 and 2 it does not force tray 12, and for kinds 3 and
  // 4 it leads to 21 where other staple values lead to 12.
  const bool stapleKind11 = st.e == 11;
  const bool saddle = (st.f == 2 && st.g != 0) || st.h == 4 || st.h == 5;
  const bool unfolded = st.d != 0 && st.c == 0;
  switch (st.a) {
    case 0:
      return st.i != 0 ? 26 : 1;
    case 1:
    case 2:
      // With a = 2, e = 11 and d = 0 neither test hits and the result is 24; with e = 1 the first
      // test gives 12.
      if (st.e != 0 && !stapleKind11) return 12;
      if (unfolded) return 12;
      return st.a == 1 ? 1 : 24;
    case 3:
      if (stapled) return stapleKind11 ? 21 : 12;
      return saddle ? 21 : 23;
    case 4:
      // The order of these tests sets the priority: staple, saddle, h, then unfolded. With a = 4,
      // e = 0, f = 0, h = 2, d = 1 and c = 0 the result is 20, although the last test would have
      // given 12.
      if (stapled) return stapleKind11 ? 21 : 12;
      if (saddle) return 21;
      if (st.h == 2 || st.h == 3) return 20;
      return unfolded ? 12 : 1;
    default:
      return 1;
  }
}

// b is looked at first, and only 0 leaves the choice to the finisher kind; the other values fix
// the tray here, with 13 also looking at a and i.
DWORD DeriveTray(const FinishingState& st) {
  switch (st.b) {
    case 0:
      return FromFinisherKind(st);
    case 1:
      return 12;
    case 2:
      return 15;
    case 7:
      return 6;
    case 13:
      return st.a == 0 && st.i != 0 ? 25 : 1;
    case 14:
      return 23;
    default:
      // The tray is one below b: 3 to 6 give 2 to 5, and 8 to 12 give 7 to 11. Values not handled
      // in this switch fall back to tray 1.
      if (st.b >= 3 && st.b <= 6) return static_cast<DWORD>(st.b - 1);
      if (st.b >= 8 && st.b <= 12) return static_cast<DWORD>(st.b - 1);
      return 1;
  }
}

bool ReadFinishingState(const CstSettingsRef* s, FinishingState* st) {
  constexpr std::int64_t kLowByte = 0xFF;
  std::int64_t saddle = 0;
  // The chain stops at the first setting that cannot be read, so on failure the state may be
  // partly filled.
  const bool ok = ReadNumber(s, kFidFinisher, &st->a) == 0 && ReadNumber(s, kFidFinishingB, &st->b) == 0 &&
                  ReadNumber(s, kFidFinishingC, &st->c) == 0 && ReadNumber(s, kFidFinishingD, &st->d) == 0 &&
                  ReadNumber(s, kFidStaple, &st->e) == 0 && ReadNumber(s, tarncore::fid::kLayout, &st->f) == 0 &&
                  ReadNumber(s, kFidFinishingH, &st->h) == 0 && ReadNumber(s, kFidFinishingI, &st->i) == 0 &&
                  ReadNumber(s, kFidSaddle, &saddle) == 0;
  if (!ok) return false;
  // Only the low byte is compared, so a stored 0x0102 counts as 2. When the feature and the value
  // agree, the alternative setting is not read and need not be readable.
  if (utl_HasModelFeature(&s->model->primary, kFeatureSaddleFlag) && (saddle & kLowByte) == 2) {
    st->g = 1;
  } else if (ReadNumber(s, kFidSaddleAlt, &st->g) != 0) {
    return false;
  }
  // Byte settings are read by their low byte; C, G and I are 32-bit.
  for (std::int64_t* v : {&st->a, &st->b, &st->d, &st->e, &st->f, &st->h}) *v &= kLowByte;
  return true;
}

// A record of this kind changes values and refuses nothing: the kind an
// option that is not installed lists for each choice that needs it.
constexpr WORD kKindClearsChoice = 9;
// Room of the options' part of a message.
constexpr int kOptionsClearedChars = 4096;

// The options not installed whose records clear choices that need them,
// each as its setting line followed by the texts of those records (what was
// cleared and why): read before the pass writes the targets, while the
// conditions still hold. False when a fired record or a line cannot be read.
bool NameClearingOptions(HMODULE module, HANDLE printer, const CstSettingsRef* s, CstUnitFlags units,
                         std::u16string* out) {
  // One report serves the whole walk and is cleared before each option; otherwise the records
  // fired for one option would be named under the next.
  std::unique_ptr<CstConflictReport, decltype(&cst_FreeConflictReport)> report(cst_NewConflictReport(),
                                                                                &cst_FreeConflictReport);
  if (!report) return false;
  for (const CstIdRange* row = kCstOptionRanges; row->first != 0; ++row) {
    for (DWORD id = row->first; id <= row->last; ++id) {
      const auto fid = static_cast<WORD>(id);
      CstStoredValue stored;
      if (cst_ReadStoredValue(s, fid, &stored) != 0) continue;
      // An option the pass cannot judge is skipped here as the pass skips
      // it.
      std::unique_ptr<DddRecord> option;
      // Besides values without a record this drops records of other types, since only a device
      // option can be the missing option a line names.
      if (LoadValueRecord(s->model, fid, stored.Address(), &option) != kCstOk ||
          option->type != tarnmodel::kKindDeviceOption)
        continue;
      cst_ClearConflictReport(report.get());
      const CstItem item{fid, stored.type, stored.Address()};
      // Report mode: nothing is written, so no target list is needed, and the numbers of the fired
      // records are collected in the report.
      if (cst_EvaluateConstraints(kCstModeSecond, 1, 0, printer, s, &item, report.get(), option.get(), nullptr,
                                  nullptr) != kCstOk)
        continue;
      std::u16string texts;
      // The entries are numbers of constraint records, not setting IDs, although they sit in the
      // same kind of list.
      const ChangedIdList& fired = report->fired7.list;
      for (WORD i = 0; i < fired.count; ++i) {
        DddRecord* loaded = nullptr;
        if (ddd_LoadRecord(1, &s->model->primary, &s->model->shared, tarnmodel::kKindConstraint, fired.ids[i],
                           &loaded) != 0 ||
            loaded == nullptr) {
          return false;
        }
        // Takes ownership at once, so the record is released when the loop goes on early below.
        const std::unique_ptr<DddRecord> hold(loaded);
        const auto* record = static_cast<const DddConstraintRecord*>(loaded);
        if ((record->value & kCstFlagKindMask) != kKindClearsChoice) continue;
        std::u16string text = record->text.s != nullptr ? std::u16string(record->text.s) : std::u16string();
        if (text.empty()) continue;
        text += u'\n';
        // Several records of one option can carry the same text; it is shown once. The line break
        // is added before the search, so it is part of what is compared.
        if (texts.find(text) == std::u16string::npos) texts += text;
      }
      // An option whose fired records have no text to show gets no line of its own.
      if (texts.empty()) continue;
      WCHAR line[kSettingLineChars] = {};
      if (!cst_FormatSettingLine(0, module, s, line, fid, stored.Address(), units)) return false;
      *out += line;
      *out += texts;
    }
  }
  return true;
}

}  // namespace

// The array and its texts must come from the C heap. Empty slots may be null because std::free
// ignores null, so an array that is only partly filled can be passed here too.
void cst_FreeApplyMessages(WCHAR** messages) {
  if (messages == nullptr) return;
  for (int i = 0; i < kApplyMessageCount; ++i) std::free(messages[i]);
  std::free(messages);
}

// A failed pass ends the walk at once with kCstFailed. A setting that cannot be read is only
// remembered: the walk goes on, and the last such code is returned at the end if nothing else
// fails.
WORD cst_CheckChangedIds(HANDLE printer, const CstSettingsRef* s, ChangedIdList* list, const CstIdRange* table) {
  if (s == nullptr || s->model == nullptr || list == nullptr || table == nullptr) return kCstFailed;
  WORD result = kCstOk;
  for (const CstIdRange* row = table; row->first != 0; ++row) {
    // The counter is wider than an ID, so a range ending at 0xFFFF would still end; a 16-bit
    // counter would wrap to 0 and loop forever.
    for (DWORD id = row->first; id <= row->last; ++id) {
      const auto fid = static_cast<WORD>(id);
      CstStoredValue stored;
      const WORD read = cst_ReadStoredValue(s, fid, &stored);
      if (read != 0) {
        result = read;
        continue;
      }
      const bool orientation = fid == tarnui::kFidOrientation;
      std::int64_t held = 0;
      if (orientation) {
        // The pass runs on the other orientation; the stored one is written
        // back on every path.
        if (!cst_ReadNumber(stored.type, stored.Address(), &held)) return kCstFailed;
        // A stored 2 becomes 1, and any other value becomes 2.
        const WORD rc = WriteNumber(s, fid, held == kLandscape ? kPortrait : kLandscape);
        if (rc != kCstOk) return rc;
      }
      // The value passed is the one read before the swap, so the record is that of the stored
      // orientation, while conditions that read the settings see the other one.
      const WORD pass = CheckOneId(printer, s, fid, stored, list);
      // The restore comes before the pass result is tested, so a failed pass does not leave the
      // orientation swapped.
      const WORD restored = orientation ? WriteNumber(s, fid, held) : kCstOk;
      if (pass != kCstOk || restored != kCstOk) return kCstFailed;
    }
  }
  // Runs after the table's passes, because these can change the orientation, the layout kind or a
  // source. The three are handled in order, and the first failure skips the rest.
  if (RealignDerived(s, kFidDerivedPaper, kFidDerivedPaperSource, list,
                     [](std::int32_t o, std::int32_t k, std::int64_t v, std::uint16_t* out) {
                       return fid_UndoDerivedSetting(o, k, static_cast<std::int32_t>(v), out);
                     }) != kCstOk ||
      // The staple and punch follow where the finisher works on the sheet:
      // a page an application turned keeps that corner and edge, named
      // as the turned page's reader sees them.
      RealignDerived(s, kFidStaple, kFidStaplePosition, list,
                     [](std::int32_t o, std::int32_t k, std::int64_t v, std::uint16_t* out) {
                       return fid_UndoFinishingPosition(kFidStaple, o, k, static_cast<std::uint16_t>(v), out);
                     }) != kCstOk ||
      RealignDerived(s, kFidPunch, kFidPunchPosition, list,
                     [](std::int32_t o, std::int32_t k, std::int64_t v, std::uint16_t* out) {
                       return fid_UndoFinishingPosition(kFidPunch, o, k, static_cast<std::uint16_t>(v), out);
                     }) != kCstOk) {
    return kCstFailed;
  }
  return result;
}

// Turns a form number in the paper setting into a paper code of the model. kCstOk also covers the
// cases where there is nothing to map, so it does not mean that the setting was changed or is
// valid.
WORD cst_MapFormToModelPaper(HANDLE printer, const CstSettingsRef* s) {
  if (s == nullptr || s->model == nullptr) return kCstFailed;
  std::int64_t code = 0;
  if (ReadNumber(s, kFidPaperSize, &code) != 0) return kCstFailed;
  const auto paper = static_cast<DWORD>(code);
  // The range test must come before the cast: 0x10009 cut to 16 bits is 9 and would be taken for
  // paper 9.
  if (paper <= 0xFFFF && cfg_IsBuiltinForm(printer, paper) &&
      cfg_IsModelPaperCode(printer, static_cast<WORD>(paper))) {
    return kCstOk;
  }
  if (paper == kFidUserSize) {
    bool both = false;
    std::int64_t fromPublic = 0;
    if (!BothSizeFlags(s, &both) || ReadNumber(s, kFidCustomSizeFromPublic, &fromPublic) != 0) return kCstFailed;
    // A custom size with both flags set that came from the public fields is already complete, so
    // it is not looked up as a form.
    if (both && fromPublic != 0) return kCstOk;
  }
  if (cfg_HasPaperCatalog(s->model)) {
    CatalogKey key;
    key.number = static_cast<std::uint16_t>(paper);
    CatalogAnswer answer;
    // With a catalogue the form number is the search key and the paper code the answer; a number
    // that is not found is a failure here.
    if (cfg_FindCatalogPaper(s->model, kCatalogByFormNumber, &key, kCatalogCode, &answer) != 1) return kCstFailed;
    return WriteNumber(s, kFidPaperSize, answer.paperCode);
  }
  // The name serves only to show that the printer knows the form; a missing one gets its own
  // return code.
  WCHAR* name = cfg_GetFormName(printer, paper);
  if (name == nullptr) return kCstNoFormName;
  std::free(name);
  WORD model = 0;
  const int found = cfg_FindModelPaperForForm(printer, paper, &model);
  // A walk that runs off the end of the papers found no match: nothing to
  // map, as when a paper without a name ends it.
  if (found == 0 || found == kDddNotFound) return kCstOk;
  if (found != 1) return kCstFailed;
  // Written without listing the ID, so a mapped form is not reported to the user as a changed
  // setting.
  return WriteNumber(s, kFidPaperSize, model);
}

// Works in two stages: bring the stored code into the model's terms, then test whether the model
// knows it. A code that fails either stage is replaced by the model's default paper, and only that
// replacement is listed as a change.
WORD cst_FixPaperSize(int paperRepair, HANDLE printer, const CstSettingsRef* s, ChangedIdList* list) {
  if (s == nullptr || s->model == nullptr || list == nullptr) return kCstFailed;
  std::int64_t code = 0;
  if (ReadNumber(s, kFidPaperSize, &code) != 0) return kCstFailed;
  bool mapForms = true;
  if (code == kFidUserSize) {
    bool both = false;
    if (!BothSizeFlags(s, &both)) return kCstFailed;
    if (both) {
      // With both size flags set the paper is described by its measures, so there is no form to
      // map.
      mapForms = false;
      std::int64_t fromPublic = 0;
      if (ReadNumber(s, kFidCustomSizeFromPublic, &fromPublic) != 0) return kCstFailed;
      if (fromPublic != 0 && utl_SyncCustomPaperSize(1, s->devmode, s->printerData) != 1) return kCstFailed;
    }
  }
  bool valid = false;
  // True when no mapping was wanted, or when it succeeded and the code could be read again; the
  // second read is needed because the mapping may have rewritten the setting. A failed mapping is
  // not returned as an error but leads to the default paper.
  const bool mapped = !(paperRepair != 0 && mapForms) ||
                      (cst_MapFormToModelPaper(printer, s) == kCstOk && ReadNumber(s, kFidPaperSize, &code) == 0);
  if (mapped) {
    if (cfg_HasPaperCatalog(s->model)) {
      CatalogKey key;
      key.number = static_cast<std::uint16_t>(code);
      CatalogAnswer answer;
      valid = cfg_FindCatalogPaper(s->model, kCatalogByCode, &key, kCatalogCode, &answer) == 1;
    } else {
      const WORD paper = static_cast<WORD>(code);
      std::unique_ptr<DddRecord> record;
      // The record is loaded only to see whether there is one for this code; it is dropped right
      // away.
      valid = LoadValueRecord(s->model, kFidPaperSize, &paper, &record) == kCstOk;
    }
  }
  if (valid) return kCstOk;
  void* value = nullptr;
  WORD type = 0;
  if (ddd_ReadIdDefault(&s->model->primary, &s->model->shared, kFidPaperSize, &value, &type) != kDddOk ||
      value == nullptr) {
    return kCstFailed;
  }
  std::int64_t fallback = 0;
  const bool read = cst_ReadNumber(type, value, &fallback);
  // Released before the result is tested, so the failure path does not leak the default's buffer.
  ddd_FreeBuffer(value);
  if (!read) return kCstFailed;
  return WriteAndList(s, kFidPaperSize, fallback, list);
}

// Returns 1 on success and 0 on failure. The item handed back points at the caller's tray
// variable, so that variable must live at least as long as the item.
int cst_DeriveOutputTray(DddContext* model, void* devmode, void* printerData, CstItem* out, DWORD* tray) {
  if (model == nullptr || out == nullptr || tray == nullptr) return 0;
  const CstSettingsRef s{model, devmode, printerData};
  CstStoredValue stored;
  std::int64_t current = 0;
  FinishingState st;
  if (cst_ReadStoredValue(&s, kFidOutputTray, &stored) != 0 ||
      !cst_ReadNumber(stored.type, stored.Address(), &current) || !ReadFinishingState(&s, &st)) {
    return 0;
  }
  *tray = DeriveTray(st);
  *out = CstItem{kFidOutputTray, stored.type, tray};
  // An unchanged tray is not written again, but the item is filled all the same, so the caller can
  // still run the constraints on it.
  if (static_cast<std::int64_t>(*tray) == current) return 1;
  return WriteNumber(&s, kFidOutputTray, *tray) == kCstOk ? 1 : 0;
}

// Here 1 means that apply may go on, including when there was nothing to do; 0 means that a step
// failed.
int cst_DeriveOutputTrayAndCheck(DddContext* model, void* devmode, void* printerData) {
  if (model == nullptr) return 0;
  if (!utl_HasModelFeature(&model->primary, kFeatureDeriveTray)) return 1;
  const CstSettingsRef s{model, devmode, printerData};
  std::int64_t finisher = 0;
  if (ReadNumber(&s, kFidFinisher, &finisher) != 0) return 0;
  if ((finisher & 0xFF) == kFinisherNone) return 1;
  CstItem item;
  DWORD tray = 0;
  if (!cst_DeriveOutputTray(model, devmode, printerData, &item, &tray)) return 0;
  std::unique_ptr<DddRecord> record;
  const WORD found = LoadValueRecord(model, kFidOutputTray, &tray, &record);
  // A tray value without a record has no constraints to run.
  if (found == kDddNotFound) return 1;
  if (found != kCstOk) return 0;
  // Local to this step: settings changed by the tray's constraints are written, but their IDs do
  // not reach the caller's list of changes.
  CstIdRoom<kListCapacity> targets;
  return cst_EvaluateConstraints(kCstModeSecond, 0, 0, nullptr, &s, &item, nullptr, record.get(), &targets.list,
                                 nullptr) == kCstOk
             ? 1
             : 0;
}

// The steps build on each other: paper, options, core settings, job type, tray, then the message.
// All but the tray step add to one list of changed IDs, from which the text is made. The text
// handed back comes from the C heap, and the caller frees it.
WORD cst_CheckAllConstraints(int paperRepair, HMODULE module, HANDLE printer, DddContext* model, void* devmode,
                             void* printerData, int messageFormat, CstUnitFlags units, WCHAR** text) {
  if (text != nullptr) *text = nullptr;
  if (model == nullptr || text == nullptr) return kCstFailed;
  const CstSettingsRef s{model, devmode, printerData};
  CstIdRoom<kListCapacity> changed;
  if (cst_FixPaperSize(paperRepair, printer, &s, &changed.list) == kCstFailed) return kCstFailed;
  // A message names the options that are gone and what each cleared (a
  // fold, say, which no settings list names), before the list of changes.
  std::u16string cleared;
  if (messageFormat != kListAlone && !NameClearingOptions(module, printer, &s, units, &cleared)) cleared.clear();
  cst_CheckChangedIds(printer, &s, &changed.list, kCstOptionRanges);
  WORD result = cst_CheckChangedIds(printer, &s, &changed.list, kCstCoreRanges);
  if (result == kCstFailed) return kCstFailed;

  if (!utl_HasModelFeature(&model->primary, kFeatureKeepJobType)) {
    bool empty = false;
    std::int64_t jobType = 0;
    if (!IsTextEmpty(&s, kFidJobTypeText, &empty) || ReadNumber(&s, kFidJobType, &jobType) != 0) return result;
    // An empty text with a job type that needs one resets the type to 0, unless an override
    // enforces the type; then it stays and the function returns before the tray step.
    if (empty && JobTypeNeedsText(jobType)) {
      if (cfg_IsSettingEnforced(kFidJobType, model->overrides)) return result;
      if (WriteAndList(&s, kFidJobType, 0, &changed.list) != kCstOk) return result;
    }
  }
  // Set beforehand so that a failing tray step returns its own code instead of the result of the
  // passes.
  result = kCstTrayStepFailed;

  if (!cst_DeriveOutputTrayAndCheck(model, devmode, printerData)) return result;
  if (changed.list.count == 0) {
    result = kCstNothingToReport;
  } else if (!cst_BuildChangedIdsText(text, module, &s, changed.list.ids, changed.list.count, messageFormat, units)) {
    result = kCstFailed;
  } else if (*text == nullptr || (*text)[0] == 0) {
    // An empty text is released and reported as nothing to say, so the caller does not show an
    // empty message.
    std::free(*text);
    *text = nullptr;
    result = kCstNothingToReport;
  } else {
    result = kCstMessageMade;
  }
  // Cleared options alone are enough for a message: with no listed change the result turns from
  // kCstNothingToReport into kCstMessageMade.
  if (result != kCstFailed && !cleared.empty()) {
    WCHAR* heading = nullptr;
    const tarncore::FormatArg args[] = {tarncore::FormatArg(cleared.c_str())};
    if (cst_LoadFormattedString(module, &heading, kOptionsClearedChars, kIdsOptionsCleared, args)) {
      std::u16string whole(heading);
      std::free(heading);
      // The cleared options come first and the list of changes follows on a new line. The old text
      // is copied here before it is freed.
      if (*text != nullptr) whole += u"\n" + std::u16string(*text);
      std::free(*text);
      *text = DupText(whole);
      result = *text != nullptr ? kCstMessageMade : kCstFailed;
    }
  }
  // Must stay after the repairs, so that the overrides act on the settings as the steps above left
  // them.
  cfg_ApplyOverrides(model->overrides, devmode, printerData, 1);
  return result;
}

// Values in the item take the place of stored ones, so a change can be tested before it is
// written. On a misfit the caller gets a list of IDs ending in 0 and must release it with
// std::free; in the other cases the list is null.
WORD cst_EvaluatePageLayoutFit(const CstSettingsRef* s, const CstItem* item, WORD** ids) {
  if (ids != nullptr) *ids = nullptr;
  if (s == nullptr || s->model == nullptr || ids == nullptr) return kCstFailed;
  std::int64_t layout = 0, poster = 0, on = 0;
  if (cst_ReadSettingNumber(s, item, kFidLayoutWord, &layout) != 0 ||
      cst_ReadSettingNumber(s, item, tarncore::fid::kLayout, &poster) != 0) {
    return kCstFailed;
  }
  // Only a poster can misfit, so other layouts pass before the papers are read.
  if (poster != kLayoutPoster) return kLayoutFits;
  if (cst_ReadSettingNumber(s, item, kFidLayoutOn, &on) != 0) return kCstFailed;
  if (on == 0) return kLayoutFits;
  std::int64_t paper = 0, output = 0, scale = 0;
  if (cst_ReadSettingNumber(s, item, kFidPaperSize, &paper) != 0 ||
      cst_ReadSettingNumber(s, item, kFidOutputPaper, &output) != 0 ||
      cst_ReadSettingNumber(s, item, kFidScale, &scale) != 0) {
    return kCstFailed;
  }
  // Replaced before the comparison below, so that output paper following the document paper uses
  // the same extent.
  if (output == kPaperFollowsDevmode) output = paper;
  WORD pw = 0, pl = 0, qw = 0, ql = 0;
  if (cst_GetPaperExtent(s, static_cast<WORD>(paper), &pw, &pl) != kCstOk) return kCstFailed;
  if (output == paper) {
    qw = pw;
    ql = pl;
  } else if (cst_GetPaperExtent(s, static_cast<WORD>(output), &qw, &ql) != kCstOk) {
    return kCstFailed;
  }
  // For example 0x0203 means two columns and three rows.
  const std::int64_t columns = (layout >> 8) & 0xFF, rows = layout & 0xFF;
  constexpr std::int64_t kPercent = 100;
  const bool turned = (layout & 0xFFFF) == kLayoutTurned;
  // The room left over on the joined sheets, in hundredths of the paper unit. On 2100 x 2970 paper
  // with 2 by 2 sheets, a scale of 200 leaves 0 and 0 and fits, 210 makes v 420000 - 441000 =
  // -21000 and is negative, and 100 leaves a whole sheet both ways and is too large.
  std::int64_t u, v;
  if (turned) {
    // On a turned sheet the output width runs along the page's length. With 2100 x 2970 paper and
    // scale 141, u is 420000 - 418770 = 1230 and v is 297000 - 296100 = 900, so it fits.
    u = qw * rows * kPercent - pl * scale;
    v = ql * columns * kPercent - pw * scale;
  } else {
    v = qw * columns * kPercent - pw * scale;
    u = ql * rows * kPercent - pl * scale;
  }
  WORD result = kLayoutFits;
  if (u < 0 || v < 0) {
    result = kLayoutNegative;
  } else if (turned) {
    // Only the direction with two sheets can have one to spare, and it must exceed a full sheet
    // width; an exact width still fits.
    if (u > qw * kPercent) result = kLayoutTooLarge;
  } else if (v >= qw * kPercent && u >= ql * kPercent) {
    result = kLayoutTooLarge;
  }
  if (result == kLayoutFits) return result;
  // The extra element stays 0 from calloc and ends the list.
  auto* list = static_cast<WORD*>(std::calloc(std::size(kLayoutIds) + 1, sizeof(WORD)));
  if (list == nullptr) return kCstFailed;
  std::size_t n = 0;
  for (WORD id : kLayoutIds) {
    if (item == nullptr || item->functionId != id) list[n++] = id;
  }
  *ids = list;
  return result;
}

WORD cst_CheckPageLayoutFit(HWND owner, const CstSettingsRef* s, const CstItem* item) {
  WORD* ids = nullptr;
  const WORD fit = cst_EvaluatePageLayoutFit(s, item, &ids);
  // Takes over the list before the first return, so it is freed on all paths; a null list is fine.
  std::unique_ptr<WORD, decltype(&std::free)> hold(ids, &std::free);
  if (fit == kLayoutFits) return kLayoutAccepted;
  if (fit != kLayoutNegative && fit != kLayoutTooLarge) return kCstFailed;
  const int kind = fit == kLayoutNegative ? kMsgNegative : kMsgTooLarge;
  // Only answer 0 keeps the layout; other answers count as cancelled.
  return cst_AskConflictMessage(kind, owner, s, item, nullptr, nullptr, nullptr, ids) == 0 ? kLayoutAccepted
                                                                                          : kLayoutCancelled;
}

WORD cst_CheckLayoutBeforeApply(HMODULE module, HANDLE, DddContext* model, void* devmode, void* printerData,
                                CstUnitFlags units, WCHAR** text) {
  if (text != nullptr) *text = nullptr;
  if (text == nullptr) return kCstFailed;
  const CstSettingsRef s{model, devmode, printerData};
  WORD* ids = nullptr;
  const WORD fit = cst_EvaluatePageLayoutFit(&s, nullptr, &ids);
  std::unique_ptr<WORD, decltype(&std::free)> hold(ids, &std::free);
  if (fit == kLayoutFits) return kLayoutNoMessage;
  if (fit != kLayoutNegative && fit != kLayoutTooLarge) return kCstFailed;
  WCHAR* made = nullptr;
  const int kind = fit == kLayoutNegative ? kTextNegative : kTextTooLarge;
  if (!cst_BuildConflictText(&made, kind, module, &s, nullptr, nullptr, nullptr, ids, units)) return kCstFailed;
  std::unique_ptr<WCHAR, decltype(&std::free)> holdText(made, &std::free);
  // The caller gets a buffer of fixed size rather than the built text, which may have another
  // length and is freed here.
  auto* copy = static_cast<WCHAR*>(std::calloc(kLayoutTextChars, sizeof(WCHAR)));
  if (copy == nullptr) return kCstFailed;
  if (!CopyText(made != nullptr ? std::u16string(made) : std::u16string(), copy, kLayoutTextChars)) {
    std::free(copy);
    return kCstFailed;
  }
  *text = copy;
  return kLayoutMessage;
}

// Returns 0 on failure and 1 otherwise. With 1 the messages pointer can still be null, meaning
// there is nothing to show. Messages gathered before a failure are dropped, but settings already
// repaired stay changed.
int cst_CheckBeforeApply(HMODULE module, HANDLE printer, DddContext* model, void* devmode, const void*,
                         void* printerData, int paperRepair, DWORD checkFlags, int marginCheck, int messageFormat,
                         CstUnitFlags units, HWND sheet, WCHAR*** messages) {
  if (messages == nullptr) return 0;
  *messages = nullptr;
  // The slots start as null, so the deleter can run at each early return whatever has been filled
  // in.
  std::unique_ptr<WCHAR*, decltype(&cst_FreeApplyMessages)> out(
      static_cast<WCHAR**>(std::calloc(kApplyMessageCount, sizeof(WCHAR*))), &cst_FreeApplyMessages);
  if (out == nullptr || model == nullptr) return 0;
  WCHAR** m = out.get();

  if (checkFlags & kCheckConstraints) {
    WCHAR* text = nullptr;
    const WORD rc = cst_CheckAllConstraints(paperRepair, module, printer, model, devmode, printerData, messageFormat,
                                            units, &text);
    // Only this code hands the text over to the array; with other codes it is freed and the checks
    // go on.
    if (rc == kCstMessageMade)
      m[0] = text;
    else
      std::free(text);
  }

  const CstSettingsRef s{model, devmode, printerData};
  std::int64_t store = 0;
  // Read after the constraint step, so the margin check works with the repaired settings.
  if (ReadNumber(&s, tarnui::kFidMarginStore, &store) != 0) return 0;
  const bool perUserStore = store == 1;
  if (marginCheck != 0 && (sheet != nullptr || perUserStore)) {
    // Filled by the search and then passed to the reset and to the report, so that all three speak
    // of the same papers.
    WORD codes[tarnui::kMaxResetPapers] = {};
    const int fit = mrg_FindOversizedMargins(printer, devmode, printerData, model, perUserStore, codes);
    if (fit == tarnui::kMarginsUnchecked) return 0;
    if (fit == tarnui::kMarginsDoNotFit) {
      // Reset in the store the sheet saves to.
      // A sheet's page knows its printer's name and its sheet flags, which
      // decide whether its host window's title is tested.
      const tarnui::SheetState* state = sheet != nullptr ? pg_GetSheetState(sheet) : nullptr;
      const bool perUser = sheet != nullptr ? ui_ClassifySheetHost(sheet, state ? state->printerName : nullptr,
                                                                   state ? state->sheetFlags : 0) != 0
                                            : perUserStore;
      const tarnui::MarginSettings settings{model, devmode, printerData};
      if (mrg_ResetMarginsOfPapers(printer, settings, perUser, codes) != 1) return 0;
      // The report is a global-heap text; the array holds std::free texts,
      // so the report is joined to the first message here. Appended to a
      // message it is the lines alone, as the store appends them.
      const bool append = m[0] != nullptr;
      WCHAR* report = nullptr;
      if (mrg_ReportResetMargins(module, settings, append ? tarnui::kReportReturnText : messageFormat, codes,
                                 &report, false) != 1) {
        return 0;
      }
      if (report != nullptr) {
        std::u16string joined = append ? std::u16string(m[0]) : std::u16string();
        joined += report;
        // The report comes from the global heap and must not go to std::free. Its text has been
        // copied into the joined string by now.
        GlobalFree(report);
        WCHAR* text = DupText(joined);
        if (text == nullptr) return 0;
        // The old message is freed only once the joined copy exists; a failed copy leaves it to
        // the array's deleter.
        std::free(m[0]);
        m[0] = text;
      }
    }
  }

  // The layout text takes the first slot if that is still free, and the second otherwise, so the
  // second slot is not filled while the first is empty.
  if (checkFlags & kCheckPageLayout) {
    WCHAR* text = nullptr;
    if (cst_CheckLayoutBeforeApply(module, printer, model, devmode, printerData, units, &text) == kLayoutMessage)
      (m[0] == nullptr ? m[0] : m[1]) = text;
    else
      std::free(text);
  }

  // Without a text the array is freed here and the caller's pointer stays null.
  if (m[0] == nullptr && m[1] == nullptr) return 1;
  *messages = out.release();
  return 1;
}
