// Paper and form helpers: matching a paper to the spooler's forms and the
// model's papers, the custom size range, and the form database's colour and
// media rules.

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/windows.h"

using tarncore::FidValueHolder;

namespace {

constexpr int kCustomSlots = 20;
// The name ids follow the slots, so slot 0 is 0x1729 and slot 19 is 0x173C.
constexpr std::uint16_t kFirstCustomName = 0x1729;
constexpr std::uint16_t kCustomBoundsRecord = 262;

// A text shorter than the prefix fails at its closing zero, so nothing past its end is read. An
// empty prefix matches every text, which is why the caller has to skip empty names.
bool BeginsWith(const WCHAR* text, const WCHAR* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (*text != *prefix) return false;
  return true;
}

// Form sizes are kept in thousandths of a millimetre; papers in 0.1 mm.
std::int32_t FormTenths(LONG v) { return v / 100; }

bool ModelKnowsPaperName(DddContext* context, const WCHAR* name) {
  if (!name) return false;
  DddPaperMatch query, result;
  query.name = const_cast<WCHAR*>(name);  // read only by the search
  std::uint16_t error = 0;
  // The search goes by name, and a return of exactly 1 counts as a match. The result's buffer is
  // freed whether or not one was found.
  const int found = ddd_FindPaperOption(context, 8, 3, &query, &result, &error);
  ddd_FreeHolderBuffer(&result);
  return found == 1;
}

// The list belongs to this struct and is freed with it. A copy would free the same list twice, so
// it is passed by pointer.
struct Forms {
  FORM_INFO_1W* list = nullptr;
  DWORD count = 0;
  ~Forms() { std::free(list); }
};

bool LoadForms(HANDLE printer, Forms* forms) {
  DWORD bytes = 0;
  return cfg_EnumForms(printer, &forms->list, &bytes, &forms->count) == kCfgOk;
}

void SetPaper(FidPaper* out, std::uint16_t number, std::int32_t width, std::int32_t length, const WCHAR* name) {
  // The old name is freed first, so `out` must have been initialised, and `name` must not point at
  // out->name, which would be gone before it is duplicated.
  fid_FreePaper(out);
  out->number = number;
  out->width = width;
  out->length = length;
  out->name = utl_DupWide(name);
}

bool InCustomRange(DddContext* context, std::int32_t width, std::int32_t length) {
  std::int32_t minW = 0, minL = 0, maxW = 0, maxL = 0;
  // Without a custom size record no size is in range. Both ends of the range are allowed.
  if (!fid_GetCustomSizeRange(context, &minW, &minL, &maxW, &maxL)) return false;
  return width >= minW && width <= maxW && length >= minL && length <= maxL;
}

}  // namespace

void fid_FreePaper(FidPaper* paper) {
  if (!paper) return;
  std::free(paper->name);
  // Clearing the pointer makes a second call harmless. The number and the sizes are kept.
  paper->name = nullptr;
}

int fid_DefaultCustomPaperUserName(int slot, WCHAR* out, std::size_t capacity) {
  WCHAR name[32] = {};
  if (!out || capacity == 0 || !utl_FormatCustomPaperName(slot, name, std::size(name))) return 0;
  // Blanks are removed one at a time, only while the name is too long, and the rest is then cut.
  // If the limit were 12, "Custom Size 12" with its 14 characters would lose both blanks and fit
  // as "CustomSize12".
  std::u16string text(name);
  // Blanks go from the end backwards, the number's first.
  for (std::size_t at = text.size(); text.size() > kCustomPaperUserNameChars && at-- > 0;)
    if (text[at] == u' ') text.erase(at, 1);
  text.resize(std::min(text.size(), kCustomPaperUserNameChars));
  // The capacity includes the closing zero. A name that does not fit returns 0 and leaves `out`
  // unwritten.
  if (text.size() + 1 > capacity) return 0;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return 1;
}

bool fid_MatchCustomPaperName(void* devmode, void* printerData, const WCHAR* text, int mode) {
  // Mode 1 compares with the names stored in the settings, mode 2 with the generated ones. The
  // test is whether the text begins with a slot's name, not whether they are equal. In mode 1 one
  // unreadable slot ends the search with false.
  if (!text || (mode != 1 && mode != 2)) return false;
  for (int slot = 0; slot < kCustomSlots; ++slot) {
    WCHAR generated[32] = {};
    const WCHAR* name = nullptr;
    if (mode == 1) {
      std::uint16_t type = 0;
      std::int32_t size = 0;
      FidValueHolder v;
      if (fid_GetValue(static_cast<std::uint16_t>(kFirstCustomName + slot), devmode, printerData, &type, &size, &v) !=
          tarndm::kDmaOk)
        return false;
      name = static_cast<const WCHAR*>(v.Pointer());
    } else {
      if (!utl_FormatCustomPaperName(slot, generated, 32)) return false;
      name = generated;
    }
    // An empty slot name names no paper.
    if (name && *name && BeginsWith(text, name)) return true;
  }
  return false;
}

bool fid_PickSystemForm(DddContext* context, void* devmode, void* printerData, const FORM_INFO_1W* forms,
                        const DWORD* candidates, DWORD count, int mode, const FidPaper* wanted, FidPaper* out) {
  if (!forms || !candidates || !wanted || !out) return false;
  if (mode != kPaperMatchByName && mode != kPaperMatchByNumber) return false;
  if (mode == kPaperMatchByName) {
    // A wanted name that begins with a stored custom paper name is refused before any form is
    // looked at.
    if (!wanted->name || fid_MatchCustomPaperName(devmode, printerData, wanted->name, 1)) return false;
  }
  for (DWORD i = 0; i < count; ++i) {
    // Form numbers are positions plus one, so a wanted number 9 is met by position 8.
    const DWORD index = candidates[i];  // 0-based position in the form list
    const FORM_INFO_1W& form = forms[index];
    if (mode == kPaperMatchByName) {
      if (!form.pName || lstrcmpW(form.pName, wanted->name) != 0) continue;
    } else if (index + 1 != wanted->number) {
      continue;
    }
    // A matching form also has to bear a name that the model knows. When matching by name, a form
    // that fails this lets the loop go on to the next candidate.
    if (ModelKnowsPaperName(context, form.pName)) {
      SetPaper(out, static_cast<std::uint16_t>(index + 1), FormTenths(form.Size.cx), FormTenths(form.Size.cy),
               form.pName);
      return true;
    }
    if (mode == kPaperMatchByNumber) return false;  // only that form is tried
  }
  return false;
}

bool fid_MatchPaperToForms(DddContext* context, void* devmode, void* printerData, HANDLE printer, int flags,
                           const FidPaper* wanted, FidPaper* out) {
  if (!wanted || !out) return false;
  Forms forms;
  std::vector<DWORD> candidates;
  if (LoadForms(printer, &forms)) {
    // Candidates are the forms whose size fits the wanted paper after conversion, 210000 becoming
    // 2100. If the forms cannot be loaded, the list stays empty and only the custom range is left
    // to try.
    for (DWORD i = 0; i < forms.count; ++i)
      if (ddd_PaperSizesMatch(FormTenths(forms.list[i].Size.cx), FormTenths(forms.list[i].Size.cy), wanted->width,
                              wanted->length))
        candidates.push_back(i);
  }
  if (!candidates.empty()) {
    const auto n = static_cast<DWORD>(candidates.size());
    bool found = false;
    // Number takes precedence when both flags are set. With neither, or with the name flag but no
    // wanted name, the first candidate known to the model is taken.
    if (flags & kPaperMatchByNumber) {
      found = fid_PickSystemForm(context, devmode, printerData, forms.list, candidates.data(), n,
                                 kPaperMatchByNumber, wanted, out);
    } else if ((flags & kPaperMatchByName) && wanted->name) {
      found = fid_PickSystemForm(context, devmode, printerData, forms.list, candidates.data(), n, kPaperMatchByName,
                                 wanted, out);
    } else {
      for (DWORD index : candidates) {
        const FORM_INFO_1W& form = forms.list[index];
        if (!ModelKnowsPaperName(context, form.pName)) continue;
        SetPaper(out, static_cast<std::uint16_t>(index + 1), FormTenths(form.Size.cx), FormTenths(form.Size.cy),
                 form.pName);
        found = true;
        break;
      }
    }
    // Once a form is chosen the custom range is not tried; a null name here means that duplicating
    // it failed.
    if (found) return out->name != nullptr;
  }
  // This is also reached when forms of the right size exist but none was accepted. The custom
  // paper keeps the wanted size and has no name.
  if (InCustomRange(context, wanted->width, wanted->length)) {
    SetPaper(out, kCustomPaperCode, wanted->width, wanted->length, nullptr);
    return true;
  }
  return false;
}

bool fid_CheckFormAgainstModel(DddContext* context, void* devmode, void* printerData, HANDLE printer,
                               FidPaper* paper) {
  (void)devmode;
  if (!paper) return false;
  // The tests run in order and the first success accepts the paper unchanged. Only the last one,
  // the custom range, rewrites it.
  if (cfg_GetCatalogSetting(context, printerData) != 0) return true;
  if (cfg_IsBuiltinForm(printer, paper->number) == 1) return true;
  if (ModelKnowsPaperName(context, paper->name)) return true;
  // A model paper of that size whose name leads again to a form.
  DddPaperMatch query, result;
  query.width = static_cast<WORD>(paper->width);
  query.length = static_cast<WORD>(paper->length);
  std::uint16_t error = 0;
  if (ddd_FindPaperOption(context, 8, 2, &query, &result, &error) == 1) {
    Forms forms;
    bool leads = false;
    // The model's paper name must equal the name of one of the printer's forms. The result's
    // buffer is freed only after this loop, which still reads the name.
    if (result.name && LoadForms(printer, &forms))
      for (DWORD i = 0; i < forms.count && !leads; ++i)
        leads = forms.list[i].pName && lstrcmpW(forms.list[i].pName, result.name) == 0;
    ddd_FreeHolderBuffer(&result);
    if (leads) return true;
  }
  if (InCustomRange(context, paper->width, paper->length)) {
    // The paper's number becomes kCustomPaperCode and its name is dropped. Passing its own width
    // and length is sound because they are handed over by value.
    SetPaper(paper, kCustomPaperCode, paper->width, paper->length, nullptr);
    return true;
  }
  return false;
}

bool fid_FindFormByNameOrIndex(DddContext* context, void* devmode, void* printerData, HANDLE printer, int mode,
                               const FidPaper* wanted, FidPaper* out) {
  if (!wanted || !out) return false;
  if (mode != kPaperMatchByName && mode != kPaperMatchByNumber) return false;
  Forms forms;
  if (!LoadForms(printer, &forms)) return false;
  for (DWORD i = 0; i < forms.count; ++i) {
    const FORM_INFO_1W& form = forms.list[i];
    const bool hit = mode == kPaperMatchByName ? (wanted->name && form.pName && lstrcmpW(form.pName, wanted->name) == 0)
                                               : i + 1 == wanted->number;
    // The first form that matches settles the outcome; if the model check refuses it, no later
    // form is tried.
    if (!hit) continue;
    // The paper is filled in before the check because the check works on it and may turn it into a
    // custom paper.
    SetPaper(out, static_cast<std::uint16_t>(i + 1), FormTenths(form.Size.cx), FormTenths(form.Size.cy),
             form.pName);
    if (fid_CheckFormAgainstModel(context, devmode, printerData, printer, out)) return true;
    fid_FreePaper(out);
    return false;
  }
  return false;
}

bool fid_GetCustomSizeRange(DddContext* context, std::int32_t* minWidth, std::int32_t* minLength,
                            std::int32_t* maxWidth, std::int32_t* maxLength) {
  if (!context || !minWidth || !minLength || !maxWidth || !maxLength) return false;
  DddRecord* record = nullptr;
  if (ddd_LoadRecordAt(0, &context->primary, &context->shared, 10, kCustomBoundsRecord, 0, &record) != kDddOk ||
      !record)
    return false;
  DddPoint least, most, leftBottom, rightTop;
  const bool ok = ddd_GetPaperMinSize(record, &least) == kDddOk && ddd_GetPaperMaxSize(record, &most) == kDddOk &&
                  ddd_GetPaperMargins(record, &leftBottom, &rightTop) == kDddOk;
  // The points are already in locals, so the record is freed before the result is tested and both
  // exits release it.
  ddd_FreeRecordOfType(&record, -1);
  if (!ok) return false;
  // The margins are added to the lower and the upper limit alike: a least width of 900 with
  // margins of 50 and 50 gives 1000.
  const std::int32_t across = leftBottom.x + rightTop.x;  // left + right
  const std::int32_t along = leftBottom.y + rightTop.y;   // bottom + top
  *minWidth = least.x + across;
  *minLength = least.y + along;
  *maxWidth = most.x + across;
  *maxLength = most.y + along;
  return true;
}

bool fid_ApplyFormDbColorMode(DddContext* context, void* target, void* source, void* printerData) {
  if (!context) return false;
  std::int16_t m = 0;
  if (cfg_GetFormDbMode(context->formDb, kFormDbColor, &m) != 1) return false;
  // Mode 0 leaves the target as it is and still counts as success.
  if (m == 0) return true;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder color;
  if (fid_GetValue(0x000F, source, printerData, &type, &size, &color) != tarndm::kDmaOk) return false;
  const std::int32_t dmColor = fid_ValueToInt(type, &color);
  // A dmColor of 2 gives 0 when the database mode is 2, and 2 for its other nonzero modes; any
  // other dmColor gives 1. The colour is read from `source` but written to `target`, which may be
  // different blocks.
  const std::uint16_t mode = dmColor == 2 ? (m == 2 ? 0 : 2) : 1;
  return fid_SetValue(0x010E, target, printerData, tarndm::kTypeWord, 2, &mode) == tarndm::kDmaOk;
}

bool fid_ApplyFormDbMediaType(DddContext* context, void* devmode, void* printerData) {
  if (!context) return false;
  std::int16_t merge = 0;
  if (cfg_GetFormDbMerge(context->formDb, kFormDbMedia, &merge) != 1) return false;
  // Without a merge the media settings stay untouched, and that too is success.
  if (merge == 0) return true;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  FidValueHolder media;
  if (fid_GetValue(0x0018, devmode, printerData, &type, &size, &media) != tarndm::kDmaOk) return false;
  const auto value = static_cast<std::uint16_t>(fid_ValueToDword(type, &media) & 0xFFFF);
  // The same 16-bit value goes to both settings. The second is written only if the first
  // succeeded, and a failure there does not undo the first.
  return fid_SetValue(0x0184, devmode, printerData, tarndm::kTypeWord, 2, &value) == tarndm::kDmaOk &&
         fid_SetValue(0x01C5, devmode, printerData, tarndm::kTypeWord, 2, &value) == tarndm::kDmaOk;
}
