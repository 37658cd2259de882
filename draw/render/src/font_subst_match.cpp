// The search for a resident font to print a TrueType font with: first the
// printer's font substitution table (face name to device face name), then,
// when the table has no entry, a scored best match over every resident font
// that knows the built-in groups of look-alike faces. Scores are per entry
// of the PDEV's match list; the first entry holding the best score wins.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tarndevmode/device_blocks.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnplat.h"
#include "tarnrender/device_fonts.h"

namespace {

using Scores = std::vector<int>;

// Score steps.
constexpr int kTableNameScore = 2;
constexpr int kCharSetScore = 16;
constexpr int kSameFaceScore = 4;
constexpr int kGroupFaceScore = 2;
constexpr int kOtherFaceScore = 1;
constexpr int kPitchScore = 16;
constexpr int kFamilyScore = 8;
constexpr int kFamilyHintScore = 4;
// Style score: the italic states and the weights.
constexpr int kStyleSameSlant = 57;
constexpr int kStyleItalicForUpright = 45;
constexpr int kStyleUprightForItalic = 0;
constexpr int kStyleNotLighter = 30;
constexpr int kStyleBase = 10;
constexpr int kWeightStep = 100;

// Character sets from 3 on are national sets: only the same set will do.
constexpr std::uint8_t kFirstNationalCharSet = 3;
// Pitch and family.
constexpr std::uint8_t kEntryVariablePitchBit = 0x01;  // a record's byte: low nibble 0 is fixed pitch
constexpr std::uint8_t kPitchMask = 0x03;
constexpr std::uint8_t kFixedPitch = 1;
constexpr std::uint8_t kVariablePitch = 2;
constexpr std::uint8_t kFamilyMask = 0xF0;
constexpr std::uint8_t kFamilyRoman = 0x10;
constexpr std::uint8_t kFamilySwiss = 0x20;
constexpr std::uint8_t kFamilyModern = 0x30;
constexpr WCHAR kVerticalMark = u'@';

// Swiss faces that resemble a Roman or a Modern resident font more than a Swiss one.
constexpr const char16_t* kSwissLikeRoman[] = {u"Century", u"Century Gothic", u"Colonna MT", u"Footlight MT Light",
                                               u"Garamond"};
constexpr const char16_t* kSwissLikeModern[] = {u"Arial", u"Arial Black", u"Arial Narrow", u"Arial Rounded MT Bold",
                                                u"Kino MT"};

bool EqualNoCase(std::u16string_view a, std::u16string_view b) { return tarn_SameNoCase(a, b, TarnCaseRule::kAscii); }

// Case-insensitive comparison over the shorter of the two names.
bool PrefixEqualNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  return EqualNoCase(a.substr(0, n), b.substr(0, n));
}

bool IsVertical(std::u16string_view name) { return !name.empty() && name.front() == kVerticalMark; }

// A name inside an IFIMETRICS at `offset`; empty when it lies outside the block.
std::u16string_view NameIn(const IFIMETRICS* ifi, PTRDIFF offset) {
  if (ifi == nullptr || offset <= 0 || static_cast<ULONG>(offset) >= ifi->cjThis) return {};
  const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const std::uint8_t*>(ifi) + offset);
  const std::size_t most = (ifi->cjThis - static_cast<ULONG>(offset)) / sizeof(WCHAR);
  std::size_t n = 0;
  while (n < most && name[n] != 0) ++n;
  return n < most ? std::u16string_view(name, n) : std::u16string_view{};
}

std::u16string_view FaceOf(const IFIMETRICS* ifi) { return ifi ? NameIn(ifi, ifi->dpwszFaceName) : std::u16string_view{}; }

// The printer font the table names for a TrueType font: the table names a
// family (every style prints with its substitute), else, for a table
// stored when the list named each style, the style by its full name or by
// the family and style the list joined ("DejaVu Sans Book").
const WCHAR* TableEntryFor(const WCHAR* table, const IFIMETRICS* ifi, std::u16string_view face) {
  const std::u16string family(NameIn(ifi, ifi->dpwszFamilyName));
  if (!family.empty())
    if (const WCHAR* found = pd_FindFontSubEntry(table, family.c_str())) return found;
  if (const WCHAR* found = pd_FindFontSubEntry(table, std::u16string(face).c_str())) return found;
  const std::u16string_view style = NameIn(ifi, ifi->dpwszStyleName);
  if (family.empty() || style.empty() || EqualNoCase(style, u"Regular")) return nullptr;
  return pd_FindFontSubEntry(table, (family + u" " + std::u16string(style)).c_str());
}

int Best(const Scores& s) { return s.empty() ? 0 : *std::max_element(s.begin(), s.end()); }

// Adds `score(i)` to every entry holding the best score; whether any gained.
template <typename F>
bool ScoreBest(Scores* s, F score) {
  const int best = Best(*s);
  bool gained = false;
  for (std::size_t i = 0; i < s->size(); ++i) {
    if ((*s)[i] != best) continue;
    const int add = score(static_cast<std::uint32_t>(i));
    (*s)[i] += add;
    gained = gained || add != 0;
  }
  return gained;
}

std::uint32_t FirstBest(const Scores& s) {
  return static_cast<std::uint32_t>(std::max_element(s.begin(), s.end()) - s.begin());
}

bool FontIsItalic(const FONTOBJ* font, const IFIMETRICS* ifi) {
  return (font->flFontType & FO_SIM_ITALIC) != 0 || (ifi->fsSelection & FM_SEL_ITALIC) != 0;
}

int StyleScore(const DeviceFontMatch& e, bool fontItalic, int fontWeight) {
  const bool entryItalic = e.italic != 0;
  int c = entryItalic == fontItalic ? kStyleSameSlant : fontItalic ? kStyleItalicForUpright : kStyleUprightForItalic;
  if (fontWeight >= e.weight) c += kStyleNotLighter;
  return c - std::abs(fontWeight - static_cast<int>(e.weight)) / kWeightStep + kStyleBase;
}

void ScoreStyle(Scores* s, const DeviceFontMatch* m, const FONTOBJ* font, const IFIMETRICS* ifi) {
  const bool italic = FontIsItalic(font, ifi);
  ScoreBest(s, [&](std::uint32_t i) { return StyleScore(m[i], italic, ifi->usWinWeight); });
}

// The group of the current look-alike list that holds the face; -1 for none.
int GroupOf(std::u16string_view face) {
  const int groups = txt_GetFontSubstRowCount();
  for (int g = 0; g < groups; ++g)
    for (int n = 0; const WCHAR* name = txt_GetFontSubstName(g, n); ++n)
      if (PrefixEqualNoCase(face, name)) return g;
  return -1;
}

bool InGroup(int group, std::u16string_view name) {
  if (group < 0) return false;
  for (int n = 0; const WCHAR* member = txt_GetFontSubstName(group, n); ++n)
    if (PrefixEqualNoCase(name, member)) return true;
  return false;
}

void ScoreFaceGroup(Scores* s, const DeviceFontMatch* m, std::u16string_view face) {
  const int group = GroupOf(face);
  for (std::size_t i = 0; i < s->size(); ++i) {
    const std::u16string_view entry(m[i].faceName);
    if (entry.empty() || face.empty() || IsVertical(entry) != IsVertical(face)) continue;
    if (EqualNoCase(entry, face)) (*s)[i] += kSameFaceScore;
    else if (InGroup(group, entry)) (*s)[i] += kGroupFaceScore;
    else (*s)[i] += kOtherFaceScore;
  }
}

bool OneOf(std::u16string_view face, const char16_t* const* names, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (EqualNoCase(face, names[i])) return true;
  return false;
}

void ScoreFamily(Scores* s, const DeviceFontMatch* m, const IFIMETRICS* ifi, std::u16string_view face) {
  const std::uint8_t pitch = ifi->jWinPitchAndFamily & kPitchMask;
  const std::uint8_t family = ifi->jWinPitchAndFamily & kFamilyMask;
  const bool likeRoman = OneOf(face, kSwissLikeRoman, std::size(kSwissLikeRoman));
  const bool likeModern = OneOf(face, kSwissLikeModern, std::size(kSwissLikeModern));
  ScoreBest(s, [&](std::uint32_t i) {
    const DeviceFontMatch& e = m[i];
    int add = 0;
    const bool entryVariable = (e.pitchAndFamily & kEntryVariablePitchBit) != 0;
    if ((entryVariable && pitch == kVariablePitch) || (!entryVariable && pitch == kFixedPitch)) add += kPitchScore;
    const std::uint8_t entryFamily = e.pitchAndFamily & kFamilyMask;
    if (entryFamily == family) add += kFamilyScore;
    if (family == kFamilySwiss && ((entryFamily == kFamilyRoman && likeRoman) ||
                                   (entryFamily == kFamilyModern && likeModern)))
      add += kFamilyHintScore;
    return add;
  });
}

}  // namespace

int txt_MatchSubstitutionTable(DriverPdev* pdev, const WCHAR* face, FONTOBJ* font, std::uint32_t* index) {
  std::uint32_t count = 0;
  const DeviceFontMatch* m = txt_DeviceFontMatches(pdev, &count);
  const IFIMETRICS* ifi = font != nullptr ? FONTOBJ_pifi(font) : nullptr;
  if (pdev == nullptr || face == nullptr || font == nullptr || index == nullptr || m == nullptr || ifi == nullptr)
    return tarnrender::kSubstMissingInput;
  if (*face == 0) return tarnrender::kSubstNoEntry;
  if (pdev->fontSubTable == nullptr) pdev->fontSubTable = pd_GetFontSubTable(pdev->printerHandle, pdev->dddContext);
  if (pdev->fontSubTable == nullptr) return tarnrender::kSubstMissingInput;
  const WCHAR* deviceFace = TableEntryFor(pdev->fontSubTable, ifi, face);
  if (deviceFace == nullptr) return tarnrender::kSubstNoEntry;

  Scores s(count, 0);
  bool named = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (std::u16string_view(m[i].faceName) != deviceFace) continue;
    s[i] += kTableNameScore;
    named = true;
  }
  if (!named) return tarnrender::kSubstNoEntry;
  const std::uint8_t fontSet = ifi->jWinCharSet;
  const bool charSetFits = ScoreBest(&s, [&](std::uint32_t i) {
    const std::uint8_t set = m[i].charSet;
    const bool both = (set < kFirstNationalCharSet && fontSet < kFirstNationalCharSet) ||
                      (set >= kFirstNationalCharSet && set == fontSet);
    return both ? kCharSetScore : 0;
  });
  if (!charSetFits) return tarnrender::kSubstNoEntry;
  ScoreStyle(&s, m, font, ifi);
  *index = FirstBest(s);
  return tarnrender::kSubstChosen;
}

int txt_BestDeviceFontMatch(DriverPdev* pdev, FONTOBJ* font, std::uint32_t* index) {
  std::uint32_t count = 0;
  const DeviceFontMatch* m = txt_DeviceFontMatches(pdev, &count);
  if (pdev == nullptr || font == nullptr || index == nullptr || m == nullptr) return tarnrender::kSubstMissingInput;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr) return tarnrender::kSubstNoMetrics;
  const std::u16string_view face = FaceOf(ifi);

  Scores s(count, 0);
  for (std::uint32_t i = 0; i < count; ++i)
    if (m[i].charSet == ifi->jWinCharSet) s[i] += kCharSetScore;
  bool nameDecided = false;
  if (!face.empty()) {
    const int before = Best(s);
    ScoreFaceGroup(&s, m, face);
    nameDecided = Best(s) > before + 1;
  }
  if (!nameDecided) ScoreFamily(&s, m, ifi, face);
  ScoreStyle(&s, m, font, ifi);
  *index = FirstBest(s);
  return tarnrender::kSubstChosen;
}

int txt_FindSubstituteDeviceFont(DriverPdev* pdev, FONTOBJ* font, std::uint32_t* index) {
  if (pdev == nullptr || font == nullptr || index == nullptr) return -1;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr) return -1;
  *index = tarnrender::kNoSubstitute;
  if (txt_DeviceFontMatches(pdev, nullptr) == nullptr || (font->flFontType & FO_TYPE_TRUETYPE) == 0) return 0;

  const std::u16string face(FaceOf(ifi));
  const std::int32_t mode = gd_GetSettingInt(pdev, tarndraw::fid::kTrueTypeMode);
  // A substitution mode of no known kind substitutes nothing: the run is
  // downloaded as without substitution, never lost.
  if (mode != tarndraw::fid::kTrueTypeSubstTableOnly && mode != tarndraw::fid::kTrueTypeSubstTableOrBest) return 0;
  std::uint32_t chosen = 0;
  const int table = txt_MatchSubstitutionTable(pdev, face.c_str(), font, &chosen);
  if (table == tarnrender::kSubstChosen) {
    *index = chosen;
    return 0;
  }
  if (table != tarnrender::kSubstNoEntry) return -1;
  if (mode == tarndraw::fid::kTrueTypeSubstTableOnly) return 0;
  if (txt_BestDeviceFontMatch(pdev, font, &chosen) != tarnrender::kSubstChosen) return -1;
  *index = chosen;
  return 0;
}
