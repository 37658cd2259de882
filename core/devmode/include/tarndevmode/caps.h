// Device capabilities: what the printer can do (papers, bins, resolutions,
// copies, ...) answered from the model database and the current settings,
// for the plug-in's DrvDeviceCapabilities. One handler per capability index,
// found through a fixed table.
#pragma once

#include <cstdint>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Availability flags: which of the handler's inputs the caller could prepare.
inline constexpr DWORD kCapModelOpen = 0x1;         // the model context is open
inline constexpr DWORD kCapSettingsValid = 0x2;     // the settings block (DriverDevmode) is valid
inline constexpr DWORD kCapPrinterDataValid = 0x4;  // the PrinterData block is valid
inline constexpr DWORD kCapAllInputs = kCapModelOpen | kCapSettingsValid | kCapPrinterDataValid;

// Not supported, or failed.
inline constexpr LONG kCapFailed = -1;

// Answers when the settings block is not available: the current layout's
// public DEVMODE size and private part, the dmSpecVersion answered and the
// settings version of the current layout.
inline constexpr LONG kCapDefaultDmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
                                         DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION | DM_TTOPTION |
                                         DM_COLLATE | DM_FORMNAME;
inline constexpr LONG kCapSpecVersion = 0x0500;
inline constexpr LONG kCapDefaultCopies = 999;
inline constexpr LONG kCapOrientationAngle = 90;

// Output slots of the text answers, in characters.
inline constexpr int kCapPaperNameChars = 64;
inline constexpr int kCapBinNameChars = 24;

// One paper of the model (sizes in 0.1 mm).
struct CapPaperEntry {
  WORD code;
  WCHAR name[kCapPaperNameChars + 1];
  std::int32_t width;
  std::int32_t length;
};

// One bin (paper source) that the current settings allow.
struct CapBinEntry {
  WORD value;
  WCHAR name[kCapBinNameChars + 1];
};

// The name of a custom paper entry in the resource file: slot name, width
// and length in millimetres.
inline constexpr UINT kIdsCustomPaperEntry = 5174;

// The code reported for a custom paper whose name matches no spooler form.
inline constexpr WORD kCapUnknownFormCode = 0xFFFF;

}  // namespace tarndevmode

// The answer of the handler for `index`, or -1 when the index has none.
// `flags` tells which of the model context, settings block and printer data
// may be used (tarndevmode::kCap*); `output` is the caller's buffer or null
// (a count only).
LONG cap_DeviceCapabilities(HANDLE printer, WORD index, void* output, DWORD flags, void* devmode,
                            void* printerData, DddContext* context);

// The papers of setting 8 without the spooler's paper catalogue. Without
// `output` the number of papers; with it (room for that number) the entries
// filled, which may be fewer when the walk ends early. 0 on failure.
int cap_EnumPapers(HANDLE printer, void* devmode, void* printerData, DddContext* context,
                   tarndevmode::CapPaperEntry* output, BOOL includeUserDefined);

// The resolutions of setting 14 as pairs (low word, high word of each
// option's value) into `output` (two values per option) when given. The
// number of resolutions, 0 on failure.
int cap_EnumResolutions(DddContext* context, std::int32_t* output);

// The paper sources of setting 13 that the constraints allow with the
// current settings, in option order, in a new array (std::free; null when
// there are none). 1, or 0 on failure.
int cap_GetAvailableBins(HANDLE printer, DddContext* context, void* devmode, void* printerData, WORD* count,
                         tarndevmode::CapBinEntry** entries);

// A setting of the settings block as a 16-bit number, 0 when it cannot be read.
WORD cap_GetSettingWord(void* devmode, WORD functionId);
