// Test support of the job-ticket tests: models compiled from the sample
// source with command records of the test's own, job settings in zeroed
// buffers, a fixed clock and a fresh platform root.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarnmodelctx/ddd_context.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/testing/temp_root.h"

namespace pjltest {

std::u16string WinPath(const std::string& linuxPath);
std::string ReadFile(const std::string& path);

// The sample source with its command records (and any section lines named
// in `sections`, by section number) replaced: `records` is model-source
// text appended in their place.
std::string SampleWith(const std::string& records, const std::map<int, std::string>& sections = {});

// A compiled model, opened as a context; closed and removed at the end.
class Model {
 public:
  Model(const std::string& source, const std::string& dir);
  ~Model();
  DddContext* get() const { return context_; }
  bool ok() const { return context_ != nullptr; }
  std::string errors;

 private:
  DddContext* context_ = nullptr;
};

// Job settings: a zeroed DriverDevmode and PrinterData.
struct Job {
  std::vector<std::uint8_t> devmode = std::vector<std::uint8_t>(5896);
  std::vector<std::uint8_t> printerData = std::vector<std::uint8_t>(6148);
  void Set(std::uint16_t id, std::uint16_t type, std::uint64_t value);
  void SetText(std::uint16_t id, const std::u16string& text);
  PjlJobContext Context(const WCHAR* documentName = nullptr);
};

// Fixed local time for the header's clock.
void SetClock(int year, int month, int day, int hour, int minute, int second);
void UseSystemClock();

// Base of the tests: a fresh root, the module directory of the build, the
// fixed clock at 2026-12-14 09:30:05, user "alice", UTF-8 mode.
class PjlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Build(DddContext* model, PjlJobContext* context, int* rc = nullptr, std::size_t capacity = 0);
  std::unique_ptr<tarn::testing::TempRoot> root_;
  std::string scratch_;
};

// The sample's command records used by most header tests.
extern const char* const kTestRecords;

}  // namespace pjltest
