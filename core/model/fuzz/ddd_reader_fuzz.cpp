// libFuzzer target: the input is a model file (and, when its header names a
// shared file, the shared file too). Everything the reader offers is asked
// of it; any crash, leak or undefined behaviour is a finding.

#include <cstdlib>
#include <cstring>

#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"

namespace fuzzhost {
extern const BYTE* g_data;
extern DWORD g_size;
}  // namespace fuzzhost

namespace {

void Sections(DddFile* f) {
  for (int k = 0; k < tarnmodel::kSectionCount; ++k) {
    const tarnmodel::SectionShape& sh = tarnmodel::kSectionShapes[k];
    WORD n = ddd_GetSectionCount(f, k);
    for (DWORD i = 0; i <= n && i < 2; ++i) {
      if (sh.itemSize) {
        (void)ddd_GetSectionValue(f, k, sh.itemSize, i);
      } else {
        WCHAR* s = nullptr;
        if (ddd_ReadSectionString(f, k, i, &s) == kDddOk) ddd_FreeBuffer(s);
      }
    }
    if (sh.itemSize) {
      WORD count = 0;
      BYTE* buf = nullptr;
      if (ddd_ReadSectionArray(f, k, sh.itemSize, &count, &buf) == kDddOk) ddd_FreeBuffer(buf);
    }
  }
  for (int sel = 0; sel < 27; ++sel) {
    WCHAR* s = nullptr;
    if (ddd_GetDriverFileName(f, sel, &s) == kDddOk) ddd_FreeBuffer(s);
  }
}

void Records(DddFile* p, DddFile* s) {
  for (unsigned i = 0; i < tarnmodel::kKindCount; ++i) {
    int kind = tarnmodel::kKindOrder[i];
    WORD n = ddd_GetRecordCount(p, kind);
    for (WORD pos = 1; pos <= n + 1 && pos <= 24; ++pos) {
      for (int full = pos % 2; full < 2; ++full) {
        DddRecord* r = nullptr;
        if (ddd_LoadRecord(full, p, s, kind, pos, &r) != kDddOk) continue;
        if (r->type == tarnmodel::kKindOption || r->type == tarnmodel::kKindDeviceOption) {
          auto* o = static_cast<DddOptionRecord*>(r);
          (void)ddd_LoadRecordValues(p, &o->value);
          DddRecord* linked = nullptr;
          if (ddd_GetLinkedRecord(0, p, s, r, nullptr, &linked) == kDddOk) ddd_FreeRecordOfType(&linked, -1);
        }
        if (r->type == tarnmodel::kKindConstraint) {
          auto* c = static_cast<DddConstraintRecord*>(r);
          (void)ddd_LoadRecordValues(p, &c->head.value);
        }
        DddIconData* icon = nullptr;
        if (ddd_GetIcon(p, s, r, &icon) == kDddOk) ddd_FreeRecordOfType(&icon, -1);
        WORD cnt = ddd_GetRecordEntryCount(r);
        for (WORD e = 1; e <= cnt; ++e) {
          WORD len, type;
          const void* v;
          if (ddd_GetRecordEntry(r, e, &len, &type, &v) == kDddOk && v && type != 6) {
            volatile BYTE sink = 0;
            for (WORD b = 0; b < len; ++b) sink = sink + static_cast<const BYTE*>(v)[b];
          }
        }
        ddd_FreeRecordOfType(&r, -1);
      }
    }
  }
  const WORD ids[] = {8, 13, 16, 0x010E, 0x1001, 0x1002, 259, 0x8001};
  for (WORD id : ids) {
    void* v = nullptr;
    WORD t = 0;
    if (ddd_ReadModelDefault(p, s, id, &v, &t) == kDddOk) ddd_FreeBuffer(v);
    for (WORD n = 0; n < 3; ++n) {
      DddOptionInfo* info = nullptr;
      if (ddd_BuildOptionInfo(p, s, id, n, &info) == kDddOk) ddd_FreeRecordOfType(&info, -1);
    }
    WCHAR* name = nullptr;
    if (ddd_ReadRecordName(p, s, 4, id, 1, &name) == kDddOk) ddd_FreeBuffer(name);
  }
  WORD w, h;
  DWORD bytes;
  BYTE* pic = ddd_GetSectionPicture(p, s, 1, &w, &h, &bytes);
  ddd_FreeBuffer(pic);
  (void)ddd_CheckCustomSizeLimit(p, s, 256, 2100, 2970);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size > (1u << 20)) return 0;
  fuzzhost::g_data = data;
  fuzzhost::g_size = static_cast<DWORD>(size);
  DddFile primary, shared;
  if (ddd_OpenModelFiles(u"Z:\\fuzz\\MODEL.DDD", &primary, &shared) == kDddOk) {
    DddHeaderRecord* h = nullptr;
    if (ddd_ReadHeader(&primary, &h) == kDddOk) ddd_FreeRecordOfType(&h, -1);
    Sections(&primary);
    Records(&primary, &shared);
    (void)ddd_TestDeviceOptionBit(&primary, &shared, 0x1002);
    ddd_CloseFilePair(&primary, &shared);
  } else {
    // A file that fails the header checks is still walked as far as it goes.
    DddFile raw;
    if (ddd_LoadFile(u"Z:\\fuzz\\RAW.DDD", &raw, nullptr) == kDddOk) {
      Sections(&raw);
      DddFile none;
      Records(&raw, &none);
      ddd_CloseFile(&raw);
    }
  }
  return 0;
}
