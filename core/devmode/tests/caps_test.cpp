// Device capabilities: every capability index on the sample model, the
// answers without the model or the settings, the paper lists with and
// without the user-defined size and the paper catalogue, and the bins that
// the constraints leave.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "devmode_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/caps.h"
#include "tarndevmode/devmode.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using tarndevmode::CapPaperEntry;
using tarndevmode::kCapAllInputs;
using tarndevmode::kCapBinNameChars;
using tarndevmode::kCapModelOpen;
using tarndevmode::kCapPaperNameChars;
using tarndevmode::kCapPrinterDataValid;
using tarndevmode::kCapSettingsValid;

constexpr WORD kNoForm = tarndevmode::kCapUnknownFormCode;
constexpr WORD kFill = 0xBEEF;  // what the tests put into output buffers beforehand

// The source with the first `from` replaced by `to`.
std::string Replace(std::string source, const std::string& from, const std::string& to) {
  const std::size_t at = source.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) source.replace(at, from.size(), to);
  return source;
}

// The source with `records` placed before the document settings (where every
// option and constraint record they name is already defined).
std::string WithRecords(const std::string& source, const std::string& records) {
  return Replace(source, "# --- document settings (kind 4)", records + "# --- document settings (kind 4)");
}

// A text of a fixed output slot: up to its terminator or the slot's end.
std::string SlotText(const WCHAR* slot, int chars) {
  std::string out;
  for (int i = 0; i < chars && slot[i] != 0; ++i) out.push_back(slot[i] < 0x80 ? static_cast<char>(slot[i]) : '?');
  return out;
}

class Caps : public DevmodeTest {
 protected:
  LONG Ask(WORD index, DWORD flags = kCapAllInputs, void* output = nullptr) {
    return cap_DeviceCapabilities(printer_, index, output, flags, devmode_.data(), printerData_.data(), model_);
  }

  // A list answer of u16 values; the buffer has room for four more, which
  // must stay untouched.
  std::vector<WORD> Words(WORD index) {
    const LONG count = Ask(index);
    if (count < 0) return {};
    std::vector<WORD> out(static_cast<std::size_t>(count) + 4, kFill);
    const LONG filled = Ask(index, kCapAllInputs, out.data());
    EXPECT_GE(filled, 0);
    EXPECT_LE(filled, count);
    for (std::size_t i = static_cast<std::size_t>(std::max<LONG>(filled, 0)); i < out.size(); ++i)
      EXPECT_EQ(out[i], kFill) << "written past the answer at " << i;
    out.resize(static_cast<std::size_t>(std::max<LONG>(filled, 0)));
    return out;
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> Sizes() {
    const LONG count = Ask(DC_PAPERSIZE);
    if (count < 0) return {};
    std::vector<std::int32_t> raw(2 * static_cast<std::size_t>(count) + 2, -7);
    const LONG filled = Ask(DC_PAPERSIZE, kCapAllInputs, raw.data());
    EXPECT_LE(filled, count);
    EXPECT_EQ(raw[2 * static_cast<std::size_t>(std::max<LONG>(filled, 0))], -7);
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (LONG i = 0; i < filled; ++i) out.emplace_back(raw[2 * i], raw[2 * i + 1]);
    return out;
  }

  // The names of a list answer in slots of `chars` characters.
  std::vector<std::string> Names(WORD index, int chars) {
    const LONG count = Ask(index);
    if (count < 0) return {};
    std::vector<WCHAR> raw((static_cast<std::size_t>(count) + 1) * chars, u'#');
    const LONG filled = Ask(index, kCapAllInputs, raw.data());
    EXPECT_LE(filled, count);
    EXPECT_EQ(raw[static_cast<std::size_t>(std::max<LONG>(filled, 0)) * chars], u'#') << "written past the answer";
    std::vector<std::string> out;
    for (LONG i = 0; i < filled; ++i) out.push_back(SlotText(raw.data() + i * chars, chars));
    return out;
  }

  // Adds a spooler form (sizes in 0.001 mm) as an administrator would.
  void AddForm(const char16_t* name, LONG width, LONG length) {
    tarn_SetSpoolerCallerAdmin(1);
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &d));
    FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(name), {width, length}, {0, 0, width, length}};
    EXPECT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&f)));
    ClosePrinter(admin);
    tarn_SetSpoolerCallerAdmin(0);
  }

  // The spooler's number of a form (1-based), 0 when it has none of that name.
  DWORD FormNumber(const std::string& name) {
    DWORD bytes = 0, count = 0;
    EnumFormsW(printer_, 1, nullptr, 0, &bytes, &count);
    std::vector<BYTE> buffer(bytes);
    EXPECT_TRUE(EnumFormsW(printer_, 1, buffer.data(), bytes, &bytes, &count));
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (Narrow(forms[i].pName) == name) return i + 1;
    return 0;
  }
  // A spooler form for every custom paper slot, named like the slot's paper,
  // of the size given (0.001 mm); their form numbers in slot order.
  std::vector<WORD> AddSlotForms(LONG width, LONG length) {
    std::vector<WORD> forms;
    for (int slot = 0; slot < tarndevmode::kCustomPaperSlots; ++slot) {
      WCHAR name[64] = {};
      EXPECT_NE(utl_FormatCustomPaperName(slot, name, std::size(name)), 0);
      AddForm(name, width, length);
      forms.push_back(static_cast<WORD>(FormNumber(SlotText(name, 64))));
    }
    return forms;
  }

};

constexpr LONG Extent(std::int32_t length, std::int32_t width) { return length * 65536 + width; }

// The sample's papers in option order without the user-defined size: seven
// model papers, then the twenty custom slots (no spooler form is named like
// their paper record, so their own stored size, 90 x 148 mm by default),
// then the papers of the series (B4, B5, 8.5 x 13 in: the capabilities list
// the model's papers whatever the printer's series).
const std::vector<WORD> kSampleCodes = [] {
  std::vector<WORD> v{1, 5, 7, 8, 9, 11, 27};
  v.insert(v.end(), 20, kNoForm);
  v.insert(v.end(), {12, 13, 14});
  return v;
}();

TEST_F(Caps, EveryIndexOnTheSample) {
  DWORD defaultFields = 0;
  ASSERT_EQ(fid_DefaultDmFields(model_, &defaultFields, 1), 1);
  struct Row {
    WORD index;
    DWORD flags;
    LONG expected;
  };
  const Row rows[] = {
      {DC_FIELDS, 7, static_cast<LONG>(Get(6))},  // the settings' dmFields
      {DC_FIELDS, 1, static_cast<LONG>(defaultFields)},
      {DC_PAPERS, 7, 30},  // 31 paper options less the user-defined size (setting 5200 is 0)
      {DC_PAPERSIZE, 7, 30},
      {DC_MINEXTENT, 7, Extent(1480, 900)},  // the custom slots' 90 x 148 mm
      {DC_MAXEXTENT, 7, Extent(4200, 2970)},  // A3
      {DC_BINS, 7, 3},  // tray 3 needs the lower tray unit, not installed
      {DC_DUPLEX, 7, 0},
      {DC_SIZE, 7, 220},
      {DC_EXTRA, 7, 1384},
      {DC_VERSION, 7, 0x0401},  // the settings' dmSpecVersion
      {DC_DRIVER, 7, 8599},
      {DC_BINNAMES, 7, 3},
      {DC_ENUMRESOLUTIONS, 7, 2},
      {DC_FILEDEPENDENCIES, 7, 0},
      {DC_TRUETYPE, 7, DCTT_DOWNLOAD | DCTT_SUBDEV},
      {DC_PAPERNAMES, 7, 30},
      {DC_ORIENTATION, 7, 90},
      {DC_COPIES, 7, 9999},  // section 4
      {DC_BINADJUST, 7, -1},  // 19: no handler
      {20, 7, -1},
      {21, 7, -1},
      {DC_COLLATE, 7, 1},
      {23, 7, -1},
      {24, 7, -1},
      {25, 7, -1},
      {DC_PRINTRATE, 7, 45},  // section 16
      {DC_PRINTRATEUNIT, 7, PRINTRATEUNIT_PPM},
      {DC_PRINTRATEUNIT, 0, PRINTRATEUNIT_PPM},
      {28, 7, -1},
      {DC_MEDIAREADY, 7, 31},  // every paper option, the user-defined size too
      {DC_STAPLE, 7, 0},
      {DC_PRINTRATEPPM, 7, 45},
      {DC_COLORDEVICE, 7, 1},  // section 5 is 2
      {33, 7, -1},
      {0, 7, -1},
      {0xFFFF, 7, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(Ask(r.index, r.flags), r.expected) << "index " << r.index << " flags " << r.flags;
}

TEST_F(Caps, AnswersWithoutTheInputsTheyNeed) {
  struct Row {
    WORD index;
    DWORD flags;
    LONG expected;
  };
  const Row rows[] = {
      // Nothing available: the answers of the current layout, or -1.
      {DC_FIELDS, 0, 130835},
      {DC_SIZE, 0, 220},
      {DC_EXTRA, 0, 1384},
      {DC_VERSION, 0, 1280},
      {DC_DRIVER, 0, 8599},
      {DC_COPIES, 0, 999},
      {DC_TRUETYPE, 0, 6},
      {DC_ORIENTATION, 0, 90},
      {DC_FILEDEPENDENCIES, 0, 0},
      {DC_COLLATE, 0, 1},
      {DC_PAPERS, 0, -1},
      {DC_PAPERSIZE, 0, -1},
      {DC_PAPERNAMES, 0, -1},
      {DC_MINEXTENT, 0, -1},
      {DC_MAXEXTENT, 0, -1},
      {DC_BINS, 0, -1},
      {DC_BINNAMES, 0, -1},
      {DC_DUPLEX, 0, -1},
      {DC_ENUMRESOLUTIONS, 0, -1},
      {DC_MEDIAREADY, 0, -1},
      {DC_STAPLE, 0, -1},
      {DC_COLORDEVICE, 0, -1},
      {DC_PRINTRATE, 0, -1},
      {DC_PRINTRATEPPM, 0, -1},
      // The model alone.
      {DC_COPIES, kCapModelOpen, 9999},
      {DC_ENUMRESOLUTIONS, kCapModelOpen, 2},
      {DC_MEDIAREADY, kCapModelOpen, 31},
      {DC_PRINTRATE, kCapModelOpen, 45},
      {DC_COLORDEVICE, kCapModelOpen, 1},
      {DC_SIZE, kCapModelOpen, 220},
      {DC_DUPLEX, kCapModelOpen, -1},
      {DC_STAPLE, kCapModelOpen, -1},
      // Settings and printer data without the model.
      {DC_DUPLEX, kCapSettingsValid | kCapPrinterDataValid, 0},
      {DC_VERSION, kCapSettingsValid | kCapPrinterDataValid, 0x0401},
      {DC_COPIES, kCapSettingsValid | kCapPrinterDataValid, 999},
      {DC_STAPLE, kCapSettingsValid | kCapPrinterDataValid, -1},
      {DC_PAPERS, kCapSettingsValid | kCapPrinterDataValid, -1},
      {DC_BINS, kCapSettingsValid | kCapPrinterDataValid, -1},
      // One of the three missing.
      {DC_STAPLE, kCapModelOpen | kCapPrinterDataValid, 0},
      {DC_DUPLEX, kCapSettingsValid, -1},
      {DC_PAPERS, kCapModelOpen | kCapSettingsValid, -1},
      {DC_MINEXTENT, kCapModelOpen | kCapPrinterDataValid, -1},
      {DC_BINNAMES, kCapSettingsValid | kCapPrinterDataValid, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(Ask(r.index, r.flags), r.expected) << "index " << r.index << " flags " << r.flags;

  // A flag without its input counts as missing.
  EXPECT_EQ(cap_DeviceCapabilities(printer_, DC_COPIES, nullptr, kCapAllInputs, nullptr, nullptr, nullptr), 999);
  EXPECT_EQ(cap_DeviceCapabilities(printer_, DC_SIZE, nullptr, kCapAllInputs, nullptr, nullptr, nullptr), 220);
  EXPECT_EQ(cap_DeviceCapabilities(printer_, DC_PAPERS, nullptr, kCapAllInputs, devmode_.data(), nullptr, model_), -1);
}

TEST_F(Caps, ListsOnTheSample) {
  EXPECT_EQ(Words(DC_PAPERS), kSampleCodes);
  const auto sizes = Sizes();
  ASSERT_EQ(sizes.size(), 30u);
  EXPECT_EQ(sizes[0], std::make_pair(2159, 2794));  // Letter
  EXPECT_EQ(sizes[6], std::make_pair(1100, 2200));  // Envelope DL
  EXPECT_EQ(sizes[7], std::make_pair(900, 1480));   // custom slot 1
  const auto names = Names(DC_PAPERNAMES, kCapPaperNameChars);
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names[0], "Letter");
  EXPECT_EQ(names[6], "Envelope DL");
  EXPECT_EQ(names[7], "Custom Paper 1 (90 x 148 mm)");
  // The slots' default user names fit their 14 characters.
  EXPECT_EQ(names[26], "Custom Paper20 (90 x 148 mm)");

  const auto media = Names(DC_MEDIAREADY, kCapPaperNameChars);
  ASSERT_EQ(media.size(), 31u);
  EXPECT_EQ(media[7], "User-defined size");
  EXPECT_EQ(media[27], "Custom Paper 20");

  std::vector<std::int32_t> resolutions(5, -7);
  EXPECT_EQ(Ask(DC_ENUMRESOLUTIONS, kCapAllInputs, resolutions.data()), 2);
  EXPECT_EQ(resolutions, (std::vector<std::int32_t>{600, 600, 1200, 1200, -7}));

  EXPECT_EQ(Words(DC_BINS), (std::vector<WORD>{7, 4, 1}));
  EXPECT_EQ(Names(DC_BINNAMES, kCapBinNameChars),
            (std::vector<std::string>{"Automatic selection", "Tray 1 (bypass)", "Tray 2"}));

  WCHAR dependencies[4] = {u'x', u'y', 0, 0};
  EXPECT_EQ(Ask(DC_FILEDEPENDENCIES, 0, dependencies), 0);
  EXPECT_EQ(dependencies[0], 0);
  EXPECT_EQ(dependencies[1], u'y');
}

TEST_F(Caps, CustomSlotsTakeTheFormNamedLikeTheirPaper) {
  // Each slot's paper is named like its own form: each slot is that form.
  const std::vector<WORD> forms = AddSlotForms(200000, 250000);
  for (const WORD form : forms) ASSERT_GT(form, 118);  // after the built-in forms
  SetText(5931, u"Posters");  // slot 3's name
  const std::vector<WORD> codes = Words(DC_PAPERS);
  ASSERT_EQ(codes.size(), 7u + forms.size() + 3);  // and the papers of the series
  for (std::size_t slot = 0; slot < forms.size(); ++slot) EXPECT_EQ(codes[7 + slot], forms[slot]) << slot;
  EXPECT_EQ(Sizes()[9], std::make_pair(2000, 2500));
  EXPECT_EQ(Names(DC_PAPERNAMES, kCapPaperNameChars)[9], "Posters (200 x 250 mm)");
}

TEST_F(Caps, Setting5200DecidesOnTheUserDefinedSize) {
  struct Row {
    std::int64_t setting5200;
    LONG papers;
    bool listsUserSize;
  };
  for (const Row& r : {Row{0, 30, false}, Row{1, 31, true}}) {
    Set(5200, 1, r.setting5200);
    for (WORD index : {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES}) EXPECT_EQ(Ask(index), r.papers) << index;
    const std::vector<WORD> codes = Words(DC_PAPERS);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), WORD{256}), r.listsUserSize ? 1 : 0);
    const auto names = Names(DC_PAPERNAMES, kCapPaperNameChars);
    EXPECT_EQ(std::count(names.begin(), names.end(), "User-defined size"), r.listsUserSize ? 1 : 0);
    // The media list and the extents do not depend on it.
    EXPECT_EQ(Ask(DC_MEDIAREADY), 31);
    const auto media = Names(DC_MEDIAREADY, kCapPaperNameChars);
    EXPECT_EQ(std::count(media.begin(), media.end(), "User-defined size"), 1);
    EXPECT_EQ(Ask(DC_MINEXTENT), Extent(1480, 900));
    EXPECT_EQ(Ask(DC_MAXEXTENT), Extent(4200, 2970));
  }
}

TEST_F(Caps, UserDefinedPaperSizeFollowsTheSettingsWhenInUseAndInRange) {
  Set(5200, 1, 1);
  constexpr std::size_t kUserEntry = 7;  // after the seven model papers
  ASSERT_EQ(Words(DC_PAPERS)[kUserEntry], 256);
  struct Row {
    std::int64_t paper, width, length;
    std::pair<std::int32_t, std::int32_t> expected;
  };
  const Row rows[] = {
      {256, 1500, 2500, {1500, 2500}},
      {256, 900, 12000, {900, 12000}},    // the custom range's bounds
      {256, 899, 2500, {2100, 2970}},     // too narrow: the model's default paper
      {256, 1500, 12001, {2100, 2970}},   // too long
      {9, 1500, 2500, {2100, 2970}},      // another paper in use
  };
  for (const Row& r : rows) {
    Set(8, 2, r.paper);
    Set(10, 2, r.width);
    Set(9, 2, r.length);
    const auto sizes = Sizes();
    ASSERT_EQ(sizes.size(), 31u);
    EXPECT_EQ(sizes[kUserEntry], r.expected) << r.paper << " " << r.width << " x " << r.length;
  }
}

TEST_F(Caps, MinExtentTakesEachSmallestSideOnItsOwn) {
  // Two papers: A4 (2100 x 2970) and a wide letter (2794 x 2159).
  std::string source = WithRecords(tarn::testing::SampleModelSource(),
                                   "pair @sz_wide_letter 2794 2159 2794 2159\n"
                                   "pair @rg_wide_letter 2710 2075 2710 2075\n"
                                   "record paper @p_wide_letter id 30\n"
                                   "  name    \"Wide letter\"\n"
                                   "  size    @sz_wide_letter\n"
                                   "  range   @rg_wide_letter\n"
                                   "  margins @mg_std\n"
                                   "  code    30\n"
                                   "end\n"
                                   "record option @o_wide_letter\n"
                                   "  name  \"Wide letter\"\n"
                                   "  link  @p_wide_letter\n"
                                   "  value i16 30\n"
                                   "end\n");
  const std::size_t from = source.find("record setting @s_paper id 8\n");
  const std::size_t to = source.find("end\n", from);
  ASSERT_NE(to, std::string::npos);
  source.replace(from, to + 4 - from,
                 "record setting @s_paper id 8\n"
                 "  name       \"Paper size\"\n"
                 "  list-kind  2\n"
                 "  default    1\n"
                 "  option     @o_a4 @o_wide_letter\n"
                 "end\n");
  UseModel(source);
  EXPECT_EQ(Ask(DC_PAPERS), 2);
  EXPECT_EQ(Ask(DC_MINEXTENT), 2159 * 65536 + 2100);
  EXPECT_EQ(Ask(DC_MAXEXTENT), 2970 * 65536 + 2794);
}

TEST_F(Caps, BinNamesAreCutTo23Characters) {
  const std::string longName = "Tray 2 (500 sheets, A4/Letter)";
  ASSERT_EQ(longName.size(), 30u);
  UseModel(Replace(tarn::testing::SampleModelSource(), "record option @o_src_tray2\n  name  \"Tray 2\"",
                   "record option @o_src_tray2\n  name  \"" + longName + "\""));
  std::vector<WCHAR> raw(3 * kCapBinNameChars, u'#');
  ASSERT_EQ(Ask(DC_BINNAMES, kCapAllInputs, raw.data()), 3);
  const WCHAR* slot = raw.data() + 2 * kCapBinNameChars;
  EXPECT_EQ(SlotText(slot, kCapBinNameChars), longName.substr(0, 23));
  EXPECT_EQ(slot[23], 0);
}

TEST_F(Caps, ABinRefusedByItsConstraintsIsLeftOut) {
  // Tray 3 needs the lower tray unit (a kind-1 record of the sample).
  for (auto [unit, bins] : {std::pair<int, std::vector<WORD>>{0, {7, 4, 1}}, {1, {7, 4, 1, 2}}}) {
    Set(0x1001, 1, unit);
    EXPECT_EQ(Words(DC_BINS), bins) << unit;
    EXPECT_EQ(Ask(DC_BINNAMES), static_cast<LONG>(bins.size()));
  }
}

TEST_F(Caps, OnlyConflictsOfKindOneOrSixRemoveABin) {
  // Tray 2 in one-sided printing gets a record of the kind given.
  struct Row {
    int kind;
    std::int64_t duplex;
    std::vector<WORD> bins;
  };
  const Row rows[] = {
      {6, 1, {7, 4}},
      {6, 2, {7, 4, 1}},  // the record does not fire
      {1, 1, {7, 4}},
      {2, 1, {7, 4, 1}},  // a conflict that leaves the bin usable
  };
  for (const Row& r : rows) {
    // Without the sheets' paper source, the bins are judged by setting 13.
    std::string source = WithRecords(tarn::testing::SampleModelSourceWithout({265}),
                                     "record constraint @c_tray2_simplex\n"
                                     "  trigger 13 eq i16 1\n"
                                     "  flags   " + std::to_string(r.kind) + "\n"
                                     "  when    16 eq i16 1 join end\n"
                                     "end\n");
    source = Replace(source, "record option @o_src_tray2\n", "record option @o_src_tray2\n  constraint @c_tray2_simplex\n");
    UseModel(source);
    Set(16, 2, r.duplex);
    EXPECT_EQ(Words(DC_BINS), r.bins) << "kind " << r.kind << " duplex " << r.duplex;
  }
}

TEST_F(Caps, ASourceThatIsAnInputSourceIsJudgedAsOne) {
  // Setting 265 lists tray 1 with a record refusing it in one-sided
  // printing; setting 13's own option for tray 1 has none.
  UseModel(WithRecords(tarn::testing::SampleModelSourceWithout({265}),
                       "record constraint @c_input_tray1\n"
                       "  trigger 265 eq u16 4\n"
                       "  flags   1\n"
                       "  when    16 eq i16 1 join end\n"
                       "end\n"
                       "record option @o_input_tray1\n"
                       "  name       \"Tray 1\"\n"
                       "  constraint @c_input_tray1\n"
                       "  value      u16 4\n"
                       "end\n"
                       "record setting @s_input id 265\n"
                       "  name      \"Input tray\"\n"
                       "  list-kind 1\n"
                       "  default   1\n"
                       "  option    @o_input_tray1\n"
                       "end\n"));
  EXPECT_EQ(Words(DC_BINS), (std::vector<WORD>{7, 1}));
  Set(16, 2, 2);
  EXPECT_EQ(Words(DC_BINS), (std::vector<WORD>{7, 4, 1}));
}

TEST_F(Caps, DeviceOptionsForDuplexAndStaple) {
  for (auto [unit, expected] : {std::pair{0, 0}, {1, 1}}) {
    Set(0x1007, 1, unit);
    EXPECT_EQ(Ask(DC_DUPLEX), expected) << unit;
  }
  struct Row {
    std::int64_t stapler, available;
    LONG expected;
  };
  for (const Row& r : {Row{1, 1, 1}, Row{1, 0, 0}, Row{0, 1, 0}, Row{0, 0, 0}}) {
    Set(0x1005, 1, r.stapler);
    Set(5134, 3, r.available);
    EXPECT_EQ(Ask(DC_STAPLE), r.expected) << r.stapler << " " << r.available;
  }
}

TEST_F(Caps, ColourDeviceFromTheModelsColourClass) {
  for (auto [colourClass, expected] : {std::pair{1, 0}, {2, 1}, {18, 1}, {3, -1}}) {
    UseModel(Replace(tarn::testing::SampleModelSource(), "section 5  2\n",
                     "section 5  " + std::to_string(colourClass) + "\n"));
    EXPECT_EQ(Ask(DC_COLORDEVICE), expected) << colourClass;
  }
}

// --- never more papers than were filled ---------------------------------------------

TEST_F(Caps, APaperListThatEndsEarlyAnswersWhatWasFilled) {
  // A paper option that links to the custom paper record with a value that
  // names no custom slot: the list ends there, after the seven model papers.
  std::string source = WithRecords(tarn::testing::SampleModelSource(),
                                   "record option @o_slotless\n"
                                   "  name  \"No slot\"\n"
                                   "  link  @p_custom\n"
                                   "  value i16 270\n"
                                   "end\n");
  UseModel(Replace(source, "@o_dl @o_user", "@o_dl @o_slotless @o_user"));
  EXPECT_EQ(Ask(DC_PAPERS), 31);  // the count walks the options only
  EXPECT_EQ(Words(DC_PAPERS), (std::vector<WORD>{1, 5, 7, 8, 9, 11, 27}));
  EXPECT_EQ(Sizes().size(), 7u);
  EXPECT_EQ(Names(DC_PAPERNAMES, kCapPaperNameChars).size(), 7u);
  EXPECT_EQ(Ask(DC_MINEXTENT), Extent(2100, 1100));  // A5's length, the envelope's width

  std::vector<CapPaperEntry> entries(31);
  EXPECT_EQ(cap_EnumPapers(printer_, devmode_.data(), printerData_.data(), model_, nullptr, FALSE), 31);
  EXPECT_EQ(cap_EnumPapers(printer_, devmode_.data(), printerData_.data(), model_, entries.data(), FALSE), 7);
}

TEST_F(Caps, WithoutTheResourceFileNoPaperListIsFilled) {
  // The resource file is let go and leaves the driver folder.
  for (std::uint32_t n = utl_ResourceFileRefCount(); n > 0; --n) utl_ReleaseResourceFile();
  ASSERT_TRUE(std::filesystem::remove(driver_.Dir() + "/tarnres.jrq"));
  ASSERT_EQ(utl_GetResourceModule(), nullptr);
  EXPECT_EQ(Ask(DC_PAPERS), 30);  // the count needs no texts
  for (WORD index : {DC_PAPERS, DC_PAPERSIZE, DC_PAPERNAMES}) {
    std::vector<WORD> buffer(30 * kCapPaperNameChars, kFill);
    EXPECT_EQ(Ask(index, kCapAllInputs, buffer.data()), -1) << index;
    EXPECT_EQ(buffer, std::vector<WORD>(30 * kCapPaperNameChars, kFill)) << index;
  }
}

// --- the paper catalogue ---------------------------------------------------------------

class CapsCatalog : public Caps {
 protected:
  void SetUp() override {
    Caps::SetUp();
    ASSERT_TRUE(driver_.Write("VTQ8FAM.cfg", "[DME,1]\nformdb.mode=1\n"));
    // The catalogue needs a spooler form for each custom paper slot's record.
    customForms_ = AddSlotForms(210000, 297000);
    ddd_CloseContext(model_);
    model_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str());
    ASSERT_NE(model_, nullptr);
    Set(5201, 1, 1);
  }
  std::vector<WORD> customForms_;
};

TEST_F(CapsCatalog, PapersComeFromTheCatalogue) {
  // The seven model papers, the user-defined size when setting 5200 asks
  // for it, the custom paper's form, the model's Tabloid and the papers of
  // the series (B4, B5, 8.5 x 13 in: the built-in forms 12-14), then the
  // spooler forms that fit: Letter Small, Statement, A4 Small, Quarto,
  // 10x14, 11x17, Note and Envelopes #9, #10 and #11 (as their form
  // numbers), up to the model's capacity.
  constexpr WORD kTabloid = 3;
  const std::vector<WORD> forms{2, 6, 10, 15, 16, 17, 18, 19, 20, 21};
  for (std::int64_t setting5200 : {0, 1}) {
    Set(5200, 1, setting5200);
    std::vector<WORD> codes{1, 5, 7, 8, 9, 11, 27};
    if (setting5200) codes.push_back(256);
    codes.insert(codes.end(), customForms_.begin(), customForms_.end());
    codes.insert(codes.end(), {kTabloid, 12, 13, 14});
    codes.insert(codes.end(), forms.begin(), forms.end());
    EXPECT_EQ(Ask(DC_PAPERS), static_cast<LONG>(codes.size()));
    EXPECT_EQ(Words(DC_PAPERS), codes) << setting5200;
    const auto names = Names(DC_PAPERNAMES, kCapPaperNameChars);
    ASSERT_EQ(names.size(), codes.size());
    EXPECT_EQ(names.back(), "Envelope #11");
    EXPECT_EQ(names[7], setting5200 ? "User-defined size" : "Custom Paper 1");
    // The media list is the model's own.
    EXPECT_EQ(Ask(DC_MEDIAREADY), 31);
  }
  // Smallest: A5's length and the width of Envelope #9 (98.4 mm); largest:
  // Tabloid's length (431.8 mm, the model's paper 3) and A3's width.
  EXPECT_EQ(Ask(DC_MINEXTENT), Extent(2100, 984));
  EXPECT_EQ(Ask(DC_MAXEXTENT), Extent(4318, 2970));
}

TEST_F(CapsCatalog, UserDefinedSizeInTheCatalogue) {
  Set(5200, 1, 1);
  constexpr std::size_t kUserEntry = 7;
  EXPECT_EQ(Sizes()[kUserEntry], std::make_pair(2100, 2970));  // the model's default paper
  Set(8, 2, 256);
  Set(10, 2, 1500);
  Set(9, 2, 2500);
  EXPECT_EQ(Sizes()[kUserEntry], std::make_pair(1500, 2500));
}

}  // namespace
}  // namespace dmtest
