/*
 * Exercises the model context: opening it from a printer handle, then asking it for papers,
 * options, defaults and linked records. A test opens a printer through the fixture, passes the
 * handle to ddd_OpenContext and lets a ContextHolder close the result. The queries report success
 * through their return value and the cause through an error code, while names, records and buffers
 * come back as memory the caller must release with the matching call. Files that shape a context
 * have to be in the driver directory before it is opened.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ctx_fixture.h"
#include "tarncore/utils.h"
#include "tarnmodelctx/ddd_context.h"

using namespace ctxtest;

namespace {

class Context : public ModelPrinter {
 protected:
  // The caller owns the context, so the result goes straight into a ContextHolder. It may be null,
  // hence the ASSERT_TRUE that follows in the tests.
  DddContext* OpenSample() { return ddd_OpenContext(Open()); }
};

}  // namespace

// Two steps lead from handle to model: the spooler's data file path, checked here by itself, and
// the load of that file with the shared file its header names. Both halves must report loaded.
TEST_F(Context, OpensThroughThePrintersDataFile) {
  HANDLE h = Open();
  WCHAR* data = ddd_GetDataFileName(h);
  EXPECT_EQ(ToUtf8(data), ToUtf8(kDriverDirWin) + "\\VTQ820D.DDD");
  // The file name is an allocation of its own, independent of any context, and is freed with
  // std::free.
  std::free(data);
  ContextHolder c(ddd_OpenContext(h));
  ASSERT_TRUE(c.get());
  EXPECT_TRUE(c->primary.loaded);
  EXPECT_TRUE(c->shared.loaded);
  std::uint16_t error = 9;
  WCHAR* name = ddd_GetModelName(c.get(), &error);
  EXPECT_EQ(ToUtf8(name), "Venspar TQ820 d");
  EXPECT_EQ(error, kDddErrNone);
  std::free(name);
  EXPECT_EQ(ddd_GetSection5Class(c.get()), 2);
  EXPECT_EQ(ddd_GetSection7Byte(c.get()), 1);
  EXPECT_EQ(ddd_GetMaxCopies(c.get()), 9999);
  // Without a context each getter has its own answer: 0xFFFF, -1 or 0. Callers cannot use one
  // common test for failure.
  EXPECT_EQ(ddd_GetSection5Class(nullptr), 0xFFFF);
  EXPECT_EQ(ddd_GetSection7Byte(nullptr), -1);
  EXPECT_EQ(ddd_GetMaxCopies(nullptr), 0);
  ddd_CloseContext(nullptr);  // ignored
}

// Each printer breaks a different link of the chain: no handle, wrong extension, no data file, no
// shared file. The result is null in each case, with no partly loaded context to close.
TEST_F(Context, PrintersWithoutAUsableModelGetNoContext) {
  EXPECT_EQ(ddd_OpenContext(nullptr), nullptr);
  EXPECT_EQ(ddd_GetDataFileName(nullptr), nullptr);
  // Another extension.
  CopyToDriverDir(std::string(TARN_MODEL_DIR) + "/VTQ820D.DDD", "VTQ820D.BIN");
  InstallPrinter(u"Bin", u"Bin driver", u"VTQ820D.BIN");
  EXPECT_EQ(ddd_OpenContext(Open(u"Bin")), nullptr);
  // The data file is missing.
  InstallPrinter(u"Gone", u"Gone driver", u"NOTHERE.DDD");
  EXPECT_EQ(ddd_OpenContext(Open(u"Gone")), nullptr);
  // The header names a shared file that is missing.
  CopyToDriverDir(std::string(TARN_MODEL_DIR) + "/VTQ820D_F1024.DDD", "VTQ820D_F1024.DDD");
  InstallPrinter(u"Half", u"Half driver", u"VTQ820D_F1024.DDD");
  EXPECT_EQ(ddd_OpenContext(Open(u"Half")), nullptr);
  // A lower-case extension is fine.
  CopyToDriverDir(std::string(TARN_MODEL_DIR) + "/VTQ820D.DDD", "vtq820d.ddd");
  // The copy carries the lower-case name too, so the lookup does not hang on the file system
  // folding case.
  InstallPrinter(u"Lower", u"Lower driver", u"vtq820d.ddd");
  ContextHolder c(ddd_OpenContext(Open(u"Lower")));
  EXPECT_TRUE(c.get());
}

// Sizes are in tenths of a millimetre and the tolerance is 10, inclusive. Orientation is ignored:
// 2975 x 2095 is turned to 2095 x 2975, which differs from 2100 x 2970 by 5 on both sides. A
// difference of 11 on one side is enough to fail. Zero and negative sides get no special
// treatment: -5 against 5 differs by 10 and matches.
TEST_F(Context, PaperSizesMatchWithinOneMillimetreEitherWay) {
  struct Case {
    std::int32_t w1, l1, w2, l2;
    int match;
  } cases[] = {
      {2100, 2970, 2975, 2095, 1},  // A4 against A4 landscape within 0.5 mm
      {2100, 2970, 2160, 2794, 0},  // A4 against Letter
      {2100, 2970, 2110, 2980, 1},  // 1 mm both ways
      {2100, 2970, 2111, 2970, 0},  // 1.1 mm
      {2970, 2100, 2960, 2090, 1},  // both landscape
      {2000, 2000, 2008, 1993, 1},  // a square side compares crosswise
      {2000, 2000, 2011, 2000, 0},
      {2100, 2970, 2100, 2970, 1},
      {0, 0, 10, 10, 1},
      {-5, 2970, 5, 2970, 1},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ddd_PaperSizesMatch(k.w1, k.l1, k.w2, k.l2), k.match) << k.w1 << "x" << k.l1 << " " << k.w2 << "x" << k.l2;
}

// The mode picks the field of the query that counts: 1 the id, 2 the size, 3 the name. An unknown
// mode such as 4 reads as not found, but a null name in mode 3 is a failure, since there is
// nothing to compare.
TEST_F(Context, FindPaperOption) {
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  struct Case {
    int mode;
    WORD id, width, length;
    const WCHAR* name;
    int ok;
    std::uint16_t error;
    WORD wantId;
  } cases[] = {
      {1, 9, 0, 0, nullptr, 1, kDddErrNone, 9},
      {2, 0, 2975, 2095, nullptr, 1, kDddErrNone, 9},     // A4 landscape query
      {2, 0, 2159, 2800, nullptr, 1, kDddErrNone, 1},     // Letter within 0.6 mm
      {3, 0, 0, 0, u"Envelope DL", 1, kDddErrNone, 27},
      {3, 0, 0, 0, u"a4", 0, kDddErrNotFound, 0},         // names compare exactly
      {3, 0, 0, 0, nullptr, 0, kDddErrFailure, 0},
      {1, 302, 0, 0, nullptr, 0, kDddErrNotFound, 0},     // no paper of that code
      {2, 0, 1000, 1000, nullptr, 0, kDddErrNotFound, 0},
      {4, 9, 0, 0, nullptr, 0, kDddErrNotFound, 0},
  };
  for (const Case& k : cases) {
    DddPaperMatch q;
    q.id = k.id;
    q.width = k.width;
    q.length = k.length;
    q.name = const_cast<WCHAR*>(k.name);
    DddPaperMatch r;
    // Starts from a value no row expects, so a call that forgets to write the error is caught on
    // success as well.
    std::uint16_t error = 77;
    EXPECT_EQ(ddd_FindPaperOption(c.get(), 8, k.mode, &q, &r, &error), k.ok) << k.mode << " " << k.id;
    EXPECT_EQ(error, k.error) << k.mode << " " << k.id;
    EXPECT_EQ(r.id, k.wantId);
    if (k.ok) {
      EXPECT_NE(r.name, nullptr);
      EXPECT_GT(r.width, 0);
    } else {
      EXPECT_EQ(r.name, nullptr);
    }
    // Also runs for failed lookups, whose name is already null. The name must be null afterwards,
    // so the answer keeps no dangling pointer.
    ddd_FreeHolderBuffer(&r);
    EXPECT_EQ(r.name, nullptr);
  }
  DddPaperMatch q, r;
  q.id = 27;
  // The error pointer is optional; here null is passed.
  ASSERT_EQ(ddd_FindPaperOption(c.get(), 8, 1, &q, &r, nullptr), 1);
  EXPECT_EQ(ToUtf8(r.name), "Envelope DL");
  EXPECT_EQ(r.width, 1100);
  EXPECT_EQ(r.length, 2200);
  ddd_FreeHolderBuffer(&r);
}

// A default comes back as an integer wide enough for a pointer, and the type tells which it is.
// For type 6 it is the address of an allocated string, for the numeric types the number itself.
// Value and type therefore have to be handed together to ddd_FreeIdDefault.
TEST_F(Context, Defaults) {
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  std::uintptr_t v = 0;
  WORD type = 0;
  std::uint16_t error = 9;
  ASSERT_EQ(ddd_GetIdDefault(c.get(), 8, &v, &type, &error), 1);
  EXPECT_EQ(v, 9u);  // A4, the fifth option
  EXPECT_EQ(type, 2);  // dmPaperSize is signed 16-bit
  EXPECT_EQ(error, kDddErrNone);
  EXPECT_EQ(ddd_FreeIdDefault(v, type), 1);

  // Setting 14 packs print quality (high half) and Y resolution (low half).
  ASSERT_EQ(ddd_GetIdDefault(c.get(), 14, &v, &type, &error), 1);
  // 0x0258 is 600, so 600 dpi in both halves gives 600 * 65536 + 600 = 0x02580258.
  EXPECT_EQ(v, 0x02580258u);
  EXPECT_EQ(type, 5);

  ASSERT_EQ(ddd_GetIdDefault(c.get(), 0x1003, &v, &type, &error), 1);  // a boolean device option
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(type, 1);

  ASSERT_EQ(ddd_GetIdDefault(c.get(), 0x0129, &v, &type, &error), 1);
  EXPECT_EQ(type, 6);
  EXPECT_EQ(ToUtf8(reinterpret_cast<const WCHAR*>(v)), "Untitled");
  EXPECT_EQ(ddd_FreeIdDefault(v, type), 1);
  // A null string is reported as not freed, whereas numeric types, which own no memory, return 1.
  EXPECT_EQ(ddd_FreeIdDefault(0, 6), 0);

  // A range setting's default is its first option, the lowest (copies: 1).
  ASSERT_EQ(ddd_GetIdDefault(c.get(), 12, &v, &type, &error), 1);
  EXPECT_EQ(static_cast<std::int16_t>(v), 1);
  EXPECT_EQ(ddd_FreeIdDefault(v, type), 1);
  // An ID of no setting kind has no default.
  v = 0;
  EXPECT_EQ(ddd_GetIdDefault(c.get(), 0x8001, &v, &type, &error), 0);
  // The copies query left 1 in v, so it was cleared to show that a failed query stores no value.
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(error, kDddErrFailure);
  EXPECT_EQ(ddd_GetIdDefault(nullptr, 8, &v, &type, &error), 0);

  WORD w = 0, l = 0;
  ASSERT_EQ(ddd_GetDefaultPaperSize(c.get(), 8, &w, &l, &error), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  WCHAR* name = ddd_GetDefaultOptionName(c.get(), 8, &error);
  EXPECT_EQ(ToUtf8(name), "A4");
  std::free(name);
  // The default duplex option links to no record.
  EXPECT_EQ(ddd_GetDefaultOptionName(c.get(), 16, &error), nullptr);
  // The null name alone does not say why; the error must be set too.
  EXPECT_NE(error, kDddErrNone);

  void* buffer = nullptr;
  // This variant delivers the default in an allocated buffer, released with ddd_FreeBuffer instead
  // of ddd_FreeIdDefault.
  ASSERT_EQ(ddd_GetIdDefaultBuffer(c.get(), 0x010E, &buffer, &type, &error), 1);
  EXPECT_EQ(type, 8);
  EXPECT_EQ(*static_cast<BYTE*>(buffer), 2);  // colour
  ddd_FreeBuffer(buffer);
}

// The region is set before the context is opened. The same queries as in Defaults then give paper
// 1 instead of 9, and 2159 x 2794 (8.5 x 11 in) instead of A4.
TEST_F(Context, LetterRegionTurnsThePaperDefaultToLetter) {
  ASSERT_TRUE(utl_SetPaperRegion(kPaperRegionLetter));
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  std::uintptr_t v = 0;
  WORD type = 0;
  ASSERT_EQ(ddd_GetIdDefault(c.get(), 8, &v, &type, nullptr), 1);
  EXPECT_EQ(v, 1u);
  WORD w = 0, l = 0;
  ASSERT_EQ(ddd_GetDefaultPaperSize(c.get(), 8, &w, &l, nullptr), 1);
  EXPECT_EQ(w, 2159);
  EXPECT_EQ(l, 2794);
  utl_SetPaperRegion(kPaperRegionOther);
}

TEST_F(Context, RecordsAndOptions) {
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  BYTE listKind = 0;
  DWORD count = 0;
  const WCHAR* name = nullptr;
  DddRecord* r = nullptr;
  std::uint16_t error = 9;
  ASSERT_EQ(ddd_GetIdRecord(c.get(), 8, &listKind, &count, &name, &r, &error), 1);
  EXPECT_EQ(listKind, 2);
  EXPECT_EQ(count, 31u);  // 8 papers, the 20 custom slots, 3 papers of the series
  EXPECT_NE(name, nullptr);
  EXPECT_EQ(r->type, 4);
  EXPECT_EQ(ddd_FreeRecord(r), 1);
  EXPECT_EQ(ddd_FreeRecord(nullptr), 0);
  ASSERT_EQ(ddd_GetIdRecord(c.get(), 0x1002, &listKind, &count, &name, &r, &error), 1);
  EXPECT_EQ(count, 2u);  // an installed-option bit: none or the staple finisher
  EXPECT_EQ(ToUtf8(name), "Finisher");
  ddd_FreeRecord(r);
  EXPECT_EQ(ddd_GetIdRecord(c.get(), 1, &listKind, &count, &name, &r, &error), 0);
  EXPECT_EQ(error, kDddErrFailure);
  // r still held the Finisher record freed above, so a failed query has to null it or the caller
  // could free it twice.
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(ddd_GetIdRecord(c.get(), 0x0999, &listKind, &count, &name, &r, &error), 0);
  EXPECT_EQ(error, kDddErrNotFound);

  DddOptionInfo* info = nullptr;
  // Positions count from 1: 5 is A4, and 32 further down is one past the 31 options.
  ASSERT_EQ(ddd_GetOptionInfo(c.get(), 8, 5, &info, &error), 1);
  const void* value = nullptr;
  const WCHAR* optionName = nullptr;
  WORD valueType = 0;
  const DddIconData* icon = nullptr;
  ASSERT_EQ(ddd_GetOptionInfoFields(info, &value, &optionName, &valueType, &icon), 1);
  EXPECT_EQ(ToUtf8(optionName), "A4");
  EXPECT_EQ(valueType, 2);
  WORD v16 = 0;
  // The value is an untyped pointer whose width follows from valueType; type 2 means two bytes are
  // copied.
  std::memcpy(&v16, value, 2);
  EXPECT_EQ(v16, 9);
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(ddd_FreeOptionInfo(&info), 1);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(ddd_FreeOptionInfo(&info), 1);  // an empty reference counts as freed
  EXPECT_EQ(ddd_FreeOptionInfo(nullptr), 0);
  EXPECT_EQ(ddd_GetOptionInfoFields(nullptr, &value, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(ddd_GetOptionInfo(c.get(), 8, 32, &info, &error), 0);
  EXPECT_EQ(error, kDddErrNotFound);

  // 302 lies just past the last custom slot (301).
  const WORD a4 = 9, none = 302, slot20 = 301;
  EXPECT_EQ(ddd_HasValueItem(c.get(), 8, &slot20), 1);
  EXPECT_EQ(ddd_HasValueItem(c.get(), 8, &a4), 1);
  EXPECT_EQ(ddd_HasValueItem(c.get(), 8, &none), 0);
  EXPECT_EQ(ddd_HasValueItem(c.get(), 259, nullptr), 1);

  int kind = 0;
  // The linked record is the caller's to free, and its name is read before that.
  DddRecord* paper = ddd_GetValueLinkedRecord(c.get(), 8, &a4, &kind, &error);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(kind, 10);
  EXPECT_EQ(ToUtf8(ddd_GetRecordName(paper)), "A4");
  ddd_FreeRecord(paper);

  WORD w = 0, l = 0, sx = 0, sy = 0;
  ASSERT_EQ(ddd_GetValuePaperSize(c.get(), 8, &a4, &w, &l, &sx, &sy, &error), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  EXPECT_EQ(sx, 2100);  // a paper of one size gives its size twice
  EXPECT_EQ(sy, 2970);
  const WORD tray1 = 4;  // a source option links to a tray, not a paper
  EXPECT_EQ(ddd_GetValuePaperSize(c.get(), 13, &tray1, &w, &l, &sx, &sy, &error), 0);
  EXPECT_EQ(error, kDddErrFailure);
  // A failed query clears the size, which still held 2100 from the A4 query.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(ddd_GetValuePaperSize(c.get(), 8, &none, &w, &l, &sx, &sy, &error), 0);
  EXPECT_EQ(error, kDddErrFailure);
  // Every custom slot takes the size pair of the bounds record 262.
  ASSERT_EQ(ddd_GetValuePaperSize(c.get(), 8, &slot20, &w, &l, &sx, &sy, &error), 1);
  // Here the two pairs differ: 90.0 x 148.0 mm is the lower bound and 304.8 x 1200.0 mm the upper
  // one.
  EXPECT_EQ(w, 900);
  EXPECT_EQ(l, 1480);
  EXPECT_EQ(sx, 3048);
  EXPECT_EQ(sy, 12000);
}

// Reader codes 1 and 3 both become the general failure, so the original code cannot be recovered
// from the mapped one.
TEST_F(Context, ReaderErrorsMapToTheQueryVocabulary) {
  EXPECT_EQ(ddd_MapReaderError(0), kDddErrNone);
  EXPECT_EQ(ddd_MapReaderError(1), kDddErrFailure);
  EXPECT_EQ(ddd_MapReaderError(2), kDddErrNotFound);
  EXPECT_EQ(ddd_MapReaderError(4), kDddErrNoMemory);
  EXPECT_EQ(ddd_MapReaderError(3), kDddErrFailure);
}

// One configuration file feeds two independent parts of the context, the setting overrides and the
// form database. It is copied in before the context opens, because that is when it is read.
TEST_F(Context, SiteConfigurationFileFromTestdata) {
  CopyToDriverDir(std::string(MODELCTX_TESTDATA) + "/vtq820d_site.cfg", kCfgName);
  ContextHolder c(OpenSample());
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(c->overrides);
  ASSERT_TRUE(c->formDb);
  EXPECT_EQ(cfg_IsSettingEnforced(16, c->overrides), 1);
  std::int16_t flags = 0;
  ASSERT_EQ(cfg_GetOverrideFlags(320, c->overrides, &flags), 1);
  EXPECT_EQ(flags, kCfgDefault | kCfgDim);
  EXPECT_EQ(cfg_FormDbPresent(c->formDb), 1);
  EXPECT_EQ(cfg_IsFormDbMode1(c->formDb), 1);
  std::int32_t out = 0;
  cfg_FormDbMapValue(&c->formDb->tables[kFormDbBin], 14, &out);
  EXPECT_EQ(out, 1);
}
