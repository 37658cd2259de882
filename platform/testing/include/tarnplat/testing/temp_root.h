// A fresh, empty platform data directory for one test.
//
//   tarn::testing::TempRoot root;   // TARN_ROOT now names an empty folder
//   ...                             // registry, C: drive, temp files live there
//   // destroyed: the folder is removed and TARN_ROOT restored
//
// Use it as a member of a test fixture or at the top of a test. The platform's
// cached root and registry connection are dropped on both ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tarnplat/tarnplat.h"

namespace tarn::testing {

class TempRoot {
 public:
  TempRoot() {
    if (const char* old = std::getenv("TARN_ROOT")) saved_ = std::string(old);
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarn-root-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a temporary root");
    path_ = tmpl;
    setenv("TARN_ROOT", path_.c_str(), 1);
    tarn_ResetPlatform();
  }
  ~TempRoot() {
    tarn_ResetPlatform();
    if (saved_)
      setenv("TARN_ROOT", saved_->c_str(), 1);
    else
      unsetenv("TARN_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    tarn_ResetPlatform();
  }
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  // The Linux path of the root folder.
  const std::string& path() const { return path_; }
  // The Linux path of the C: drive (not created until something needs it).
  std::string drive_c() const { return path_ + "/drive_c"; }

 private:
  std::string path_;
  std::optional<std::string> saved_;
};

}  // namespace tarn::testing
