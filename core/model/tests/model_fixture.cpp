/*
 * Turns model source into files, by running the compiler in this process or as a program, and
 * opens the results through the reader. Both ways of compiling write the source beside the output
 * first and answer with the same result type, so a test can swap one for the other. Opening a pair
 * installs the sample folder as the module directory, a setting that belongs to the process and
 * not to the pair. A global test environment sets up a fresh platform root before the first test
 * and drops it after the last.
 */
#include "model_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tarnmodelc/modelc.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/testing/temp_root.h"
#include "tarntool/whole_file.h"

namespace modeltest {

// "/tmp/M.DDD" becomes "Z:\tmp\M.DDD". Bytes are widened one by one without decoding UTF-8, and
// the cast through unsigned char keeps bytes above 0x7F from being sign-extended.
std::u16string WinPath(const std::string& linuxPath) {
  std::u16string out = u"Z:";
  for (char c : linuxPath) out.push_back(c == '/' ? u'\\' : static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string SamplePath(const std::string& name) { return std::string(TARN_MODEL_DIR) + "/" + name; }

Bytes ReadAll(const std::string& path) {
  Bytes bytes;
  // ADD_FAILURE does not stop the test, so the caller goes on with whatever `bytes` holds,
  // possibly nothing.
  if (const std::string failure = tarntool::ReadWholeFile(path, &bytes); !failure.empty()) ADD_FAILURE() << failure;
  return bytes;
}

void WriteAll(const std::string& path, const Bytes& data) {
  // The stream is closed on return, so the reader can open the file right after the call.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

std::string ToUtf8(const WCHAR* s) {
  std::string out;
  // A null text and an empty one both give "", so a test that must tell them apart has to look at
  // the pointer.
  if (!s) return out;
  for (; *s; ++s) {
    char32_t c = *s;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: 0xFF gives C3 BF.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC gives E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// None of these four looks at the size of `b`; the caller makes sure that the two or four bytes at
// `at` exist. The Put functions overwrite in place and do not grow the buffer.
std::uint32_t Le32(const Bytes& b, std::size_t at) { return tarnplat::GetLe32(b.data() + at); }
std::uint16_t Le16(const Bytes& b, std::size_t at) { return tarnplat::GetLe16(b.data() + at); }
void Put16(Bytes& b, std::size_t at, std::uint16_t v) { tarnplat::PutLe16(b.data() + at, v); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { tarnplat::PutLe32(b.data() + at, v); }

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarn-model-XXXXXX";
  // mkdtemp replaces the six X's in the string itself, so `tmpl` names the new folder only after
  // the call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot create a scratch folder");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports trouble there instead of throwing out of a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

namespace {

// The source is kept beside the output as <output>.mdl, so that messages
// name "<output>.mdl:LINE" whichever way the compiler runs.
std::string WriteSource(const std::string& source, const std::string& output) {
  std::string src = output + ".mdl";
  std::ofstream out(src, std::ios::binary | std::ios::trunc);
  out << source;
  return src;
}

// The words of a command line's extra arguments (none of them holds a space).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace

CompileResult Compile(const std::string& source, const std::string& output, const std::string& extraArgs) {
  std::vector<std::string> args = {"tarn-modelc", WriteSource(source, output), "-o", output};
  for (std::string& word : Words(extraArgs)) args.push_back(std::move(word));
  // The pointers lead into the strings of `args`, so all words must be in place before this loop;
  // a later push_back could move them.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* said = nullptr;
  std::size_t saidSize = 0;
  // The buffer and its size are settled only once the stream is flushed or closed, hence the
  // fclose before `said` is read. The buffer then belongs to this function, which frees it.
  std::FILE* err = open_memstream(&said, &saidSize);
  std::FILE* out = std::fopen("/dev/null", "w");
  CompileResult r;
  if (!err || !out) {
    ADD_FAILURE() << "cannot catch the compiler's messages";
  } else {
    r.status = tarnmodelc::Run(static_cast<int>(args.size()), argv.data(), out, err);
  }
  if (out) std::fclose(out);
  if (err) std::fclose(err);
  if (said) r.errors.assign(said, saidSize);
  std::free(said);
  return r;
}

CompileResult CompileByTool(const std::string& source, const std::string& output, const std::string& extraArgs) {
  const std::string src = WriteSource(source, output);
  std::string err = output + ".err";
  // Quotes keep paths with spaces whole, while `extraArgs` stays bare so that the shell splits it
  // into words.
  std::string cmd = std::string("'") + TARN_MODELC + "' '" + src + "' -o '" + output + "' " + extraArgs + " 2> '" + err + "'";
  int st = std::system(cmd.c_str());
  CompileResult r;
  // A tool ended by a signal has no exit status and is reported as -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  const Bytes errors = ReadAll(err);
  r.errors.assign(errors.begin(), errors.end());
  std::filesystem::remove(err);
  return r;
}

std::string WriteTextValueModel(const ScratchDir& dir, std::size_t chars) {
  std::string stored;  // 'A' repeated, then the terminator, every byte complemented
  for (std::size_t i = 0; i < chars; ++i) stored += "BE";
  stored += "FF";
  const std::string src =
      "title \"t\"\nversion \"T:1.0.0\"\nformat 5632\nmodel \"M\"\n"
      "record setting id 8\n  option @o\nend\n"
      "record option @o\n  name \"x\"\n  value raw 9 " + stored + "\nend\n";
  const std::string path = dir.file("M.DDD");
  CompileResult compiled = Compile(src, path);
  EXPECT_EQ(compiled.status, 0) << compiled.errors;
  Bytes b = ReadAll(path);
  // Counted back from the end of the file: 2 bytes of icon ID, chars + 1 bytes of text, then a
  // type byte and a 2-byte length. With 3 characters the type byte is at size - 9. This holds
  // because the option is the last thing in the file.
  std::size_t valueAt = b.size() - 2 - (chars + 1) - 3;  // the value, then the icon ID
  // The size test comes before the bytes are looked at, since in a shorter file `valueAt` would
  // have wrapped around.
  if (compiled.status != 0 || b.size() < chars + 6 || b[valueAt] != 9 || Le16(b, valueAt + 1) != chars + 1) {
    ADD_FAILURE() << "the model with a text value of " << chars << " characters was not written as expected";
    return "";
  }
  b[valueAt] = tarnmodel::kValText;
  WriteAll(path, b);
  return path;
}

static BOOL CopyDir(const std::string& dir, WCHAR* buffer, DWORD sizeBytes) {
  std::u16string w = WinPath(dir) + u"\\";
  // The limit is in bytes and the terminator counts too; a path that does not fit leaves the
  // buffer untouched.
  if ((w.size() + 1) * sizeof(WCHAR) > sizeBytes) return FALSE;
  std::copy(w.begin(), w.end(), buffer);
  buffer[w.size()] = 0;
  return TRUE;
}

BOOL SampleModuleDirectory(WCHAR* buffer, DWORD sizeBytes) { return CopyDir(TARN_MODEL_DIR, buffer, sizeBytes); }

// The call succeeds but names a folder that does not exist, so it is the search for a module in it
// that fails.
BOOL EmptyModuleDirectory(WCHAR* buffer, DWORD sizeBytes) { return CopyDir("/nonexistent-tarn-folder", buffer, sizeBytes); }

OpenModel::OpenModel(const std::string& linuxPath) {
  // Set on each open, which also undoes a provider that an earlier test left behind.
  ddd_SetModuleDirectoryProvider(SampleModuleDirectory);
  rc = ddd_OpenModelFiles(WinPath(linuxPath).c_str(), &primary, &shared);
}

OpenModel::~OpenModel() {
  // After a failed open neither file is loaded and there is nothing to close.
  if (primary.loaded || shared.loaded) ddd_CloseFilePair(&primary, &shared);
}

}  // namespace modeltest

namespace {

// Every test program runs with a fresh platform data directory, so nothing
// the platform keeps (registry, C: drive) comes from or goes to the user's.
class FreshRoot : public ::testing::Environment {
 public:
  void SetUp() override { root_ = std::make_unique<tarn::testing::TempRoot>(); }
  void TearDown() override { root_.reset(); }

 private:
  std::unique_ptr<tarn::testing::TempRoot> root_;
};

// Registered during static initialization, before the tests run. GoogleTest takes ownership of the
// object and deletes it.
const auto* const g_freshRoot = ::testing::AddGlobalTestEnvironment(new FreshRoot);

}  // namespace
