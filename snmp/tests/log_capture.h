// A test's capture of the libraries' log: every level of the root logger and
// of the named loggers goes to a file until the capture ends, so that a test
// can look for what must never be written (communities, pass phrases).
#pragma once

#include <gtest/gtest.h>

#include <tarnsnmp/pmc_log.h>

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace snmptest {

class LogCapture {
 public:
  LogCapture(std::string path, const char* appender_name, std::initializer_list<const char*> loggers = {})
      : path_(std::move(path)), loggers_(loggers) {
    CPmcLogManager* m = pmc_log_manager();
    IPmcLogAppender* file = m->get_appender("file", appender_name);
    IPmcLogFileAppender* f = nullptr;
    file->query_interface(PMC_IID_LOG_FILE_APPENDER, reinterpret_cast<void**>(&f));
    EXPECT_NE(f, nullptr) << "a file appender";
    if (!f) return;
    f->set_file_name(path_.c_str());
    m->root()->add_appender(file);
    m->root()->set_level_mask(PMC_LOG_ALL);
    for (const char* name : loggers_) m->get_logger(name, nullptr)->set_level_mask(PMC_LOG_ALL);
  }
  ~LogCapture() { stop(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Lowers every mask again.
  void stop() {
    CPmcLogManager* m = pmc_log_manager();
    for (const char* name : loggers_) m->get_logger(name, nullptr)->set_level_mask(0);
    m->root()->set_level_mask(0);
  }

  std::string text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string path_;
  std::vector<const char*> loggers_;
};

}  // namespace snmptest
