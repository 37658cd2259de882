// Face substitution through fontconfig's rules (font_match.h). Only the
// configuration is loaded, never the machine's font list: the faces a
// request may take are those of the installed-font table, which the
// caller checks the families against. The library is loaded when the
// first missing face is matched, so the many processes that never match
// one (a spooler, a language monitor) do not carry it and its
// dependencies.
#include "font_match.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

#include "tarnplat/asan.h"
#include "tarnplat/tarnplat.h"

#if TARN_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace tarn::gdi {
namespace {

// The generic family a LOGFONT's family bits ask for; null for none.
const char* GenericFamily(BYTE pitchAndFamily) {
  constexpr BYTE kFamilyMask = 0xF0;
  switch (pitchAndFamily & kFamilyMask) {
    case FF_ROMAN:
      return "serif";
    case FF_SWISS:
      return "sans-serif";
    case FF_MODERN:
      return "monospace";
    default:
      break;
  }
  // A fixed-pitch request without a family is a monospace one.
  return (pitchAndFamily & 0x03) == FIXED_PITCH ? "monospace" : nullptr;
}

// The fontconfig calls used, bound by name from the shared library.
struct Fontconfig {
  decltype(&FcInitLoadConfig) initLoadConfig = nullptr;
  decltype(&FcPatternCreate) patternCreate = nullptr;
  decltype(&FcPatternAddString) patternAddString = nullptr;
  decltype(&FcPatternAddWeak) patternAddWeak = nullptr;
  decltype(&FcConfigSubstitute) configSubstitute = nullptr;
  decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
  decltype(&FcPatternGetString) patternGetString = nullptr;
  decltype(&FcPatternDestroy) patternDestroy = nullptr;

  // False when the library or one of its calls is missing.
  bool Bind() {
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    auto bind = [library](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(library, name));
      return call != nullptr;
    };
    // Kept loaded for the process's life: its configuration is.
    return bind(initLoadConfig, "FcInitLoadConfig") && bind(patternCreate, "FcPatternCreate") &&
           bind(patternAddString, "FcPatternAddString") && bind(patternAddWeak, "FcPatternAddWeak") &&
           bind(configSubstitute, "FcConfigSubstitute") && bind(defaultSubstitute, "FcDefaultSubstitute") &&
           bind(patternGetString, "FcPatternGetString") && bind(patternDestroy, "FcPatternDestroy");
  }
};

class Substitutions {
 public:
  std::vector<std::u16string> Families(const std::u16string& face, BYTE pitchAndFamily) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto key = std::make_pair(face, pitchAndFamily);
    if (auto found = known_.find(key); found != known_.end()) return found->second;
    std::vector<std::u16string> families = Ask(face, pitchAndFamily);
    // A handful of requests per document: kept without bound would still be
    // small, but a host asking for every face name should not grow it.
    constexpr std::size_t kKept = 256;
    if (known_.size() >= kKept) known_.clear();
    known_.emplace(key, families);
    return families;
  }

 private:
  // Under mutex_.
  std::vector<std::u16string> Ask(const std::u16string& face, BYTE pitchAndFamily) {
    std::vector<std::u16string> families;
    if (!loaded_) {
      loaded_ = true;
      // The rules only: the fonts a request may take are the table's.
      // Reading them loses a few bytes inside fontconfig's own parser, once
      // per process; they are not ours to free.
#if TARN_ADDRESS_SANITIZER
      __lsan_disable();
#endif
      if (fc_.Bind()) config_ = fc_.initLoadConfig();
#if TARN_ADDRESS_SANITIZER
      __lsan_enable();
#endif
    }
    if (config_ == nullptr) return families;
    FcPattern* pattern = fc_.patternCreate();
    if (pattern == nullptr) return families;
    const std::string name = tarn_ToUtf8(face);
    if (!name.empty()) fc_.patternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (const char* generic = GenericFamily(pitchAndFamily)) {
      FcValue value;
      value.type = FcTypeString;
      value.u.s = reinterpret_cast<const FcChar8*>(generic);
      fc_.patternAddWeak(pattern, FC_FAMILY, value, FcTrue);
    }
    if (fc_.configSubstitute(config_, pattern, FcMatchPattern)) {
      fc_.defaultSubstitute(pattern);
      FcChar8* family = nullptr;
      for (int i = 0; fc_.patternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        families.push_back(tarn_FromUtf8(reinterpret_cast<const char*>(family)));
    }
    fc_.patternDestroy(pattern);
    return families;
  }

  std::mutex mutex_;
  bool loaded_ = false;
  Fontconfig fc_;
  FcConfig* config_ = nullptr;  // kept for the process's life
  std::map<std::pair<std::u16string, BYTE>, std::vector<std::u16string>> known_;
};

Substitutions& TheSubstitutions() {
  static Substitutions* substitutions = new Substitutions;  // used until the process ends
  return *substitutions;
}

}  // namespace

std::vector<std::u16string> SubstituteFamilies(const WCHAR* face, BYTE pitchAndFamily) {
  return TheSubstitutions().Families(face != nullptr ? std::u16string(face) : std::u16string(), pitchAndFamily);
}

}  // namespace tarn::gdi
