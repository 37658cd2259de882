// Shared pieces of the job-ticket sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarnmodel/ddd_caps.h"
#include "tarnpjl/pjl.h"

inline constexpr std::uint32_t kPjlFeatureDbcsJobName = 0x2;
inline constexpr std::uint32_t kPjlFeatureNupAttr = 0x4;
inline constexpr std::uint32_t kPjlFeatureHostAddress = 0x8;
inline constexpr std::uint32_t kPjlFeatureOwnerTray = 0x10;
inline constexpr std::uint32_t kPjlFeatureHcpn = 0x10000;
inline constexpr std::uint32_t kPjlFeatureCopiesOne = 0x20000;
inline constexpr std::uint32_t kPjlFeatureJobAttr = 0x40000;
inline constexpr std::uint32_t kPjlFeatureHostName = 0x200000;
inline constexpr std::uint32_t kPjlFeatureOwnerOverride = 0x2000000;
inline constexpr std::uint32_t kPjlFeatureBooklet = 0x4000000;
inline constexpr std::uint32_t kPjlFeatureFaxEntry = 0x40000000;

namespace tarnpjl {

std::size_t WideLength(const WCHAR* s);

// One header build: the model, the context, the output and what the writers share.
struct Build {
  DddContext* model = nullptr;
  PjlJobContext* context = nullptr;
  PjlOutput* out = nullptr;
  ModelFeatureBits features;
  std::uint32_t w0 = 0;
  bool jobattr = false;
  int modelKind = 0;
  HMODULE qjcl = nullptr;  // job-attribute library, loaded on first use
};

int AppendLineEnd(PjlOutput* out);

// Reads a setting from the job (0 when it cannot be read or its size differs).
std::uint64_t Setting(const PjlJobContext* c, std::uint16_t id, std::uint16_t type);
// A copy of the text of a string setting (empty when unreadable). Texts
// inside a DEVMODE need not be aligned, so they are always copied bytewise.
std::u16string SettingText(const PjlJobContext* c, std::uint16_t id);
std::u16string CopyUnaligned(const void* text, std::size_t maxChars = 4096);

// Marker record blocks.
int WriteBookletPlaceholder(Build* b);
int WriteQjclGroup(Build* b);
int WriteFaxDestinations(Build* b);
void ReleaseQjcl(Build* b);

}  // namespace tarnpjl
