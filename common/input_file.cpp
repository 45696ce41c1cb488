/*
 * Opens regular files and reads them by position through a descriptor that one object owns. Open
 * examines the path, opens it, examines the descriptor again and records the size. The range,
 * prefix and whole-file reads size their buffers from that record and let ReadAt fill them. ReadAt
 * goes by what the kernel returns instead, so a file that has shrunk since opening yields fewer
 * bytes. The path helpers at the end compare files by device and inode, or by normalised path.
 */
#include "common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <utility>

#include "common/file_error.h"

namespace common {
namespace {

// ENOTDIR counts as missing because a part of the path is not a folder, so nothing can exist below
// it.
FileErrorKind KindOfOpenError(int err) {
  return (err == ENOENT || err == ENOTDIR) ? FileErrorKind::kMissing : FileErrorKind::kUnreadable;
}

[[noreturn]] void NotRegular(const std::filesystem::path& path, mode_t mode) {
  const char* what = S_ISDIR(mode)    ? "a folder, not a file"
                     : S_ISFIFO(mode) ? "a pipe, not a file"
                     : S_ISSOCK(mode) ? "a socket, not a file"
                                      : "a device, not a file";
  throw FileError(path, what, FileErrorKind::kNotRegular);
}

}  // namespace

InputFile::InputFile(std::filesystem::path path, int fd, std::uint64_t size)
    : path_(std::move(path)), fd_(fd), size_(size) {}

// Leaves -1 in the source, so that its destructor does not close the descriptor now held here.
InputFile::InputFile(InputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  // Without this test a self-assignment would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

InputFile InputFile::Open(const std::filesystem::path& path) {
  // Looked at before it is opened: opening a FIFO for reading waits for a
  // writer, and opening some devices has effects of its own.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) {
    // Saved at once, because copying the path and building the text for the exception may change
    // errno.
    const int err = errno;
    throw FileError::FromErrno(path, "cannot open", err, KindOfOpenError(err));
  }
  if (!S_ISREG(before.st_mode)) NotRegular(path, before.st_mode);
  // Non-blocking and without a controlling terminal, in case the name was
  // swapped for something else between the two looks; checked again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A regular file under a lease refuses a non-blocking open until the
  // lease holder lets go; such a file is waited for as any program would.
  if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    throw FileError::FromErrno(path, "cannot open", err, KindOfOpenError(err));
  }
  // Takes ownership before the remaining checks, so that a throw from one of them closes the
  // descriptor. The size stays 0 until fstat has succeeded.
  InputFile file(path, fd, 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileError::FromErrno(path, "cannot open", errno, FileErrorKind::kUnreadable);
  if (!S_ISREG(st.st_mode)) NotRegular(path, st.st_mode);
  // Non-blocking mode was wanted for the open alone. The other flags are kept, and a failure here
  // does not fail the open.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.size_ = static_cast<std::uint64_t>(st.st_size);
  return file;
}

std::size_t InputFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = offset + done;
    // pread takes a signed offset. A position beyond its range is treated as the end of the file
    // instead of being cast to a negative number.
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(at));
    if (n < 0) {
      // A signal interrupted the call before it read anything, so the same position is tried
      // again.
      if (errno == EINTR) continue;
      throw FileError::FromErrno(path_, "cannot read", errno, FileErrorKind::kUnreadable);
    }
    if (n == 0) break;
    // pread may return less than was asked before the end of the file, so the loop goes on from
    // the new position until it gets 0.
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::vector<std::uint8_t> InputFile::ReadRange(std::uint64_t offset, std::size_t size) const {
  // Subtracting instead of adding avoids overflow. With a size of 100 and offset 90, 10 bytes pass
  // and 11 throw; the first test keeps the subtraction from wrapping.
  if (offset > size_ || size > size_ - offset) {
    throw FileError(path_, "the file ends before the " + std::to_string(size) + " bytes at offset " +
                               std::to_string(offset),
                    FileErrorKind::kTruncated);
  }
  std::vector<std::uint8_t> bytes(size);
  if (ReadAt(offset, bytes) != size) {
    // The file shrank after it was opened.
    throw FileError(path_, "the file ends before the bytes at offset " + std::to_string(offset),
                    FileErrorKind::kTruncated);
  }
  return bytes;
}

std::vector<std::uint8_t> InputFile::ReadPrefix(std::size_t maxBytes) const {
  const std::size_t want = size_ < maxBytes ? static_cast<std::size_t>(size_) : maxBytes;
  std::vector<std::uint8_t> bytes(want);
  // ReadAt fills the buffer first, then resize cuts off the part it could not fill.
  bytes.resize(ReadAt(0, bytes));
  return bytes;
}

std::vector<std::uint8_t> InputFile::ReadAll(std::uint64_t maxBytes) const {
  if (size_ > maxBytes) {
    throw FileError(path_, "the file is too large (" + std::to_string(size_) + " bytes, at most " +
                               std::to_string(maxBytes) + ")",
                    FileErrorKind::kTooLarge);
  }
  // Memory is taken after the limit check, so maxBytes bounds this allocation.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size_));
  // A file that shrank since it was opened gives what is there.
  bytes.resize(ReadAt(0, bytes));
  return bytes;
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
  return InputFile::Open(path).ReadAll(maxBytes);
}

bool IsRegularFile(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::filesystem::path AbsolutePath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Normalising works on the text alone: "/maps/x/../a.dat" becomes "/maps/a.dat" even when x is a
  // symbolic link to another place.
  return ec ? path : absolute.lexically_normal();
}

bool SameFileOrPath(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Identity comes first, as it also matches hard and symbolic links whose paths differ.
  return SameFile(a, b) || AbsolutePath(a) == AbsolutePath(b);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto ia = IdentityOf(a);
  const auto ib = IdentityOf(b);
  // A path that cannot be examined has no identity, so two missing files are not the same here,
  // even under one name.
  return ia && ib && *ia == *ib;
}

}  // namespace common
