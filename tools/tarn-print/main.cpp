// tarn-print: prints a document of empty pages through the GDI front into
// the graphics driver, the way an application prints, and leaves the job in
// a file.
//
//   tarn-print [--pages N] [--doc-name TEXT] [--devmode FILE] [--set ID=VALUE]... [--set-text ID=TEXT]...
//              [--save-devmode FILE] [--escapes] [--jpeg FILE] OUTPUT
//
// The sample driver ("Venspar TQ820 d") and its printer ("Office TQ820") are
// installed in the platform's data folder ($TARN_ROOT) first: the compiled
// model files, the resource file and the driver's modules are copied into
// the spooler's driver folder. --set changes a setting (FunctionID, decimal
// or 0x hex) of the device context's DEVMODE after the model's defaults;
// --set-text changes a text setting (UTF-8). --save-devmode also writes the
// DEVMODE handed to CreateDC to a file (its dmSize + dmDriverExtra bytes),
// for a later --devmode.
// --devmode hands CreateDC an application's DEVMODE read from a file
// instead (its own dmSize + dmDriverExtra bytes); the printer's plug-in
// turns it into the driver's. --doc-name (or --doc) names the document.
// The plug-in (libtarnui.so) is installed with the driver, so the document
// events run as they do under GDI.
// --escapes sends the driver the private escapes the UI plug-in sends while
// a document prints: the settings hand-over before and after StartDoc, with
// a PJL header set built from the settings, the page margins at each page
// start and the overlay questions at each page end and at the document end
// (there are no watermarks to draw; stored-job blocks and fax recipients
// are not sent). --jpeg places a JPEG file on every page through the
// pass-through escape, sent in pieces as an application sends it.
// Exit status: 0 printed; 1 a step failed (it is named on stderr); 2 usage.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tarncore/core_base.h"
#include "tarndevmode/printer_data.h"
#include "tarndraw/escape.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/ext_payload.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnpjl/pjl.h"
#include "tarncore/utils.h"
#include "tarndevmode/dc_devmode.h"
#include "tarnmodelctx/core_services.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarntool/sample_install.h"

namespace {

constexpr const char16_t* kPrinterName = tarntool::kSamplePrinterName;
constexpr int kMaxPages = 9999;

struct Options {
  int pages = 1;
  std::u16string document = u"tarn-print";
  std::vector<tarndevmode::DcOverride> overrides;
  bool escapes = false;
  std::string jpeg;
  std::string devmodeFile;
  std::string saveDevmodeFile;
  std::string output;
};

int Usage() {
  std::fputs("usage: tarn-print [--pages N] [--doc-name TEXT] [--devmode FILE] [--set ID=VALUE]... "
             "[--set-text ID=TEXT]... [--save-devmode FILE] [--escapes] [--jpeg FILE] OUTPUT\n",
             stderr);
  return 2;
}

int Failed(const char* what, DWORD error = GetLastError()) {
  std::fprintf(stderr, "tarn-print: %s failed: error %u\n", what, static_cast<unsigned>(error));
  return 1;
}

bool ParseNumber(const char* text, long long low, long long high, long long* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

// "ID=VALUE" as a setting change in the type the data model hands it out in.
bool ParseSetting(const char* text, tarndevmode::DcOverride* out) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return false;
  const std::string id(text, eq);
  long long number = 0;
  long long value = 0;
  if (!ParseNumber(id.c_str(), 1, 0xFFFF, &number) || !ParseNumber(eq + 1, INT32_MIN, UINT32_MAX, &value)) return false;
  if (!tarndevmode::dm_OverrideFor(static_cast<WORD>(number), value, out)) {
    std::fprintf(stderr, "tarn-print: no setting %s\n", id.c_str());
    return false;
  }
  return true;
}

// "ID=TEXT" as a change of a text setting.
bool ParseTextSetting(const char* text, tarndevmode::DcOverride* out) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return false;
  const std::string id(text, eq);
  long long number = 0;
  if (!ParseNumber(id.c_str(), 1, 0xFFFF, &number)) return false;
  if (!tarndevmode::dm_OverrideFor(static_cast<WORD>(number), 0, out) || out->type != tarndm::kTypeString) {
    std::fprintf(stderr, "tarn-print: no text setting %s\n", id.c_str());
    return false;
  }
  out->text = tarn_FromUtf8(eq + 1);
  return true;
}

bool ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long long n = 0;
    if (a == "--pages" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], 1, kMaxPages, &n)) return false;
      o->pages = static_cast<int>(n);
    } else if ((a == "--doc" || a == "--doc-name") && i + 1 < argc) {
      o->document = tarn_FromUtf8(argv[++i]);
    } else if (a == "--set" && i + 1 < argc) {
      tarndevmode::DcOverride change{};
      if (!ParseSetting(argv[++i], &change)) return false;
      o->overrides.push_back(change);
    } else if (a == "--set-text" && i + 1 < argc) {
      tarndevmode::DcOverride change{};
      if (!ParseTextSetting(argv[++i], &change)) return false;
      o->overrides.push_back(change);
    } else if (a == "--save-devmode" && i + 1 < argc) {
      o->saveDevmodeFile = argv[++i];
    } else if (a == "--escapes") {
      o->escapes = true;
    } else if (a == "--devmode" && i + 1 < argc) {
      o->devmodeFile = argv[++i];
    } else if (a == "--jpeg" && i + 1 < argc) {
      o->jpeg = argv[++i];
    } else if (!a.empty() && a[0] != '-' && o->output.empty()) {
      o->output = a;
    } else {
      return false;
    }
  }
  return !o->output.empty();
}

// An application's DEVMODE from a file: no more than the sizes it states,
// and nothing when the file is shorter than they are or than a DEVMODE's
// fixed part.
std::vector<std::uint8_t> ReadDevmodeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < offsetof(DEVMODEW, dmFields)) {
    std::fprintf(stderr, "tarn-print: %s holds no DEVMODE\n", path.c_str());
    return {};
  }
  DEVMODEW head{};
  std::memcpy(&head, bytes.data(), offsetof(DEVMODEW, dmFields));
  const std::size_t stated = static_cast<std::size_t>(head.dmSize) + head.dmDriverExtra;
  if (head.dmSize < offsetof(DEVMODEW, dmFields) || stated > bytes.size()) {
    std::fprintf(stderr, "tarn-print: %s is shorter than the DEVMODE it holds\n", path.c_str());
    return {};
  }
  bytes.resize(std::max(stated, sizeof(DEVMODEW)), 0);
  return bytes;
}

// The device context's DEVMODE: the model's defaults with the changes, built
// by this process's own driver core reading the model from the driver folder.
std::vector<std::uint8_t> BuildDevmode(const Options& o) {
  if (!o.devmodeFile.empty()) return ReadDevmodeFile(o.devmodeFile);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer, nullptr)) return {};
  tarndevmode::DcDevmodeRequest request;
  request.overrides = o.overrides;
  WORD refused = 0;
  std::vector<std::uint8_t> devmode = tarndevmode::dm_BuildCheckedDcDevmode(printer, request, &refused);
  ClosePrinter(printer);
  if (refused != 0) {
    for (const tarndevmode::DcOverride& change : o.overrides)
      if (change.id == refused)
        std::fprintf(stderr, "tarn-print: setting %u cannot be %lld: the printer's model does not offer it\n",
                     static_cast<unsigned>(refused), static_cast<long long>(change.value));
  }
  return devmode;
}

namespace esc = tarndraw::esc;

// The UI plug-in's side of the private escapes, in the order it sends them.
class PluginEscapes {
 public:
  explicit PluginEscapes(HDC dc) : dc_(dc) {}
  ~PluginEscapes() {
    if (model_ != nullptr) ddd_CloseContext(model_);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  PluginEscapes(const PluginEscapes&) = delete;
  PluginEscapes& operator=(const PluginEscapes&) = delete;

  // The escape that failed last (0: none).
  std::uint32_t failed() const { return failed_; }

  // Before StartDoc: the plug-in reads the driver's settings, extension
  // state and stored-job block size, asks whether this is a fax model and
  // hands the settings back.
  bool BeforeStartDoc() {
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer_, nullptr)) return Fail(esc::kStartDocPre);
    model_ = ddd_OpenContext(printer_);
    if (model_ == nullptr) return Fail(esc::kStartDocPre);
    settings_.assign(esc::kSettingsSize, 0);
    extState_.assign(esc::kExtStateImageSize, 0);
    std::uint32_t blobSize = 0, faxModel = 0;
    const std::uint16_t sub = esc::kBlobBSize;
    return Send(esc::kStartDocPre, nullptr, 0) && Send(esc::kGetSettings, nullptr, 0, settings_.data(), settings_.size()) &&
           Send(esc::kGetExtState, nullptr, 0, extState_.data(), extState_.size()) &&
           Send(esc::kGetBlobB, &sub, sizeof sub, &blobSize, sizeof blobSize) &&
           Send(esc::kFaxModel, nullptr, 0, &faxModel, sizeof faxModel) &&
           Send(esc::kSetSettings, settings_.data(), settings_.size());
  }

  // After StartDoc: whether the job started, then the settings batch with
  // the printer's block, the document name and the PJL header set.
  bool AfterStartDoc(const std::u16string& document) {
    std::uint32_t started = 0;
    if (!Send(esc::kJobStartState, nullptr, 0, &started, sizeof started)) return false;
    std::vector<std::uint8_t> printerData(esc::kPrinterDataSize, 0);
    if (pd_LoadPrinterData(printer_, printerData.data(), model_) != 1) return Fail(esc::kSetPrinterData);
    std::u16string name = document.substr(0, esc::kDocumentNameMaxChars);
    name.resize(esc::kDocumentNameMaxChars + 1, u'\0');
    const std::vector<std::uint8_t> record(esc::kAnnotationRecordSize, 0);
    const std::vector<std::uint8_t> destination(esc::kDestinationBlockSize, 0);
    const std::vector<std::uint8_t> set = HeaderSet(printerData, document);
    if (set.empty()) return Fail(esc::kPjlHeaderSet);
    return SendValue(esc::kSettingsBatch, esc::kBatchOpen) && SendValue(esc::kPaperRegion, PaperRegion()) &&
           Send(esc::kDocumentName, name.data(), name.size() * sizeof(char16_t)) &&
           Send(esc::kSetSettings, settings_.data(), settings_.size()) &&
           Send(esc::kSetPrinterData, printerData.data(), printerData.size()) &&
           Send(esc::kSetAnnotationRecord, record.data(), record.size()) &&
           Send(esc::kSetExtState, extState_.data(), extState_.size()) &&
           SendValue(esc::kSkipFormFileWrite, std::uint32_t{0}) && Send(esc::kPjlHeaderSet, set.data(), set.size()) &&
           Send(esc::kDestinationBlock, destination.data(), destination.size()) &&
           SendValue(esc::kSettingsBatch, esc::kBatchClose);
  }

  // At a page start: the page's paper code and margins (none of its own).
  bool PageStart() {
    const std::uint16_t margins[5] = {};
    return Send(esc::kPageMargins, margins, sizeof margins);
  }

  // At a page end (0) or the document end (1): which overlays are due; the
  // brackets are opened and closed around the (empty) drawing.
  bool Overlays(std::uint32_t when) {
    esc::AnnotationPlacement placement{};
    if (!Send(esc::kAnnotationPlacement, &when, sizeof when, &placement, sizeof placement)) return false;
    if (placement.sheetWatermark != 0 || placement.pageWatermark != 0)
      if (!SendValue(esc::kAnnotationBracket, esc::kBracketOpen) || !SendValue(esc::kAnnotationBracket, std::uint32_t{0}))
        return false;
    if (placement.annotations != 0)
      if (!SendValue(esc::kOverlayBracket, std::uint32_t{1}) || !SendValue(esc::kOverlayBracket, std::uint32_t{0}))
        return false;
    return true;
  }

 private:
  bool Send(std::uint32_t code, const void* in, std::size_t inSize, void* out = nullptr, std::size_t outSize = 0) {
    const int answer = ExtEscape(dc_, static_cast<int>(code), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                                 static_cast<int>(outSize), static_cast<LPSTR>(out));
    return answer > 0 || Fail(code);
  }
  template <typename T>
  bool SendValue(std::uint32_t code, T value) {
    return Send(code, &value, sizeof value);
  }
  bool Fail(std::uint32_t code) {
    failed_ = code;
    return false;
  }
  // The region the plug-in decided: letter sizes for a US English user,
  // other sizes for everyone else.
  static std::uint8_t PaperRegion() {
    const char* lang = std::getenv("LANG");
    return lang != nullptr && std::strncmp(lang, "en_US", 5) == 0 ? 1 : 2;
  }
  // One header, built from the settings by the PJL library as the plug-in
  // builds it.
  std::vector<std::uint8_t> HeaderSet(std::vector<std::uint8_t>& printerData, const std::u16string& document) {
    const int stride = pjl_HeaderBufferSize(model_);
    if (stride <= 0) return {};
    PjlJobContext context;
    context.settings = settings_.data();
    context.printerData = printerData.data();
    context.documentName = document.c_str();
    context.printer = printer_;
    std::vector<std::uint8_t> set(pjl_HeaderSetSize(1, static_cast<std::uint32_t>(stride)));
    const int built = pjl_BuildHeaderSet(model_, &context, 1, nullptr, false, nullptr, set.data(), set.size());
    if (built <= 0) return {};
    set.resize(static_cast<std::size_t>(built));
    return set;
  }

  HDC dc_;
  HANDLE printer_ = nullptr;
  DddContext* model_ = nullptr;
  std::vector<std::uint8_t> settings_;
  std::vector<std::uint8_t> extState_;
  std::uint32_t failed_ = 0;
};

// Pieces of a pass-through image as an application sends them.
constexpr std::uint32_t kJpegPieceSize = 2048;
// Where the image's top left corner goes on the page (device pixels).
constexpr std::int16_t kJpegPlace = 300;

// Places the JPEG on the page: the first piece opens a sequence whose id
// the following pieces carry. false when the driver refused a piece.
bool SendJpeg(HDC dc, const std::vector<std::uint8_t>& jpeg, const JpegFrame& frame) {
  // The application switches the driver's extensions on first.
  const std::uint8_t on[tarndraw::kExtControlRecordSize] = {tarndraw::kExtControlRecordSize, 0, 0, 0,
                                                             tarndraw::kExtControlOn, 0, 0, 0};
  if (ExtEscape(dc, static_cast<int>(tarndraw::kEscExtControl), sizeof on, reinterpret_cast<LPCSTR>(on), 0,
                nullptr) != tarndraw::kExtOk)
    return false;
  PassThroughImage image;
  image.imageLength = static_cast<std::uint32_t>(jpeg.size());
  image.sourceWidth = image.destWidth = frame.width;
  image.sourceHeight = image.destHeight = frame.height;
  image.destX = image.destY = kJpegPlace;
  for (std::uint32_t at = 0; at < image.imageLength;) {
    const std::uint32_t length = std::min(kJpegPieceSize, image.imageLength - at);
    const std::vector<std::uint8_t> block = ext_BuildPassThroughPiece(image, at, jpeg.data() + at, length);
    const int answer = ExtEscape(dc, static_cast<int>(tarndraw::kEscExtPassThrough), static_cast<int>(block.size()),
                                 reinterpret_cast<LPCSTR>(block.data()), 0, nullptr);
    if (answer <= 0) return false;
    if (at == 0) image.sequenceId = static_cast<std::uint16_t>(answer);
    at += length;
  }
  return true;
}

// The DEVMODE as an application keeps it: the sizes it states.
bool SaveDevmode(const std::string& path, const std::vector<std::uint8_t>& devmode) {
  DEVMODEW head{};
  std::memcpy(&head, devmode.data(), std::min(devmode.size(), sizeof head));
  const std::size_t stated = std::min<std::size_t>(static_cast<std::size_t>(head.dmSize) + head.dmDriverExtra,
                                                   devmode.size());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(devmode.data()), static_cast<std::streamsize>(stated));
  return out.good();
}

int Print(const Options& o, const std::vector<std::uint8_t>& devmode) {
  std::vector<std::uint8_t> jpeg;
  JpegFrame frame{};
  if (!o.jpeg.empty()) {
    std::ifstream in(o.jpeg, std::ios::binary);
    jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) jpeg.clear();
    if (jpeg.empty() || jpeg.size() > UINT32_MAX ||
        job_JpegFrame(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), &frame) != 0) {
      std::fprintf(stderr, "tarn-print: %s is no JPEG file\n", o.jpeg.c_str());
      return 1;
    }
  }
  HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (dc == nullptr) return Failed("CreateDC");
  PluginEscapes plugin(dc);
  // A failed step ends the document: the job is aborted, nothing half sent.
  auto abandon = [&](bool documentStarted, const std::string& what) {
    const DWORD error = GetLastError();
    if (documentStarted) AbortDoc(dc);
    DeleteDC(dc);
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
      std::fprintf(stderr, "tarn-print: %s: the disk is full (error %u)\n", what.c_str(), static_cast<unsigned>(error));
    else
      std::fprintf(stderr, "tarn-print: %s: error %u\n", what.c_str(), static_cast<unsigned>(error));
    return 1;
  };
  auto escapeFailed = [&](bool documentStarted) {
    char what[40];
    std::snprintf(what, sizeof what, "escape 0x%04X failed", static_cast<unsigned>(plugin.failed()));
    return abandon(documentStarted, what);
  };
  if (o.escapes && !plugin.BeforeStartDoc()) return escapeFailed(false);
  std::error_code ec;
  const std::u16string output = tarn_UnmapPath(std::filesystem::absolute(o.output, ec).string());
  DOCINFOW doc{sizeof(DOCINFOW), o.document.c_str(), output.c_str(), nullptr, 0};
  const int job = StartDocW(dc, &doc);
  if (job <= 0) return abandon(false, "StartDoc failed");
  if (o.escapes && !plugin.AfterStartDoc(o.document)) return escapeFailed(true);
  for (int page = 1; page <= o.pages; ++page) {
    const std::string number = std::to_string(page);
    if (StartPage(dc) <= 0) return abandon(true, "page " + number + " failed");
    if (o.escapes && !plugin.PageStart()) return escapeFailed(true);
    if (!jpeg.empty() && !SendJpeg(dc, jpeg, frame)) return abandon(true, "the JPEG of page " + number + " was refused");
    if (o.escapes && !plugin.Overlays(0)) return escapeFailed(true);
    if (EndPage(dc) <= 0) return abandon(true, "page " + number + " failed");
  }
  if (o.escapes && !plugin.Overlays(esc::kPlacementAtDocumentEnd)) return escapeFailed(true);
  if (EndDoc(dc) <= 0) return abandon(false, "EndDoc failed");
  if (!DeleteDC(dc)) return Failed("DeleteDC");
  std::printf("printed %d page(s) as job %d to %s\n", o.pages, job, o.output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, &options)) return Usage();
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
  const std::vector<std::uint8_t> devmode = BuildDevmode(options);
  int rc = 0;
  if (devmode.empty()) {
    std::fprintf(stderr, "tarn-print: cannot build the device context's DEVMODE (a setting refused?)\n");
    rc = 1;
  } else if (!options.saveDevmodeFile.empty() && !SaveDevmode(options.saveDevmodeFile, devmode)) {
    std::fprintf(stderr, "tarn-print: cannot write %s\n", options.saveDevmodeFile.c_str());
    rc = 1;
  } else {
    rc = Print(options, devmode);
  }
  utl_ReleaseResourceFile();
  ctx_RemoveCoreServices();
  return rc;
}
