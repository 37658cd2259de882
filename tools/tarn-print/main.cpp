// tarn-print: prints a document through the GDI front into the graphics
// driver, the way an application prints, and leaves the job in a file.
//
//   tarn-print [--pages N] [--doc-name TEXT] [--devmode FILE] [--set ID=VALUE]... [--set-text ID=TEXT]...
//              [--save-devmode FILE] [--jpeg FILE] OUTPUT
//
// The sample driver ("Venspar TQ820 d") and its printer ("Office TQ820") are
// installed in the platform's data folder ($TARN_ROOT) first: the compiled
// model files, the resource file and the driver's modules are copied into
// the spooler's driver folder where they are missing or differ. Every page
// carries the tool's own document (document.h): text in two TrueType faces
// of this machine's fonts, in the printer's resident face and in the
// device's default font, lines, a
// dashed path, filled shapes under a clip, a colour photo, the page number
// and the document's name.
// --set changes a setting (FunctionID, decimal or 0x hex) after the model's
// defaults; --set-text changes a text setting (UTF-8). A setting of the
// DEVMODE changes the device context's DEVMODE (with --devmode, the one the
// file gives, merged into the defaults as the plug-in merges an
// application's); a setting the printer keeps (its settings block, or the
// device part of the settings, which the plug-in takes from the printer's
// device store when the job starts) is stored there before the job, as the
// printer's sheet stores it, so that it lasts for later jobs too. --save-devmode also writes the DEVMODE
// handed to CreateDC to a file (its dmSize + dmDriverExtra bytes), for a
// later --devmode.
// --devmode hands CreateDC an application's DEVMODE read from a file
// instead (its own dmSize + dmDriverExtra bytes); the printer's plug-in
// turns it into the driver's. --doc-name (or --doc) names the document.
// The plug-in (libtarnui.so) is installed with the driver, so the document
// events run as they do under GDI, and the plug-in sends the driver its
// private escapes itself: --escapes, which once sent them from here, is
// refused. --jpeg places a JPEG file in the photo's place on every page
// through the pass-through escape, sent in pieces as an application sends
// it; the first piece holds the whole header up to the frame header, and
// bytes after the image's end are not sent. The picture keeps its own size
// when it fits the photo's box, else it is fitted to the box. A file that is
// not a whole JPEG image is refused; one the driver does not place (a CMYK
// JPEG, which the job has no colours for; an arithmetic-coded or lossless
// one, which printers do not decode) is decoded and drawn as a bitmap in the
// same place instead.
// An interrupt (SIGINT, SIGTERM, SIGHUP) once the job began deletes it: the
// spooler takes no more of it and copies nothing of it to OUTPUT (a named
// pipe nobody reads yet is waited for no longer), its files leave the spool
// folder, and the tool fails saying the job was deleted (exit status 1).
// Exit status: 0 printed; 1 a step failed (it is named on stderr); 2 usage,
// also a --set the printer's model refuses (a value it does not offer, or a
// combination its rules do not allow).
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "document.h"
#include "jpeg_picture.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarncore/setting_ranges.h"
#include "tarncore/utils.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_engine.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/dc_devmode.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_dictionary.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/ext_payload.h"
#include "tarndraw/job_errors.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/core_services.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_user.h"
#include "tarnstore/stamps.h"
#include "tarntool/cli.h"
#include "tarntool/devmode_file.h"
#include "tarntool/error_text.h"
#include "tarntool/job_interrupt.h"
#include "tarntool/numbers.h"
#include "tarntool/sample_install.h"
#include "tarntool/tool_printer.h"
#include "tarntool/whole_file.h"

namespace {

constexpr const char16_t* kPrinterName = tarntool::kSamplePrinterName;
constexpr int kMaxPages = 9999;

struct Options {
  int pages = 1;
  std::vector<int> blankPages;  // pages left without any drawing
  std::u16string document = u"tarn-print";
  std::vector<tarndevmode::DcOverride> overrides;
  std::string jpeg;
  std::string devmodeFile;
  std::string saveDevmodeFile;
  std::string output;
};

constexpr char kUsage[] =
    "usage: tarn-print [--pages N] [--blank-page N]... [--doc-name TEXT] [--devmode FILE] [--set ID=VALUE]...\n"
    "                  [--set-text ID=TEXT]... [--save-devmode FILE] [--jpeg FILE] OUTPUT\n"
    "  prints a document through the GDI front into the driver; the job goes to OUTPUT\n"
    "  --doc-name TEXT (or --doc TEXT) names the document\n"
    "  (--blank-page N: page N is left blank, nothing drawn on it)\n"
    "exit status: 0 printed, 1 a step failed (named on stderr), 2 a wrong command line (also a --set the\n"
    "             printer's model refuses)\n";

// "tarn-print: WHAT", with the error the step left behind when it left one
// (the caller clears the last error before the step), named once.
int Failed(const std::string& what, DWORD error = GetLastError()) {
  std::fprintf(stderr, "tarn-print: %s\n", tarntool::WithErrorWords(what, error).c_str());
  return 1;
}

// Why the job failed as far as the spooler's record of it tells, empty
// when it tells nothing: a write it refused (then that, not the drawing
// call that happened to pass the data on, is the cause, with the error the
// refused write met in *error, since the driver's later calls may have
// cleared it), or an output file that did not take the job (or a pipe
// whose reader went away).
std::string SpoolerCause(int job, const std::string& output, DWORD* error) {
  tarnplat::SpoolJob record;
  if (job <= 0 || !tarnplat::ReadSpoolJob(static_cast<DWORD>(job), &record)) return {};
  // A deleted job takes no more data and goes nowhere: that is the cause,
  // whatever the step that met it.
  if (std::count(record.controls.begin(), record.controls.end(), DWORD{JOB_CONTROL_DELETE}) != 0) {
    *error = 0;
    return "job " + std::to_string(job) + " was deleted";
  }
  if (record.failedWrites != 0) {
    if (record.writeError != 0) *error = record.writeError;
    return "the spooler did not take the job's data";
  }
  if (record.state == tarnplat::SpoolJob::State::kFailed && record.deliveryError == ERROR_NO_DATA) {
    *error = 0;  // the words say it all: the pipe's error number would add nothing
    return "the reader of " + output + " went away before it had the whole job";
  }
  if (record.state == tarnplat::SpoolJob::State::kFailed) return "the job was not delivered to " + output;
  return {};
}

// A text of the driver's on one line: its line breaks become spaces, the
// spaces they leave at either end go.
std::string OneLine(const std::u16string& text) {
  std::string line;
  for (const char c : tarn_ToUtf8(text.c_str())) {
    const bool space = c == '\r' || c == '\n' || c == ' ';
    if (space && (line.empty() || line.back() == ' ')) continue;
    line += space ? ' ' : c;
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// What the driver told the user in its boxes since the job began (nobody
// sees them in a batch run, so the failure carries them): their texts, one
// after another, each on one line. Empty when it showed none.
// Only boxes that state something (a plain OK) count: a question was
// answered by stopping, and its text asks for what nobody can do here.
std::string DriverSaid() {
  std::string said;
  for (const tarnplat::MessageBoxCall& box : tarnplat::MessageBoxLog()) {
    if ((box.type & MB_TYPEMASK) != MB_OK) continue;
    const std::string text = OneLine(box.text);
    if (!text.empty()) said += (said.empty() ? "" : " ") + text;
  }
  return said;
}

// "ID=VALUE" as a change of a number setting; empty when good, else what is
// wrong with it.
std::string ParseSetting(const char* text, tarndevmode::DcOverride* out) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return "--set takes ID=VALUE, not " + tarntool::Quoted(text);
  const std::string id(text, eq);
  long long number = 0;
  long long value = 0;
  if (!tarntool::ParseNumber(id, 1, 0xFFFF, &number, tarntool::NumberForm::kDecimalOrHex))
    return "--set: " + tarntool::Quoted(id) + " is no setting ID";
  if (!tarntool::ParseNumber(eq + 1, INT32_MIN, UINT32_MAX, &value, tarntool::NumberForm::kDecimalOrHex))
    return "--set " + id + ": " + tarntool::Quoted(eq + 1) + " is no 32-bit number";
  if (!tarndevmode::dm_OverrideFor(static_cast<WORD>(number), value, out)) return "--set: no setting " + id;
  // A number in place of a text would store an empty text over the user's.
  if (out->type == tarndm::kTypeString)
    return "--set: setting " + id + " holds a text; give it with --set-text " + id + "=TEXT";
  if (std::string outside = tarntool::NumberOutsideSetting(out->id, value); !outside.empty()) return "--set: " + outside;
  return {};
}

// "ID=TEXT" as a change of a text setting; empty when good, else what is
// wrong with it.
std::string ParseTextSetting(const char* text, tarndevmode::DcOverride* out) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return "--set-text takes ID=TEXT, not " + tarntool::Quoted(text);
  const std::string id(text, eq);
  long long number = 0;
  if (!tarntool::ParseNumber(id, 1, 0xFFFF, &number, tarntool::NumberForm::kDecimalOrHex))
    return "--set-text: " + tarntool::Quoted(id) + " is no setting ID";
  if (!tarndevmode::dm_OverrideFor(static_cast<WORD>(number), 0, out) || out->type != tarndm::kTypeString)
    return "--set-text: no text setting " + id;
  out->text = tarn_FromUtf8(eq + 1);
  return {};
}

// Empty when the command line is good, else what is wrong with it.
std::string ParseArguments(int argc, char** argv, Options* o) {
  // The options that take one value for the whole job: a second would
  // silently win over the first, so it is refused (--doc and --doc-name are
  // one option).
  std::set<std::string> single;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long long n = 0;
    const bool takesValue = a == "--pages" || a == "--blank-page" || a == "--doc" || a == "--doc-name" || a == "--set" ||
                            a == "--set-text" || a == "--save-devmode" || a == "--devmode" || a == "--jpeg";
    if (takesValue && i + 1 >= argc) return a + " needs a value";
    const std::string once = a == "--doc" ? std::string("--doc-name") : a;
    if ((once == "--pages" || once == "--doc-name" || once == "--save-devmode" || once == "--devmode" ||
         once == "--jpeg") &&
        !single.insert(once).second)
      return a + " is given twice; give it once";
    if (a == "--pages") {
      if (!tarntool::ParseNumber(argv[++i], 1, kMaxPages, &n))
        return "--pages takes a count from 1 to " + std::to_string(kMaxPages) + ", not " + tarntool::Quoted(argv[i]);
      o->pages = static_cast<int>(n);
    } else if (a == "--blank-page") {
      if (!tarntool::ParseNumber(argv[++i], 1, kMaxPages, &n))
        return "--blank-page takes a page number from 1 to " + std::to_string(kMaxPages) + ", not " +
               tarntool::Quoted(argv[i]);
      o->blankPages.push_back(static_cast<int>(n));
    } else if (a == "--doc" || a == "--doc-name") {
      // A name is one line: the job names its document on a PJL line, which
      // a line break would end (the driver leaves such a name out).
      const std::string name = argv[++i];
      o->document = tarn_FromUtf8(name.find_first_of("\r\n") == std::string::npos
                                      ? name.c_str()
                                      : OneLine(tarn_FromUtf8(name.c_str())).c_str());
    } else if (a == "--set" || a == "--set-text") {
      tarndevmode::DcOverride change{};
      const std::string wrong = a == "--set" ? ParseSetting(argv[++i], &change) : ParseTextSetting(argv[++i], &change);
      if (!wrong.empty()) return wrong;
      o->overrides.push_back(change);
    } else if (a == "--save-devmode") {
      o->saveDevmodeFile = argv[++i];
    } else if (a == "--escapes") {
      return "--escapes: the printer's plug-in sends the driver its private escapes itself while the document "
             "prints; sending them again would hand the driver everything twice";
    } else if (a == "--devmode") {
      o->devmodeFile = argv[++i];
    } else if (a == "--jpeg") {
      o->jpeg = argv[++i];
    } else if (!a.empty() && a[0] != '-' && o->output.empty()) {
      o->output = a;
    } else if (!a.empty() && a[0] != '-') {
      return "one output only; " + tarntool::Quoted(a) + " is one more";
    } else {
      return "unknown option " + tarntool::Quoted(a);
    }
  }
  if (o->output.empty()) return "no output file given";
  for (int blank : o->blankPages)
    if (blank > o->pages)
      return "--blank-page " + std::to_string(blank) + " is past the last page (" + std::to_string(o->pages) + ")";
  return {};
}

// The printer and its model, opened for as long as the object lives.
class Printer {
 public:
  explicit Printer(ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &handle_, &defaults)) model_ = ddd_OpenContext(handle_);
  }
  ~Printer() {
    if (model_ != nullptr) ddd_CloseContext(model_);
    if (handle_ != nullptr) ClosePrinter(handle_);
  }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  bool open() const { return model_ != nullptr; }
  HANDLE handle() const { return handle_; }
  DddContext* model() const { return model_; }

 private:
  HANDLE handle_ = nullptr;
  DddContext* model_ = nullptr;
};

// Whether a setting takes a value on its own, for the values the model
// lists; empty: every listed value counts.
using TakesValue = std::function<bool(WORD id, std::int64_t value)>;

// Choices as a user reads them: "a", "a or b", "a, b or c".
std::string OneOf(const std::vector<std::string>& choices) {
  std::string text;
  for (std::size_t i = 0; i < choices.size(); ++i)
    text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
  return text;
}

// The numbers the model lists for a setting, as "1, 2 or 4", leaving out
// those `takes` refuses; empty when it lists none (or they cannot be read).
std::string OfferedValues(DddContext* model, WORD id, const TakesValue& takes = {}) {
  BYTE listKind = 0;
  DWORD options = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (model == nullptr || !ddd_GetIdRecord(model, id, &listKind, &options, &name, &record, &error)) return {};
  if (record != nullptr) ddd_FreeRecord(record);
  std::vector<std::string> values;
  for (DWORD n = 1; n <= options; ++n) {
    WCHAR* optionName = nullptr;
    void* value = nullptr;
    WORD type = 0;
    std::int64_t number = 0;
    const bool read = ddd_GetOptionValue(&model->primary, &model->shared, id, static_cast<WORD>(n), &optionName,
                                         &value, &type) == kDddOk &&
                      value != nullptr && cst_ReadNumber(type, value, &number);
    std::free(optionName);
    std::free(value);
    if (!read) return {};
    if (!takes || takes(id, number)) values.push_back(std::to_string(number));
  }
  return OneOf(values);
}

// A change that is refused, named with the value it asked for and what the
// setting takes.
std::string Refusal(const tarndevmode::DcOverride& change, DddContext* model = nullptr,
                    const TakesValue& takes = {}) {
  const bool text = change.type == tarndm::kTypeString;
  constexpr std::size_t kShownChars = 40;  // a longer text is named by its length
  const std::string value = !text                            ? std::to_string(change.value)
                            : change.text.size() > kShownChars ? "a text of " + std::to_string(change.text.size()) +
                                                                   " characters"
                                                             : "\"" + tarn_ToUtf8(change.text) + "\"";
  const std::string head = "setting " + std::to_string(change.id) + " cannot be " + value + ": ";
  // A range setting: the model's range (of lengths, for a text), else (the
  // model lists no options for it) the setting's own.
  std::int64_t lowest = 0, highest = 0;
  if (model != nullptr && fid_GetModelRange(model, change.id, &lowest, &highest))
    return head + "it takes " + std::to_string(lowest) + " to " + std::to_string(highest) +
           (text ? " characters" : "");
  const tarncore::fid::SettingRange* range = tarncore::fid::FindSettingRange(change.id);
  if (range != nullptr && model != nullptr && !dm_ModelListsOptions(model, change.id))
    return head + "it takes " + tarntool::RangeBound(range->low) + " to " + tarntool::RangeBound(range->high);
  if (const std::string offered = text ? std::string() : OfferedValues(model, change.id, takes); !offered.empty())
    return head + "the printer's model offers " + offered;
  return head + "the printer's model does not offer it";
}

// Why the paper the changes name cannot be had (the paper fields could not
// be brought to it): a user-defined size outside the model's custom range
// names the length (9) or width (10) and the range; any other paper is one
// the printer has no form for.
std::string PaperRefusal(DddContext* model, const std::vector<tarndevmode::DcOverride>& changes, WORD id,
                         const std::vector<std::uint8_t>& devmode) {
  namespace fid = tarncore::fid;
  DEVMODEW head{};
  std::memcpy(&head, devmode.data(), std::min(devmode.size(), sizeof head));
  const auto changed = [&changes](WORD wanted, std::int64_t otherwise) {
    const auto c = std::find_if(changes.begin(), changes.end(),
                                [wanted](const tarndevmode::DcOverride& o) { return o.id == wanted; });
    return c != changes.end() ? *c : tarndevmode::DcOverride{wanted, 0, otherwise, {}};
  };
  std::int32_t minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
  if (id == fid::kPaperSize && head.dmPaperSize == kCustomPaperCode &&
      fid_GetCustomSizeRange(model, &minWidth, &minLength, &maxWidth, &maxLength)) {
    const tarndevmode::DcOverride length = changed(fid::kPaperLength, head.dmPaperLength);
    const tarndevmode::DcOverride width = changed(fid::kPaperWidth, head.dmPaperWidth);
    const auto outside = [](const tarndevmode::DcOverride& c, std::int32_t low, std::int32_t high) {
      return "setting " + std::to_string(c.id) + " cannot be " + std::to_string(c.value) +
             ": a user-defined size takes " + std::to_string(low) + " to " + std::to_string(high) +
             " (tenths of a millimetre)";
    };
    if (length.value < minLength || length.value > maxLength) return outside(length, minLength, maxLength);
    if (width.value < minWidth || width.value > maxWidth) return outside(width, minWidth, maxWidth);
  }
  const tarndevmode::DcOverride asked = changed(id, 0);
  const std::string value = asked.type == tarndm::kTypeString ? "\"" + tarn_ToUtf8(asked.text) + "\""
                                                              : std::to_string(asked.value);
  return "setting " + std::to_string(id) + " cannot be " + value +
         ": the printer has no form of that paper (nor a size for it)";
}

bool InPrinterData(const tarndevmode::DcOverride& o) { return o.area == tarndm::kAreaPrinterData; }
bool InDevicePart(const tarndevmode::DcOverride& o) { return o.area == tarndm::kAreaDevicePart; }

// The device part the plug-in lays into the job's settings at StartDoc, as
// it finds it: in the printer's device store (its data, or the user's key
// when the settings keep it per user), else the model's defaults. The store
// in *store. Empty when loaded, else why not.
std::string LoadDevicePart(const Printer& printer, void* settings, void* block, int* store, void* part,
                           void** faxList = nullptr, void** tmbData = nullptr, DWORD* tmbSize = nullptr) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(tarncore::fid::kDocPropFile, settings, block, &type, &size, &holder) == tarndm::kDmaOk)
    if (const auto* text = static_cast<const char16_t*>(holder.Pointer()); text != nullptr && size > 0 && text[0] != 0)
      return "the settings take the device settings from a document-property file";
  *store = fid_GetEffectiveInt(settings, block, tarncore::fid::kDeviceStorePerUser) == 1 ? tarndevmode::kStorePerUser
                                                                                          : tarndevmode::kStorePrinterData;
  if (pd_LoadDeviceSettings(printer.handle(), printer.model(), nullptr, *store, faxList, part, tmbData, tmbSize) == 1)
    return {};
  if (pd_GetDefaultDevicePart(printer.handle(), part) == 1) return {};
  return "cannot read the printer's device settings";
}

// The changes of settings the printer keeps (its settings block, and the
// device part of the settings, which the plug-in takes from the printer's
// device store at StartDoc), stored there through the store paths the
// printer's sheet uses, so that the job and later jobs use them. Empty
// when stored (or there are none), else what failed.
std::string StorePrinterSettings(const std::vector<tarndevmode::DcOverride>& overrides,
                                 const std::vector<std::uint8_t>& devmode) {
  std::vector<tarndevmode::DcOverride> dataChanges, deviceChanges;
  std::copy_if(overrides.begin(), overrides.end(), std::back_inserter(dataChanges), InPrinterData);
  std::copy_if(overrides.begin(), overrides.end(), std::back_inserter(deviceChanges), InDevicePart);
  if (dataChanges.empty() && deviceChanges.empty()) return {};
  SetLastError(0);
  const Printer printer(PRINTER_ALL_ACCESS);
  if (!printer.open())
    return tarntool::WithErrorWords("cannot open the printer to store its settings", GetLastError());
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  if (pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1)
    return "cannot load the printer's settings block";
  // The data model writes DEVMODE and block together: the job's DEVMODE
  // (its settings) beside the block.
  std::vector<std::uint8_t> settings(devmode.begin(), devmode.end());
  settings.resize(std::max<std::size_t>(settings.size(), tarndm::kDriverDevmodeSize), 0);
  for (const tarndevmode::DcOverride& o : dataChanges)
    if (!tarndevmode::dm_ApplyOverrides(settings.data(), block.data(), {o}))
      return Refusal(o);
  // The block is stored without any user's own fields (a job note, the
  // account answers): those go into the user's record, as the printer's
  // sheet stores them, and are laid over the block when a job loads it.
  BYTE userRecord[tarnstore::kUserSettingInfoSize] = {};
  SetLastError(0);
  if (!dataChanges.empty() &&
      (pd_BuildUserSettingInfo(printer.handle(), printer.model(), block.data(), userRecord) != 1 ||
       pd_StoreUserSettingInfo(printer.handle(), printer.model(), userRecord, tarnstore::kUserBothGroups) != 1))
    return tarntool::WithErrorWords("cannot store the user's own printer settings", GetLastError());
  SetLastError(0);
  if (!dataChanges.empty() && pd_SavePrinterSettings(printer.handle(), block.data(), printer.model(), 1) != 1)
    return tarntool::WithErrorWords("cannot store the printer's settings block", GetLastError());
  if (deviceChanges.empty()) return {};
  std::uint8_t* part = settings.data() + tarndm::kDocumentPartSize;
  int store = 0;
  void* faxList = nullptr;
  void* tmbData = nullptr;
  DWORD tmbSize = 0;
  std::string failure = LoadDevicePart(printer, settings.data(), block.data(), &store, part, &faxList, &tmbData, &tmbSize);
  if (failure.empty()) {
    for (const tarndevmode::DcOverride& o : deviceChanges)
      if (!tarndevmode::dm_ApplyOverrides(settings.data(), block.data(), {o})) {
        failure = Refusal(o);
        break;
      }
  }
  if (failure.empty()) {
    // The fax list and the sheet's block stored with the device part stay.
    std::uint16_t faxCount = 0;
    if (faxList != nullptr)
      std::memcpy(&faxCount, static_cast<const std::uint8_t*>(faxList) + tarndevmode::kFaxCountOffset, sizeof faxCount);
    SetLastError(0);
    if (pd_SaveDeviceSettings(printer.handle(), printer.model(), nullptr, store, faxList,
                              faxList != nullptr ? tarndevmode::FaxBlockSize(faxCount) : 0, part, tmbData,
                              tmbSize) != 1)
      failure = tarntool::WithErrorWords("cannot store the printer's device settings", GetLastError());
  }
  if (faxList != nullptr) GlobalFree(faxList);
  if (tmbData != nullptr) GlobalFree(tmbData);
  return failure;
}

// Why the changes leave a job type that needs a user ID without one (empty
// when they do not): the job type given, else the ID emptied, is named.
std::string JobTypeWithoutUser(const std::vector<tarndevmode::DcOverride>& changes,
                               std::vector<std::uint8_t>& devmode, std::vector<std::uint8_t>& block) {
  const std::int64_t jobType = fid_GetEffectiveInt(devmode.data(), block.data(), tarncst::kFidJobType) & 0xFF;
  if (!tarncst::JobTypeNeedsText(jobType)) return {};
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(tarncst::kFidJobTypeText, devmode.data(), block.data(), &type, &size, &holder) == tarndm::kDmaOk)
    if (const auto* text = static_cast<const char16_t*>(holder.Pointer()))
      // A name of blanks only is no name, as the job's own check holds.
      for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(size, 0)) / sizeof(char16_t) && text[i] != 0; ++i)
        if (text[i] != u' ' && text[i] != u'\u3000') return {};
  const auto given = [&changes](WORD id) {
    return std::find_if(changes.begin(), changes.end(), [id](const tarndevmode::DcOverride& c) { return c.id == id; });
  };
  const std::string reason = " (setting " + std::to_string(tarncst::kFidJobTypeText) +
                             "): the printer keeps such a job until its user releases it at the panel; give the "
                             "user ID with --set-text " +
                             std::to_string(tarncst::kFidJobTypeText) + "=ID";
  if (const auto change = given(tarncst::kFidJobType); change != changes.end())
    return "setting " + std::to_string(change->id) + " cannot be " + std::to_string(change->value) +
           " without a user ID" + reason;
  if (given(tarncst::kFidJobTypeText) != changes.end())
    return "setting " + std::to_string(tarncst::kFidJobTypeText) + " cannot be empty with job type (setting " +
           std::to_string(tarncst::kFidJobType) + ") " + std::to_string(jobType) + ", which needs a user ID" + reason;
  return {};
}

// Why a text among `changes` does not reach the job with the settings as
// they are (`settings` and `block`, the changes made); empty when each does.
std::string UnusedText(const std::vector<tarndevmode::DcOverride>& changes, void* settings, void* block) {
  namespace fid = tarncore::fid;
  const auto given = [&changes](WORD id) {
    return std::any_of(changes.begin(), changes.end(),
                       [id](const tarndevmode::DcOverride& c) { return c.id == id && !c.text.empty(); });
  };
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  const auto* name = fid_GetValue(fid::kStampName, settings, block, &type, &size, &holder) == tarndm::kDmaOk
                         ? static_cast<const char16_t*>(holder.Pointer())
                         : nullptr;
  for (const WORD part : {fid::kStampText, fid::kStampBitmapPath})
    if (given(part) && (name == nullptr || name[0] == 0))
      return "--set-text " + std::to_string(part) + ": a stamp's " + (part == fid::kStampText ? "text" : "picture") +
             " prints only on a stamp: name it too (--set-text " + std::to_string(fid::kStampName) + "=NAME)";
  if (given(fid::kJobNote) && fid_GetEffectiveInt(settings, block, fid::kJobNoteOn) != 1)
    return "--set-text " + std::to_string(fid::kJobNote) + ": the job note goes with the job only when it is asked "
           "for: add --set " + std::to_string(fid::kJobNoteOn) + "=1";
  return {};
}

// JobTypeWithoutUser for a DEVMODE given as it is, beside the printer's own
// settings as the changes leave them.
std::string JobTypeWithoutUserOnPrinter(const std::vector<tarndevmode::DcOverride>& changes,
                                        const std::vector<std::uint8_t>& given) {
  if (given.size() < tarndm::kDriverDevmodeSize) return {};  // an application's: the plug-in decides
  const Printer printer(PRINTER_ACCESS_USE);
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0), devmode(given);
  if (!printer.open() || pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1) return {};
  for (const tarndevmode::DcOverride& change : changes)
    tarndevmode::dm_ApplyOverrides(devmode.data(), block.data(), {change});
  return JobTypeWithoutUser(changes, devmode, block);
}

// The model's rules over the DEVMODE the changes made, as the sheet applies
// them: what follows from the changes is written too, and a change a rule
// would undo, or that breaks a rule that only refuses, is refused with the
// rule's text. False, with why in *failure, when refused (*refused then
// true) or the rules cannot be applied.
bool ApplyModelRules(const Printer& printer, const std::vector<tarndevmode::DcOverride>& changes,
                     std::vector<std::uint8_t>* devmode, std::string* failure, bool* refused) {
  // The rules see the printer's settings block as the job will find it:
  // with the changes that are stored there before the job.
  std::vector<tarndevmode::DcOverride> dataChanges;
  std::copy_if(changes.begin(), changes.end(), std::back_inserter(dataChanges), InPrinterData);
  // A text the model limits (the job note: at most 127 characters) is
  // refused beyond its limit, before it is cut or overruns its field.
  for (const tarndevmode::DcOverride& change : changes) {
    std::int64_t shortest = 0, longest = 0;
    if (change.type != tarndm::kTypeString || !fid_GetModelRange(printer.model(), change.id, &shortest, &longest))
      continue;
    const auto length = static_cast<std::int64_t>(change.text.size());
    if (length < shortest || length > longest) {
      *failure = Refusal(change, printer.model());
      *refused = true;
      return false;
    }
  }
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  if (pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1) {
    *failure = "cannot load the printer's settings block";
    return false;
  }
  // A number of the printer's settings block passes the check the DEVMODE's
  // numbers pass: one the model does not offer is not stored in its place.
  for (const tarndevmode::DcOverride& change : dataChanges)
    if (!tarndevmode::dm_ApplyOverrides(devmode->data(), block.data(), {change}) ||
        (change.type != tarndm::kTypeString &&
         !dm_ValueOffered(printer.model(), change.id, devmode->data(), block.data(), tarndevmode::kMergeForDocument))) {
      *failure = Refusal(change, printer.model());
      *refused = true;
      return false;
    }
  // The sheet copies its paper source into the DEVMODE's default source
  // after every change (the printer takes the tray from there, where the
  // model says so); a paper source given here is copied the same way,
  // unless the default source is given as well.
  const auto names = [&changes](WORD id) {
    return std::any_of(changes.begin(), changes.end(), [id](const tarndevmode::DcOverride& c) { return c.id == id; });
  };
  if (names(tarncore::fid::kTray) && !names(tarncore::fid::kDefaultSource) &&
      !dm_SyncDefaultSource(devmode->data(), block.data())) {
    *failure = "the paper source cannot be copied into the default source";
    return false;
  }
  // The same for the TrueType fonts' setting: the DEVMODE's TrueType option
  // follows it, unless the option is given as well.
  if (names(tarncore::fid::kTrueTypeMode) && !names(tarncore::fid::kTrueTypeOption) &&
      !dm_SyncTrueTypeOption(devmode->data(), block.data(), tarncore::fid::kTrueTypeMode)) {
    *failure = "the TrueType fonts' setting cannot be copied into the DEVMODE's TrueType option";
    return false;
  }
  // A text given that the job would not carry is refused with why, rather
  // than printed without: a stamp's text or picture with no stamp named, the
  // job note while it is not asked for.
  if (const std::string unused = UnusedText(changes, devmode->data(), block.data()); !unused.empty()) {
    *failure = unused;
    *refused = true;
    return false;
  }
  // Each setting given is judged against the whole of the settings it
  // joins (the DEVMODE's own, the other changes, and what the printer has
  // installed), as the sheet judges a choice against the others: a rule
  // that refuses it refuses it, whatever it would write elsewhere.
  std::vector<std::uint16_t> given;
  for (const tarndevmode::DcOverride& change : changes)
    if (change.type != tarndm::kTypeString) given.push_back(change.id);
  tarndevmode::DmRuleRefusal judged;
  const int judgedFound =
      dm_FindRefusedSetting(printer.handle(), printer.model(), devmode->data(), block.data(), given, &judged);
  if (judgedFound == 0) {
    *failure = "the printer's model rules cannot be applied to the settings";
    return false;
  }
  const auto refuse = [&](const tarndevmode::DcOverride& change, const std::u16string& text) {
    *failure = "setting " + std::to_string(change.id) + " cannot be " + std::to_string(change.value) +
               " with the other settings: " +
               (text.empty() ? std::string("the printer's model rules do not allow the combination") : OneLine(text));
    *refused = true;
    return false;
  };
  std::vector<tarndevmode::DmRuleChange> applied;
  if (dm_ApplyModelRules(printer.handle(), printer.model(), devmode->data(), block.data(), &applied) != 1) {
    *failure = "the printer's model rules cannot be applied to the settings";
    return false;
  }
  for (const tarndevmode::DmRuleChange& rule : applied)
    for (const std::uint16_t id : rule.settings)
      for (const tarndevmode::DcOverride& change : changes) {
        if (change.id != id) continue;
        *failure = "setting " + std::to_string(id) + " cannot be " + std::to_string(change.value) +
                   " with the other settings: " +
                   (rule.text.empty() ? std::string("the printer's model rules change it")
                                      : tarn_ToUtf8(rule.text.c_str()));
        *refused = true;
        return false;
      }
  // A job the printer keeps until its user releases it cannot be printed
  // without the user's ID, which the driver asks for when the job starts:
  // the job type (or the ID emptied) given here is refused now instead.
  if (const std::string why = JobTypeWithoutUser(changes, *devmode, block); !why.empty()) {
    *failure = why;
    *refused = true;
    return false;
  }
  // A rule that sets nothing and refuses the combination: the change that
  // fires it (the setting it starts from, else one its conditions read) is
  // refused. One the changes have no part in is the DEVMODE's own, which
  // the driver refuses when the job starts.
  tarndevmode::DmRuleRefusal rule;
  const int found = dm_FindRefusingRule(printer.handle(), printer.model(), devmode->data(), block.data(), &rule);
  if (found == 0) {
    *failure = "the printer's model rules cannot be applied to the settings";
    return false;
  }
  if (found == 2) {
    auto change = std::find_if(changes.begin(), changes.end(),
                               [&rule](const tarndevmode::DcOverride& c) { return c.id == rule.setting; });
    if (change == changes.end())
      change = std::find_if(changes.begin(), changes.end(), [&rule](const tarndevmode::DcOverride& c) {
        return std::find(rule.conditions.begin(), rule.conditions.end(), c.id) != rule.conditions.end();
      });
    if (change != changes.end()) return refuse(*change, rule.text);
  }
  if (judgedFound == 2) {
    const auto change = std::find_if(changes.begin(), changes.end(),
                                     [&judged](const tarndevmode::DcOverride& c) { return c.id == judged.setting; });
    if (change != changes.end()) return refuse(*change, judged.text);
  }
  // A job the printer keeps until its user releases it cannot be printed
  // without the user's ID, which the driver asks for when the job starts:
  // the job type (or the ID emptied) given here is refused now instead,
  // after the rules, whose reasons come first.
  if (const std::string why = JobTypeWithoutUser(changes, *devmode, block); !why.empty()) {
    *failure = why;
    *refused = true;
    return false;
  }
  return true;
}

// The settings given, chosen in their order as the sheet's controls choose
// them on `before` (the settings they change): what the sheet sets beside a
// choice (the booklet box lays the pages out, and clearing it gives the
// two-sided choice back) follows here too. False, with why in *failure,
// when that cannot be done.
bool FollowTheSheet(const Printer& printer, const std::vector<tarndevmode::DcOverride>& changes,
                    const std::vector<std::uint8_t>& before, std::vector<std::uint8_t>* devmode,
                    std::string* failure) {
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  std::vector<tarndevmode::DcOverride> dataChanges;
  std::copy_if(changes.begin(), changes.end(), std::back_inserter(dataChanges), InPrinterData);
  std::vector<tarndevmode::DmChoice> choices;
  for (const tarndevmode::DcOverride& change : changes)
    if (change.type != tarndm::kTypeString && !InPrinterData(change)) choices.push_back({change.id, change.value});
  std::vector<std::uint8_t> start(before);
  if (pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1) {
    *failure = "cannot load the printer's settings block";
    return false;
  }
  // The printer's settings as the job will find them; one that cannot be
  // stored is refused, naming it, by the checks that follow.
  for (const tarndevmode::DcOverride& change : dataChanges)
    tarndevmode::dm_ApplyOverrides(start.data(), block.data(), {change});
  if (dm_FollowSheetChoices(printer.handle(), printer.model(), start.data(), devmode->data(), block.data(),
                            choices) != 1) {
    *failure = "the printer's model rules cannot be applied to the settings";
    return false;
  }
  return true;
}

// Where the data model keeps a setting: its area and its row (offset and
// stored type). Null when it keeps none.
const tarndm::FidItemRow* PlaceOf(WORD id, std::uint16_t* area) {
  for (const tarndm::FidRangeRow* range = tarndm::dma_RangeTable(); range->rows != nullptr; ++range) {
    if (id < range->first || id > range->last) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row)
      if (static_cast<WORD>(row->id) == id) {
        *area = range->area;
        return row;
      }
  }
  return nullptr;
}

// The setting of the printer's model that the data model keeps in the same
// place as `id`, when the model does not have `id` itself; 0 when there is
// none. The data model lays out every model's settings, and settings of
// different models may share a place: one the model does not have, written
// there, would store a value in the place of the model's own setting that
// its list does not offer. (Bits of one word each keep their own bit.)
WORD ModelSettingInPlaceOf(DddContext* model, WORD id) {
  constexpr std::uint16_t kBitRow = 1;
  std::uint16_t area = 0;
  const tarndm::FidItemRow* place = PlaceOf(id, &area);
  if (place == nullptr || place->type == kBitRow || ddd_HasSetting(model, id)) return 0;
  // The DEVMODE's public fields are every driver's, whatever the model
  // lists (some of them overlap as Windows lays them out).
  if (area == tarndm::kAreaDevmode && place->offset < static_cast<std::intptr_t>(sizeof(DEVMODEW))) return 0;
  for (const tarndm::FidRangeRow* range = tarndm::dma_RangeTable(); range->rows != nullptr; ++range) {
    if (range->area != area) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row) {
      const auto other = static_cast<WORD>(row->id);
      if (other != id && row->type != kBitRow && row->offset == place->offset && ddd_HasSetting(model, other))
        return other;
    }
  }
  return 0;
}

// The first change of a setting the printer's model does not have whose
// place holds one the model has, named; empty when there is none (or the
// model cannot be opened: the steps after this say so).
std::string SettingNotInModel(const std::vector<tarndevmode::DcOverride>& changes) {
  if (changes.empty()) return {};
  const Printer printer(PRINTER_ACCESS_USE);
  if (!printer.open()) return {};
  for (const tarndevmode::DcOverride& change : changes)
    if (const WORD own = ModelSettingInPlaceOf(printer.model(), change.id); own != 0)
      return "setting " + std::to_string(change.id) + ": the printer's model has no such setting (its place holds "
             "the model's setting " + std::to_string(own) + ")";
  return {};
}

// The stamp's settings as the document sheet puts a chosen stamp into them,
// from its stored form: its name, text, colour, frame, place, font, bitmap
// size and path. False when the data model has no place for one of them.
bool StampChanges(const tarnstore::StampDefinition& stamp, std::vector<tarndevmode::DcOverride>* out) {
  namespace fid = tarncore::fid;
  const StampRecord& r = stamp.record;
  const LOGFONTW& f = r.font;
  const std::pair<WORD, std::int64_t> numbers[] = {
      {fid::kSeeThroughColour, r.setting012D},
      {fid::kStampColourChoice, r.setting012C},
      {fid::kAnnotateTextTwice, r.bit0507 != 0 ? 1 : 0},  // the stamp is see-through
      {fid::kStampFrame, r.setting012E},
      {fid::kStampAlignment, r.setting012F},
      {fid::kStampRepeat, r.bit0508 != 0 ? 1 : 0},
      {fid::kStampFontHeight, f.lfHeight},
      {fid::kStampFontWidth, f.lfWidth},
      {fid::kStampFontEscapement, f.lfEscapement},
      {fid::kStampFontOrientation, f.lfOrientation},
      {fid::kStampFontWeight, f.lfWeight},
      {fid::kStampFontItalic, f.lfItalic},
      {fid::kStampFontUnderline, f.lfUnderline},
      {fid::kStampFontStrikeOut, f.lfStrikeOut},
      {fid::kStampFontCharSet, f.lfCharSet},
      {fid::kStampFontOutPrecision, f.lfOutPrecision},
      {fid::kStampFontClipPrecision, f.lfClipPrecision},
      {fid::kStampFontQuality, f.lfQuality},
      {fid::kStampFontPitchAndFamily, f.lfPitchAndFamily},
      {fid::kStampScale, stamp.setting0740},
  };
  const std::pair<WORD, const WCHAR*> texts[] = {{fid::kStampName, r.name},
                                                 {fid::kStampText, r.text},
                                                 {fid::kStampFontFace, f.lfFaceName},
                                                 {fid::kStampBitmapPath, stamp.bitmapPath}};
  for (const auto& [id, value] : numbers) {
    tarndevmode::DcOverride change{};
    if (!tarndevmode::dm_OverrideFor(id, value, &change)) return false;
    out->push_back(change);
  }
  for (const auto& [id, text] : texts) {
    tarndevmode::DcOverride change{};
    if (!tarndevmode::dm_OverrideFor(id, 0, &change) || change.type != tarndm::kTypeString) return false;
    change.text = text;
    out->push_back(change);
  }
  return true;
}

// The names of the printer's stamps, as "A", "B" or "C"; empty when they
// cannot be listed.
std::string StampNames(const tarntool::OpenedPrinter& printer) {
  DWORD bytes = 0;
  int count = 0;
  int rc = stm_ListStampNames(printer.handle(), nullptr, &count, &bytes, printer.model());
  if (rc != tarnstore::kStmDone && rc != tarnstore::kStmBufferTooSmall) return {};
  std::vector<WCHAR> names(bytes / sizeof(WCHAR) + 1, 0);
  if (stm_ListStampNames(printer.handle(), names.data(), &count, &bytes, printer.model()) != tarnstore::kStmDone)
    return {};
  std::vector<std::string> listed;
  for (const WCHAR* p = names.data(); *p != 0; p += std::char_traits<char16_t>::length(p) + 1)
    listed.push_back("\"" + tarn_ToUtf8(p) + "\"");
  return OneOf(listed);
}

// A stamp named on the command line (setting 297, or 298 where the same
// name is kept) stands for the whole stamp, as choosing it in the document
// sheet does: a stamp of the printer's store (the user's stamps and the
// built-in ones) brings its text, colour, frame, place and font along; a
// name the store lacks starts a new stamp from the default one when its
// text (or bitmap) is given too, and is refused otherwise, since it would
// print nothing; an empty name clears the stamp. The stamp's settings go
// before the changes given, which are laid over them. Empty when done (or
// no stamp is named), else why not (*refused: a wrong command line).
std::string ExpandStamp(Options* o, bool* refused) {
  namespace fid = tarncore::fid;
  const auto named = std::find_if(o->overrides.rbegin(), o->overrides.rend(), [](const tarndevmode::DcOverride& c) {
    return c.id == fid::kStampName || c.id == fid::kStampChoice;
  });
  if (named == o->overrides.rend()) return {};
  const bool drawnGiven = std::any_of(o->overrides.begin(), o->overrides.end(), [](const tarndevmode::DcOverride& c) {
    return (c.id == fid::kStampText || c.id == fid::kStampBitmapPath) && !c.text.empty();
  });
  SetLastError(0);
  // The user's stamps are kept under a key named by the printer's own ID,
  // which the first reader of a fresh data folder gives the printer: that
  // takes the access that may change the printer, which the tools' opening
  // asks first where the user has it.
  const tarntool::OpenedPrinter printer(tarn_ToUtf8(kPrinterName).c_str());
  if (!printer.error().empty())
    return tarntool::WithErrorWords("cannot open the printer to read its stamps", GetLastError());
  tarnstore::StampDefinition stamp{};
  const std::u16string name = named->text;
  int rc = stm_ReadStamp(printer.handle(), name.empty() ? nullptr : name.c_str(), &stamp, false, printer.model());
  if (rc == tarnstore::kStmNotFound && drawnGiven)
    rc = stm_ReadStamp(printer.handle(), nullptr, &stamp, false, printer.model());
  if (rc == tarnstore::kStmNotFound) {
    *refused = true;
    const std::string known = StampNames(printer);
    return "setting " + std::to_string(named->id) + " cannot be \"" + tarn_ToUtf8(name.c_str()) +
           "\": the printer has no such stamp" + (known.empty() ? std::string() : "; its stamps are " + known) +
           " (a new stamp needs its text too: --set-text " + std::to_string(fid::kStampText) + "=TEXT)";
  }
  if (rc != tarnstore::kStmDone)
    return "the printer's stamps cannot be read (stamp store code " + std::to_string(rc) + ")";
  // No name: no stamp, the default one's fields without its name and text.
  if (name.empty()) stamp.record.name[0] = stamp.record.text[0] = 0;
  std::vector<tarndevmode::DcOverride> changes;
  if (!StampChanges(stamp, &changes)) return "the data model has no place for a stamp's settings";
  changes.insert(changes.end(), o->overrides.begin(), o->overrides.end());
  o->overrides = std::move(changes);
  return {};
}

// The user-defined size given as the custom-size settings (width 1863,
// length 1864) is the size the page prints at, as the sheet makes it when it
// stores a user-defined paper: the public paper width and length take it,
// unless they are given themselves. Only for the user-defined paper (set
// now, or the given DEVMODE's paper when the changes leave it); the fields
// then pass the checks a size given to them passes.
void UserSizeToPaperFields(std::vector<tarndevmode::DcOverride>* changes, std::int64_t givenPaper) {
  namespace fid = tarncore::fid;
  const auto find = [changes](WORD id) {
    return std::find_if(changes->begin(), changes->end(), [id](const tarndevmode::DcOverride& c) { return c.id == id; });
  };
  const auto paper = find(fid::kPaperSize);
  if ((paper != changes->end() ? paper->value : givenPaper) != kCustomPaperCode) return;
  for (const auto& [from, to] : {std::pair{fid::kUserPaperWidth, fid::kPaperWidth},
                                  std::pair{fid::kUserPaperLength, fid::kPaperLength}}) {
    const auto user = find(from);
    tarndevmode::DcOverride field{};
    if (user == changes->end() || find(to) != changes->end() || !tarndevmode::dm_OverrideFor(to, user->value, &field))
      continue;
    changes->push_back(field);
  }
}

// The device context's DEVMODE, built by this process's own driver core
// reading the model from the driver folder: the model's defaults with the
// DEVMODE's changes; with --devmode the file's DEVMODE as it is, or, with
// changes, merged into the defaults (as the plug-in merges an
// application's) and then changed. Empty, with why in *failure, when it
// cannot be had (*refused true when a change is refused).
std::vector<std::uint8_t> BuildDevmode(const Options& o, std::string* failure, bool* refused) {
  std::vector<tarndevmode::DcOverride> changes;
  std::remove_copy_if(o.overrides.begin(), o.overrides.end(), std::back_inserter(changes), InPrinterData);
  std::vector<std::uint8_t> given;
  if (!o.devmodeFile.empty()) {
    given = tarntool::ReadApplicationDevmode(o.devmodeFile, failure);
    if (given.empty()) return given;
    if (changes.empty()) {
      // The DEVMODE goes as given; what changes the printer's own settings
      // may still take the user ID its job type needs.
      *failure = JobTypeWithoutUserOnPrinter(o.overrides, given);
      *refused = !failure->empty();
      return failure->empty() ? given : std::vector<std::uint8_t>{};
    }
  }
  UserSizeToPaperFields(&changes, given.size() >= sizeof(DEVMODEW)
                                      ? reinterpret_cast<const DEVMODEW*>(given.data())->dmPaperSize
                                      : 0);
  SetLastError(0);
  const Printer printer(PRINTER_ACCESS_USE);
  if (!printer.open()) {
    *failure = tarntool::WithErrorWords("cannot open the printer's model", GetLastError());
    return {};
  }
  tarndevmode::DcDevmodeRequest request;
  if (given.empty()) request.overrides = changes;
  // A value the model lists may still be refused on its own (a paper
  // without a form, such as a user-defined paper nobody has defined): the
  // list of what a setting takes names only the values the model's
  // defaults take with it.
  // A paper the model's rules refuse beside the defaults (a custom paper
  // slot, which the default paper source does not feed) is not named either.
  const TakesValue takes = [&printer](WORD id, std::int64_t value) {
    tarndevmode::DcDevmodeRequest alone;
    tarndevmode::DcOverride change{};
    if (!tarndevmode::dm_OverrideFor(id, value, &change)) return false;
    alone.overrides = {change};
    WORD refusedId = 0;
    std::vector<std::uint8_t> devmode = tarndevmode::dm_BuildCheckedDcDevmode(printer.handle(), alone, &refusedId);
    if (devmode.empty()) return false;
    // Nor is a value the model's rules refuse or change beside the defaults
    // and the printer's own settings (a paper of a series the printer is
    // not set to), as they would when it is given.
    std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
    if (pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1) return true;
    tarndevmode::DmRuleRefusal judged;
    if (dm_FindRefusedSetting(printer.handle(), printer.model(), devmode.data(), block.data(), {id}, &judged) == 2)
      return false;
    std::vector<tarndevmode::DmRuleChange> applied;
    if (dm_ApplyModelRules(printer.handle(), printer.model(), devmode.data(), block.data(), &applied) != 1) return true;
    return std::none_of(applied.begin(), applied.end(), [id](const tarndevmode::DmRuleChange& rule) {
      return std::find(rule.settings.begin(), rule.settings.end(), id) != rule.settings.end();
    });
  };
  const auto refusal = [&changes, &printer, &takes](WORD id) {
    const auto change =
        std::find_if(changes.begin(), changes.end(), [id](const tarndevmode::DcOverride& c) { return c.id == id; });
    return change != changes.end() ? Refusal(*change, printer.model(), takes)
                                   : "setting " + std::to_string(id) + " is refused";
  };
  WORD refusedId = 0;
  std::vector<std::uint8_t> devmode = tarndevmode::dm_BuildCheckedDcDevmode(printer.handle(), request, &refusedId);
  if (devmode.empty()) {
    *refused = refusedId != 0;
    *failure = refusedId != 0 ? refusal(refusedId) : "cannot build the model's default settings";
    // A paper the fields cannot be brought to: built again unchecked, the
    // DEVMODE tells why.
    if (refusedId == tarncore::fid::kPaperSize || refusedId == tarncore::fid::kFormName) {
      std::vector<std::uint8_t> asked = tarndevmode::dm_BuildDcDevmode(printer.handle(), {});
      std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
      if (!asked.empty() && tarndevmode::dm_ApplyOverrides(asked.data(), block.data(), changes) &&
          dm_ValueOffered(printer.model(), refusedId, asked.data(), block.data(), tarndevmode::kMergeForDocument))
        *failure = PaperRefusal(printer.model(), changes, refusedId, asked);
    }
    return {};
  }
  if (given.empty()) {
    const std::vector<std::uint8_t> defaults = tarndevmode::dm_BuildDcDevmode(printer.handle(), {});
    return !defaults.empty() && FollowTheSheet(printer, o.overrides, defaults, &devmode, failure) &&
                   ApplyModelRules(printer, o.overrides, &devmode, failure, refused)
               ? devmode
               : std::vector<std::uint8_t>{};
  }
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  const auto* head = reinterpret_cast<const DEVMODEW*>(given.data());
  if (pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1 ||
      dm_MergeDevmode(printer.model(), devmode.data(), given.data(),
                                   static_cast<DWORD>(head->dmSize) + head->dmDriverExtra, block.data(),
                                   printer.handle(), tarndevmode::kMergeForDocument) != 1) {
    *failure = "the DEVMODE of " + o.devmodeFile + " cannot be merged into the driver's";
    return {};
  }
  const std::vector<std::uint8_t> merged(devmode);
  for (const tarndevmode::DcOverride& change : changes)
    if (!tarndevmode::dm_ApplyOverrides(devmode.data(), block.data(), {change})) {
      *failure = Refusal(change, printer.model());
      *refused = true;
      return {};
    }
  // A changed paper changes every field that names it (the driver goes by
  // the form name and the size).
  if (const WORD paper =
          tarndevmode::dm_AgreePaperFields(printer.model(), printer.handle(), devmode.data(), block.data(), changes);
      paper != 0) {
    *failure = PaperRefusal(printer.model(), changes, paper, devmode);
    *refused = true;
    return {};
  }
  // The changes pass the same check as on the model's defaults, once all
  // are set: a value may be offered only beside another.
  for (const tarndevmode::DcOverride& change : changes)
    if (change.type != tarndm::kTypeString &&
        !dm_ValueOfferedOnPrinter(printer.handle(), printer.model(), change.id, devmode.data(), block.data(),
                                  tarndevmode::kMergeForDocument)) {
      *failure = Refusal(change, printer.model());
      *refused = true;
      return {};
    }
  if (!FollowTheSheet(printer, o.overrides, merged, &devmode, failure) ||
      !ApplyModelRules(printer, o.overrides, &devmode, failure, refused))
    return {};
  return devmode;
}

// The form store's side of a job: whether the DEVMODE (the driver's own)
// turns it on, and the form file's name it stores the form under.
struct FormStore {
  bool on = false;
  std::u16string file;
};

FormStore FormStoreOf(const std::vector<std::uint8_t>& devmode) {
  FormStore store;
  if (devmode.size() < tarndm::kDriverDevmodeSize) return store;  // an application's: the plug-in decides
  const Printer printer(PRINTER_ACCESS_USE);
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  if (!printer.open() || pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1) return store;
  std::vector<std::uint8_t> settings(devmode);
  store.on = fid_GetEffectiveInt(settings.data(), block.data(), tarncore::fid::kFormMode) ==
             tarncore::fid::kFormModeStore;
  // The form file lives in the device part, which the job takes from the
  // printer's device store.
  int deviceStore = 0;
  if (!LoadDevicePart(printer, settings.data(), block.data(), &deviceStore,
                      settings.data() + tarndm::kDocumentPartSize).empty())
    return store;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(tarncore::fid::kFormFile, settings.data(), block.data(), &type, &size, &holder) == tarndm::kDmaOk)
    if (const auto* text = static_cast<const char16_t*>(holder.Pointer()))
      for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(size, 0)) / sizeof(char16_t) && text[i] != 0; ++i)
        store.file += text[i];
  return store;
}

// Whether the driver leaves out the pages with nothing drawn on them (the
// printer's skip-blank-pages setting, as the job reads it).
bool SkipsBlankPages(const std::vector<std::uint8_t>& devmode) {
  if (devmode.size() < tarndm::kDriverDevmodeSize) return false;
  const Printer printer(PRINTER_ACCESS_USE);
  std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
  if (!printer.open() || pd_LoadPrinterData(printer.handle(), block.data(), printer.model()) != 1) return false;
  std::vector<std::uint8_t> settings(devmode);
  return fid_GetEffectiveInt(settings.data(), block.data(), tarncore::fid::kDropEmptyPages) != 0;
}

// Pieces of a pass-through image as an application sends them; the first
// piece is longer when the image's header is.
constexpr std::uint32_t kJpegPieceSize = 2048;

// How long the JPEG's header is, up to and including its frame header: the
// shortest start of the data in which the frame header is found (the
// driver reads the image's size and colours from the first piece).
std::uint32_t JpegHeaderLength(const std::vector<std::uint8_t>& jpeg) {
  const auto size = static_cast<std::uint32_t>(jpeg.size());
  JpegFrame frame{};
  std::uint32_t low = 2, high = size;  // the frame is found in `high` bytes, not in fewer than `low`
  while (low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    if (job_JpegFrame(jpeg.data(), middle, &frame) == 0)
      high = middle;
    else
      low = middle + 1;
  }
  return high;
}

// What an answer of the pass-through escapes means.
std::string ExtAnswer(int answer) {
  const char* meaning = "refused";
  switch (answer) {
    case tarndraw::kExtOff: meaning = "the driver's extensions are off or unavailable"; break;
    case tarndraw::kExtFailed: meaning = "the driver could not write the image"; break;
    case tarndraw::kExtBadSize: meaning = "a piece of the wrong size or out of sequence"; break;
    case tarndraw::kExtNotHandled: meaning = "an image the driver does not place"; break;
    default: break;
  }
  return "answer " + std::to_string(answer) + ": " + meaning;
}

// Places the JPEG on the page: the first piece opens a sequence whose id
// the following pieces carry, and each of them answers that id. Only the
// image is sent, up to its end-of-image marker (a printer fails on bytes
// after it); its own size when that fits the photo's box, else fitted to
// it. Empty when placed or left to the application (*refused: the driver
// does not place such an image), else why not.
std::string SendJpeg(HDC dc, const std::vector<std::uint8_t>& jpeg, const JpegFrame& frame,
                     const tarnprint::PhotoPlace& place, bool* refused) {
  *refused = false;
  // The application switches the driver's extensions on first.
  const std::uint8_t on[tarndraw::kExtControlRecordSize] = {tarndraw::kExtControlRecordSize, 0, 0, 0,
                                                             tarndraw::kExtControlOn, 0, 0, 0};
  const int enabled = ExtEscape(dc, static_cast<int>(tarndraw::kEscExtControl), sizeof on,
                                reinterpret_cast<LPCSTR>(on), 0, nullptr);
  if (enabled != tarndraw::kExtOk) return "the driver's extensions cannot be switched on (" + ExtAnswer(enabled) + ")";
  PassThroughImage image;
  image.imageLength = job_JpegImageLength(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));
  image.sourceWidth = frame.width;
  image.sourceHeight = frame.height;
  int width = 0, height = 0;
  tarnprint::FitToBox(place, frame.width, frame.height, &width, &height);
  image.destWidth = static_cast<std::uint16_t>(width);
  image.destHeight = static_cast<std::uint16_t>(height);
  image.destX = static_cast<std::int16_t>(place.x);
  image.destY = static_cast<std::int16_t>(place.y);
  const std::uint32_t firstPiece = std::max(kJpegPieceSize, JpegHeaderLength(jpeg));
  for (std::uint32_t at = 0; at < image.imageLength;) {
    const std::uint32_t length = std::min(at == 0 ? firstPiece : kJpegPieceSize, image.imageLength - at);
    const std::vector<std::uint8_t> block = ext_BuildPassThroughPiece(image, at, jpeg.data() + at, length);
    const int answer = ExtEscape(dc, static_cast<int>(tarndraw::kEscExtPassThrough), static_cast<int>(block.size()),
                                 reinterpret_cast<LPCSTR>(block.data()), 0, nullptr);
    if (at == 0 && answer == tarndraw::kExtNotHandled) {
      *refused = true;
      return {};
    }
    if (answer <= 0)
      return "the piece at byte " + std::to_string(at) + " was refused (" + ExtAnswer(answer) + ")";
    if (at != 0 && answer != image.sequenceId)
      return "the piece at byte " + std::to_string(at) + " answered " + std::to_string(answer) +
             ", not its sequence's id " + std::to_string(image.sequenceId);
    if (at == 0) image.sequenceId = static_cast<std::uint16_t>(answer);
    at += length;
  }
  return {};
}

// The DEVMODE as an application keeps it: the sizes it states, written
// whole or not at all. Empty when written, else why not.
std::string SaveDevmode(const std::string& path, const std::vector<std::uint8_t>& devmode) {
  DEVMODEW head{};
  std::memcpy(&head, devmode.data(), std::min(devmode.size(), sizeof head));
  const std::size_t stated = std::min<std::size_t>(static_cast<std::size_t>(head.dmSize) + head.dmDriverExtra,
                                                   devmode.size());
  return tarntool::WriteWholeFile(path, devmode.data(), stated, tarntool::FileReaders::kOwnerOnly);
}

int Print(const Options& o, const std::vector<std::uint8_t>& devmode, tarntool::JobInterrupt& interrupt) {
  std::vector<std::uint8_t> jpeg;
  JpegFrame frame{};
  if (!o.jpeg.empty()) {
    if (const std::string failure = tarntool::ReadWholeFile(o.jpeg, &jpeg); !failure.empty()) {
      std::fprintf(stderr, "tarn-print: %s\n", failure.c_str());
      return 1;
    }
    if (jpeg.size() > UINT32_MAX || !job_JpegStarts(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()))) {
      std::fprintf(stderr, "tarn-print: %s is no JPEG file\n", o.jpeg.c_str());
      return 1;
    }
    // A JPEG all the same, whose header ends before its frame header is whole.
    if (const int found = job_JpegFrame(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), &frame); found != 0) {
      std::fprintf(stderr, "tarn-print: %s is no whole JPEG image: %s\n", o.jpeg.c_str(),
                   found < 0 ? "it is cut short inside its header" : "it ends before its frame header");
      return 1;
    }
    // The driver sends the file as it is: one cut short would stop the
    // printer on every page.
    if (!job_JpegWhole(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()))) {
      std::fprintf(stderr, "tarn-print: %s is no whole JPEG image: it is cut short or has no image data\n",
                   o.jpeg.c_str());
      return 1;
    }
  }
  // The picture as the tool draws it itself where the driver leaves it to
  // the application; decoded when first needed.
  tarnprint::JpegPicture picture;
  std::string pictureFailure;
  bool decoded = false;
  // A form store without a form file's name has nowhere to store the form.
  const FormStore formStore = FormStoreOf(devmode);
  if (formStore.on && formStore.file.empty()) {
    std::fprintf(stderr, "tarn-print: the form store is on (setting %u = %u) but no form file is named to store the "
                         "form in (setting %u; --set-text %u=NAME)\n",
                 unsigned{tarncore::fid::kFormMode}, unsigned{tarncore::fid::kFormModeStore},
                 unsigned{tarncore::fid::kFormFile}, unsigned{tarncore::fid::kFormFile});
    return 1;
  }
  // The machine's fonts, as GDI lists them for applications.
  tarn_LoadInstalledFonts(nullptr);
  tarnplat::StartRecordingMessageBoxes();
  SetLastError(0);
  HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (dc == nullptr) return Failed("CreateDC failed");
  int job = 0;
  // A failed step ends the document: the job is aborted, nothing half sent.
  // `where` places the step in the document; the cause is the step, with
  // what the driver told the user about it, unless the spooler refused the
  // job's data on the way or the driver could not build the job's header.
  auto abandon = [&](bool documentStarted, const std::string& where, const std::string& step) {
    DWORD error = GetLastError();
    std::string cause = SpoolerCause(job, o.output, &error);
    if (cause.empty() && (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)) {
      // The spool folder took the data: the disk that filled is the one of
      // the driver's temporary files (the page store, fonts, forms).
      WCHAR temp[MAX_PATH + 1] = {};
      std::string folder = GetTempPathW(MAX_PATH + 1, temp) > 0 ? tarn_ToUtf8(temp) : std::string();
      if (std::string onDisk; !folder.empty() && tarn_MapPath(temp, onDisk)) folder += " (" + onDisk + ")";
      // The error's own words say the disk is full, once.
      cause = step + ": the temporary folder " + (folder.empty() ? std::string("of the driver") : folder);
    }
    if (cause.empty() && tarndraw::IsJobHeaderError(error)) {
      // The driver could not build the job's header: that, not the drawing
      // call that began the page, is the step that failed.
      const int result = tarndraw::JobHeaderBuilderResult(error);
      const char* meaning = pjl_ErrorMeaning(result);
      cause = std::string("the job header could not be built: ") + (meaning != nullptr ? meaning : "its builder failed") +
              " (error " + std::to_string(result) + ")";
      error = 0;
    }
    if (cause.empty()) {
      const std::string said = DriverSaid();
      cause = said.empty() ? step : step + ": " + said;
    }
    if (documentStarted) AbortDoc(dc);
    DeleteDC(dc);
    return Failed(where.empty() ? cause : where + ": " + cause, error);
  };
  std::error_code ec;
  const std::u16string output = tarn_UnmapPath(std::filesystem::absolute(o.output, ec).string());
  DOCINFOW doc{sizeof(DOCINFOW), o.document.c_str(), output.c_str(), nullptr, 0};
  SetLastError(0);
  interrupt.JobStarting();
  job = StartDocW(dc, &doc);
  interrupt.SetJob(job > 0 ? static_cast<DWORD>(job) : 0);
  if (job <= 0) {
    // The spooler refuses a job whose output file cannot be made; whether
    // that was why is asked again, so that another cause is not blamed on it.
    const DWORD error = GetLastError();
    const bool outputRefused = !tarn_CanReplaceFile(output.c_str());
    SetLastError(error);
    return abandon(false, "",
                   outputRefused                  ? "StartDoc failed: the output " + o.output + " cannot be made"
                   : error == ERROR_NO_MORE_FILES ? "StartDoc failed: the spooler has no job number free (every one "
                                                    "is held by a job it keeps)"
                                                  : "StartDoc failed");
  }
  tarnprint::DocumentPage page;
  page.count = o.pages;
  page.documentName = o.document;
  page.photoFromCaller = !jpeg.empty();
  for (page.number = 1; page.number <= o.pages; ++page.number) {
    const std::string number = std::to_string(page.number);
    SetLastError(0);
    if (StartPage(dc) <= 0) return abandon(true, "page " + number, "StartPage failed");
    if (std::find(o.blankPages.begin(), o.blankPages.end(), page.number) != o.blankPages.end()) {
      SetLastError(0);
      if (EndPage(dc) <= 0) return abandon(true, "page " + number, "EndPage failed");
      continue;
    }
    tarnprint::PhotoPlace photo;
    SetLastError(0);
    if (const std::string failed = tarnprint::DrawDocumentPage(dc, page, &photo); !failed.empty())
      return abandon(true, "page " + number, failed);
    bool refused = false;
    // A refused image is said in the driver's answer or the decoder's words;
    // the error the refused escape left behind would add a stray cause.
    if (!jpeg.empty())
      if (const std::string failed = SendJpeg(dc, jpeg, frame, photo, &refused); !failed.empty()) {
        SetLastError(0);
        return abandon(true, "the JPEG of page " + number, failed);
      }
    if (refused) {
      if (!decoded) pictureFailure = tarnprint::DecodeJpeg(jpeg, &picture);
      decoded = true;
      SetLastError(0);
      if (!pictureFailure.empty())
        return abandon(true, "the JPEG of page " + number,
                       "the driver does not place it and it cannot be drawn: " + pictureFailure);
      SetLastError(0);
      if (const std::string failed = tarnprint::DrawJpegPicture(dc, picture, photo); !failed.empty())
        return abandon(true, "the JPEG of page " + number, failed);
    }
    SetLastError(0);
    if (EndPage(dc) <= 0) return abandon(true, "page " + number, "EndPage failed");
  }
  SetLastError(0);
  if (EndDoc(dc) <= 0)
    return abandon(false, "", formStore.on ? "EndDoc failed: the driver did not store the form as \"" +
                                                 tarn_ToUtf8(formStore.file.c_str()) + "\" (the form store, setting " +
                                                 std::to_string(tarncore::fid::kFormMode) + "; the form file, setting " +
                                                 std::to_string(tarncore::fid::kFormFile) + ")"
                                           : "EndDoc failed");
  SetLastError(0);
  if (!DeleteDC(dc)) return Failed("DeleteDC failed");
  // The pages left blank are not in the job when the driver skips them:
  // the count says what the job holds.
  std::vector<int> blank(o.blankPages);
  std::sort(blank.begin(), blank.end());
  blank.erase(std::unique(blank.begin(), blank.end()), blank.end());
  const int skipped = SkipsBlankPages(devmode) ? static_cast<int>(blank.size()) : 0;
  if (skipped == o.pages)
    std::printf("printed no page as job %d to %s: every page was blank, and blank pages are skipped (setting %u)\n",
                job, o.output.c_str(), unsigned{tarncore::fid::kDropEmptyPages});
  else if (skipped != 0)
    std::printf("printed %d page(s) as job %d to %s (%d blank page(s) skipped, setting %u)\n", o.pages - skipped, job,
                o.output.c_str(), skipped, unsigned{tarncore::fid::kDropEmptyPages});
  else
    std::printf("printed %d page(s) as job %d to %s\n", o.pages, job, o.output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (tarntool::AnyAsksForHelp(argc, argv)) return tarntool::PrintHelp(kUsage);
  Options options;
  if (const std::string wrong = ParseArguments(argc, argv, &options); !wrong.empty())
    return tarntool::UsageError("tarn-print", wrong, kUsage);
  // An output never takes the place of what the run reads or keeps (the
  // settings store, the spool and driver folders, the installed model), nor
  // of the other output; and one that cannot be written is refused before
  // any work.
  std::vector<tarntool::UsedFile> used = tarntool::SampleInstallFiles(TARN_MODEL_DIR, TARN_MODULE_DIR);
  used.push_back({options.jpeg, "the JPEG (--jpeg)"});
  used.push_back({options.devmodeFile, "the DEVMODE read (--devmode)"});
  if (const std::string clash =
          tarntool::OutputClash({{options.output, "the output"}, {options.saveDevmodeFile, "--save-devmode"}}, used);
      !clash.empty())
    return tarntool::UsageError("tarn-print", clash, kUsage);
  for (const std::string* output : {&options.saveDevmodeFile, &options.output})
    if (const std::string failure = output->empty() ? std::string() : tarntool::CheckWritable(*output);
        !failure.empty()) {
      std::fprintf(stderr, "tarn-print: %s\n", failure.c_str());
      return 1;
    }
  // An interrupt deletes the job (nothing of it stays in the spool folder
  // nor reaches the output); taken on a thread of its own, started before
  // any other.
  tarntool::JobInterrupt interrupt("tarn-print", kPrinterName);
  // A batch tool: nobody is there to answer what the driver asks, so a box
  // the answers given do not cover ends its wait rather than going on.
  tarnplat::SetInteractiveUser(false);
  if (const std::string failure = tarntool::InstallSamplePrinter(TARN_MODEL_DIR, TARN_MODULE_DIR); !failure.empty()) {
    std::fprintf(stderr, "tarn-print: %s\n", failure.c_str());
    return 1;
  }
  // This process's own core reads the model as the plug-in does: its module
  // folder is the driver folder, its strings name the resource file.
  utl_SetModuleHandle(GetModuleHandleW(nullptr));
  const std::u16string moduleDir = std::u16string(tarntool::kSampleDriverDir) + u"\\";
  tarncore::testing::SetModuleDirectory(moduleDir.c_str());
  ctx_InstallCoreServices();
  utl_AcquireResourceFile();
  int rc = 0;
  std::string devmodeFailure;
  bool refused = false;
  std::vector<std::uint8_t> devmode;
  if (devmodeFailure = SettingNotInModel(options.overrides); !devmodeFailure.empty())
    refused = true;
  else if (devmodeFailure = ExpandStamp(&options, &refused); devmodeFailure.empty())
    devmode = BuildDevmode(options, &devmodeFailure, &refused);
  if (devmode.empty()) {
    // A change the model refuses is a wrong command line.
    std::fprintf(stderr, "tarn-print: %s\n", devmodeFailure.c_str());
    rc = refused ? 2 : 1;
  } else if (const std::string failure =
                 options.saveDevmodeFile.empty() ? std::string() : SaveDevmode(options.saveDevmodeFile, devmode);
             !failure.empty()) {
    std::fprintf(stderr, "tarn-print: %s\n", failure.c_str());
    rc = 1;
  } else if (const std::string failure = StorePrinterSettings(options.overrides, devmode); !failure.empty()) {
    std::fprintf(stderr, "tarn-print: the printer's settings are not changed: %s\n", failure.c_str());
    rc = 1;
  } else {
    rc = Print(options, devmode, interrupt);
  }
  utl_ReleaseResourceFile();
  ctx_RemoveCoreServices();
  return rc;
}
