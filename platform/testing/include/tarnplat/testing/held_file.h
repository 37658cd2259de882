// A file held open by a second process: a forked child opens it with the
// given access and sharing and keeps it open until the holder is destroyed
// (or release() is called). For tests of share modes across processes.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include "tarnplat/windows.h"

namespace tarn::testing {

class HeldFile {
 public:
  HeldFile(const char16_t* path, DWORD access, DWORD share) {
    int up[2], down[2];
    if (pipe(up) != 0) return;
    if (pipe(down) != 0) {
      close(up[0]);
      close(up[1]);
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(up[0]);
      close(down[1]);
      const HANDLE h = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      const char opened = h != INVALID_HANDLE_VALUE ? 1 : 0;
      [[maybe_unused]] ssize_t n = write(up[1], &opened, 1);
      char go = 0;
      n = read(down[0], &go, 1);  // until the parent lets go (or dies)
      if (opened) CloseHandle(h);
      _exit(0);
    }
    close(up[1]);
    close(down[0]);
    release_ = down[1];
    char opened = 0;
    if (child_ > 0 && read(up[0], &opened, 1) == 1) opened_ = opened == 1;
    close(up[0]);
  }
  ~HeldFile() { release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // True when the child has the file open.
  bool opened() const { return opened_; }
  // Lets the child close the file and end; waits for it.
  void release() {
    if (release_ >= 0) close(release_);
    release_ = -1;
    if (child_ > 0) waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool opened_ = false;
};

}  // namespace tarn::testing
