// libFuzzer target: the input is what a printer sends on the back channel.
// The first byte gives how many reads it arrives in (0-7), the next bytes
// where it is cut; the reads are parsed as the reader parses them, then two
// empty reads let the parser give up what never ends. Besides crashes,
// reads past the data, leaks and undefined behaviour, these are findings:
// - the text kept between reads outgrows its bound;
// - the panel text record holds more than 32 characters or loses its tag;
// - the service tag or the display language leaves its range;
// - the job-info queue's count disagrees with its entries.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_port.h"

using namespace tarnlm;

namespace {

constexpr const char* kTarget = "pjl_reply_fuzz";

void Check(PortContext* ctx) {
  PortStatusSide* side = mon_Status(ctx);
  if (side->carry && std::strlen(side->carry) > kReplyCarryMax) fuzz::Finding(kTarget, "carry-over beyond its bound");
  if (StatusVariable* row = mon_FindStatusVar(var::kPrinterDisplay, ctx); row && row->data) {
    DWORD tag;
    std::memcpy(&tag, row->data, sizeof(tag));
    if (tag != kDisplayRecordTag) fuzz::Finding(kTarget, "panel text record without its tag");
    for (size_t i = sizeof(DWORD) + kDisplayChars * sizeof(char16_t); i < kPrinterDisplaySize; ++i) {
      if (row->data[i]) fuzz::Finding(kTarget, "panel text beyond 32 characters");
    }
  }
  if (strnlen(side->serviceTag, sizeof(side->serviceTag)) > kServiceTagChars) {
    fuzz::Finding(kTarget, "service tag beyond 7 characters");
  }
  if (side->displayLang > 14) fuzz::Finding(kTarget, "display language out of range");
  DWORD entries = 0;
  for (JobInfoEntry* e = side->jobInfo.first; e; e = e->next) ++entries;
  if (entries != side->jobInfo.count) fuzz::Finding(kTarget, "job-info queue count wrong");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Initialize();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const size_t reads = data[0] & 7;
  const bool publish = (data[0] & 8) != 0;
  size_t at = 1;
  std::vector<size_t> cuts;
  for (size_t i = 0; i < reads && at < size; ++i) cuts.push_back(data[at++]);
  const char* text = reinterpret_cast<const char*>(data + at);
  const size_t length = size - at;

  PortContext* ctx = fuzz::OpenPort();
  size_t from = 0;
  for (size_t cut : cuts) {
    const size_t to = std::min(length, from + cut * 8);
    // Each read in a block of exactly its size.
    std::vector<char> piece(text + from, text + to);
    mon_ParseBackChannelBytes(ctx, piece.data(), piece.size(), publish);
    Check(ctx);
    from = to;
  }
  std::vector<char> rest(text + from, text + length);
  mon_ParseBackChannelBytes(ctx, rest.data(), rest.size(), publish);
  Check(ctx);
  mon_ParseBackChannelBytes(ctx, nullptr, 0, publish);
  mon_ParseBackChannelBytes(ctx, nullptr, 0, publish);
  Check(ctx);
  mon_FreePortContext(ctx);
  return 0;
}
