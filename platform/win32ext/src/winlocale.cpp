// Locale, UI language, OS version and user name answers from platform
// settings.
#include "tarnplat/winlocale.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "tarnplat/resource.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "tarnplat/test_switch.h"

namespace tarnplat {
namespace {

// One locale the platform knows. Texts are ASCII except where a separator
// is a no-break space, written as \u00A0.
struct LocaleRow {
  // The key FindRow matches on, whole and exact; the sort bits are zero in these rows.
  LCID lcid;
  const char16_t* iso639;
  const char16_t* iso3166;
  const char16_t* language;  // English name of the language
  const char16_t* country;   // English name of the country or region
  const char16_t* abbrev_language;
  const char16_t* abbrev_country;
  // Not always the number one dials: Canada has 2 here, although it shares dialling code 1 with
  // the United States.
  DWORD country_code;  // international dialling code, as the system gives it
  DWORD ansi_cp;
  // Returned for LOCALE_IDEFAULTCODEPAGE; the ANSI page has its own type,
  // LOCALE_IDEFAULTANSICODEPAGE.
  DWORD oem_cp;
  DWORD measure;  // 0 metric, 1 U.S.
  DWORD paper;    // 1 letter, 9 A4
  const char16_t* decimal;
  const char16_t* thousand;
  // Rows with a decimal comma use a semicolon here, so that a list of numbers can still be split.
  const char16_t* list;
};

// The only non-ASCII text in the table, so the one that GetLocaleInfoA really has to convert.
constexpr char16_t kNbsp[] = u"\u00A0";

// Row order matters: the first row of a language is what Resolve gives for that language without a
// country. 0x0009 becomes 0x0409 and 0x000A becomes 0x0C0A, so a new row placed ahead of these
// would change the default.
const LocaleRow kLocales[] = {
    {0x0409, u"en", u"US", u"English", u"United States", u"ENU", u"USA", 1, 1252, 437, 1, 1, u".", u",", u","},
    {0x0809, u"en", u"GB", u"English", u"United Kingdom", u"ENG", u"GBR", 44, 1252, 850, 0, 9, u".", u",", u","},
    {0x1009, u"en", u"CA", u"English", u"Canada", u"ENC", u"CAN", 2, 1252, 850, 0, 1, u".", u",", u","},
    {0x0C09, u"en", u"AU", u"English", u"Australia", u"ENA", u"AUS", 61, 1252, 850, 0, 9, u".", u",", u","},
    {0x1409, u"en", u"NZ", u"English", u"New Zealand", u"ENZ", u"NZL", 64, 1252, 850, 0, 9, u".", u",", u","},
    {0x1809, u"en", u"IE", u"English", u"Ireland", u"ENI", u"IRL", 353, 1252, 850, 0, 9, u".", u",", u","},
    {0x4009, u"en", u"IN", u"English", u"India", u"ENN", u"IND", 91, 1252, 437, 0, 9, u".", u",", u","},
    {0x1C09, u"en", u"ZA", u"English", u"South Africa", u"ENS", u"ZAF", 27, 1252, 437, 0, 9, u",", kNbsp, u";"},
    {0x3409, u"en", u"PH", u"English", u"Philippines", u"ENP", u"PHL", 63, 1252, 437, 1, 1, u".", u",", u","},
    {0x4809, u"en", u"SG", u"English", u"Singapore", u"ENE", u"SGP", 65, 1252, 437, 0, 9, u".", u",", u","},
    {0x0407, u"de", u"DE", u"German", u"Germany", u"DEU", u"DEU", 49, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0807, u"de", u"CH", u"German", u"Switzerland", u"DES", u"CHE", 41, 1252, 850, 0, 9, u".", u"'", u";"},
    {0x0C07, u"de", u"AT", u"German", u"Austria", u"DEA", u"AUT", 43, 1252, 850, 0, 9, u",", u".", u";"},
    {0x040C, u"fr", u"FR", u"French", u"France", u"FRA", u"FRA", 33, 1252, 850, 0, 9, u",", kNbsp, u";"},
    {0x080C, u"fr", u"BE", u"French", u"Belgium", u"FRB", u"BEL", 32, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0C0C, u"fr", u"CA", u"French", u"Canada", u"FRC", u"CAN", 2, 1252, 850, 0, 1, u",", kNbsp, u";"},
    {0x0410, u"it", u"IT", u"Italian", u"Italy", u"ITA", u"ITA", 39, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0C0A, u"es", u"ES", u"Spanish", u"Spain", u"ESN", u"ESP", 34, 1252, 850, 0, 9, u",", u".", u";"},
    {0x080A, u"es", u"MX", u"Spanish", u"Mexico", u"ESM", u"MEX", 52, 1252, 850, 0, 1, u".", u",", u","},
    {0x2C0A, u"es", u"AR", u"Spanish", u"Argentina", u"ESS", u"ARG", 54, 1252, 850, 0, 9, u",", u".", u";"},
    {0x340A, u"es", u"CL", u"Spanish", u"Chile", u"ESL", u"CHL", 56, 1252, 850, 0, 1, u",", u".", u";"},
    {0x240A, u"es", u"CO", u"Spanish", u"Colombia", u"ESO", u"COL", 57, 1252, 850, 0, 1, u",", u".", u";"},
    {0x280A, u"es", u"PE", u"Spanish", u"Peru", u"ESR", u"PER", 51, 1252, 850, 0, 1, u".", u",", u","},
    {0x200A, u"es", u"VE", u"Spanish", u"Venezuela", u"ESV", u"VEN", 58, 1252, 850, 0, 1, u",", u".", u";"},
    {0x300A, u"es", u"EC", u"Spanish", u"Ecuador", u"ESF", u"ECU", 593, 1252, 850, 0, 1, u",", u".", u";"},
    {0x0413, u"nl", u"NL", u"Dutch", u"Netherlands", u"NLD", u"NLD", 31, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0813, u"nl", u"BE", u"Dutch", u"Belgium", u"NLB", u"BEL", 32, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0416, u"pt", u"BR", u"Portuguese", u"Brazil", u"PTB", u"BRA", 55, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0816, u"pt", u"PT", u"Portuguese", u"Portugal", u"PTG", u"PRT", 351, 1252, 850, 0, 9, u",", kNbsp, u";"},
    {0x041D, u"sv", u"SE", u"Swedish", u"Sweden", u"SVE", u"SWE", 46, 1252, 850, 0, 9, u",", kNbsp, u";"},
    {0x0406, u"da", u"DK", u"Danish", u"Denmark", u"DAN", u"DNK", 45, 1252, 850, 0, 9, u",", u".", u";"},
    {0x0414, u"nb", u"NO", u"Norwegian Bokmal", u"Norway", u"NOR", u"NOR", 47, 1252, 850, 0, 9, u",", kNbsp, u";"},
    {0x040B, u"fi", u"FI", u"Finnish", u"Finland", u"FIN", u"FIN", 358, 1252, 850, 0, 9, u",", kNbsp, u";"},
    {0x0415, u"pl", u"PL", u"Polish", u"Poland", u"PLK", u"POL", 48, 1250, 852, 0, 9, u",", kNbsp, u";"},
    {0x0405, u"cs", u"CZ", u"Czech", u"Czech Republic", u"CSY", u"CZE", 420, 1250, 852, 0, 9, u",", kNbsp, u";"},
    {0x040E, u"hu", u"HU", u"Hungarian", u"Hungary", u"HUN", u"HUN", 36, 1250, 852, 0, 9, u",", kNbsp, u";"},
    {0x0418, u"ro", u"RO", u"Romanian", u"Romania", u"ROM", u"ROU", 40, 1250, 852, 0, 9, u",", u".", u";"},
    {0x0402, u"bg", u"BG", u"Bulgarian", u"Bulgaria", u"BGR", u"BGR", 359, 1251, 866, 0, 9, u",", kNbsp, u";"},
    {0x0408, u"el", u"GR", u"Greek", u"Greece", u"ELL", u"GRC", 30, 1253, 737, 0, 9, u",", u".", u";"},
    {0x041F, u"tr", u"TR", u"Turkish", u"Turkey", u"TRK", u"TUR", 90, 1254, 857, 0, 9, u",", u".", u";"},
    {0x0419, u"ru", u"RU", u"Russian", u"Russia", u"RUS", u"RUS", 7, 1251, 866, 0, 9, u",", kNbsp, u";"},
    {0x040D, u"he", u"IL", u"Hebrew", u"Israel", u"HEB", u"ISR", 972, 1255, 862, 0, 9, u".", u",", u","},
    {0x0401, u"ar", u"SA", u"Arabic", u"Saudi Arabia", u"ARA", u"SAU", 966, 1256, 720, 0, 9, u".", u",", u";"},
    {0x0C01, u"ar", u"EG", u"Arabic", u"Egypt", u"ARE", u"EGY", 20, 1256, 720, 0, 9, u".", u",", u";"},
    {0x0411, u"ja", u"JP", u"Japanese", u"Japan", u"JPN", u"JPN", 81, 932, 932, 0, 9, u".", u",", u","},
    {0x0804, u"zh", u"CN", u"Chinese (Simplified)", u"China", u"CHS", u"CHN", 86, 936, 936, 0, 9, u".", u",", u","},
    {0x1004, u"zh", u"SG", u"Chinese (Simplified)", u"Singapore", u"ZHI", u"SGP", 65, 936, 936, 0, 9, u".", u",",
     u","},
    {0x0404, u"zh", u"TW", u"Chinese (Traditional)", u"Taiwan", u"CHT", u"TWN", 886, 950, 950, 0, 9, u".", u",",
     u","},
    {0x0C04, u"zh", u"HK", u"Chinese (Traditional)", u"Hong Kong SAR", u"ZHH", u"HKG", 852, 950, 950, 0, 9, u".",
     u",", u","},
    {0x0412, u"ko", u"KR", u"Korean", u"Korea", u"KOR", u"KOR", 82, 949, 949, 0, 9, u".", u",", u","},
    {0x041E, u"th", u"TH", u"Thai", u"Thailand", u"THA", u"THA", 66, 874, 874, 0, 9, u".", u",", u","},
    {0x042A, u"vi", u"VN", u"Vietnamese", u"Vietnam", u"VIT", u"VNM", 84, 1258, 1258, 0, 9, u",", u".", u";"},
    {0x0421, u"id", u"ID", u"Indonesian", u"Indonesia", u"IND", u"IDN", 62, 1252, 850, 0, 9, u",", u".", u";"},
    {0x043E, u"ms", u"MY", u"Malay", u"Malaysia", u"MSL", u"MYS", 60, 1252, 850, 0, 9, u".", u",", u","},
    // The invariant locale: culture-free answers.
    {0x007F, u"iv", u"IV", u"Invariant Language", u"Invariant Country", u"IVL", u"IVC", 1, 1252, 437, 0, 9, u".",
     u",", u","},
};

// Knows no aliases and does no fallback; Query calls Resolve first for those. The row is static,
// so the pointer stays valid without a lock.
const LocaleRow* FindRow(LCID lcid) {
  for (const auto& r : kLocales)
    if (r.lcid == lcid) return &r;
  return nullptr;
}

// Decimal, or hexadecimal after "0x"; a leading 0 is a decimal digit, not
// octal ("0411" is 411), and signs and blanks make no number.
DWORD ParseNumber(const char* text, bool* ok) {
  *ok = false;
  // std::getenv gives null for an unset variable, which EnvNumber passes straight in.
  if (text == nullptr) return 0;
  std::string_view digits(text);
  int base = 10;
  // A bare "0x" is too short for this branch, stays decimal and fails below at the 'x'.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  DWORD v = 0;
  // from_chars stops at the first character that is no digit, so comparing `end` is what rejects
  // "12ab". A value over 32 bits, such as 4294967296, comes back as an error in `ec`.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
  *ok = true;
  return v;
}

// An unset or malformed variable gives nullopt, which keeps it apart from a variable set to 0.
std::optional<DWORD> EnvNumber(const char* name) {
  bool ok = false;
  DWORD v = ParseNumber(std::getenv(name), &ok);
  if (!ok) return std::nullopt;
  return v;
}

// Widens byte by byte, which is right for ASCII only; the callers pass digits and hex text.
std::u16string FromAscii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// All answers that can be changed at run time, except the user name. The one instance is
// g_settings, guarded by g_mu.
struct Settings {
  LCID user_lcid = 0x0409;
  LCID system_lcid = 0x0409;
  LANGID ui_language = 0x0409;
  OsVersionSetting os;
  // Keyed by LCID and bare LCTYPE, with the option flags removed by both SetLocaleOverride and
  // Query.
  std::map<std::pair<LCID, LCTYPE>, std::u16string> overrides;

  // Drops every earlier setting, overrides included, before reading the environment. With only
  // TARN_USER_LCID=0x0407 set, the system locale and the UI language become 0x0407 too; each has
  // its own variable to set it apart.
  void LoadDefaults() {
    *this = Settings();
    if (auto v = EnvNumber("TARN_USER_LCID")) user_lcid = *v;
    // Must follow the user locale and come before TARN_SYSTEM_LCID, which replaces this default.
    system_lcid = user_lcid;
    if (auto v = EnvNumber("TARN_SYSTEM_LCID")) system_lcid = *v;
    ui_language = LANGIDFROMLCID(user_lcid);
    if (auto v = EnvNumber("TARN_UI_LANGUAGE")) ui_language = static_cast<LANGID>(*v);
    if (const char* v = tarn_TestSwitch("TARN_OS_VERSION")) {
      unsigned major = 0, minor = 0, build = 0;
      // "10.0.19045" fills three fields, "6.1" fills two and gets build 0, and "10" alone fills
      // one and leaves the default version in place.
      int n = std::sscanf(v, "%u.%u.%u", &major, &minor, &build);
      if (n >= 2) {
        os.major = major;
        os.minor = minor;
        os.build = n == 3 ? build : 0;
      }
    }
  }
};

// Guards g_settings and g_loaded. It is not recursive, so code that holds it must not call the
// public getters and setters below.
std::mutex g_mu;
Settings g_settings;
// The environment is read at the first use, not at start-up; later changes to it show only after
// ResetLocaleAndOsSettings.
bool g_loaded = false;

// The caller holds g_mu and uses the reference only while it does. Setters come through here as
// well, since a first load after a setter would overwrite what it stored.
Settings& Locked() {
  if (!g_loaded) {
    g_settings.LoadDefaults();
    g_loaded = true;
  }
  return g_settings;
}

// An LCID as the caller gives it, resolved to a real one.
LCID Resolve(const Settings& s, LCID lcid) {
  // The stored LCID is returned as it was set, without a check; Query finds out whether a row
  // exists for it.
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_NEUTRAL || lcid == LOCALE_CUSTOM_DEFAULT ||
      lcid == LOCALE_CUSTOM_UNSPECIFIED)
    return s.user_lcid;
  if (lcid == LOCALE_SYSTEM_DEFAULT) return s.system_lcid;
  if (lcid == LOCALE_CUSTOM_UI_DEFAULT) return s.ui_language;
  // A sort order does not change these answers.
  if ((lcid >> 16) != 0 && FindRow(LANGIDFROMLCID(lcid)) != nullptr) return LANGIDFROMLCID(lcid);
  // A language with a neutral sub-language means that language's default.
  if ((lcid >> 16) == 0 && SUBLANGID(lcid) == SUBLANG_NEUTRAL && PRIMARYLANGID(lcid) != LANG_NEUTRAL &&
      lcid != LOCALE_INVARIANT) {
    // Takes the first row with the same primary language: 0x0007 gives 0x0407, not the Swiss or
    // Austrian row.
    for (const auto& r : kLocales)
      if (PRIMARYLANGID(r.lcid) == PRIMARYLANGID(lcid)) return r.lcid;
  }
  // An LCID that fits nothing goes back unchanged, and Query then fails to find its row.
  return lcid;
}

// The answer for one LCTYPE: text, and whether it is a number (and which).
struct Answer {
  std::u16string text;
  // Decides whether LOCALE_RETURN_NUMBER is allowed for this type.
  bool numeric = false;
  DWORD number = 0;
};

std::u16string Decimal(DWORD v) { return FromAscii(std::to_string(v)); }

// `type` must come without option flags, and `a` must be fresh: the text cases leave `numeric` and
// `number` as they are. False means the type is not supported.
bool Lookup(const LocaleRow& r, LCTYPE type, Answer* a) {
  // Sets text and number together, so that both forms of the query give the same value.
  auto num = [&](DWORD v) {
    a->numeric = true;
    a->number = v;
    a->text = Decimal(v);
  };
  switch (type) {
    // The one numeric type whose text is hexadecimal: for 0x0409 the text is "0409" and the number
    // is 1033.
    case LOCALE_ILANGUAGE: {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(LANGIDFROMLCID(r.lcid)));
      a->numeric = true;
      a->number = LANGIDFROMLCID(r.lcid);
      a->text = FromAscii(hex);
      return true;
    }
    case LOCALE_SLANGUAGE:
      a->text = std::u16string(r.language) + u" (" + r.country + u")";
      return true;
    case LOCALE_SENGLISHLANGUAGENAME: a->text = r.language; return true;
    case LOCALE_SABBREVLANGNAME: a->text = r.abbrev_language; return true;
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: num(r.country_code); return true;
    case LOCALE_SCOUNTRY:
    case LOCALE_SENGLISHCOUNTRYNAME: a->text = r.country; return true;
    case LOCALE_SABBREVCTRYNAME: a->text = r.abbrev_country; return true;
    case LOCALE_SISO639LANGNAME: a->text = r.iso639; return true;
    case LOCALE_SISO3166CTRYNAME: a->text = r.iso3166; return true;
    case LOCALE_SNAME:
      // The invariant locale's name is the empty string; other rows give a name such as "en-US".
      a->text = r.lcid == LOCALE_INVARIANT ? std::u16string() : std::u16string(r.iso639) + u"-" + r.iso3166;
      return true;
    case LOCALE_IDEFAULTCODEPAGE: num(r.oem_cp); return true;
    case LOCALE_IDEFAULTANSICODEPAGE: num(r.ansi_cp); return true;
    case LOCALE_IMEASURE: num(r.measure); return true;
    case LOCALE_IPAPERSIZE: num(r.paper); return true;
    case LOCALE_SDECIMAL:
    case LOCALE_SMONDECIMALSEP: a->text = r.decimal; return true;
    case LOCALE_STHOUSAND:
    case LOCALE_SMONTHOUSANDSEP: a->text = r.thousand; return true;
    case LOCALE_SLIST: a->text = r.list; return true;
    // Groups of three, repeated: 1234567 is grouped as 1 234 567. Every row gets this answer, as
    // with the digit counts below.
    case LOCALE_SGROUPING:
    case LOCALE_SMONGROUPING: a->text = u"3;0"; return true;
    case LOCALE_IDIGITS:
    case LOCALE_ICURRDIGITS: num(2); return true;
    case LOCALE_ILZERO: num(1); return true;
    case LOCALE_SNATIVEDIGITS: a->text = u"0123456789"; return true;
    default: return false;
  }
}

// Fills `a` for (lcid, type); false with the last error set.
bool Query(LCID lcid, LCTYPE lctype, Answer* a) {
  const bool no_override = (lctype & LOCALE_NOUSEROVERRIDE) != 0;
  // Lookup's switch and the override keys compare the bare type, so a flag left in would match
  // neither. LOCALE_USE_CP_ACP needs no other handling, since GetLocaleInfoA converts with CP_ACP
  // in any case.
  const LCTYPE type = lctype & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
  std::lock_guard<std::mutex> lock(g_mu);
  Settings& s = Locked();
  LCID real = Resolve(s, lcid);
  const LocaleRow* row = FindRow(real);
  if (row == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Runs even when an override exists, because it decides whether the type is known and numeric.
  // An override can therefore replace an answer but not add a type.
  if (!Lookup(*row, type, a)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  if (!no_override) {
    // The key uses the resolved LCID, so an override stored for 0x0407 also answers
    // LOCALE_USER_DEFAULT while the user locale is 0x0407.
    auto it = s.overrides.find({real, type});
    if (it != s.overrides.end()) {
      a->text = it->second;
      // The number has to follow the new text, or LOCALE_RETURN_NUMBER would still give the row's
      // value.
      if (a->numeric) {
        std::string ascii = tarn_ToUtf8(it->second);
        bool ok = false;
        // Follows the text form of each type: "0407" is 1031 for LOCALE_ILANGUAGE, while other
        // types are read by ParseNumber, which gives 0 for text that is no number.
        a->number = type == LOCALE_ILANGUAGE ? static_cast<DWORD>(std::strtoul(ascii.c_str(), nullptr, 16))
                                              : ParseNumber(ascii.c_str(), &ok);
      }
    }
  }
  return true;
}

// GetLocaleInfoW/A for characters C: `encode` turns the answer's text into
// C units (false with the last error set). A number asked for with
// LOCALE_RETURN_NUMBER is the DWORD's bytes, as many C units as they fill.
template <class C, class Encode>
int LocaleInfo(LCID lcid, LCTYPE lctype, C* out, int cch, Encode encode) {
  // A null buffer is allowed only with cch 0, which asks for the size.
  if (cch < 0 || (cch > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Answer a;
  if (!Query(lcid, lctype, &a)) return 0;
  if (lctype & LOCALE_RETURN_NUMBER) {
    if (!a.numeric) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Two units for WCHAR, four for char.
    constexpr int kUnits = sizeof(DWORD) / sizeof(C);
    if (cch == 0) return kUnits;
    if (cch < kUnits) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // Copied as bytes because `out` need not be aligned for a DWORD; no terminator follows.
    std::memcpy(out, &a.number, sizeof a.number);
    return kUnits;
  }
  std::basic_string<C> text;
  // Encoding comes before the size check because the size counts C units, and one character can
  // take two bytes in a code page such as 932.
  if (!encode(a.text, &text)) return 0;
  // Counts the terminator: "en-US" needs 6 and an empty text needs 1, so 0 is left to mean
  // failure.
  int need = static_cast<int>(text.size()) + 1;
  if (cch == 0) return need;
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.data(), text.size() * sizeof(C));
  out[text.size()] = 0;
  return need;
}

}  // namespace

// Changes the user locale alone; the system locale and the UI language follow it only in
// LoadDefaults.
void SetUserLcid(LCID lcid) {
  std::lock_guard<std::mutex> lock(g_mu);
  Locked().user_lcid = lcid;
}

void SetSystemLcid(LCID lcid) {
  std::lock_guard<std::mutex> lock(g_mu);
  Locked().system_lcid = lcid;
}

// LOCALE_CUSTOM_UI_DEFAULT resolves to this value as well.
void SetUiLanguage(LANGID language) {
  std::lock_guard<std::mutex> lock(g_mu);
  Locked().ui_language = language;
}

void SetOsVersion(const OsVersionSetting& version) {
  std::lock_guard<std::mutex> lock(g_mu);
  Locked().os = version;
}

// Returns a copy made under the lock, so the caller reads one consistent version after the lock is
// gone.
OsVersionSetting GetOsVersionSetting() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Locked().os;
}

// The name is not part of g_settings, so g_mu is not taken here.
void SetUserName(std::u16string_view name) {
  tarn_SetUserName(name);
}

// A second call for the same locale and type replaces the first value.
void SetLocaleOverride(LCID lcid, LCTYPE type, std::u16string_view value) {
  std::lock_guard<std::mutex> lock(g_mu);
  Locked().overrides[{lcid, type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER)}] =
      std::u16string(value);
}

void ResetLocaleAndOsSettings() {
  std::lock_guard<std::mutex> lock(g_mu);
  // Called directly, since Locked would load the defaults a first time when nothing has been
  // loaded yet.
  g_settings.LoadDefaults();
  g_loaded = true;
  // Runs with g_mu still held.
  tarn_ResetUserName();
}

}  // namespace tarnplat

using namespace tarnplat;

extern "C" {

int WINAPI GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData) {
  return LocaleInfo(Locale, LCType, lpLCData, cchData, [](const std::u16string& text, std::u16string* out) {
    *out = text;
    // Copying cannot fail, so the wide form has no conversion error to report.
    return true;
  });
}

int WINAPI GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData) {
  return LocaleInfo(Locale, LCType, lpLCData, cchData, [](const std::u16string& text, std::string* out) {
    int len = static_cast<int>(text.size());
    // The explicit length keeps the terminator out of the count; LocaleInfo adds it. Empty text
    // skips the call, because WideCharToMultiByte treats a length of 0 as an error.
    int bytes = len == 0 ? 0 : WideCharToMultiByte(CP_ACP, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (len != 0 && bytes <= 0) return false;
    out->assign(static_cast<size_t>(bytes), '\0');
    if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), len, out->data(), bytes, nullptr, nullptr);
    return true;
  });
}

LCID WINAPI GetUserDefaultLCID() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Locked().user_lcid;
}

LCID WINAPI GetSystemDefaultLCID() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Locked().system_lcid;
}

// There is no locale per thread: every thread sees the user locale.
LCID WINAPI GetThreadLocale() { return GetUserDefaultLCID(); }

// Goes through the getter, which takes the lock itself, so this must not be called with g_mu held.
LANGID WINAPI GetUserDefaultLangID() { return LANGIDFROMLCID(GetUserDefaultLCID()); }

LANGID WINAPI GetSystemDefaultLangID() { return LANGIDFROMLCID(GetSystemDefaultLCID()); }

LANGID WINAPI GetUserDefaultUILanguage() {
  std::lock_guard<std::mutex> lock(g_mu);
  return Locked().ui_language;
}

// There is one UI language setting, shared by user and system.
LANGID WINAPI GetSystemDefaultUILanguage() { return GetUserDefaultUILanguage(); }

BOOL WINAPI IsValidLocale(LCID Locale, DWORD dwFlags) {
  // Exactly one of the two flags is accepted; both together, or 0, give FALSE.
  if (dwFlags != LCID_INSTALLED && dwFlags != LCID_SUPPORTED) return FALSE;
  // Only real locales are valid here, not the default aliases.
  return FindRow(Locale) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller must set this field before the call: it tells which of the two structures `info`
  // points to.
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  OsVersionSetting os = GetOsVersionSetting();
  info->dwMajorVersion = os.major;
  info->dwMinorVersion = os.minor;
  info->dwBuildNumber = os.build;
  info->dwPlatformId = os.platform_id;
  // Leaves at least the last of the 128 units zero, so a long text is cut but still terminated.
  std::size_t n = os.csd_version.size() < 127 ? os.csd_version.size() : 127;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, os.csd_version.data(), n * sizeof(WCHAR));
  if (size == sizeof(OSVERSIONINFOEXW)) {
    // The longer structure begins with the same fields, so only the rest needs filling, and only
    // when the size says it is there.
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = os.service_pack_major;
    ex->wServicePackMinor = os.service_pack_minor;
    ex->wSuiteMask = os.suite_mask;
    ex->wProductType = os.product_type;
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD WINAPI GetVersion() {
  OsVersionSetting os = GetOsVersionSetting();
  // Major is in the low byte, minor in the next and the build in the high word: 10.0.19045 gives
  // 0x4A65000A. The build keeps 15 bits because the top bit marks a platform other than NT.
  DWORD v = (os.major & 0xFF) | ((os.minor & 0xFF) << 8) | ((os.build & 0x7FFF) << 16);
  if (os.platform_id != VER_PLATFORM_WIN32_NT) v |= 0x80000000u;
  return v;
}

// Each type bit owns three bits of the mask, at three times its bit number. VER_MAJORVERSION is
// bit 1, so VER_GREATER_EQUAL (3) is stored as 3 << 3, or 0x18. ConditionOf reads the same layout.
ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
  for (int bit = 0; bit < 8; ++bit) {
    if ((TypeMask & (1u << bit)) == 0) continue;
    const int shift = bit * 3;
    // Clearing first lets a second call replace a condition; OR alone would mix the two.
    ConditionMask &= ~(ULONGLONG{7} << shift);
    ConditionMask |= ULONGLONG{Condition & 7u} << shift;
  }
  return ConditionMask;
}

}  // extern "C"

namespace {

// `type_bit` must have exactly one bit set, or the search for its position never ends.
BYTE ConditionOf(DWORDLONG mask, DWORD type_bit) {
  int bit = 0;
  while ((1u << bit) != type_bit) ++bit;
  return static_cast<BYTE>((mask >> (bit * 3)) & 7);
}

// Applies a comparison condition to the result of comparing system and request (-1, 0, 1).
bool Holds(BYTE condition, int cmp) {
  switch (condition) {
    case VER_EQUAL: return cmp == 0;
    case VER_GREATER: return cmp > 0;
    case VER_GREATER_EQUAL: return cmp >= 0;
    case VER_LESS: return cmp < 0;
    case VER_LESS_EQUAL: return cmp <= 0;
    // A missing condition (0) ends here, and so do VER_AND and VER_OR, which have a meaning only
    // for the suite mask.
    default: return false;
  }
}

// Compares rather than subtracts, since a DWORD difference would wrap instead of going negative.
int Compare(DWORD a, DWORD b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

// The version numbers are checked first, then build, platform, product type and suite, each only
// if its bit is in dwTypeMask; once one fails, the rest are skipped.
extern "C" BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW req, DWORD dwTypeMask, DWORDLONG dwlConditionMask) {
  if (req == nullptr || dwTypeMask == 0 || dwlConditionMask == 0) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  OsVersionSetting os = GetOsVersionSetting();
  bool ok = true;
  // Major, minor and service-pack numbers form one version number: they are
  // compared together, with the condition of the highest part asked about.
  const DWORD parts[4] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR};
  const DWORD have[4] = {os.major, os.minor, os.service_pack_major, os.service_pack_minor};
  const DWORD want[4] = {req->dwMajorVersion, req->dwMinorVersion, req->wServicePackMajor, req->wServicePackMinor};
  int cmp = 0;
  BYTE condition = 0;
  // The first part that differs settles the result. System 10.0 against a request for 6.1 gives 1
  // at the major number, so the smaller minor number no longer counts.
  for (int i = 0; i < 4; ++i) {
    if ((dwTypeMask & parts[i]) == 0) continue;
    if (condition == 0) condition = ConditionOf(dwlConditionMask, parts[i]);
    if (cmp == 0) cmp = Compare(have[i], want[i]);
  }
  // The condition stays 0 when none of the four parts is asked about, and the later checks then
  // decide alone.
  if (condition != 0 && !Holds(condition, cmp)) ok = false;
  if (ok && (dwTypeMask & VER_BUILDNUMBER))
    ok = Holds(ConditionOf(dwlConditionMask, VER_BUILDNUMBER), Compare(os.build, req->dwBuildNumber));
  if (ok && (dwTypeMask & VER_PLATFORMID))
    ok = Holds(ConditionOf(dwlConditionMask, VER_PLATFORMID), Compare(os.platform_id, req->dwPlatformId));
  if (ok && (dwTypeMask & VER_PRODUCT_TYPE))
    ok = Holds(ConditionOf(dwlConditionMask, VER_PRODUCT_TYPE), Compare(os.product_type, req->wProductType));
  if (ok && (dwTypeMask & VER_SUITENAME)) {
    // VER_AND wants every requested bit and VER_OR at least one. With system bits 0x6 and request
    // 0x3 the common part is 0x2, so VER_AND fails and VER_OR holds.
    BYTE c = ConditionOf(dwlConditionMask, VER_SUITENAME);
    WORD want_suite = req->wSuiteMask;
    if (c == VER_AND)
      ok = (os.suite_mask & want_suite) == want_suite;
    else if (c == VER_OR)
      ok = (os.suite_mask & want_suite) != 0;
    else
      ok = false;
  }
  // Every mismatch gives the same error, so the caller cannot tell which part failed.
  if (!ok) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

extern "C" BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (pcbBuffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = tarn_GetUserName();
  // No user name is a failure of its own; FolderPath in shellfolder.cpp turns it into an empty
  // path.
  if (name.empty()) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  // Counted in WCHARs with the terminator: "bob" needs 4. The count is reported on success and
  // when the buffer is missing or too small, so a caller can ask first and then allocate.
  DWORD need = static_cast<DWORD>(name.size()) + 1;
  if (lpBuffer == nullptr || *pcbBuffer < need) {
    *pcbBuffer = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.data(), name.size() * sizeof(WCHAR));
  lpBuffer[name.size()] = 0;
  *pcbBuffer = need;
  return TRUE;
}
