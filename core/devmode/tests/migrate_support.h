// Records of older drivers, built by the tests from the sample's defaults:
// DEVMODEs in the current field order under another version, DEVMODEs of the
// old layouts (placed by the old-layout tables) and PrinterData blocks of
// other versions; variants of the sample model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tarnplat/windows.h"

namespace dmtest {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
void Poke(Bytes& b, std::size_t offset, T v) {
  ASSERT_LE(offset + sizeof v, b.size());
  std::memcpy(b.data() + offset, &v, sizeof v);
}

template <typename T>
T Peek(const Bytes& b, std::size_t offset) {
  T v{};
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// Places a UTF-16 text with its NUL at a byte offset.
void PokeText(Bytes& b, std::size_t offset, const std::u16string& text);

// The document part of `defaults` (a whole DEVMODE) as a record of another
// private version and layout revision, `extra` bytes of private part long
// (the current order, cut or padded with zeros).
Bytes CurrentLayoutRecord(const Bytes& defaults, WORD version, WORD revision, WORD extra = 1384);

// Bytes an old record of `version` takes: its rows and what the old-record
// rules read.
std::size_t OldRecordSize(WORD version);
// An old record of `version` holding the values of `from` (a whole DEVMODE)
// at the places the old-layout rows give, with the private version and
// revision given. Records up to 0x3002 say resolution 1 at byte 344.
Bytes OldRecord(const Bytes& from, WORD version, WORD revision);
// The number of rows that apply to a version.
std::size_t OldRowCount(WORD version);

// The sample model's source with texts replaced (each must occur).
std::string SampleModelWith(const std::vector<std::pair<std::string, std::string>>& replacements);
// The sample with another model code (setting 0x1411).
std::string SampleWithModelCode(WORD code);

}  // namespace dmtest
