// How the question after a failed write of a driver's file is met in tests:
// someone pressing OK every time, or nobody there to answer; and how many
// boxes each sees before the write gives up.
#pragma once

#include <cstddef>

#include "tarndraw/temp_file.h"
#include "tarnplat/msgbox.h"

namespace tarndraw::testing {

struct RetryAnswers {
  const char* label;
  bool interactive;
  std::size_t boxes;
};

inline constexpr RetryAnswers kRetryAnswers[] = {
    {"OK pressed every time", true, static_cast<std::size_t>(kMaxWriteRetries)},
    {"nobody to answer", false, 1},
};

// Boxes from now on recorded afresh and answered as `answers` says.
inline void AnswerRetries(const RetryAnswers& answers) {
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  tarnplat::SetInteractiveUser(answers.interactive);
}

}  // namespace tarndraw::testing
