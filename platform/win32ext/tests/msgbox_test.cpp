// Message boxes: scripted answers, default buttons, recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <thread>

#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace {

// Drives the message box calls of the platform layer and checks both the answer each box returns
// and the record it leaves. A test typically queues answers, shows boxes and then reads the log,
// while the fixture's recorder lives for the length of that test. The queue, the log and the
// interactive-user setting lie behind tarnplat functions rather than in the fixture.
// ResetMessageBoxes puts them back to their start, which also turns recording off, so a test that
// resets midway must start recording again before it expects log entries.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv("TARN_MSGBOX_ANSWERS"); }
  // Runs before boxes_ is destroyed, so a script set by a test is out of the environment by then
  // and cannot seed a later one.
  void TearDown() override { unsetenv("TARN_MSGBOX_ANSWERS"); }
  // Most tests read the log without starting recording themselves; they rely on this member for
  // it.
  tarn::testing::MessageBoxRecorder boxes_;
};

TEST_F(MessageBoxTest, UnscriptedBoxesAnswerTheirDefaultButton) {
  const struct {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_ICONERROR | MB_RTLREADING | MB_RIGHT, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_YESNO | MB_DEFBUTTON3, IDYES},           // no third button: the first
      {MB_YESNO | MB_HELP | MB_DEFBUTTON3, IDHELP},  // the Help button follows the others
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.type), c.answer) << c.type;
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), std::size(cases));
}

TEST_F(MessageBoxTest, ScriptedAnswersComeInOrderThenDefaultsAgain) {
  // Both push calls feed one queue, first in, first out: No, Cancel, then Yes.
  tarnplat::PushMessageBoxAnswers({IDNO, IDCANCEL});
  tarnplat::PushMessageBoxAnswer(IDYES);
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 3u);
  EXPECT_EQ(MessageBoxW(nullptr, u"a", u"c", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"b", u"c", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"c", u"c", MB_YESNO), IDYES);
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 0u);
  // The last scripted answer was Yes, so No shows that the default button decides once the queue
  // is empty, not a repeat of the script.
  EXPECT_EQ(MessageBoxW(nullptr, u"d", u"c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(log[0].scripted);
  EXPECT_FALSE(log[3].scripted);
  EXPECT_EQ(log[3].answer, IDNO);
}

// Where nobody can answer, a box the script does not answer ends its wait
// without going on, whatever its default button; the script still answers.
TEST_F(MessageBoxTest, WithoutAnInteractiveUserBoxesGiveUpWhatTheyWaitFor) {
  const struct {
    UINT type;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
      {MB_YESNOCANCEL, IDCANCEL},
      {MB_YESNO, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, IDCANCEL},
  };
  EXPECT_TRUE(tarnplat::HasInteractiveUser());
  tarnplat::SetInteractiveUser(false);
  EXPECT_FALSE(tarnplat::HasInteractiveUser());
  for (const auto& c : cases) EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.type), c.answer) << c.type;
  // OK is what an unscripted box of this kind would not give here, so getting it proves the queue
  // is asked first.
  tarnplat::PushMessageBoxAnswer(IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"scripted", u"caption", MB_OKCANCEL), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"unscripted", u"caption", MB_OKCANCEL), IDCANCEL);
  // A reset brings the user back, as for every other test.
  tarnplat::ResetMessageBoxes();
  EXPECT_TRUE(tarnplat::HasInteractiveUser());
  // The same box gave IDCANCEL in the table above.
  EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", MB_RETRYCANCEL), IDRETRY);
}

TEST_F(MessageBoxTest, EveryBoxIsLoggedWithItsTextsAndFlags) {
  // An invented handle, used for nothing but comparison with the logged owner.
  HWND owner = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
  UINT flags = MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND;
  MessageBoxW(owner, u"Unable to write.", u"Printing", flags);
  MessageBoxW(nullptr, u"untitled", nullptr, MB_OK);
  auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].owner, owner);
  EXPECT_EQ(log[0].text, u"Unable to write.");
  EXPECT_EQ(log[0].caption, u"Printing");
  // The flags are logged whole, not reduced to the button set.
  EXPECT_EQ(log[0].type, flags);
  EXPECT_EQ(log[0].answer, IDOK);
  // A null caption is logged as the title "Error".
  EXPECT_EQ(log[1].caption, u"Error");
  tarnplat::ResetMessageBoxes();
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(MessageBoxTest, AnsiTextsAreConvertedFromTheCodePage) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  tarnplat::PushMessageBoxAnswer(IDRETRY);
  // The literal is split because "e" is a hex digit and would otherwise be read as part of the
  // \xDF escape.
  EXPECT_EQ(MessageBoxA(nullptr, "Gr\xF6\xDF"
                                 "e",
                        "Caf\xE9", MB_RETRYCANCEL),
            IDRETRY);
  auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, u"Gr\u00f6\u00dfe");
  EXPECT_EQ(log[0].caption, u"Caf\u00e9");
  // The fixture's own code does not touch the code page, so 1252 is taken off here.
  tarn_SetAnsiCodePage(0);
}

TEST_F(MessageBoxTest, AnUnknownButtonSetFails) {
  tarnplat::PushMessageBoxAnswer(IDOK);
  SetLastError(0);
  // Button sets run from 0 to 6, so 7 is the first invalid one; 0 is no button's id and means
  // failure.
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", 7), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 1u);  // the answer is kept for the next box
  // While recording is on, even a refused box leaves an entry.
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
}

TEST_F(MessageBoxTest, TheEnvironmentSeedsTheScript) {
  // The numbers are button ids: 7 is IDNO, 2 is IDCANCEL, 6 is IDYES. The blank after the first
  // comma must be accepted.
  setenv("TARN_MSGBOX_ANSWERS", "7, 2,6", 1);
  // The fixture was built before the variable was set, so a reset is needed to read it.
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  EXPECT_EQ(MessageBoxW(nullptr, u"1", u"c", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxW(nullptr, u"2", u"c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxW(nullptr, u"3", u"c", MB_YESNO), IDYES);
  // The script is used up: Yes is the default button, whereas starting the list over would give
  // No.
  EXPECT_EQ(MessageBoxW(nullptr, u"4", u"c", MB_YESNO), IDYES);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 4u);
}

// Only a test asks for a record: a process that shows box after box keeps
// none of them, and its answers are the same either way.
TEST_F(MessageBoxTest, BoxesAreRecordedOnlyWhileATestAsks) {
  tarnplat::ResetMessageBoxes();  // back to the start: not recording
  tarnplat::PushMessageBoxAnswers({IDNO});
  EXPECT_EQ(MessageBoxW(nullptr, u"scripted", u"c", MB_YESNO), IDNO);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(MessageBoxW(nullptr, u"default", u"c", MB_YESNO | MB_DEFBUTTON2), IDNO);
  SetLastError(0);
  // A refused box is logged while recording, so this covers the failure path with recording off.
  EXPECT_EQ(MessageBoxA(nullptr, "bad", "c", 7), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());

  tarnplat::StartRecordingMessageBoxes();
  EXPECT_EQ(MessageBoxW(nullptr, u"recorded", u"c", MB_OK), IDOK);
  auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, u"recorded");
  tarnplat::ResetMessageBoxes();  // stops recording again
  MessageBoxW(nullptr, u"after", u"c", MB_OK);
  // Empty needs both effects of the reset: the earlier entry is dropped and the new box is not
  // added.
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(MessageBoxTest, BoxesFromManyThreadsAreAllAnsweredAndLogged) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", MB_OK), IDOK);
    });
  // All threads must finish before the log is read; 8 threads with 50 boxes each make 400 entries,
  // and a lost one would show as a smaller count.
  for (auto& t : threads) t.join();
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 400u);
}

TEST_F(MessageBoxTest, HeadlessThereIsNoActiveWindow) {
  EXPECT_EQ(nullptr, GetActiveWindow());
  MessageBoxW(GetActiveWindow(), u"owned by nobody", u"c", MB_OK);
  // Stops the test before the next line indexes an empty log.
  ASSERT_EQ(tarnplat::MessageBoxLog().size(), 1u);
  EXPECT_EQ(nullptr, tarnplat::MessageBoxLog()[0].owner);
}

}  // namespace
