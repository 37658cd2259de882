// Model capability checks: model kind, feature words, custom paper codes.

#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"

// Answers capability questions about a model from its file's sections, and maps custom paper codes
// to slots and back. Feature checks read the feature words afresh on each call and test one bit; a
// word that cannot be read counts as 0, so a missing feature and a failed read look alike. The
// model kind is the stored byte plus one, which leaves 0 for unknown: byte 2 gives kind 3.
int utl_GetModelKind(DddFile* model) {
  BYTE b = 0;
  if (ddd_ReadSectionItem(model, 23, 1, 0, &b) != kDddOk) return 0;
  return b <= 3 ? b + 1 : 0;
}

bool utl_IsModelKind3Or4(DddFile* model) {
  int k = utl_GetModelKind(model);
  return k == 3 || k == 4;
}

int utl_GetModelFeatureBits(DddFile* model, ModelFeatureBits* out) {
  if (!model || !out) return 0;
  *out = ModelFeatureBits{};
  out->words[0] = ddd_GetSectionValue(model, tarnmodel::kSectionFeatureWord0, 4, 0);
  // Words 1 and 2 exist only in files above this format level; older files
  // may carry other data in section 39.
  if (model->formatNumber > tarnmodel::kFormatExtraFeatures) {
    WORD n = ddd_GetSectionCount(model, 39);
    if (n >= 1) out->words[1] = ddd_GetSectionValue(model, 39, 4, 0);
    if (n >= 2) out->words[2] = ddd_GetSectionValue(model, 39, 4, 1);
  }
  return 1;
}

// A value below kFeatureBitBase is a mask on word 0; from the base on it is a bit number, so base
// + 37 tests bit 5 of word 1.
bool utl_TestFeatureBit(const ModelFeatureBits* words, DWORD feature) {
  if (!words) return false;
  if (feature < kFeatureBitBase) return (words->words[0] & feature) != 0;
  DWORD n = feature - kFeatureBitBase;
  if (n >= 96) return false;
  return (words->words[n / 32] >> (n % 32)) & 1;
}

bool utl_HasModelFeature(DddFile* model, DWORD feature) {
  if (!model) return false;
  ModelFeatureBits bits;
  if (!utl_GetModelFeatureBits(model, &bits)) return false;
  return utl_TestFeatureBit(&bits, feature);
}

bool utl_IsCustomPaperCode(DWORD code) { return (code >= 262 && code <= 266) || (code >= 287 && code <= 301); }

bool utl_IsUserOrCustomPaperCode(DWORD code) { return code == 256 || utl_IsCustomPaperCode(code); }

WORD utl_CustomPaperSlot(DWORD code) {
  if (code >= 262 && code <= 266) return static_cast<WORD>(code - 262);
  if (code >= 287 && code <= 301) return static_cast<WORD>(code - 282);
  return 0xFFFF;
}

// The inverse of utl_CustomPaperSlot: slot 4 gives 266, slot 5 jumps to 287.
WORD utl_CustomPaperCode(DWORD slot) {
  if (slot < 5) return static_cast<WORD>(262 + slot);
  if (slot < 20) return static_cast<WORD>(282 + slot);
  return 0xFFFF;
}

bool utl_IsCustomSizeDimensionId(DWORD id) { return id >= 5889 && id <= 5928; }
