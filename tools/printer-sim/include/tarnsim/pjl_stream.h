// Following the PJL in a printer's input stream.
//
// A job is PJL command lines, each begun by "@PJL" and ended by a line feed,
// and language data (PCL XL and the like) after "@PJL ENTER LANGUAGE" or the
// first line that is not PJL. A universal exit (UEL) anywhere in the language
// data ends it and returns to PJL. The stream takes the bytes in pieces of
// any size, as they come off a connection, and tells its listener about each
// UEL, each complete command line and the language data (without its UEL).
// A UEL inside a PJL line ends that line unfinished: "@PJL" between two UELs
// is the keep-alive a network client sends on an idle connection.
//
// The simulator's protocol texts are its own, apart from the monitor's and
// the driver's, so that a wrong one on either side is caught by the other.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnsim {

inline constexpr std::string_view kUel = "\x1b%-12345X";
inline constexpr std::string_view kPjlPrefix = "@PJL";
// A PJL line longer than this is dropped whole; the stream holds no more.
inline constexpr std::size_t kMaxPjlLine = 4096;

// One option of a command: a word ("STATUS" of INFO STATUS), or a name with a
// value ("NAME" = "x" of JOB NAME="x"; `quoted` when the value was in double
// quotes, which are not part of `value`).
struct PjlOption {
  std::string name;  // upper case
  std::string value;
  bool hasValue = false;
  bool quoted = false;

  bool operator==(const PjlOption&) const = default;
};

struct PjlCommand {
  std::string name;  // upper case: "USTATUS", "INFO", "JOB", ...
  std::vector<PjlOption> options;
  std::string text;  // the line after the command word, without the blanks around it

  // The first option of that name (upper case), or null.
  const PjlOption* Find(std::string_view optionName) const;
};

// The command of one line (without its line feed; a CR before it and blanks
// around it are allowed); nothing when the line is not "@PJL" followed by a
// blank or its end, or holds no command.
std::optional<PjlCommand> ParsePjlLine(std::string_view line);

// Words and NAME=value pairs (values quoted or not) of a text, as the options
// of a command line are read; names are upper case.
std::vector<PjlOption> ParsePjlOptions(std::string_view text);

// Case-insensitive comparison of ASCII texts (PJL words and values).
bool PjlEquals(std::string_view a, std::string_view b);

class PjlListener {
 public:
  virtual ~PjlListener() = default;
  virtual void OnUel() {}
  virtual void OnPjlCommand(const PjlCommand& command) = 0;
  // Language data, in order, without the UEL that ends it.
  virtual void OnLanguageData(std::string_view) {}
  // "@PJL" cut short by a UEL (the keep-alive); OnUel follows.
  virtual void OnKeepAlive() {}
};

class PjlStream {
 public:
  explicit PjlStream(PjlListener& listener) : listener_(listener) {}

  void Feed(std::string_view bytes);
  // True while the stream is in language data (after ENTER LANGUAGE or a
  // line that is not PJL, until the next UEL).
  bool InLanguage() const { return inLanguage_; }

 private:
  void Step(char c);
  void StepLanguage(char c);
  void StepPjl(char c);
  void EndLine();

  PjlListener& listener_;
  bool inLanguage_ = false;
  std::size_t uelMatched_ = 0;  // bytes of a UEL seen so far in language data
  std::string line_;            // the PJL line being received
  bool lineIsPjl_ = false;      // line_ is known to begin with "@PJL"
  bool dropping_ = false;       // skipping an over-long line up to its line feed
};

}  // namespace tarnsim
