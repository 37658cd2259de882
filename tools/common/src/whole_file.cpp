#include "tarntool/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tarnplat/tarnplat.h"

namespace tarntool {

std::string WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
  tarn_RemoveEndedStaging(path, kStagingMarker);
  const std::string staged = tarn_StagingName(path, kStagingMarker);
  const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot write " + path + ": " + std::strerror(errno);
  const auto* p = static_cast<const char*>(data);
  int error = 0;
  for (std::size_t done = 0; done < size && error == 0;) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(n);
  }
  // Flushed before the rename: a crash after it finds the whole file.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(staged.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return {};
  ::unlink(staged.c_str());
  return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace tarntool
