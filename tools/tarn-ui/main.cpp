// tarn-ui: opens the sample printer's document or device sheet headlessly,
// acts on it as a user would, takes a picture of every tab and reports the
// settings the sheet stored, so people can look at the user interface and
// tests can drive it.
//
//   tarn-ui (--document | --device) [--devmode FILE] [--do STEP]... [--answer ANSWER]...
//           (--apply | --cancel) [--out DIR] [--save-devmode FILE]
//
// The sample driver ("Venspar TQ820 d") and its printer ("Office TQ820") are
// installed in the platform's data folder ($TARN_ROOT) first, as tarn-print
// installs them. The sheet is the printer-interface plug-in's own
// (DrvDocumentPropertySheets or DrvDevicePropertySheets, linked into the
// tool and wired as the loader wires libtarnui.so, reading the model and the
// resource file from the driver folder), run by the common property-sheet
// host.
//
// Steps, played in order once the sheet is up (IDs are control IDs, as the
// dialogs' resources in ui/res/*_ids.h name them, decimal or 0x hex; page
// numbers count from 1 as the pictures do; indexes, page numbers and
// positions are decimal):
//   "type ID TEXT"      replaces the text of an edit field
//   "click ID"          "double-click ID"
//   "select ID INDEX"   picks item INDEX (from 0) of a list or combo box
//   "tab N"             brings page N to the front
//   "spin ID up|down"   "slide ID POSITION"
//   "scroll ID up|down" presses the arrow at that end of a list's scroll bar
//                       (a list that shows no scroll bar cannot be scrolled)
//   "answer ANSWER"     answers the next message box (IDOK, IDCANCEL, IDYES,
//                       IDNO, IDABORT, IDRETRY, IDIGNORE or a number); the
//                       same as --answer ANSWER
//   "key KEY"           presses Enter, Escape or Tab in the innermost window
//                       (Enter and Escape close a dialog a click opened; on
//                       the sheet itself they are OK and Cancel, and as the
//                       last step they close it as --apply or --cancel)
//   "picture FILE"      writes a PNG of the innermost window: a dialog a
//                       click opened, or the sheet
//   "choose-file FILE"  answers the next file dialog with FILE (the user
//                       picks that file; a later click opens the dialog)
// Then --apply presses OK, --cancel presses Cancel. Before that, with --out,
// each tab is pictured as DIR/page-N.png.
//
// The document sheet starts from --devmode FILE (an application's DEVMODE,
// its own dmSize + dmDriverExtra bytes) or from the printer's settings; what
// it hands back on OK goes to --save-devmode FILE, for tarn-print --devmode.
// The report (stdout, and DIR/settings.txt with --out) lists the message
// boxes the sheet showed (caption and text; "message boxes: none" when it
// showed none) and the settings of
// what the sheet stored that differ from the model's defaults: the returned
// DEVMODE of a document sheet with the device part stored with it (where
// the DEVMODE names), the printer's settings block of a device sheet. Secret settings are shown masked.
//
// Exit status: 0 the sheet ran and every step could be done; 1 the sheet
// did not open, a step could not be done (named on stderr with why, when
// the tool can tell: no such control, hidden, disabled, no such entry) or a
// file could not be written; 2 usage, or a step that no control of its kind
// takes (text typed into a check box or a drop-down list).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarncst/cst_services.h"
#include "tarncore/trace.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarndm/dm_dictionary.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/core_services.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/compstui.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winddiui.h"
#include "tarnplat/winspool.h"
#include "tarntool/sample_install.h"
#include "tarntool/cli.h"
#include "tarntool/numbers.h"
#include "tarntool/devmode_file.h"
#include "tarntool/tool_printer.h"
#include "tarntool/whole_file.h"
#include "tarnui/item_resolution.h"
#include "tarnui/page_tables.h"
#include "tarnui/plugin.h"
#include "tarnui/property_sheets.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/watermark.h"

namespace {

using tarnplat::UiDriver;

constexpr const char* kTool = "tarn-ui";
// The model's setting records carry the settings' names: those of the
// document's settings, and those of the printer's installable options and
// device settings.
constexpr int kSettingRecordKind = 4;
constexpr int kDeviceSettingRecordKind = 3;

enum class SheetKind { kNone, kDocument, kDevice };
enum class Close { kNone, kApply, kCancel };

// The report of the stored settings, beside the pictures in --out.
constexpr char kReportFile[] = "settings.txt";

struct Options {
  SheetKind sheet = SheetKind::kNone;
  Close close = Close::kNone;
  std::vector<UiDriver::Step> steps;
  std::string out;
  std::string devmodeFile;
  std::string saveDevmodeFile;
  std::vector<std::string> pictureFiles;  // the files of "picture FILE" steps
};

constexpr char kUsage[] =
    "usage: tarn-ui (--document | --device) [--devmode FILE] [--do STEP]... [--answer ANSWER]...\n"
    "              (--apply | --cancel) [--out DIR] [--save-devmode FILE]\n"
    "steps: \"type ID TEXT\", \"click ID\", \"double-click ID\", \"select ID INDEX\", \"tab N\",\n"
    "       \"spin ID up|down\", \"slide ID POSITION\", \"scroll ID up|down\", \"answer ANSWER\",\n"
    "       \"key enter|escape|tab\", \"picture FILE\", \"choose-file FILE\"\n"
    "  ID: a control's ID, decimal or 0x hex, as the dialogs' resources name them (the IDC_ numbers\n"
    "      in ui/res/*_ids.h of the source, such as ui/res/mainpage_ids.h for the main page);\n"
    "  INDEX (from 0), N (the page, from 1) and POSITION (within the slider's range): decimal\n"
    "  \"key enter\" or \"key escape\" as the last step closes the sheet as --apply or --cancel does,\n"
    "  and may stand for it; --save-devmode needs the sheet's OK\n"
    "exit status: 0 the sheet ran and every step was done, 1 the sheet did not open, a step could not\n"
    "             be done or a file could not be written (named on stderr), 2 a wrong command line or a\n"
    "             step its control does not take (\"type\" into a check box or a drop-down list)\n";

// Indexes, positions and tab numbers: decimal; control IDs and answer
// codes also 0x hex (IDs are often written so).
bool ParseNumber(const std::string& text, long long low, long long high, long long* out,
                 tarntool::NumberForm form = tarntool::NumberForm::kDecimal) {
  return tarntool::ParseNumber(text, low, high, out, form);
}

bool ParseId(const std::string& text, int* id) {
  long long v = 0;
  if (!ParseNumber(text, 0, 0xFFFF, &v, tarntool::NumberForm::kDecimalOrHex)) return false;
  *id = static_cast<int>(v);
  return true;
}

bool ParseAnswer(const std::string& text, int* answer) {
  static const struct {
    const char* name;
    int value;
  } kAnswers[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY},
                  {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},     {"IDNO", IDNO}};
  for (const auto& a : kAnswers)
    if (text == a.name) {
      *answer = a.value;
      return true;
    }
  long long v = 0;
  if (!ParseNumber(text, 1, 0xFFFF, &v, tarntool::NumberForm::kDecimalOrHex)) return false;
  *answer = static_cast<int>(v);
  return true;
}

bool IsEditField(HWND window) {
  WCHAR name[16] = {};
  const int n = GetClassNameW(window, name, static_cast<int>(std::size(name)));
  const std::u16string cls(name, static_cast<std::size_t>(std::max(0, n)));
  std::u16string lower;
  for (char16_t c : cls) lower.push_back(tarn_AsciiToLowerW(c));
  return lower == u"edit";
}

std::u16string WindowText(HWND window) {
  std::u16string text(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, u'\0');
  const int n = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(std::max(0, n)));
  return text;
}

// The property sheet's own frame (it has tabs), not a dialog a step opened.
bool IsSheetFrame(HWND window) { return window && SendMessageW(window, PSM_GETTABCONTROL, 0, 0) != 0; }

// Why the step that failed could not be done, as far as the tool can tell
// (empty when it cannot); the failure report adds it to the step.
std::string g_stepFailure;
// Set when a step names a control it cannot be done on at all (typing into
// a check box or a drop-down list): a wrong command, not a refusal.
bool g_wrongStep = false;

// The steps that typed into a password field, as the user wrote them: the
// reports name them without the text typed.
std::set<std::string> g_secretSteps;

// How the reports name a step: as the user wrote it, but a step that typed
// a password by its field and length alone.
std::string Reported(const std::string& what) {
  if (g_secretSteps.count(what) == 0) return what;
  std::istringstream in(what);
  std::string verb, id, text;
  in >> verb >> id;
  std::getline(in, text);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  return verb + " " + id + " (" + std::to_string(tarn_FromUtf8(text.c_str()).size()) + " characters, not shown)";
}

// The kind of control a window class makes, as a user would call it.
std::string ControlKind(HWND control) {
  WCHAR name[64] = {};
  const int n = GetClassNameW(control, name, static_cast<int>(std::size(name)));
  std::u16string cls(name, static_cast<std::size_t>(std::max(0, n)));
  for (char16_t& c : cls) c = tarn_AsciiToLowerW(c);
  static const struct {
    const char16_t* cls;
    const char* kind;
  } kKinds[] = {{u"button", "button"},         {u"edit", "text field"},
                {u"static", "label"},          {u"listbox", "list"},
                {u"combobox", "drop-down list"}, {u"msctls_updown32", "spin control"},
                {u"msctls_trackbar32", "slider"}, {u"systreeview32", "tree"},
                {u"systabcontrol32", "tab control"}, {u"scrollbar", "scroll bar"}};
  for (const auto& k : kKinds)
    if (cls == k.cls) return k.kind;
  return tarntool::Utf8(cls.c_str());
}

// The control `id` a step means: on the sheet, the one of the page in front
// first (another page may have a control of that ID too).
HWND StepControl(HWND window, int id) {
  HWND front = IsSheetFrame(window) ? reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0))
                                    : nullptr;
  HWND control = front ? UiDriver::FindControl(front, id) : nullptr;
  return control ? control : UiDriver::FindControl(window, id);
}

// Why a user could not reach control `id` of the window in front: there is
// none, it is hidden (or on a page not in front), or it is disabled; empty
// when it can be reached.
std::string WhyUnreachable(HWND window, int id) {
  HWND control = StepControl(window, id);
  const std::string name = "control " + std::to_string(id);
  if (control == nullptr)
    return "there is no " + name +
           (IsSheetFrame(window) ? " on the page in front or a page shown before (a page is made when first shown)"
                                 : " in the dialog in front");
  if (!IsWindowVisible(control)) {
    if ((GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) == 0) return name + " is hidden";
    return name + " is on a page that is not in front";
  }
  if (!IsWindowEnabled(control)) return name + " (" + ControlKind(control) + ") is disabled";
  return {};
}

// Why text cannot be typed into `control` at all (empty when it can): only a
// text field or a drop-down list with a field of its own takes typing.
std::string WhyNotTypable(HWND control, int id) {
  const std::string kind = ControlKind(control);
  const std::string name = "control " + std::to_string(id);
  if (kind == "text field") return {};
  if (kind == "drop-down list") {
    if ((GetWindowLongW(control, GWL_STYLE) & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST) return {};
    return name + " is a drop-down list without a text field: pick an entry with \"select ID INDEX\"";
  }
  if (kind == "button") return name + " is a button, not a text field: tick, choose or press it with \"click ID\"";
  return name + " is a " + kind + ", not a text field: \"type\" writes into text fields";
}

// The entries of a list, drop-down list or tab control; -1 for other controls.
LRESULT EntryCount(HWND control) {
  const std::string kind = ControlKind(control);
  if (kind == "list") return SendMessageW(control, LB_GETCOUNT, 0, 0);
  if (kind == "drop-down list") return SendMessageW(control, CB_GETCOUNT, 0, 0);
  if (kind == "tab control") return SendMessageW(control, TCM_GETITEMCOUNT, 0, 0);
  return -1;
}

// Why a step on control `id` was not done: `verb` is the step's verb,
// `index` the entry a "select" picks.
std::string WhyNotDone(HWND window, const std::string& verb, int id, long long index) {
  if (std::string why = WhyUnreachable(window, id); !why.empty()) return why;
  HWND control = StepControl(window, id);
  const std::string name = "control " + std::to_string(id);
  const std::string kind = ControlKind(control);
  if (verb == "select") {
    const LRESULT count = EntryCount(control);
    if (count < 0 && kind != "tree") return name + " is a " + kind + ", not a list: \"select\" picks from lists";
    if (count == 0) return name + " has no entries";
    if (count == 1 && index >= count) return name + " has 1 entry (0): there is no entry " + std::to_string(index);
    if (count > 0 && index >= count)
      return name + " has " + std::to_string(count) + " entries (0 to " + std::to_string(count - 1) +
             "): there is no entry " + std::to_string(index);
    if (count < 0) return name + " shows no entry " + std::to_string(index);
    return {};
  }
  if (verb == "spin") {
    if (kind != "spin control") {
      const std::string hint = EntryCount(control) >= 0 ? "; pick from a list with \"select ID INDEX\"" : "";
      return name + " is a " + kind + ", not a spin control" + hint;
    }
    return name + " did not move: the page refused the step";
  }
  if (verb == "slide" && kind != "slider") return name + " is a " + kind + ", not a slider";
  if (verb == "scroll") return name + " shows no scroll bar";
  return {};
}

// The step with the reason it failed kept for the report.
UiDriver::Step Explained(const UiDriver::Step& step, std::string verb, int id, long long index = 0) {
  return UiDriver::Do(step.what, [act = step.act, verb = std::move(verb), id, index](HWND window) {
    if (act(window)) return true;
    g_stepFailure = WhyNotDone(window, verb, id, index);
    return false;
  });
}

// One --do step; false when it is not one of the forms above.
bool ParseStep(const std::string& text, std::vector<UiDriver::Step>* steps, std::vector<std::string>* pictures) {
  std::istringstream in(text);
  std::string verb, first, second;
  in >> verb >> first;
  // The words are parted by one blank each, with none before them: a blank
  // (or a tab) around a number makes no step, as on every command line.
  const std::string head = verb + " " + first;
  if (text.compare(0, head.size(), head) != 0) return false;
  int id = 0;
  if (verb == "type") {
    if (!ParseId(first, &id) || (text.size() > head.size() && text[head.size()] != ' ')) return false;
    const std::string step = text;
    // The rest of the step, after one blank, is the text (it may be empty).
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    const std::u16string text = tarn_FromUtf8(rest.c_str());
    steps->push_back(UiDriver::Do("type", [id, text, rest, step, act = UiDriver::TypeInto(id, text).act](HWND window) {
      // A user cannot type into a read-only field, and sees what a field
      // refuses of the keys (letters in a number field, digits past its
      // limit): the step then fails, saying what the field shows.
      if (std::string why = WhyUnreachable(window, id); !why.empty()) {
        g_stepFailure = why;
        return false;
      }
      HWND field = UiDriver::FindControl(window, id);
      if (std::string why = field ? WhyNotTypable(field, id) : std::string(); !why.empty()) {
        g_stepFailure = why;
        g_wrongStep = true;
        return false;
      }
      const bool edit = field && IsEditField(field);
      if (edit && (GetWindowLongW(field, GWL_STYLE) & ES_PASSWORD) != 0) g_secretSteps.insert(step);
      if (edit && (GetWindowLongW(field, GWL_STYLE) & ES_READONLY) != 0) {
        std::fprintf(stderr, "%s: field %d is read-only\n", kTool, id);
        return false;
      }
      if (!act(window)) return false;
      if (!edit || !IsWindow(field)) return true;
      const std::u16string shown = WindowText(field);
      if (shown == text) return true;
      // A password field's text is no one else's to read: the cut is told
      // by its length alone.
      if ((GetWindowLongW(field, GWL_STYLE) & ES_PASSWORD) != 0)
        std::fprintf(stderr, "%s: field %d took %zu of the %zu characters typed\n", kTool, id, shown.size(),
                     text.size());
      else
        std::fprintf(stderr, "%s: field %d took \"%s\" of the typed \"%s\"\n", kTool, id,
                     tarntool::Utf8(shown.c_str()).c_str(), rest.c_str());
      return false;
    }));
    return true;
  }
  if (verb == "picture") {
    // The rest of the step, after one blank, is the file.
    std::string rest;
    std::getline(in, rest);
    const std::string path = first + rest;
    if (path.empty()) return false;
    pictures->push_back(path);
    steps->push_back(UiDriver::Do("picture " + path, [path](HWND window) {
      if (tarnplat::WriteWindowPng(window, path)) return true;
      std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
      return false;
    }));
    return true;
  }
  if (verb == "choose-file") {
    // The rest of the step, after one blank, is the file, as the user
    // would pick it in the next file dialog the sheet opens.
    std::string rest;
    std::getline(in, rest);
    const std::string path = first + rest;
    if (path.empty()) return false;
    steps->push_back(UiDriver::ChooseFile(tarn_FromUtf8(path.c_str())));
    return true;
  }
  if (verb == "answer") {
    int answer = 0;
    if (!ParseAnswer(first, &answer)) return false;
    steps->push_back(UiDriver::AnswerNextMessageBox(answer));
    return text == head;
  }
  in >> second;
  std::string extra;
  if (in >> extra || text != (second.empty() ? head : head + " " + second)) return false;
  long long n = 0;
  if (verb == "click" && ParseId(first, &id) && second.empty()) {
    steps->push_back(Explained(UiDriver::Click(id), verb, id));
  } else if (verb == "double-click" && ParseId(first, &id) && second.empty()) {
    steps->push_back(Explained(UiDriver::DoubleClick(id), verb, id));
  } else if (verb == "select" && ParseId(first, &id) && ParseNumber(second, 0, 0xFFFF, &n)) {
    steps->push_back(Explained(UiDriver::SelectItem(id, static_cast<int>(n)), verb, id, n));
  } else if (verb == "key" && second.empty() && (first == "enter" || first == "escape" || first == "tab")) {
    steps->push_back(UiDriver::PressKey(first == "enter" ? VK_RETURN : first == "escape" ? VK_ESCAPE : VK_TAB));
  } else if (verb == "tab" && ParseNumber(first, 1, 0xFFFF, &n) && second.empty()) {
    const int page = static_cast<int>(n) - 1;
    steps->push_back(UiDriver::Do("tab", [page, act = UiDriver::TabToPage(page).act](HWND window) {
      if (!act(window)) {
        HWND tabs = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETTABCONTROL, 0, 0));
        const LRESULT pages = tabs ? SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) : 0;
        g_stepFailure = tabs == nullptr ? "the window in front has no tabs"
                                        : "there is no page " + std::to_string(page + 1) + ": the sheet has " +
                                              std::to_string(pages);
        return false;
      }
      // The page in front may keep the front (a value it refuses): then
      // the step was not done.
      HWND tabs = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETTABCONTROL, 0, 0));
      if (tabs == nullptr || SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == page) return true;
      std::fprintf(stderr, "%s: the page in front kept the front; page %d was not shown\n", kTool, page + 1);
      return false;
    }));
  } else if (verb == "scroll" && ParseId(first, &id) && (second == "up" || second == "down")) {
    // The arrow at that end of the list's scroll bar: one row.
    steps->push_back(Explained(UiDriver::Scroll(id, second == "up" ? SB_LINEUP : SB_LINEDOWN, 0), verb, id));
  } else if (verb == "spin" && ParseId(first, &id) && (second == "up" || second == "down")) {
    steps->push_back(Explained(UiDriver::Spin(id, second == "up"), verb, id));
  } else if (verb == "slide" && ParseId(first, &id) && ParseNumber(second, -0x8000, 0x7FFF, &n)) {
    // A user cannot drag a slider past its ends: a position outside them
    // fails the step, naming the slider's range, rather than being moved
    // to the nearest end.
    const int position = static_cast<int>(n);
    steps->push_back(UiDriver::Do(
        "slide", [id, position, act = Explained(UiDriver::Slide(id, position), verb, id).act](HWND window) {
          HWND control = WhyUnreachable(window, id).empty() ? StepControl(window, id) : nullptr;
          if (control != nullptr && ControlKind(control) == "slider") {
            const LRESULT low = SendMessageW(control, TBM_GETRANGEMIN, 0, 0);
            const LRESULT high = SendMessageW(control, TBM_GETRANGEMAX, 0, 0);
            if (position < low || position > high) {
              g_stepFailure = "control " + std::to_string(id) + " (slider) goes from " + std::to_string(low) +
                              " to " + std::to_string(high) + ": there is no position " + std::to_string(position);
              return false;
            }
          }
          return act(window);
        }));
  } else {
    return false;
  }
  return true;
}

// Empty when the command line is good, else what is wrong with it.
std::string ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    const bool takesValue = a == "--do" || a == "--answer" || a == "--out" || a == "--devmode" || a == "--save-devmode";
    if (takesValue && !hasValue) return a + " needs a value";
    if (a == "--document" || a == "--device") {
      const SheetKind kind = a == "--document" ? SheetKind::kDocument : SheetKind::kDevice;
      if (o->sheet != SheetKind::kNone && o->sheet != kind) return "--document and --device do not go together";
      o->sheet = kind;
    } else if (a == "--apply" || a == "--cancel") {
      const Close close = a == "--apply" ? Close::kApply : Close::kCancel;
      if (o->close != Close::kNone && o->close != close) return "--apply and --cancel do not go together";
      o->close = close;
    } else if (a == "--do") {
      const std::string step = argv[++i];
      if (!ParseStep(step, &o->steps, &o->pictureFiles)) return "not a step: " + tarntool::Quoted(step);
      // Reports name the step as the user wrote it (pages counted from 1).
      o->steps.back().what = step;
    } else if (a == "--answer") {
      int answer = 0;
      if (!ParseAnswer(argv[++i], &answer)) return "--answer takes a message box answer, not " + tarntool::Quoted(argv[i]);
      o->steps.push_back(UiDriver::AnswerNextMessageBox(answer));
    } else if (a == "--out") {
      o->out = argv[++i];
    } else if (a == "--devmode") {
      o->devmodeFile = argv[++i];
    } else if (a == "--save-devmode") {
      o->saveDevmodeFile = argv[++i];
    } else {
      return "unknown option " + tarntool::Quoted(a);
    }
  }
  if (o->sheet == SheetKind::kNone) return "which sheet? --document or --device";
  // Enter or Escape as the last step closes the sheet as --apply or
  // --cancel does: it says how the sheet closes.
  if (o->close == Close::kNone && !o->steps.empty()) {
    const std::string& last = o->steps.back().what;
    if (last == "key enter") o->close = Close::kApply;
    if (last == "key escape") o->close = Close::kCancel;
  }
  if (o->close == Close::kNone)
    return "how does the sheet close? --apply or --cancel (or \"key enter\" or \"key escape\" as the last step)";
  // A cancelled sheet hands back no DEVMODE: there would be nothing to save.
  if (o->close == Close::kCancel && !o->saveDevmodeFile.empty())
    return "--save-devmode needs --apply: a cancelled sheet hands back no DEVMODE";
  // Only the document sheet takes or hands back a DEVMODE.
  if (o->sheet == SheetKind::kDevice && !o->devmodeFile.empty()) return "--devmode is for the document sheet";
  if (o->sheet == SheetKind::kDevice && !o->saveDevmodeFile.empty()) return "--save-devmode is for the document sheet";
  return {};
}


// The name of a tab's picture in --out: page-N.png, N from 1.
constexpr std::string_view kPictureHead = "page-", kPictureTail = ".png";
std::string PictureName(int tab) { return std::string(kPictureHead) + std::to_string(tab) + std::string(kPictureTail); }

// Whether `name` is the name of a tab's picture.
bool IsPictureName(const std::string& name) {
  constexpr std::string_view head = kPictureHead, tail = kPictureTail;
  if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
      name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string number = name.substr(head.size(), name.size() - head.size() - tail.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// A picture of every tab: each page is brought to the front in turn and the
// sheet drawn; the page that was in front comes back after. Pictures are no
// user action, so the sheet's own messages select the pages.
bool PictureTabs(HWND frame, const std::string& dir, std::vector<std::string>* written) {
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
  const int count = tabs ? static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0)) : 0;
  const LRESULT front = tabs ? SendMessageW(tabs, TCM_GETCURSEL, 0, 0) : -1;
  bool ok = count > 0;
  for (int i = 0; i < count; ++i) {
    SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
    // What a page's rows posted to themselves as it came up (a button taken
    // out of the offer after the label update) is done before the picture,
    // as a user's screen shows it at once.
    MSG posted;
    while (PeekMessageW(&posted, nullptr, tarnui::UIM_ROWMESSAGE, tarnui::UIM_ROWMESSAGE, PM_REMOVE))
      DispatchMessageW(&posted);
    const std::string path = dir + "/" + PictureName(i + 1);
    if (tarnplat::WriteWindowPng(frame, path)) {
      written->push_back(path);
    } else {
      std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
      ok = false;
    }
  }
  if (front >= 0) SendMessageW(frame, PSM_SETCURSEL, static_cast<WPARAM>(front), 0);
  return ok;
}

// --- the report ------------------------------------------------------------------------

// A text field of `bytes` bytes up to its NUL; fields need not be aligned.
std::u16string FieldText(const void* field, std::size_t bytes) {
  std::u16string text;
  const auto* p = static_cast<const std::uint8_t*>(field);
  for (std::size_t i = 0; p && i + 1 < bytes; i += 2) {
    char16_t c = 0;
    std::memcpy(&c, p + i, sizeof c);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// A setting's value as text.
std::string ValueText(std::uint16_t type, std::int32_t size, const tarncore::FidValueHolder& value) {
  if (type == tarndm::kTypeString)
    return "\"" + tarntool::Utf8(FieldText(value.Pointer(), size > 0 ? static_cast<std::size_t>(size) : 0).c_str()) +
           "\"";
  if (type == tarndm::kTypeLogFont) {
    const auto* font = static_cast<const std::uint8_t*>(value.Pointer());
    if (!font) return "font";
    const std::u16string face = FieldText(font + offsetof(LOGFONTW, lfFaceName), sizeof(LOGFONTW::lfFaceName));
    return "font \"" + tarntool::Utf8(face.c_str()) + "\"";
  }
  if (type == tarndm::kTypeDword || type == tarndm::kTypeWord || type == tarndm::kTypeByte)
    return std::to_string(fid_ValueToDword(type, &value));
  return std::to_string(fid_ValueToInt(type, &value));
}

struct Reading {
  bool ok = false;
  std::uint16_t type = 0;
  std::string value;  // compared, never shown
  std::string text;   // shown: the value, or a secret's mask
};

Reading Read(std::uint16_t id, void* devmode, void* printerData) {
  Reading r;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetValue(id, devmode, printerData, &r.type, &size, &value) != tarndm::kDmaOk) return r;
  r.ok = true;
  r.value = ValueText(r.type, size, value);
  // A secret (a PIN, a password) is shown masked: that it changed is
  // reported, never what it is.
  r.text = tarncore::IsSecretSetting(id) ? tarntool::Utf8(tarncore::kTraceMaskedValue) : r.value;
  return r;
}

// Settings the driver keeps for itself, which no model names: what the
// report calls them.
struct OwnSettingName {
  std::uint16_t id;
  const char* name;
};
constexpr OwnSettingName kOwnSettingNames[] = {
    // Set from the colour adjustment values whenever one changes.
    {tarncore::fid::kAdjustKinds, "Colour-adjusted object kinds (bit 0 text, bit 1 graphics, bit 2 images)"},
    // The stamp's parts, which the model names only by the stamp's name.
    {tarnui::kFidStampText, "Stamp text"},
    {tarnui::kFidStampColourChoice, "Stamp colour choice"},
    {tarnui::kFidStampColour, "Stamp colour"},
    {tarnui::kFidStampFrame, "Stamp frame (0 none, 1 rectangle, 2 circle)"},
    {tarnui::kFidStampAlignment, "Stamp position"},
    {tarnui::kFidStampFont, "Stamp font"},
    {tarnui::kFidStampTransparent, "Stamp see-through (a text in its light colour)"},
    {tarnui::kFidStampRepeat, "Stamp over the whole page"},
    {tarnui::kFidStampScale, "Stamp picture scale (per mille)"},
    {tarnui::kFidStampBitmapPath, "Stamp picture file"},
};

// The fields of the Windows DEVMODE header, which settings 1-25 are: named
// as the header names them.
constexpr const char* kDevmodeFieldNames[] = {
    "dmDeviceName",  "dmSpecVersion", "dmDriverVersion", "dmSize",         "dmDriverExtra",
    "dmFields",      "dmOrientation", "dmPaperSize",     "dmPaperLength",  "dmPaperWidth",
    "dmScale",       "dmCopies",      "dmDefaultSource", "dmPrintQuality and dmYResolution",
    "dmColor",       "dmDuplex",      "dmTTOption",      "dmCollate",      "dmFormName",
    "dmPrintQuality (resolution, dots per inch)",        "dmYResolution (dots per inch)",
    "dmICMMethod",   "dmICMIntent",   "dmMediaType",     "dmDitherType"};

// The parts of a LOGFONTW that have settings of their own after the
// font's: face name, height, weight, italic, escapement, orientation,
// angle, underline, strike-out, character set, output precision, clip
// precision, quality, pitch and family, width.
constexpr const char* kFontPartNames[] = {"face name",  "height",         "weight",         "italic",
                                          "escapement", "orientation",    "angle",          "underline",
                                          "strike-out", "character set",  "output precision", "clip precision",
                                          "quality",    "pitch and family", "width"};
// The fonts whose parts have settings: the stamp's and the annotations'.
constexpr struct {
  std::uint16_t font;
  const char* name;
} kFontsWithParts[] = {{tarnui::kFidStampFont, "Stamp font"}, {tarnui::kFidAnnotationFont, "Annotation font"}};

// The name the settings dictionary gives a setting the model does not
// name: a DEVMODE header field, a font's part; empty when it gives none.
std::string DictionaryName(std::uint16_t id) {
  if (id >= 1 && id <= std::size(kDevmodeFieldNames)) return kDevmodeFieldNames[id - 1];
  for (const auto& f : kFontsWithParts)
    if (id > f.font && id <= f.font + std::size(kFontPartNames))
      return std::string(f.name) + ": " + kFontPartNames[id - f.font - 1];
  return {};
}

// The name the model's own record of the setting gives (its first line);
// empty when the model has none.
std::string ModelName(DddContext* model, std::uint16_t id) {
  std::string out;
  for (int kind : {kSettingRecordKind, kDeviceSettingRecordKind}) {
    WCHAR* name = nullptr;
    if (model && ddd_ReadRecordName(&model->primary, &model->shared, kind, id, 0, &name) == 0 && name) {
      std::u16string text(name);
      text = text.substr(0, text.find_first_of(u"\r\n"));
      out = tarntool::Utf8(text.c_str());
    }
    std::free(name);
    if (!out.empty()) break;
  }
  return out;
}

// The dictionary's row of a setting and the area it is stored in; null
// when the dictionary has none.
const tarndm::FidItemRow* DictionaryRow(std::uint16_t id, std::uint16_t* area) {
  for (const tarndm::FidRangeRow* range = tarndm::dma_RangeTable(); range->rows; ++range) {
    if (id < range->first || id > range->last) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row)
      if (static_cast<std::uint16_t>(row->id) == id) {
        *area = range->area;
        return row;
      }
  }
  return nullptr;
}

// The model's name of another setting stored in the same field (the
// job details' document name 1877 is 1831's field); empty when none.
std::string SharedFieldName(DddContext* model, std::uint16_t id) {
  std::uint16_t area = 0;
  const tarndm::FidItemRow* own = DictionaryRow(id, &area);
  // A bit setting's row is the word it shares with the other bits of that
  // word, each a setting of its own (the picture stamp's transparency is
  // no manual zoom): a bit never takes another setting's name.
  std::uint32_t mask = 0;
  if (!own || tarndm::dma_LookupBitMask(id, &mask)) return {};
  for (const tarndm::FidRangeRow* range = tarndm::dma_RangeTable(); range->rows; ++range) {
    if (range->area != area) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row) {
      const auto other = static_cast<std::uint16_t>(row->id);
      if (other == id || row->offset != own->offset || row->type != own->type || row->size != own->size ||
          tarndm::dma_LookupBitMask(other, &mask))
        continue;
      if (std::string name = ModelName(model, other); !name.empty()) return name;
    }
  }
  return {};
}

// The setting's name as the model gives it: by its own record, by the
// record of the setting whose field it shares, or (for a position on the fed
// sheet the driver derives from a choice) by the choice's name; else the
// driver's own name for it, else that it has none.
std::string SettingName(DddContext* model, std::uint16_t id) {
  if (std::string name = ModelName(model, id); !name.empty()) return name;
  if (std::string name = SharedFieldName(model, id); !name.empty()) return name;
  // The positions on the fed sheet the driver derives from a choice (and
  // the orientation and pages per sheet) are named after that choice.
  static constexpr struct {
    std::uint16_t derived, choice;
  } kDerived[] = {{tarnui::kFidDerivedPunch, tarnui::kFidPunchPosition},
                  {tarnui::kFidDerivedPaper, tarnui::kFidPaperChoice},
                  {tarnui::kFidDerivedStaple, tarnui::kFidStaplePosition}};
  for (const auto& d : kDerived)
    if (id == d.derived)
      if (std::string choice = ModelName(model, d.choice); !choice.empty()) return choice + " position";
  for (const OwnSettingName& own : kOwnSettingNames)
    if (own.id == id) return own.name;
  if (std::string known = DictionaryName(id); !known.empty()) return known;
  return "(no name in the model)";
}

// The settings IDs of one storage area: the dictionary's rows and its bits.
std::vector<std::uint16_t> AreaIds(std::uint16_t area) {
  std::vector<std::uint16_t> ids;
  for (const tarndm::FidRangeRow* range = tarndm::dma_RangeTable(); range->rows; ++range) {
    if (range->area != area) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row)
      ids.push_back(static_cast<std::uint16_t>(row->id));
  }
  std::size_t words = 0;
  const tarndm::BitWordRow* bits = tarndm::dma_BitWords(&words);
  for (std::size_t i = 0; bits && i < words; ++i)
    if (bits[i].area == area)
      for (std::uint16_t b = 0; b < 32; ++b) ids.push_back(static_cast<std::uint16_t>(bits[i].firstId + b));
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// "ID name: value (default: value)" for each setting of the area that differs.
void ReportDifferences(std::ostream& out, DddContext* model, std::uint16_t area, void* devmode, void* printerData,
                       void* defaultDevmode, void* defaultPrinterData) {
  int changed = 0;
  for (std::uint16_t id : AreaIds(area)) {
    // A DEVMODE's bookkeeping (its fields mask, where its device part is
    // stored) is no setting the user chose: the driver's own comparison of
    // settings leaves it out, and so does the report.
    // The resolution is the user's choice (a preset sets it), though the
    // comparison leaves it out with the header's bookkeeping: it is
    // reported by its own field (the combined field 14 would repeat it).
    const bool resolution = id == tarncore::fid::kResolution || id == tarncore::fid::kResolutionY;
    if (area != tarndm::kAreaPrinterData && fid_IsLeftOutOfSettingsEquality(id) && !resolution) continue;
    const Reading now = Read(id, devmode, printerData);
    const Reading before = Read(id, defaultDevmode, defaultPrinterData);
    if (!now.ok || (before.ok && before.value == now.value)) continue;
    out << "  " << id << " " << SettingName(model, id) << ": " << now.text;
    if (before.ok) out << " (default " << before.text << ")";
    out << "\n";
    ++changed;
  }
  if (changed == 0) out << "  (all as the model's defaults)\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (tarntool::AnyAsksForHelp(argc, argv)) return tarntool::PrintHelp(kUsage);
  Options o;
  if (const std::string wrong = ParseArguments(argc, argv, &o); !wrong.empty())
    return tarntool::UsageError(kTool, wrong, kUsage);
  // No file the run writes (the DEVMODE handed back, the pictures) takes
  // the place of the DEVMODE read or of what the run keeps (the settings
  // store, the spool and driver folders, the installed model), and a file
  // the DEVMODE cannot be written to is refused before the sheet opens.
  std::vector<tarntool::UsedFile> outputs{{o.saveDevmodeFile, "--save-devmode"}};
  // A picture of every tab goes into --out as page-N.png.
  // How many there are is known once the sheet is open: every page-N.png
  // already in the folder (any of them may be a link to a file the run
  // keeps) is checked, and the first stands for those not there yet (a
  // folder the run keeps refuses it).
  if (!o.out.empty()) {
    outputs.push_back({o.out + "/" + PictureName(1), "a picture of --out"});
    std::error_code ec;
    for (std::filesystem::directory_iterator it(o.out, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (IsPictureName(name) && name != PictureName(1)) outputs.push_back({it->path().string(), "a picture of --out"});
    }
    outputs.push_back({o.out + "/" + kReportFile, "the report in --out"});
  }
  std::vector<tarntool::UsedFile> used = tarntool::SampleInstallFiles(TARN_MODEL_DIR, TARN_MODULE_DIR);
  used.push_back({o.devmodeFile, "the DEVMODE read (--devmode)"});
  if (const std::string clash = tarntool::OutputClash(outputs, used); !clash.empty())
    return tarntool::UsageError(kTool, clash, kUsage);
  // A picture step may take the same file twice (the later picture is
  // wanted), but never one the run reads or keeps.
  for (const std::string& picture : o.pictureFiles)
    if (const std::string clash = tarntool::OutputClash({{picture, "the picture step's file"}}, used); !clash.empty())
      return tarntool::UsageError(kTool, clash, kUsage);
  if (const std::string failure = o.saveDevmodeFile.empty() ? std::string() : tarntool::CheckWritable(o.saveDevmodeFile);
      !failure.empty())
    return tarntool::Fail(kTool, failure);
  std::vector<std::uint8_t> callerDevmode;
  if (!o.devmodeFile.empty()) {
    std::string failure;
    callerDevmode = tarntool::ReadApplicationDevmode(o.devmodeFile, &failure);
    if (callerDevmode.empty()) return tarntool::Fail(kTool, failure);
  }
  if (!o.out.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.out, ec);
    if (ec) return tarntool::Fail(kTool, "cannot create " + o.out + ": " + ec.message());
  }
  if (const std::string failure = tarntool::InstallSamplePrinter(TARN_MODEL_DIR, TARN_MODULE_DIR); !failure.empty())
    return tarntool::Fail(kTool, failure);
  // The plug-in wired as the loader wires it, with the driver folder as its
  // module folder: it reads the model and the resource file from there.
  core_SetLayout(tarncore::kTarnuiLayout);
  core_CreateLockSlots();
  utl_SetModuleHandle(GetModuleHandleW(nullptr));
  ctx_InstallCoreServices();
  cst_InstallStoreServices();
  const std::u16string moduleDir = std::u16string(tarntool::kSampleDriverDir) + u"\\";
  tarncore::testing::SetModuleDirectory(moduleDir.c_str());
  utl_AcquireResourceFile();
  // The computer's fonts, as a desktop has them: the font substitution
  // dialog and the stamp editors list them.
  tarn_LoadInstalledFonts(nullptr);

  int rc = 0;
  {
    tarntool::OpenedPrinter printer(tarntool::kSamplePrinterNameUtf8);
    const bool document = o.sheet == SheetKind::kDocument;
    const PFNPROPSHEETUI entry = document ? &DrvDocumentPropertySheets : &DrvDevicePropertySheets;
    std::vector<std::uint8_t> defaultsDevmode, defaultsData;
    if (!printer.error().empty()) {
      rc = tarntool::Fail(kTool, printer.error());
    } else if (const std::string failure = printer.BuildDefaults(&defaultsDevmode, &defaultsData); !failure.empty()) {
      rc = tarntool::Fail(kTool, failure);
    }
    if (rc == 0) {
      std::u16string name = printer.name();
      DOCUMENTPROPERTYHEADER docHeader{};
      DEVICEPROPERTYHEADER devHeader{};
      std::vector<std::uint8_t> returned;
      LPARAM lParam = 0;
      if (document) {
        docHeader.cbSize = sizeof docHeader;
        docHeader.hPrinter = printer.handle();
        docHeader.pszPrinterName = name.data();
        // The size of the DEVMODE the plug-in hands back.
        const LONG size = entry(nullptr, reinterpret_cast<LPARAM>(&docHeader));
        returned.assign(size > 0 ? static_cast<std::size_t>(size) : tarndm::kDocumentPartSize, 0);
        docHeader.pdmIn = callerDevmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(callerDevmode.data());
        docHeader.pdmOut = reinterpret_cast<DEVMODEW*>(returned.data());
        docHeader.cbOut = static_cast<DWORD>(returned.size());
        docHeader.fMode = DM_PROMPT | DM_COPY | (callerDevmode.empty() ? 0 : DM_MODIFY);
        lParam = reinterpret_cast<LPARAM>(&docHeader);
      } else {
        devHeader.cbSize = sizeof devHeader;
        devHeader.hPrinter = printer.handle();
        devHeader.pszPrinterName = name.data();
        lParam = reinterpret_cast<LPARAM>(&devHeader);
      }

      std::vector<std::string> pictures;
      bool picturesOk = true;
      // A step that fails ends the run: the steps after it are not played
      // (they would act on what the user never got to see) and the sheet is
      // cancelled, so its settings are not stored. The cancel is pressed
      // once per modal level a failed step may have left open. A step fails
      // for what it did itself: one that opened a dialog is not failed by a
      // step played inside the dialog.
      bool stepFailed = false;
      // The steps whose action is still running: the dialogs they opened
      // are open.
      std::vector<std::string> running;
      std::string leftOpen;  // the step whose dialog the steps left open
      std::string closedBy;  // the step that closed the sheet itself (Escape on it)
      std::size_t stepsPlayed = 0;  // of the user's steps
      // The sheet's own frame, as the first step finds it in front. A
      // dialog with tabs that a step opens is a frame with tabs too: only
      // this one is the sheet.
      HWND sheetFrame = nullptr;
      const auto isTheSheet = [&sheetFrame](HWND window) {
        if (sheetFrame == nullptr && IsSheetFrame(window)) sheetFrame = window;
        return window != nullptr && window == sheetFrame;
      };
      std::vector<UiDriver::Step> steps;
      for (const UiDriver::Step& step : o.steps)
        steps.push_back(UiDriver::Do(step.what, [&stepFailed, &running, &closedBy, &stepsPlayed, &isTheSheet,
                                                 what = step.what, act = step.act](HWND window) {
              if (stepFailed) return true;
              ++stepsPlayed;
              running.push_back(what);
              const bool sheet = isTheSheet(window);
              const bool done = act(window);
              running.pop_back();
              // A sheet that closed hid itself.
              if (sheet && closedBy.empty() && (!IsWindow(window) || !IsWindowVisible(window))) closedBy = what;
              if (!done) stepFailed = true;
              return done;
            }));
      // After the last step the sheet itself must be in front: --apply and
      // --cancel press its buttons, not those of a dialog a step opened.
      steps.push_back(UiDriver::Do("end of the steps", [&](HWND window) {
        if (stepFailed || isTheSheet(window)) return true;
        leftOpen = running.empty() ? std::string("a step") : running.back();
        stepFailed = true;
        return true;
      }));
      if (!o.out.empty())
        steps.push_back(UiDriver::Do("pictures", [&](HWND frame) {
          if (stepFailed) return true;
          picturesOk = PictureTabs(frame, o.out, &pictures);
          return picturesOk;
        }));
      bool closed = false;
      // OK pressed and refused by a page (a value out of range, a ticked
      // option without its text): what the page said, "" when it said nothing.
      bool okRefused = false;
      std::string refusal;
      constexpr int kModalLevels = 4;
      for (int level = 0; level < kModalLevels; ++level)
        steps.push_back(UiDriver::Do(level == 0 ? "close" : "cancel", [&](HWND window) {
          if (closed) return true;
          if (stepFailed) {
            // Escape cancels whatever dialog is innermost, whether or not it
            // has a Cancel button; what it leaves open the next press takes.
            UiDriver::PressKey(VK_ESCAPE).act(window);
            return true;
          }
          closed = true;  // the sheet itself: one press ends it
          const bool apply = o.close == Close::kApply;
          const std::size_t boxesBefore = tarnplat::MessageBoxLog().size();
          if (!UiDriver::Click(apply ? IDOK : IDCANCEL).act(window)) return false;
          // A sheet that took OK hides itself; one still shown refused it and
          // stored nothing. It is cancelled, and the run fails.
          if (apply && IsWindow(window) && IsWindowVisible(window)) {
            okRefused = true;
            const std::vector<tarnplat::MessageBoxCall> boxes = tarnplat::MessageBoxLog();
            for (std::size_t i = boxesBefore; i < boxes.size(); ++i) {
              if (!refusal.empty()) refusal += "; ";
              refusal += tarntool::Utf8(boxes[i].text.c_str());
            }
            stepFailed = true;
            UiDriver::Click(IDCANCEL).act(window);
          }
          return true;
        }));
      UiDriver driver;
      driver.Queue(std::move(steps));
      tarnplat::StartRecordingMessageBoxes();
      DWORD result = 0;
      const LONG answer = CommonPropertySheetUIW(nullptr, entry, lParam, &result);
      const std::vector<std::string> failures = driver.Failures();
      for (const std::string& f : failures)
        std::fprintf(stderr, "%s: step failed: %s%s\n", kTool, Reported(f).c_str(),
                     g_stepFailure.empty() ? "" : (": " + g_stepFailure).c_str());
      if (answer < 0) rc = tarntool::Fail(kTool, "the sheet did not open");
      if (!leftOpen.empty()) {
        rc = tarntool::Fail(kTool, "the dialog that \"" + Reported(leftOpen) +
                                       "\" opened was still open after the last step; end the steps with one "
                                       "that closes it (such as \"key enter\" or \"key escape\")");
      }
      if (okRefused) {
        rc = tarntool::Fail(kTool, refusal.empty() ? std::string("the sheet refused OK and stored nothing")
                                                   : "the sheet refused OK and stored nothing: " + refusal);
      } else if (stepFailed) {
        // What a dialog's own OK stored before (a stamp, a favourite, custom
        // papers) stays: only the sheet's settings are dropped.
        std::fprintf(stderr,
                     "%s: the sheet was cancelled after %s, so its settings were not stored; what a dialog's "
                     "own OK stored before then stays stored\n",
                     kTool, leftOpen.empty() ? "the failed step" : "the steps");
      } else if (driver.Pending() != 0 && answer >= 0 && !closed) {
        // A step may close the sheet as its buttons do (Enter is OK, Escape
        // is Cancel): that is the close asked for when it was the last step
        // and closed the sheet the way --apply or --cancel says.
        const bool confirmed = result == CPSUI_OK;
        const bool asAsked = confirmed == (o.close == Close::kApply);
        const bool last = stepsPlayed == o.steps.size();
        if (closedBy.empty()) {
          rc = tarntool::Fail(kTool, "the sheet closed before every step ran");
        } else if (!asAsked) {
          rc = tarntool::Fail(kTool, "the sheet was closed by \"" + Reported(closedBy) + "\", so " +
                                         (o.close == Close::kApply ? "OK" : "Cancel") + " was not pressed" +
                                         (last ? "" : " and the steps after it did not run") + " (the step pressed " +
                                         (confirmed ? "OK: the settings were stored)" : "Cancel)"));
        } else if (!last) {
          rc = tarntool::Fail(kTool, "the sheet was closed by \"" + Reported(closedBy) + "\" (" +
                                         (confirmed ? "OK" : "Cancel") + "), so the steps after it did not run");
        } else if (!o.out.empty()) {
          rc = tarntool::Fail(kTool, "the sheet was closed by \"" + Reported(closedBy) +
                                         "\" before its tabs were pictured (they are pictured after the last step)");
        }
      }
      if (!failures.empty() || !picturesOk) rc = 1;
      // A step that can be done on no control of its kind is a wrong command.
      if (g_wrongStep) rc = 2;

      std::ostringstream report;
      report << "sheet: " << (document ? "document" : "device") << "\n";
      report << "host answer: " << answer << ", result: " << result << (result == CPSUI_OK ? " (OK)" : "") << "\n";
      const std::vector<tarnplat::MessageBoxCall> boxes = tarnplat::MessageBoxLog();
      report << "message boxes: " << (boxes.empty() ? "none" : std::to_string(boxes.size())) << "\n";
      for (const tarnplat::MessageBoxCall& box : boxes)
        report << "  \"" << tarntool::Utf8(box.caption.c_str()) << "\": " << tarntool::Utf8(box.text.c_str()) << "\n";
      report << "pages: " << pictures.size() << "\n";
      for (const std::string& p : pictures) report << "  " << p << "\n";
      if (document) {
        const bool stored = answer >= 0 && result == CPSUI_OK;
        if (!stored) {
          report << "returned DEVMODE: none\n";
          // The DEVMODE asked for was not handed back: the run did not do
          // what it was asked, whatever closed the sheet.
          if (!o.saveDevmodeFile.empty() && rc == 0)
            rc = tarntool::Fail(kTool, "the sheet handed back no DEVMODE (it was cancelled): " + o.saveDevmodeFile +
                                           " was not written");
        } else {
          // Read as a whole driver DEVMODE with the printer's default
          // settings block: the document part handed back, and the device
          // part stored with it where the DEVMODE names (its own file, the
          // user's key or printer data), as a job printed with it reads it.
          std::vector<std::uint8_t> whole(tarndm::kDriverDevmodeSize, 0);
          std::memcpy(whole.data(), returned.data(), std::min(returned.size(), whole.size()));
          ui_LoadStoredDevicePart(printer.handle(), printer.model(), whole.data(), defaultsData.data(),
                                  whole.data() + tarndm::kDocumentPartSize, nullptr, nullptr);
          report << "returned DEVMODE, settings other than the defaults:\n";
          ReportDifferences(report, printer.model(), tarndm::kAreaDevmode, whole.data(), defaultsData.data(),
                            defaultsDevmode.data(), defaultsData.data());
          report << "its device part, settings other than the defaults:\n";
          ReportDifferences(report, printer.model(), tarndm::kAreaDevicePart, whole.data(), defaultsData.data(),
                            defaultsDevmode.data(), defaultsData.data());
          if (!o.saveDevmodeFile.empty()) {
            const auto* head = reinterpret_cast<const DEVMODEW*>(returned.data());
            const std::size_t bytes = std::min<std::size_t>(returned.size(), head->dmSize + head->dmDriverExtra);
            // Whole or not at all: a later --devmode never reads half of it.
            if (const std::string failure = tarntool::WriteWholeFile(o.saveDevmodeFile, returned.data(), bytes,
                                                                     tarntool::FileReaders::kOwnerOnly);
                !failure.empty())
              rc = tarntool::Fail(kTool, failure);
          }
        }
      } else {
        std::vector<std::uint8_t> data(tarndm::kPrinterDataSize, 0);
        if (!pd_LoadPrinterData(printer.handle(), data.data(), printer.model())) {
          rc = tarntool::Fail(kTool, "cannot read the printer's settings");
        } else {
          report << "printer settings other than the defaults:\n";
          ReportDifferences(report, printer.model(), tarndm::kAreaPrinterData, defaultsDevmode.data(), data.data(),
                            defaultsDevmode.data(), defaultsData.data());
        }
      }
      std::fputs(report.str().c_str(), stdout);
      if (!o.out.empty()) {
        const std::string text = report.str();
        if (const std::string failure = tarntool::WriteWholeFile(o.out + "/" + kReportFile, text.data(), text.size());
            !failure.empty())
          rc = tarntool::Fail(kTool, failure);
      }
    }
  }
  utl_ReleaseResourceFile();
  cst_RemoveStoreServices();
  ctx_RemoveCoreServices();
  core_DeleteLockSlots();
  return rc;
}
