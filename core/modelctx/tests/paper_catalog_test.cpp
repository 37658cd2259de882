#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ctx_fixture.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"

using namespace ctxtest;

namespace {

// The name of the sample's paper of custom paper slot `slot` (from 0).
std::u16string SlotPaperName(int slot) {
  std::u16string name = u"Custom Paper ";
  for (const char c : std::to_string(slot + 1)) name.push_back(static_cast<char16_t>(c));
  return name;
}

// The custom paper slots there are codes for.
const int kSlots = [] {
  int slots = 0;
  while (utl_CustomPaperCode(static_cast<DWORD>(slots)) != 0xFFFF) ++slots;
  return slots;
}();

constexpr const char* kCatalogCfg = "[DME,1]\nformdb.mode=1\n";

// The sample with its custom paper record 262 narrowed to bounds that admit
// papers of 150-222 mm by 202-302 mm (148-220 by 200-300, each limit
// enlarged by the two 1 mm margins) and named "Custom 1", the other custom
// paper slots linking that one paper (no papers of their own), and the
// catalogue capacity given.
std::string CustomModel(const std::string& sample, int capacity) {
  std::string src = sample;
  const std::string cap = "section 41 42";
  std::size_t at = src.find(cap);
  if (at != std::string::npos) src.replace(at, cap.size(), "section 41 " + std::to_string(capacity));
  for (int slot = 2;; ++slot) {
    const std::string name = "@p_custom" + std::to_string(slot);
    const std::size_t record = src.find("record paper " + name + " ");
    if (record == std::string::npos) break;
    src.erase(record, src.find("end\n", record) + 4 - record);
    for (std::size_t link; (link = src.find(name + "\n")) != std::string::npos;)
      src.replace(link, name.size(), "@p_custom");
  }
  // The papers of the paper series are left out: the capacities below
  // count the sample's other papers.
  for (const char* record : {"record option @ser_o_b4\n", "record option @ser_o_b5\n", "record option @ser_o_folio\n",
                             "record paper @p_b4 ", "record paper @p_b5 ", "record paper @p_folio "}) {
    const std::size_t at = src.find(record);
    if (at != std::string::npos) src.erase(at, src.find("end\n", at) + 4 - at);
  }
  const std::string seriesOptions = "  option     @ser_o_b4 @ser_o_b5 @ser_o_folio";
  if (const std::size_t at = src.find(seriesOptions); at != std::string::npos)
    src.erase(at, src.find('\n', at) + 1 - at);
  const std::size_t from = src.find("record paper @p_custom id 262\n");
  const std::size_t to = src.find("end\n", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  src.replace(from, to + 4 - from,
              "pair @rg_c1 1480 2000 2200 3000\n"
              "pair @mg_c1 10 10 10 10\n"
              "record paper @p_custom id 262\n"
              "  name    \"Custom 1\"\n"
              "  class   4\n"
              "  size    @sz_user\n"
              "  range   @rg_c1\n"
              "  margins @mg_c1\n"
              "  code    262\n"
              "end\n");
  return src;
}

class Catalog : public ModelPrinter {
 protected:
  void SetUp() override {
    ModelPrinter::SetUp();
    WriteCfg(kCatalogCfg);
    settings_.Set(5201, 1);
  }
  // Installs the custom variant as printer "Custom" (with or without the form "Custom 1").
  HANDLE InstallCustom(int capacity, bool addForm) {
    CompileModel(CustomModel(SampleSource(), capacity), "VTQ820C.DDD", "VTQ8CFAM.DDD");
    WriteDriverFile("VTQ8CFAM.cfg", kCatalogCfg);
    InstallPrinter(u"Custom", u"Custom driver", u"VTQ820C.DDD");
    if (addForm) {
      tarn_SetSpoolerCallerAdmin(1);
      HANDLE admin = Open(u"Custom", PRINTER_ALL_ACCESS);
      FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(u"Custom 1"), {200000, 250000}, {5000, 6000, 195000, 244000}};
      EXPECT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&f)));
      tarn_SetSpoolerCallerAdmin(0);
    }
    return Open(u"Custom");
  }
  std::vector<std::uint16_t> Codes(DddContext* c, bool withUser, int* userPosition = nullptr) {
    void* out = nullptr;
    DWORD bytes = 0;
    int pos = -5;
    EXPECT_EQ(cfg_ListCatalogPapers(c, kCatalogCode, &out, &bytes, withUser ? 1 : 0, &pos), 1);
    std::vector<std::uint16_t> v(bytes / 2);
    if (out) std::memcpy(v.data(), out, bytes);
    std::free(out);
    if (userPosition) *userPosition = pos;
    return v;
  }
  Settings settings_;
};

}  // namespace

TEST_F(Catalog, SampleModelNeedsTheFormOfItsCustomPaper) {
  HANDLE h = Open();
  {
    // Paper 262 ("Custom Paper 1") is no built-in form: without a spooler
    // form of that name there is no catalogue.
    ContextHolder c(ddd_OpenContext(h));
    ASSERT_TRUE(c.get());
    EXPECT_EQ(cfg_BuildPaperCatalog(h, c.get(), settings_.printerData.data()), kCatalogError);
    EXPECT_EQ(cfg_HasPaperCatalog(c.get()), 0);
  }
  // Each custom paper slot has a paper of its own, named like its form.
  tarn_SetSpoolerCallerAdmin(1);
  HANDLE admin = Open(kPrinter, PRINTER_ALL_ACCESS);
  for (int slot = 0; slot < kSlots; ++slot) {
    std::u16string name = SlotPaperName(slot);
    FORM_INFO_1W f{FORM_USER, name.data(), {210000, 297000}, {4200, 4200, 205800, 292800}};
    ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&f)));
  }
  tarn_SetSpoolerCallerAdmin(0);

  ContextHolder c(ddd_OpenContext(h));
  ASSERT_TRUE(c.get());
  ASSERT_EQ(cfg_BuildPaperCatalog(h, c.get(), settings_.printerData.data()), 1);
  ASSERT_EQ(cfg_HasPaperCatalog(c.get()), 1);
  // The 32 paper records (the 20 custom paper slots after the user-defined
  // size, then Tabloid, code 3, and the papers of the series, B4, B5 and
  // 8.5 x 13 in, the built-in forms 12-14), then the system forms within
  // 90-304.8 mm by 148-1200 mm (paper 262's range enlarged by its 4.2 mm
  // margins), in spooler order, skipping the model papers' names (the forms
  // Tabloid, B4, B5 and Folio), up to the capacity of 42: Letter Small (2),
  // Statement (6), A4 Small (10), Quarto (15), 10x14 (16), 11x17 (17), Note
  // (18) and Envelopes #9, #10 and #11 (19-21). Ledger (4) is too wide.
  const int papers = 12 + kSlots;
  const std::pair<int, int> counts[] = {{1, papers}, {2, 10}, {3, papers + 10}, {4, papers + 9}};
  std::uint16_t n = 0;
  for (auto [kind, want] : counts) {
    ASSERT_EQ(cfg_CountCatalogPapers(c.get(), &n, kind), 1);
    EXPECT_EQ(n, want) << kind;
  }
  std::vector<std::uint16_t> codes = {1, 5, 7, 8, 9, 11, 27, 256};
  for (int slot = 0; slot < kSlots; ++slot) codes.push_back(static_cast<std::uint16_t>(utl_CustomPaperCode(slot)));
  codes.insert(codes.end(), {3, 12, 13, 14});
  for (std::uint16_t form = 512; form <= 521; ++form) codes.push_back(form);
  EXPECT_EQ(Codes(c.get(), true), codes);
  for (int slot = 0; slot < kSlots; ++slot) {
    const PaperCatalogItem& custom = c->catalog->items[8 + slot];
    EXPECT_EQ(ToUtf8(custom.name), ToUtf8(SlotPaperName(slot).c_str()));
    EXPECT_GT(custom.formNumber, 118);  // the user form after the built-in ones
    EXPECT_EQ(custom.width, 210000);
  }
  EXPECT_EQ(ToUtf8(c->catalog->items[8 + kSlots].name), "Tabloid");
  EXPECT_EQ(ToUtf8(c->catalog->items[papers - 1].name), "Folio");
  const int system[] = {2, 6, 10, 15, 16, 17, 18, 19, 20, 21};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(c->catalog->items[papers + k].formNumber, system[k]) << k;
  EXPECT_EQ(ToUtf8(c->catalog->items[papers + 9].name), "Envelope #11");

  const PaperCatalogItem& dl = c->catalog->items[6];
  EXPECT_EQ(dl.formNumber, 27);
  EXPECT_EQ(ToUtf8(dl.name), "Envelope DL");
  EXPECT_EQ(dl.width, 110000);
  EXPECT_EQ(dl.length, 220000);

  // The user-defined paper takes the model's default paper (A4 outside the
  // letter region) and its own margins.
  SIZEL size{}, printable{}, lb{}, rt{};
  ASSERT_EQ(cfg_GetCatalogPaperGeometry(c.get(), 256, &size, &printable, &lb, &rt), 1);
  EXPECT_EQ(size.cx, 2100);
  EXPECT_EQ(size.cy, 2970);
  EXPECT_EQ(printable.cx, 2016);
  EXPECT_EQ(printable.cy, 2886);
  EXPECT_EQ(lb.cx, 42);
  EXPECT_EQ(lb.cy, 42);
  EXPECT_EQ(rt.cx, 42);
  EXPECT_EQ(rt.cy, 42);
  EXPECT_EQ(c->catalog->items[7].formNumber, 0);
  EXPECT_EQ(ToUtf8(c->catalog->items[7].name), "User-defined size");

  ASSERT_EQ(cfg_GetCatalogPaperGeometry(c.get(), 9, &size, &printable, &lb, &rt), 1);
  EXPECT_EQ(size.cx, 2100);
  EXPECT_EQ(size.cy, 2970);
  EXPECT_EQ(cfg_GetCatalogPaperGeometry(c.get(), 999, &size, &printable, &lb, &rt), kCatalogNotFound);
  EXPECT_EQ(cfg_FreePaperCatalog(c.get()), 1);
  EXPECT_EQ(cfg_HasPaperCatalog(c.get()), 0);
}

TEST_F(Catalog, NotBuiltWithoutTheSettingOrModeOne) {
  HANDLE h = Open();
  {
    ContextHolder c(ddd_OpenContext(h));
    ASSERT_TRUE(c.get());
    Settings off;
    EXPECT_EQ(cfg_BuildPaperCatalog(h, c.get(), off.printerData.data()), 1);
    EXPECT_EQ(cfg_HasPaperCatalog(c.get()), 0);
    std::uint16_t n = 0;
    EXPECT_EQ(cfg_CountCatalogPapers(c.get(), &n, 1), kCatalogNone);
    CatalogAnswer a;
    EXPECT_EQ(cfg_GetCatalogPaperAt(c.get(), 0, kCatalogCode, &a), kCatalogNone);
  }
  WriteCfg("[DME,1]\nformdb.mode=2\n");
  ContextHolder c(ddd_OpenContext(h));
  ASSERT_TRUE(c.get());
  EXPECT_EQ(cfg_BuildPaperCatalog(h, c.get(), settings_.printerData.data()), 1);
  EXPECT_EQ(cfg_HasPaperCatalog(c.get()), 0);
  EXPECT_EQ(cfg_BuildPaperCatalog(h, nullptr, settings_.printerData.data()), kCatalogNoContext);
  std::uint16_t n = 0;
  EXPECT_EQ(cfg_CountCatalogPapers(nullptr, &n, 1), kCatalogNoContext);
}

TEST_F(Catalog, SystemFormsThatFitFillTheCapacity) {
  HANDLE h = InstallCustom(13, true);
  ContextHolder c(ddd_OpenContext(h));
  ASSERT_TRUE(c.get());
  ASSERT_EQ(cfg_BuildPaperCatalog(h, c.get(), settings_.printerData.data()), 1);
  int userPos = -1;
  // Model papers in record order (Tabloid, 3, last), then Letter Small, A4
  // Small and B5 (JIS): the forms that fit, in spooler order, up to the
  // capacity of 13. The form "Custom 1" fits as well but already stands for
  // paper 262.
  EXPECT_EQ(Codes(c.get(), true, &userPos),
            (std::vector<std::uint16_t>{1, 5, 7, 8, 9, 11, 27, 256, 262, 3, 512, 513, 514}));
  EXPECT_EQ(userPos, 7);
  EXPECT_EQ(Codes(c.get(), false, &userPos),
            (std::vector<std::uint16_t>{1, 5, 7, 8, 9, 11, 27, 262, 3, 512, 513, 514}));
  EXPECT_EQ(userPos, -1);

  std::uint16_t n = 0;
  const std::pair<int, int> counts[] = {{1, 10}, {2, 3}, {3, 13}, {4, 12}};
  for (auto [kind, want] : counts) {
    ASSERT_EQ(cfg_CountCatalogPapers(c.get(), &n, kind), 1);
    EXPECT_EQ(n, want) << kind;
  }
  EXPECT_EQ(cfg_CountCatalogPapers(c.get(), &n, 5), kCatalogError);

  CatalogAnswer a;
  CatalogKey byName;
  byName.name = u"B5 (JIS)";
  ASSERT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByName, &byName, kCatalogCode, &a), 1);
  EXPECT_EQ(a.paperCode, 514);
  ASSERT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByName, &byName, kCatalogFormNumber, &a), 1);
  EXPECT_EQ(a.formNumber, 13);
  CatalogKey byForm;
  byForm.number = 10;
  ASSERT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByFormNumber, &byForm, kCatalogName, &a), 1);
  EXPECT_EQ(ToUtf8(a.name), "A4 Small");
  CatalogKey byCode;
  byCode.number = 262;
  ASSERT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByCode, &byCode, kCatalogSize, &a), 1);
  EXPECT_EQ(a.width, 2000);
  EXPECT_EQ(a.length, 2500);
  ASSERT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByCode, &byCode, kCatalogFormNumber, &a), 1);
  EXPECT_GT(a.formNumber, 118);  // after the built-in forms
  byCode.number = 515;
  EXPECT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByCode, &byCode, kCatalogCode, &a), kCatalogNotFound);
  EXPECT_EQ(cfg_FindCatalogPaper(c.get(), 4, &byCode, kCatalogCode, &a), kCatalogError);
  EXPECT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByCode, &byCode, 5, &a), kCatalogError);
  CatalogKey noName;
  EXPECT_EQ(cfg_FindCatalogPaper(c.get(), kCatalogByName, &noName, kCatalogCode, &a), kCatalogError);

  ASSERT_EQ(cfg_GetCatalogPaperAt(c.get(), 0, kCatalogName, &a), 1);
  EXPECT_EQ(ToUtf8(a.name), "Letter");
  ASSERT_EQ(cfg_GetCatalogPaperAt(c.get(), 12, kCatalogSize, &a), 1);
  EXPECT_EQ(a.width, 1820);
  EXPECT_EQ(a.length, 2570);
  EXPECT_EQ(cfg_GetCatalogPaperAt(c.get(), 13, kCatalogCode, &a), kCatalogNotFound);
  EXPECT_EQ(cfg_GetCatalogPaperAt(c.get(), 0, 0, &a), kCatalogError);

  // Geometry of a paper that takes its form's imageable area.
  SIZEL size{}, printable{}, lb{}, rt{};
  ASSERT_EQ(cfg_GetCatalogPaperGeometry(c.get(), 262, &size, &printable, &lb, &rt), 1);
  EXPECT_EQ(printable.cx, 1900);
  EXPECT_EQ(printable.cy, 2380);
  EXPECT_EQ(lb.cx, 50);
  EXPECT_EQ(lb.cy, 60);
  EXPECT_EQ(rt.cx, 50);
  EXPECT_EQ(rt.cy, 60);

  void* names = nullptr;
  DWORD bytes = 0;
  ASSERT_EQ(cfg_ListCatalogPapers(c.get(), kCatalogName, &names, &bytes, 0, nullptr), 1);
  ASSERT_EQ(bytes, 12u * 64 * sizeof(WCHAR));
  EXPECT_EQ(ToUtf8(static_cast<WCHAR*>(names) + 11 * 64), "B5 (JIS)");
  std::free(names);
  void* sizes = nullptr;
  ASSERT_EQ(cfg_ListCatalogPapers(c.get(), kCatalogSize, &sizes, &bytes, 1, nullptr), 1);
  ASSERT_EQ(bytes, 13u * 8);
  EXPECT_EQ(static_cast<std::int32_t*>(sizes)[2 * 7], 2100);
  EXPECT_EQ(static_cast<std::int32_t*>(sizes)[2 * 7 + 1], 2970);
  std::free(sizes);
  EXPECT_EQ(cfg_ListCatalogPapers(c.get(), 7, &sizes, &bytes, 1, nullptr), kCatalogError);
}

TEST_F(Catalog, BuildFailuresLeaveNoCatalogue) {
  {
    HANDLE h = InstallCustom(13, false);  // no spooler form for "Custom 1"
    ContextHolder c(ddd_OpenContext(h));
    ASSERT_TRUE(c.get());
    EXPECT_EQ(cfg_BuildPaperCatalog(h, c.get(), settings_.printerData.data()), kCatalogError);
    EXPECT_EQ(cfg_HasPaperCatalog(c.get()), 0);
  }
  // Capacity 8 below the ten paper records.
  CompileModel(CustomModel(SampleSource(), 8), "VTQ820E.DDD", "VTQ8EFAM.DDD");
  WriteDriverFile("VTQ8EFAM.cfg", kCatalogCfg);
  InstallPrinter(u"Small", u"Small driver", u"VTQ820E.DDD");
  HANDLE h = Open(u"Small");
  ContextHolder c(ddd_OpenContext(h));
  ASSERT_TRUE(c.get());
  EXPECT_EQ(cfg_BuildPaperCatalog(h, c.get(), settings_.printerData.data()), kCatalogError);
  EXPECT_EQ(cfg_HasPaperCatalog(c.get()), 0);
}

TEST_F(Catalog, SystemFormQueries) {
  HANDLE h = Open();
  FORM_INFO_1W* forms = nullptr;
  DWORD bytes = 0, count = 0;
  ASSERT_EQ(cfg_EnumForms(h, &forms, &bytes, &count), kCfgOk);
  EXPECT_GE(count, 118u);
  EXPECT_GT(bytes, count * sizeof(FORM_INFO_1W));
  std::free(forms);
  EXPECT_EQ(cfg_EnumForms(nullptr, &forms, &bytes, &count), kCfgFailure);
  EXPECT_EQ(forms, nullptr);

  EXPECT_EQ(cfg_IsBuiltinForm(h, 9), 1);
  EXPECT_EQ(cfg_IsBuiltinForm(h, 0), 0);
  EXPECT_EQ(cfg_IsBuiltinForm(h, 5000), 0);
  EXPECT_EQ(cfg_IsModelPaperCode(h, 27), 1);
  EXPECT_EQ(cfg_IsModelPaperCode(h, 10), 0);

  WCHAR* name = nullptr;
  ASSERT_EQ(cfg_GetFormNameAlloc(h, 11, &name), kCfgOk);
  EXPECT_EQ(ToUtf8(name), "A5");
  std::free(name);
  EXPECT_EQ(cfg_GetFormNameAlloc(h, 5000, &name), kCfgBeyondList);
  EXPECT_EQ(cfg_GetFormNameAlloc(nullptr, 1, &name), kCfgFailure);
  EXPECT_EQ(cfg_GetFormNameAlloc(h, 1, nullptr), kCfgNoMemory);
  EXPECT_EQ(cfg_GetFormName(h, 5000), nullptr);

  WORD code = 99;
  EXPECT_EQ(cfg_FindModelPaperForForm(h, 9, &code), 1);  // built-in form of a model paper
  EXPECT_EQ(code, 9);
  code = 99;
  EXPECT_EQ(cfg_FindModelPaperForForm(h, 10, &code), kDddNotFound);  // A4 Small: no paper of that name
  EXPECT_EQ(code, 0);

  // A user form named like a model paper.
  tarn_SetSpoolerCallerAdmin(1);
  HANDLE admin = Open(kPrinter, PRINTER_ALL_ACCESS);
  FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(u"User-defined size"), {100000, 100000}, {0, 0, 100000, 100000}};
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&f)));
  tarn_SetSpoolerCallerAdmin(0);
  ASSERT_EQ(cfg_EnumForms(h, &forms, &bytes, &count), kCfgOk);
  std::free(forms);
  EXPECT_EQ(cfg_FindModelPaperForForm(h, count, &code), 1);
  EXPECT_EQ(code, 256);
  EXPECT_EQ(cfg_FindModelPaperForForm(h, count + 1, &code), kCfgNoMemory);  // no such form
}

TEST_F(Catalog, UnsupportedDeviceQueries) {
  EXPECT_EQ(cfg_ReturnNotSupported(7), -100);
  EXPECT_EQ(cfg_ReturnNotSupported2(7), -101);
  Settings s;
  char buffer[16];
  EXPECT_EQ(cfg_DeviceQueryStub(0, nullptr, s.printerData.data(), buffer), -1);
  EXPECT_EQ(cfg_DeviceQueryStub(0, s.devmode.data(), s.printerData.data(), buffer), -100);
  EXPECT_EQ(cfg_FreeDeviceQuery(nullptr), -1);
  auto* q = new CfgDeviceQuery;
  q->buffer = std::malloc(16);
  EXPECT_EQ(cfg_FreeDeviceQuery(q), 1);
}
