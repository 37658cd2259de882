// Form-store jobs: the first page of the job becomes a form file (where the
// form-file setting names it, its folder made on the way), read back with
// the decoder and by the overlay copier, then printed under the pages of a
// job at another resolution; a folder that cannot be made, a file that
// cannot be opened and the application's "no file" ask what they should.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "form_files.h"
#include "form_job_fixture.h"
#include "tarndraw/draw_strings.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/form_store.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnpxl/pxldump.h"

namespace {

using namespace tarndraw;
using formtest::Bytes;

using formtest::kColourColour;
using formtest::kColourPerPage;
using formtest::kFormOverlay;
using formtest::kFormStore;
using formtest::SharedFormFolder;

// A file's bytes by its Windows path; nothing when it cannot be opened.
Bytes ReadForm(const std::u16string& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  Bytes bytes(GetFileSize(h, nullptr));
  DWORD n = 0;
  if (!bytes.empty() && (!ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n != bytes.size()))
    ADD_FAILURE() << "short read";
  CloseHandle(h);
  return bytes;
}

// A text of the resource file; a missing one fails the test.
std::u16string ResourceText(UINT id) {
  WCHAR text[kMaxErrorText + 1] = {};
  const int n = LoadStringW(utl_GetResourceModule(), id, text, kMaxErrorText + 1);
  EXPECT_GT(n, 0) << id;
  return std::u16string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
}

bool FileThere(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> Names(const std::vector<tarnpxl::Operator>& ops) {
  std::vector<std::string> names;
  for (const tarnpxl::Operator& op : ops) names.push_back(op.name);
  return names;
}

int Count(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// The comment texts of a decoded stream, in order.
std::vector<std::string> Comments(const std::vector<tarnpxl::Operator>& ops) {
  std::vector<std::string> texts;
  for (const tarnpxl::Operator& op : ops)
    if (op.name == "Comment") texts.push_back(op.Find("CommentData")->value.Text());
  return texts;
}

// A form file as the driver writes it: the stream header line and then no
// job framing (no session, no page begin or end) around the page's body.
void ExpectFormFile(const Bytes& form, int resolution) {
  const tarnpxl::Job decoded = tarnpxl::DecodeJob(form);
  EXPECT_TRUE(decoded.Ok()) << tarnpxl::Listing(decoded);
  EXPECT_TRUE(decoded.pjlHeader.empty());
  EXPECT_TRUE(decoded.pjlTrailer.empty());
  const std::vector<std::string> comments = Comments(decoded.operators);
  const std::string reso = std::to_string(resolution);
  ASSERT_GE(comments.size(), 3u);
  EXPECT_EQ(comments[0], "FormResoX=" + reso);
  EXPECT_EQ(comments[1], "FormResoY=" + reso);
  EXPECT_EQ(comments[2], "ColorMode=1");  // a gray page
  const std::vector<std::string> names = Names(decoded.operators);
  for (const char* framing : {"BeginSession", "OpenDataSource", "BeginPage", "EndPage", "CloseDataSource", "EndSession"})
    EXPECT_EQ(Count(names, framing), 0) << framing;
  // The page's drawing, once: only the first page of the job is the form.
  EXPECT_EQ(Count(names, "Rectangle"), 1);
  // The overlay copier takes the whole file.
  FormCopyState job;
  FormCopyResult copied;
  const std::u16string copyName = u"C:\\copy-check.xlf";
  formtest::WriteForm(copyName, form);
  EXPECT_EQ(1, ovl_CopyFormFile(nullptr, copyName.c_str(), job, 0, &copied));
  EXPECT_EQ(copied.bytesWritten, form.size());
  EXPECT_EQ(copied.resolutionX, resolution);
  EXPECT_EQ(copied.resolutionY, resolution);
  EXPECT_EQ(copied.colourMode, kFormColourGray);
}

class FormStoreTest : public formtest::FormJobTest {
 protected:
  void SetUp() override {
    formtest::FormJobTest::SetUp();
    if (pdev_ != nullptr) ddtest::SetSetting(pdev_, fid::kColourMode, kColourPerPage);
  }

  // A page with a gray bar on it.
  bool Page() {
    if (!job_StartPage(&surface_) || job_EnsurePageStarted(pdev_) != 0) return false;
    const Bytes drawing = formtest::FormDrawing();
    if (xl_PutBytes(pdev_, static_cast<std::uint32_t>(drawing.size()), drawing.data()) != 0) return false;
    return job_SendPage(&surface_) == TRUE;
  }
  // A job of `pages` pages; EndDoc's answer.
  bool Job(int pages) {
    EXPECT_TRUE(StartDoc());
    for (int i = 0; i < pages; ++i) EXPECT_TRUE(Page()) << i;
    return job_EndDoc(&surface_, 0) == TRUE;
  }
};

TEST_F(FormStoreTest, AFormStoreJobWritesItsFirstPageToTheFormFile) {
  tarn::testing::MessageBoxRecorder boxes;
  const std::u16string file = SharedFormFolder() + u"letter.xlf";
  SetForm(kFormStore, u"letter", 600);
  ASSERT_TRUE(Job(2));
  // Nothing goes to the printer: the form is the job's output.
  EXPECT_TRUE(Spooled().empty());
  const Bytes form = ReadForm(file);
  ASSERT_FALSE(form.empty());
  if (const char* out = std::getenv("TARN_FORM_STORE_OUT")) formtest::WriteHostFile(out, form);
  ExpectFormFile(form, 600);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// Folders of a drive path are made level by level; the file is named by the
// shortened folder.
TEST_F(FormStoreTest, TheFormFilesFoldersAreMade) {
  SetForm(kFormStore, u"C:\\forms\\2026\\memo", 600);
  std::u16string path;
  ASSERT_EQ(job_FormStorePath(pdev_, &path), FormStoreTarget::kFile);
  EXPECT_EQ(path, u"C:\\forms\\2026\\memo.xlf");
  ASSERT_TRUE(Job(1));
  ExpectFormFile(ReadForm(path), 600);
}

// The form stored at 600 dpi, printed under every page of a 1200 dpi job.
TEST_F(FormStoreTest, AStoredFormIsOverlaidOnA1200Job) {
  SetForm(kFormStore, u"letter", 600);
  ASSERT_TRUE(Job(1));
  Spooled();
  const Bytes form = ReadForm(SharedFormFolder() + u"letter.xlf");
  ASSERT_FALSE(form.empty());

  SetForm(kFormOverlay, u"letter", 1200);
  // Pages written as they come (a colour job): stored pages carry no overlay yet.
  ddtest::SetSetting(pdev_, fid::kColourMode, kColourColour);
  ASSERT_TRUE(Job(3));
  const std::vector<BYTE> bytes = Spooled();
  if (const char* out = std::getenv("TARN_FORM_OVERLAY_OUT")) formtest::WriteHostFile(out, bytes);
  const tarnpxl::Job job = tarnpxl::DecodeJob(bytes);
  ASSERT_TRUE(job.Ok()) << tarnpxl::Listing(job);
  EXPECT_EQ(pdev_->job.formLength, form.size());
  EXPECT_EQ(pdev_->job.formColourMode, kFormColourGray);
  const tarnpxl::StreamDefinition* macro = job.FindStream(kFormStreamName);
  ASSERT_NE(macro, nullptr);
  EXPECT_EQ(job.streams.size(), 1u);
  const std::vector<std::string> comments = Comments(macro->operators);
  ASSERT_GE(comments.size(), 3u);
  EXPECT_EQ(comments[0], "FormResoX=600");
  EXPECT_EQ(Count(Names(macro->operators), "Rectangle"), 1);
  // Every page begin executes the form.
  const std::vector<std::string> names = Names(job.operators);
  int pages = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "BeginPage") continue;
    ++pages;
    ASSERT_LT(i + 3, names.size());
    EXPECT_EQ(names[i + 1], "PushGS");
    EXPECT_EQ(names[i + 2], "ExecStream");
    EXPECT_EQ(job.operators[i + 2].Find("StreamName")->value.Text(), kFormStreamName);
    EXPECT_EQ(names[i + 3], "PopGS");
  }
  EXPECT_EQ(pages, 3);
}

// Where the form goes when it cannot go to its file, and what the job end
// then answers.
TEST_F(FormStoreTest, AFormThatCannotGoToItsFileGoesToTheJobOrFailsTheJob) {
  struct Case {
    const char* name;
    std::u16string setting;
    int answer;           // the scripted answer to the folder question, 0: no question
    bool skipFile;        // the application asked for no form file
    bool endDocOk;
    bool formInJob;       // the spooled job is the form
    const char16_t* noFile;  // a file that must not be there afterwards
  } cases[] = {
      {"folder not made, OK", u"C:\\blocker\\sub\\letter", IDOK, false, true, true, nullptr},
      {"folder not made, Cancel", u"C:\\blocker\\sub\\letter", IDCANCEL, false, false, false, nullptr},
      {"no file asked for", u"C:\\forms\\skipped", 0, true, true, true, u"C:\\forms\\skipped.xlf"},
      {"file cannot be opened", u"C:\\forms\\taken", 0, false, false, false, nullptr},
      {"no form-file setting", u"", 0, false, false, false, nullptr},
  };
  formtest::WriteForm(u"C:\\blocker", Bytes{'x'});  // a file where a folder should be
  ASSERT_TRUE(CreateDirectoryW(u"C:\\forms", nullptr));
  ASSERT_TRUE(CreateDirectoryW(u"C:\\forms\\taken.xlf", nullptr));  // a folder where the file should be
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarn::testing::MessageBoxRecorder boxes;
    if (c.answer != 0) tarnplat::PushMessageBoxAnswer(c.answer);
    SetForm(kFormStore, c.setting, 600);
    EXPECT_TRUE(StartDoc());
    pdev_->jobSettings.skipFormFileWrite = c.skipFile ? 1 : 0;
    EXPECT_TRUE(Page());
    EXPECT_EQ(job_EndDoc(&surface_, 0) == TRUE, c.endDocOk);
    const std::vector<BYTE> spooled = Spooled();
    if (c.formInJob) {
      ExpectFormFile(spooled, 600);
    } else {
      EXPECT_TRUE(spooled.empty());
    }
    const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), c.answer != 0 ? 1u : 0u);
    if (c.answer != 0) {
      EXPECT_EQ(log[0].type, UINT(MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND));
      EXPECT_EQ(log[0].text, ResourceText(kIdsDirectoryNotCreated));
      EXPECT_EQ(log[0].caption, ResourceText(kIdsErrorTitle));
    }
    if (c.noFile != nullptr) {
      EXPECT_FALSE(FileThere(c.noFile));
    }
    EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 0u);
  }
}

// A form file whose writes fail asks the user (OK tries again, Cancel gives
// up); given up, the job end fails and no half form is left behind.
TEST_F(FormStoreTest, AFormFileThatCannotBeWrittenIsRemoved) {
  tarn::testing::MessageBoxRecorder boxes;
  tarnplat::PushMessageBoxAnswers({IDOK, IDCANCEL});
  SetForm(kFormStore, u"C:\\forms\\full", 600);
  ASSERT_TRUE(StartDoc());
  ASSERT_TRUE(Page());
  // The disk fills up after the first bytes of the form: files of this
  // process cannot grow beyond them while the job ends.
  constexpr rlim_t kRoomLeft = 100;
  rlimit before{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &before));
  const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
  rlimit full = before;
  full.rlim_cur = kRoomLeft;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &full));
  const BOOL ended = job_EndDoc(&surface_, 0);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, signalBefore);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(Spooled().empty());
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].type, UINT(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND));
  EXPECT_EQ(log[0].text, ResourceText(kIdsFormFileNotWritten));
  EXPECT_EQ(log[0].caption, ResourceText(kIdsErrorTitle));
  EXPECT_FALSE(FileThere(u"C:\\forms\\full.xlf"));
}

}  // namespace
