// MD5 message digest (RFC 1321), used for the printer identity. Each digest
// has its own context; nothing is shared between calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnstore {

inline constexpr std::size_t kMd5DigestSize = 16;

struct Md5Context {
  std::uint32_t state[4];
  std::uint64_t length;  // bytes hashed so far
  std::uint8_t block[64];
};

}  // namespace tarnstore

void md5_Init(tarnstore::Md5Context* context);
void md5_Update(tarnstore::Md5Context* context, const void* data, std::size_t size);
void md5_Final(tarnstore::Md5Context* context, std::uint8_t digest[tarnstore::kMd5DigestSize]);
// The digest of one buffer.
void md5_Digest(const void* data, std::size_t size, std::uint8_t digest[tarnstore::kMd5DigestSize]);
