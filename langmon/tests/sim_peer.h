// The printer simulator as the monitor's end-to-end tests run it, and the
// bytes a wrapped USB job is expected to reach it as.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <tarnsim/server.h>

namespace tarnlm::testing {

inline const std::string kUelText("\x1B%-12345X", 9);

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A simulator on a free loopback port, logging into the test's root.
inline std::unique_ptr<tarnsim::Server> StartPrinterSim() {
  tarnsim::ServerOptions options;
  options.logFolder = std::filesystem::path(std::getenv("TARN_ROOT")) / "simlog";
  auto sim = std::make_unique<tarnsim::Server>(options);
  std::string error;
  EXPECT_TRUE(sim->Start(&error)) << error;
  return sim;
}

// A USB job as the printer receives it wrapped: the monitor's header named
// `id`, the job without its own leading UEL, the trailer (with a UEL of its
// own when the job's data did not end in one).
inline std::string WrappedUsbJob(const std::string& id, const std::string& job) {
  const bool endsInUel = job.size() > kUelText.size() && job.compare(job.size() - kUelText.size(), kUelText.size(), kUelText) == 0;
  return kUelText +
         "@PJL USTATUS DEVICE=ON\r\n@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE=ON\r\n"
         "@PJL INFO STATUS\r\n@PJL JOB NAME=\"" +
         id + "\"\r\n" + job.substr(kUelText.size()) + (endsInUel ? "" : kUelText) + "@PJL EOJ NAME=\"" + id +
         "\"\r\n" + kUelText;
}

}  // namespace tarnlm::testing
