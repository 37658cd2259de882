/*
 * Checks the logger from the outside: the layout of a line, level masks, options, lookups by name
 * and file rotation. Apart from the last two, the tests build their own CPmcLogManager; where the
 * text of a line matters, a Capture serves as the appender and keeps what print delivers, while
 * the LogFile tests read back what the real file appender wrote. The last two use the process-wide
 * manager, whose loggers and masks outlive a test, so output switched on there has to be switched
 * off again.
 */
#include <gtest/gtest.h>
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_result.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps its lines in memory. Instances live on a test's stack or in static storage, so destroy
// must not delete them, and a logger that holds one must not print after it has gone.
class Capture : public IPmcLogAppender {
 public:
  explicit Capture(const char* name) : name_(name) {}
  LONG query_interface(const char*, void** out) override {
    *out = nullptr;
    return PMC_E_NOINTERFACE;
  }
  LONG query_interface_2(const char* id, void** out) override { return query_interface(id, out); }
  LONG reserved(void*, void*) override { return PMC_E_NOTSUPPORTED; }
  void destroy() override {}
  const char* get_kind() override { return "capture"; }
  const char* get_name() override { return name_.c_str(); }
  LONG write(const char* line) override {
    lines.push_back(line);
    return result;
  }
  std::vector<std::string> lines;
  LONG result = 0;

 private:
  std::string name_;
};

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class LogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarnsnmp_logXXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/x.log";
  }
  void TearDown() override {
    // The files go first, because rmdir removes only an empty directory; without a rotation there
    // is no .bak, and the failed remove is ignored.
    std::remove(path_.c_str());
    std::remove((path_ + ".bak").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

}  // namespace

TEST(PmcLog, LineLayoutWithAllFields) {
  CPmcLogManager m;
  Capture cap("cap");
  IPmcLogSession* s = m.get_logger("snmp", &cap, nullptr);
  s->set_level_mask(PMC_LOG_ALL);
  s->print(PMC_LOG_ERROR, "value %d", 42);
  ASSERT_EQ(cap.lines.size(), 1u);
  const std::string& line = cap.lines[0];
  // "yyyy/mm/dd hh:mm:ss:mmm" with digits where the pattern has 9.
  const std::string stamp = "9999/99/99 99:99:99:999";
  ASSERT_GE(line.size(), stamp.size());
  for (size_t i = 0; i < stamp.size(); ++i) {
    if (stamp[i] == '9')
      EXPECT_TRUE(line[i] >= '0' && line[i] <= '9') << line;
    else
      EXPECT_EQ(line[i], stamp[i]) << line;
  }
  // The two number columns are copied from the line itself, so this fixes only the separators, the
  // widths and the remaining text; the process number is checked on its own below. The logger name
  // is padded to 16 characters.
  EXPECT_EQ(line.substr(23), ", " + line.substr(25, 8) + ", " + line.substr(35, 8) +
                                 ", snmp            , Error, value 42");
  EXPECT_EQ(line.substr(25, 8), [] {
    char b[16];
    std::snprintf(b, sizeof b, "%8d", static_cast<int>(getpid()));
    return std::string(b);
  }());
  EXPECT_EQ(line.find("value"), 70u);  // 23 + 2 + 8 + 2 + 8 + 2 + 16 + 2 + 7
}

TEST(PmcLog, OptionsBaseTagsAndIndent) {
  CPmcLogManager m;
  Capture cap("cap");
  IPmcLogSession* s = m.get_logger("a-very-long-logger-name", &cap, nullptr);
  s->set_level_mask(PMC_LOG_ERROR);
  s->set_options(0);
  s->print(3, "no tag");
  // Switched-off fields turn into blanks of the same width, so the name still starts at column 45,
  // and it is cut to 16 characters. Level 3 passes the mask but has no tag, and its column is left
  // out altogether instead of being blanked.
  EXPECT_EQ(cap.lines.back(), std::string(23, ' ') + ", " + std::string(8, ' ') + ", " + std::string(8, ' ') +
                                  ", a-very-long-logg, no tag");
  s->print(PMC_LOG_ALL, "all");
  EXPECT_NE(cap.lines.back().find(", All  , all"), std::string::npos);
  s->print(PMC_LOG_WARN, "masked out");
  EXPECT_EQ(cap.lines.size(), 2u);

  s->set_options(PMC_LOG_OPT_PROCESS);
  EXPECT_EQ(s->set_number_base(8), PMC_E_INVALIDARG);
  EXPECT_EQ(s->get_number_base(), 10);
  ASSERT_EQ(s->set_number_base(16), 0);
  s->set_indent(2);
  s->print(PMC_LOG_ERROR, "hex");
  char pid[16];
  std::snprintf(pid, sizeof pid, "%08X", static_cast<unsigned>(getpid()));
  EXPECT_EQ(cap.lines.back().substr(25, 8), pid);
  // Nine spaces follow the comma: one belongs to the separator and eight to the indent of 2, so a
  // step of indent is four characters.
  EXPECT_NE(cap.lines.back().find("Error,         hex"), std::string::npos) << cap.lines.back();

  s->print(PMC_LOG_ERROR, nullptr);
  EXPECT_NE(cap.lines.back().find("(client was about to output null message...)"), std::string::npos);
}

TEST(PmcLog, LongMessagesAreCutAt1024) {
  CPmcLogManager m;
  Capture cap("cap");
  IPmcLogSession* s = m.get_logger("cut", &cap, nullptr);
  s->set_level_mask(PMC_LOG_ALL);
  std::string big(3000, 'm');
  s->print(PMC_LOG_INFO, "%s", big.c_str());
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].size(), PMC_LOG_LINE_MAX);
  s->set_indent(400);  // the indent alone fills the line
  s->print(PMC_LOG_INFO, "%s", "tail");
  // At four characters a step the indent would need 1600, so the cut falls inside it and no
  // message text is left.
  EXPECT_EQ(cap.lines[1].size(), PMC_LOG_LINE_MAX);
  EXPECT_EQ(cap.lines[1].find("tail"), std::string::npos);
}

// The root's mask and options reach loggers that already exist, and one made later starts with
// them and with the root's appender; a change on a single logger doesn't spread to its siblings.
TEST(PmcLog, RootSettingsReachEveryLogger) {
  CPmcLogManager m;
  Capture cap("cap");
  IPmcLogSession* early = m.get_logger("early", nullptr);
  IPmcLogSession* other = m.get_logger("other", nullptr);
  EXPECT_EQ(early->get_level_mask(), 0);
  IPmcLogSession* root = m.get_logger("All", nullptr);
  ASSERT_EQ(root, m.root());
  root->set_level_mask(PMC_LOG_WARN);
  root->set_options(PMC_LOG_OPT_THREAD);
  ASSERT_EQ(root->add_appender(&cap), 0);
  EXPECT_EQ(early->get_level_mask(), PMC_LOG_WARN);
  EXPECT_EQ(other->get_options(), PMC_LOG_OPT_THREAD);
  IPmcLogSession* late = m.get_logger("late", nullptr);
  EXPECT_EQ(late->get_level_mask(), PMC_LOG_WARN);
  EXPECT_EQ(late->get_options(), PMC_LOG_OPT_THREAD);
  late->print(PMC_LOG_WARN, "x");
  EXPECT_EQ(cap.lines.size(), 1u);
  other->set_level_mask(PMC_LOG_ERROR);
  EXPECT_EQ(early->get_level_mask(), PMC_LOG_WARN);
  // The root passes settings on but doesn't print: the call reports an error even though the level
  // is enabled and an appender is attached.
  EXPECT_EQ(root->print(PMC_LOG_WARN, "root"), PMC_E_NOTFOUND);
  root->destroy();  // a no-op on the root
  EXPECT_STREQ(m.get_logger("All", nullptr)->get_name(), "All");
}

TEST(PmcLog, LookupsAndNullObjects) {
  CPmcLogManager m;
  LONG err = 1;
  IPmcLogSession* a = m.get_logger("a", &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(m.get_logger("a", nullptr), a);
  // A null name is answered with a placeholder object whose print returns 0, so callers can go on
  // without testing the pointer; the error comes through err.
  IPmcLogSession* n = m.get_logger(nullptr, &err);
  EXPECT_EQ(err, PMC_E_INVALIDARG);
  EXPECT_STREQ(n->get_name(), "null_session");
  EXPECT_EQ(n->print(PMC_LOG_ERROR, "ignored"), 0);
  EXPECT_EQ(n->get_number_base(), 10);

  EXPECT_NE(m.get_logger_group("All", &err), nullptr);
  EXPECT_EQ(err, 0);
  // Here a failed lookup does give a null pointer, with two codes: PMC_E_FAIL for a name that
  // exists but is no group, PMC_E_NOTFOUND for an unknown one. A null name still gets a
  // placeholder.
  EXPECT_EQ(m.get_logger_group("a", &err), nullptr);
  EXPECT_EQ(err, PMC_E_FAIL);
  EXPECT_EQ(m.get_logger_group("missing", &err), nullptr);
  EXPECT_EQ(err, PMC_E_NOTFOUND);
  IPmcLogSessionGroup* ng = m.get_logger_group(nullptr, &err);
  EXPECT_EQ(err, PMC_E_INVALIDARG);
  ASSERT_NE(ng, nullptr);
  EXPECT_EQ(ng->register_session(a), 0);

  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(a->query_interface("498ac9c9-357d-4fc8-bbbc-db6c55b4f6b0", &p), 0);
  EXPECT_EQ(p, static_cast<void*>(a));
  EXPECT_EQ(a->query_interface("f0ac3333-b055-44e2-b8ce-54050328cd2c", &p), 0);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(a->query_interface("33505B34-837F-4165-9F2F-BC09DA2F5251", &p), PMC_E_NOINTERFACE);  // case matters
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(a->query_interface(nullptr, &p), PMC_E_INVALIDARG);
  EXPECT_EQ(a->reserved(nullptr, nullptr), PMC_E_NOTSUPPORTED);
  EXPECT_EQ(m.root()->query_interface("82521b4d-ab5e-465a-bedc-eadd9aa81f1b", &p), 0);
  EXPECT_NE(p, nullptr);
}

TEST(PmcLog, AppendersByNameAndKind) {
  CPmcLogManager m;
  IPmcLogAppender* f1 = m.get_appender("file", "f");
  IPmcLogAppender* f2 = m.get_appender("file", "f");
  EXPECT_EQ(f1, f2);
  EXPECT_STREQ(f1->get_kind(), "file");
  // Three ways to miss: a name already held by another kind and a null name yield a placeholder of
  // the requested kind, while an unknown kind yields a null pointer, which callers have to test.
  IPmcLogAppender* wrong = m.get_appender("stdout", "f");
  EXPECT_STREQ(wrong->get_kind(), "null_standard");
  EXPECT_EQ(m.get_appender("nosuch", "g"), nullptr);
  EXPECT_STREQ(m.get_appender("file", nullptr)->get_kind(), "null_file");
  LONG err = 1;
  EXPECT_EQ(m.find_appender("f", &err), f1);
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(m.find_appender("none", &err)->get_name(), "null_standard");
  void* p = nullptr;
  EXPECT_EQ(f1->query_interface("3a48a1cd-3415-4b91-8bbf-93dd92529d09", &p), 0);
  IPmcLogAppender* s = m.get_appender("stdout", "s");
  EXPECT_EQ(s->query_interface("3a48a1cd-3415-4b91-8bbf-93dd92529d09", &p), PMC_E_NOINTERFACE);

  // One appender of a name per logger: the first stays.
  Capture c1("dup"), c2("dup");
  IPmcLogSession* l = m.get_logger("l", nullptr);
  l->set_level_mask(PMC_LOG_ALL);
  EXPECT_EQ(l->add_appender(&c1), 0);
  // The second add reports success although nothing is attached, so the return code can't tell
  // whether an appender of that name was already there.
  EXPECT_EQ(l->add_appender(&c2), 0);
  EXPECT_EQ(l->add_appender(nullptr), PMC_E_INVALIDARG);
  l->print(PMC_LOG_INFO, "once");
  EXPECT_EQ(c1.lines.size(), 1u);
  EXPECT_EQ(c2.lines.size(), 0u);
  c1.result = -9;
  EXPECT_EQ(l->print(PMC_LOG_INFO, "fails"), -9);
}

TEST(PmcLog, ResetRestoresDefaults) {
  CPmcLogManager m;
  Capture cap("cap");
  IPmcLogSession* l = m.get_logger("l", &cap, nullptr);
  l->set_level_mask(PMC_LOG_ALL);
  l->set_indent(3);
  l->set_number_base(16);
  void* p = nullptr;
  l->query_interface("f0ac3333-b055-44e2-b8ce-54050328cd2c", &p);
  static_cast<IPmcLogSessionControl*>(p)->reset();
  EXPECT_EQ(l->get_level_mask(), 0);
  EXPECT_EQ(l->get_indent(), 0);
  EXPECT_EQ(l->get_number_base(), 10);
  EXPECT_EQ(l->get_options(), PMC_LOG_OPT_DEFAULT);
  // The mask is raised again so that the level can't be what holds the line back: an empty capture
  // then shows that reset detached the appender.
  l->set_level_mask(PMC_LOG_ALL);
  l->print(PMC_LOG_INFO, "nowhere");
  EXPECT_TRUE(cap.lines.empty());
}

TEST_F(LogFile, RotatesToBakAtTheSizeLimit) {
  CPmcLogManager m;
  IPmcLogAppender* a = m.get_appender("file", "rot");
  void* p = nullptr;
  ASSERT_EQ(a->query_interface("3a48a1cd-3415-4b91-8bbf-93dd92529d09", &p), 0);
  auto* f = static_cast<IPmcLogFileAppender*>(p);
  EXPECT_EQ(f->write("no file name yet"), PMC_E_UNAVAILABLE);
  EXPECT_EQ(f->set_file_name(nullptr), PMC_E_INVALIDARG);
  ASSERT_EQ(f->set_file_name(path_.c_str()), 0);
  EXPECT_TRUE(f->set_max_size(100));
  std::string l60(60, 'a'), l30(30, 'b'), l10(10, 'c'), l99(99, 'd');
  // The size count takes two characters for a line end, though read_file sees just one: 60 + 2
  // gives 62.
  EXPECT_EQ(f->write(l60.c_str()), 0);
  EXPECT_EQ(f->write(l30.c_str()), 0);  // 62 + 32 = 94 fits
  EXPECT_EQ(read_file(path_), l60 + "\n" + l30 + "\n");
  EXPECT_EQ(f->write(l10.c_str()), 0);  // 94 + 12 > 100: rotate first
  EXPECT_EQ(read_file(path_ + ".bak"), l60 + "\n" + l30 + "\n");
  EXPECT_EQ(read_file(path_), l10 + "\n");
  // 99 + 2 = 101 exceeds the limit even in an empty file, so the line is refused and the current
  // file stays as it was.
  EXPECT_EQ(f->write(l99.c_str()), PMC_E_NOVALUE);
  EXPECT_EQ(read_file(path_), l10 + "\n");
}

TEST_F(LogFile, LoggerWritesThroughTheFileFactory) {
  CPmcLogManager m;
  IPmcLogAppender* a = m.get_appender("file", "byname");
  void* p = nullptr;
  a->query_interface("3a48a1cd-3415-4b91-8bbf-93dd92529d09", &p);
  static_cast<IPmcLogFileAppender*>(p)->set_file_name(path_.c_str());
  IPmcLogSession* s = m.get_logger("filelog", a, nullptr);
  s->set_level_mask(PMC_LOG_INFO);
  s->print(PMC_LOG_INFO, "to file %s", "ok");
  s->print(PMC_LOG_DEBUG, "dropped");
  std::string content = read_file(path_);
  EXPECT_NE(content.find("filelog         , Info , to file ok\n"), std::string::npos) << content;
  EXPECT_EQ(content.find("dropped"), std::string::npos);
}

TEST(PmcLog, HoldersShareTheProcessManager) {
  IPmcLogSession* s = pmc_snmp_log().get();
  EXPECT_STREQ(s->get_name(), "snmp");
  EXPECT_EQ(pmc_snmp_log().get(), s);
  EXPECT_EQ(pmc_log_manager()->get_logger("snmp", nullptr), s);
  EXPECT_STREQ(pmc_socket_log().get()->get_name(), "socket");
  LONG err = 5;
  EXPECT_EQ(pmc_get_log_manager(&err), pmc_log_manager());
  EXPECT_EQ(err, 0);
  EXPECT_EQ(s->get_level_mask(), 0);  // the library never switches output on
}

TEST(PmcLog, TraceScopeWritesEnterAndExit) {
  static Capture cap("trace-capture");  // stays attached to the process logger
  IPmcLogSession* s = pmc_socket_log().get();
  ASSERT_EQ(s->add_appender(&cap), 0);
  s->set_level_mask(PMC_LOG_TRACE);
  {
    // The inner block ends the scope's life while tracing is still enabled; the exit line is
    // written at that point, and the mask would drop it after the reset.
    PmcTraceScope scope(pmc_socket_log(), "Test::operation");
    // The trace mask doesn't let an error through: levels are chosen one by one, not as a
    // threshold.
    s->print(PMC_LOG_ERROR, "not traced");
  }
  // Cleared before the assertions, because a failing ASSERT leaves the test at once and tracing
  // would stay on for the whole process.
  s->set_level_mask(0);
  ASSERT_EQ(cap.lines.size(), 2u);
  EXPECT_NE(cap.lines[0].find("socket          , Trace, [Test::operation] enter."), std::string::npos) << cap.lines[0];
  EXPECT_NE(cap.lines[1].find("Trace, [Test::operation] exit."), std::string::npos) << cap.lines[1];
}
