// libFuzzer target: the input is a pass-through block as an application
// hands it to escape 0x1072, in a heap block of exactly its length, which is
// the size the caller vouches for. It is read, and the piece's bytes walked
// for the JPEG component count (the whole input also for a whole image); a read past the input, a crash or undefined
// behaviour is a finding. Whatever the reader accepts must lie inside the
// input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tarndraw/ext_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(block.get(), data, size);
  PassThroughPiece piece{};
  if (ext_ParsePassThrough(block.get(), size, &piece) != tarndraw::kPayloadOk) return 0;
  if (piece.blockSize > size) std::abort();
  if (piece.data != nullptr) {
    const std::uint64_t at = static_cast<std::uint64_t>(piece.data - block.get());
    if (at + piece.pieceLength > piece.blockSize) std::abort();
    std::uint32_t components = 0;
    job_JpegComponents(piece.data, piece.pieceLength, &components);
  }
  // The walkers on their own, over the whole input.
  std::uint32_t components = 0;
  job_JpegComponents(block.get(), static_cast<std::uint32_t>(size), &components);
  job_JpegWhole(block.get(), static_cast<std::uint32_t>(size));
  // The walk to the end of the image finds the same end when the data comes
  // in two parts.
  const auto n = static_cast<std::uint32_t>(size);
  const std::uint32_t whole = job_JpegImageLength(block.get(), n);
  if (whole > n) std::abort();
  JpegEndScan scan{};
  bool ended = false;
  const std::uint32_t half = n / 2;
  std::uint32_t at = job_JpegScanEnd(&scan, block.get(), half, &ended);
  if (!ended) at = half + job_JpegScanEnd(&scan, block.get() + half, n - half, &ended);
  if (at != whole) std::abort();
  // The writer's runs, fed the same two parts, end at the same place: each
  // run is at least one byte while the image goes on, and the bytes a run
  // releases (held ones and its own) are never more than were read.
  JpegEndScan runs{};
  std::uint64_t read = 0, held = 0, released = 0;
  bool runEnded = false;
  for (const std::uint32_t to : {half, n}) {
    while (read < to && !runEnded) {
      JpegRun run = JpegRun::kWrite;
      const std::uint32_t k = job_JpegNextRun(&runs, block.get() + read, to - static_cast<std::uint32_t>(read), &run);
      if (k == 0) std::abort();
      read += k;
      if (run == JpegRun::kHold) held += k;
      if (run == JpegRun::kWrite) {
        released += held + k;
        held = 0;
      }
      runEnded = run == JpegRun::kEnd;
    }
  }
  if (read != whole || released > read) std::abort();
  return 0;
}
