// Failures injected into the image writers' calls: the test program links
// the writer operations and the temporary-file writes wrapped (see
// draw/render/CMakeLists.txt), and each wrapper asks here whether this call
// is the one to fail.
#pragma once

namespace imgtest {

// From now on the writer call numbered `n` (1 = the next) fails; 0: none.
// Counting restarts.
void FailWriterCall(int n);
// Writer calls made since the last FailWriterCall.
int WriterCalls();
// Counts one writer call; true when it is the one to fail (for wrappers of
// further writer operations).
bool WriterCallFails();
// While on, every temporary-file write writes nothing and fails.
void FailTempFileWrites(bool on);

}  // namespace imgtest
