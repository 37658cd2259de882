// libFuzzer target: the input is a form file (anything a user can put where
// the driver reads its overlay form). It is copied as the driver copies it
// into a job: the measuring pass, a plain copy and a rotated, rescaled copy.
// Besides crashes, reads past the input, leaks and undefined behaviour, these
// are findings:
// - the measuring pass and the copy disagree about success or length;
// - the copy writes other than the bytes it reports;
// - a plain copy at an unknown resolution is not the file's first bytes;
// - a copy passes the limit it was given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarncore/trace.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/windows.h"

namespace {

std::vector<std::uint8_t> g_output;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "form_copy_fuzz: %s\n", what);
  std::abort();
}

// The form file, in a folder of the platform's own root under TMPDIR.
const std::u16string& FormPath() {
  static const std::u16string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string root = std::string(tmp != nullptr ? tmp : "/tmp") + "/tarn-form-fuzz";
    setenv("TARN_ROOT", root.c_str(), 1);
    return std::u16string(u"C:\\fuzz.xlf");
  }();
  return path;
}

void WriteInput(const std::uint8_t* data, std::size_t size) {
  HANDLE h = CreateFileW(FormPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Finding("cannot write the form file");
  DWORD n = 0;
  if (size != 0 && (!WriteFile(h, data, static_cast<DWORD>(size), &n, nullptr) || n != size))
    Finding("cannot write the form file");
  CloseHandle(h);
}

FormCopyState Job(std::uint16_t x, std::uint16_t y, bool rotated) {
  FormCopyState s;
  s.jobResolutionX = x;
  s.jobResolutionY = y;
  s.rotated = rotated ? 1 : 0;
  s.pageWidth = 9921;
  s.pageHeight = 14031;
  return s;
}

// One pass without and one with output; they must agree.
void Check(const FormCopyState& job, std::uint64_t limit, const std::uint8_t* data, std::size_t size, bool plain) {
  FormCopyResult measured, copied;
  const int a = ovl_CopyFormFile(nullptr, FormPath().c_str(), job, limit, &measured);
  g_output.clear();
  // The copier hands the PDEV on to the writer only; the stand-in below
  // never looks at it.
  auto* pdev = reinterpret_cast<DriverPdev*>(&g_output);
  const int b = ovl_CopyFormFile(pdev, FormPath().c_str(), job, limit, &copied);
  if (a != b) Finding("measuring pass and copy disagree about success");
  if (a == 1 && measured.bytesWritten != copied.bytesWritten) Finding("measuring pass and copy disagree about length");
  if (copied.bytesWritten != g_output.size()) Finding("the copy wrote other than it reports");
  if (limit != 0 && copied.bytesWritten > limit) Finding("the copy passed its limit");
  if (copied.bytesWritten > size) Finding("the copy wrote more than the file holds");
  if (plain && std::vector<std::uint8_t>(data, data + g_output.size()) != g_output)
    Finding("a plain copy is not the file's first bytes");
}

}  // namespace

// --- stand-ins for the writer and the trace ----------------------------------------------------

int xl_PutBytes(DriverPdev* pdev, std::uint32_t length, const void* bytes) {
  auto* out = reinterpret_cast<std::vector<std::uint8_t>*>(pdev);
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  out->insert(out->end(), p, p + length);
  return 0;
}
bool trc_IsEnabled() { return false; }
bool trc_PrintText(const std::u16string&) { return true; }
namespace tarncore {
std::u16string FormatTyped(const char16_t*, std::span<const FormatArg>) { return {}; }
}  // namespace tarncore

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  WriteInput(data, size);
  Check(Job(0, 0, false), 0, data, size, true);
  Check(Job(1200, 600, false), 0, data, size, false);
  Check(Job(600, 1200, true), 0, data, size, false);
  Check(Job(0, 0, false), size / 2, data, size, true);
  return 0;
}
