// The engine's mix modes and the ROP3s of PCL XL: a mix names the binary
// raster operation of pen and destination (R2_BLACK .. R2_WHITE); the ROP3
// that does the same with the pattern as source.
#include "tarnrender/render.h"

namespace {

// ROP3 of each mix, indexed by the mix mod 16 (R2_WHITE = 16 comes first).
constexpr BYTE kMixToRop3[16] = {0xFF, 0x00, 0x05, 0x0A, 0x0F, 0x50, 0x55, 0x5A,
                                 0x5F, 0xA0, 0xA5, 0xAA, 0xAF, 0xF0, 0xF5, 0xFA};

ULONG Rop3ToMix(BYTE rop3) {
  for (ULONG i = 0; i < 16; ++i)
    if (kMixToRop3[i] == rop3) return i == 0 ? R2_WHITE : i;
  return R2_COPYPEN;  // any other ROP3 draws like a plain pen
}

}  // namespace

ROP4 img_MixToRop4(MIX mix) {
  const ULONG foreground = mix & 0xFF, background = (mix >> 8) & 0xFF;
  return static_cast<ROP4>(kMixToRop3[background % 16]) << 8 | kMixToRop3[foreground % 16];
}

ULONG img_Rop4ToMix(ROP4 rop4) {
  return Rop3ToMix(static_cast<BYTE>((rop4 >> 8) & 0xFF)) << 8 | Rop3ToMix(static_cast<BYTE>(rop4 & 0xFF));
}
