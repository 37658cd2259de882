// Colour transforms of the job's colour state: ICC input profiles, the
// monitor simulation, gray curves and the encoding of linear light to sRGB
// bytes. Pixels are three bytes each, blue, green, red.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tarnrender/image.h"
#include "tarnrender/render.h"

namespace tarnrender {

// ColourTransform::mode.
inline constexpr std::int32_t kTransformNone = -1;
inline constexpr std::int32_t kTransformMatrix = 0;  // input curves, then a 3 x 3 matrix
inline constexpr std::int32_t kTransformTable = 1;   // input curves, then a three-dimensional table

inline constexpr int kCurveEntries = 256;
// Grid of a table transform: 17 points per axis (steps of 1/16), three
// 16-bit values each.
inline constexpr int kLutPoints = 17;
inline constexpr std::size_t kLutValues = static_cast<std::size_t>(kLutPoints) * kLutPoints * kLutPoints * 3;
// Transform outputs are linear-light values of 12 bits.
inline constexpr int kLinearMax = 4095;

// Monitor simulation choices: the white point index and gamma (x 10).
inline constexpr int kWhite5000K = 0, kWhite6500K = 1, kWhite9300K = 2;

struct ColourTransform {
  std::uint16_t curve[3][kCurveEntries];  // red, green, blue input curves
  std::int32_t matrix[9];                 // 16.16, rows new red, green, blue; columns red, green, blue
  std::int32_t mode = kTransformNone;
  std::unique_ptr<std::uint16_t[]> table;  // kLutValues entries in table mode: red axis slowest, then green, blue
  bool nearWhite = false;
  // Near-white corners (index bit 2 red, bit 1 green, bit 0 blue set: that
  // channel at full level rather than 0xEFFF), 12-bit outputs.
  std::int32_t nearWhiteCorner[8][3];
};

// Slope and offset in 16.16.
struct GrayCurve {
  std::int32_t slope;
  std::int32_t offset;
};

}  // namespace tarnrender

// Results of clr_LoadIccProfile / clr_ParseIccProfile: 0, or the
// tarncore::IccCheckResult codes (-2 cannot open, -3 short read, -4 close
// failed, -5 no "acsp", -6 wrong class or colour space, -7 wrong connection
// space or a missing, malformed or out-of-bounds tag, -8 no memory).
// On failure the transform's mode is kTransformNone.
int clr_ParseIccProfile(tarnrender::ColourTransform* transform, const std::uint8_t* data, std::size_t size);
// Reads the profile file (ANSI path) whole (at most a few megabytes) and parses it.
int clr_LoadIccProfile(tarnrender::ColourTransform* transform, const char* path);
// The monitor simulation at a white point index and a gamma x 10 (10, 14,
// 18, 22 or 26). 0, or -1 (mode kTransformNone) for other values.
int clr_BuildMonitorTransform(tarnrender::ColourTransform* transform, int whitePoint, int gammaTimes10);
// Back to an unusable transform; frees its table.
void clr_ResetTransform(tarnrender::ColourTransform* transform);
// `count` pixels through the transform (copied without one or with mode
// kTransformNone). `in` and `out` may be the same.
void clr_ApplyTransform(const tarnrender::ColourTransform* transform, const BYTE* in, BYTE* out, std::size_t count);
// round(255 x sRGB(v / 4095)) for a 12-bit linear value (clamped).
BYTE clr_EncodeLinear(int value);
// Brightness and contrast, each clamped to -100..100. 0, or -1 without a curve.
int clr_BuildGrayCurve(tarnrender::GrayCurve* curve, int brightness, int contrast);
// `count` gray bytes through the curve (copied without one).
void clr_ApplyGrayCurve(const tarnrender::GrayCurve* curve, const BYTE* in, BYTE* out, std::size_t count);

// The option flags the job's settings gave the colour state (0 without one).
std::uint16_t clr_ColourStateOptions(const ColourState* state);

namespace tarnrender {
// Image formats of clr_ConvertImage: kImageFormatRgb (24-bit pixels,
// tarnrender/image.h) and indexed pixels of 1, 4 or 8 bits over a palette
// of three-byte entries.
inline constexpr int kImageFormatIndexed = kImageFormatIndexedRgb;
// clr_ColourStateCreate: the user cancelled the job over profile 1 (text and
// graphics) or profile 2 (images), which could not be used.
inline constexpr int kStateProfile1Failed = -3;
inline constexpr int kStateProfile2Failed = -4;
// clr_ConvertImage: the image is wider or higher than 65,535.
inline constexpr int kImageTooLarge = -5;
}  // namespace tarnrender

// Sets the image step word for the next image: the image matrix, the
// monitor simulation, profile 2 and (colour mode gray) the gray
// conversion; the collecting bit is kept. 0, or -1 for a missing argument.
int clr_PrepareImageSteps(ColourState* state, DriverPdev* pdev);
// Converts an image by the image step word: the width x height three-byte
// pixels of a kImageFormatRgb image into `out`, or the `entries` palette
// entries of a kImageFormatIndexed image into `paletteOut` (gray with
// `blackAndWhite`). `out` may be `rows` (converted in place; a gray result
// fills the front). kConvertedRgb, kConvertedGray (one byte a pixel or
// entry), kImageTooLarge, or -1.
int clr_ConvertImage(ColourState* state, const BYTE* rows, BYTE* out, ULONG width, ULONG height, const BYTE* palette,
                     BYTE* paletteOut, ULONG entries, int format, int bitsPerPixel, int blackAndWhite);
// 1 when clr_ConvertImage leaves an RGB image's pixels as they are (no
// step applies to images), else 0.
int clr_ImageConversionIsIdentity(const ColourState* state);

// --- the outside colour engine ---------------------------------------------------------------------

namespace tarnrender {
// The engine's entry points; every answer but QRE_LoadQRE32's (the engine
// handle, 0 for none) is 0 for success.
struct ColourEngineEntries {
  std::uint64_t (*load)(const WCHAR* path);                      // QRE_LoadQRE32
  std::uint16_t (*free)(std::uint64_t engine);                   // QRE_FreeQRE32
  std::uint16_t (*begin)(std::uint64_t engine, std::uint8_t mode);  // QRE_CreateParam_Begin32
  std::uint16_t (*add)(std::uint64_t engine, const BYTE* rows, std::uint16_t width,
                       std::uint16_t height);                   // QRE_CreateParam32
  std::uint16_t (*end)(std::uint64_t engine);                    // QRE_CreateParam_End32
  std::uint16_t (*remove)(std::uint64_t engine);                 // QRE_DeleteParam32
  std::uint16_t (*convert)(std::uint64_t engine, const BYTE* rows, BYTE* out, std::uint16_t width,
                           std::uint16_t height);               // QRE_ColorConvert32
};
// QRE_CreateParam_End32's answer that leaves the set without conversion.
inline constexpr std::uint16_t kEngineSkipConvert = 1;

// The image sequence being collected: its kind, pixel size, and the width
// and height every image of it shares (0: not shared).
struct ImageSequenceKey {
  std::uint16_t kind;
  std::uint16_t bitsPerPixel;
  std::uint32_t width;
  std::uint32_t height;
};
// clr_TrackImageSequence answers.
inline constexpr int kSequenceStarts = 6;
inline constexpr int kSequenceContinues = 7;
inline constexpr int kNotASequenceImage = 8;
// clr_ImageRoute answers.
inline constexpr int kRouteDirect = 3;
inline constexpr int kRouteCollect = 4;

// One deferred image's 24-bit rows as the cache flush hands them over.
struct CachedImageRows {
  BYTE* rows;  // three-byte pixels, rows back to back; converted in place
  ULONG width;
  ULONG height;
};
// clr_ConvertCachedImages answers besides 0.
inline constexpr int kCachedEntryFailed = -1;
inline constexpr int kCachedNoMemory = -2;
inline constexpr int kEngineRefused = -6;
}  // namespace tarnrender

// Whether `name` is a plain file name (no folder, drive or parent part), as
// the model must give the engine library.
bool clr_IsPlainFileName(const WCHAR* name);
// Loads the engine library at `libraryPath` and, when it has all seven
// entry points, opens the engine with `enginePath`. 0 with an engine, -1
// otherwise (the state then converts with its own transforms).
int clr_BindColourEngine(ColourState* state, const WCHAR* libraryPath, const WCHAR* enginePath);
// Binds the engine the printer's model names (driver-file selector 4, a
// plain file name in the driver's folder; the engine opens selector 1's
// file) when the state's options ask for one and none is open. 0 with an
// engine, else -1.
int clr_LoadColourEngine(ColourState* state, HANDLE printer);
// Closes the engine and unloads its library.
void clr_ReleaseColourEngine(ColourState* state);
// Whether the state has an open engine.
bool clr_HasColourEngine(const ColourState* state);
// Sequence tracking of 16-, 24- and 32-bit SRCCOPY images; -1 without a key.
int clr_TrackImageSequence(tarnrender::ImageSequenceKey* key, ULONG width, ULONG height, int bitsPerPixel, int ropMode,
                           int rop, int kind);
// The collecting decision before an image when the engine is open: flushes
// (through `flush`, flag 1) before a new sequence and after one ends. 0, or
// -1 when the flush failed.
int clr_DecideCollecting(ColourState* state, tarnrender::ImageSequenceKey* key, ULONG width, ULONG height,
                         int bitsPerPixel, int ropMode, int rop, int kind, int (*flush)(void* context, int flag),
                         void* context);
// kRouteCollect while images are being collected, else kRouteDirect; -1 without a state.
int clr_ImageRoute(const ColourState* state);
// The conversion of the cache flush over its images in list order (flag 0:
// a memory-pressure flush, which leaves the engine out). 0, or
// kCachedEntryFailed, kCachedNoMemory, kEngineRefused.
int clr_ConvertCachedImages(ColourState* state, tarnrender::CachedImageRows* entries, std::size_t count, int flag);
