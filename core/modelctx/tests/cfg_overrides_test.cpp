/*
 * Checks how a printer's configuration text becomes a set of setting overrides, and how that set
 * is looked up, mapped and written into settings. Many tests write the text, open a context on the
 * sample printer and read the overrides pointer the context then carries, which is null when no
 * usable section exists. OverrideValue and Flags turn lookups into plain numbers for the
 * table-driven cases. Other tests call the section, key and value-word functions directly, and the
 * last ones apply overrides to Settings buffers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ctx_fixture.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"

using namespace ctxtest;
using tarncore::FidValueHolder;

namespace {

class CfgOverrides : public ModelPrinter {
 protected:
  // Opens the context of the sample printer with the given configuration text.
  DddContext* OpenWith(const std::string& cfg) {
    // The file has to exist before the context opens: overrides are taken up during the open, and
    // a context opened without a file has none.
    WriteCfg(cfg);
    return ddd_OpenContext(Open());
  }
};

// The name is that of the sample model with its blanks as underscores. The header ends in CRLF and
// the lines in LF, so the tests using it also cover mixed line ends.
std::string Section(const std::string& lines) { return "[Venspar_TQ820_d]\r\n" + lines; }

// The mapped value of an override as a 32-bit setting would receive it, or -1.
std::int32_t OverrideValue(const CfgOverrideSet* set, std::uint16_t id, std::uint16_t type = 1) {
  FidValueHolder h;
  h.SetRaw(0xEEEEEEEEull);
  if (!cfg_GetOverrideValue(id, set, &h, type)) {
    EXPECT_EQ(h.Raw(), 0xEEEEEEEEull) << "holder must stay unchanged";
    return -1;
  }
  return static_cast<std::int32_t>(h.Low32());
}

std::int16_t Flags(const CfgOverrideSet* set, std::uint16_t id) {
  std::int16_t f = -1;
  return cfg_GetOverrideFlags(id, set, &f) ? f : 0;
}

}  // namespace

TEST_F(CfgOverrides, SectionIsNamedFromTheModelNameWithoutRegardToCase) {
  // A 0 in [default] would map to 1, so the expected 2 proves that the model's own section was
  // chosen even though it stands second.
  ContextHolder c(OpenWith("[default]\nduplex.enforced=0\n[VENSPAR_tq820_D]\nduplex.enforced=1\n"));
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(c->overrides);
  EXPECT_EQ(OverrideValue(c->overrides, 16), 2);  // configuration 1 means long edge (2)
  EXPECT_EQ(cfg_IsSettingEnforced(16, c->overrides), 1);
}

TEST_F(CfgOverrides, DefaultSectionServesModelsWithoutOwnSection) {
  ContextHolder c(OpenWith("[Other_Model]\nduplex.enforced=2\n[default]\nduplex.enforced=0\n"));
  ASSERT_TRUE(c.get() && c->overrides);
  EXPECT_EQ(OverrideValue(c->overrides, 16), 1);
}

TEST_F(CfgOverrides, SectionSelection) {
  WriteDriverFile("sel.ini", "[ab_12_x_y]\nk=1\n[default]\nk=2\n");
  const std::u16string path = std::u16string(kDriverDirWin) + u"\\sel.ini";
  // Hyphen, blank and slash each become an underscore, giving AB_12_X_Y, which matches [ab_12_x_y]
  // without regard to case. The result keeps the spelling of the model name, not of the file, and
  // the caller frees it.
  WCHAR* s = ini_SelectSection(path.c_str(), u"AB-12 X/Y");
  EXPECT_EQ(ToUtf8(s), "AB_12_X_Y");
  std::free(s);
  s = ini_SelectSection(path.c_str(), u"AB-13");
  EXPECT_EQ(ToUtf8(s), "default");
  std::free(s);
  EXPECT_EQ(ini_SelectSection(u"C:\\nowhere\\x.ini", u"AB"), nullptr);
  WriteDriverFile("empty.ini", "");
  EXPECT_EQ(ini_SelectSection((std::u16string(kDriverDirWin) + u"\\empty.ini").c_str(), u"AB"), nullptr);
}

struct OverrideCase {
  const char* name;
  const char* lines;
  std::uint16_t id;
  // Bits added up: 1 default, 2 enforced, 4 hide, 8 dimout, 16 show. A default with show is 17, a
  // default with hide 5.
  std::int16_t flags;   // 0: no entry
  std::int32_t value;   // mapped; -1 none
};

void PrintTo(const OverrideCase& k, std::ostream* os) { *os << k.name; }

class OverrideCases : public CfgOverrides, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(OverrideCases, FlagsAndMappedValue) {
  const OverrideCase& k = GetParam();
  ContextHolder c(OpenWith(Section(k.lines)));
  ASSERT_TRUE(c.get());
  ASSERT_TRUE(c->overrides) << k.name;
  EXPECT_EQ(Flags(c->overrides, k.id), k.flags) << k.name;
  EXPECT_EQ(OverrideValue(c->overrides, k.id), k.value) << k.name;
  EXPECT_EQ(cfg_IsSettingEnforced(k.id, c->overrides), (k.flags & kCfgEnforced) ? 1 : 0) << k.name;
}

// An enforced value replaces a default for the same setting, so the second row gives flags 2, not
// 3. Values are parsed first and mapped after: staple 9 becomes 10, font_subst 0 becomes 2, and
// purple parses as 0, which ColorMode maps to 0. A value without a pair, such as JobType 7, keeps
// its flags but yields no value. MONOCOLOR_PRINT beats the section's own ColorMode line: enforced
// color would give 2, the option gives 1.
INSTANTIATE_TEST_SUITE_P(
    Lines, OverrideCases,
    ::testing::Values(
        OverrideCase{"enforced duplex", "duplex.enforced=1\n", 16, 2, 2},
        OverrideCase{"enforced beats default", "ColorMode.default=gray\nColorMode.enforced=color\n", 270, 2, 2},
        OverrideCase{"display only", "staple.display=dimout\n", 320, 8, -1},
        OverrideCase{"no pair for the value", "JobType.enforced=7\n", 334, 2, -1},
        OverrideCase{"leading digits", "punch.default=3x\n", 341, 1, 3},
        OverrideCase{"unparsable value counts as 0", "ColorMode.enforced=purple\n", 270, 2, 0},
        OverrideCase{"default and show", "ColorMode.default=auto_color\nColorMode.display=show\n", 270, 17, 0},
        OverrideCase{"hide", "banner.display=hide\nbanner.default=2\n", 332, 5, 2},
        OverrideCase{"other display value adds nothing", "banner.display=7\nbanner.default=1\n", 332, 1, 1},
        OverrideCase{"words are case-insensitive", "COLORMODE.DEFAULT=GRAY\n", 270, 1, 1},
        OverrideCase{"reversed pairs", "font_subst.default=0\n", 292, 1, 2},
        OverrideCase{"staple 9 and 10 swap", "staple.enforced=9\n", 320, 2, 10},
        OverrideCase{"finisher word", "Option_Finisher.default=FinisherA\n", 4359, 1, 10},
        OverrideCase{"empty value is no key", "duplex.enforced=\n", 16, 0, -1},
        OverrideCase{"first line wins", "punch.default=2\npunch.default=4\n", 341, 1, 2},
        OverrideCase{"monocolor forces gray", "MONOCOLOR_PRINT=1\nColorMode.enforced=color\n", 270, 10, 1},
        OverrideCase{"monocolor as a word", "MONOCOLOR_PRINT=on\nColorMode.default=color\n", 270, 10, 1},
        OverrideCase{"monocolor also clears 4129", "MONOCOLOR_PRINT=1\n", 4129, 2, 0},
        OverrideCase{"monocolor 2 does nothing", "MONOCOLOR_PRINT=2\nColorMode.enforced=color\n", 270, 2, 2},
        OverrideCase{"secure print", "SECURE_PRINT=true\n", 334, 2, 1},
        OverrideCase{"special", "USE_SPECIAL1=1\n", 5153, 18, 1}),
    [](const ::testing::TestParamInfo<OverrideCase>& i) {
      std::string n;
      // GoogleTest takes only letters, digits and underscores in these names, and each must be
      // unique in the suite: "staple 9 and 10 swap" becomes staple_9_and_10_swap. The cast matters
      // because isalnum is undefined for negative values other than EOF.
      for (const char* p = i.param.name; *p; ++p) n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
      return n;
    });

TEST_F(CfgOverrides, EntriesAndOptionsStandInReverseTableOrder) {
  ContextHolder c(OpenWith(Section("Special1.default=1\nduplex.default=0\nOption_Finisher.display=show\n"
                                   "LOG=1\nUSE_SPECIAL1=0\nSECURE_PRINT=maybe\n")));
  ASSERT_TRUE(c.get() && c->overrides);
  const CfgOverrideSet* s = c->overrides;
  ASSERT_EQ(s->entryCount, 3);
  EXPECT_EQ(s->entries[0].functionId, 4359);
  EXPECT_EQ(s->entries[0].flags, kCfgShow);
  EXPECT_EQ(s->entries[1].functionId, 16);
  EXPECT_EQ(s->entries[2].functionId, 5153);
  ASSERT_EQ(s->optionCount, 2);  // an option whose value does not parse is left out
  EXPECT_EQ(s->options[0].option, kCfgOptionLog);
  EXPECT_EQ(s->options[1].option, kCfgOptionUseSpecial1);
  // A zero is a valid value and keeps its option, unlike maybe, which does not parse and drops
  // SECURE_PRINT.
  EXPECT_EQ(s->options[1].value, 0);
}

TEST_F(CfgOverrides, MissingOrEmptyConfigurationLeavesNoOverrides) {
  {
    ContextHolder c(ddd_OpenContext(Open()));  // no file at all
    ASSERT_TRUE(c.get());
    EXPECT_EQ(c->overrides, nullptr);
    EXPECT_EQ(c->formDb, nullptr);
  }
  {
    ContextHolder c(OpenWith(""));
    ASSERT_TRUE(c.get());
    EXPECT_EQ(c->overrides, nullptr);
  }
  {
    ContextHolder c(OpenWith("[Another]\nduplex.enforced=1\n"));  // neither the model's section nor [default]
    ASSERT_TRUE(c.get());
    EXPECT_EQ(c->overrides, nullptr);
    // Callers may pass the null set straight on; it counts as nothing enforced.
    EXPECT_EQ(cfg_IsSettingEnforced(16, c->overrides), 0);
  }
}

TEST_F(CfgOverrides, ConfigurationPathComesFromTheHeaderName) {
  ContextHolder c(ddd_OpenContext(Open()));
  ASSERT_TRUE(c.get());
  // No configuration was written here, so the path is put together without the file having to
  // exist. Its base name is that of the shared file in the header, VTQ8FAM, with the extension
  // .cfg.
  WCHAR* path = cfg_GetModelCfgPath(c.get());
  EXPECT_EQ(ToUtf8(path), ToUtf8(kDriverDirWin) + "\\VTQ8FAM.cfg");
  std::free(path);
  EXPECT_EQ(cfg_GetModelCfgPath(nullptr), nullptr);
}

TEST_F(CfgOverrides, ModelWithoutSharedFileHasNoConfiguration) {
  CopyToDriverDir(std::string(TARN_MODEL_DIR) + "/VTQ820NS.DDD", "VTQ820NS.DDD");
  InstallPrinter(u"Solo", u"Solo driver", u"VTQ820NS.DDD");
  ContextHolder c(ddd_OpenContext(Open(u"Solo")));
  ASSERT_TRUE(c.get());
  EXPECT_EQ(cfg_GetModelCfgPath(c.get()), nullptr);
  EXPECT_EQ(c->overrides, nullptr);
}

TEST_F(CfgOverrides, HeaderNameThatLeavesTheDriverFolderIsRefused) {
  // A model whose second-file name carries a folder part must not make the
  // driver read a configuration file from elsewhere.
  CompileModel(SampleSource(), "VTQEVIL.DDD", "..\\VTQ8FAM.DDD");
  // Only the primary file is loaded, so the path function is checked on the header name alone,
  // without going through ddd_OpenContext.
  auto* c = new DddContext;
  const std::u16string path = std::u16string(kDriverDirWin) + u"\\VTQEVIL.DDD";
  ASSERT_EQ(ddd_LoadFile(path.c_str(), &c->primary, nullptr), 0);
  WCHAR* cfg = cfg_GetModelCfgPath(c);
  EXPECT_EQ(cfg, nullptr) << ToUtf8(cfg);
  std::free(cfg);
  ddd_CloseContext(c);
}

TEST_F(CfgOverrides, CommentOfTheModelSection) {
  WriteCfg("[default]\nCOMMENT=Site default\n[venspar_tq820_d]\nCOMMENT=Fourth floor, managed by IT\n");
  const std::u16string path = std::u16string(kDriverDirWin) + u"\\VTQ8FAM.cfg";
  WCHAR* text = cfg_GetModelComment(u"Venspar TQ820 d", path.c_str());
  EXPECT_EQ(ToUtf8(text), "Fourth floor, managed by IT");
  std::free(text);
  text = cfg_GetModelComment(u"Other", path.c_str());
  EXPECT_EQ(ToUtf8(text), "Site default");
  std::free(text);
  WriteCfg("[default]\nCOMMENT=\n");
  EXPECT_EQ(cfg_GetModelComment(u"Other", path.c_str()), nullptr);
}

TEST_F(CfgOverrides, KeyMatchingRules) {
  // NUL-separated lines as the section reader gives them.
  const std::u16string value32(32, u'v');
  const std::u16string value33 = value32 + u"w";
  const std::u16string key46(45, u'k');  // 45 characters, "=" makes 46
  const std::u16string key47(46, u'k');  // 46 characters, "=" makes 47
  std::u16string section;
  for (const std::u16string& line :
       {std::u16string(u"dup="), std::u16string(u"DUP=first"), std::u16string(u"dup=second"), u"a=" + value32,
        u"b=" + value33, key46 + u"=x", key47 + u"=y"}) {
    section += line;
    section.push_back(0);
  }
  section.push_back(0);
  WCHAR out[kIniMaxValueChars + 1];
  ASSERT_EQ(ini_FindKeyValue(section.c_str(), u"dup=", out), 1);
  EXPECT_EQ(ToUtf8(out), "first");  // an empty value never matches; the first match wins
  ASSERT_EQ(ini_FindKeyValue(section.c_str(), u"a=", out), 1);
  EXPECT_EQ(std::u16string(out), value32);
  // A value of 32 characters comes back whole, but one of 33 is cut to its first 31.
  ASSERT_EQ(ini_FindKeyValue(section.c_str(), u"b=", out), 1);
  EXPECT_EQ(std::u16string(out), value33.substr(0, 31));
  EXPECT_EQ(ini_FindKeyValue(section.c_str(), (key46 + u"=").c_str(), out), 1);
  // The key limit counts the equals sign: 46 characters are found, 47 are not, although the line
  // is there.
  EXPECT_EQ(ini_FindKeyValue(section.c_str(), (key47 + u"=").c_str(), out), 0);
  EXPECT_EQ(ini_FindKeyValue(section.c_str(), u"missing=", out), 0);

  WCHAR* nth = nullptr;
  EXPECT_EQ(ini_FindNthKey(1, 0, section.c_str(), u"dup=", &nth), 2);
  EXPECT_EQ(ToUtf8(nth), "first");
  EXPECT_EQ(ini_FindNthKey(1, 0, section.c_str(), u"dup=", &nth), 0);  // out already set
  std::free(nth);
  // The pointer must be null again before the next search, because a call with it already set
  // returns 0.
  nth = nullptr;
  EXPECT_EQ(ini_FindNthKey(1, 1, section.c_str(), u"dup=", &nth), 3);
  EXPECT_EQ(ToUtf8(nth), "second");
  std::free(nth);
  nth = nullptr;
  EXPECT_EQ(ini_FindNthKey(4, 0, section.c_str(), u"dup=", &nth), 0);
  EXPECT_EQ(ini_FindNthKey(1, 0, section.c_str(), u"b=", &nth), 5);
  EXPECT_EQ(std::u16string(nth), value33);  // not cut
  std::free(nth);
}

TEST_F(CfgOverrides, ValueWords) {
  std::int32_t v = -1;
  EXPECT_EQ(ini_ParseValueWord(kCfgValueWordTable, kCfgValueWordCount, u"Secure_Print", &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ini_ParseValueWord(kCfgValueWordTable, kCfgValueWordCount, u"ab13in14in_series", &v), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(ini_ParseValueWord(kCfgValueWordTable, kCfgValueWordCount, u"42abc", &v), 1);
  EXPECT_EQ(v, 42);
  // A failed parse also resets the output: v goes from 42 to 0 here. A minus sign is no digit, so
  // -1 fails as well.
  EXPECT_EQ(ini_ParseValueWord(kCfgValueWordTable, kCfgValueWordCount, u"x42", &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ini_ParseValueWord(kCfgValueWordTable, kCfgValueWordCount, u"-1", &v), 0);
}

TEST_F(CfgOverrides, MapValueWordModes) {
  std::int32_t out = -1;
  // With first argument 0 a default value is mapped, here 2 to 3; with 1 the default is refused
  // and an enforced 0 maps to 1; with 2 even the enforced value is refused. A display flag such as
  // kCfgShow carries no value to map.
  EXPECT_EQ(cfg_MapValueWord(0, 16, kCfgDefault, 2, &out), 1);
  EXPECT_EQ(out, 3);
  EXPECT_EQ(cfg_MapValueWord(1, 16, kCfgDefault, 2, &out), 0);
  EXPECT_EQ(cfg_MapValueWord(1, 16, kCfgEnforced, 0, &out), 1);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(cfg_MapValueWord(2, 16, kCfgEnforced, 0, &out), 0);
  EXPECT_EQ(cfg_MapValueWord(0, 16, kCfgShow, 0, &out), 0);
  EXPECT_EQ(cfg_MapValueWord(0, 12, kCfgEnforced, 0, &out), 0);  // no map row
  int n = -1;
  EXPECT_EQ(cfg_GetOptionEntries(kCfgOptionLog, &n), nullptr);
  EXPECT_EQ(n, 0);
  const CfgOptionEntry* e = cfg_GetOptionEntries(kCfgOptionMonocolorPrint, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(e[0].functionId, 270);
  EXPECT_EQ(e[1].functionId, 4129);
}

TEST_F(CfgOverrides, ApplyWritesEnforcedValuesOnly) {
  ContextHolder c(OpenWith(Section("duplex.enforced=2\nColorMode.default=gray\nJobType.enforced=7\n"
                                   "staple.display=hide\nOption_HardDisk.enforced=off\nMONOCOLOR_PRINT=1\n")));
  ASSERT_TRUE(c.get() && c->overrides);
  // The presets differ from the values a write would leave, so both a write and a missing write
  // show: 16 goes from 1 to 3, 4099 and 4129 from 1 to 0, while 334 must keep its 2.
  Settings s;
  s.Set(16, 1);
  s.Set(334, 2);
  const std::int32_t staple = s.Get(320);
  s.Set(4099, 1);
  s.Set(4129, 1);
  EXPECT_EQ(cfg_ApplyOverrides(c->overrides, s.devmode.data(), s.printerData.data(), 1), 1);
  EXPECT_EQ(s.Get(16), 3);    // enforced, mapped 2 -> 3
  EXPECT_EQ(s.Get(334), 2);   // 7 has no pair: untouched
  EXPECT_EQ(s.Get(320), staple);  // display flags only: untouched
  EXPECT_EQ(s.Get(4099), 0);  // enforced off
  EXPECT_EQ(s.Get(270), 1);   // the option's entry, although the section only has a default
  EXPECT_EQ(s.Get(4129), 0);

  Settings d;
  EXPECT_EQ(cfg_ApplyOverrides(c->overrides, d.devmode.data(), d.printerData.data(), 0), 1);
  EXPECT_EQ(d.Get(16), 3);
  EXPECT_EQ(d.Get(270), 1);
  EXPECT_EQ(cfg_ApplyOverrides(nullptr, d.devmode.data(), d.printerData.data(), 1), 0);
}

TEST_F(CfgOverrides, TextAndFontSettingsAreNeverOverridden) {
  Settings s;
  EXPECT_EQ(cfg_ApplyOverrideValue(0x0103, 0x41, s.devmode.data(), s.printerData.data()), 0);  // document title
  EXPECT_EQ(s.devmode[224], 0);
  // The value is taken as already mapped: 2 is stored as 2, whereas a configuration line with 2
  // would give 3.
  EXPECT_EQ(cfg_ApplyOverrideValue(16, 2, s.devmode.data(), s.printerData.data()), 1);
  EXPECT_EQ(s.Get(16), 2);

  ContextHolder c(OpenWith(Section("duplex.enforced=1\n")));
  ASSERT_TRUE(c.get() && c->overrides);
  // As type 6 the override is not delivered and the holder stays untouched; as type 3 it gives the
  // same 2 as the default type 1.
  EXPECT_EQ(OverrideValue(c->overrides, 16, 6), -1);
  EXPECT_EQ(OverrideValue(c->overrides, 16, 3), 2);
}
