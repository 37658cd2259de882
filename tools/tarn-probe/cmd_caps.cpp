// caps PRINTER INDEX [--flags N]: a device capability (a DC_ index) answered
// on the printer's default settings, as DrvDeviceCapabilities asks it: the
// answer, then what the capability writes to its output, one entry a line
// (codes, sizes in 0.1 mm, names, resolutions). N tells which inputs the
// handler may use (1 the model, 2 the DEVMODE, 4 the settings block; all
// three by default).
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "probe.h"
#include "tarndevmode/caps.h"
#include "tarntool/numbers.h"
#include "tarnplat/wingdi_types.h"

namespace {

// What a capability writes to its output, per answer counted.
enum class Output {
  kNone,    // only the answer
  kWords,   // 16-bit codes
  kPairs,   // two 32-bit numbers
  kNames,   // texts in slots of `slot` characters
  kExtent,  // no output; the answer packs length (high word) and width
};

struct Capability {
  WORD index;
  const char* name;
  Output output;
  std::size_t slot = 0;
};

constexpr Capability kCapabilities[] = {
    {DC_FIELDS, "DC_FIELDS", Output::kNone},
    {DC_PAPERS, "DC_PAPERS", Output::kWords},
    {DC_PAPERSIZE, "DC_PAPERSIZE", Output::kPairs},
    {DC_MINEXTENT, "DC_MINEXTENT", Output::kExtent},
    {DC_MAXEXTENT, "DC_MAXEXTENT", Output::kExtent},
    {DC_BINS, "DC_BINS", Output::kWords},
    {DC_DUPLEX, "DC_DUPLEX", Output::kNone},
    {DC_SIZE, "DC_SIZE", Output::kNone},
    {DC_EXTRA, "DC_EXTRA", Output::kNone},
    {DC_VERSION, "DC_VERSION", Output::kNone},
    {DC_DRIVER, "DC_DRIVER", Output::kNone},
    {DC_BINNAMES, "DC_BINNAMES", Output::kNames, tarndevmode::kCapBinNameChars},
    {DC_ENUMRESOLUTIONS, "DC_ENUMRESOLUTIONS", Output::kPairs},
    {DC_FILEDEPENDENCIES, "DC_FILEDEPENDENCIES", Output::kNone},
    {DC_TRUETYPE, "DC_TRUETYPE", Output::kNone},
    {DC_PAPERNAMES, "DC_PAPERNAMES", Output::kNames, tarndevmode::kCapPaperNameChars},
    {DC_ORIENTATION, "DC_ORIENTATION", Output::kNone},
    {DC_COPIES, "DC_COPIES", Output::kNone},
    {DC_BINADJUST, "DC_BINADJUST", Output::kNone},
    {DC_COLLATE, "DC_COLLATE", Output::kNone},
    {DC_PRINTRATE, "DC_PRINTRATE", Output::kNone},
    {DC_PRINTRATEUNIT, "DC_PRINTRATEUNIT", Output::kNone},
    {DC_MEDIAREADY, "DC_MEDIAREADY", Output::kNames, tarndevmode::kCapPaperNameChars},
    {DC_STAPLE, "DC_STAPLE", Output::kNone},
    {DC_PRINTRATEPPM, "DC_PRINTRATEPPM", Output::kNone},
    {DC_COLORDEVICE, "DC_COLORDEVICE", Output::kNone},
};

const Capability* Find(WORD index) {
  for (const Capability& c : kCapabilities)
    if (c.index == index) return &c;
  return nullptr;
}

std::size_t EntryBytes(const Capability& c) {
  switch (c.output) {
    case Output::kWords: return sizeof(WORD);
    case Output::kPairs: return 2 * sizeof(std::int32_t);
    case Output::kNames: return c.slot * sizeof(WCHAR);
    default: return 0;
  }
}

void PrintEntries(const Capability& c, const std::vector<std::uint8_t>& output, LONG count) {
  for (LONG i = 0; i < count; ++i) {
    const std::uint8_t* entry = output.data() + i * EntryBytes(c);
    if (c.output == Output::kWords) {
      WORD code = 0;
      std::memcpy(&code, entry, sizeof code);
      std::printf("%u\n", code);
    } else if (c.output == Output::kPairs) {
      std::int32_t pair[2] = {};
      std::memcpy(pair, entry, sizeof pair);
      std::printf("%d %d\n", pair[0], pair[1]);
    } else if (c.output == Output::kNames) {
      // A name fills its slot without a terminator when it is that long.
      std::u16string name(c.slot, u'\0');
      std::memcpy(name.data(), entry, c.slot * sizeof(WCHAR));
      name.resize(std::char_traits<char16_t>::length(name.c_str()));
      std::printf("%s\n", probe::Utf8(name.c_str()).c_str());
    }
  }
}

}  // namespace

int probe::Caps(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--flags") == 0))
    return UsageError("caps takes PRINTER INDEX [--flags N]");
  long long index = 0, flags = tarndevmode::kCapAllInputs;
  // An index counts: decimal, as every count is.
  if (!tarntool::ParseNumber(argv[1], 0, std::numeric_limits<WORD>::max(), &index))
    return UsageError("\"" + std::string(argv[1]) + "\" is not a capability index (0-65535, decimal)");
  if (argc == 4 && (!ParseInteger(argv[3], &flags) || flags < 0 || flags > std::numeric_limits<DWORD>::max()))
    return UsageError("--flags takes a 32-bit number, not \"" + std::string(argv[3]) + "\"");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  std::vector<std::uint8_t> devmode, printerData;
  const std::string error = printer.BuildDefaults(&devmode, &printerData);
  if (!error.empty()) return Fail(error);

  const Capability* c = Find(static_cast<WORD>(index));
  auto ask = [&](void* output) {
    return cap_DeviceCapabilities(printer.handle(), static_cast<WORD>(index), output, static_cast<DWORD>(flags),
                                  devmode.data(), printerData.data(), printer.model());
  };
  // Counted first, then filled into room for exactly that many entries.
  LONG answer = ask(nullptr);
  std::vector<std::uint8_t> output;
  LONG filled = 0;
  if (c && EntryBytes(*c) && answer > 0) {
    output.assign(static_cast<std::size_t>(answer) * EntryBytes(*c), 0);
    const LONG again = ask(output.data());
    filled = again < answer ? again : answer;
    answer = again;
  }
  std::printf("%s answer %d\n", c ? c->name : ("index " + std::to_string(index)).c_str(), answer);
  if (c && c->output == Output::kExtent && answer >= 0)
    std::printf("width %d length %d\n", static_cast<int>(answer & 0xFFFF), static_cast<int>((answer >> 16) & 0xFFFF));
  if (c) PrintEntries(*c, output, filled);
  return 0;
}
