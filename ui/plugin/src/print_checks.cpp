// The StartDoc steps that may stop a job before the graphics driver starts:
// the fax library's recipient dialog, the job-type check, the account prompt
// of an outside COM component and the helper program started with the job's
// identity.
#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarncst/cst_apply.h"
#include "tarncst/cst_engine.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_file.h"
#include "tarnplat/com.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"
#include "tarnplat/winuser.h"
#include "tarnui/auth_prompt.h"
#include "tarnui/doc_events.h"
#include "tarnui/print_checks.h"
#include "tarnui/ui_text.h"
#include "plugin_internal.h"

namespace esc = tarndraw::esc;

namespace tarnui {
namespace {

// Decides before printing whether a job may go on: the main steps answer kCheckGoOn or kCheckStop,
// and data supplied by the user or a library is written back into the job's settings. The fax,
// job-type and helper steps find those settings through the document record of the printer handle,
// while the model's rules and the account prompt get them from the caller. The account prompt
// describes its fields to a COM component and stores the answer, or runs the prompt dialog when
// the component is absent.
constexpr std::size_t kPathChars = MAX_PATH + 1;

// The size is in bytes and includes the terminator: "fax" gives (3 + 1) * 2 = 8. The setter takes
// the address of the text pointer, not the text itself.
bool WriteText(std::uint16_t id, void* settings, void* printerData, const std::u16string& text) {
  const char16_t* value = text.c_str();
  return fid_SetValue(id, settings, printerData, tarndm::kTypeString,
                      static_cast<std::int32_t>((text.size() + 1) * sizeof(char16_t)), &value) == tarndm::kDmaOk;
}

bool WriteByte(std::uint16_t id, void* settings, void* printerData, std::uint32_t value) {
  return fid_SetValueTypedV(settings, printerData, id, tarndm::kTypeByte, value) == tarndm::kDmaOk;
}

// Disables the owner window for a scope and enables it again on every way out.
class DisabledWindow {
 public:
  // A null window is accepted, since GetActiveWindow returns null when the calling thread has no
  // active window.
  explicit DisabledWindow(HWND window) : window_(window) {
    if (window_) EnableWindow(window_, FALSE);
  }
  ~DisabledWindow() {
    if (window_) EnableWindow(window_, TRUE);
  }
  // A copy would enable the window when the first of the two ends, while the other scope still
  // relies on it being disabled.
  DisabledWindow(const DisabledWindow&) = delete;
  DisabledWindow& operator=(const DisabledWindow&) = delete;

 private:
  HWND window_;
};

// Unloads the library at the end of the scope, so an entry point taken from it must not be called
// after the holder is gone.
class LibraryHolder {
 public:
  explicit LibraryHolder(HMODULE module) : module_(module) {}
  ~LibraryHolder() {
    if (module_) FreeLibrary(module_);
  }
  LibraryHolder(const LibraryHolder&) = delete;
  LibraryHolder& operator=(const LibraryHolder&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

// The fax phone-book folder made and remembered for the fax library.
bool PreparePhoneBookFolder() {
  WCHAR folder[kPathChars] = {};
  // Only a missing shared documents path fails the step; trouble with the registry value below
  // leaves the result true.
  if (!utl_GetSharedDocumentsPath(kSharedFolderPhoneBooks, folder, kPathChars)) return false;
  uiu_CreateDirectoryPath(folder);
#ifdef TARN_HAVE_REGISTRY
  WCHAR keyName[kPathChars] = {};
  if (LoadStringW(utl_GetResourceModule(), kIdsFaxPhoneBookKey, keyName, static_cast<int>(kPathChars) - 1) > 0) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS) {
      // The value has the setting's fixed size; the path is terminated in it.
      WCHAR value[kPhoneBookValueBytes / sizeof(WCHAR)] = {};
      // A longer path is cut to fit. The full fixed size is written afterwards, so the zero fill
      // above decides what follows the terminator.
      lstrcpynW(value, folder, static_cast<int>(kPhoneBookValueBytes / sizeof(WCHAR)));
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), kPhoneBookValueBytes);
      RegCloseKey(key);
    }
  }
#endif
  return true;
}

// Writes the fax data block to a new temporary file and names it in the
// job's settings.
int StoreFaxData(DocEventRecord* r, const char* block) {
  WCHAR path[kPathChars] = {};
  if (!utl_MakeTempFileName(path, kFaxDataFilePrefix) || path[0] == 0) return kCheckStop;
  // The name goes into the settings before any data is written. If it cannot be stored, nothing
  // would lead to the file, so it is deleted.
  if (!WriteText(kFidFaxDataFile, r->settings, r->printerData, std::u16string(path))) {
    DeleteFileW(path);
    return kCheckStop;
  }
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kCheckStop;
  DWORD written = 0;
  // The caller's block must hold kFaxDataBlockSize bytes, as all of them are written; a short
  // write counts as failure.
  const bool ok = WriteFile(file, block, static_cast<DWORD>(kFaxDataBlockSize), &written, nullptr) &&
                  written == kFaxDataBlockSize;
  CloseHandle(file);
  return ok ? kCheckGoOn : kCheckStop;
}

}  // namespace

// --- the fax library ------------------------------------------------------------

int evt_StartFax(HDC dc, HANDLE printer, const void* startDocInput, DddContext* context) {
  (void)startDocInput;
  (void)context;
  if (!dc) return kCheckStop;
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r) return kCheckGoOn;
  // Only the low byte of the setting holds the job type for this comparison.
  if ((SettingNumber(kFidJobType, r->settings, r->printerData) & 0xFF) != kJobTypeFax) return kCheckGoOn;
  if (SettingNumber(kFidFaxLibraryEnabled, r->settings, r->printerData) == 0) return kCheckGoOn;
  if (!PreparePhoneBookFolder()) return kCheckStop;
  // Declared ahead of the library holder, so on return the library is unloaded first and the
  // window is enabled last. It also covers the check of a document's own recipient file.
  DisabledWindow disabled(GetActiveWindow());

  // A document that brings its recipients along runs no dialog.
  std::u16string oneTime;
  if (ReadSettingText(kFidOneTimeFaxFile, r->settings, r->printerData, &oneTime) && !oneTime.empty())
    return evt_CheckOneTimeFaxFile(oneTime.c_str());

  WCHAR path[kPathChars] = {};
  // From here on, a missing directory, model, library or entry point lets the job go on without
  // the dialog.
  if (!utl_GetModuleDirectory(path, sizeof path) || path[0] == 0 || !r->context) return kCheckGoOn;
  WCHAR* name = nullptr;
  if (ddd_GetDriverFileName(&r->context->primary, kDriverFileFaxLibrary, &name) != kDddOk || !name || !*name) {
    ddd_FreeBuffer(name);
    return kCheckGoOn;
  }
  std::size_t length = 0;
  while (path[length]) ++length;
  // The backslash is added only where a terminator still fits behind it. With MAX_PATH at 260 the
  // buffer holds 261 characters, so a path of 259 still gets one and a path of 260 does not.
  if (length > 0 && path[length - 1] != u'\\' && length + 1 < kPathChars) path[length++] = u'\\';
  // Overwrites the old terminator and writes a new one within the space left; a name too long for
  // it is cut.
  lstrcpynW(path + length, name, static_cast<int>(kPathChars - length));
  ddd_FreeBuffer(name);
  // The path names the driver's directory in full, so the loader does not have to search for the
  // library by its bare name.
  LibraryHolder library(LoadLibraryW(path));
  if (!library.get()) return kCheckGoOn;
  auto start = reinterpret_cast<StartDocFaxFn>(GetProcAddress(library.get(), kStartDocFaxEntry));
  if (!start) return kCheckGoOn;

  std::vector<char> block(kFaxDataBlockSize, 0);
  const int mode = SettingNumber(kFidFaxSendMode, r->settings, r->printerData) ? kFaxModeSend : kFaxModeDefault;
  // Zero from the library stops the job before anything is stored in the settings.
  if (start(utl_GetResourceModule(), GetActiveWindow(), block.data(), mode) == 0) return kCheckStop;
  // Models with the document monitor get the block without its two lines
  // of dialog state.
  if (SettingNumber(tarncore::fid::kMonitorJob, r->settings, r->printerData))
    evt_StripFaxLeadingLines(block.data(), block.size());
  return StoreFaxData(r, block.data());
}

// --- job types that need a user name --------------------------------------------

int evt_CheckJobTypeAllowed(HDC dc, HANDLE printer) {
  if (!dc) return kCheckStop;
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r) return kCheckGoOn;
  const std::uint32_t jobType = SettingNumber(kFidJobType, r->settings, r->printerData) & 0xFF;
  if (!tarncst::JobTypeNeedsText(jobType)) return kCheckGoOn;
  std::u16string user;
  // A name of blanks only is no name, as the job-type dialog's edit holds.
  if (ReadSettingText(tarncst::kFidJobTypeText, r->settings, r->printerData, &user) && !user.empty() &&
      uiu_ValidateTextChars(user.c_str(), tarnui::CharClassLists{}, tarnui::kTextBlankInvalid, 0) != 0)
    return kCheckGoOn;
  // A string that cannot be loaded leaves its buffer empty; the message box still appears and the
  // job still stops.
  WCHAR text[kMessageChars + 1] = {};
  WCHAR caption[kMessageChars + 1] = {};
  LoadStringW(utl_GetResourceModule(), kIdsJobNeedsUserName, text, kMessageChars);
  LoadStringW(utl_GetResourceModule(), kIdsErrorCaption, caption, kMessageChars);
  MessageBoxW(nullptr, text, caption, MB_SYSTEMMODAL);
  return kCheckStop;
}

// --- combinations the model's rules refuse ------------------------------------

int evt_CheckModelRefusals(HANDLE printer, DddContext* context, void* settings, void* printerData) {
  if (!context || !settings || !printerData) return kCheckStop;
  tarndevmode::DmRuleRefusal refusal;
  const int found = dm_FindRefusingRule(printer, context, settings, printerData, &refusal);
  // 1 means that no rule refuses the settings and 2 that the refusal was filled in. Any other
  // answer stops the job too, but with a trace line only, as there is no text to show.
  if (found == 1) return kCheckGoOn;
  if (found != 2) {
    trc_Printf(u"StartDoc: the model's refusing rules could not be read");
    return kCheckStop;
  }
  const std::u16string& text = refusal.text;
  trc_Printf(u"StartDoc: setting %u breaks a rule of the model: %s", static_cast<unsigned>(refusal.setting),
             text.c_str());
  WCHAR caption[kMessageChars + 1] = {};
  LoadStringW(utl_GetResourceModule(), kIdsErrorCaption, caption, kMessageChars);
  MessageBoxW(nullptr, text.c_str(), caption, MB_SYSTEMMODAL | MB_ICONWARNING);
  return kCheckStop;
}

// --- the account prompt ---------------------------------------------------------

char* evt_LoadAnsiString(HMODULE module, UINT id) {
  // Gives null for a missing or empty string as well as for a failed conversion. A returned string
  // belongs to the caller, who releases it with GlobalFree.
  WCHAR text[kMessageChars + 1] = {};
  if (LoadStringW(module, id, text, kMessageChars) <= 0) return nullptr;
  char* out = nullptr;
  int length = 0;
  return uiu_WideToAnsi(text, &out, &length) ? out : nullptr;
}

// The id list ends with 0. One string that cannot be loaded fails the whole list, and the output
// is left as it was.
int evt_BuildCharRangeList(std::string* out, const UINT* ids, bool doubleByte) {
  if (!out || !ids) return 0;
  std::string joined;
  for (const UINT* id = ids; *id; ++id) {
    char* text = evt_LoadAnsiString(utl_GetResourceModule(), *id);
    if (!text) return 0;
    // The comma goes before each string but the first: "a", "b" and "c" become "a,b,c".
    if (!joined.empty()) joined.push_back(',');
    joined += text;
    GlobalFree(text);
  }
  *out = evt_CharRangeListFromText(joined, doubleByte);
  return 1;
}

// Puts the lead-in first, then the single-byte ranges, then the double-byte ones. The output is
// written only after all parts were loaded.
int evt_BuildCharClassText(std::string* out, const UINT* singleByte, const UINT* doubleByte) {
  if (!out) return 0;
  char* lead = evt_LoadAnsiString(utl_GetResourceModule(), kIdsCharClassLeadIn);
  if (!lead) return 0;
  std::string text = lead;
  GlobalFree(lead);
  std::string single, dbcs;
  if (!evt_BuildCharRangeList(&single, singleByte, false) || !evt_BuildCharRangeList(&dbcs, doubleByte, true)) return 0;
  text += single;
  // The separator is needed only between two filled lists; an empty one must not leave a stray
  // comma.
  if (!single.empty() && !dbcs.empty()) text.push_back(',');
  text += dbcs;
  *out = text;
  return 1;
}

// Each part keeps its own terminator and one more ends the list: "ab", "c" and "d" give ab, 0, c,
// 0, d, 0, 0, eight characters. An empty part puts two zeros together, which a reader of such
// lists takes for the end.
std::string evt_JoinThreeStrings(const std::string& a, const std::string& b, const std::string& c) {
  std::string out;
  for (const std::string* s : {&a, &b, &c}) {
    out += *s;
    out.push_back('\0');
  }
  out.push_back('\0');
  return out;
}

// Returns 1 only when exactly kComAnswerEntries values were stored. Values written before a
// failure stay in the settings, so the caller must treat 0 as a partly filled prompt.
int auth_StoreComPromptResult(const char* answer, std::size_t size, void* settings, void* printerData,
                              DddFile* model) {
  // The position in the answer picks the setting, so this order has to match the order in which
  // the component returns its values.
  static constexpr std::uint16_t kTargets[kComAnswerEntries] = {tarncore::fid::kOverrideOwnerText, kFidPromptThird,
                                                                kFidPromptPassword};
  const std::vector<std::string> values = auth_ParseComAnswer(answer, size);
  std::size_t stored = 0;
  for (; stored < values.size(); ++stored) {
    WCHAR* wide = nullptr;
    int count = 0;
    // Leaving the loop keeps the count below the required number, which turns the result to 0.
    if (!uiu_AnsiToWide(values[stored].c_str(), &wide, &count) || !wide) break;
    std::u16string text(wide);
    GlobalFree(wide);
    // Only the value bound for kFidPromptPassword is coded before it is stored, and only on models
    // with this feature.
    if (kTargets[stored] == kFidPromptPassword && utl_HasModelFeature(model, kFeatureScrambledPin)) {
      WCHAR* coded = nullptr;
      if (utl_CodeStoredString(kCodeStore, text.c_str(), &coded) == 1 && coded) text = coded;
      if (coded) GlobalFree(coded);
    }
    if (!WriteText(kTargets[stored], settings, printerData, text)) break;
  }
  return stored == kComAnswerEntries ? 1 : 0;
}

// All texts are loaded before COM is started, so a missing resource can return at once with
// nothing to undo.
int auth_PromptThroughComComponent(HWND owner, void* settings, void* printerData, DddFile* model) {
  // One index runs through the three tables: field 0 takes strings 9263, 9267 and 9270, field 1
  // takes 9264, 9268 and 9271.
  static constexpr UINT kCaptions[3] = {9263, 9264, 9265};
  static constexpr UINT kFirst[3] = {9267, 9268, 9269};
  static constexpr UINT kSecond[3] = {9270, 9271, 9272};
  static constexpr UINT kSingle0[] = {9235, 9220, 9221, 0};
  static constexpr UINT kSingle12[] = {9235, 9220, 0};
  static constexpr UINT kDouble0[] = {9222, 0};
  static constexpr UINT kDouble12[] = {9233, 0};
  std::string captions[3], definitions[3];
  for (int i = 0; i < 3; ++i) {
    char* caption = evt_LoadAnsiString(utl_GetResourceModule(), kCaptions[i]);
    char* first = evt_LoadAnsiString(utl_GetResourceModule(), kFirst[i]);
    char* second = evt_LoadAnsiString(utl_GetResourceModule(), kSecond[i]);
    const bool loaded = caption && first && second;
    std::string classes;
    // The first field has its own character classes; the other two share a set.
    const bool built = loaded && evt_BuildCharClassText(&classes, i == 0 ? kSingle0 : kSingle12,
                                                        i == 0 ? kDouble0 : kDouble12);
    if (built) {
      captions[i] = caption;
      definitions[i] = evt_JoinThreeStrings(classes, first, second);
    }
    // The texts were copied into the strings above, so the loaded ones are released whether or not
    // the field was built.
    for (char* p : {caption, first, second})
      if (p) GlobalFree(p);
    if (!built) return kCheckStop;
  }
  const std::string captionList = evt_JoinThreeStrings(captions[0], captions[1], captions[2]);

  // S_FALSE, for a thread already initialized, is a success too and needs its own CoUninitialize.
  // A failure such as a different threading model must not be balanced, yet COM may still be
  // usable, so the component is tried anyway.
  const HRESULT init = CoInitialize(nullptr);
  void* object = nullptr;
  int result = kCheckStop;
  if (SUCCEEDED(CoCreateInstance(tarncore::kProbeComponentClass, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                 tarncore::kProbeComponentInterface, &object)) &&
      object) {
    auto* prompt = static_cast<IAccountPrompt*>(object);
    // The definitions contain zeros between their parts, so the component gets only a pointer and
    // has to read on to the closing double zero. The fields must be added before the prompt is
    // shown.
    for (int i = 0; i < 3; ++i) prompt->AddField(captions[i].c_str(), definitions[i].c_str());
    // The component fills at most the buffer's size and may leave it
    // unterminated: the answer is read inside these bytes only.
    std::vector<char> answer(kComAnswerSize, 0);
    if (SUCCEEDED(prompt->Prompt(owner, captionList.c_str(), answer.data(), static_cast<int>(answer.size()))) &&
        auth_StoreComPromptResult(answer.data(), answer.size(), settings, printerData, model) == 1)
      result = kCheckGoOn;
    // The object has to be released while COM is still initialized on this thread.
    prompt->Release();
  }
  if (SUCCEEDED(init)) CoUninitialize();
  return result;
}

int auth_PromptAtPrint(HANDLE printer, HDC dc, void* settings, void* printerData, DddContext* context) {
  (void)dc;
  const HWND owner = GetActiveWindow();
  if (!utl_GetResourceModule()) return kCheckStop;
  if (SettingNumber(kFidOwnerOverride, settings, printerData) == 0) return kCheckGoOn;
  // The prompt mode chooses which flag stands for the override; the same flag is set after a
  // component answer and tested before the dialog.
  const std::uint16_t flagId = SettingNumber(kFidAccountPromptMode, settings, printerData) == 0
                                   ? tarncore::fid::kOwnerOverride
                                   : tarncore::fid::kAccountOwnerOverride;
  if (SettingNumber(kFidUseComPrompt, settings, printerData) != 0) {
    int present = 0;
    // A component check that fails stops the job, whereas a component found absent falls through
    // to the dialog below.
    if (!context || utl_CheckComComponent(&context->primary, &present) != 1) return kCheckStop;
    if (present == 1) {
      const int answered = auth_PromptThroughComComponent(owner, settings, printerData, &context->primary);
      if (answered != kCheckGoOn) return answered;
      // The answers are already stored, so the override is switched on and the prompt mode reset
      // to 0; if either cannot be written the job stops.
      if (!WriteByte(flagId, settings, printerData, 1) || !WriteByte(kFidPromptMode, settings, printerData, 0))
        return kCheckStop;
      return kCheckGoOn;
    }
  }
  // Without the component, only a flag of exactly 1 opens the dialog; any other value lets the job
  // go on.
  if (SettingNumber(flagId, settings, printerData) != 1) return kCheckGoOn;
  return auth_RunPromptDialog(printer, owner, settings, printerData, context);
}

// --- the helper program ---------------------------------------------------------

int evt_LaunchHelperProgram(HANDLE printer, HDC dc, DWORD jobId) {
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r || !r->context) return kCheckStop;
  // Both blocks are refreshed before use, since the tray and duplex values for the command line
  // are read from them.
  if (!evt_Escape(dc, esc::kGetSettings, 0, nullptr, esc::kSettingsSize, r->settings)) return kCheckStop;
  if (!pd_LoadPrinterData(printer, r->printerData, r->context)) return kCheckStop;
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  if (!info) return kCheckStop;
  WCHAR printerName[kHelperPrinterNameChars + 1] = {};
  // The name is copied out because the printer information is released on the next line; a printer
  // without a name gives an empty string.
  lstrcpynW(printerName, info->pPrinterName ? info->pPrinterName : u"", kHelperPrinterNameChars + 1);
  GlobalFree(info);
  WCHAR language[kHelperLanguageChars + 1] = {};
  LoadStringW(utl_GetResourceModule(), tarncore::kIdsUiLanguage, language, kHelperLanguageChars + 1);
  // From here on nothing stops the job: a model without the feature, a missing file or a failed
  // start all let it print.
  if (!utl_HasModelFeature(&r->context->primary, kFeatureHelperProgram)) return kCheckGoOn;
  WCHAR* program = utl_GetDriverFilePath(printer, kDriverFileHelperProgram);
  if (!program) return kCheckGoOn;
  if (GetFileAttributesW(program) != INVALID_FILE_ATTRIBUTES) {
    const auto* devmode = reinterpret_cast<const DEVMODEW*>(r->settings);
    // Without manual duplex the helper is told 1, which is DMDUP_SIMPLEX, whatever the DEVMODE
    // says.
    const int duplex = SettingNumber(tarncore::fid::kManualDuplex, r->settings, r->printerData) ? devmode->dmDuplex : 1;
    const int tray = static_cast<int>(SettingNumber(tarncst::kFidInputSource, r->settings, r->printerData));
    // Kept in a string of its own because CreateProcessW may write into the command line buffer.
    std::u16string line = evt_HelperCommandLine(program, jobId, language, tray, printerName, duplex);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is named apart from the command line, so that nothing on
    // the line decides which program runs.
    if (CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      // Closing the handles does not end the helper; it runs on by itself and the job does not
      // wait for it.
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      trc_PrintText(u"evt_LaunchHelperProgram: the helper program did not start\r\n");
    }
  }
  GlobalFree(program);
  return kCheckGoOn;
}

}  // namespace tarnui
