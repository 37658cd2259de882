// The job's colour state: which adjustments, gray curves, monitor
// simulation and ICC profiles the job's settings ask for, built once at
// StartDoc and read by every colour conversion of the job.
#include <algorithm>
#include <iterator>
#include <new>

#include "colour_state_block.h"
#include "tarncore/messages.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/msgbox.h"
#include "tarnrender/render.h"

namespace {
using namespace tarnrender;
namespace fid = tarndraw::fid;

// The resource file's text of a profile that cannot be used (%1s: its path).
constexpr UINT kIdsProfileNotUsable = 1;
constexpr WCHAR kProfileFallbackText[] = u"ICC Profile cannot be used. \nDocuments will be printed without color correction.";
constexpr WCHAR kProfileMessageTitle[] = u"Error";
constexpr int kMaxMessageText = 1024;
// Path of an ICC profile, in ANSI characters.
constexpr int kMaxProfilePath = MAX_PATH;

using tarndraw::fid::kColourModeGray;
constexpr std::int16_t kMatchingMonitor = 1, kMatchingProfiles = 2;
constexpr std::int16_t kMonitorWhiteLimit = 6, kMonitorGammaLimit = 10;
constexpr int kGammaTimes10[] = {10, 14, 18, 22, 26};
// Kind bits of the adjusted-kinds setting and each kind's offset from the
// common value's setting.
constexpr int kKindText = 0, kKindGraphics = 1, kKindImages = 2, kKindCount = 3;
constexpr std::int16_t kKindBits = 0x7;

constexpr int kProfile1Failed = kStateProfile1Failed, kProfile2Failed = kStateProfile2Failed;

// `ok` starts true and no read sets it back after a failure, so a caller can make a batch of reads
// and check once at the end.
struct Reader {
  void* settings;
  bool ok = true;
  tarncore::FidValueHolder Read(std::uint16_t id, std::int32_t* size = nullptr) {
    tarncore::FidValueHolder h;
    std::uint16_t type = 0;
    std::int32_t got = 0;
    if (dml_GetValue(id, settings, nullptr, &type, &got, &h) != 0) ok = false;
    if (size != nullptr) *size = got;
    return h;
  }
  // Keeps the low 16 bits as a signed value: a stored 0xFFFF reads as -1.
  std::int16_t Short(std::uint16_t id) { return static_cast<std::int16_t>(Read(id).Low32() & 0xFFFF); }
  // A text setting copied into `out`, read no further than its own field
  // (the settings may come from an application's DEVMODE).
  void Text(std::uint16_t id, WCHAR* out, std::size_t capacity) {
    std::int32_t size = 0;
    const auto* text = static_cast<const WCHAR*>(Read(id, &size).Pointer());
    out[0] = 0;
    if (text == nullptr || size <= 0) return;
    // `size` counts bytes, so 10 bytes allow five characters. One place in `out` stays free for
    // the terminator, which the stored text may lack.
    const std::size_t limit = std::min(capacity - 1, static_cast<std::size_t>(size) / sizeof(WCHAR));
    std::size_t n = 0;
    for (; n < limit && text[n] != 0; ++n) out[n] = text[n];
    out[n] = 0;
  }
};

bool NonEmpty(const WCHAR* text) { return text != nullptr && text[0] != 0; }

struct Adjustment {
  std::int16_t brightness, saturation, contrast;
  bool Any() const { return brightness != 0 || saturation != 0 || contrast != 0; }
};

// kind -1: the common values.
Adjustment ReadAdjustment(Reader& r, int kind) {
  // The common value's setting comes first and the kinds follow it: kind -1 gives offset 0, text
  // 1, graphics 2 and images 3.
  const auto at = static_cast<std::uint16_t>(kind + 1);
  return {r.Short(static_cast<std::uint16_t>(fid::kCommonBrightness + at)),
          r.Short(static_cast<std::uint16_t>(fid::kCommonSaturation + at)),
          r.Short(static_cast<std::uint16_t>(fid::kCommonContrast + at))};
}

struct Options {
  std::uint16_t flags = 0;
  Adjustment adjust[kKindCount + 1]{};  // text, graphics, images, common
  std::int16_t whitePoint = 0, gamma = 0, imagesUseProfile1 = 0;
  WCHAR path1[kMaxProfilePath + 1] = {};
  WCHAR path2[kMaxProfilePath + 1] = {};
  std::uint8_t engineMode = 0;
};

// Turns the raw settings into option flags. An adjustment or profile flag needs both its setting
// and something to apply: three zero values or an empty path leave it clear.
Options ReadOptions(void* settings) {
  Options o;
  Reader r{settings};
  const std::int16_t colourMode = r.Short(fid::kColourMode);
  const std::int16_t perKind = r.Short(fid::kAdjustPerKind);
  const std::int16_t kinds = r.Short(fid::kAdjustKinds);
  const std::int16_t matching = r.Short(fid::kColourMatching);
  const bool textCurve = r.Short(fid::kTextGrayCurve) == 1;
  const bool graphicsCurve = r.Short(fid::kGraphicsGrayCurve) == 1;
  const std::int16_t engine = r.Short(fid::kColourEngineMode);
  for (int k = 0; k < kKindCount; ++k) o.adjust[k] = ReadAdjustment(r, k);
  o.adjust[kKindCount] = ReadAdjustment(r, -1);
  // One failed read among those above drops every option. A failure further down drops only the
  // monitor or profile options it belongs to.
  if (!r.ok) return Options{};
  const bool curvesAllowed = colourMode != kColourModeGray;
  // Per-kind and common adjustments exclude each other, which lets BuildAdjustments use storage
  // slot 0 for either. With `kinds` 5, text and images are looked at and graphics is not.
  if (perKind == 1) {
    if ((kinds & (1 << kKindText)) != 0 && o.adjust[kKindText].Any()) {
      o.flags |= kOptTextAdjust;
      if (curvesAllowed && textCurve) o.flags |= kOptTextGrayCurve;
    }
    if ((kinds & (1 << kKindGraphics)) != 0 && o.adjust[kKindGraphics].Any()) {
      o.flags |= kOptGraphicsAdjust;
      if (curvesAllowed && graphicsCurve) o.flags |= kOptGraphicsGrayCurve;
    }
    if ((kinds & (1 << kKindImages)) != 0 && o.adjust[kKindImages].Any()) o.flags |= kOptImageAdjust;
  } else if ((kinds & kKindBits) != 0 && o.adjust[kKindCount].Any()) {
    // Here the kind bits are only a switch: one of them set brings in the common values for text,
    // graphics and images alike.
    o.flags |= kOptCommonAdjust;
    if (curvesAllowed && (textCurve || graphicsCurve)) o.flags |= kOptCommonGrayCurve;
  }
  if (matching == kMatchingMonitor) {
    o.whitePoint = r.Short(fid::kMonitorWhitePoint);
    o.gamma = r.Short(fid::kMonitorGamma);
    // The range check has to come before the flag, because BuildAdjustments uses the gamma as an
    // array index and tests only its upper end.
    if (r.ok && o.whitePoint >= 0 && o.whitePoint < kMonitorWhiteLimit && o.gamma >= 0 &&
        o.gamma < kMonitorGammaLimit)
      o.flags |= kOptMonitor;
  } else if (matching == kMatchingProfiles) {
    r.Text(fid::kProfile1Path, o.path1, std::size(o.path1));
    r.Text(fid::kProfile2Path, o.path2, std::size(o.path2));
    const std::int16_t use1 = r.Short(fid::kUseProfile1);
    const std::int16_t useImage = r.Short(fid::kUseImageProfile);
    o.imagesUseProfile1 = r.Short(fid::kImagesUseProfile1);
    if (r.ok) {
      if (use1 == 1 && NonEmpty(o.path1)) o.flags |= kOptProfile1;
      // The path tested is the one the images will use. A choice other than 0 or 1 sets no flag.
      if (useImage == 1 && ((o.imagesUseProfile1 == 1 && NonEmpty(o.path1)) ||
                            (o.imagesUseProfile1 == 0 && NonEmpty(o.path2))))
        o.flags |= kOptImageProfile;
    }
  }
  if (engine != 0) {
    o.flags |= kOptColourEngine;
    o.engineMode = static_cast<std::uint8_t>(engine & 0xFF);
  }
  return o;
}

// 0, or kProfile1Failed / kProfile2Failed style `failure` for a profile the
// reader refused.
int LoadProfile(ColourTransform* transform, const WCHAR* path, int failure) {
  char ansi[kMaxProfilePath + 1] = {};
  // The length -1 converts the terminator too, and the call returns 0 if the result does not fit.
  // A path too long in ANSI bytes therefore counts as a failed profile and is not cut short.
  if (path == nullptr || WideCharToMultiByte(CP_ACP, 0, path, -1, ansi, sizeof ansi, nullptr, nullptr) == 0)
    return failure;
  return clr_LoadIccProfile(transform, ansi) == 0 ? 0 : failure;
}

// Tells the user the profile is not used. True for OK (go on without it).
bool ConfirmWithoutProfile(HMODULE resources, const WCHAR* path) {
  WCHAR format[kMaxMessageText] = {};
  WCHAR text[kMaxMessageText] = {};
  if (resources != nullptr && NonEmpty(path) && LoadStringW(resources, kIdsProfileNotUsable, format, kMaxMessageText) > 0)
    utl_FormatPositional(text, kMaxMessageText, format, path);
  else
    lstrcpynW(text, kProfileFallbackText, kMaxMessageText);
  return utl_MessageBox(GetActiveWindow(), text, kProfileMessageTitle, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

// Fills the block's storage and points its references at it. A builder that reports failure leaves
// its reference null while the option flag stays set, so the flag alone does not prove that the
// reference is there.
void BuildAdjustments(ColourState* s, const Options& o) {
  auto build = [&](int slot, const Adjustment& a) -> const tarncore::ColorAdjustMatrix* {
    return adj_BuildColorMatrix(&s->matrixStore[slot], a.brightness, a.saturation, a.contrast) == 0
               ? &s->matrixStore[slot]
               : nullptr;
  };
  auto curve = [&](int slot, const Adjustment& a) -> const GrayCurve* {
    return clr_BuildGrayCurve(&s->curveStore[slot], a.brightness, a.contrast) == 0 ? &s->curveStore[slot] : nullptr;
  };
  if ((o.flags & kOptCommonAdjust) != 0) {
    s->textMatrix = s->graphicsMatrix = s->imageMatrix = build(0, o.adjust[kKindCount]);
  } else {
    if ((o.flags & kOptTextAdjust) != 0) s->textMatrix = build(0, o.adjust[kKindText]);
    if ((o.flags & kOptGraphicsAdjust) != 0) s->graphicsMatrix = build(1, o.adjust[kKindGraphics]);
    if ((o.flags & kOptImageAdjust) != 0) s->imageMatrix = build(2, o.adjust[kKindImages]);
  }
  if ((o.flags & kOptCommonGrayCurve) != 0) {
    s->textCurve = s->graphicsCurve = curve(0, o.adjust[kKindCount]);
  } else {
    if ((o.flags & kOptTextGrayCurve) != 0) s->textCurve = curve(0, o.adjust[kKindText]);
    if ((o.flags & kOptGraphicsGrayCurve) != 0) s->graphicsCurve = curve(1, o.adjust[kKindGraphics]);
  }
  if ((o.flags & kOptMonitor) != 0) {
    // Gamma index 2 gives 18, a gamma of 1.8. Indexes 5 to 9 pass ReadOptions but have no entry
    // here; they become 0, which clr_BuildMonitorTransform refuses, so `monitor` stays null.
    const int gamma = o.gamma < static_cast<int>(std::size(kGammaTimes10)) ? kGammaTimes10[o.gamma] : 0;
    if (clr_BuildMonitorTransform(&s->monitorStore, o.whitePoint, gamma) == 0) s->monitor = &s->monitorStore;
  }
}

// The profiles; 0, or the failure of the first profile the user would not
// go on without.
int BuildProfiles(ColourState* s, const Options& o) {
  // Stays true when profile 1 was refused and the user chose OK. The image profile is then skipped
  // as well, and no second question follows.
  bool profile1Failed = false;
  if ((o.flags & kOptProfile1) != 0) {
    if (LoadProfile(&s->profileStore[0], o.path1, kProfile1Failed) == 0) {
      s->profile1 = &s->profileStore[0];
    } else {
      profile1Failed = true;
      if (!ConfirmWithoutProfile(s->resourceModule, o.path1)) return kProfile1Failed;
    }
  }
  if ((o.flags & kOptImageProfile) == 0 || profile1Failed) return 0;
  // Shares the loaded transform instead of reading the file twice; both references then point at
  // storage slot 0.
  if (o.imagesUseProfile1 == 1 && s->profile1 != nullptr) {
    s->profile2 = s->profile1;
    return 0;
  }
  // With imagesUseProfile1 at 1, this point is reached when profile 1 was not asked for by its own
  // option: path1 then loads into slot 1, for images alone.
  const WCHAR* path = o.imagesUseProfile1 == 1 ? o.path1 : o.path2;
  if (LoadProfile(&s->profileStore[1], path, kProfile2Failed) == 0) {
    s->profile2 = &s->profileStore[1];
    return 0;
  }
  return ConfirmWithoutProfile(s->resourceModule, path) ? 0 : kProfile2Failed;
}

}  // namespace

// Returns -1 for a null slot or settings, -2 when memory runs out, or the code of the profile the
// user would not go on without. The caller owns the state and ends it with clr_ColourStateFree.
// Only the `settings` pointer is kept, so the settings must outlive the state.
int clr_ColourStateCreate(ColourState** slot, void* settings, HMODULE resourceModule, HANDLE printer) {
  if (slot == nullptr || settings == nullptr) return -1;
  *slot = nullptr;
  auto* state = new (std::nothrow) ColourState;
  if (state == nullptr) return -2;
  state->settings = settings;
  state->resourceModule = resourceModule;
  state->printer = printer;
  const Options options = ReadOptions(settings);
  state->options = options.flags;
  state->engineMode = options.engineMode;
  BuildAdjustments(state, options);
  const int rc = BuildProfiles(state, options);
  if (rc != 0) {
    // The references point into the block itself, so deleting it is enough; the engine is not
    // loaded until after this check.
    delete state;
    return rc;
  }
  // Without the engine, images take the driver's own transforms.
  if ((options.flags & kOptColourEngine) != 0) clr_LoadColourEngine(state, printer);
  *slot = state;
  return 0;
}

int clr_ColourStateFree(ColourState** slot) {
  if (slot == nullptr) return -1;
  // The transforms live in the block: each is released once with it.
  clr_ReleaseColourEngine(*slot);
  delete *slot;
  *slot = nullptr;
  return 0;
}

void* clr_ColourStateSettings(const ColourState* state) { return state != nullptr ? state->settings : nullptr; }

std::uint16_t clr_ColourStateOptions(const ColourState* state) { return state != nullptr ? state->options : 0; }

// The flag is a heap value of its own that starts at 0; the caller gives it back through
// clr_PageColourFlagFree.
int clr_PageColourFlagCreate(std::uint32_t** slot) {
  if (slot == nullptr) return -1;
  *slot = new (std::nothrow) std::uint32_t(0);
  return *slot != nullptr ? 0 : -2;
}

int clr_PageColourFlagFree(std::uint32_t** slot) {
  if (slot == nullptr) return -1;
  // Deleting null does nothing and the slot is cleared afterwards, so a second call has no effect.
  delete *slot;
  *slot = nullptr;
  return 0;
}
