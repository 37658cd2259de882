// What the advanced page, its dialogs, the about box and the guide pages read
// through a call context: the message tests and the default row handler (of
// page_support.h), a setting's name and a typed number.
#pragma once

#include <cstdint>
#include <string>

#include "page_support.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui::features {

// The model bit under which the banner dialog explains a source choice.
inline constexpr DWORD kFeatureBannerNote = FeatureBit(37);

inline SheetState* SheetOf(CallContext* context) { return pg_GetSheetState(pg_GetCallWindow(context)); }

// The setting's display name from the model, its first line only.
inline std::u16string SettingName(CallContext* context, std::uint16_t id) {
  DddContext* model = pg_GetCallModel(context);
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  std::u16string out;
  if (model && ddd_GetIdRecord(model, id, nullptr, nullptr, &name, &record, &error) && name) out = name;
  if (record) ddd_FreeRecord(record);
  if (const auto at = out.find_first_of(u"\r\n"); at != std::u16string::npos) out.resize(at);
  return out;
}

// The number typed into an edit: its text (up to the edit's limit) in strict
// ANSI form, parsed as a 32-bit decimal; false when it is none.
inline bool ReadTypedNumber(HWND page, int controlId, std::int32_t* out) {
  HWND edit = GetDlgItem(page, controlId);
  if (!edit || !out) return false;
  WCHAR text[64] = {};
  GetWindowTextW(edit, text, 64);
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiStrict(text, &ansi, &length) || !ansi) return false;
  const bool parsed = uiu_ParseInt32(ansi, out) != 0;
  GlobalFree(ansi);
  return parsed;
}

// The flag byte of a group record (kind 19); 0 for other kinds.
inline BYTE GroupRecordFlag(int kind, void* record) {
  constexpr int kGroupKind = 19;
  return kind == kGroupKind && record ? static_cast<DddGroupRecord*>(record)->flag : 0;
}

// a * b / c rounded to the nearest whole number (0 for c = 0).
inline int ScaleRounded(int a, int b, int c) {
  if (c == 0) return 0;
  const long long product = static_cast<long long>(a) * b;
  return static_cast<int>((product + (product >= 0 ? c / 2 : -c / 2)) / c);
}

inline std::int16_t ModelKind(DddContext* model) {
  return model ? static_cast<std::int16_t>(utl_GetModelKind(&model->primary)) : 0;
}

}  // namespace tarnui::features
