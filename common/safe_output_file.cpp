#include "common/safe_output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "common/file_error.h"

namespace common {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferCapacity = std::size_t{1} << 20;
// Keeps "." + name + ".XXXXXXXXXXXXXXXX.tmp" within the 255 bytes a name may have.
constexpr std::size_t kMaxNameInTemporary = 200;
constexpr int kCreateAttempts = 100;

std::string RandomSuffix(std::mt19937_64& rng) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(rng()));
  return text;
}

fs::path FileToReplace(const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path resolved = fs::canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

void SyncFolder(const fs::path& folder) {
  // Makes the rename itself durable. Some file systems refuse to sync a
  // folder; the rename has happened all the same, so that is not an error.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

}  // namespace

SafeOutputFile::SafeOutputFile(fs::path target) : target_(std::move(target)) {
  replaced_ = FileToReplace(target_);
  // A file the user may not write to is not replaced behind their back,
  // although the folder would allow the rename.
  if (::access(replaced_.c_str(), F_OK) == 0 && ::access(replaced_.c_str(), W_OK) != 0) {
    throw FileError::FromErrno(target_, "cannot write", errno);
  }
  fs::path folder = replaced_.parent_path();
  if (folder.empty()) folder = ".";
  const std::string name = replaced_.filename().string().substr(0, kMaxNameInTemporary);

  std::random_device seed;
  std::mt19937_64 rng((std::uint64_t{seed()} << 32) ^ seed());
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    fs::path candidate = folder / ("." + name + "." + RandomSuffix(rng) + ".tmp");
    // 0666 lets the umask decide, as for any file a program creates.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporary_ = std::move(candidate);
      buffer_.reserve(kBufferCapacity);
      return;
    }
    if (errno != EEXIST) throw FileError::FromErrno(target_, "cannot create", errno);
  }
  throw FileError(target_, "cannot create: no free temporary name");
}

SafeOutputFile::SafeOutputFile(SafeOutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      replaced_(std::move(other.replaced_)),
      temporary_(std::move(other.temporary_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      bufferStart_(other.bufferStart_),
      failed_(other.failed_),
      committed_(std::exchange(other.committed_, true)) {
  other.temporary_.clear();
}

SafeOutputFile::~SafeOutputFile() {
  if (!committed_) Discard();
}

void SafeOutputFile::CheckUsable() const {
  if (committed_ || fd_ < 0) throw FileError(target_, "write: the file is already closed");
}

void SafeOutputFile::Fail(const char* operation, int err) {
  failed_ = true;
  throw FileError::FromErrno(target_, operation, err);
}

void SafeOutputFile::WriteAll(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write", errno);
    }
    if (n == 0) Fail("write", EIO);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

void SafeOutputFile::FlushBuffer() {
  if (buffer_.empty()) return;
  WriteAll(bufferStart_, buffer_);
  buffer_.clear();
}

void SafeOutputFile::Write(std::span<const std::uint8_t> bytes) {
  CheckUsable();
  if (buffer_.empty()) bufferStart_ = size_;
  if (buffer_.size() + bytes.size() > kBufferCapacity) {
    FlushBuffer();
    bufferStart_ = size_;
    if (bytes.size() >= kBufferCapacity) {
      WriteAll(size_, bytes);
      size_ += bytes.size();
      return;
    }
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  size_ += bytes.size();
}

void SafeOutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  CheckUsable();
  FlushBuffer();
  WriteAll(offset, bytes);
  size_ = std::max(size_, offset + bytes.size());
}

void SafeOutputFile::Commit() {
  CheckUsable();
  if (failed_) {
    Discard();
    throw FileError(target_, "not replaced: an earlier write failed");
  }
  try {
    FlushBuffer();
  } catch (...) {
    Discard();
    throw;
  }
  int err = 0;
  const char* operation = nullptr;
  if (::fsync(fd_) != 0) {
    err = errno;
    operation = "write";
  }
  // close reports late write errors of some file systems (NFS) here.
  if (::close(std::exchange(fd_, -1)) != 0 && operation == nullptr) {
    err = errno;
    operation = "write";
  }
  if (operation == nullptr && ::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
    err = errno;
    operation = "cannot replace";
  }
  if (operation != nullptr) {
    Discard();
    throw FileError::FromErrno(target_, operation, err);
  }
  committed_ = true;
  temporary_.clear();
  fs::path folder = replaced_.parent_path();
  SyncFolder(folder.empty() ? fs::path(".") : folder);
}

void SafeOutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  buffer_.clear();
  failed_ = true;
}

}  // namespace common
