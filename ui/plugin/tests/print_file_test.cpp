// Stored print files sent again: the scan of a file's header and tail, the
// job's bytes in full for both trailer rules, the stored file's path, and
// failures that abort the job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnui/print_file.h"

namespace {

namespace fid = tarndraw::fid;
using Bytes = std::vector<BYTE>;

const std::string kUel = "\x1B%-12345X";

// The sample's feature word 0 (with the job-information trailer, 0x40000)
// and the same word without it.
constexpr const char* kSampleWord0 = "section 26 0x0045001E";
constexpr const char* kNoJobInfoWord0 = "section 26 0x0041001E";

Bytes Of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Page data as a driver writes it: binary, NUL bytes and header-like text
// included, which the scan must not take for lines of its own.
std::string PageData() {
  std::string d = "\x1B%-12345X@PJL COMMENT inside\n@PL> not a header\n";
  for (int i = 0; i < 1500; ++i) d.push_back(static_cast<char>(i * 37 % 256));
  return d;
}

// The job's header carries the time it was built: the submitted job and the
// expected header must read one clock, or a second passing between them
// makes them differ.
void FixedClock(SYSTEMTIME* local) {
  *local = SYSTEMTIME{};
  local->wYear = 2026;
  local->wMonth = 12;
  local->wDay = 15;
  local->wHour = 9;
  local->wMinute = 30;
}

class PrintFileTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    tarnpjl::SetClock(FixedClock);
    tarn_SetWritePrinterFault("");
    ASSERT_NO_FATAL_FAILURE(Use(tarn::testing::kSamplePrinterName, printer_));
  }
  void TearDown() override {
    tarnpjl::SetClock(nullptr);
    tarn_SetWritePrinterFault(nullptr);
    if (context_) ddd_CloseContext(context_);
    if (variant_) ClosePrinter(variant_);
    SamplePrinterTest::TearDown();
  }
  void Use(const char16_t* name, HANDLE printer) {
    if (context_) ddd_CloseContext(context_);
    name_ = name;
    queue_ = printer;
    context_ = ddd_OpenContext(printer);
    ASSERT_NE(context_, nullptr);
    devmode_.assign(tarndm::kDriverDevmodeSize, 0);
    printerData_.assign(tarndm::kPrinterDataSize, 0);
    ASSERT_TRUE(fid_BuildDefaults(context_, devmode_.data(), printerData_.data(), name));
    ASSERT_TRUE(pd_LoadPrinterData(printer, printerData_.data(), context_));
  }
  void UseVariantWithout0x40000() {
    ASSERT_TRUE(AddVariant(u"Plain trailer printer", kSampleWord0, kNoJobInfoWord0));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Plain trailer printer"), &variant_, &defaults));
    ASSERT_NO_FATAL_FAILURE(Use(u"Plain trailer printer", variant_));
  }
  void SetText(std::uint16_t id, const char16_t* text) {
    const WCHAR* p = text;
    ASSERT_EQ(fid_SetValue(id, devmode_.data(), printerData_.data(), 6,
                           static_cast<std::int32_t>((std::char_traits<char16_t>::length(text) + 1) * 2), &p),
              tarndm::kDmaOk)
        << id;
  }
  std::u16string Write(const std::string& bytes, const char16_t* path = u"C:\\forms\\stored.xlf") {
    std::string host;
    EXPECT_TRUE(tarn_MapPath(path, host));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  int Submit(const std::u16string& path) {
    return evt_SubmitPrintFile(context_, devmode_.data(), printerData_.data(), path.c_str(), name_.c_str(),
                               u"FILE:");
  }
  // The only job of the queue, with its state.
  Bytes OnlyJob(tarnplat::SpoolJob* job = nullptr) {
    const auto ids = tarnplat::SpoolJobIds(name_.c_str());
    EXPECT_EQ(ids.size(), 1u);
    if (ids.size() != 1) return {};
    tarnplat::SpoolJob record;
    EXPECT_TRUE(tarnplat::ReadSpoolJob(ids[0], &record));
    if (job) *job = record;
    return tarnplat::SpoolJobBytes(ids[0]);
  }
  // What a fresh header of these settings is: a stored file sent again, one
  // page a side, no poster or booklet.
  Bytes ExpectedHeader() {
    Bytes settings = devmode_;
    for (auto [id, value] :
         {std::pair{fid::kPrintFileJob, 1u}, std::pair{fid::kLayout, 0u}, std::pair{fid::kPagesPerSheet, 1u}}) {
      std::uint16_t type = 0;
      std::int32_t size = 0;
      tarncore::FidValueHolder holder;
      EXPECT_EQ(fid_GetValue(id, settings.data(), printerData_.data(), &type, &size, &holder), tarndm::kDmaOk);
      EXPECT_EQ(fid_SetValueTypedV(settings.data(), printerData_.data(), id, type, value), tarndm::kDmaOk);
    }
    PjlJobContext context;
    context.settings = settings.data();
    context.printerData = printerData_.data();
    context.printer = queue_;
    std::vector<char> out(static_cast<std::size_t>(pjl_HeaderBufferSize(context_)));
    const int n = pjl_BuildJobHeader(context_, &context, out.data(), out.size());
    EXPECT_GT(n, 0);
    return Bytes(out.begin(), out.begin() + std::max(n, 0));
  }
  Bytes StandardTrailer() {
    std::vector<char> out(static_cast<std::size_t>(pjl_TrailerSize(context_)) + 1);
    const int n = pjl_BuildTrailer(context_, out.data(), out.size());
    EXPECT_GT(n, 0);
    return Bytes(out.begin(), out.begin() + std::max(n, 0));
  }

  std::u16string name_;
  HANDLE queue_ = nullptr;
  HANDLE variant_ = nullptr;
  DddContext* context_ = nullptr;
  Bytes devmode_, printerData_;
};

// A stored file: its own header, the page data, and a tail with the job
// information after its last universal exit.
struct StoredFile {
  std::string header = kUel + "@PJL SET OLDHEADER=1\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
  std::string data = PageData();
  std::string tail = kUel + "@PJL COMMENT QVJOBINFO BEGIN\n@PJL COMMENT QVJOBINFO END\n@PJL EOJ\n";
  std::string All() const { return header + data + tail; }
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(PrintFileTest, JobInformationFileIsCopiedToItsEndOnAModelThatWantsIt) {
  const StoredFile f;
  ASSERT_EQ(Submit(Write(f.All())), tarnui::kSubmitSent);
  tarnplat::SpoolJob job;
  const Bytes bytes = OnlyJob(&job);
  EXPECT_EQ(job.state, tarnplat::SpoolJob::State::kComplete);
  EXPECT_EQ(job.document, u"stored.xlf");
  EXPECT_EQ(bytes, Join({ExpectedHeader(), Of(f.data + f.tail)}));
}

TEST_F(PrintFileTest, WithoutTheFeatureTheFileIsCutAtItsLastExitAndGetsTheStandardTrailer) {
  ASSERT_NO_FATAL_FAILURE(UseVariantWithout0x40000());
  const StoredFile f;
  ASSERT_EQ(Submit(Write(f.All())), tarnui::kSubmitSent);
  EXPECT_EQ(OnlyJob(), Join({ExpectedHeader(), Of(f.data), StandardTrailer()}));
}

TEST_F(PrintFileTest, AFileWithoutJobInformationGetsTheJobInformationTrailer) {
  StoredFile f;
  f.tail = kUel + "@PJL EOJ\n";
  ASSERT_EQ(Submit(Write(f.All())), tarnui::kSubmitSent);
  const Bytes bytes = OnlyJob();
  const Bytes head = Join({ExpectedHeader(), Of(f.data)});
  ASSERT_GT(bytes.size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
  const std::string trailer(bytes.begin() + static_cast<std::ptrdiff_t>(head.size()), bytes.end());
  EXPECT_EQ(trailer.rfind(kUel, 0), 0u);  // the exit first
  EXPECT_NE(trailer.find("1.8.2"), std::string::npos);
  EXPECT_NE(trailer.find("QVJOBINFO END"), std::string::npos);
  std::vector<char> eoj(static_cast<std::size_t>(pjl_EojLineSize(context_)) + 1);
  const int n = pjl_BuildEojLine(context_, eoj.data(), eoj.size());
  ASSERT_GT(n, 0);
  EXPECT_EQ(trailer.substr(trailer.size() - static_cast<std::size_t>(n)), std::string(eoj.data(), n));
}

TEST_F(PrintFileTest, ScanFindsHeaderEndLastExitAndKind) {
  const std::string longLine(1024, 'a');
  struct Case {
    const char* what;
    std::string file;
    int result;
    std::size_t start, end;  // data start and end when found
    int kind;
  } cases[] = {
      {"overlay header", "@PL> FORM\nDATA" + kUel + "x", 1, 10, 14, tarnui::kFormFileOverlay},
      {"language header", kUel + "@PJL\n@PJL ENTER LANGUAGE=PCLXL\nDATA" + kUel, 1, 40, 44,
       tarnui::kFormFileLanguage},
      // A line is taken from its start: an exit before the command hides it.
      {"exit before the language line", kUel + "@PJL ENTER LANGUAGE=PCLXL\nDATA" + kUel, 0, 0, 0, 0},
      {"job information after the exit", "@PL>\nD" + kUel + "\n@PJL COMMENT QVJOBINFO END\n", 1, 5, 6,
       tarnui::kFormFileJobInfo},
      {"job information before the exit", "@PL>\nD\n@PJL COMMENT QVJOBINFO END\n" + kUel, 1, 5, 34,
       tarnui::kFormFileOverlay},
      {"1024-byte line and CR LF", longLine + "\r\n@PL>\nD" + kUel, 1, 1031, 1032, tarnui::kFormFileOverlay},
      {"1025-byte line", longLine + "a\n@PL>\nD" + kUel, 0, 0, 0, 0},
      {"no header line", "@PJL SET X=1\nDATA" + kUel, 0, 0, 0, 0},
      {"no exit", "@PL>\nDATA\n", 0, 0, 0, 0},
      {"NUL after the last exit", "@PL>\nD" + kUel + std::string("\0x", 2), 0, 0, 0, 0},
      {"exit only in the header", kUel + "@PJL\n@PJL ENTER LANGUAGE=PCLXL\nDATA", 0, 0, 0, 0},
      {"exit beyond the last kilobyte", "@PL>\nD" + kUel + std::string(1100, 'z'), 0, 0, 0, 0},
      {"empty file", "", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto path = Write(c.file, u"C:\\forms\\scan.xlf");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
    std::uint64_t size = 0, start = 0, end = 0;
    int kind = -1;
    EXPECT_EQ(evt_ScanPrintFile(file, &size, &start, &end, &kind), c.result) << c.what;
    if (c.result) {
      EXPECT_EQ(size, c.file.size()) << c.what;
      EXPECT_EQ(start, c.start) << c.what;
      EXPECT_EQ(end, c.end) << c.what;
      EXPECT_EQ(kind, c.kind) << c.what;
    }
    CloseHandle(file);
  }
}

TEST_F(PrintFileTest, FailuresAbortTheJob) {
  const StoredFile f;
  const auto path = Write(f.All());
  // A missing file starts no job.
  EXPECT_EQ(Submit(u"C:\\forms\\none.xlf"), tarnui::kSubmitNoFile);
  EXPECT_TRUE(tarnplat::SpoolJobIds(name_.c_str()).empty());
  // A write the spooler takes only in part (the header, then a piece of the
  // data), or refuses, ends the job.
  // The jobs' records stay in the spool folder: each attempt must have
  // started a job and aborted it.
  auto states = [&] {
    std::vector<tarnplat::SpoolJob::State> out;
    for (DWORD id : tarnplat::SpoolJobIds(name_.c_str())) {
      tarnplat::SpoolJob job;
      EXPECT_TRUE(tarnplat::ReadSpoolJob(id, &job));
      out.push_back(job.state);
    }
    return out;
  };
  std::size_t attempts = 0;
  for (const char* fault : {"1:short:10", "2:short:100", "3:fail", "2:short:0"}) {
    ASSERT_TRUE(tarn_SetWritePrinterFault(fault)) << fault;
    EXPECT_EQ(Submit(path), tarnui::kSubmitFailed) << fault;
    ++attempts;
    const auto s = states();
    ASSERT_EQ(s.size(), attempts) << fault;
    EXPECT_EQ(s.back(), tarnplat::SpoolJob::State::kAborted) << fault;
  }
  tarn_SetWritePrinterFault("");
  // A file that cannot be used is not sent.
  EXPECT_EQ(Submit(Write("no header at all\n")), tarnui::kSubmitFailed);
  const auto s = states();
  ASSERT_EQ(s.size(), attempts + 1);
  EXPECT_EQ(s.back(), tarnplat::SpoolJob::State::kAborted);
}

TEST_F(PrintFileTest, StoredFilePathTakesOnlyAPlainName) {
  struct Case {
    const char16_t* folder;
    const char16_t* name;
    const char16_t* path;  // null: refused
  } cases[] = {
      {u"C:\\forms", u"logo", u"C:\\forms\\logo.xlf"},
      {u"C:\\forms\\", u"LOGO1234", u"C:\\forms\\LOGO1234.xlf"},
      {u"C:\\forms", u"", nullptr},
      {u"C:\\forms", u"..", nullptr},
      {u"C:\\forms", u"..\\x", nullptr},
      {u"C:\\forms", u"a/b", nullptr},
      {u"C:\\forms", u"C:x", nullptr},
      {u"C:\\forms", u"a*", nullptr},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(SetText(fid::kFormFile, c.folder));
    ASSERT_NO_FATAL_FAILURE(SetText(tarnui::kFidSubmitFileName, c.name));
    std::u16string path = u"unchanged";
    EXPECT_EQ(evt_BuildStoredFilePath(devmode_.data(), printerData_.data(), &path), c.path != nullptr)
        << tarn_ToUtf8(c.name);
    EXPECT_EQ(path, c.path ? std::u16string(c.path) : std::u16string()) << tarn_ToUtf8(c.name);
  }
}

}  // namespace
