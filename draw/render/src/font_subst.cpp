// The built-in lists of equivalent face names that the search for a device
// font substitute uses: each group names faces that look alike, so a font of
// one face may be printed with a resident font of another face of its group.
// The job reset chooses the list for the job; the list is process-wide and
// chosen and read under its lock slot.
#include "tarncore/core_base.h"
#include "tarnrender/render.h"

namespace {

// Each group ends with a null name.
constexpr const char16_t* kMincho[] = {u"QV リョービ 本明朝-L", u"平成明朝", u"ＭＳ 明朝", nullptr};
constexpr const char16_t* kMinchoVertical[] = {u"@QV リョービ 本明朝-L", u"@平成明朝", u"@ＭＳ 明朝", nullptr};
constexpr const char16_t* kGothic[] = {u"QV リョービ ゴシック-B", u"平成角ゴシック", u"ＭＳ ゴシック", nullptr};
constexpr const char16_t* kGothicVertical[] = {u"@QV リョービ ゴシック-B", u"@平成角ゴシック", u"@ＭＳ ゴシック",
                                               nullptr};
constexpr const char16_t* kArial[] = {u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", nullptr};
constexpr const char16_t* kCourierNew[] = {u"Courier New", u"CS Courier", u"Courier", nullptr};
constexpr const char16_t* kTimesNewRoman[] = {u"Times New Roman", u"CS Times Roman",  u"Tms Rmn", u"Times Roman",
                                              u"TimesRoman",      u"Times",           u"TmsRmn",  u"Varitimes",
                                              u"Dutch",           u"TimesNewRomanPS", nullptr};
constexpr const char16_t* kMinchoProportional[] = {u"QV リョービ P本明朝-L", u"ＭＳ Ｐ明朝", nullptr};
constexpr const char16_t* kMinchoProportionalVertical[] = {u"@QV リョービ P本明朝-L", u"@ＭＳ Ｐ明朝", nullptr};
constexpr const char16_t* kGothicProportional[] = {u"QV リョービ Pゴシック-B", u"ＭＳ Ｐゴシック", nullptr};
constexpr const char16_t* kGothicProportionalVertical[] = {u"@QV リョービ Pゴシック-B", u"@ＭＳ Ｐゴシック", nullptr};
constexpr const char16_t* kBookman[] = {u"Bookman Old Style", u"ITC Bookman", u"Bookman", nullptr};
constexpr const char16_t* kCentury[] = {u"Century", u"Classic", nullptr};
constexpr const char16_t* kCenturySchoolbook[] = {u"Century Schoolbook",   u"NewCenturySchlbk",
                                                  u"NewCenturySchoolBook", u"New Century SchoolBook",
                                                  u"CenturySchoolBook",    nullptr};
constexpr const char16_t* kBookAntiqua[] = {
    u"Book Antiqua", u"Modern", u"Bookman Antiqua", u"Zapf Calligraphic", u"ZapfCalligraphic", u"Paratino", nullptr};

constexpr const char16_t* const* kKind0[] = {kMincho, kMinchoVertical, kGothic,       kGothicVertical,
                                             kArial,  kCourierNew,     kTimesNewRoman};
constexpr const char16_t* const* kKind1[] = {
    kMincho,  kMinchoProportional, kMinchoVertical, kMinchoProportionalVertical,
    kGothic,  kGothicProportional, kGothicVertical, kGothicProportionalVertical,
    kArial,   kCourierNew,         kTimesNewRoman,  kBookman,
    kCentury, kCenturySchoolbook,  kBookAntiqua};
constexpr const char16_t* const* kKind2[] = {kArial, kCourierNew, kTimesNewRoman};

struct SubstList {
  const char16_t* const* const* groups;
  int count;
};
constexpr SubstList kLists[] = {
    {kKind0, static_cast<int>(sizeof kKind0 / sizeof kKind0[0])},
    {kKind1, static_cast<int>(sizeof kKind1 / sizeof kKind1[0])},
    {kKind2, static_cast<int>(sizeof kKind2 / sizeof kKind2[0])},
};
static_assert(sizeof kKind0 / sizeof kKind0[0] == 7 && sizeof kKind1 / sizeof kKind1[0] == 15 &&
              sizeof kKind2 / sizeof kKind2[0] == 3);

// The 15-group list serves until a list is chosen.
constexpr int kDefaultKind = 1;
int g_currentKind = kDefaultKind;

}  // namespace

int txt_SelectFontSubstSet(int kind) {
  if (kind < 0 || kind >= static_cast<int>(sizeof kLists / sizeof kLists[0])) return 0;
  tarncore::SlotLock lock(tarncore::kDrawSlotFontSubst);
  g_currentKind = kind;
  return 1;
}

int txt_GetFontSubstRowCount() {
  tarncore::SlotLock lock(tarncore::kDrawSlotFontSubst);
  return kLists[g_currentKind].count;
}

const WCHAR* txt_GetFontSubstName(int group, int index) {
  tarncore::SlotLock lock(tarncore::kDrawSlotFontSubst);
  const SubstList& list = kLists[g_currentKind];
  if (group < 0 || group >= list.count || index < 0) return nullptr;
  const char16_t* const* names = list.groups[group];
  for (int i = 0; names[i] != nullptr; ++i)
    if (i == index) return names[i];
  return nullptr;
}
