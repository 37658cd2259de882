// libFuzzer target: the input is a model file (and, when its header names a
// shared file, the shared file too). Everything the reader offers is asked
// of it, and every answer is read to its end before it is freed; any crash,
// leak, read past an answer or undefined behaviour is a finding.

#include <cstdlib>
#include <cstring>

#include "read_outputs.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"

namespace fuzzhost {
// Both are defined in fuzz_host.cpp, whose ReadWholeFile answers every path with a heap copy of
// these bytes, so they must be set before any file is opened.
extern const BYTE* g_data;
extern DWORD g_size;
}  // namespace fuzzhost

namespace {

// A section whose shape has a non-zero itemSize is read item by item and then as one array; one
// with itemSize 0 is read as strings.
void Sections(DddFile* f) {
  for (int k = 0; k < tarnmodel::kSectionCount; ++k) {
    const tarnmodel::SectionShape& sh = tarnmodel::kSectionShapes[k];
    WORD n = ddd_GetSectionCount(f, k);
    // Index n lies one past the end, so short sections also test the refusal: a count of 0 asks
    // for item 0, a count of 1 for items 0 and 1. From 2 up, only the first two items are asked
    // for.
    for (DWORD i = 0; i <= n && i < 2; ++i) {
      if (sh.itemSize) {
        (void)ddd_GetSectionValue(f, k, sh.itemSize, i);
      } else {
        WCHAR* s = nullptr;
        if (ddd_ReadSectionString(f, k, i, &s) == kDddOk) modelread::Text(s);
        // Reached after a failed read too, which is why s starts at null in each round instead of
        // keeping a pointer already freed.
        ddd_FreeBuffer(s);
      }
    }
    if (sh.itemSize) {
      WORD count = 0;
      BYTE* buf = nullptr;
      if (ddd_ReadSectionArray(f, k, sh.itemSize, &count, &buf) == kDddOk) {
        modelread::Bytes(buf, static_cast<std::size_t>(count) * sh.itemSize);
      }
      ddd_FreeBuffer(buf);
    }
  }
  for (int sel = 0; sel < 27; ++sel) {
    WCHAR* s = nullptr;
    if (ddd_GetDriverFileName(f, sel, &s) == kDddOk) modelread::Text(s);
    ddd_FreeBuffer(s);
  }
}

void Records(DddFile* p, DddFile* s) {
  for (unsigned i = 0; i < tarnmodel::kKindCount; ++i) {
    int kind = tarnmodel::kKindOrder[i];
    WORD n = ddd_GetRecordCount(p, kind);
    // Positions count from 1 and run one past the end, capped at 24: with n = 3 the loop asks for
    // 1 to 4, and 4 should find nothing. The sum n + 1 is an int, so a count of 65535 does not
    // wrap to 0.
    for (WORD pos = 1; pos <= n + 1 && pos <= 24; ++pos) {
      // Odd positions load with full = 1 only, even ones with 0 and then 1, which covers both
      // modes at less cost per input.
      for (int full = pos % 2; full < 2; ++full) {
        DddRecord* r = nullptr;
        if (ddd_LoadRecord(full, p, s, kind, pos, &r) != kDddOk) continue;
        modelread::Record(r);
        // The downcasts below rest on the type stored in the loaded record, not on the kind that
        // was asked for.
        if (r->type == tarnmodel::kKindOption || r->type == tarnmodel::kKindDeviceOption) {
          auto* o = static_cast<DddOptionRecord*>(r);
          if (ddd_LoadRecordValues(p, &o->value) == kDddOk) modelread::Value(o->value);
          DddRecord* linked = nullptr;
          if (ddd_GetLinkedRecord(0, p, s, r, nullptr, &linked) == kDddOk) {
            modelread::Record(linked);
            ddd_FreeRecordOfType(&linked, -1);
          }
        }
        if (r->type == tarnmodel::kKindConstraint) {
          auto* c = static_cast<DddConstraintRecord*>(r);
          if (ddd_LoadRecordValues(p, &c->head.value) == kDddOk) modelread::Value(c->head.value);
        }
        DddIconData* icon = nullptr;
        if (ddd_GetIcon(p, s, r, &icon) == kDddOk) {
          modelread::Record(icon);
          ddd_FreeRecordOfType(&icon, -1);
        }
        WORD cnt = ddd_GetRecordEntryCount(r);
        for (WORD e = 1; e <= cnt; ++e) {
          WORD len, type;
          const void* v;
          // The entry is read while r is still alive and is not freed here, unlike the buffers
          // handed out elsewhere.
          if (ddd_GetRecordEntry(r, e, &len, &type, &v) == kDddOk) modelread::Value(v, type, len);
        }
        ddd_FreeRecordOfType(&r, -1);
      }
    }
  }
  const WORD ids[] = {8, 13, 16, 0x010E, 0x1001, 0x1002, 259, 0x8001};
  for (WORD id : ids) {
    void* v = nullptr;
    WORD t = 0;
    if (ddd_ReadModelDefault(p, s, id, &v, &t) == kDddOk) modelread::Unsized(v, t, 4);
    ddd_FreeBuffer(v);
    for (WORD n = 0; n < 3; ++n) {
      DddOptionInfo* info = nullptr;
      if (ddd_BuildOptionInfo(p, s, id, n, &info) == kDddOk) {
        modelread::Record(info);
        ddd_FreeRecordOfType(&info, -1);
      }
      WCHAR* optionName = nullptr;
      void* value = nullptr;
      if (ddd_GetOptionValue(p, s, id, n, &optionName, &value, &t) == kDddOk) {
        modelread::Text(optionName);
        modelread::Unsized(value, t, 1);
      }
      ddd_FreeBuffer(optionName);
      ddd_FreeBuffer(value);
    }
    WCHAR* name = nullptr;
    if (ddd_ReadRecordName(p, s, 4, id, 1, &name) == kDddOk) modelread::Text(name);
    ddd_FreeBuffer(name);
  }
  WORD w, h;
  DWORD bytes = 0;
  BYTE* pic = ddd_GetSectionPicture(p, s, 1, &w, &h, &bytes);
  // A null picture is paired with length 0, whatever bytes holds.
  modelread::Bytes(pic, pic ? bytes : 0);
  ddd_FreeBuffer(pic);
  (void)ddd_CheckCustomSizeLimit(p, s, 256, 2100, 2970);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  // Inputs above 1 MiB are skipped, which also keeps the cast of size to DWORD lossless.
  if (size > (1u << 20)) return 0;
  fuzzhost::g_data = data;
  fuzzhost::g_size = static_cast<DWORD>(size);
  DddFile primary, shared;
  if (ddd_OpenModelFiles(u"Z:\\fuzz\\MODEL.DDD", &primary, &shared) == kDddOk) {
    DddHeaderRecord* h = nullptr;
    if (ddd_ReadHeader(&primary, &h) == kDddOk) {
      modelread::Record(h);
      ddd_FreeRecordOfType(&h, -1);
    }
    Sections(&primary);
    Records(&primary, &shared);
    (void)ddd_TestDeviceOptionBit(&primary, &shared, 0x1002);
    // Closing comes last because each record keeps a pointer to its DddFile.
    ddd_CloseFilePair(&primary, &shared);
  } else {
    // A file that fails the header checks is still walked as far as it goes.
    DddFile raw;
    if (ddd_LoadFile(u"Z:\\fuzz\\RAW.DDD", &raw, nullptr) == kDddOk) {
      Sections(&raw);
      // Left at its defaults (not loaded, no data), so record lookups also run without a usable
      // shared file.
      DddFile none;
      Records(&raw, &none);
      ddd_CloseFile(&raw);
    }
  }
  return 0;
}
