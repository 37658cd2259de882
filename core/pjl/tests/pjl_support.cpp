/*
 * Prepares the surroundings in which the job-header tests run and the inputs they feed in. The
 * fixture pins what a header could otherwise take from the machine, such as the time, the user
 * name and the job attributes, and undoes this after each test. Models are compiled from an edited
 * copy of the sample source into a directory the test names, then opened as contexts. Job settings
 * go through the library's own setter into plain buffers, which a context then points to. The
 * clock and the fixed attributes are process-wide state, so tests must not overlap.
 */
#include "pjl_support.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/fixed_job_attributes.h"
#include "tarnplat/winlocale.h"

namespace pjltest {

namespace {
SYSTEMTIME g_now{};
void FixedClock(SYSTEMTIME* t) { *t = g_now; }
}  // namespace

// Puts drive Z: in front and turns slashes round: "/tmp/a" becomes "Z:\tmp\a". Pass an absolute
// path. Bytes are widened one by one, not decoded as UTF-8; the unsigned cast keeps those above
// 0x7F from being sign-extended.
std::u16string WinPath(const std::string& linuxPath) {
  std::u16string w = u"Z:";
  for (char c : linuxPath) w.push_back(c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c)));
  return w;
}

std::string ReadFile(const std::string& path) { return tarn::testing::ReadTextFile(path); }

namespace {
// Copies the sample line by line, leaving out command records on request, from their "record pjl"
// line through "end". With {26, "0x0445001E"} the line of section 26 becomes "section 26
// 0x0445001E". A number the sample lacks is ignored without a message, as sections are replaced
// and never added.
std::string SampleSource(bool keepCommandRecords, const std::map<int, std::string>& sections) {
  std::istringstream in(tarn::testing::SampleModelSource());
  std::string out, line;
  bool inPjl = false;
  while (std::getline(in, line)) {
    if (!keepCommandRecords && line.rfind("record pjl", 0) == 0) inPjl = true;
    if (inPjl) {
      if (line == "end") inPjl = false;
      continue;
    }
    if (line.rfind("section ", 0) == 0) {
      const int k = std::atoi(line.c_str() + 8);
      auto it = sections.find(k);
      if (it != sections.end()) {
        out += "section " + std::to_string(k) + " " + it->second + "\n";
        continue;
      }
    }
    out += line + "\n";
  }
  return out;
}
}  // namespace

std::string SampleVariant(const std::map<int, std::string>& sections, const std::string& extra) {
  return SampleSource(true, sections) + extra;
}

std::string SampleWith(const std::string& records, const std::map<int, std::string>& sections) {
  return SampleSource(false, sections) + records;
}

std::unique_ptr<Model> Model::Shipped() {
  // The default constructor is private, so std::make_unique cannot reach it. The result is never
  // null; callers find a failed open through `ok()` and `errors`.
  std::unique_ptr<Model> m(new Model());
  const std::string path = std::string(TARN_BINARY_DIR) + "/testdata/models/VTQ820D.DDD";
  m->context_ = ddd_OpenContextForFile(WinPath(path).c_str());
  if (m->context_ == nullptr) m->errors = "cannot open " + path;
  return m;
}

Model::Model(const std::string& source, const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string out = dir + "/VTQ820D.DDD";
  // On a compile error the context stays null and `errors` holds the compiler's text.
  if (!tarn::testing::CompileModel(source, out, "", &errors)) return;
  context_ = ddd_OpenContextForFile(WinPath(out).c_str());
}

Model::~Model() {
  if (context_) ddd_CloseContext(context_);
}

void Job::Set(std::uint16_t id, std::uint16_t type, std::uint64_t value) {
  // The width follows from the type: 2 bytes for types 2 and 3, 1 for type 8, otherwise 4. The
  // value's low bytes come first in the slot on a little-endian host, so a short size picks the
  // right ones.
  std::int32_t size = (type == 2 || type == 3) ? 2 : type == 8 ? 1 : 4;
  std::uint8_t slot[8] = {};
  std::memcpy(slot, &value, 8);
  const auto rc = fid_SetValue(id, devmode.data(), printerData.data(), type, size, slot);
  ASSERT_EQ(rc, 0) << "setting " << id;
}

void Job::SetText(std::uint16_t id, const std::u16string& text) {
  // For text the slot holds a pointer to the characters, and the size is in bytes with the NUL: 12
  // characters give 26.
  const WCHAR* p = text.c_str();
  const auto rc = fid_SetValue(id, devmode.data(), printerData.data(), 6,
                               static_cast<std::int32_t>((text.size() + 1) * 2), &p);
  ASSERT_EQ(rc, 0) << "setting " << id;
}

PjlJobContext Job::Context(const WCHAR* documentName) {
  PjlJobContext c;
  c.settings = devmode.data();
  c.printerData = printerData.data();
  c.documentName = documentName;
  c.attributeGroup = 1;
  return c;
}

void SetClock(int year, int month, int day, int hour, int minute, int second) {
  // Clearing first leaves the weekday and milliseconds at 0; the weekday is not worked out from
  // the date.
  g_now = SYSTEMTIME{};
  g_now.wYear = static_cast<WORD>(year);
  g_now.wMonth = static_cast<WORD>(month);
  g_now.wDay = static_cast<WORD>(day);
  g_now.wHour = static_cast<WORD>(hour);
  g_now.wMinute = static_cast<WORD>(minute);
  g_now.wSecond = static_cast<WORD>(second);
  tarnpjl::SetClock(FixedClock);
}

void UseSystemClock() { tarnpjl::SetClock(nullptr); }

namespace {
// The job-attribute library's answers while a test runs: whole headers are
// compared, so they may not be this machine's.
std::optional<tarn::testing::FixedJobAttributes> g_fixedJobAttributes;
}  // namespace

void PjlTest::SetUp() {
  g_fixedJobAttributes.emplace();
  root_ = std::make_unique<tarn::testing::TempRoot>();
  // The scratch directory lies inside the root, so the root must exist first.
  scratch_ = root_->path() + "/scratch";
  std::filesystem::create_directories(scratch_);
  tarncore::testing::SetModuleDirectory((WinPath(TARN_MODULE_DIR) + u"\\").c_str());
  tarnplat::ResetLocaleAndOsSettings();
  // Set after the reset above, so the reset cannot drop it.
  tarnplat::SetUserName(u"alice");
  tarncore::testing::ResetProcessCaches();
  tarnpjl::testing::ResetEncodingMode();
  SetClock(2026, 12, 14, 9, 30, 5);
}

void PjlTest::TearDown() {
  UseSystemClock();
  tarnpjl::SetDriverTempDirectory(nullptr);
  tarncore::testing::SetModuleDirectory(nullptr);
  tarnplat::ResetLocaleAndOsSettings();
  tarncore::testing::ResetProcessCaches();
  tarnpjl::testing::ResetEncodingMode();
  // The root goes only after the settings that may point into it have been put back.
  root_.reset();
  g_fixedJobAttributes.reset();
}

std::string PjlTest::Build(DddContext* model, PjlJobContext* context, int* rc, std::size_t capacity) {
  const int bound = pjl_HeaderBufferSize(model);
  EXPECT_GT(bound, 0);
  // A capacity of 0 means the size the model asks for. The filler is not zero, so the NUL checked
  // below must come from the builder.
  std::vector<char> buffer(capacity ? capacity : static_cast<std::size_t>(bound > 0 ? bound : 1), '\x7f');
  const int n = pjl_BuildJobHeader(model, context, buffer.data(), buffer.size());
  if (rc) *rc = n;
  // A negative result is an error code: it is handed out through `rc`, and the text is empty.
  if (n < 0) return {};
  EXPECT_EQ(buffer[static_cast<std::size_t>(n)], '\0');
  return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace pjltest
