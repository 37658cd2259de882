// libFuzzer target: the input is a printer's device ID (at most the 2047
// bytes a port hands up) in a block of exactly its size, checked, matched
// against the recognised model and parsed, and also taken whole as an STS
// value. Besides crashes, reads past the ID, leaks and undefined behaviour,
// these are findings:
// - an STS value other than 90 characters decodes;
// - the status block gives more than three trays;
// - the language list's count disagrees with its size.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_port.h"

using namespace tarnlm;

namespace {

constexpr const char* kTarget = "device_id_fuzz";

void Check(PortContext* ctx) {
  PortStatusSide* side = mon_Status(ctx);
  if (side->config.trayCount > kTraySlots) fuzz::Finding(kTarget, "more trays than slots");
  if (StatusVariable* row = mon_FindStatusVar(var::kEmulationInfo, ctx); row && row->data) {
    DWORD count;
    std::memcpy(&count, row->data, sizeof(count));
    if (mon_StatusVarSize(row) != sizeof(DWORD) + count * sizeof(DWORD)) fuzz::Finding(kTarget, "language list size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size = std::min<std::size_t>(size, kDeviceIdSize);
  std::vector<char> id(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  PortContext* ctx = fuzz::OpenPort();
  if (mon_DeviceIdValid(id.data(), id.size())) {
    if (mon_CheckDeviceModel(ctx, id.data(), id.size())) {
      mon_ParseDeviceId(ctx, id.data(), id.size());
    } else {
      mon_StoreUnknownDeviceId(ctx, id.data(), id.size());
    }
  }
  // Every ID is parsed, well formed or not: the fields are read the same way.
  ctx->modelMask = kDeviceModelTable[0].mask;
  mon_ParseDeviceId(ctx, id.data(), id.size());
  Check(ctx);

  BYTE block[kStsBlockSize];
  if (mon_DecodeStsField(id.data(), id.size(), block)) {
    if (id.size() != kStsFieldChars) fuzz::Finding(kTarget, "an STS value of another length decoded");
    const StsStatusBlock sts = mon_ReadStatusBlock(block);
    mon_ApplyStatusBlock(ctx, sts);
    Check(ctx);
  }
  mon_FreePortContext(ctx);
  return 0;
}
