// libFuzzer target: the input is the payload of the annotation record
// escape in a heap block of exactly its length. The reader must never read
// past it, and every text of a record it accepts ends inside its part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarndraw/escape.h"

namespace {

namespace esc = tarndraw::esc;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "escape_annotation_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> in(data, data + size);
  esc::AnnotationTexts texts;
  if (esc::esc_ReadAnnotationRecord(in.empty() ? nullptr : in.data(), in.size(), &texts) != 0) return 0;
  if (in.size() != esc::kAnnotationRecordSize) Die("a record of the wrong size accepted");
  for (std::size_t i = 0; i < esc::kPartCount; ++i) {
    const std::uint8_t* part = texts.part[i];
    if (part == nullptr) continue;
    if (part != in.data() + esc::kPartOffset[i]) Die("a part that is not where the record keeps it");
    // The driver copies the part whole and reads the text up to its 0.
    bool ended = false;
    for (std::size_t k = 0; k + 1 < esc::kPartSize[i] && !ended; k += 2) ended = part[k] == 0 && part[k + 1] == 0;
    if (!ended) Die("a text that does not end inside its part");
  }
  return 0;
}
