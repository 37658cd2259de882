// The output stream: buffering, spooler pieces, failing and short sends,
// extra RAW jobs, file output and folder creation.
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "stream_fixture.h"
#include "retry_answers.h"
#include "tarndraw/draw_strings.h"

using namespace tarndraw;
using namespace tarndraw::testing;

namespace {

using Bytes = std::vector<BYTE>;

// Takes pointers because a braced list of vectors would copy each one. The parts are joined in the
// order given, so with a 10-byte and a 30-byte part the result is 40 bytes with the 10 first.
Bytes Concat(std::initializer_list<const Bytes*> parts) {
  Bytes all;
  for (const Bytes* p : parts) all.insert(all.end(), p->begin(), p->end());
  return all;
}

class StreamTest : public StreamFixture {};

// One row of writes on a fresh stream. The buffer holds 2048 bytes, and a write that does not fit
// beside what is already there flushes that first and is then sent directly, even if it would fit
// the emptied buffer. For {100, 2000}, 100 + 2000 is over 2048, so the calls are 100 and 2000 and
// nothing stays buffered.
struct BufferCase {
  const char* label;
  std::vector<size_t> writes;        // lengths written in turn
  std::vector<DWORD> callsBefore;    // WritePrinter calls before the close
  std::uint32_t fill;                // bytes left in the buffer
};

TEST_F(StreamTest, SmallWritesAreBufferedAndLargeOnesGoStraightThrough) {
  const BufferCase cases[] = {
      {"2048 bytes fit the empty buffer", {2048}, {}, 2048},
      {"2049 bytes are sent directly", {2049}, {2049}, 0},
      {"a zero-length write touches nothing", {0}, {}, 0},
      {"what is buffered goes first", {100, 2000}, {100, 2000}, 0},
      {"small writes fill the buffer exactly", {1000, 1048}, {}, 2048},
      {"one byte past a full buffer flushes it", {2048, 1}, {2048, 1}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NewJob();  // each case has its own job
    Bytes expected;
    unsigned seed = 1;
    for (size_t n : c.writes) {
      // Each write gets its own seed, so bytes sent in the wrong order or twice would show in the
      // comparison at the end of the case.
      Bytes b = Pattern(n, seed++);
      EXPECT_EQ(std::int32_t(n), spl_Write(stream_, static_cast<std::uint32_t>(n), b.data()));
      expected.insert(expected.end(), b.begin(), b.end());
    }
    // The calls and the fill have to be checked before the close, because the close flushes what
    // is left and so adds a call of its own.
    EXPECT_EQ(c.callsBefore, CallsAsked());
    EXPECT_EQ(c.fill, stream_->fill);
    EXPECT_EQ(0, spl_StreamClose(stream_));
    EXPECT_EQ(expected, EndJob());
  }
}

TEST_F(StreamTest, LargeSendsGoInPiecesOfAtMostAMillionBytes) {
  Bytes b = Pattern(2500000);
  EXPECT_EQ(2500000, spl_Write(stream_, 2500000, b.data()));
  EXPECT_EQ((std::vector<DWORD>{1000000, 1000000, 500000}), CallsAsked());
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ(b, EndJob());
}

// The third call asks for the last 500000 bytes but takes 100, so a fourth asks for the remaining
// 499900. A short count is made good like this only on the last piece of a send; on an earlier
// piece it counts as a failure, as AFailedSendEndsTheStreamsSending shows.
TEST_F(StreamTest, AShortLastPieceIsCompletedBySendingTheRestAgain) {
  ASSERT_TRUE(tarn_SetWritePrinterFault("3:short:100"));
  Bytes b = Pattern(2500000);
  EXPECT_EQ(2500000, spl_Write(stream_, 2500000, b.data()));
  EXPECT_EQ((std::vector<DWORD>{1000000, 1000000, 500000, 499900}), CallsAsked());
  EXPECT_EQ((std::vector<DWORD>{1000000, 1000000, 100, 499900}), CallsTaken());
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ(b, EndJob());
}

// The 50 bytes fit the buffer, so the first spooler call is the one the close makes. It takes 10
// and the close sends the other 40 before it reports success.
TEST_F(StreamTest, AShortFinalFlushIsCompletedToo) {
  ASSERT_TRUE(tarn_SetWritePrinterFault("1:short:10"));
  Bytes b = Pattern(50);
  EXPECT_EQ(50, spl_Write(stream_, 50, b.data()));
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ((std::vector<DWORD>{50, 40}), CallsAsked());
  EXPECT_EQ(b, EndJob());
}

// The first write of 3000 bytes is too big for the buffer and uses up call 1, so a fault on call 2
// meets the second write. A row needs at least two entries in `taken`, since the test reads
// taken[1] as the number of bytes of the second write that arrived. The 1500000 row is over a
// million bytes so that its faulted piece is not the last.
struct FailCase {
  const char* label;
  const char* fault;
  size_t secondWrite;        // bytes of the write that meets the fault
  std::vector<DWORD> taken;  // what the spooler took, call by call
};

// After a send fails nothing more reaches the spooler, so the job is cut
// short and never has a hole where the failed bytes belonged.
TEST_F(StreamTest, AFailedSendEndsTheStreamsSending) {
  const FailCase cases[] = {
      {"a failing call", "2:fail", 3000, {3000, 0}},
      {"a call that takes nothing", "2:short:0", 3000, {3000, 0}},
      {"a short piece that is not the last", "2:short:10", 1500000, {3000, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    NewJob();
    ASSERT_TRUE(tarn_SetWritePrinterFault(c.fault));

    Bytes first = Pattern(3000, 1), second = Pattern(c.secondWrite, 2),
          third = Pattern(100, 3), fourth = Pattern(5000, 4);
    EXPECT_EQ(3000, spl_Write(stream_, 3000, first.data()));
    EXPECT_EQ(-1, spl_Write(stream_, static_cast<std::uint32_t>(second.size()), second.data()));
    // Later writes still fill the buffer, but nothing is sent any more.
    EXPECT_EQ(100, spl_Write(stream_, 100, third.data()));
    // 5000 bytes cannot be buffered and need a send, which is refused. The 100-byte writes around
    // it succeed only because they stop at the buffer, so a good return from a write does not mean
    // its bytes were sent.
    EXPECT_EQ(-1, spl_Write(stream_, 5000, fourth.data()));
    EXPECT_EQ(100, spl_Write(stream_, 100, third.data()));
    EXPECT_EQ(-1, spl_Flush(stream_));
    // The failed flush drops the buffered bytes instead of keeping them for another try.
    EXPECT_EQ(0u, stream_->fill);
    EXPECT_EQ(100, spl_Write(stream_, 100, third.data()));
    EXPECT_EQ(-1, spl_StreamClose(stream_));  // the abort's flush sends nothing either
    // Only two calls are listed: once a send has failed, later writes, the flush and the close
    // return without calling WritePrinter at all.
    EXPECT_EQ(c.taken, CallsTaken());
    Bytes got = EndJob();
    Bytes expected = first;
    // What arrives is the whole first write and the accepted start of the second, so 3010 bytes in
    // the row where call 2 takes 10.
    expected.insert(expected.end(), second.begin(), second.begin() + c.taken[1]);
    EXPECT_EQ(expected, got);
  }
}

// Closing sends the buffered bytes and lets go of the destination but does not end the job: EndJob
// must still be able to end it afterwards.
TEST_F(StreamTest, ClosingAfterAnAbortStillFlushesTheBuffer) {
  Bytes b = Pattern(10);
  EXPECT_EQ(10, spl_Write(stream_, 10, b.data()));
  EXPECT_TRUE(CallsAsked().empty());
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ(kStreamClosed, stream_->mode);
  EXPECT_EQ(nullptr, stream_->destination);
  EXPECT_EQ((std::vector<DWORD>{10}), CallsAsked());
  EXPECT_EQ(b, EndJob());
}

TEST_F(StreamTest, AClosedStreamAndMissingBytesAreRefused) {
  BYTE b = 7;
  EXPECT_EQ(-1, spl_Write(stream_, 1, nullptr));
  // Missing bytes are an error only when the length is not zero.
  EXPECT_EQ(0, spl_Write(stream_, 0, nullptr));
  EXPECT_EQ(-1, spl_Write(nullptr, 1, &b));
  EXPECT_EQ(-1, spl_SetMode(stream_, 4));
  EXPECT_EQ(-1, spl_StreamOpen(stream_, printer_));  // already open
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ(-1, spl_Write(stream_, 1, &b));
  EXPECT_EQ(-1, spl_Flush(stream_));
  // The refused write was not buffered either, so nothing of it can reach the job later.
  EXPECT_EQ(0u, stream_->fill);
  EXPECT_TRUE(EndJob().empty());
}

TEST_F(StreamTest, AnExtraRawJobGoesToTheSamePrinterAndIsEndedWhole) {
  XlOutputStream* extra = spl_StreamCreate(nullptr);
  ASSERT_NE(nullptr, extra);
  ASSERT_EQ(0, spl_StreamOpenRawJob(extra, printer_, u"Fax to 0123"));
  Bytes b = Pattern(5000);
  EXPECT_EQ(5000, spl_Write(extra, 5000, b.data()));
  EXPECT_EQ(0, spl_CloseRawJob(extra));
  EXPECT_EQ(kStreamClosed, extra->mode);
  spl_StreamFree(extra);

  auto ids = tarnplat::SpoolJobIds(kPrinter);
  // The first id is the job SetUp started, which is still open; the second is the extra one.
  ASSERT_EQ(2u, ids.size());
  tarnplat::SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(ids[1], &job));
  EXPECT_EQ(u"Fax to 0123", job.document);
  EXPECT_EQ(u"RAW", job.datatype);
  EXPECT_EQ(tarnplat::SpoolJob::State::kComplete, job.state);
  EXPECT_EQ(1u, job.pagesStarted);
  EXPECT_EQ(1u, job.pagesEnded);
  EXPECT_EQ(b, tarnplat::SpoolJobBytes(ids[1]));

  // A long document name is cut to 256 characters.
  extra = spl_StreamCreate(nullptr);
  std::u16string longName(300, u'n');
  ASSERT_EQ(0, spl_StreamOpenRawJob(extra, printer_, longName.c_str()));
  spl_StreamFree(extra);  // frees an open extra job by ending it
  ids = tarnplat::SpoolJobIds(kPrinter);
  ASSERT_EQ(3u, ids.size());
  ASSERT_TRUE(tarnplat::ReadSpoolJob(ids[2], &job));
  EXPECT_EQ(std::u16string(256, u'n'), job.document);
  EXPECT_EQ(tarnplat::SpoolJob::State::kComplete, job.state);
}

TEST_F(StreamTest, AnExtraJobThatFailedIsCancelledNotEnded) {
  XlOutputStream* extra = spl_StreamCreate(nullptr);
  ASSERT_NE(nullptr, extra);
  EXPECT_EQ(-1, spl_AbortRawJob(extra));  // no extra job
  // Refusing must also leave the stream usable, so its mode is checked to be still the spooler.
  EXPECT_EQ(-1, spl_AbortRawJob(stream_));  // the caller's job is not the stream's to cancel
  EXPECT_EQ(kStreamSpooler, stream_->mode);
  ASSERT_EQ(0, spl_StreamOpenRawJob(extra, printer_, u"Fax to 0123"));
  // More than the buffer holds, so these bytes are sent before the cancel. The empty job at the
  // end therefore shows that sent bytes are discarded too, not just buffered ones.
  Bytes b = Pattern(5000);
  EXPECT_EQ(5000, spl_Write(extra, 5000, b.data()));
  EXPECT_EQ(0, spl_AbortRawJob(extra));
  EXPECT_EQ(kStreamClosed, extra->mode);
  EXPECT_EQ(0u, extra->fill);
  EXPECT_EQ(nullptr, extra->destination);
  spl_StreamFree(extra);

  const auto ids = tarnplat::SpoolJobIds(kPrinter);
  ASSERT_EQ(2u, ids.size());
  tarnplat::SpoolJob job;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(ids[1], &job));
  EXPECT_EQ(tarnplat::SpoolJob::State::kAborted, job.state);
  EXPECT_TRUE(tarnplat::SpoolJobBytes(ids[1]).empty());
}

TEST_F(StreamTest, AnExtraJobOnAPrinterThatCannotBeOpenedLeavesTheStreamClosed) {
  XlOutputStream* extra = spl_StreamCreate(nullptr);
  EXPECT_EQ(-1, spl_StreamOpenRawJob(extra, reinterpret_cast<HANDLE>(0x8), u"x"));
  EXPECT_EQ(kStreamClosed, extra->mode);
  // The handle is still open here, but its printer is gone. Both ways of failing leave the stream
  // closed, so the same stream can be tried again.
  ASSERT_TRUE(tarn_DeletePrinter(kPrinter));
  EXPECT_EQ(-1, spl_StreamOpenRawJob(extra, printer_, u"x"));
  EXPECT_EQ(kStreamClosed, extra->mode);
  spl_StreamFree(extra);
}

TEST_F(StreamTest, AFileTakesTheBytesWhileSwitchedToItAndTheSpoolerAfter) {
  Bytes before = Pattern(10, 1), inFile = Pattern(3000, 2), small = Pattern(20, 3), after = Pattern(30, 4);
  EXPECT_EQ(10, spl_Write(stream_, 10, before.data()));
  ASSERT_EQ(0, spl_CreatePathDirectories(nullptr, u"C:\\forms"));
  // The 10 bytes written before are still buffered at this point. The switch must flush them to
  // the spooler first, or they would end up at the head of the file.
  ASSERT_EQ(0, spl_SwitchToFile(stream_, u"C:\\forms\\form.frm"));
  EXPECT_EQ(kStreamFile, stream_->mode);
  EXPECT_EQ(-1, spl_SwitchToFile(stream_, u"C:\\forms\\other.frm"));  // only from the spooler
  EXPECT_EQ(3000, spl_Write(stream_, 3000, inFile.data()));
  EXPECT_EQ(20, spl_Write(stream_, 20, small.data()));
  // Closing the file flushes the 20 buffered bytes into it and turns the stream back to the
  // spooler, where the next write belongs.
  EXPECT_EQ(0, spl_CloseFile(stream_));
  EXPECT_EQ(kStreamSpooler, stream_->mode);
  EXPECT_EQ(30, spl_Write(stream_, 30, after.data()));
  EXPECT_EQ(0, spl_StreamClose(stream_));
  EXPECT_EQ(Concat({&before, &after}), EndJob());
  std::ifstream in(root_.drive_c() + "/forms/form.frm", std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Concat({&inFile, &small}), file);
}

TEST_F(StreamTest, AFailingFileWriteAsksTheUser) {
  std::filesystem::create_directories(root_.drive_c());
  std::ofstream(root_.drive_c() + "/ro.frm") << "old";
  ASSERT_EQ(0, spl_OpenFile(stream_, u"C:\\ro.frm", kFileReadOnly));
  stream_->messageTextId = kIdsFormFileNotWritten;
  // OK tries the write again and Cancel gives up, so one failing write shows two boxes.
  tarnplat::PushMessageBoxAnswers({IDOK, IDCANCEL});
  Bytes b = Pattern(3000);
  EXPECT_EQ(-1, spl_Write(stream_, 3000, b.data()));
  auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(UINT(MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND), log[0].type);
  // A buffered write fails at its flush, after the same question.
  tarnplat::PushMessageBoxAnswers({IDCANCEL});
  // Five bytes only reach the buffer, so the write succeeds and the error appears at the close.
  // The close still drops the file handle and returns to the spooler, although it reports -1.
  EXPECT_EQ(5, spl_Write(stream_, 5, b.data()));
  EXPECT_EQ(-1, spl_CloseFile(stream_));
  EXPECT_EQ(3u, tarnplat::MessageBoxLog().size());
  EXPECT_EQ(kStreamSpooler, stream_->mode);
  EXPECT_EQ(INVALID_HANDLE_VALUE, stream_->file);
}

// A file write that keeps failing: a person's every OK writes again, past
// the bound of unattended retries, until they press Cancel; where nobody can
// answer it ends at the bound however a script answers, at once without
// one. The write's own error is what the caller sees.
TEST_F(StreamTest, AFileWriteThatKeepsFailingEndsWithItsError) {
  std::filesystem::create_directories(root_.drive_c());
  std::ofstream(root_.drive_c() + "/ro.frm") << "old";
  Bytes b = Pattern(3000);
  for (const tarndraw::testing::RetryAnswers& c : tarndraw::testing::kRetryAnswers) {
    SCOPED_TRACE(c.label);
    // Starts the log and the scripted answers again for each row. The script row leaves two OKs
    // unused, which must not answer the next row's box.
    tarndraw::testing::AnswerRetries(c);
    ASSERT_EQ(0, spl_OpenFile(stream_, u"C:\\ro.frm", kFileReadOnly));
    stream_->messageTextId = kIdsFormFileNotWritten;
    // Cleared so that the access error checked below can only come from this write.
    SetLastError(0);
    EXPECT_EQ(-1, spl_Write(stream_, 3000, b.data()));
    EXPECT_EQ(DWORD{ERROR_ACCESS_DENIED}, GetLastError());
    EXPECT_EQ(c.boxes, tarnplat::MessageBoxLog().size());
    // The failed 3000 bytes bypassed the buffer, so the close has nothing to flush and succeeds,
    // and the next row can open the file again.
    EXPECT_EQ(0, spl_CloseFile(stream_));
  }
}

TEST_F(StreamTest, SetModeFlushesToTheOldDestinationFirst) {
  Bytes b = Pattern(40);
  EXPECT_EQ(40, spl_Write(stream_, 40, b.data()));
  // The mode asked for is the one already set, and the buffer is flushed all the same.
  EXPECT_EQ(0, spl_SetMode(stream_, kStreamSpooler));
  EXPECT_EQ((std::vector<DWORD>{40}), CallsAsked());
  EXPECT_EQ(0u, stream_->fill);
}

struct DirCase {
  const char* label;
  const char16_t* path;
  const char* made;  // folder under drive C: that exists afterwards, or ""
};

// The rows share one root and run in order: the third relies on the folders the first has made.
TEST_F(StreamTest, FolderLevelsOfAPathAreCreatedInTurn) {
  const DirCase cases[] = {
      {"every level", u"C:\\forms\\2024\\letters", "forms/2024/letters"},
      {"forward slashes and a trailing separator", u"C:/one/two/", "one/two"},
      {"existing levels are fine", u"C:\\forms\\2024", "forms/2024"},
      {"doubled separators", u"C:\\dbl\\\\inner", "dbl/inner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(0, spl_CreatePathDirectories(nullptr, c.path));
    EXPECT_TRUE(std::filesystem::is_directory(root_.drive_c() + "/" + c.made));
  }
  // Nothing to make: a drive, or a server and share.
  EXPECT_EQ(0, spl_CreatePathDirectories(nullptr, u"C:"));
  EXPECT_EQ(0, spl_CreatePathDirectories(nullptr, u"\\\\server\\share"));
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(StreamTest, AFolderThatCannotBeMadeWarnsTheUser) {
  std::filesystem::create_directories(root_.drive_c());
  std::ofstream(root_.drive_c() + "/blocker") << "a file where a folder should be";
  tarnplat::PushMessageBoxAnswers({IDOK, IDCANCEL});
  // The answer decides the result: -1 after OK, -2 after Cancel.
  EXPECT_EQ(-1, spl_CreatePathDirectories(nullptr, u"C:\\blocker\\sub"));
  EXPECT_EQ(-2, spl_CreatePathDirectories(nullptr, u"C:\\blocker\\sub"));
  auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ(UINT(MB_OKCANCEL | MB_ICONWARNING | MB_SETFOREGROUND), log[0].type);
  // The yen sign separates levels too.
  EXPECT_EQ(0, spl_CreatePathDirectories(nullptr, u"C:\\yen\u00A5inner"));
  // Were the yen sign part of a name, a single folder with it in its name would exist and this one
  // would not.
  EXPECT_TRUE(std::filesystem::is_directory(root_.drive_c() + "/yen"));
}

}  // namespace
