// The model compiler behind tarn-modelc: compiles a model source
// (docs/model-source.md) into a model database file (.DDD) and, when the
// source names one, its shared model file.
//
// The compiler is strict: a source that would give the driver a file it
// cannot use consistently (dangling references, options whose IDs do not
// follow their positions, defaults outside the option list, typed values
// whose length does not fit their type, texts that do not fit the ANSI code
// page, ...) is refused with "file:line: message" and exit status 1.

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tarnmodelc/modelc.h"
#include "tarnmodel/ddd_format.h"
#include "tarntool/cli.h"
#include "tarnplat/tarnplat.h"
#include "tarntool/used_files.h"
#include "tarntool/whole_file.h"
#include "tarntool/numbers.h"

using namespace tarnmodel;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Carries a refusal from any depth of the compiler up to Run, which prints it as "source:line:
// message". While the command line is read there is no source line, so Run then uses the message
// alone.
struct CompileError {
  int line;
  std::string message;
};

// Being noreturn, it lets a checking function end in a Fail call without a return statement, as
// RefAnyId does, and lets callers use a pointer or an optional right after the test that failed on
// its absence.
[[noreturn]] void Fail(int line, const std::string& message) { throw CompileError{line, message}; }

// --- tokens -------------------------------------------------------------

struct Tok {
  // Keeps a text apart from a bare word with the same characters: "end" in quotes does not close a
  // record, "@x" in quotes is no label, and "5" in quotes is no number.
  bool quoted = false;
  std::string s;
};

// Numbers start at 1. Tokenize drops lines without tokens, so `t` holds at least one token and
// Parse may read t[0] without a test.
struct Line {
  int no = 0;
  std::vector<Tok> t;
};

// Scans each line by itself, so a text cannot run over a line end. Blanks between tokens are
// optional where a quote begins or ends one: name"A" gives the bare word name and the text A. A
// '#' starts a comment except inside quotes.
std::vector<Line> Tokenize(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string raw;
  int no = 0;
  while (std::getline(in, raw)) {
    ++no;
    // getline removes only the '\n', so a file with CRLF line ends would otherwise leave a '\r'
    // glued to the last bare word of each line.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line line;
    line.no = no;
    std::size_t i = 0;
    while (i < raw.size()) {
      char c = raw[i];
      if (c == ' ' || c == '\t') {
        ++i;
        continue;
      }
      // Reached only between tokens; a '#' inside a quoted text is consumed by the loop below and
      // stays part of the text.
      if (c == '#') break;
      Tok tok;
      if (c == '"') {
        tok.quoted = true;
        ++i;
        bool closed = false;
        while (i < raw.size()) {
          char d = raw[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\\') {
            // A backslash as the last character of the line has nothing to escape, and reading on
            // would pass the end of `raw`.
            if (i >= raw.size()) Fail(no, "unfinished escape in text");
            char e = raw[i++];
            switch (e) {
              case 'n': tok.s.push_back('\n'); break;
              case 'r': tok.s.push_back('\r'); break;
              case 't': tok.s.push_back('\t'); break;
              case '\\': tok.s.push_back('\\'); break;
              case '"': tok.s.push_back('"'); break;
              case 'x': {
                // The length is tested first because substr would quietly return fewer digits near
                // the line end. "\x41" adds the single byte 0x41, the letter A; a value above 0x7F
                // is one raw byte, which the later conversion from UTF-8 sees as it stands.
                if (i + 2 > raw.size()) Fail(no, "\\x needs two hex digits");
                std::string hex = raw.substr(i, 2);
                char* end = nullptr;
                long v = std::strtol(hex.c_str(), &end, 16);
                if (*end != '\0') Fail(no, "\\x needs two hex digits");
                tok.s.push_back(static_cast<char>(v));
                i += 2;
                break;
              }
              default: Fail(no, std::string("unknown escape \\") + e);
            }
          } else {
            tok.s.push_back(d);
          }
        }
        if (!closed) Fail(no, "text is not closed with \"");
      } else {
        // The first character is known not to be a blank, '#' or '"', so at least one is taken;
        // this keeps a bare token from being empty and the outer loop from standing still.
        while (i < raw.size() && raw[i] != ' ' && raw[i] != '\t' && raw[i] != '#' && raw[i] != '"') {
          tok.s.push_back(raw[i++]);
        }
      }
      line.t.push_back(std::move(tok));
    }
    if (!line.t.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Reads over the whole long long range first and compares with lo..hi afterwards, so a number that
// is merely too large gets a message naming the permitted range, not "is not a number". Both
// limits are included.
std::int64_t ParseInt(const Tok& tok, int line, std::int64_t lo, std::int64_t hi, const char* what) {
  if (tok.quoted) Fail(line, std::string(what) + ": expected a number, found a text");
  const std::string& s = tok.s;
  if (s.empty()) Fail(line, std::string(what) + ": expected a number");
  // Decimal (a leading 0 too) or 0x hex, as every tool reads its numbers.
  const std::optional<long long> number =
      tarntool::ParseNumber(s, LLONG_MIN, LLONG_MAX, tarntool::NumberForm::kDecimalOrHex);
  if (!number) Fail(line, std::string(what) + ": '" + s + "' is not a number");
  const long long v = *number;
  if (v < lo || v > hi) {
    Fail(line, std::string(what) + ": " + s + " is out of range " + std::to_string(lo) + ".." +
                   std::to_string(hi));
  }
  return v;
}

// A model-format number, from the source or from --format.
std::uint32_t ParseFormat(const Tok& tok, int line, const char* what = "format") {
  // Zero is refused, and the upper limit is what the four format bytes in the file header can
  // hold.
  return static_cast<std::uint32_t>(ParseInt(tok, line, 1, 0xFFFFFFFFLL, what));
}

// Blanks, colons and hyphens may stand anywhere between digits, so 4D:5A and 4D5A both give the
// bytes 4D 5A. Digits are collected first and then paired, hence the even count; an empty token
// gives no bytes.
Bytes ParseHex(const Tok& tok, int line) {
  Bytes out;
  std::string digits;
  for (char c : tok.s) {
    if (c == ' ' || c == ':' || c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(line, "'" + tok.s + "' is not hex data");
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0) Fail(line, "hex data needs an even number of digits");
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// --- byte writer --------------------------------------------------------

struct Writer {
  // Open to callers on purpose of the layout code: its size is the offset of the next byte to be
  // written, which is how size words and offsets are worked out and patched later.
  Bytes b;
  // Keeps the low eight bits without complaint. The range of a value has to be checked by the
  // caller, in most places through the limits given to ParseInt.
  void u8(std::uint32_t v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint32_t v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // `width` bytes of v, least significant first; bytes past the eighth are 0.
  void le(std::uint64_t v, std::int64_t width) {
    // The test on k is needed because shifting a 64-bit value by 64 or more is undefined.
    // le(0x1234, 3) writes 34 12 00.
    for (std::int64_t k = 0; k < width; ++k) u8(k < 8 ? static_cast<std::uint32_t>((v >> (8 * k)) & 0xFF) : 0);
  }
  void bytes(const Bytes& x) { b.insert(b.end(), x.begin(), x.end()); }
  // A block preceded by its 16-bit length.
  void counted16(const Bytes& x) {
    // The length word would wrap above 65535 bytes, so callers limit the block before they pass
    // it: DisplayText for texts, blob16 for raw bytes.
    u16(static_cast<std::uint32_t>(x.size()));
    bytes(x);
  }
  // Overwrites bytes that are already there and never grows the buffer; the caller must have
  // written a placeholder at `at` and `at` + 1 before.
  void put16At(std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  }
  void put32At(std::size_t at, std::uint32_t v) {
    put16At(at, v & 0xFFFF);
    put16At(at + 2, v >> 16);
  }
};

// --- the compiler -------------------------------------------------------

struct KindName {
  const char* name;
  int kind;
};

// The numbers go into the file as the kind bytes of links and are the keys of byKind_, so an entry
// may get another name but not another number. Zero is unused, which leaves it free to mean
// "unknown" or "any kind".
constexpr KindName kKindNames[] = {
    {"device-setting", 3}, {"setting", 4},     {"source", 5},     {"bin", 6},
    {"constraint", 7},     {"follow", 8},      {"placed-picture", 9},
    {"paper", 10},         {"font", 11},       {"picture", 12},   {"device-option", 13},
    {"option", 14},        {"pjl", 15},        {"sequence", 16},  {"pair", 17},
    {"icon", 18},          {"group", 19},      {"value-list", 20}, {"preset", 21},
    {"table", 22},         {"triple-rule", 23},
};

// Answers 0 for a name not in the table; Parse turns that into an error on the record's line.
int KindFromName(const std::string& s) {
  for (const auto& k : kKindNames) {
    if (s == k.name) return k.kind;
  }
  return 0;
}

const char* NameOfKind(int kind) {
  for (const auto& k : kKindNames) {
    if (k.kind == kind) return k.name;
  }
  return "?";
}

// Parse fills the head and the raw body, Build gives ID and position and has the bytes encoded,
// and Assemble sets the offset. The later members therefore mean nothing before their stage has
// run.
struct Record {
  int kind = 0;
  int line = 0;
  std::string label;
  // -1 means that no ID is known yet. Numbers written in the source start at 1, so the two cannot
  // be mixed up, and Build replaces every -1 among the records it includes.
  int id = -1;
  bool explicitId = false;
  bool shared = false;
  // Together with `before` this is a half-open range of formats: "since 512 before 1024" takes in
  // 512 and 1023 but not 1024.
  std::uint32_t since = 0;
  std::uint32_t before = UINT32_MAX;
  std::vector<Line> body;
  // layout
  int position = 0;
  // The complete encoded record, size word included. It holds no file offsets, so the same bytes
  // can go into either file.
  Bytes bytes;
  // Counts from the start of the file that holds the body: the shared file for a shared record,
  // the primary for the others.
  std::uint32_t offset = 0;
};

// Values stay as tokens until EncodeSections runs, because a label among them may name a record
// that stands further down in the source.
struct SectionValue {
  int line = 0;
  std::vector<Tok> values;
};

struct Options {
  std::string source;
  std::string output;
  // When set, takes the place of the source's own format statement; one source can thus be
  // compiled for several formats, with `since` and `before` choosing the records.
  std::optional<std::uint32_t> format;
  std::optional<std::string> sharedName;
  bool noShared = false;
  int codepage = 1252;
};

// What no file the compiler writes may take the place of: the source, what
// the platform's data folder keeps (an installed model among them) and this
// program.
std::vector<tarntool::UsedFile> KeptAndRead(const std::string& source) {
  std::vector<tarntool::UsedFile> used = tarntool::PlatformFiles();
  used.push_back({source, "the source"});
  used.push_back(tarntool::ThisProgram());
  return used;
}

// Turns tokenized lines into one or two files in three calls that must come in order. Parse only
// collects statements and raw record bodies; Build picks the records of the format, numbers them
// and encodes each one; Write lays the encoded records out and puts the files on disk. References
// can point forward in the source because none is resolved before Build has numbered everything.
// An error at any stage leaves by exception, and the object is not meant to be used again.
class Compiler {
 public:
  explicit Compiler(const Options& o) : opt_(o) {}

  void Parse(const std::vector<Line>& lines);
  void Build();
  void Write();

 private:
  // helpers for texts
  Bytes Ansi(const std::string& utf8, int line);
  Bytes DisplayText(const Tok& tok, int line);
  void CheckHeaderText(const std::string& s, std::size_t max, int line, const char* what);

  // references
  Record* FindById(int kind, int id);
  Record* FindLabel(const Tok& tok, int line);
  Record* Labelled(const Tok& tok, int line, int kind);
  int RefId(const Tok& tok, int line, int kind, bool allowZero);
  int RefPosition(const Tok& tok, int line, int kind);
  int RefAnyId(const Tok& tok, int line, int* kindOut);

  // element encoders
  void TypedValue(Writer& w, const std::vector<Tok>& t, std::size_t& i, int line);
  void TypedEntry(Writer& w, const std::vector<Tok>& t, std::size_t& i, int line, bool condition);

  Bytes DeviceFont(const std::vector<const Line*>& lines, int recordLine);
  void EncodeRecord(Record& r);
  void EncodeSections(Writer& w, bool sharedFile);
  Bytes Assemble(bool sharedFile);

  Options opt_;
  std::string title_, version_, model_, sharedName_;
  // Line numbers for messages, since these texts are checked long after they were read; 0 means
  // the statement was absent.
  int titleLine_ = 0, versionLine_ = 0, modelLine_ = 0;
  std::uint32_t format_ = 0;
  bool haveFormat_ = false;
  std::map<int, SectionValue> sections_;
  // Build stores pointers to these elements in records_ and byKind_, so nothing may be added once
  // it has begun: a growing vector would move the records and leave the pointers dangling.
  std::vector<Record> all_;
  std::vector<Record*> records_;  // included ones, source order
  // Maps the name without its '@' to an index in all_. Records outside the chosen format are
  // entered too, which lets Labelled tell "not part of this format" from "unknown label".
  std::map<std::string, std::size_t> labels_;
  // Each list is in source order, so the record at position n is element n - 1.
  std::map<int, std::vector<Record*>> byKind_;
  // Must be set before the first record is encoded, as DisplayText checks each res: reference
  // against it.
  std::size_t section35Count_ = 0;
};

// The code page that is UTF-8: texts are written as they are read.
constexpr int kUtf8CodePage = 65001;

// The iconv name of Windows code page `page`.
std::string CodePageEncoding(int page) { return "CP" + std::to_string(page); }

// Whether texts can be written in code page `page` here.
bool CodePageAvailable(int page) {
  // UTF-8 needs no conversion, so iconv is not asked about it.
  if (page == kUtf8CodePage) return true;
  iconv_t cd = iconv_open(CodePageEncoding(page).c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(cd);
  return true;
}

// `utf8` in the iconv encoding `to` (named `what` in messages); nullopt when
// the text cannot be written in it.
std::optional<Bytes> Convert(const std::string& utf8, const std::string& to, const std::string& what, int line) {
  iconv_t cd = iconv_open(to.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail(line, what + " is not available");
  std::string in = utf8;
  // Four output bytes per input byte leave ample room: ASCII in UTF-16 takes two for one. The 16
  // extra bytes keep the buffer from being empty for an empty text.
  std::vector<char> out(in.size() * 4 + 16);
  char* ip = in.data();
  std::size_t il = in.size();
  char* op = out.data();
  std::size_t ol = out.size();
  std::size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv reports malformed UTF-8 and a character missing from the target encoding in the same
  // way, and both come out as nullopt; the caller decides whether that is an error.
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  return Bytes(out.data(), op);
}

// Characters the reader hands out for `utf8` (UTF-16 code units); bytes that
// are no UTF-8 are read one character each.
std::size_t Utf16Length(const std::string& utf8, int line) {
  // Counts code units, not characters or bytes: an accented letter of two UTF-8 bytes counts 1,
  // and a character outside the basic plane, four bytes in UTF-8, counts 2.
  std::optional<Bytes> wide = Convert(utf8, "UTF-16LE", "UTF-16", line);
  return wide ? wide->size() / 2 : utf8.size();
}

Bytes Compiler::Ansi(const std::string& utf8, int line) {
  // The bytes are passed on as read, with no check that they are well-formed UTF-8. No terminating
  // NUL is added on either path; DisplayText and DeviceFont add their own.
  if (opt_.codepage == kUtf8CodePage) return Bytes(utf8.begin(), utf8.end());
  const std::string codepage = "code page " + std::to_string(opt_.codepage);
  std::optional<Bytes> ansi = Convert(utf8, CodePageEncoding(opt_.codepage), codepage, line);
  if (!ansi) Fail(line, "text \"" + utf8 + "\" cannot be written in " + codepage);
  return *ansi;
}

void Compiler::CheckHeaderText(const std::string& s, std::size_t max, int line, const char* what) {
  // Measures the text after conversion, because the header field has a size in bytes and one
  // character may take several. Callers pass the field size less one so that a zero byte still
  // ends the text.
  if (Ansi(s, line).size() > max) {
    Fail(line, std::string(what) + " is longer than " + std::to_string(max) + " bytes");
  }
}

// A display text is either stored characters (the ANSI bytes and their NUL,
// every byte complemented) or a reference "res:S:I" to string I of the
// string module S.
Bytes Compiler::DisplayText(const Tok& tok, int line) {
  if (!tok.quoted) {
    // rfind with start 0 can match only at the beginning, so it serves as a prefix test without
    // searching the rest.
    if (tok.s.rfind("res:", 0) != 0) Fail(line, "expected a text in quotes or res:MODULE:STRING, found '" + tok.s + "'");
    std::string rest = tok.s.substr(4);
    auto colon = rest.find(':');
    if (colon == std::string::npos) Fail(line, "resource reference needs res:MODULE:STRING");
    // The parts are made into unquoted tokens so that ParseInt takes them with its usual checks;
    // in res:2:100 the first is module 2 and the second is string 100.
    Tok a{false, rest.substr(0, colon)}, b{false, rest.substr(colon + 1)};
    std::uint32_t s = static_cast<std::uint32_t>(ParseInt(a, line, 1, 0xFFFF, "string module selector"));
    std::uint32_t i = static_cast<std::uint32_t>(ParseInt(b, line, 1, 0xFFFF, "string ID"));
    // Selectors count the items of section 35 from 1, so 0 is already refused above and anything
    // past the count would dangle.
    if (s > section35Count_) {
      Fail(line, "string module selector " + std::to_string(s) + " names no item of section 35 (it has " +
                     std::to_string(section35Count_) + ")");
    }
    // res:2:100 becomes 52 02 00 64 00 00. The final byte is 0, whereas a stored text ends in
    // 0xFF, its complemented NUL.
    Writer w;
    w.u8('R');  // leading byte, not read
    w.u16(s);
    w.u16(i);
    w.u8(0);
    return w.b;
  }
  // An empty text is stored as no bytes at all, without even a NUL, and so looks the same in the
  // file as a text field left out.
  if (tok.s.empty()) return {};
  // The stored form ends at its first NUL, so one inside the text, which \x00 can produce, would
  // cut it short.
  if (tok.s.find('\0') != std::string::npos) Fail(line, "a text cannot hold a NUL character");
  Bytes a = Ansi(tok.s, line);
  a.push_back(0);
  // The NUL is complemented along with the rest: "A4" is 41 34 00 and is stored as BE CB FF.
  for (auto& c : a) c = static_cast<std::uint8_t>(~c);
  // The NUL counts towards the limit, since the length is written as a 16-bit word; the text
  // itself can have 65534 bytes.
  if (a.size() > 0xFFFF) Fail(line, "text is longer than 65535 bytes");
  return a;
}

Record* Compiler::FindById(int kind, int id) {
  // Looks at included records only, and gives a useful answer only once Build has numbered them.
  // Asking for a kind without records adds an empty list to byKind_, which changes nothing in the
  // output.
  for (Record* r : byKind_[kind]) {
    if (r->id == id) return r;
  }
  return nullptr;
}

bool IsLabel(const Tok& tok) { return !tok.quoted && !tok.s.empty() && tok.s[0] == '@'; }

// The record a "@name" token names, or nullptr when the token is no label.
Record* Compiler::FindLabel(const Tok& tok, int line) {
  if (!IsLabel(tok)) return nullptr;
  // The '@' belongs to the reference and not to the name, so it is cut off here just as Parse cuts
  // it off when it stores the label.
  auto it = labels_.find(tok.s.substr(1));
  if (it == labels_.end()) Fail(line, "unknown label " + tok.s);
  return &all_[it->second];
}

// As FindLabel, and the record must be of `kind` (0: any kind) and part of
// this format's file.
Record* Compiler::Labelled(const Tok& tok, int line, int kind) {
  Record* r = FindLabel(tok, line);
  if (!r) return nullptr;
  if (kind != 0 && r->kind != kind) {
    Fail(line, tok.s + " is a " + NameOfKind(r->kind) + " record, expected a " + NameOfKind(kind) + " record");
  }
  // Positions start at 1, so 0 marks a record that `since` or `before` kept out. Without this test
  // its ID of -1 could reach the file.
  if (r->position == 0) Fail(line, tok.s + " is not part of this format's file");
  return r;
}

// Accepts a label or a number and answers the ID. Zero stands for "no record" and passes only
// where the caller allows it; any other number must belong to an existing record of the kind.
int Compiler::RefId(const Tok& tok, int line, int kind, bool allowZero) {
  if (const Record* r = Labelled(tok, line, kind)) return r->id;
  int id = static_cast<int>(ParseInt(tok, line, 0, 0xFFFF, "record ID"));
  if (id == 0 && allowZero) return 0;
  if (!FindById(kind, id)) Fail(line, std::string("no ") + NameOfKind(kind) + " record with ID " + std::to_string(id));
  return id;
}

int Compiler::RefPosition(const Tok& tok, int line, int kind) {
  if (const Record* r = Labelled(tok, line, kind)) return r->position;
  // With three records of the kind, 1 to 3 are accepted. With none the range becomes 1..0, which
  // no number satisfies, so the reference is refused with the ordinary range message.
  int n = static_cast<int>(byKind_[kind].size());
  return static_cast<int>(ParseInt(tok, line, 1, n < 1 ? 0 : n, (std::string("position of a ") + NameOfKind(kind) + " record").c_str()));
}

int Compiler::RefAnyId(const Tok& tok, int line, int* kindOut) {
  // A link may point to any kind, so the kind has to come from the record itself; that is why a
  // bare number is not enough. `kindOut` is written only on success.
  if (const Record* r = Labelled(tok, line, 0)) {
    *kindOut = r->kind;
    return r->id;
  }
  Fail(line, "a link needs a label (@name) or a kind and an ID");
}

// Top-level statements are handled at once, while the lines of a record are stored unread until
// "end". A record's fields are therefore checked in EncodeRecord, and only if the chosen format
// includes the record. A repeated title, version, model, shared or format statement replaces the
// earlier one; a repeated section is an error.
void Compiler::Parse(const std::vector<Line>& lines) {
  Record* open = nullptr;
  for (const Line& l : lines) {
    const std::string& kw = l.t[0].s;
    if (open) {
      if (!l.t[0].quoted && kw == "end") {
        if (l.t.size() != 1) Fail(l.no, "'end' takes nothing after it");
        open = nullptr;
        continue;
      }
      // Kept without a look at the first word, so a word such as "section" inside a record is one
      // of its lines and not a new statement.
      open->body.push_back(l);
      continue;
    }
    if (l.t[0].quoted) Fail(l.no, "a statement cannot start with a text");
    auto need = [&](std::size_t n) {
      // The count includes the keyword, so need(2) asks for one value. It must come before
      // needText(1), which reads that token without a bounds check.
      if (l.t.size() != n) Fail(l.no, "'" + kw + "' takes " + std::to_string(n - 1) + " value(s)");
    };
    auto needText = [&](std::size_t at) {
      if (!l.t[at].quoted) Fail(l.no, "'" + kw + "' needs a text in quotes");
      return l.t[at].s;
    };
    if (kw == "title") {
      need(2);
      title_ = needText(1);
      titleLine_ = l.no;
    } else if (kw == "version") {
      need(2);
      version_ = needText(1);
      versionLine_ = l.no;
    } else if (kw == "model") {
      need(2);
      model_ = needText(1);
      modelLine_ = l.no;
    } else if (kw == "shared") {
      need(2);
      sharedName_ = needText(1);
      // The name is later joined to the output's folder, so a name with a path in it would lead
      // somewhere else.
      if (!IsPlainFileName(sharedName_.c_str())) Fail(l.no, "the shared file name must be a plain file name");
    } else if (kw == "format") {
      need(2);
      format_ = ParseFormat(l.t[1], l.no);
      haveFormat_ = true;
    } else if (kw == "section") {
      if (l.t.size() < 3) Fail(l.no, "'section' needs a number and its value(s)");
      // Section 0 cannot be given: it is the length of the others, which EncodeSections works out.
      int k = static_cast<int>(ParseInt(l.t[1], l.no, 1, kSectionCount - 1, "section"));
      if (sections_.count(k)) Fail(l.no, "section " + std::to_string(k) + " is given twice");
      SectionValue sv;
      sv.line = l.no;
      sv.values.assign(l.t.begin() + 2, l.t.end());
      // A counted section may have any number of values on its line; one without a count has no
      // place to say how many there are, so it must have exactly one.
      if (!kSectionShapes[k].counted && sv.values.size() != 1) {
        Fail(l.no, "section " + std::to_string(k) + " holds exactly one item");
      }
      sections_[k] = sv;
    } else if (kw == "pair") {
      // one-line point pair: pair [@label] [id N] x1 y1 x2 y2
      Record r;
      // A short form of a full record: "pair @a id 7 0 0 10 20" gives the same result as a pair
      // record labelled @a with ID 7 and the line "points 0 0 10 20".
      r.kind = kKindPointPair;
      r.line = l.no;
      std::size_t i = 1;
      if (i < l.t.size() && IsLabel(l.t[i])) r.label = l.t[i++].s.substr(1);
      if (i < l.t.size() && l.t[i].s == "id" && !l.t[i].quoted) {
        if (i + 1 >= l.t.size()) Fail(l.no, "'id' needs a number");
        r.id = static_cast<int>(ParseInt(l.t[i + 1], l.no, 1, 0xFFFF, "record ID"));
        r.explicitId = true;
        i += 2;
      }
      // `i` cannot have passed the end of the line here, as the steps above advance only over
      // tokens they have seen; the unsigned subtraction does not wrap.
      if (l.t.size() - i != 4) Fail(l.no, "'pair' needs four numbers: x1 y1 x2 y2");
      // Rebuilding the "points" line lets EncodeRecord treat both spellings alike, range checks
      // included.
      Line body;
      body.no = l.no;
      body.t.push_back(Tok{false, "points"});
      body.t.insert(body.t.end(), l.t.begin() + static_cast<long>(i), l.t.end());
      r.body.push_back(body);
      all_.push_back(std::move(r));
    } else if (kw == "record") {
      if (l.t.size() < 2) Fail(l.no, "'record' needs a kind");
      Record r;
      r.line = l.no;
      r.kind = KindFromName(l.t[1].s);
      if (r.kind == 0) Fail(l.no, "unknown record kind '" + l.t[1].s + "'");
      // The attributes may come in any order. A second label, or a keyword at the end of the line
      // without its number, matches no branch and is reported as unexpected.
      for (std::size_t i = 2; i < l.t.size(); ++i) {
        const Tok& t = l.t[i];
        if (IsLabel(t) && r.label.empty()) {
          r.label = t.s.substr(1);
        } else if (t.s == "id" && i + 1 < l.t.size()) {
          r.id = static_cast<int>(ParseInt(l.t[++i], l.no, 1, 0xFFFF, "record ID"));
          r.explicitId = true;
        } else if (t.s == "shared") {
          r.shared = true;
        } else if (t.s == "since" && i + 1 < l.t.size()) {
          r.since = static_cast<std::uint32_t>(ParseInt(l.t[++i], l.no, 0, 0xFFFFFFFFLL, "since"));
        } else if (t.s == "before" && i + 1 < l.t.size()) {
          r.before = static_cast<std::uint32_t>(ParseInt(l.t[++i], l.no, 0, 0xFFFFFFFFLL, "before"));
        } else {
          Fail(l.no, "unexpected '" + t.s + "' in record head");
        }
      }
      all_.push_back(std::move(r));
      // Points into all_ and stays valid because nothing is added to all_ until "end" has cleared
      // it.
      open = &all_.back();
    } else {
      Fail(l.no, "unknown statement '" + kw + "'");
    }
  }
  // Reported at the head of the record, since the missing "end" has no line of its own.
  if (open) Fail(open->line, std::string("record ") + NameOfKind(open->kind) + " is not closed with 'end'");
}

// --- typed values -------------------------------------------------------

void Compiler::TypedValue(Writer& w, const std::vector<Tok>& t, std::size_t& i, int line) {
  // Writes one value as a type code, a 16-bit length and that many bytes, and leaves `i` on the
  // first token after it. The caller decides whether more tokens may follow: TypedEntry reads on,
  // wholeValue refuses them.
  if (i >= t.size()) Fail(line, "a typed value is missing");
  std::string type = t[i++].s;
  auto arg = [&]() -> const Tok& {
    if (i >= t.size()) Fail(line, "typed value '" + type + "' needs a value");
    return t[i++];
  };
  // Limits differ by type, but the encoding is shared: "i16 -2" writes the code, 02 00 and then FE
  // FF. The cast to unsigned keeps the two's complement bits, of which `le` takes the low ones.
  auto intValue = [&](std::uint8_t code, std::uint16_t width, std::int64_t lo, std::int64_t hi) {
    std::int64_t v = ParseInt(arg(), line, lo, hi, type.c_str());
    w.u8(code);
    w.u16(width);
    w.le(static_cast<std::uint64_t>(v), width);
  };
  if (type == "bool") {
    intValue(kValBool, 1, 0, 1);
  } else if (type == "i16") {
    intValue(kValInt16, 2, -32768, 32767);
  } else if (type == "u16") {
    intValue(kValUInt16, 2, 0, 0xFFFF);
  } else if (type == "i32") {
    intValue(kValInt32, 4, INT32_MIN, INT32_MAX);
  } else if (type == "u32") {
    intValue(kValUInt32, 4, 0, 0xFFFFFFFFLL);
  } else if (type == "int") {
    intValue(kValInt, 4, INT32_MIN, INT32_MAX);
  } else if (type == "u8") {
    intValue(kValByte, 1, 0, 255);
  } else if (type == "float") {
    const Tok& a = arg();
    char* end = nullptr;
    float f = std::strtof(a.s.c_str(), &end);
    // The end pointer must have moved and must have reached the end of the token, so neither an
    // empty text nor 1.5x passes.
    if (a.quoted || end == a.s.c_str() || *end != '\0') Fail(line, "'" + a.s + "' is not a number");
    std::uint32_t bits;
    // Copies the bit pattern without a conversion: 1.0 is 0x3F800000 and goes out as 00 00 80 3F.
    std::memcpy(&bits, &f, 4);
    w.u8(kValFloat);
    w.u16(4);
    w.u32(bits);
  } else if (type == "text") {
    const Tok& text = arg();
    // Only a quoted text can be measured; for a res: reference the characters are in a string
    // module and their number is not known here.
    if (text.quoted) {
      std::size_t chars = Utf16Length(text.s, line);
      if (chars > kMaxTextValueChars) {
        Fail(line, "a text value holds at most " + std::to_string(kMaxTextValueChars) + " characters, this one has " +
                       std::to_string(chars));
      }
    }
    Bytes b = DisplayText(text, line);
    w.u8(kValText);
    w.counted16(b);
  } else if (type == "vlist") {
    const Tok& ref = arg();
    // The position is at least 1 and at most the size of the list, so `pos` - 1 below is a valid
    // index.
    int pos = RefPosition(ref, line, kKindValueList);
    // The reader takes a value's list from the primary file only.
    if (byKind_[kKindValueList][static_cast<std::size_t>(pos - 1)]->shared) {
      Fail(line, "vlist " + ref.s +
                     " names a value list kept in the shared file; value lists of values belong in the primary file");
    }
    w.u8(kValListRef);
    w.u16(2);
    // The position is stored, not the ID, so the order of value-list records in the source matters
    // to the file.
    w.u16(static_cast<std::uint32_t>(pos));
  } else if (type == "none") {
    w.u8(0);
    w.u16(0);
  } else if (type == "empty") {
    // Writes a type with zero bytes of value, which "none" cannot do as it always writes type 0.
    std::int64_t code = ParseInt(arg(), line, 0, 255, "value type");
    w.u8(static_cast<std::uint32_t>(code));
    w.u16(0);
  } else if (type == "raw") {
    std::int64_t code = ParseInt(arg(), line, 0, 255, "value type");
    Bytes b = ParseHex(arg(), line);
    std::uint16_t width = ValueTypeWidth(static_cast<unsigned>(code));
    if (code == kValText) Fail(line, "write texts as 'text', not as raw bytes");
    // A width of 0 means that the type has no fixed length; such values are held only to the
    // general limit below.
    if (width != 0 && b.size() != width) {
      Fail(line, "a value of type " + std::to_string(code) + " is " + std::to_string(width) + " bytes long, not " +
                     std::to_string(b.size()));
    }
    if (b.size() > kMaxValueBytes) Fail(line, "value longer than " + std::to_string(kMaxValueBytes) + " bytes");
    w.u8(static_cast<std::uint32_t>(code));
    w.counted16(b);
  } else {
    Fail(line, "unknown value type '" + type + "'");
  }
}

// Takes a name or any number from 0 to 255, so a comparison without a name can still be written. A
// quoted name is not looked up and fails in ParseInt.
int ComparisonCode(const Tok& tok, int line) {
  static const std::map<std::string, int> names = {{"eq", 1}, {"ne", 2}, {"gt", 3}, {"ge", 4},
                                                   {"lt", 5}, {"le", 6}, {"range", 9}};
  auto it = names.find(tok.s);
  if (!tok.quoted && it != names.end()) return it->second;
  return static_cast<int>(ParseInt(tok, line, 0, 255, "comparison"));
}

// FID CMP VALUE [tag N] [join and|or|end|N]
void Compiler::TypedEntry(Writer& w, const std::vector<Tok>& t, std::size_t& i, int line, bool condition) {
  if (i + 2 > t.size()) Fail(line, "an entry needs a setting, a comparison and a value");
  std::uint32_t fid = static_cast<std::uint32_t>(ParseInt(t[i++], line, 0, 0xFFFF, "setting"));
  int cmp = ComparisonCode(t[i++], line);
  // The value goes to a writer of its own because its place in the file is after the tag, while in
  // the source the tag comes after the value.
  Writer value;
  TypedValue(value, t, i, line);
  std::uint32_t tag = 0;
  std::uint32_t join = 1;
  // Optional words may come in any order, and a repeated one replaces the earlier. "join" is known
  // only in conditions; there the default is 1, the same as "and".
  while (i < t.size()) {
    const std::string& k = t[i].s;
    if (k == "tag" && i + 1 < t.size()) {
      tag = static_cast<std::uint32_t>(ParseInt(t[i + 1], line, 0, 0xFFFF, "tag"));
      i += 2;
    } else if (k == "join" && condition && i + 1 < t.size()) {
      const std::string& j = t[i + 1].s;
      if (j == "and") join = 1;
      else if (j == "or") join = 2;
      else if (j == "end") join = 3;
      else join = static_cast<std::uint32_t>(ParseInt(t[i + 1], line, 0, 255, "join"));
      i += 2;
    } else {
      Fail(line, "unexpected '" + k + "' after an entry");
    }
  }
  // "0x13 eq u16 5 tag 2 join or" becomes 02 00, 01, 13 00, then the typed value, then 02. Outside
  // conditions the last byte is left out altogether.
  w.u16(tag);
  w.u8(static_cast<std::uint32_t>(cmp));
  w.u16(fid);
  w.bytes(value.b);
  if (condition) w.u8(join);
}

// --- records ------------------------------------------------------------

// The lines of one record body grouped by key, with checks that every key is
// known to the kind and single-valued keys appear once.
class Fields {
 public:
  // Keeps pointers to the lines of `r`, so the record must outlive this object and its body must
  // not change meanwhile. Unknown fields are refused here, but a repeated one is noticed only when
  // it is read through one().
  Fields(const Record& r, std::initializer_list<const char*> keys) : r_(r) {
    std::set<std::string> known(keys.begin(), keys.end());
    for (const Line& l : r.body) {
      if (l.t[0].quoted || !known.count(l.t[0].s)) {
        Fail(l.no, "'" + l.t[0].s + "' is not a field of a " + NameOfKind(r.kind) + " record");
      }
      by_[l.t[0].s].push_back(&l);
    }
  }
  const Line* one(const char* key) const {
    auto it = by_.find(key);
    if (it == by_.end()) return nullptr;
    if (it->second.size() > 1) Fail(it->second[1]->no, std::string("'") + key + "' is given twice");
    return it->second.front();
  }
  // Returns the lines in source order, which becomes the order of the elements in the file; an
  // absent key gives an empty list.
  std::vector<const Line*> all(const char* key) const {
    auto it = by_.find(key);
    return it == by_.end() ? std::vector<const Line*>{} : it->second;
  }
  const Line& req(const char* key) const {
    const Line* l = one(key);
    if (!l) Fail(r_.line, std::string(NameOfKind(r_.kind)) + " record needs '" + key + "'");
    return *l;
  }
  // The default is returned without a range check. The picture record relies on this: its width
  // has default 0 with a minimum of 1, and the missing field is reported separately.
  std::int64_t num(const char* key, std::int64_t def, std::int64_t lo, std::int64_t hi) const {
    const Line* l = one(key);
    if (!l) return def;
    if (l->t.size() != 2) Fail(l->no, std::string("'") + key + "' takes one value");
    return ParseInt(l->t[1], l->no, lo, hi, key);
  }
  const Tok* tok(const char* key) const {
    const Line* l = one(key);
    if (!l) return nullptr;
    if (l->t.size() != 2) Fail(l->no, std::string("'") + key + "' takes one value");
    return &l->t[1];
  }
  // Falls back to the record's head line, so a complaint about a default value still has a line to
  // point to.
  int lineOf(const char* key) const {
    const Line* l = one(key);
    return l ? l->no : r_.line;
  }

 private:
  const Record& r_;
  std::map<std::string, std::vector<const Line*>> by_;
};

// --- device fonts --------------------------------------------------------
// The data block of a resident font's record, from its readable form (one
// "device KEY VALUES" line per field; docs/model-source.md). The block
// begins with a 6-byte head (its size and layout 1); the fixed fields
// follow at their places, then the names, the metrics block, the width
// table, the kerning pairs, the identifier and the value map's table area.
// Offsets inside the block count from byte 6.
namespace devfont {
constexpr std::size_t kHead = 6;
constexpr std::uint16_t kLayout = 1;
// These places count from the start of the block, head included, because they index the buffer
// directly. The offsets stored at kNames, kMetrics and the like count from byte 6 instead; `here`
// in DeviceFont makes the difference.
constexpr std::size_t kAspectY = 10, kAspectX = 12, kAscender = 14, kDescenderRef = 16, kLineGapRef = 18;
constexpr std::size_t kItalic = 20, kUnderline = 21, kStrikeOut = 22, kWeight = 23, kCharSet = 25;
constexpr std::size_t kPitchFamily = 30, kAverage = 31, kMaximum = 33, kFirst = 35, kLast = 36;
constexpr std::size_t kDefault = 37, kBreak = 38, kNames = 45, kMetrics = 59, kWidths = 63, kKerning = 71;
// The fixed part ends after the 32-bit field at kTableArea: 83 + 4 = 87.
constexpr std::size_t kIdentifier = 79, kTableArea = 83, kFixedPart = 87;
constexpr std::size_t kMetricsBytes = 52, kPanoseAt = 32;
// The table area: its first value, then the offsets of the range,
// secondary and pair tables.
constexpr std::size_t kAreaRanges = 6, kAreaPairs = 14, kAreaBytes = 16;
}  // namespace devfont

// Works in three steps: sort the lines by field, check the values against each other, then write
// the fixed part as zeros and fill it in while the variable parts are appended behind it. Lines
// may come in any order; "widths", "kern", "map-pair" and "map-range" may be repeated and add up.
Bytes Compiler::DeviceFont(const std::vector<const Line*>& lines, int recordLine) {
  using namespace devfont;
  std::map<std::string, const Line*> one;
  std::vector<std::int64_t> widths;
  std::vector<std::array<std::int64_t, 3>> kerning, ranges;
  std::vector<std::array<std::int64_t, 2>> pairs;
  auto nums = [](const Line& l, std::size_t n, std::int64_t lo, std::int64_t hi, const std::string& key) {
    // The count includes the word "device" and the field name, so three values make a line of five
    // tokens.
    if (l.t.size() != n + 2) Fail(l.no, "'device " + key + "' takes " + std::to_string(n) + " value(s)");
    std::vector<std::int64_t> v;
    for (std::size_t i = 2; i < l.t.size(); ++i) v.push_back(ParseInt(l.t[i], l.no, lo, hi, key.c_str()));
    return v;
  };
  static const std::set<std::string> single = {"face", "second", "id", "ascender", "descender", "line-gap",
                                               "weight", "charset", "pitch-family", "italic", "underline",
                                               "strikeout", "aspect", "average-width", "max-width", "chars",
                                               "subscript", "superscript", "underscore", "strikeout-line",
                                               "lowest-ppem", "italic-angle", "panose"};
  for (const Line* l : lines) {
    if (l->t.size() < 2 || l->t[1].quoted) Fail(l->no, "'device' needs a field name");
    const std::string& key = l->t[1].s;
    if (key == "widths") {
      // Widths may be spread over several lines and are joined in source order; how many there
      // must be is checked only when the character range is known.
      for (std::size_t i = 2; i < l->t.size(); ++i) widths.push_back(ParseInt(l->t[i], l->no, 0, 0xFFFF, "width"));
    } else if (key == "kern") {
      // One range has to serve both the two codes and the signed amount, so it is wide here; the
      // codes are held to 0..255 where the pairs are written.
      auto v = nums(*l, 3, -32768, 65535, key);
      kerning.push_back({v[0], v[1], v[2]});
    } else if (key == "map-pair") {
      auto v = nums(*l, 2, 0, 0xFFFF, key);
      pairs.push_back({v[0], v[1]});
    } else if (key == "map-range") {
      auto v = nums(*l, 3, 0, 0xFFFF, key);
      if (v[0] > v[1]) Fail(l->no, "a map range's first code is above its last");
      ranges.push_back({v[0], v[1], v[2]});
    } else if (single.count(key)) {
      if (one.count(key)) Fail(l->no, "'device " + key + "' is given twice");
      one[key] = l;
    } else {
      Fail(l->no, "'" + key + "' is not a device-font field");
    }
  }
  auto value = [&](const char* key, std::size_t n, std::int64_t lo, std::int64_t hi,
                   std::vector<std::int64_t> def) -> std::vector<std::int64_t> {
    auto it = one.find(key);
    if (it == one.end()) return def;
    return nums(*it->second, n, lo, hi, key);
  };
  auto text = [&](const char* key) -> std::string {
    auto it = one.find(key);
    if (it == one.end()) return {};
    const Line& l = *it->second;
    if (l.t.size() != 3) Fail(l.no, std::string("'device ") + key + "' takes one text");
    return l.t[2].s;
  };
  if (!one.count("face")) Fail(recordLine, "a device font needs 'device face'");
  if (!one.count("id")) Fail(recordLine, "a device font needs 'device id'");
  const std::string id = text("id");
  // The identifier is only checked to be hexadecimal; it is stored as the characters given, not as
  // the bytes they spell.
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) Fail(one["id"]->no, "a font identifier is hexadecimal");
  // First, last, default and break character, in this order. If the line is absent the range is 32
  // to 126, with 63 as default and 32 as break character.
  const auto chars = value("chars", 4, 0, 255, {32, 126, 63, 32});
  if (chars[0] > chars[1]) Fail(one.count("chars") ? one["chars"]->no : recordLine, "first character above the last");
  if (chars[2] < chars[0] || chars[2] > chars[1] || chars[3] < chars[0] || chars[3] > chars[1])
    Fail(one.count("chars") ? one["chars"]->no : recordLine, "default and break characters lie in the range");
  // Both ends count: the default range needs 126 - 32 + 1 = 95 widths. Having no widths at all is
  // also permitted.
  if (!widths.empty() && widths.size() != static_cast<std::size_t>(chars[1] - chars[0] + 1))
    Fail(recordLine, "a device font's widths cover first to last character: " +
                         std::to_string(chars[1] - chars[0] + 1) + " widths, not " + std::to_string(widths.size()));
  const std::int64_t ascender = value("ascender", 1, 0, 0x7FFF, {800})[0];
  const std::int64_t descender = value("descender", 1, 0, 0x7FFF, {200})[0];
  const std::int64_t lineGap = value("line-gap", 1, 0, 0x7FFF, {0})[0];

  Writer w;
  // Fields not set below stay 0, and so do the offsets of parts the font does not have: widths,
  // kerning pairs and the table area.
  w.b.assign(kFixedPart, 0);
  auto put8 = [&](std::size_t at, std::int64_t v) { w.b[at] = static_cast<std::uint8_t>(v & 0xFF); };
  auto put16 = [&](std::size_t at, std::int64_t v) { w.put16At(at, static_cast<std::uint32_t>(v & 0xFFFF)); };
  // The offset of the next byte to be written, counted from the end of the head. It must be taken
  // before the part it points to is appended.
  auto here = [&]() { return static_cast<std::uint32_t>(w.b.size() - kHead); };
  w.put16At(4, kLayout);
  const auto aspect = value("aspect", 2, 1, 0xFFFF, {600, 600});
  put16(kAspectX, aspect[0]);
  put16(kAspectY, aspect[1]);
  put16(kAscender, ascender);
  // Stored as the reader derives them: descender = ref - ascender + 1000,
  // line gap = ref2 - ref.
  const std::int64_t descenderRef = descender + ascender - 1000;
  // With ascender 900, descender 250 and line gap 30 the two words are 150 and 180; the reader
  // gets 150 - 900 + 1000 = 250 and 180 - 150 = 30 back. The reference can be negative, and put16
  // then stores its two's complement.
  put16(kDescenderRef, descenderRef);
  put16(kLineGapRef, descenderRef + lineGap);
  put8(kItalic, value("italic", 1, 0, 1, {0})[0]);
  put8(kUnderline, value("underline", 1, 0, 1, {0})[0]);
  put8(kStrikeOut, value("strikeout", 1, 0, 1, {0})[0]);
  put16(kWeight, value("weight", 1, 0, 0xFFFF, {400})[0]);
  put8(kCharSet, value("charset", 1, 0, 255, {0})[0]);
  put8(kPitchFamily, value("pitch-family", 1, 0, 255, {0x21})[0]);
  put16(kAverage, value("average-width", 1, 0, 0xFFFF, {0})[0]);
  put16(kMaximum, value("max-width", 1, 0, 0xFFFF, {0})[0]);
  put8(kFirst, chars[0]);
  put8(kLast, chars[1]);
  // Default and break character are stored relative to the first one: 63 - 32 = 31 and 32 - 32 = 0
  // with the default range. The check above keeps both differences from being negative.
  put8(kDefault, chars[2] - chars[0]);
  put8(kBreak, chars[3] - chars[0]);

  w.put32At(kNames, here());
  // Both names are written even if "second" is absent; it is then a lone NUL, so there are two
  // strings after the offset in every case.
  for (const char* key : {"face", "second"}) {
    Bytes name = Ansi(text(key), one.count(key) ? one[key]->no : recordLine);
    w.bytes(name);
    w.u8(0);
  }
  w.put32At(kMetrics, here());
  {
    Bytes m(kMetricsBytes, 0);
    auto at16 = [&](std::size_t at, std::int64_t v) {
      m[at] = static_cast<std::uint8_t>(v & 0xFF);
      m[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    // All four values of a line must be given together; the defaults apply only to a line that is
    // absent as a whole. They are two-byte fields, with the subscript set at 0 and the superscript
    // set at 8.
    const auto sub = value("subscript", 4, -32768, 32767, {650, 600, 0, 75});
    const auto super = value("superscript", 4, -32768, 32767, {650, 600, 0, 350});
    const auto under = value("underscore", 2, -32768, 32767, {50, -100});
    const auto strike = value("strikeout-line", 2, -32768, 32767, {50, 260});
    for (int i = 0; i < 4; ++i) at16(static_cast<std::size_t>(2 * i), sub[static_cast<std::size_t>(i)]);
    for (int i = 0; i < 4; ++i) at16(static_cast<std::size_t>(8 + 2 * i), super[static_cast<std::size_t>(i)]);
    at16(16, under[0]);
    at16(18, under[1]);
    at16(20, strike[0]);
    at16(22, strike[1]);
    at16(24, value("lowest-ppem", 1, 0, 0xFFFF, {6})[0]);
    at16(26, value("italic-angle", 1, -900, 900, {0})[0]);
    const auto panose = value("panose", 10, 0, 255, {2, 11, 6, 4, 2, 2, 2, 2, 2, 4});
    for (std::size_t i = 0; i < 10; ++i) m[kPanoseAt + i] = static_cast<std::uint8_t>(panose[i]);
    w.bytes(m);
  }
  if (!widths.empty()) {
    w.put32At(kWidths, here());
    for (std::int64_t v : widths) w.u16(static_cast<std::uint32_t>(v));
  }
  if (!kerning.empty()) {
    w.put32At(kKerning, here());
    w.u16(static_cast<std::uint32_t>(kerning.size()));
    for (const auto& k : kerning) {
      // Each code takes one byte in the table. The amount is masked to 16 bits, so -50 is stored
      // as CE FF.
      if (k[0] > 255 || k[1] > 255 || k[0] < 0 || k[1] < 0) Fail(recordLine, "kerning pairs are of single-byte codes");
      w.u8(static_cast<std::uint32_t>(k[0]));
      w.u8(static_cast<std::uint32_t>(k[1]));
      w.u16(static_cast<std::uint32_t>(k[2] & 0xFFFF));
    }
  }
  w.put32At(kIdentifier, here());
  w.bytes(Bytes(id.begin(), id.end()));
  w.u8(0);
  if (!pairs.empty() || !ranges.empty()) {
    // Sorting puts equal codes next to each other, so comparing neighbours finds every double
    // mapping, and the table comes out in ascending order of code. Ranges keep the order of the
    // source.
    std::sort(pairs.begin(), pairs.end());
    for (std::size_t i = 1; i < pairs.size(); ++i)
      if (pairs[i][0] == pairs[i - 1][0]) Fail(recordLine, "a code is mapped twice");
    const std::uint32_t area = here();
    w.put32At(kTableArea, area);
    // The same place in two countings: `area` is the stored offset from byte 6, `areaAt` is the
    // index in the buffer that put16At needs.
    const std::size_t areaAt = w.b.size();
    w.bytes(Bytes(kAreaBytes, 0));
    if (!ranges.empty()) {
      w.put16At(areaAt + kAreaRanges, here());
      w.u16(static_cast<std::uint32_t>(ranges.size()));
      for (const auto& r : ranges)
        for (std::int64_t v : r) w.u16(static_cast<std::uint32_t>(v));
    }
    if (!pairs.empty()) {
      w.put16At(areaAt + kAreaPairs, here());
      w.u16(static_cast<std::uint32_t>(pairs.size()));
      for (const auto& p : pairs)
        for (std::int64_t v : p) w.u16(static_cast<std::uint32_t>(v));
    }
  }
  // Also what makes the 16-bit offsets in the table area sound: if the whole block fits, none of
  // them has been cut. The head is not counted.
  if (w.b.size() - kHead > 0xFFFF) Fail(recordLine, "a device font's data is longer than 65535 bytes");
  // The total size does count the head, unlike the offsets; it can be written only now that
  // nothing more is appended.
  w.put32At(0, static_cast<std::uint32_t>(w.b.size()));
  return w.b;
}

// Writes a size word, the ID and then the fields in the fixed order of the kind, whatever their
// order in the source. The order of the calls in each case is thus the file layout. References are
// turned into numbers here, so every record must have its ID and position first, and
// section35Count_ must be set.
void Compiler::EncodeRecord(Record& r) {
  Writer w;
  w.u32(0);  // size word, patched below
  w.u16(static_cast<std::uint32_t>(r.id));
  const std::uint32_t f = format_;
  int rl = r.line;

  auto text = [&](const Fields& fs, const char* key) {
    const Tok* t = fs.tok(key);
    // An absent text still writes its length word, 0; leaving it out would shift every later
    // field.
    w.counted16(t ? DisplayText(*t, fs.lineOf(key)) : Bytes{});
  };
  // A list: size word (bytes of count and elements), count, elements.
  auto list = [&](auto&& body) {
    // Size and count are placeholders until the elements are written, as their number and length
    // are known only then. An empty list has size 2 and count 0.
    std::size_t at = w.b.size();
    w.u32(0);
    w.u16(0);
    std::uint32_t n = body();
    if (n > 0xFFFF) Fail(rl, "list has more than 65535 elements");
    w.put16At(at + 4, n);
    w.put32At(at, static_cast<std::uint32_t>(w.b.size() - at - 4));
  };
  // A list with one element per line of `key`.
  auto lineList = [&](const Fields& fs, const char* key, auto&& element) {
    list([&]() {
      std::uint32_t n = 0;
      // Elements write straight into `w`, so the callback must not touch anything outside its own
      // element.
      for (const Line* l : fs.all(key)) {
        element(*l);
        ++n;
      }
      return n;
    });
  };
  // A list with one element per value after `key`, over all its lines;
  // with `needOne`, every line must hold a record.
  auto valueList = [&](const Fields& fs, const char* key, bool needOne, auto&& element) {
    list([&]() {
      std::uint32_t n = 0;
      for (const Line* l : fs.all(key)) {
        if (needOne && l->t.size() < 2) Fail(l->no, std::string("'") + key + "' needs at least one record");
        for (std::size_t i = 1; i < l->t.size(); ++i) {
          element(l->t[i], l->no);
          ++n;
        }
      }
      return n;
    });
  };
  // Records are named by ID here and by position in `posList`; the two numbers differ as soon as a
  // source gives its own IDs, so the helpers cannot be swapped.
  auto idList = [&](const Fields& fs, const char* key, int kind) {
    valueList(fs, key, true, [&](const Tok& t, int no) { w.u16(static_cast<std::uint32_t>(RefId(t, no, kind, false))); });
  };
  auto posList = [&](const Fields& fs, const char* key, int kind) {
    valueList(fs, key, true, [&](const Tok& t, int no) { w.u16(static_cast<std::uint32_t>(RefPosition(t, no, kind))); });
  };
  auto numList = [&](const Fields& fs, const char* key) {
    valueList(fs, key, false, [&](const Tok& t, int no) { w.u16(static_cast<std::uint32_t>(ParseInt(t, no, 0, 0xFFFF, key))); });
  };
  auto entryList = [&](const Fields& fs, const char* key, bool condition) {
    lineList(fs, key, [&](const Line& l) {
      std::size_t i = 1;
      TypedEntry(w, l.t, i, l.no, condition);
    });
  };
  auto condList = [&](const Fields& fs, const char* key) { entryList(fs, key, true); };
  // One typed value from token `from` to the end of the line.
  auto wholeValue = [&](const Line& l, std::size_t from) {
    std::size_t i = from;
    TypedValue(w, l.t, i, l.no);
    // A leftover token means a typing error on the line, which would otherwise go unnoticed.
    if (i != l.t.size()) Fail(l.no, "unexpected text after the value");
  };
  // A word or a byte field with default 0.
  auto word = [&](const Fields& fs, const char* key) { w.u16(static_cast<std::uint32_t>(fs.num(key, 0, 0, 0xFFFF))); };
  auto byte = [&](const Fields& fs, const char* key) { w.u8(static_cast<std::uint32_t>(fs.num(key, 0, 0, 255))); };
  auto ref = [&](const Fields& fs, const char* key, int kind, bool required) -> std::uint32_t {
    const Tok* t = fs.tok(key);
    if (!t) {
      if (required) Fail(rl, std::string(NameOfKind(r.kind)) + " record needs '" + key + "'");
      return 0;
    }
    // An optional reference may be given as 0, which is also what an absent one writes; a required
    // reference refuses 0.
    return static_cast<std::uint32_t>(RefId(*t, fs.lineOf(key), kind, !required));
  };
  // Bytes given as a text in quotes or as hex data; none when `key` is absent.
  auto blob = [&](const Fields& fs, const char* key) {
    const Tok* t = fs.tok(key);
    if (!t) return Bytes{};
    // The quotes decide: "41" in quotes is the two characters 4 and 1, while the bare word 41 is
    // the single byte 0x41.
    return t->quoted ? Bytes(t->s.begin(), t->s.end()) : ParseHex(*t, fs.lineOf(key));
  };
  auto blob16 = [&](const Fields& fs, const char* key) {
    Bytes b = blob(fs, key);
    if (b.size() > 0xFFFF) Fail(fs.lineOf(key), "more than 65535 bytes");
    w.counted16(b);
  };

  switch (r.kind) {
    case kKindDeviceSetting:
    case kKindSetting: {
      Fields fs(r, {"name", "list-kind", "default", "size-range", "option", "constraint", "follow", "icon", "note"});
      text(fs, "name");
      byte(fs, "list-kind");
      // The two setting kinds share a layout but list options of different kinds, so the same
      // number names a different record in each.
      int optKind = r.kind == kKindDeviceSetting ? kKindDeviceOption : kKindOption;
      std::size_t optCount = 0;
      for (const Line* l : fs.all("option")) optCount += l->t.size() - 1;
      // The default counts the setting's own options from 1: with three listed, 1 to 3 are valid
      // and leaving it out means 1. Without options only 0 is accepted.
      std::int64_t def = fs.num("default", optCount ? 1 : 0, 0, 0xFFFF);
      if (optCount && (def < 1 || static_cast<std::size_t>(def) > optCount)) {
        Fail(fs.lineOf("default"), "default option " + std::to_string(def) + " is not between 1 and the " +
                                       std::to_string(optCount) + " options listed");
      }
      if (!optCount && def != 0) Fail(fs.lineOf("default"), "a setting without options has default 0");
      w.u16(static_cast<std::uint32_t>(def));
      w.u16(ref(fs, "size-range", kKindPointPair, false));
      idList(fs, "option", optKind);
      if (r.shared) {
        for (const Line* l : fs.all("option")) {
          for (std::size_t i = 1; i < l->t.size(); ++i) {
            // RefId has already refused a reference to a missing option, so FindById finds the
            // record. The shared file's index has only shared records, and an option outside it
            // could not be found from there.
            Record* o = FindById(optKind, RefId(l->t[i], l->no, optKind, false));
            if (!o->shared) Fail(l->no, "a shared setting can only list shared options");
          }
        }
      }
      posList(fs, "constraint", kKindConstraint);
      posList(fs, "follow", kKindFollowConstraint);
      w.u16(ref(fs, "icon", kKindIcon, false));
      // Written only from this format on. In an older format the source line is accepted and left
      // out of the file, so one source can serve both.
      if (f >= kFormat1024) text(fs, "note");
      break;
    }
    case kKindSourceList:
    case kKindBinList: {
      Fields fs(r, {"name", "range", "value", "item", "value-item", "flag", "note"});
      text(fs, "name");
      w.u16(ref(fs, "range", kKindPointPair, true));
      word(fs, "value");
      numList(fs, "item");
      numList(fs, "value-item");
      if (f >= kFormat512) byte(fs, "flag");
      if (f >= kFormat1024) text(fs, "note");
      break;
    }
    case kKindConstraint:
    case kKindFollowConstraint: {
      Fields fs(r, {"trigger", "flags", "text", "when", "target"});
      const Line& trig = fs.req("trigger");
      std::size_t i = 1;
      // The trigger is a single entry without the list's size and count and without a join byte,
      // while "when" writes a whole list of conditions with one.
      TypedEntry(w, trig.t, i, trig.no, false);
      word(fs, "flags");
      text(fs, "text");
      condList(fs, "when");
      entryList(fs, "target", false);
      break;
    }
    case kKindPlacedPicture: {
      Fields fs(r, {"when", "x", "y", "picture"});
      condList(fs, "when");
      word(fs, "x");
      word(fs, "y");
      w.u16(ref(fs, "picture", kKindPicture, true));
      break;
    }
    case kKindPaper: {
      Fields fs(r, {"name", "class", "size", "range", "margins", "code", "weight", "duplex", "duplex-range", "group"});
      text(fs, "name");
      byte(fs, "class");
      w.u16(ref(fs, "size", kKindPointPair, true));
      w.u16(ref(fs, "range", kKindPointPair, true));
      w.u16(ref(fs, "margins", kKindPointPair, true));
      word(fs, "code");
      word(fs, "weight");
      if (f >= kFormat512) {
        byte(fs, "duplex");
        w.u16(ref(fs, "duplex-range", kKindPointPair, false));
      }
      if (f >= kFormat1280) word(fs, "group");
      break;
    }
    case kKindFont: {
      Fields fs(r, {"name", "family", "alias", "alt", "skip", "data", "device", "word", "value"});
      text(fs, "name");
      text(fs, "family");
      for (const char* key : {"alias", "alt"}) {
        // The texts are gathered first because the layout is count, then all lengths, then all
        // texts. Such a list has no size word, unlike the ones `list` writes.
        std::vector<Bytes> texts;
        for (const Line* l : fs.all(key)) {
          if (l->t.size() != 2) Fail(l->no, std::string("'") + key + "' takes one text");
          texts.push_back(DisplayText(l->t[1], l->no));
        }
        w.u16(static_cast<std::uint32_t>(texts.size()));
        for (const Bytes& b : texts) w.u16(static_cast<std::uint32_t>(b.size()));
        for (const Bytes& b : texts) w.bytes(b);
      }
      blob16(fs, "skip");
      {
        const auto device = fs.all("device");
        if (!device.empty() && fs.one("data")) Fail(fs.lineOf("data"), "a font record takes 'data' or 'device' lines, not both");
        Bytes b = device.empty() ? blob(fs, "data") : DeviceFont(device, rl);
        // This block has a 32-bit length, unlike the counted16 blocks around it, so raw "data" may
        // exceed 65535 bytes.
        w.u32(static_cast<std::uint32_t>(b.size()));
        w.bytes(b);
      }
      word(fs, "word");
      if (f >= kFormat1024) {
        auto values = fs.all("value");
        w.u16(static_cast<std::uint32_t>(values.size()));
        for (const Line* l : values) wholeValue(*l, 1);
      }
      break;
    }
    case kKindPicture: {
      Fields fs(r, {"format", "width", "height", "skip", "fill", "dib"});
      std::int64_t fmt = fs.num("format", 1, 1, 2);
      std::int64_t wd = fs.num("width", 0, 1, 0xFFFF);
      std::int64_t ht = fs.num("height", 0, 1, 0xFFFF);
      // Needed because `num` returns the default 0 for an absent field without checking it; a size
      // of 0 would go into the file.
      if (!fs.one("width") || !fs.one("height")) Fail(rl, "picture record needs 'width' and 'height'");
      w.u8(static_cast<std::uint32_t>(fmt));
      w.u16(static_cast<std::uint32_t>(wd));
      w.u16(static_cast<std::uint32_t>(ht));
      blob16(fs, "skip");
      Bytes dib;
      if (const Tok* t = fs.tok("dib")) {
        dib = ParseHex(*t, fs.lineOf("dib"));
      } else {
        // A 24-bit bottom-up bitmap of the given size, shaded from the fill
        // colour towards white so that rows can be told apart.
        std::uint32_t rgb = static_cast<std::uint32_t>(fs.num("fill", 0x3060A0, 0, 0xFFFFFF));
        // Both sides are at most 65535, so the 64-bit product cannot overflow; the limit is
        // 16777216 pixels.
        if (wd * ht > 4096 * 4096) Fail(rl, "picture is too large to generate");
        // Rows of a bitmap are padded to a multiple of four bytes: a width of 5 takes 15 bytes,
        // and (15 + 3) & ~3 gives 16.
        std::uint32_t stride = static_cast<std::uint32_t>((wd * 3 + 3) & ~3LL);
        Writer d;
        // A 40-byte bitmap info header: size, width, height, one plane, 24 bits, no compression.
        // The positive height makes the rows run from bottom to top.
        d.u32(40);
        d.u32(static_cast<std::uint32_t>(wd));
        d.u32(static_cast<std::uint32_t>(ht));
        d.u16(1);
        d.u16(24);
        d.u32(0);
        d.u32(stride * static_cast<std::uint32_t>(ht));
        d.u32(3780);
        d.u32(3780);
        d.u32(0);
        d.u32(0);
        for (std::int64_t y = 0; y < ht; ++y) {
          for (std::int64_t x = 0; x < wd; ++x) {
            auto shade = [&](std::uint32_t c) {
              // Row 0 has the fill colour itself. For a component of 96 in a picture four rows
              // high, row 2 gives 96 + 159 * 2 / 4 = 175; the multiplication comes first, as y /
              // ht would be 0 in every row.
              return static_cast<std::uint32_t>(c + (255 - c) * static_cast<std::uint32_t>(y) / static_cast<std::uint32_t>(ht));
            };
            // Bitmaps store blue, green and red in this order, while the fill number has red in
            // its top byte.
            d.u8(shade(rgb & 0xFF));
            d.u8(shade((rgb >> 8) & 0xFF));
            d.u8(shade((rgb >> 16) & 0xFF));
          }
          for (std::uint32_t p = static_cast<std::uint32_t>(wd * 3); p < stride; ++p) d.u8(0);
        }
        dib = d.b;
      }
      // The stored block is a bitmap file: 14-byte file header, then the DIB.
      std::uint32_t s = static_cast<std::uint32_t>(dib.size() + 14);
      // The size goes out twice: here as the length of the stored block, and after "BM" as the
      // file size the bitmap header itself holds.
      w.u32(s);
      w.u8('B');
      w.u8('M');
      w.u32(s);
      w.u32(0);
      // The pixels are said to begin at byte 54, so a bitmap given as "dib" must have them
      // directly after a 40-byte header.
      w.u32(14 + 40);
      w.bytes(dib);
      break;
    }
    case kKindDeviceOption:
    case kKindOption: {
      Fields fs(r, {"name", "link", "size-range", "constraint", "follow", "value", "icon"});
      text(fs, "name");
      if (const Line* l = fs.one("link")) {
        if (l->t.size() != 2) Fail(l->no, "'link' takes one record label");
        int kind = 0;
        int id = RefAnyId(l->t[1], l->no, &kind);
        w.u16(static_cast<std::uint32_t>(kind));
        w.u16(static_cast<std::uint32_t>(id));
      } else {
        // No link is kind 0 and ID 0; both words are written so that the fields behind them keep
        // their places.
        w.u16(0);
        w.u16(0);
      }
      w.u16(ref(fs, "size-range", kKindPointPair, false));
      posList(fs, "constraint", kKindConstraint);
      posList(fs, "follow", kKindFollowConstraint);
      if (const Line* l = fs.one("value")) {
        wholeValue(*l, 1);
      } else {
        // An option without a value gets the same bytes as one with "value none".
        w.u8(0);
        w.u16(0);
      }
      w.u16(ref(fs, "icon", kKindIcon, false));
      break;
    }
    case kKindPjlCommand: {
      Fields fs(r, {"setting", "when", "command", "fixed", "flags"});
      word(fs, "setting");
      condList(fs, "when");
      text(fs, "command");
      text(fs, "fixed");
      if (f >= kFormat1280) word(fs, "flags");
      break;
    }
    case kKindSequence: {
      Fields fs(r, {"when", "mode", "slot", "bytes"});
      condList(fs, "when");
      byte(fs, "mode");
      byte(fs, "slot");
      blob16(fs, "bytes");
      break;
    }
    case kKindPointPair: {
      Fields fs(r, {"points"});
      const Line& l = fs.req("points");
      // The keyword and four numbers. A "pair" line was already counted in Parse, but a full pair
      // record arrives here unchecked.
      if (l.t.size() != 5) Fail(l.no, "'points' needs four numbers: x1 y1 x2 y2");
      for (int k = 1; k <= 4; ++k) w.u16(static_cast<std::uint32_t>(ParseInt(l.t[static_cast<std::size_t>(k)], l.no, 0, 0xFFFF, "point")));
      break;
    }
    case kKindIcon: {
      Fields fs(r, {"image", "generate"});
      Bytes b;
      if (const Tok* t = fs.tok("image")) {
        b = ParseHex(*t, fs.lineOf("image"));
      } else {
        // A 16x16 32-bit icon file with one image of a single colour.
        std::uint32_t rgb = static_cast<std::uint32_t>(fs.num("generate", 0x808080, 0, 0xFFFFFF));
        Writer d;
        d.u16(0);
        d.u16(1);
        d.u16(1);
        // Header, 32-bit pixels and mask: 40 + 1024 + 64 = 1128 bytes. They begin at 22, after the
        // 6-byte icon header and the one 16-byte directory entry.
        std::uint32_t img = 40 + 16 * 16 * 4 + 16 * 4;
        d.u8(16);
        d.u8(16);
        d.u8(0);
        d.u8(0);
        d.u16(1);
        d.u16(32);
        d.u32(img);
        d.u32(22);
        d.u32(40);
        d.u32(16);
        // An icon's info header gives the height of pixels and mask together, so 16 rows are
        // stated as 32.
        d.u32(32);
        d.u16(1);
        d.u16(32);
        for (int k = 0; k < 6; ++k) d.u32(0);
        for (int p = 0; p < 256; ++p) d.u32(0xFF000000u | rgb);
        // The mask has 16 rows, each padded to four bytes; zero bits leave every pixel visible.
        for (int p = 0; p < 16; ++p) d.u32(0);
        b = d.b;
      }
      if (b.size() > 0xFFFF) Fail(rl, "icon image is longer than 65535 bytes");
      w.counted16(b);
      break;
    }
    case kKindGroup: {
      // An older file has no such record, so the source has to keep it out with `since`; dropping
      // it silently would leave references to it unexplained.
      if (f < kFormat512) Fail(rl, "group records need format 512 or later (mark the record 'since 512')");
      Fields fs(r, {"name", "flag", "note"});
      text(fs, "name");
      byte(fs, "flag");
      if (f >= kFormat1024) text(fs, "note");
      break;
    }
    case kKindValueList: {
      Fields fs(r, {"word", "type", "size", "element"});
      word(fs, "word");
      std::int64_t type = fs.num("type", 0, 0, 255);
      if (!fs.one("type")) Fail(rl, "value-list record needs 'type'");
      std::uint16_t width = ValueTypeWidth(static_cast<unsigned>(type));
      std::int64_t size = fs.num("size", width, 1, 0xFFFF);
      if (type == kValText || type == kValListRef) Fail(fs.lineOf("type"), "a value list holds numbers, not texts or lists");
      if (width != 0 && size != width) {
        Fail(fs.lineOf("size"), "elements of type " + std::to_string(type) + " are " + std::to_string(width) + " bytes long");
      }
      w.u8(static_cast<std::uint32_t>(type));
      w.u16(static_cast<std::uint32_t>(size));
      valueList(fs, "element", false, [&](const Tok& t, int no) {
        // The range covers signed and unsigned readings of the width: two bytes take -32768 to
        // 65535. From eight bytes on the shifts would overflow, so the full 64-bit range is used.
        std::int64_t v = ParseInt(t, no, size >= 8 ? INT64_MIN : -(1LL << (8 * size - 1)),
                                  size >= 8 ? INT64_MAX : (1LL << (8 * size)) - 1, "element");
        w.le(static_cast<std::uint64_t>(v), size);
      });
      break;
    }
    case kKindPreset: {
      Fields fs(r, {"name", "set"});
      text(fs, "name");
      lineList(fs, "set", [&](const Line& l) {
        if (l.t.size() < 3) Fail(l.no, "'set' needs a setting and a typed value");
        w.u16(static_cast<std::uint32_t>(ParseInt(l.t[1], l.no, 0, 0xFFFF, "setting")));
        wholeValue(l, 2);
      });
      break;
    }
    case kKindTable: {
      Fields fs(r, {"key", "sub", "type", "size", "mode", "level", "extra", "text", "value"});
      word(fs, "key");
      word(fs, "sub");
      std::int64_t type = fs.num("type", 0, 0, 255);
      w.u8(static_cast<std::uint32_t>(type));
      // The size defaults to the fixed width of the type, and a size given in the source takes its
      // place without being compared with it.
      std::int64_t defSize = ValueTypeWidth(static_cast<unsigned>(type));
      w.u16(static_cast<std::uint32_t>(fs.num("size", defSize, 0, 0xFFFF)));
      byte(fs, "mode");
      word(fs, "level");
      word(fs, "extra");
      lineList(fs, "text", [&](const Line& l) {
        if (l.t.size() != 2) Fail(l.no, "'text' takes one text");
        w.counted16(DisplayText(l.t[1], l.no));
      });
      lineList(fs, "value", [&](const Line& l) { wholeValue(l, 1); });
      break;
    }
    case kKindTripleRule: {
      Fields fs(r, {"when", "triple"});
      condList(fs, "when");
      lineList(fs, "triple", [&](const Line& l) {
        if (l.t.size() != 4) Fail(l.no, "'triple' needs three numbers");
        for (std::size_t k = 1; k <= 3; ++k) w.u16(static_cast<std::uint32_t>(ParseInt(l.t[k], l.no, 0, 0xFFFF, "triple")));
      });
      break;
    }
    default:
      Fail(rl, "record kind cannot be compiled");
  }
  // The size word does not count itself, hence the 4; the ID behind it is counted.
  w.put32At(0, static_cast<std::uint32_t>(w.b.size() - 4));
  r.bytes = std::move(w.b);
}

// Parse the version text the way the reader does, so that a file the reader
// would refuse is never written.
bool VersionTextValid(const std::string& v) {
  // Everything up to the first colon is prefix and is not looked at; "X:3.1.200" gives 3, 1 and
  // 200. Characters after the last number are ignored too.
  auto colon = v.find(':');
  if (colon == std::string::npos) return false;
  std::size_t i = colon + 1;
  std::uint32_t parts[3] = {0, 0, 0};
  for (int p = 0; p < 3; ++p) {
    if (p > 0) {
      if (i >= v.size()) return false;
      // Any character is accepted between the numbers, so "X:3,1,200" passes as well.
      ++i;  // one separator character
    }
    std::size_t start = i;
    std::uint64_t n = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(v[i] - '0');
      // Tested at each digit, so a long row of digits cannot overflow `n`.
      if (n > 0xFFFFFFFF) return false;
      ++i;
    }
    // A number needs at least one digit; "X:3..200" stops here at its second part.
    if (i == start) return false;
    parts[p] = static_cast<std::uint32_t>(n);
    if (p < 2 && (i >= v.size())) return false;
  }
  return parts[0] <= 255 && parts[1] <= 255 && parts[2] <= 65535;
}

// First settles the format and header texts, then chooses and numbers the records, and encodes
// them last. The order matters: encoding resolves references, which may point forward, so no
// record can be encoded while another is still without its ID.
void Compiler::Build() {
  if (opt_.format) format_ = *opt_.format, haveFormat_ = true;
  if (!haveFormat_) Fail(1, "the source gives no 'format'");
  if (model_.empty()) Fail(modelLine_ ? modelLine_ : 1, "the source gives no 'model' name");
  if (version_.empty()) Fail(1, "the source gives no 'version'");
  if (!VersionTextValid(version_)) {
    Fail(versionLine_, "version text \"" + version_ + "\" is not PREFIX:MAJOR.MINOR.BUILD with major and minor up to 255 and build up to 65535");
  }
  // Checked early so that a text too long for its field is reported with its own line; Assemble
  // tests the sizes again as it copies.
  CheckHeaderText(title_, kTitleSize - 1, titleLine_, "title");
  CheckHeaderText(version_, kVersionSize - 1, versionLine_, "version text");
  CheckHeaderText(model_, kModelNameSize - 1, modelLine_, "model name");
  // The command line overrides the source, and --no-shared clears the name from either. An empty
  // name is the sign for "one file only" from here on.
  if (opt_.sharedName) sharedName_ = *opt_.sharedName;
  if (opt_.noShared) sharedName_.clear();
  CheckHeaderText(sharedName_, kSharedNameSize - 1, 1, "shared file name");

  if (auto it = sections_.find(35); it != sections_.end()) section35Count_ = it->second.values.size();

  // Records of this format, in source order; positions and IDs.
  for (std::size_t i = 0; i < all_.size(); ++i) {
    Record& r = all_[i];
    if (!r.label.empty()) {
      // Labels are checked before the format filter, so two records may not share a label even if
      // no format includes both.
      if (labels_.count(r.label)) Fail(r.line, "label @" + r.label + " is used twice");
      labels_[r.label] = i;
    }
    if (format_ < r.since || format_ >= r.before) continue;
    // Without a shared file every record belongs in the primary; a flag left standing would make
    // Assemble skip the record's body.
    if (sharedName_.empty()) r.shared = false;
    auto& list = byKind_[r.kind];
    // Positions count the included records of one kind from 1, so leaving a record out for a
    // format moves up the ones behind it.
    r.position = static_cast<int>(list.size()) + 1;
    if (r.kind == kKindDeviceOption || r.kind == kKindOption) {
      // Options are found both by ID and by position: the n-th carries ID n.
      if (r.explicitId && r.id != r.position) {
        Fail(r.line, "option record at position " + std::to_string(r.position) + " must have ID " +
                         std::to_string(r.position) + ", not " + std::to_string(r.id));
      }
      r.id = r.position;
    }
    list.push_back(&r);
    records_.push_back(&r);
  }
  for (auto& [kind, list] : byKind_) {
    std::set<int> used;
    // IDs given in the source are reserved before any is handed out, so a later explicit ID cannot
    // collide with an automatic one. For records with no ID, ID 1 and no ID the result is 2, 1, 3.
    for (Record* r : list) {
      if (r->explicitId) used.insert(r->id);
    }
    int next = 1;
    for (Record* r : list) {
      if (r->id < 0) {
        while (used.count(next)) ++next;
        r->id = next;
        used.insert(next);
      }
    }
    // Catches two equal IDs written in the source; the automatic ones were chosen to be free.
    std::set<int> seen;
    for (Record* r : list) {
      if (!seen.insert(r->id).second) {
        Fail(r->line, std::string("a second ") + NameOfKind(kind) + " record with ID " + std::to_string(r->id));
      }
    }
    // Index counts, IDs and positions are 16-bit words. An automatic ID is the smallest free
    // number and so never exceeds the number of records in the list.
    if (list.size() > 0xFFFF) Fail(list.back()->line, "more than 65535 records of one kind");
  }
  for (Record* r : records_) EncodeRecord(*r);
}

void Compiler::EncodeSections(Writer& w, bool sharedFile) {
  // The place of the length word, filled in at the end when the sections have been written.
  std::size_t lengthAt = w.b.size();
  w.u32(0);  // section 0: length of sections 1-41
  for (int k = 1; k < kSectionCount; ++k) {
    const SectionShape& sh = kSectionShapes[k];
    const SectionValue* sv = nullptr;
    auto it = sections_.find(k);
    // The shared file carries the values of section 35 only, the list that res: texts refer to;
    // its other sections are written as if the source had not given them.
    if (it != sections_.end() && (!sharedFile || k == 35)) sv = &it->second;
    std::vector<Tok> none;
    const std::vector<Tok>& vals = sv ? sv->values : none;
    int line = sv ? sv->line : 1;
    if (sh.counted) {
      if (vals.size() > 0xFFFF) Fail(line, "too many items");
      w.u16(static_cast<std::uint32_t>(vals.size()));
    }
    // A section without a count has one item in the file even if the source does not mention it: a
    // zero of the item's width or an empty text. This keeps the later sections in place.
    std::size_t n = sh.counted ? vals.size() : 1;
    for (std::size_t i = 0; i < n; ++i) {
      // An item size of 0 marks a section of texts; each is written with its own length.
      if (sh.itemSize == 0) {
        Bytes b;
        if (i < vals.size()) {
          if (k == 35 && !vals[i].quoted) Fail(line, "string module names in section 35 are plain texts in quotes");
          if (k == 35 && !IsPlainFileName(vals[i].s.c_str())) {
            Fail(line, "string module name \"" + vals[i].s +
                           "\" in section 35 must be a plain file name (no folder, drive or \".\"/\"..\")");
          }
          b = DisplayText(vals[i], line);
        }
        w.counted16(b);
      } else {
        std::uint64_t v = 0;
        if (i < vals.size()) {
          const Tok& t = vals[i];
          if (const Record* r = FindLabel(t, line)) {
            // Sections 1 and 40 name pictures, so a label of another kind is refused; in other
            // sections any kind of record may be named, and its ID is stored.
            if ((k == 1 || k == 40) && r->kind != kKindPicture) Fail(line, t.s + " is not a picture record");
            if (r->position == 0) Fail(line, t.s + " is not part of this format's file");
            v = static_cast<std::uint64_t>(r->id);
          } else {
            // The largest number the item can hold: two bytes give (1 << 16) - 1 = 65535.
            std::int64_t hi = sh.itemSize == 4 ? 0xFFFFFFFFLL : (1LL << (8 * sh.itemSize)) - 1;
            v = static_cast<std::uint64_t>(ParseInt(t, line, 0, hi, ("section " + std::to_string(k)).c_str()));
            if ((k == 1 || k == 40) && v != 0 && !FindById(kKindPicture, static_cast<int>(v))) {
              Fail(line, "section " + std::to_string(k) + " names picture " + std::to_string(v) + ", which does not exist");
            }
          }
        }
        w.le(v, sh.itemSize);
      }
    }
  }
  // The length does not count its own four bytes, the same rule as for the size word of a record.
  w.put32At(lengthAt, static_cast<std::uint32_t>(w.b.size() - lengthAt - 4));
}

// Lays out one file as header, sections, directory, one index per kind and the record bodies. All
// offsets are worked out before the directory is written, and the parts must then follow in just
// that order. With a shared file the call for it must come first, as it sets the offsets the
// primary's index repeats.
Bytes Compiler::Assemble(bool sharedFile) {
  Writer w;
  w.b.assign(kHeaderSize, 0);
  auto putText = [&](std::uint32_t off, std::uint32_t size, const std::string& s, int line) {
    Bytes a = Ansi(s, line);
    // A text as long as its field is refused too, so that at least one zero byte stays behind it.
    if (a.size() >= size) Fail(line, "header text too long");
    if (!a.empty()) std::memcpy(w.b.data() + off, a.data(), a.size());
  };
  putText(kTitleOffset, kTitleSize, title_, titleLine_);
  putText(kVersionOffset, kVersionSize, version_, versionLine_);
  // bytes 88-91 stay zero
  w.b[kFormatNumberOffset + 0] = static_cast<std::uint8_t>(format_ >> 24);
  // The format number is stored with its most significant byte first, unlike the numbers from
  // Writer: 1280 is 00 00 05 00.
  w.b[kFormatNumberOffset + 1] = static_cast<std::uint8_t>(format_ >> 16);
  w.b[kFormatNumberOffset + 2] = static_cast<std::uint8_t>(format_ >> 8);
  w.b[kFormatNumberOffset + 3] = static_cast<std::uint8_t>(format_);
  putText(kModelNameOffset, kModelNameSize, model_, modelLine_);
  // The name field of the shared file stays empty, so it does not point on to another file.
  if (!sharedFile) putText(kSharedNameOffset, kSharedNameSize, sharedName_, 1);
  EncodeSections(w, sharedFile);

  // Which records each index lists: the primary lists every record of the
  // pair, the shared file only the records whose bodies it holds.
  std::map<int, std::vector<Record*>> index;
  for (Record* r : records_) {
    if (!sharedFile || r->shared) index[r->kind].push_back(r);
  }
  std::uint32_t dirAt = static_cast<std::uint32_t>(w.b.size());
  std::uint32_t at = dirAt + kDirectorySize;
  std::uint32_t indexAt[kKindCount];
  for (int s = 0; s < kKindCount; ++s) {
    indexAt[s] = at;
    // Each index has a 4-byte size, a 2-byte count and its entries. A kind without records still
    // has an index of 6 bytes, and its directory entry is still valid.
    at += 6 + kIndexEntrySize * static_cast<std::uint32_t>(index[kKindOrder[s]].size());
  }
  // Bodies held by this file.
  for (Record* r : records_) {
    // Only bodies in this file get an offset. In the primary the shared records keep the one set
    // by the earlier call, which is the offset their index entries need.
    if (r->shared != sharedFile) continue;
    r->offset = at;
    at += static_cast<std::uint32_t>(r->bytes.size());
  }
  w.u32(kDirectorySize - 4);
  w.u16(0);
  for (int s = 0; s < kKindCount; ++s) {
    w.u8(kKindOrder[s]);
    w.u16(0);
    w.u32(indexAt[s]);
  }
  for (int s = 0; s < kKindCount; ++s) {
    const auto& list = index[kKindOrder[s]];
    w.u32(2 + kIndexEntrySize * static_cast<std::uint32_t>(list.size()));
    w.u16(static_cast<std::uint32_t>(list.size()));
    for (Record* r : list) {
      // Tells the reader which of the two files the offset on the next lines belongs to.
      w.u8(r->shared ? kFileByteShared : kFileBytePrimary);
      w.u16(static_cast<std::uint32_t>(r->id));
      w.u32(r->offset);
    }
  }
  // Must run through the records in the same order and with the same test as the loop that gave
  // out the offsets.
  for (Record* r : records_) {
    if (r->shared == sharedFile) w.bytes(r->bytes);
  }
  // Compares the size foreseen with the size written; a change to one of the two halves alone
  // shows up here before a file is written.
  if (w.b.size() != at) Fail(1, "internal layout error");
  return w.b;
}

// Written whole or not at all: a full disk leaves the old file (or none),
// never a part, and the cause is named.
void WriteFile(const std::string& path, const Bytes& data) {
  // WriteWholeFile answers an empty string on success. A failure has no source line, so it travels
  // as a runtime_error and Run prints it without one.
  if (const std::string failure = tarntool::WriteWholeFile(path, data.data(), data.size()); !failure.empty())
    throw std::runtime_error(failure);
}

// What the shared file as it was is kept under while the primary is
// written, between its name and the compiler's process id.
constexpr char kSharedBeforeMarker[] = ".old-";

// Where the shared file goes: beside the output, under the name the model
// gives it.
std::string SharedFilePath(const std::string& output, const std::string& sharedName) {
  // "out/x.DDD" with the name "s.DDD" gives "out/s.DDD". The slash is kept as part of the folder;
  // an output without one puts the file in the current folder.
  std::string dir;
  auto slash = output.find_last_of('/');
  if (slash != std::string::npos) dir = output.substr(0, slash + 1);
  return dir + sharedName;
}

void Compiler::Write() {
  // Shared bodies must be placed first: the primary's index names their
  // offsets in the shared file. The shared file is written first too, so
  // that a primary on disk never names a shared file that failed.
  Bytes shared;
  // Both files are complete in memory before the disk is touched, so an error in assembling leaves
  // the old files as they were.
  if (!sharedName_.empty()) shared = Assemble(true);
  Bytes primary = Assemble(false);
  if (!sharedName_.empty()) {
    const std::string sharedPath = SharedFilePath(opt_.output, sharedName_);
    // The shared file never takes the place of the source or the output.
    if (const std::string clash = tarntool::OutputClash(
            {{opt_.output, "the output"}, {sharedPath, "the shared file"}}, KeptAndRead(opt_.source));
        !clash.empty())
      throw std::runtime_error(clash);
    // The shared file as it was is kept under a second name until the
    // primary is written: a primary that cannot be written (a full disk)
    // puts it back, or takes away the new one, so that a failed compile
    // leaves no shared file that no primary names. A link costs no space.
    const std::string before = tarn_StagingName(sharedPath, kSharedBeforeMarker);
    tarn_RemoveEndedStaging(sharedPath, kSharedBeforeMarker);
    // Fails when there is no earlier shared file, and the flag then selects removal instead of
    // restoring if the primary fails.
    const bool hadOne = ::link(sharedPath.c_str(), before.c_str()) == 0;
    WriteFile(sharedPath, shared);
    try {
      WriteFile(opt_.output, primary);
    } catch (...) {
      // The rename puts the old file back under its name in one step, replacing the new one. The
      // exception is passed on afterwards, so Run still reports why the primary failed.
      if (hadOne) std::rename(before.c_str(), sharedPath.c_str());
      else std::remove(sharedPath.c_str());
      throw;
    }
    if (hadOne) std::remove(before.c_str());
    return;
  }
  WriteFile(opt_.output, primary);
}

const std::string kUsage = std::string(
    "usage: tarn-modelc SOURCE -o OUTPUT.DDD [--format N] [--shared-name NAME | --no-shared]\n"
    "                   [--codepage N]\n"
    "  compiles a model source into a model database (see docs/model-source.md)\n") +
    tarntool::kExitStatusHelp;

}  // namespace

// Checks everything that can be known from the command line before it reads the source. Mistakes
// in the command line end through UsageError, while trouble with the files or the source answers
// 1.
int tarnmodelc::Run(int argc, char** argv, std::FILE* out, std::FILE* err) {
  const auto UsageError = [err](const std::string& what) {
    return tarntool::UsageError("tarn-modelc", what, kUsage, err);
  };
  if (tarntool::AnyAsksForHelp(argc, argv)) return tarntool::PrintHelp(kUsage, out);
  Options opt;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Tested before any option is handled, so that `next` can step to the following argument
    // without passing the end of argv.
    if ((a == "-o" || a == "--format" || a == "--shared-name" || a == "--codepage") && i + 1 >= argc)
      return UsageError(a + " needs a value");
    auto next = [&]() -> std::string { return argv[++i]; };
    if (a == "-o") opt.output = next();
    else if (a == "--format") {
      // Checked as strictly as the source's own format statement.
      const Tok value{false, next()};
      try {
        // The line number 0 is never shown: the handler turns the error into a usage message and
        // uses only its text.
        opt.format = ParseFormat(value, 0, "--format");
      } catch (const CompileError& e) {
        return UsageError(e.message);
      }
    } else if (a == "--shared-name") opt.sharedName = next();
    else if (a == "--no-shared") opt.noShared = true;
    else if (a == "--codepage") {
      const std::string value = next();
      int page = 0;
      if (!tarntool::ParseNumber(value, 0, 65535, &page))
        return UsageError("--codepage takes a code page number, not " + tarntool::Quoted(value));
      // Asked now, so an unknown page is reported as a wrong option and not as an error at the
      // first text of the source.
      if (!CodePageAvailable(page))
        return UsageError("--codepage " + value + " is no code page this system can write (" +
                          std::to_string(kUtf8CodePage) + " is UTF-8)");
      opt.codepage = static_cast<int>(page);
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option " + tarntool::Quoted(a));
    } else if (opt.source.empty()) opt.source = a;
    else {
      return UsageError("one source only; " + tarntool::Quoted(a) + " is one more");
    }
  }
  if (opt.sharedName && opt.noShared) return UsageError("--shared-name and --no-shared exclude each other");
  if (opt.source.empty()) return UsageError("no source given");
  if (opt.output.empty()) return UsageError("no output given (-o)");
  // The output never takes the place of the source, of what the platform's
  // data folder keeps (an installed model among them) nor of this program,
  // and one that cannot be written is refused before any work.
  // The shared file a --shared-name puts beside the output, too.
  std::vector<tarntool::UsedFile> outputs = {{opt.output, "the output"}};
  // Only a name from the command line is known at this point. One given in the source is checked
  // in Write, after the source has been read.
  if (opt.sharedName) outputs.push_back({SharedFilePath(opt.output, *opt.sharedName), "the shared file (--shared-name)"});
  if (const std::string clash = tarntool::OutputClash(outputs, KeptAndRead(opt.source)); !clash.empty())
    return UsageError(clash);
  // Finds an unwritable output before the source is compiled.
  if (const std::string failure = tarntool::CheckWritable(opt.output); !failure.empty()) {
    std::fprintf(err, "tarn-modelc: %s\n", failure.c_str());
    return 1;
  }
  // A folder opens as a stream on this system and reads as nothing: said
  // to be a folder, not compiled as an empty source.
  std::error_code folderError;
  if (std::filesystem::is_directory(opt.source, folderError)) {
    std::fprintf(err, "tarn-modelc: %s: cannot read the source: it is a folder\n", opt.source.c_str());
    return 1;
  }
  std::vector<std::uint8_t> sourceBytes;
  if (const std::string failure = tarntool::ReadWholeFile(opt.source, &sourceBytes); !failure.empty()) {
    std::fprintf(err, "tarn-modelc: %s: cannot read the source: %s\n", opt.source.c_str(),
                 failure.substr(failure.rfind(": ") + 2).c_str());
    return 1;
  }
  std::stringstream ss;
  ss << std::string(sourceBytes.begin(), sourceBytes.end());
  try {
    Compiler c(opt);
    c.Parse(Tokenize(ss.str()));
    c.Build();
    // Comes last, so an error found by Parse or Build leaves the files on disk untouched.
    c.Write();
  } catch (const CompileError& e) {
    std::fprintf(err, "tarn-modelc: %s:%d: %s\n", opt.source.c_str(), e.line, e.message.c_str());
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(err, "tarn-modelc: %s: %s\n", opt.source.c_str(), e.what());
    return 1;
  }
  return 0;
}
