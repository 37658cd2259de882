// Model capability checks: the model kind, the three feature words and the
// custom paper codes that many parts of the driver ask about.
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_file.h"

// The three 32-bit feature words of a model.
struct ModelFeatureBits {
  DWORD words[3] = {0, 0, 0};
};

// A feature is a mask on word 0 (below 0xFFFF0000) or bit n as 0xFFFF0000 + n.
inline constexpr DWORD kFeatureBitBase = 0xFFFF0000u;
constexpr DWORD FeatureBit(unsigned n) { return kFeatureBitBase + n; }
// The driver writes collated copies itself (pjl_DriverCollatesCopies).
inline constexpr DWORD kFeatureDriverCollates = 0x10000;
// The printer collates some job types itself (setting 4355).
inline constexpr DWORD kFeatureCollateByJobType = FeatureBit(64);

// Model kind 0-4 from the first byte of section 23 (0: unknown or unreadable).
int utl_GetModelKind(DddFile* model);
bool utl_IsModelKind3Or4(DddFile* model);
// Kind 2, or kind 4 with job type (setting 334) 5. Settings are the job's
// DEVMODE and printer settings block; a failed read gives false.
bool utl_IsFaxJob(DddFile* model, void* devmode, void* printerData);

int utl_GetModelFeatureBits(DddFile* model, ModelFeatureBits* out);
bool utl_TestFeatureBit(const ModelFeatureBits* words, DWORD feature);
bool utl_HasModelFeature(DddFile* model, DWORD feature);
bool pjl_IsMailboxJob(const ModelFeatureBits* words, void* devmode, void* printerData);

// Custom paper codes: slots 0-4 are codes 262-266, slots 5-19 codes 287-301;
// 256 is the user-defined size.
bool utl_IsCustomPaperCode(DWORD code);
bool utl_IsUserOrCustomPaperCode(DWORD code);
WORD utl_CustomPaperSlot(DWORD code);
WORD utl_CustomPaperCode(DWORD slot);
bool utl_IsCustomSizeDimensionId(DWORD id);

int utl_GetCustomPaperSize(void* devmode, void* printerData, WORD* width, WORD* length);
int utl_SyncCustomPaperSize(int direction, void* devmode, void* printerData);
WORD utl_GetSetting5200(void* devmode, void* printerData);
