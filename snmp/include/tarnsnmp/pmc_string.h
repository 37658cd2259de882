// CPmcString: the library's counted byte string (length, capacity, data),
// embedded in objects. Holds arbitrary bytes, always followed by a zero byte.
#pragma once

#include <tarnplat/wintypes.h>

class CPmcString {
 public:
  static constexpr ULONG npos = 0xFFFFFFFFu;

  CPmcString();
  explicit CPmcString(const char* text);
  ~CPmcString();
  CPmcString(const CPmcString&) = delete;
  CPmcString& operator=(const CPmcString&) = delete;

  void assign(const char* bytes, ULONG n);
  void assign(const char* text);
  void assign(const CPmcString& other);
  void append(const char* bytes, ULONG n);
  void append(const char* text);
  void append(char byte);

  const char* c_str() const { return data_; }
  ULONG length() const { return length_; }
  ULONG size() const { return length_; }
  bool empty() const { return length_ == 0; }
  ULONG capacity() const { return capacity_; }

  int compare(const char* text) const;
  bool operator==(const CPmcString& other) const;
  ULONG find(char byte, ULONG from) const;
  void erase(ULONG pos, ULONG count);
  void clear();

 private:
  static ULONG capacity_for(ULONG n);
  ULONG length_;
  ULONG capacity_;
  char* data_;
};
