// The spooler's forms of a printer, how they relate to the model's papers,
// and the paper catalogue: the model's papers followed by the other forms
// that fit the model.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tarncore/utils.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace {

// Reads a printer's forms from the spooler, matches them with the model's paper records, and
// serves lookups from a catalogue held in the context. Queries answer kCatalogNone until
// cfg_BuildPaperCatalog has attached one. Items share one array, model papers first and system
// forms after them, so an index below modelPaperCount is a model paper. A form number is the
// 1-based place in the spooler's list, and 0 marks the user-defined paper. Sizes and edges are
// stored at 100 times the unit of the answers and divided on the way out.
constexpr WORD kPaperSetting = 8;

// Cuts a long name to leave room for the terminator and zeroes the whole tail, since the queries
// copy the full array. A null source gives an empty name.
void CopyName(WCHAR (&dst)[kCatalogNameChars], const WCHAR* src) {
  std::size_t i = 0;
  for (; src && src[i] && i + 1 < kCatalogNameChars; ++i) dst[i] = src[i];
  for (; i < kCatalogNameChars; ++i) dst[i] = 0;
}

// Frees the block from cfg_EnumForms on every return path. The pName strings lie in that same
// block, so a name that must outlive this object has to be copied first.
struct Forms {
  FORM_INFO_1W* list = nullptr;
  DWORD count = 0;
  ~Forms() { std::free(list); }
};

// While the catalogue is being built, this sum is also the index of the next free slot for a
// system form.
std::uint16_t TotalItems(const PaperCatalog* c) {
  return static_cast<std::uint16_t>(c->modelPaperCount + c->systemFormCount);
}

void FillAnswer(const PaperCatalogItem& item, int what, CatalogAnswer* out) {
  switch (what) {
    case kCatalogCode:
      out->paperCode = item.paperCode;
      break;
    case kCatalogFormNumber:
      out->formNumber = item.formNumber;
      break;
    case kCatalogName:
      std::memcpy(out->name, item.name, sizeof out->name);
      out->name[kCatalogNameChars - 1] = 0;
      break;
    // Spooler forms are in thousandths of a millimetre, so an A4 form of 210000 by 297000 is
    // answered as 2100 by 2970.
    default:
      out->width = item.width / 100;
      out->length = item.length / 100;
      break;
  }
}

// FillAnswer's default case would treat an unknown selector as a size, so the public queries check
// here first.
bool ValidWhat(int what) { return what >= kCatalogCode && what <= kCatalogSize; }

}  // namespace

// --- system forms ---------------------------------------------------------------------

int cfg_EnumForms(HANDLE printer, FORM_INFO_1W** forms, DWORD* bytes, DWORD* count) {
  if (!forms) return kCfgNoMemory;
  *forms = nullptr;
  if (bytes) *bytes = 0;
  if (count) *count = 0;
  DWORD needed = 0, returned = 0;
  // The call without a buffer is meant to fail and report the size it needs. If it succeeds, or
  // asks for zero bytes, there is nothing to list, and that counts as a failure too.
  if (EnumFormsW(printer, 1, nullptr, 0, &needed, &returned) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0)
    return kCfgFailure;
  auto* buf = static_cast<BYTE*>(std::malloc(needed));
  if (!buf) return kCfgNoMemory;
  // If the list grew between the two calls, the buffer is too small and the result is kCfgFailure;
  // there is no retry.
  if (!EnumFormsW(printer, 1, buf, needed, &needed, &returned)) {
    std::free(buf);
    return kCfgFailure;
  }
  *forms = reinterpret_cast<FORM_INFO_1W*>(buf);
  // From here the caller owns the block and releases it with std::free.
  if (bytes) *bytes = needed;
  if (count) *count = returned;
  return kCfgOk;
}

// Enumerates the forms anew on each call. A failed enumeration reads as "not built in".
int cfg_IsBuiltinForm(HANDLE printer, DWORD n) {
  Forms f;
  if (n == 0 || cfg_EnumForms(printer, &f.list, nullptr, &f.count) != kCfgOk) return 0;
  return n <= f.count && (f.list[n - 1].Flags & FORM_BUILTIN) ? 1 : 0;
}

int cfg_IsModelPaperCode(HANDLE printer, WORD code) {
  DddContext* c = ddd_OpenContext(printer);
  if (!c) return 0;
  int found = 0;
  // After 65535 the WORD wraps to 0, which ends the loop even if each read succeeds. Normally the
  // first failed read ends it.
  for (WORD n = 1; n != 0 && !found; ++n) {
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    if (ddd_GetOptionValue(&c->primary, &c->shared, kPaperSetting, n, &name, &value, &type) != kDddOk) break;
    const WORD width = tarnmodel::ValueTypeWidth(type);
    // The stored width depends on the option: from wider values just the first two bytes are
    // compared, and one-byte values are compared directly.
    if (value && width >= 2) {
      WORD v = 0;
      std::memcpy(&v, value, 2);
      found = v == code;
    } else if (value && width == 1) {
      found = *static_cast<BYTE*>(value) == code;
    }
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
  }
  ddd_CloseContext(c);
  return found;
}

int cfg_GetFormNameAlloc(HANDLE printer, DWORD n, WCHAR** out) {
  if (!out) return kCfgNoMemory;
  *out = nullptr;
  Forms f;
  int rc = cfg_EnumForms(printer, &f.list, nullptr, &f.count);
  if (rc == kCfgNoMemory) return kCfgNoMemory;
  if (rc != kCfgOk || f.count == 0) return kCfgFailure;
  // Has its own code so that a caller counting n upwards can tell the end of the list from a real
  // failure.
  if (n == 0 || n > f.count) return kCfgBeyondList;
  if (!f.list[n - 1].pName) return kCfgFailure;
  *out = utl_DupWide(f.list[n - 1].pName);
  return *out ? kCfgOk : kCfgNoMemory;
}

// Folds every failure into null. The caller frees the returned copy with std::free.
WCHAR* cfg_GetFormName(HANDLE printer, DWORD n) {
  WCHAR* name = nullptr;
  return cfg_GetFormNameAlloc(printer, n, &name) == kCfgOk ? name : nullptr;
}

int cfg_FindModelPaperForForm(HANDLE printer, DWORD n, WORD* code) {
  if (code) *code = 0;
  if (!code) return kCfgNoMemory;
  // A built-in form shares its number with the standard paper code, so form 9 gives code 9 if the
  // model offers it. The range test comes first because the cast would turn 65545 into 9 as well.
  if (n <= 0xFFFF && cfg_IsBuiltinForm(printer, n) && cfg_IsModelPaperCode(printer, static_cast<WORD>(n))) {
    *code = static_cast<WORD>(n);
    return 1;
  }
  // Other forms are matched by name against the options of the paper setting.
  WCHAR* formName = cfg_GetFormName(printer, n);
  if (!formName) return kCfgNoMemory;
  DddContext* c = ddd_OpenContext(printer);
  if (!c) {
    std::free(formName);
    return kCfgNoMemory;
  }
  int result = 0;
  for (WORD i = 1; i != 0; ++i) {
    WCHAR* name = nullptr;
    void* value = nullptr;
    WORD type = 0;
    WORD rc = ddd_GetOptionValue(&c->primary, &c->shared, kPaperSetting, i, &name, &value, &type);
    if (rc != kDddOk) {
      // The status of the failed read becomes the return value, and *code stays 0.
      result = rc;
      break;
    }
    // The name tests and the copy of the value must come before the two buffers are freed below.
    bool stop = !name || !name[0];
    bool match = !stop && utl_SameText(name, formName);
    WORD v = 0;
    const WORD width = tarnmodel::ValueTypeWidth(type);
    if (value && width >= 2) std::memcpy(&v, value, 2);
    if (value && width == 1) v = *static_cast<BYTE*>(value);
    ddd_FreeBuffer(name);
    ddd_FreeBuffer(value);
    if (stop) {  // a paper without a name ends the walk
      result = 0;
      break;
    }
    if (match) {
      *code = v;
      result = 1;
      break;
    }
  }
  ddd_CloseContext(c);
  std::free(formName);
  return result;
}

// --- paper catalogue ----------------------------------------------------------------------

int cfg_BuildPaperCatalog(HANDLE printer, DddContext* context, void* printerData) {
  if (!context) return kCatalogNoContext;
  // A rebuild replaces what an earlier build left.
  cfg_FreePaperCatalog(context);
  // With the setting at 0 the build succeeds without a catalogue, so later queries answer
  // kCatalogNone.
  if (cfg_GetCatalogSetting(context, printerData) == 0) return 1;

  const DWORD capacity = ddd_GetSectionValue(&context->primary, 41, 2, 0);
  const WORD papers = ddd_GetRecordCount(&context->primary, tarnmodel::kKindPaper);
  // The array is allocated once at this capacity and the model paper loop does not check it again,
  // so all model papers must fit.
  if (capacity < papers) return kCatalogError;

  Forms forms;
  if (cfg_EnumForms(printer, &forms.list, nullptr, &forms.count) != kCfgOk) return kCatalogError;

  auto* catalog = new (std::nothrow) PaperCatalog;
  if (!catalog) return kCatalogError;
  // Asks for at least one item, because calloc may return null for a zero count and that would
  // look like a failure.
  catalog->items = static_cast<PaperCatalogItem*>(std::calloc(capacity ? capacity : 1, sizeof(PaperCatalogItem)));
  if (!catalog->items) {
    delete catalog;
    return kCatalogError;
  }
  // Used only before the catalogue is attached to the context. The form list is released by its
  // own destructor.
  auto fail = [&]() {
    std::free(catalog->items);
    delete catalog;
    return kCatalogError;
  };

  for (WORD pos = 1; pos <= papers; ++pos) {
    DddRecord* r = nullptr;
    // One unreadable paper abandons the whole catalogue.
    if (ddd_LoadRecord(0, &context->primary, &context->shared, tarnmodel::kKindPaper, pos, &r) != kDddOk || !r)
      return fail();
    auto* p = static_cast<DddPaperRecord*>(r);
    PaperCatalogItem& item = catalog->items[catalog->modelPaperCount];
    item.paperCode = p->id;
    // Failure is only noted here, so that the record is freed before fail() returns.
    bool ok = true;
    // The user-defined paper has no spooler form: its size comes from the model's default and its
    // edges from the record's margins.
    if (p->id == kUserDefinedPaperCode) {
      WORD w = 0, l = 0;
      std::uint16_t error = 0;
      ok = ddd_GetDefaultPaperSize(context, kPaperSetting, &w, &l, &error) != 0;
      if (ok) {
        CopyName(item.name, p->name.s);
        item.formNumber = 0;
        item.width = w * 100;
        item.length = l * 100;
        item.left = p->marginLeftBottom.x * 100;
        item.top = p->marginRightTop.y * 100;
        // Edges are positions from the left and top of the sheet, not margins. With w 2100 and a
        // right margin of 50, right becomes 205000.
        item.right = (w - p->marginRightTop.x) * 100;
        item.bottom = (l - p->marginLeftBottom.y) * 100;
      }
    } else {
      DWORD formIndex = 0;  // 1-based
      if (p->id < kUserDefinedPaperCode) {
        // A standard paper is the built-in form of the same number.
        if (p->id == 0 || p->id > forms.count) ok = false;
        formIndex = p->id;
      } else {
        // Codes above the user-defined one do not follow the form numbers, so the form is found by
        // name. A paper without such a form fails the build.
        for (DWORD k = 0; k < forms.count; ++k) {
          if (utl_SameText(forms.list[k].pName, p->name.s)) {
            formIndex = k + 1;
            break;
          }
        }
        ok = formIndex != 0;
      }
      if (ok) {
        const FORM_INFO_1W& f = forms.list[formIndex - 1];
        item.formNumber = static_cast<std::uint16_t>(formIndex);
        CopyName(item.name, f.pName);
        item.width = f.Size.cx;
        item.length = f.Size.cy;
        item.left = f.ImageableArea.left;
        item.top = f.ImageableArea.top;
        item.right = f.ImageableArea.right;
        item.bottom = f.ImageableArea.bottom;
      }
    }
    ddd_FreeRecord(r);
    if (!ok) return fail();
    // Counted only once the item is complete; the count also selects the slot for the next paper.
    ++catalog->modelPaperCount;
  }

  // The other forms must fit the model's custom-size bounds. Without that
  // record the bounds are unknown and no form is offered beside the model's own.
  DddRecord* bounds = nullptr;
  if (ddd_LoadRecordAt(0, &context->primary, &context->shared, tarnmodel::kKindPaper, kCustomPaperBoundsRecord, 0,
                       &bounds) == kDddOk &&
      bounds) {
    auto* b = static_cast<DddPaperRecord*>(bounds);
    // Both margins are added to the limits because a form's size is that of the full sheet. The
    // sums are 64-bit so that the factor of 100 cannot overflow.
    const std::int64_t addW = static_cast<std::int64_t>(b->marginLeftBottom.x) + b->marginRightTop.x;
    const std::int64_t addL = static_cast<std::int64_t>(b->marginLeftBottom.y) + b->marginRightTop.y;
    // With a minimum of 900 and margins of 50 and 50, minW is (900 + 100) * 100 = 100000. A form
    // exactly that wide is still accepted.
    const std::int64_t minW = (b->minSize.x + addW) * 100, maxW = (b->maxSize.x + addW) * 100;
    const std::int64_t minL = (b->minSize.y + addL) * 100, maxL = (b->maxSize.y + addL) * 100;
    // Once the capacity is reached, the remaining forms are left out without an error.
    for (DWORD k = 0; k < forms.count && TotalItems(catalog) < capacity; ++k) {
      const FORM_INFO_1W& f = forms.list[k];
      bool known = false;
      // Compares with the model papers alone, so that a form already listed as one of them is not
      // offered twice.
      for (std::uint16_t i = 0; i < catalog->modelPaperCount && !known; ++i)
        known = utl_SameText(catalog->items[i].name, f.pName);
      if (known) continue;
      if (f.Size.cx < minW || f.Size.cx > maxW || f.Size.cy < minL || f.Size.cy > maxL) continue;
      PaperCatalogItem& item = catalog->items[TotalItems(catalog)];
      item.formNumber = static_cast<std::uint16_t>(k + 1);
      CopyName(item.name, f.pName);
      item.width = f.Size.cx;
      item.length = f.Size.cy;
      // Codes run on without gaps in the order of adding, whatever the form number: the third form
      // added gets the base plus 2, even if it is form 120.
      item.paperCode = static_cast<std::uint16_t>(kSystemFormCodeBase + catalog->systemFormCount);
      item.left = f.ImageableArea.left;
      item.top = f.ImageableArea.top;
      item.right = f.ImageableArea.right;
      item.bottom = f.ImageableArea.bottom;
      ++catalog->systemFormCount;
    }
    ddd_FreeRecord(bounds);
  }
  // Attached only when complete, so a failed build leaves the context without a catalogue. The
  // context now owns it until cfg_FreePaperCatalog.
  context->catalog = catalog;
  return 1;
}

int cfg_FreePaperCatalog(DddContext* context) {
  if (!context) return kCatalogNoContext;
  if (context->catalog) {
    // The items came from calloc and the catalogue from new, so each needs its own release.
    // Clearing the pointer makes a second call harmless.
    std::free(context->catalog->items);
    delete context->catalog;
    context->catalog = nullptr;
  }
  return 1;
}

int cfg_HasPaperCatalog(const DddContext* context) { return context && context->catalog ? 1 : 0; }

int cfg_CountCatalogPapers(const DddContext* context, std::uint16_t* out, int kind) {
  if (!context) return kCatalogNoContext;
  const PaperCatalog* c = context->catalog;
  if (!c) return kCatalogNone;
  if (!out) return kCatalogError;
  switch (kind) {
    case 1:
      *out = c->modelPaperCount;
      return 1;
    case 2:
      *out = c->systemFormCount;
      return 1;
    case 3:
      *out = TotalItems(c);
      return 1;
    // Counts everything but the user-defined paper: 12 model papers including it, plus 5 system
    // forms, give 16.
    case 4: {
      std::uint16_t n = TotalItems(c);
      for (std::uint16_t i = 0; i < c->modelPaperCount; ++i) {
        if (c->items[i].formNumber == 0) {
          --n;
          break;
        }
      }
      *out = n;
      return 1;
    }
    default:
      return kCatalogError;
  }
}

int cfg_FindCatalogPaper(const DddContext* context, int by, const CatalogKey* key, int what, CatalogAnswer* out) {
  if (!context) return kCatalogNoContext;
  const PaperCatalog* c = context->catalog;
  if (!c) return kCatalogNone;
  if (!key || !out || !ValidWhat(what) || by < kCatalogByCode || by > kCatalogByName) return kCatalogError;
  if (by == kCatalogByName && !key->name) return kCatalogError;
  // The first match wins, so a model paper is found before a system form. Searching for form
  // number 0 finds the user-defined paper.
  for (std::uint16_t i = 0; i < TotalItems(c); ++i) {
    const PaperCatalogItem& item = c->items[i];
    bool match = by == kCatalogByCode         ? item.paperCode == key->number
                 : by == kCatalogByFormNumber ? item.formNumber == key->number
                                              : utl_SameText(item.name, key->name);
    if (!match) continue;
    FillAnswer(item, what, out);
    return 1;
  }
  return kCatalogNotFound;
}

int cfg_GetCatalogPaperAt(const DddContext* context, int position, int what, CatalogAnswer* out) {
  if (!context) return kCatalogNoContext;
  const PaperCatalog* c = context->catalog;
  if (!c) return kCatalogNone;
  if (!out || !ValidWhat(what)) return kCatalogError;
  // Positions are zero-based and run through the model papers into the system forms.
  if (position < 0 || position >= TotalItems(c)) return kCatalogNotFound;
  FillAnswer(c->items[position], what, out);
  return 1;
}

int cfg_ListCatalogPapers(const DddContext* context, int what, void** out, DWORD* bytes, int includeUserDefined,
                          int* userPosition) {
  if (!context) return kCatalogNoContext;
  const PaperCatalog* c = context->catalog;
  if (!c) return kCatalogNone;
  if (!out || !bytes || !ValidWhat(what)) return kCatalogError;
  *out = nullptr;
  *bytes = 0;
  if (userPosition) *userPosition = -1;
  // Entries have a fixed size, names included, so a caller can step through the result by this
  // unit.
  const std::size_t unit = what == kCatalogName   ? kCatalogNameChars * sizeof(WCHAR)
                           : what == kCatalogSize ? 2 * sizeof(std::int32_t)
                                                  : sizeof(std::uint16_t);
  const std::uint16_t total = TotalItems(c);
  // Sized for all items; when the user-defined paper is skipped, the entries close up and *bytes
  // covers only those written.
  auto* buf = static_cast<BYTE*>(std::calloc(total ? total : 1, unit));
  if (!buf) return kCatalogError;
  std::size_t n = 0;
  for (std::uint16_t i = 0; i < total; ++i) {
    const PaperCatalogItem& item = c->items[i];
    if (item.formNumber == 0) {
      if (!includeUserDefined) continue;
      // Holds the index in the returned list, and stays -1 if there is no such paper or it was not
      // asked for.
      if (userPosition && *userPosition < 0) *userPosition = static_cast<int>(n);
    }
    BYTE* at = buf + n * unit;
    if (what == kCatalogCode) {
      std::memcpy(at, &item.paperCode, 2);
    } else if (what == kCatalogFormNumber) {
      std::memcpy(at, &item.formNumber, 2);
    } else if (what == kCatalogName) {
      std::memcpy(at, item.name, unit);
    } else {
      std::int32_t pair[2] = {item.width / 100, item.length / 100};
      std::memcpy(at, pair, unit);
    }
    ++n;
  }
  *out = buf;
  *bytes = static_cast<DWORD>(n * unit);
  return 1;
}

int cfg_GetCatalogPaperGeometry(const DddContext* context, std::uint16_t paperCode, SIZEL* size, SIZEL* printable,
                                SIZEL* leftBottom, SIZEL* rightTop) {
  if (!context) return kCatalogNoContext;
  const PaperCatalog* c = context->catalog;
  if (!c) return kCatalogNone;
  for (std::uint16_t i = 0; i < TotalItems(c); ++i) {
    const PaperCatalogItem& it = c->items[i];
    if (it.paperCode != paperCode) continue;
    if (size) *size = {it.width / 100, it.length / 100};
    if (printable) *printable = {(it.right - it.left) / 100, (it.bottom - it.top) / 100};
    // Since bottom is measured from the top edge, the lower margin is what remains of the length:
    // (297000 - 292000) / 100 = 50.
    if (leftBottom) *leftBottom = {it.left / 100, (it.length - it.bottom) / 100};
    if (rightTop) *rightTop = {(it.width - it.right) / 100, it.top / 100};
    return 1;
  }
  return kCatalogNotFound;
}

// --- device queries this build does not support ----------------------------------------------

int cfg_ReturnNotSupported(int) { return -100; }
int cfg_ReturnNotSupported2(int) { return -101; }

// Reads and writes none of the caller's data. The short allocation only decides between -5 and
// -100.
int cfg_DeviceQueryStub(int, void* devmode, void* printerData, void* buffer) {
  if (!devmode || !printerData || !buffer) return -1;
  void* scratch = std::malloc(16);
  if (!scratch) return -5;
  std::free(scratch);
  return -100;
}

// Takes ownership of the query: the buffer must come from malloc and the structure from new.
int cfg_FreeDeviceQuery(CfgDeviceQuery* query) {
  if (!query) return -1;
  std::free(query->buffer);
  delete query;
  return 1;
}
