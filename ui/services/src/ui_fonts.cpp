// Font lists of the font dialogs: the desktop's TrueType faces and the
// model's device fonts; look-ups in a caller's font table, the faces that
// stand for device-font styles and the face a missing one is shown with.
#include <cstring>

#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/ui_windows.h"

using tarnui::FontList;
using tarnui::FontNode;

namespace {

// The GPTR block is zero-filled, so the copy ends in a terminator though the terminator itself is
// not copied. Null means out of memory; the block is released with GlobalFree.
WCHAR* CopyText(const WCHAR* text) {
  const int n = lstrlenW(text);
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(n + 1) * sizeof(WCHAR)));
  if (out) std::memcpy(out, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
  return out;
}

// Device-font names: each record's name, cut to a face name, left out when
// it repeats the name kept just before it. False when a record cannot be
// read or memory runs out.
bool CollectDeviceFonts(DddContext* model, FontList* list) {
  const WORD count = ddd_GetRecordCount(&model->primary, tarnmodel::kKindFont);
  if (count == 0) return true;
  // Room for the largest possible result; deviceCount counts the names really kept. The array
  // belongs to the list from here on, so an early false return leaves it to uiu_FreeFontList.
  list->deviceNames =
      static_cast<WCHAR(*)[tarnui::kFaceChars]>(GlobalAlloc(GPTR, sizeof(WCHAR[tarnui::kFaceChars]) * count));
  if (!list->deviceNames) return false;
  const WCHAR* previous = u"";
  // Record numbers start at 1, not 0.
  for (WORD n = 1; n <= count; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, tarnmodel::kKindFont, n, &record) != kDddOk ||
        record == nullptr) {
      if (record) ddd_FreeRecordOfType(&record, kRecOwnType);
      return false;
    }
    WCHAR name[tarnui::kFaceChars] = {};
    const WCHAR* recordName = ddd_GetRecordName(record);
    lstrcpynW(name, recordName ? recordName : u"", tarnui::kFaceChars);
    ddd_FreeRecordOfType(&record, kRecOwnType);
    // The comparison uses the cut name and the last kept one, so unsorted repeats stay: A, A, B, A
    // is stored as A, B, A. A leading empty name is dropped too, because previous starts out
    // empty.
    if (lstrcmpW(name, previous) == 0) continue;
    WCHAR* slot = list->deviceNames[list->deviceCount++];
    std::memcpy(slot, name, sizeof name);
    // Points into the list's array, since the local name ends with this pass of the loop.
    previous = slot;
  }
  return true;
}

}  // namespace

// Enumeration callback: 1 asks for the next font, 0 stops. EnumFontFamiliesW hands the last
// returned value back to its caller, which is how the two list builders notice a failure here.
int CALLBACK uiu_CollectFontProc(const LOGFONTW* logFont, const TEXTMETRICW*, DWORD fontType, LPARAM param) {
  auto* list = reinterpret_cast<FontList*>(param);
  if (!list || !logFont) return 0;
  // Raster and device fonts are passed over without ending the enumeration.
  if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
  auto* node = static_cast<FontNode*>(GlobalAlloc(GPTR, sizeof(FontNode)));
  if (!node) return 0;
  node->name = CopyText(logFont->lfFaceName);
  node->logFont = static_cast<LOGFONTW*>(GlobalAlloc(GPTR, sizeof(LOGFONTW)));
  if (!node->name || !node->logFont) {
    if (node->name) GlobalFree(node->name);
    if (node->logFont) GlobalFree(node->logFont);
    GlobalFree(node);
    return 0;  // out of memory: the enumeration stops and the list is given up
  }
  *node->logFont = *logFont;
  // With a width of zero GDI picks the width that suits the height, instead of being tied to the
  // enumerated size.
  node->logFont->lfWidth = 0;
  // Appending at the tail keeps the nodes in enumeration order.
  if (list->last)
    list->last->next = node;
  else
    list->first = node;
  list->last = node;
  ++list->trueTypeCount;
  return 1;
}

// Returns a complete list or null, never a partly filled one. The caller releases it with
// uiu_FreeFontList. The zero-filled header already counts as an empty list, so it can be freed
// after a failure at either step.
FontList* uiu_BuildFontList(DddContext* model) {
  if (!model) return nullptr;
  auto* list = static_cast<FontList*>(GlobalAlloc(GPTR, sizeof(FontList)));
  if (!list) return nullptr;
  // The screen's fonts: a null device context is the desktop's.
  if (EnumFontFamiliesW(nullptr, nullptr, &uiu_CollectFontProc, reinterpret_cast<LPARAM>(list)) == 0 ||
      !CollectDeviceFonts(model, list)) {
    uiu_FreeFontList(list);
    return nullptr;
  }
  return list;
}

std::vector<LOGFONTW> uiu_ListComputerFaces() {
  std::vector<LOGFONTW> faces;
  auto* list = static_cast<FontList*>(GlobalAlloc(GPTR, sizeof(FontList)));
  if (!list) return faces;
  // Names beginning with @ are the vertical-writing variants of a face and are left out. If the
  // enumeration stops early the vector stays empty, even though some nodes were collected.
  if (EnumFontFamiliesW(nullptr, nullptr, &uiu_CollectFontProc, reinterpret_cast<LPARAM>(list)) != 0)
    for (const FontNode* node = list->first; node; node = node->next)
      if (node->logFont && node->logFont->lfFaceName[0] != u'@') faces.push_back(*node->logFont);
  uiu_FreeFontList(list);
  return faces;
}

void uiu_FreeFontList(FontList* list) {
  if (!list) return;
  for (FontNode* node = list->first; node;) {
    // Read before the node is freed, as the link lives inside it.
    FontNode* next = node->next;
    if (node->name) GlobalFree(node->name);
    if (node->logFont) GlobalFree(node->logFont);
    GlobalFree(node);
    node = next;
  }
  if (list->deviceNames) GlobalFree(list->deviceNames);
  GlobalFree(list);
}

// Linear search for an exact, case-sensitive name. The result points into the caller's table, so
// it lasts no longer than the table's records, and status tells a bad argument, an empty table and
// a missing name apart.
LOGFONTW* uiu_FindFontRecord(const tarnui::FontTable* table, const WCHAR* name, int* status) {
  int unused = 0;
  // Gives the writes below a target when the caller does not want the status.
  if (!status) status = &unused;
  if (!table || !name) {
    *status = tarnui::kFontBadArgument;
    return nullptr;
  }
  if (table->count <= 0 || !table->records) {
    *status = tarnui::kFontTableEmpty;
    return nullptr;
  }
  for (std::int32_t i = 0; i < table->count; ++i)
    if (lstrcmpW(table->records[i].lfFaceName, name) == 0) {
      *status = tarnui::kFontFound;
      return &table->records[i];
    }
  *status = tarnui::kFontNoMatch;
  return nullptr;
}

// Selects a font made from the request into the screen DC and asks GDI which face it really chose.
// On failure face is an empty string.
bool uiu_MappedFace(const LOGFONTW& request, WCHAR face[LF_FACESIZE]) {
  face[0] = 0;
  HDC screen = GetDC(nullptr);
  if (!screen) return false;
  bool found = false;
  if (HFONT font = CreateFontIndirectW(&request)) {
    HGDIOBJ old = SelectObject(screen, font);
    // The returned length includes the terminator, so a result of 1 would be an empty name.
    found = old != nullptr && GetTextFaceW(screen, LF_FACESIZE, face) > 1;
    // The font has to leave the DC before DeleteObject can delete it.
    if (old) SelectObject(screen, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, screen);
  if (!found) face[0] = 0;
  return found;
}

const LOGFONTW* uiu_FaceForMissingFont(HMODULE module, const tarnui::FontTable* table, const LOGFONTW* missing) {
  if (!table || table->count <= 0 || !table->records) return nullptr;
  int status = 0;
  // The face the font mapper prints the missing one with, so that the box
  // shows what the page will carry.
  WCHAR mapped[LF_FACESIZE] = {};
  if (missing && uiu_MappedFace(*missing, mapped))
    if (const LOGFONTW* found = uiu_FindFontRecord(table, mapped, &status)) return found;
  WCHAR standIn[tarnui::kFaceChars] = {};
  if (LoadStringW(module, tarnui::kIdsFontFaceOther, standIn, tarnui::kFaceChars) > 0)
    if (const LOGFONTW* found = uiu_FindFontRecord(table, standIn, &status)) return found;
  for (std::int32_t i = 0; i < table->count; ++i)
    if (table->records[i].lfFaceName[0] != u'@') return &table->records[i];
  return nullptr;
}

// An explicit name wins and is cut to the buffer. Otherwise the style is matched exactly against
// two resource strings, and an unknown or null style gets the "other" face. The result is 0 when
// that face name cannot be loaded.
int uiu_GetFontStyleName(HMODULE module, WCHAR name[tarnui::kFaceChars], const WCHAR* style,
                         const WCHAR* explicitName) {
  if (!name) return 0;
  name[0] = 0;
  if (explicitName) {
    lstrcpynW(name, explicitName, tarnui::kFaceChars);
    return 1;
  }
  UINT face = tarnui::kIdsFontFaceOther;
  WCHAR known[tarnui::kFaceChars] = {};
  if (style) {
    if (LoadStringW(module, tarnui::kIdsFontStyleFirst, known, tarnui::kFaceChars) > 0 && lstrcmpW(style, known) == 0)
      face = tarnui::kIdsFontFaceFirst;
    else if (LoadStringW(module, tarnui::kIdsFontStyleSecond, known, tarnui::kFaceChars) > 0 &&
             lstrcmpW(style, known) == 0)
      face = tarnui::kIdsFontFaceSecond;
  }
  return LoadStringW(module, face, name, tarnui::kFaceChars) > 0 ? 1 : 0;
}
