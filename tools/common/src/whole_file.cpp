/*
 * Writes and reads files in one piece and tells whether two paths mean one file. The functions
 * that return a string give an empty one for success, else a message built from errno. Writing
 * goes through an opened TarnWholeFile that must be closed on success and failure alike.
 */
#include "tarntool/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tarnplat/tarnplat.h"

namespace tarntool {

std::string WriteWholeFile(const std::string& path, const void* data, std::size_t size, FileReaders readers) {
  TarnWholeFile file;
  const unsigned mode = readers == FileReaders::kOwnerOnly ? 0600 : 0666;
  if (!tarn_OpenWholeFile(path, kStagingMarker, mode, &file)) return "cannot write " + path + ": " + std::strerror(errno);
  int error = tarn_WriteAll(file.fd, data, size);
  // Flushed before the rename: a crash after it finds the whole file.
  const int closed = tarn_CloseWholeFile(&file, error == 0, true);
  // The write's own error comes first; the close's result counts only when every byte was written.
  if (error == 0) error = closed;
  if (error == 0) return {};
  if (error == EPIPE) return "the reader of " + path + " went away before it had the whole file";
  return "cannot write " + path + ": " + std::strerror(error);
}

std::string CheckWritable(const std::string& path) {
  if (tarn_CanReplaceWholeFile(path)) return {};
  return "cannot write " + path + ": " + std::strerror(errno);
}

bool SameFile(const std::string& output, const std::string& input) {
  struct stat out {}, in {};
  const bool outExists = ::stat(output.c_str(), &out) == 0;
  const bool inExists = ::stat(input.c_str(), &in) == 0;
  // Device and inode match through symbolic and hard links too. Only regular files count, so
  // /dev/null given twice is not a clash.
  if (outExists && inExists) return S_ISREG(out.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
  if (outExists || inExists) return false;
  const auto resolved = [](const std::string& path) {
    std::error_code ec;
    // With neither file there, names are compared: "d/../x" and "x" resolve alike.
    std::filesystem::path at = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? std::filesystem::path() : at;
  };
  const std::filesystem::path a = resolved(output);
  return !a.empty() && a == resolved(input);
}

std::string ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot read " + path + ": " + std::strerror(errno);
  struct stat st {};
  // Opening a directory read-only succeeds, so it is turned down here.
  int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  char chunk[1 << 16];
  // Reads to the end instead of trusting st_size, which is no guide for a pipe.
  while (error == 0) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes->insert(bytes->end(), chunk, chunk + n);
  }
  ::close(fd);
  if (error == 0) return {};
  bytes->clear();
  return "cannot read " + path + ": " + std::strerror(error);
}

}  // namespace tarntool
