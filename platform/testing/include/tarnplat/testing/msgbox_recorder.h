// Records the message boxes one test shows.
//
//   tarn::testing::MessageBoxRecorder boxes;   // empty script and record, recording
//   ...                                       // code under test shows boxes
//   tarnplat::MessageBoxLog()                 // what it showed, oldest first
//   // destroyed: script and record cleared, recording off again
//
// The production MessageBoxW records nothing unless asked, so a test that
// reads tarnplat::MessageBoxLog() holds one of these (as a fixture member or
// at its top). Needs tarn_platform_win32ext (or its _32 twin).
#pragma once

#include "tarnplat/msgbox.h"

namespace tarn::testing {

class MessageBoxRecorder {
 public:
  MessageBoxRecorder() {
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
  }
  ~MessageBoxRecorder() { tarnplat::ResetMessageBoxes(); }
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
};

}  // namespace tarn::testing
