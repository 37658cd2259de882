// A port context of the monitor for the fuzz targets: a USB port of the
// recognised model with two followed jobs, on the private heap as the
// monitor makes it, with time running fast so the monitor's pauses cost
// nothing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lm_status.h"
#include "tarnplat/tarnplat.h"

namespace tarnlm::fuzz {

[[noreturn]] inline void Finding(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

inline void Initialize() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string root = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarn-langmon-fuzz";
  setenv("TARN_ROOT", root.c_str(), 1);
  tarn_SetTimeScale(0.0001);
  mon_ProcessAttach();
}

// The identities the seeds name: a bare short one and a full 24 characters.
inline constexpr const char* kShortJcid = "03ABC";
inline constexpr const char* kFullJcid = "03ABCDEFGHIJKLMNOPQRSTUV";

inline PortContext* OpenPort() {
  PortContext* ctx = mon_CreatePortContext(u"USB001", u"Office");
  if (!ctx) Finding("fuzz", "cannot make a port context");
  ctx->kind = kKindUsb;
  ctx->modelMask = kDeviceModelTable[0].mask;
  mon_AppendJobNode(ctx, 7);
  mon_StoreJobNodeIds(ctx, kFullJcid, 3);
  mon_AppendJobNode(ctx, 8);
  mon_StoreJobNodeIds(ctx, kShortJcid, 3);
  mon_Status(ctx)->valueAsked = true;
  return ctx;
}

}  // namespace tarnlm::fuzz
