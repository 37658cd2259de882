// Test support of the job-ticket tests: the shipped sample model as the
// build compiled it, variants compiled from its source, job settings in
// zeroed buffers, a fixed clock and a fresh platform root.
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

// The sample source with the section lines named in `sections` (by section
// number) replaced and `extra` model-source text appended after its own
// records.
std::string SampleVariant(const std::map<int, std::string>& sections, const std::string& extra = "");

// The sample source with its command records (and any section lines named
// in `sections`) replaced: `records` is model-source text appended in their
// place. For tests that need command records of their own.
std::string SampleWith(const std::string& records, const std::map<int, std::string>& sections = {});

// A compiled model, opened as a context; closed and removed at the end.
class Model {
 public:
  Model(const std::string& source, const std::string& dir);
  ~Model();
  // The shipped sample: VTQ820D.DDD (and its shared file) as the build
  // compiled it from testdata/models/vtq820d.mdl.
  static std::unique_ptr<Model> Shipped();
  DddContext* get() const { return context_; }
  bool ok() const { return context_ != nullptr; }
  std::string errors;

 private:
  Model() = default;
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

}  // namespace pjltest
