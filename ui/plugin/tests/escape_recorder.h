// Test support: a receiver of the plug-in's private escapes that records
// every escape and answers as the graphics driver does: 0x5002 with the
// settings it is given, 0x5001 with its placement, 0x5043 with its
// job id, 0x5009 with its recipient mode, 0x502A with its job-start state,
// 0x502E with its stored-job block, everything else done (1).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "tarnui/doc_events.h"

namespace uiplugintest {

namespace esc = tarndraw::esc;

struct Sent {
  std::uint32_t code;
  std::uint32_t size;
  std::vector<std::uint8_t> in;
};

// What the graphics driver would answer, and every escape it received.
struct Receiver {
  std::vector<Sent> sent;
  std::uint32_t recipientMode = 0;
  const std::uint8_t* settings = nullptr;  // answer of 0x5002
  esc::AnnotationPlacement placement{};    // answer of 0x5001
  std::uint32_t jobId = 0;                 // answer of 0x5043 (0: refused)
  std::uint32_t jobStartState = 0;         // answer of 0x502A (non-zero: a shared queue's job)
  std::vector<std::uint8_t> storedJob;     // the block 0x502E hands out (empty: none)
};
inline Receiver* g_receiver = nullptr;

inline int Record(HDC, int code, int inSize, const char* in, int outSize, char* out) {
  Sent s{static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(inSize), {}};
  if (in && inSize > 0) s.in.assign(in, in + inSize);
  g_receiver->sent.push_back(s);
  switch (code) {
    case esc::kGetSettings:
      if (outSize < static_cast<int>(esc::kSettingsSize) || !g_receiver->settings) return -1;
      std::memcpy(out, g_receiver->settings, esc::kSettingsSize);
      return 1;
    case esc::kAnnotationPlacement:
      if (outSize < static_cast<int>(esc::kPlacementSize)) return -1;
      std::memcpy(out, &g_receiver->placement, esc::kPlacementSize);
      return 1;
    case esc::kJobId:
      if (outSize < 4 || g_receiver->jobId == 0) return -1;
      std::memcpy(out, &g_receiver->jobId, 4);
      return 1;
    case esc::kGetBlobB: {
      std::uint16_t sub = 0;
      if (inSize < 2) return -1;
      std::memcpy(&sub, in, 2);
      const auto bytes = static_cast<std::uint32_t>(g_receiver->storedJob.size());
      if (sub == esc::kBlobBSize && outSize >= 4) {
        std::memcpy(out, &bytes, 4);
        return 1;
      }
      if (sub == esc::kBlobBCopy && bytes != 0 && outSize >= static_cast<int>(bytes)) {
        std::memcpy(out, g_receiver->storedJob.data(), bytes);
        return 1;
      }
      return -1;
    }
    case esc::kJobStartState:
      if (outSize < 4) return -1;
      std::memcpy(out, &g_receiver->jobStartState, 4);
      return 1;
    case esc::kFaxModel:
      if (outSize < 4) return -1;
      std::memcpy(out, &g_receiver->recipientMode, 4);
      return 1;
    default:
      return 1;
  }
}

}  // namespace uiplugintest
