/*
 * Holds a byte string with its length and a terminating zero, in a block that grows in steps. A
 * capacity of zero marks the shared static empty text, which is neither written nor freed; with
 * any other capacity the object owns data_. Assigning and appending work in place while the result
 * and its terminator fit, and otherwise move to a new block. If no block can be had, the string
 * ends up empty and nothing is returned to say so.
 */
#include <tarnsnmp/pmc_string.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {
char g_empty_text[1] = {0};
}

CPmcString::CPmcString() : length_(0), capacity_(0), data_(g_empty_text) {}

CPmcString::CPmcString(const char* text) : CPmcString() { assign(text); }

CPmcString::~CPmcString() { clear(); }

ULONG CPmcString::capacity_for(ULONG n) {
  // The step must exceed n to leave room for the terminator: 63 bytes take 64, 64 take 128, and
  // from 1024 on the block is exactly n + 1.
  for (ULONG c = 64; c <= 1024; c *= 2)
    if (c > n) return c;
  return n + 1;
}

void CPmcString::clear() {
  if (capacity_ != 0) delete[] data_;
  data_ = g_empty_text;
  length_ = 0;
  capacity_ = 0;
}

void CPmcString::assign(const char* bytes, ULONG n) {
  if (n == 0 || bytes == nullptr) {
    clear();
    return;
  }
  if (n < capacity_) {
    // The source may lie inside this very block, so the ranges can overlap.
    std::memmove(data_, bytes, n);
    data_[n] = 0;
    length_ = n;
    return;
  }
  clear();
  if (n == 0xFFFFFFFFu) return;  // no room for the terminator
  ULONG cap = capacity_for(n);
  char* p = new (std::nothrow) char[cap];
  if (!p) return;
  std::memcpy(p, bytes, n);
  p[n] = 0;
  data_ = p;
  length_ = n;
  capacity_ = cap;
}

void CPmcString::assign(const char* text) {
  if (text == data_) return;
  assign(text, text ? static_cast<ULONG>(std::strlen(text)) : 0);
}

void CPmcString::assign(const CPmcString& other) {
  if (other.data_ == data_) return;
  assign(other.data_, other.length_);
}

void CPmcString::append(const char* bytes, ULONG n) {
  if (n == 0 || bytes == nullptr) return;
  if (n >= 0xFFFFFFFFu - length_) {  // the result would not fit a 32-bit count
    clear();
    return;
  }
  ULONG total = length_ + n;
  if (total < capacity_) {
    std::memmove(data_ + length_, bytes, n);
    data_[total] = 0;
    length_ = total;
    return;
  }
  ULONG cap = capacity_for(total);
  char* p = new (std::nothrow) char[cap];
  if (!p) {
    clear();
    return;
  }
  // The old block is freed only after both copies, since bytes may point into it.
  std::memcpy(p, data_, length_);
  std::memcpy(p + length_, bytes, n);
  p[total] = 0;
  if (capacity_ != 0) delete[] data_;
  data_ = p;
  length_ = total;
  capacity_ = cap;
}

void CPmcString::append(const char* text) {
  if (text) append(text, static_cast<ULONG>(std::strlen(text)));
}

void CPmcString::append(char byte) { append(&byte, 1); }

int CPmcString::compare(const char* text) const {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(data_);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

bool CPmcString::operator==(const CPmcString& other) const {
  return std::strcmp(data_, other.data_) == 0;
}

ULONG CPmcString::find(char byte, ULONG from) const {
  if (from >= length_ || byte == 0) return npos;
  ULONG pos = 0;
  std::mblen(nullptr, 0);
  // Walks whole characters from the start, even when from is larger, so that the trail byte of a
  // multibyte character is not taken for a match; an invalid byte counts as one.
  while (pos < length_) {
    if (pos >= from && data_[pos] == byte) return pos;
    int step = std::mblen(data_ + pos, length_ - pos);
    pos += step > 0 ? static_cast<ULONG>(step) : 1;
  }
  return npos;
}

void CPmcString::erase(ULONG pos, ULONG count) {
  if (length_ == 0 || pos >= length_) return;
  if (pos == 0 && count >= length_) {
    clear();
    return;
  }
  if (count != npos && count < length_ - pos) {
    // The extra byte moves the terminator along.
    std::memmove(data_ + pos, data_ + pos + count, length_ - pos - count + 1);
    length_ -= count;
  } else {
    data_[pos] = 0;
    length_ = pos;
  }
}
