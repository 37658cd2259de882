// libFuzzer target: the input is the payload of the PJL header set escape
// in a heap block of exactly its length. The reader must never read past
// it, and a set it accepts must be one whose every header, with its
// placeholders, lies inside the bytes it says to keep.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarndraw/escape.h"
#include "tarnpjl/pjl.h"

namespace {

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "escape_header_set_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the input's length, so that a read past it is seen.
  std::vector<std::uint8_t> in(data, data + size);
  std::size_t bytes = 0;
  if (tarndraw::esc::esc_CheckHeaderSet(in.empty() ? nullptr : in.data(), in.size(), &bytes) != 0) return 0;
  if (bytes > in.size() || bytes < tarndraw::esc::kHeaderSetHeadSize) Die("kept bytes outside the input");
  // What the driver keeps is a copy of exactly these bytes.
  std::vector<std::uint8_t> kept(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(bytes));
  std::uint32_t n;
  std::memcpy(&n, kept.data(), sizeof n);
  for (std::uint32_t i = 0; i < n; ++i) {
    PjlHeaderView view;
    if (!pjl_HeaderSetEntry(kept.data(), kept.size(), i, &view)) Die("an accepted set with an unreadable header");
    const auto* text = reinterpret_cast<const std::uint8_t*>(view.text);
    if (text < kept.data() || text + view.length > kept.data() + kept.size()) Die("a header outside the set");
    for (std::uint32_t offset : {view.bookletOffset, view.side2StartOffset, view.hcpnOffset})
      if (offset != 0 && offset >= view.length) Die("a placeholder outside its header");
  }
  return 0;
}
