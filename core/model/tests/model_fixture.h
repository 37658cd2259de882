// Shared helpers of the model tests: paths of the compiled sample models,
// byte-level copies for damaged variants, and running the model compiler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"

namespace modeltest {

using Bytes = std::vector<std::uint8_t>;

// Linux path -> the Windows-style path the reader takes ("Z:\...").
std::u16string WinPath(const std::string& linuxPath);
std::string SamplePath(const std::string& name);  // in the compiled model folder
// The whole file; a file that cannot be read fails the test, naming why.
Bytes ReadAll(const std::string& path);
void WriteAll(const std::string& path, const Bytes& data);
std::string ToUtf8(const WCHAR* s);
std::uint32_t Le32(const Bytes& b, std::size_t at);
std::uint16_t Le16(const Bytes& b, std::size_t at);
void Put16(Bytes& b, std::size_t at, std::uint16_t v);
void Put32(Bytes& b, std::size_t at, std::uint32_t v);

// A scratch folder removed at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Compiles `source` text into `output` as `tarn-modelc SOURCE -o OUTPUT
// EXTRA-ARGS` does, the source kept as <output>.mdl; answers the exit status
// and the messages. Compile runs the compiler in this process (a table of
// sources costs no tool start per row); CompileByTool runs tarn-modelc
// itself, for the cases that show the program answers as its compiler.
struct CompileResult {
  int status = -1;
  std::string errors;
};
CompileResult Compile(const std::string& source, const std::string& output, const std::string& extraArgs = "");
CompileResult CompileByTool(const std::string& source, const std::string& output, const std::string& extraArgs = "");

// Writes M.DDD in `dir`: setting 8 with one option whose text value is
// `chars` times "A". The compiler refuses texts the reader cannot hand out,
// so the text is compiled as raw bytes of another type and then marked a
// text. Answers the file's path, or "" (with a test failure) when it could
// not be made.
std::string WriteTextValueModel(const ScratchDir& dir, std::size_t chars);

// Resource modules of the sample are looked for in the compiled model folder.
BOOL SampleModuleDirectory(WCHAR* buffer, DWORD sizeBytes);
BOOL EmptyModuleDirectory(WCHAR* buffer, DWORD sizeBytes);

// An opened pair, closed at the end.
class OpenModel {
 public:
  explicit OpenModel(const std::string& linuxPath);
  ~OpenModel();
  WORD rc = 1;
  DddFile primary;
  DddFile shared;
};

// Record of `kind` at `position` (full load); fails the test when absent.
template <typename T>
T* Load(OpenModel& m, int kind, WORD position, int full = 1) {
  DddRecord* r = nullptr;
  WORD rc = ddd_LoadRecord(full, &m.primary, &m.shared, kind, position, &r);
  EXPECT_EQ(rc, kDddOk) << "kind " << kind << " position " << position;
  if (r) {
    EXPECT_EQ(r->type, kind);
  }
  return static_cast<T*>(r);
}

template <typename T>
T* LoadId(OpenModel& m, int kind, WORD id, int full = 1) {
  DddRecord* r = nullptr;
  WORD rc = ddd_LoadRecordAt(full, &m.primary, &m.shared, kind, id, 0, &r);
  EXPECT_EQ(rc, kDddOk) << "kind " << kind << " id " << id;
  return static_cast<T*>(r);
}

// Frees a record at scope end.
struct RecordHolder {
  DddRecord* r = nullptr;
  explicit RecordHolder(DddRecord* rec) : r(rec) {}
  ~RecordHolder() {
    if (r) ddd_FreeRecordOfType(&r, -1);
  }
};

}  // namespace modeltest
