// Initialisation files with the Win32 rules (see tarnplat/winprofile.h).
#include "tarnplat/winprofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tarnplat/byte_order.h"
#include "tarnplat/hex_digit.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"

namespace {

enum class Encoding { Ansi, Utf16LE, Utf16BE, Utf8 };

struct Line {
  enum Kind { Blank, Comment, Section, Key } kind = Blank;
  std::u16string raw;    // the line as read (kept when the file is rewritten)
  std::u16string name;   // section or key name, trimmed
  std::u16string value;  // key value, trimmed
  bool hasValue = false;  // the key line has an '='
};

struct IniFile {
  bool exists = false;         // read whole
  DWORD error = ERROR_SUCCESS;  // why not, when it was not
  Encoding encoding = Encoding::Ansi;
  std::u16string eol = u"\r\n";
  std::vector<Line> lines;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

std::u16string Trim(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

bool NameEquals(std::u16string_view a, std::u16string_view b) { return tarn_SameNoCase(a, b, TarnCaseRule::kSystem); }

Line ParseLine(std::u16string raw) {
  Line l;
  std::u16string t = Trim(raw);
  l.raw = std::move(raw);
  if (t.empty()) {
    l.kind = Line::Blank;
  } else if (t[0] == u';') {
    l.kind = Line::Comment;
  } else if (t[0] == u'[') {
    l.kind = Line::Section;
    size_t close = t.find(u']');
    l.name = Trim(std::u16string_view(t).substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1));
  } else {
    l.kind = Line::Key;
    size_t eq = t.find(u'=');
    if (eq == std::u16string::npos) {
      l.name = t;
    } else {
      l.name = Trim(std::u16string_view(t).substr(0, eq));
      l.value = Trim(std::u16string_view(t).substr(eq + 1));
      l.hasValue = true;
    }
  }
  return l;
}

std::u16string AnsiToWide(std::string_view s) {
  std::u16string out;
  tarn_FromCodePage(CP_ACP, s, &out);
  return out;
}

std::string WideToAnsi(std::u16string_view s) {
  std::string out;
  tarn_ToCodePage(CP_ACP, s, &out);
  return out;
}

// The Linux path of an initialisation file named the Windows way.
bool ResolvePath(LPCWSTR fileName, std::string* out, DWORD* error) {
  std::u16string name = fileName ? std::u16string(fileName) : std::u16string(u"win.ini");
  if (name.empty()) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (name.find(u'\\') == std::u16string::npos && name.find(u'/') == std::u16string::npos &&
      name.find(u':') == std::u16string::npos)
    name = u"C:\\Windows\\" + name;
  DWORD e = ERROR_PATH_NOT_FOUND;
  if (!tarn_MapPath(name, *out, &e)) {
    *error = e ? e : ERROR_PATH_NOT_FOUND;
    return false;
  }
  return true;
}

// ERROR_SUCCESS with the whole file in `data`; ERROR_FILE_NOT_FOUND when
// there is no file; another error when it is there but cannot be read
// whole, so that a write never replaces a file it could not read.
DWORD ReadAll(const std::string& path, std::string* data) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat st {};
  DWORD error = ERROR_SUCCESS;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    error = ERROR_ACCESS_DENIED;
  else if (static_cast<unsigned long long>(st.st_size) > TARN_PROFILE_MAX_BYTES)
    error = ERROR_FILE_TOO_LARGE;
  data->clear();
  char buf[65536];
  while (error == ERROR_SUCCESS) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = ERROR_READ_FAULT;
    if (n <= 0) break;
    data->append(buf, static_cast<size_t>(n));
    if (data->size() > TARN_PROFILE_MAX_BYTES) error = ERROR_FILE_TOO_LARGE;  // it grew while being read
  }
  close(fd);
  if (error != ERROR_SUCCESS) data->clear();
  return error;
}

// The lines of a file's bytes, read whole.
IniFile Parse(const std::string& bytes) {
  IniFile f;
  f.exists = true;
  std::u16string text;
  auto u8 = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 2 && u8[0] == 0xFF && u8[1] == 0xFE) {
    f.encoding = Encoding::Utf16LE;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(char16_t(tarnplat::GetLe16(u8 + i)));
  } else if (bytes.size() >= 2 && u8[0] == 0xFE && u8[1] == 0xFF) {
    f.encoding = Encoding::Utf16BE;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(char16_t(tarnplat::GetBe16(u8 + i)));
  } else if (bytes.size() >= 3 && u8[0] == 0xEF && u8[1] == 0xBB && u8[2] == 0xBF) {
    f.encoding = Encoding::Utf8;
    text = tarn_FromUtf8(std::string_view(bytes).substr(3));
  } else {
    text = AnsiToWide(bytes);
  }
  size_t firstEol = text.find_first_of(u"\r\n");
  if (firstEol != std::u16string::npos && text[firstEol] == u'\n') f.eol = u"\n";
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of(u"\r\n", pos);
    if (end == std::u16string::npos) end = text.size();
    f.lines.push_back(ParseLine(text.substr(pos, end - pos)));
    if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ++end;
    pos = end + 1;
  }
  return f;
}

IniFile Load(const std::string& path) {
  std::string bytes;
  const DWORD error = ReadAll(path, &bytes);
  if (error == ERROR_SUCCESS) return Parse(bytes);
  IniFile f;
  f.error = error;
  return f;
}

// Index of the first section line of that name, or -1.
long FindSection(const IniFile& f, std::u16string_view name) {
  for (size_t i = 0; i < f.lines.size(); ++i)
    if (f.lines[i].kind == Line::Section && NameEquals(f.lines[i].name, name)) return static_cast<long>(i);
  return -1;
}

// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const IniFile& f, size_t header) {
  size_t i = header + 1;
  while (i < f.lines.size() && f.lines[i].kind != Line::Section) ++i;
  return i;
}

std::u16string StripQuotes(const std::u16string& v) {
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::optional<std::u16string> FindValue(const IniFile& f, std::u16string_view section, std::u16string_view key) {
  long s = FindSection(f, section);
  if (s < 0) return std::nullopt;
  std::u16string k = Trim(key);
  for (size_t i = s + 1, e = SectionEnd(f, s); i < e; ++i) {
    const Line& l = f.lines[i];
    if (l.kind == Line::Key && NameEquals(l.name, k)) {
      if (!l.hasValue) return std::nullopt;
      return StripQuotes(l.value);
    }
  }
  return std::nullopt;
}

std::vector<std::u16string> SectionNames(const IniFile& f) {
  std::vector<std::u16string> out;
  for (const Line& l : f.lines)
    if (l.kind == Line::Section) out.push_back(l.name);
  return out;
}

std::vector<std::u16string> KeyNames(const IniFile& f, std::u16string_view section) {
  std::vector<std::u16string> out;
  long s = FindSection(f, section);
  if (s < 0) return out;
  for (size_t i = s + 1, e = SectionEnd(f, s); i < e; ++i)
    if (f.lines[i].kind == Line::Key) out.push_back(f.lines[i].name);
  return out;
}

std::vector<std::u16string> SectionLines(const IniFile& f, std::u16string_view section) {
  std::vector<std::u16string> out;
  long s = FindSection(f, section);
  if (s < 0) return out;
  for (size_t i = s + 1, e = SectionEnd(f, s); i < e; ++i) {
    const Line& l = f.lines[i];
    if (l.kind == Line::Key) out.push_back(l.hasValue ? l.name + u"=" + l.value : l.name);
  }
  return out;
}

// --- handing results to callers ---------------------------------------------------------

// A single string: cut to nSize - 1 characters.
template <class C>
DWORD DeliverValue(const std::basic_string<C>& s, C* buf, DWORD nSize) {
  if (nSize == 0) return 0;
  size_t n = s.size() < nSize - 1 ? s.size() : nSize - 1;
  if (n) std::memcpy(buf, s.data(), n * sizeof(C));
  buf[n] = 0;
  return static_cast<DWORD>(n);
}

// A NUL-separated list ended by an extra NUL; a cut list answers nSize - 2
// and still ends with two NULs.
template <class C>
DWORD DeliverList(const std::vector<std::basic_string<C>>& list, C* buf, DWORD nSize) {
  if (nSize == 0) return 0;
  std::basic_string<C> flat;
  for (const auto& s : list) {
    flat += s;
    flat.push_back(C(0));
  }
  if (nSize == 1) {
    buf[0] = 0;
    return 0;
  }
  if (flat.empty()) {
    buf[0] = buf[1] = 0;
    return 0;
  }
  if (flat.size() + 1 <= nSize) {
    std::memcpy(buf, flat.data(), flat.size() * sizeof(C));
    buf[flat.size()] = 0;
    return static_cast<DWORD>(flat.size());
  }
  std::memcpy(buf, flat.data(), (nSize - 2) * sizeof(C));
  buf[nSize - 2] = 0;
  buf[nSize - 1] = 0;
  SetLastError(ERROR_MORE_DATA);
  return nSize - 2;
}

// What a GetPrivateProfileString call answers, before it is cut to size.
struct StringAnswer {
  bool isList = false;
  std::u16string value;
  std::vector<std::u16string> list;
  DWORD error = ERROR_SUCCESS;
};

// The file named the Windows way; `error` tells why it was not read.
IniFile LoadNamed(LPCWSTR file, DWORD* error) {
  std::string path;
  if (!ResolvePath(file, &path, error)) return IniFile{};
  IniFile f = Load(path);
  *error = f.error;
  return f;
}

StringAnswer QueryString(LPCWSTR app, LPCWSTR key, LPCWSTR def, LPCWSTR file) {
  StringAnswer a;
  IniFile f = LoadNamed(file, &a.error);
  if (!app) {
    a.isList = true;
    a.list = SectionNames(f);
    return a;
  }
  if (!key) {
    a.isList = true;
    a.list = KeyNames(f, Trim(app));
    return a;
  }
  if (auto v = FindValue(f, Trim(app), key)) {
    a.value = std::move(*v);
    return a;
  }
  // The default, without its trailing blanks.
  std::u16string d = def ? std::u16string(def) : std::u16string();
  while (!d.empty() && d.back() == u' ') d.pop_back();
  a.value = std::move(d);
  if (a.error == ERROR_SUCCESS) a.error = ERROR_FILE_NOT_FOUND;
  return a;
}

StringAnswer QuerySection(LPCWSTR app, LPCWSTR file) {
  StringAnswer a;
  a.isList = true;
  IniFile f = LoadNamed(file, &a.error);
  if (app) a.list = SectionLines(f, Trim(app));
  return a;
}

UINT ParseInt(const std::u16string& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  UINT v = 0;
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    for (i += 2; i < s.size(); ++i) {
      const int d = tarnplat::HexDigitValue(s[i]);
      if (d < 0) break;
      v = v * 16 + static_cast<UINT>(d);
    }
  } else {
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) v = v * 10 + UINT(s[i] - u'0');
  }
  return negative ? 0u - v : v;
}

// --- writing -----------------------------------------------------------------------------

std::mutex g_writeLock;

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != std::u16string_view::npos; }

std::string Encode(const IniFile& f) {
  std::u16string text;
  for (const Line& l : f.lines) {
    text += l.raw;
    text += f.eol;
  }
  std::string out;
  switch (f.encoding) {
    case Encoding::Utf16LE:
      out = "\xFF\xFE";
      for (char16_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
      }
      break;
    case Encoding::Utf16BE:
      out = "\xFE\xFF";
      for (char16_t c : text) {
        out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
      }
      break;
    case Encoding::Utf8:
      out = "\xEF\xBB\xBF" + tarn_ToUtf8(text);
      break;
    case Encoding::Ansi:
      out = WideToAnsi(text);
      break;
  }
  return out;
}

// Replaces the file with new contents through a file in the same folder,
// renamed over it, so that readers see the old or the new file, never a
// part (a device or pipe is written into, a symbolic link followed).
DWORD Store(const std::string& path, const std::string& data) {
  TarnWholeFile file;
  if (!tarn_OpenWholeFile(path, ".tarn-ini-", 0644, &file))
    return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  const bool ok = tarn_WriteAll(file.fd, data.data(), data.size()) == 0;
  return tarn_CloseWholeFile(&file, ok, true) == 0 && ok ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

BOOL Fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

// One write, checked: a key set or deleted, or a whole section deleted.
struct Edit {
  std::u16string section;
  bool hasKey = false;
  std::u16string key;
  LPCWSTR value = nullptr;  // null: delete
};

// The write a call asks for; FALSE with the last error set for names and
// values that would change the file's structure. Without an edit (*edit
// empty), the call only asks to flush a cache this implementation does not
// keep.
BOOL CheckEdit(LPCWSTR app, LPCWSTR key, LPCWSTR value, std::optional<Edit>* edit) {
  edit->reset();
  if (!app) {
    if (!key && !value) return TRUE;
    return Fail(ERROR_INVALID_PARAMETER);
  }
  Edit e;
  e.section = Trim(app);
  if (HasLineBreak(app) || e.section.find(u']') != std::u16string::npos) return Fail(ERROR_INVALID_PARAMETER);
  e.hasKey = key != nullptr;
  e.key = key ? Trim(key) : std::u16string();
  if (key && (e.key.empty() || HasLineBreak(key) || e.key.find(u'=') != std::u16string::npos ||
              e.key[0] == u';' || e.key[0] == u'['))
    return Fail(ERROR_INVALID_PARAMETER);
  if (value && HasLineBreak(value)) return Fail(ERROR_INVALID_PARAMETER);
  e.value = value;
  *edit = std::move(e);
  return TRUE;
}

// Makes the write on the file's lines; whether any line changed.
bool ApplyEdit(IniFile* f, const Edit& e) {
  bool changed = false;
  if (!e.hasKey) {
    // Delete the section, every copy of it.
    for (long s; (s = FindSection(*f, e.section)) >= 0;) {
      f->lines.erase(f->lines.begin() + s, f->lines.begin() + static_cast<long>(SectionEnd(*f, s)));
      changed = true;
    }
    return changed;
  }
  const long s = FindSection(*f, e.section);
  if (!e.value) {
    if (s < 0) return false;
    for (size_t i = s + 1; i < SectionEnd(*f, s);) {
      if (f->lines[i].kind == Line::Key && NameEquals(f->lines[i].name, e.key)) {
        f->lines.erase(f->lines.begin() + static_cast<long>(i));
        changed = true;
      } else {
        ++i;
      }
    }
    return changed;
  }
  Line entry = ParseLine(e.key + u"=" + std::u16string(e.value));
  if (s < 0) {
    f->lines.push_back(ParseLine(u"[" + e.section + u"]"));
    f->lines.push_back(std::move(entry));
    return true;
  }
  size_t end = SectionEnd(*f, s), found = 0, lastContent = s;
  for (size_t i = s + 1; i < end; ++i) {
    if (f->lines[i].kind != Line::Blank) lastContent = i;
    if (!found && f->lines[i].kind == Line::Key && NameEquals(f->lines[i].name, e.key)) found = i;
  }
  if (found)
    f->lines[found] = std::move(entry);
  else
    f->lines.insert(f->lines.begin() + static_cast<long>(lastContent) + 1, std::move(entry));
  return true;
}

BOOL WriteString(LPCWSTR app, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  std::optional<Edit> edit;
  if (!CheckEdit(app, key, value, &edit)) return FALSE;
  if (!edit) return TRUE;
  std::string path;
  DWORD error = ERROR_SUCCESS;
  if (!ResolvePath(file, &path, &error)) return Fail(error);
  std::lock_guard<std::mutex> lock(g_writeLock);
  IniFile f = Load(path);
  // A file that is there but could not be read whole is left alone.
  if (!f.exists && f.error != ERROR_FILE_NOT_FOUND) return Fail(f.error);
  if (!ApplyEdit(&f, *edit)) return TRUE;
  error = Store(path, Encode(f));
  if (error != ERROR_SUCCESS) return Fail(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// --- ANSI forms ----------------------------------------------------------------------------

struct WideArg {
  explicit WideArg(LPCSTR s) : present(s != nullptr), text(s ? AnsiToWide(s) : std::u16string()) {}
  LPCWSTR get() const { return present ? text.c_str() : nullptr; }
  bool present;
  std::u16string text;
};

std::vector<std::string> ToAnsiList(const std::vector<std::u16string>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& s : list) out.push_back(WideToAnsi(s));
  return out;
}

template <class C>
DWORD DeliverAnswer(const StringAnswer& a, C* buf, DWORD nSize) {
  SetLastError(a.error);
  if (!buf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if constexpr (sizeof(C) == 1) {
    if (a.isList) return DeliverList(ToAnsiList(a.list), buf, nSize);
    std::string v = WideToAnsi(a.value);
    DWORD n = DeliverValue(v, buf, nSize);
    if (n < v.size()) SetLastError(ERROR_MORE_DATA);
    return n;
  } else {
    if (a.isList) return DeliverList(a.list, buf, nSize);
    DWORD n = DeliverValue(a.value, buf, nSize);
    if (n < a.value.size()) SetLastError(ERROR_MORE_DATA);
    return n;
  }
}

}  // namespace

extern "C" {

DWORD WINAPI GetPrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpDefault,
                                      LPWSTR lpReturnedString, DWORD nSize, LPCWSTR lpFileName) {
  return DeliverAnswer(QueryString(lpAppName, lpKeyName, lpDefault, lpFileName), lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
  WideArg app(lpAppName), key(lpKeyName), def(lpDefault), file(lpFileName);
  return DeliverAnswer(QueryString(app.get(), key.get(), def.get(), file.get()), lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntW(LPCWSTR lpAppName, LPCWSTR lpKeyName, INT nDefault, LPCWSTR lpFileName) {
  if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
  StringAnswer a = QueryString(lpAppName, lpKeyName, u"", lpFileName);
  SetLastError(a.error);
  if (a.value.empty()) return static_cast<UINT>(nDefault);
  return ParseInt(a.value);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  WideArg app(lpAppName), key(lpKeyName), file(lpFileName);
  return GetPrivateProfileIntW(app.get(), key.get(), nDefault, file.get());
}

DWORD WINAPI GetPrivateProfileSectionW(LPCWSTR lpAppName, LPWSTR lpReturnedString, DWORD nSize,
                                       LPCWSTR lpFileName) {
  return DeliverAnswer(QuerySection(lpAppName, lpFileName), lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  WideArg app(lpAppName), file(lpFileName);
  return DeliverAnswer(QuerySection(app.get(), file.get()), lpReturnedString, nSize);
}

DWORD WINAPI GetPrivateProfileSectionNamesW(LPWSTR lpszReturnBuffer, DWORD nSize, LPCWSTR lpFileName) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

DWORD WINAPI GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize, LPCSTR lpFileName) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}

BOOL WINAPI WritePrivateProfileStringW(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString, LPCWSTR lpFileName) {
  return WriteString(lpAppName, lpKeyName, lpString, lpFileName);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  WideArg app(lpAppName), key(lpKeyName), value(lpString), file(lpFileName);
  return WriteString(app.get(), key.get(), value.get(), file.get());
}

}  // extern "C"

// --- a file made in memory ------------------------------------------------------------------

// The bytes the file would hold. Each write reads them as a write reads the
// file, so that a name the code page cannot hold matches afterwards just as
// it matches in a file read back.
struct TarnProfileText::Lines {
  std::string bytes;
};

TarnProfileText::TarnProfileText() : lines_(std::make_unique<Lines>()) {}

TarnProfileText::~TarnProfileText() = default;

BOOL TarnProfileText::Write(LPCWSTR lpAppName, LPCWSTR lpKeyName, LPCWSTR lpString) {
  std::optional<Edit> edit;
  if (!CheckEdit(lpAppName, lpKeyName, lpString, &edit)) return FALSE;
  if (!edit) return TRUE;
  // A file grown past the bound is no longer read, so no longer written.
  if (lines_->bytes.size() > TARN_PROFILE_MAX_BYTES) return Fail(ERROR_FILE_TOO_LARGE);
  IniFile f = Parse(lines_->bytes);
  if (!ApplyEdit(&f, *edit)) return TRUE;
  lines_->bytes = Encode(f);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::string TarnProfileText::Bytes() const { return lines_->bytes; }
