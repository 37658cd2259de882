// set PRINTER ID VALUE [ID=VALUE...]: what a change of setting ID to VALUE
// causes on the printer's default settings. The ID=VALUE pairs are written
// first as plain sets; then the constraint engine is asked once, in the mode
// that runs every record. Printed, one per line: the engine's result, the
// conflict kind, the positions of the fired kind-7 and kind-8 records, the
// involved IDs and the IDs the caller would have to change (without the
// closing 0).
//
// IDs and numbers are decimal or 0x hexadecimal; a text setting takes VALUE
// as its text. The value's type is the one the setting reads with.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "probe.h"
#include "tarncore/fid.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"

namespace {

bool ParseId(const char* text, WORD* id) {
  long long v = 0;
  if (!probe::ParseInteger(text, &v) || v < 0 || v > std::numeric_limits<WORD>::max()) return false;
  *id = static_cast<WORD>(v);
  return true;
}

std::string IdText(WORD id) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%04X (%u)", id, id);
  return buf;
}

// One setting and a value of the type it reads with, parsed from the
// command line.
struct Change {
  WORD id = 0;
  WORD type = 0;
  tarncore::FidValueHolder number;  // numeric types
  std::u16string text;              // text settings
  // Where the value is as a CstItem carries it: texts point at the text.
  const void* Value() const {
    return type == tarndm::kTypeString ? static_cast<const void*>(text.c_str()) : number.bytes;
  }
};

WORD WriteInto(const Change& change, std::uint8_t* devmode, std::uint8_t* printerData) {
  const char16_t* text = change.text.c_str();
  if (change.type == tarndm::kTypeString) return fid_SetValueTypedV(devmode, printerData, change.id, change.type, text);
  return fid_SetValueTypedV(devmode, printerData, change.id, change.type, static_cast<std::int64_t>(change.number.Raw()));
}

class Settings {
 public:
  explicit Settings(const probe::Printer& printer) : printer_(printer) {}

  std::string Build() { return printer_.BuildDefaults(&devmode_, &printerData_); }

  // Empty when ID and VALUE make a change of a setting the model has; else
  // why not, with *malformed set when ID or VALUE cannot be what the command
  // line gives (not a number, or not one of the setting's type). Either is a
  // wrong command line: a setting the model lacks is named without the
  // usage, which it does not break.
  std::string Parse(const char* idText, const char* valueText, Change* change, bool* malformed) {
    *malformed = true;
    if (!ParseId(idText, &change->id)) return "\"" + std::string(idText) + "\" is not a setting ID";
    const std::string what = "setting " + IdText(change->id);
    tarncore::FidValueHolder current;
    std::int32_t size = 0;
    if (fid_GetValue(change->id, devmode_.data(), printerData_.data(), &change->type, &size, &current) !=
        tarndm::kDmaOk) {
      *malformed = false;  // another printer's model may have it
      return "the model has no " + what;
    }
    if (change->type == tarndm::kTypeString) {
      change->text = tarn_FromUtf8(valueText);
      return {};
    }
    const std::int32_t width = fid_ValueSize(nullptr, change->type, -1);
    if (width <= 0 || width > 4)  // fonts
      return what + " takes no value from the command line (type " + std::to_string(change->type) + ")";
    long long v = 0;
    if (!probe::ParseInteger(valueText, &v))
      return "\"" + std::string(valueText) + "\" is not a value of " + what + " (" + std::to_string(width) +
             "-byte number)";
    // Whole, by the setting's width and sign, as every tool judges it.
    if (std::string outside = tarntool::NumberOutsideSetting(change->id, v); !outside.empty()) return outside;
    if (std::string outside = tarntool::NumberOutsideOwnRange(change->id, v); !outside.empty()) return outside;
    change->number.SetRaw(static_cast<std::uint64_t>(v));
    return {};
  }

  // fid_SetValue's code.
  WORD Write(const Change& change) { return WriteInto(change, devmode_.data(), printerData_.data()); }

  // Whether every number among `changes` lies in the range the printer's
  // model gives its setting (copies, a zoom), as tarn-print and tarn-uistore
  // refuse one outside it: no question for the engine, a wrong value. A
  // choice of a list is left to the engine, which may well change it.
  // Empty when they do, else which does not.
  std::string InModelRange(const std::vector<Change>& changes) const {
    for (const Change& c : changes) {
      std::int64_t lowest = 0, highest = 0;
      const auto value = static_cast<std::int64_t>(c.number.Raw());
      if (c.type != tarndm::kTypeString && fid_GetModelRange(printer_.model(), c.id, &lowest, &highest) &&
          (value < lowest || value > highest))
        return "setting " + IdText(c.id) + " cannot be " + std::to_string(value) + ": it takes " +
               std::to_string(lowest) + " to " + std::to_string(highest);
    }
    return {};
  }

  WORD Ask(const Change& change, CstConflictReport* report, WORD** changed) {
    return cst_SetValueWithConstraints(tarncst::kCstModeAll, printer_.handle(), printer_.model(), devmode_.data(),
                                       printerData_.data(), nullptr, change.id, change.type, change.Value(), report,
                                       changed, 0);
  }

 private:
  const probe::Printer& printer_;
  std::vector<std::uint8_t> devmode_;
  std::vector<std::uint8_t> printerData_;
};

void PrintList(const char* label, const ChangedIdList& list, bool asIds) {
  std::printf("%s", label);
  if (list.count == 0) std::printf(" none");
  for (WORD i = 0; i < list.count; ++i)
    std::printf(" %s", asIds ? IdText(list.ids[i]).c_str() : std::to_string(list.ids[i]).c_str());
  std::printf("\n");
}

}  // namespace

int probe::Set(int argc, char** argv) {
  if (argc < 3) return UsageError("set takes PRINTER ID VALUE [ID=VALUE...]");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  Settings settings(printer);
  std::string error = settings.Build();
  if (!error.empty()) return Fail(error);

  const auto refuse = [](const std::string& why, bool malformed) { return malformed ? UsageError(why) : Refused(why); };
  Change asked;
  bool malformed = false;
  error = settings.Parse(argv[1], argv[2], &asked, &malformed);
  if (!error.empty()) return refuse(error, malformed);
  std::vector<Change> given = {asked};
  for (int i = 3; i < argc; ++i) {
    const char* pair = argv[i];
    const char* equals = std::strchr(pair, '=');
    if (!equals) return UsageError("\"" + std::string(pair) + "\" is not ID=VALUE");
    Change extra;
    error = settings.Parse(std::string(pair, equals).c_str(), equals + 1, &extra, &malformed);
    if (!error.empty()) return refuse(error, malformed);
    const WORD rc = settings.Write(extra);
    if (rc != tarndm::kDmaOk)
      return Fail("setting " + IdText(extra.id) + " cannot be set to \"" + std::string(equals + 1) + "\" (code " +
                  std::to_string(rc) + ")");
    given.push_back(extra);
  }
  if (const std::string refused = settings.InModelRange(given); !refused.empty()) return Refused(refused);
  CstConflictReport report;
  WORD* changed = nullptr;
  const WORD rc = settings.Ask(asked, &report, &changed);
  ChangedIdList changedList;
  changedList.ids = changed;
  while (changed && changed[changedList.count] != 0) ++changedList.count;
  std::printf("result %u\nkind %u\n", rc, report.kind);
  PrintList("fired7", report.fired7.list, false);
  PrintList("fired8", report.fired8.list, false);
  PrintList("involved", report.involved.list, true);
  PrintList("changed", changedList, true);
  std::free(changed);
  if (rc != tarncst::kCstOk) return Fail("the constraint engine answered " + std::to_string(rc));
  return 0;
}
