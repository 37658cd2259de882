/*
 * Loads a whole file into memory, turns its bytes into UTF-16 and scans the text line by line for
 * one key in one section. ReadIniValues drives the work: ReadWholeFile supplies the bytes, Decode
 * picks the encoding from the leading bytes, and Trim and SameName do the matching. The line views
 * point into the decoded text, so each match is copied into the result before that text goes away.
 * Nothing is kept between calls, so each call reads the file afresh.
 */
#include "ini_reader.h"

#include <string_view>

namespace tarncore {

namespace {

constexpr DWORD kMaxIniBytes = 1 << 20;  // control files are small; refuse anything huge

bool ReadWholeFile(LPCWSTR path, std::string* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = true;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    bytes->append(chunk, got);
    // Tested after each chunk, so a file of exactly 1048576 bytes still passes and one byte more
    // fails.
    if (bytes->size() > kMaxIniBytes) {
      ok = false;
      break;
    }
  }
  CloseHandle(file);
  return ok;
}

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    // Low byte first: the bytes 41 00 give u'A'. An odd last byte is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return out;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return tarn_FromUtf8(bytes.substr(3));
  if (bytes.empty()) return {};
  // This first call only measures; the second one fills a buffer of exactly n units.
  const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::u16string_view Trim(std::u16string_view s) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (tarn_ToUpperW(a[i]) != tarn_ToUpperW(b[i])) return false;
  return true;
}

}  // namespace

bool ReadIniValues(LPCWSTR path, const std::u16string& section, const std::u16string& key,
                   std::vector<std::u16string>* values) {
  values->clear();
  if (path == nullptr) return false;
  std::string bytes;
  if (!ReadWholeFile(path, &bytes)) return false;
  const std::u16string text = Decode(bytes);
  bool inSection = false;
  std::size_t pos = 0;
  // After the last line pos becomes text.size() + 1, which ends the loop whether or not the text
  // ends in a line break.
  while (pos <= text.size()) {
    std::size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) end = text.size();
    std::u16string_view line = Trim(std::u16string_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const std::size_t close = line.find(u']');
      // For "[LOG]" close is 4 and substr(1, 3) gives "LOG". A header without ']' matches no
      // section, and a section that occurs twice adds the values of both parts.
      inSection = close != std::u16string_view::npos && SameName(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos) continue;
    if (!SameName(Trim(line.substr(0, eq)), key)) continue;
    std::u16string_view value = Trim(line.substr(eq + 1));
    // The size test keeps a value that is a single quote character from being taken for an empty
    // quoted one.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    values->emplace_back(value);
  }
  return true;
}

}  // namespace tarncore
