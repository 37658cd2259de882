// How the question after a failed write of a driver's file is met in tests:
// a person pressing OK again and again (past the bound of unattended
// retries) before Cancel, a script answering OK where nobody can answer,
// or nobody there at all; and how many boxes each sees before the write
// gives up.
#pragma once

#include <cstddef>

#include "tarndraw/temp_file.h"
#include "tarnplat/msgbox.h"

namespace tarndraw::testing {

struct RetryAnswers {
  const char* label;
  bool interactive;
  std::size_t oks;         // OK answers scripted first
  bool thenCancel;         // and Cancel after them
  std::size_t boxes;       // boxes shown before the write gives up
};

inline constexpr std::size_t kPersistentOks = static_cast<std::size_t>(kMaxWriteRetries) + 2;

inline constexpr RetryAnswers kRetryAnswers[] = {
    {"a person presses OK past the unattended bound, then Cancel", true, kPersistentOks, true, kPersistentOks + 1},
    {"a script answers OK where nobody can answer", false, kPersistentOks, false,
     static_cast<std::size_t>(kMaxWriteRetries)},
    {"nobody to answer", false, 0, false, 1},
};

// Boxes from now on recorded afresh and answered as `answers` says.
inline void AnswerRetries(const RetryAnswers& answers) {
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  tarnplat::SetInteractiveUser(answers.interactive);
  for (std::size_t i = 0; i < answers.oks; ++i) tarnplat::PushMessageBoxAnswer(IDOK);
  if (answers.thenCancel) tarnplat::PushMessageBoxAnswer(IDCANCEL);
}

}  // namespace tarndraw::testing
