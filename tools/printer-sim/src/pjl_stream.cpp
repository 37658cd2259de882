// The PJL stream: UEL search, command lines and their words.
#include "tarnsim/pjl_stream.h"

#include <algorithm>
#include <cctype>

namespace tarnsim {
namespace {

// Splits the byte stream of a print connection into PJL commands and printer-language data and
// reports both to a listener. PjlStream::Feed takes the bytes in pieces of any size, since all
// progress is kept in members, and Step sends each byte to StepLanguage or StepPjl depending on
// inLanguage_. In PJL mode bytes gather in line_ until a newline, a UEL or proof that they are not
// PJL; in language mode they pass through until a whole UEL is seen. EndLine hands a finished line
// to ParsePjlLine, which uses Tokens and OptionsOf to take it apart.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f'; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Could `s` still grow into something beginning with `prefix`?
bool CouldStart(std::string_view s, std::string_view prefix) {
  return StartsWith(s, prefix) || StartsWith(prefix, s);
}

struct Token {
  enum Kind { kWord, kEquals, kQuoted } kind;
  std::string_view text;
};

// COPIES = "2 x" yields a word, an equals sign and a quoted text without its quotes. The texts are
// views into s and are valid only as long as it is.
std::vector<Token> Tokens(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (IsBlank(s[i])) {
      ++i;
    } else if (s[i] == '=') {
      out.push_back({Token::kEquals, s.substr(i, 1)});
      ++i;
    } else if (s[i] == '"') {
      // An unclosed quote runs to the end of the line.
      const std::size_t close = s.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? s.size() : close;
      out.push_back({Token::kQuoted, s.substr(i + 1, end - i - 1)});
      i = end == s.size() ? end : end + 1;
    } else {
      std::size_t j = i;
      while (j < s.size() && !IsBlank(s[j]) && s[j] != '=' && s[j] != '"') ++j;
      out.push_back({Token::kWord, s.substr(i, j - i)});
      i = j;
    }
  }
  return out;
}

}  // namespace

bool PjlEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The comparison is exact, and unquoted option names are stored in upper case, so callers pass
// upper case. When a name occurs twice the first one is returned.
const PjlOption* PjlCommand::Find(std::string_view optionName) const {
  for (const PjlOption& o : options) {
    if (o.name == optionName) return &o;
  }
  return nullptr;
}

namespace {

// Pairs names with values, starting at token number first. "A=1 B C=" gives A with value 1, B
// without a value, and C with hasValue set and an empty value. Unquoted names are put in upper
// case, while quoted names and the values keep their spelling.
std::vector<PjlOption> OptionsOf(const std::vector<Token>& tokens, std::size_t first) {
  std::vector<PjlOption> options;
  for (std::size_t i = first; i < tokens.size(); ++i) {
    if (tokens[i].kind == Token::kEquals) continue;  // "=" without a name before it
    PjlOption option;
    option.name = tokens[i].kind == Token::kWord ? Upper(tokens[i].text) : std::string(tokens[i].text);
    if (i + 1 < tokens.size() && tokens[i + 1].kind == Token::kEquals) {
      option.hasValue = true;
      if (i + 2 < tokens.size() && tokens[i + 2].kind != Token::kEquals) {
        option.value = std::string(tokens[i + 2].text);
        option.quoted = tokens[i + 2].kind == Token::kQuoted;
        i += 2;
      } else {
        // A second "=" is not taken as the value: in "A==B", A gets an empty value, the loop skips
        // the extra sign, and B becomes an option of its own.
        i += 1;
      }
    }
    options.push_back(std::move(option));
  }
  return options;
}

}  // namespace

std::vector<PjlOption> ParsePjlOptions(std::string_view text) { return OptionsOf(Tokens(text), 0); }

std::optional<PjlCommand> ParsePjlLine(std::string_view line) {
  line = TrimLeft(line);
  if (!StartsWith(line, kPjlPrefix)) return std::nullopt;
  line.remove_prefix(kPjlPrefix.size());
  // The prefix must be a whole word, so "@PJLX" is refused.
  if (!line.empty() && !IsBlank(line.front())) return std::nullopt;

  const std::vector<Token> tokens = Tokens(line);
  // A bare prefix has no tokens and yields no command; a command name must be an unquoted word.
  if (tokens.empty() || tokens[0].kind != Token::kWord) return std::nullopt;
  PjlCommand command;
  command.name = Upper(tokens[0].text);
  command.options = OptionsOf(tokens, 1);
  // Besides the options, the command keeps its raw tail, quotes and inner blanks included. The
  // first token begins at the first non-blank character, so its length is what has to be cut off
  // here.
  std::string_view rest = TrimLeft(line);
  rest.remove_prefix(tokens[0].text.size());
  rest = TrimLeft(rest);
  while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
  command.text = std::string(rest);
  return command;
}

void PjlStream::Feed(std::string_view bytes) {
  for (char c : bytes) Step(c);
}

void PjlStream::Step(char c) {
  if (inLanguage_) {
    StepLanguage(c);
  } else {
    StepPjl(c);
  }
}

// A partial UEL stays counted in uelMatched_ from one Feed to the next, and its bytes reach the
// listener only once a mismatch shows that they were data.
void PjlStream::StepLanguage(char c) {
  if (c == kUel[uelMatched_]) {
    if (++uelMatched_ == kUel.size()) {
      uelMatched_ = 0;
      inLanguage_ = false;
      listener_.OnUel();
    }
  } else {
    // The bytes held as a possible UEL were language data after all. ESC
    // occurs only at the start of the UEL, so a mismatch starts over (at 1
    // when the byte itself is an ESC).
    if (uelMatched_ > 0) listener_.OnLanguageData(kUel.substr(0, uelMatched_));
    if (c == kUel[0]) {
      uelMatched_ = 1;
    } else {
      uelMatched_ = 0;
      // The view points at the parameter c, so the listener may use it only during the call.
      listener_.OnLanguageData(std::string_view(&c, 1));
    }
  }
}

void PjlStream::StepPjl(char c) {
  // The rest of an overlong line is swallowed up to its newline, so that its tail is not taken for
  // a new line.
  if (dropping_) {
    if (c == '\n') dropping_ = false;
    return;
  }
  if (c == '\n') {
    EndLine();
    return;
  }
  // A line of exactly kMaxPjlLine bytes still passes if the newline comes next; one more byte
  // discards it whole.
  if (line_.size() == kMaxPjlLine) {
    line_.clear();
    lineIsPjl_ = false;
    dropping_ = true;
    return;
  }
  line_ += c;
  if (lineIsPjl_) {
    // A UEL ends the line unfinished ("@PJL" between two UELs is a keep-alive).
    const std::string_view text(line_);
    if (text.size() >= kUel.size() && text.substr(text.size() - kUel.size()) == kUel) {
      // This must be worked out before line_ is cleared, because text is a view into it. Any other
      // unfinished command in front of the UEL is dropped without being parsed.
      const bool keepAlive = TrimLeft(text.substr(0, text.size() - kUel.size())) == kPjlPrefix;
      line_.clear();
      lineIsPjl_ = false;
      if (keepAlive) listener_.OnKeepAlive();
      listener_.OnUel();
    }
    return;
  }

  // Leading blanks are ignored while the kind of line is undecided, but they stay in line_ so that
  // they can be passed on if the language begins here.
  const std::string_view text = TrimLeft(line_);
  if (text.empty()) return;
  if (StartsWith(text, kUel)) {
    // A UEL in front of a PJL line: the line starts after it.
    line_.erase(0, line_.size() - text.size() + kUel.size());
    listener_.OnUel();
    return;
  }
  if (CouldStart(text, kUel)) return;
  if (StartsWith(text, kPjlPrefix)) {
    lineIsPjl_ = true;
    return;
  }
  if (CouldStart(text, kPjlPrefix)) return;

  // Not PJL: the language begins here, with the bytes held so far.
  std::string held;
  // "@PX" is held as long as it reads "@P" and is released at the X. The held bytes go through
  // Step again in language mode, so an ESC among them can still begin a UEL.
  held.swap(line_);
  inLanguage_ = true;
  uelMatched_ = 0;
  for (char h : held) Step(h);
}

void PjlStream::EndLine() {
  std::string line;
  line.swap(line_);
  lineIsPjl_ = false;
  const std::optional<PjlCommand> command = ParsePjlLine(line);
  if (!command) return;
  // The switch happens before the listener is told, and the byte after this newline is already
  // language data. ENTER without a LANGUAGE value leaves the stream in PJL mode.
  if (command->name == "ENTER") {
    const PjlOption* language = command->Find("LANGUAGE");
    if (language && language->hasValue) {
      inLanguage_ = true;
      uelMatched_ = 0;
    }
  }
  listener_.OnPjlCommand(*command);
}

}  // namespace tarnsim
