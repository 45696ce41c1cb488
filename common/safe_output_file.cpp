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

#include "common/clean_exit.h"
#include "common/file_error.h"

namespace common {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBufferCapacity = std::size_t{1} << 20;
// Every so many bytes written, the kernel is asked to start writing them
// out: the fsync of Commit then finds little left, and a large export does
// not end by waiting for the whole of its file at once. With half a MiB the
// fsync of a 6 MB export took about 1 ms on a virtual disk, against 2–3 ms
// with 2 MiB; the requests themselves cost the writing thread little.
constexpr std::uint64_t kWritebackStep = std::uint64_t{512} << 10;
// Keeps "." + name + ".XXXXXXXXXXXXXXXX.tmp" within the 255 bytes a name may have.
constexpr std::size_t kMaxNameInTemporary = 200;
constexpr int kCreateAttempts = 100;
// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int kMaxLinkHops = 40;
constexpr const char* kForeignLinkReason =
    "not written: a symbolic link of another user in a sticky, world-writable folder";

std::string RandomSuffix(std::mt19937_64& rng) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(rng()));
  return text;
}

fs::path FolderOf(const fs::path& p) {
  fs::path folder = p.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// In a sticky, world-writable folder anyone may plant a link, and a program
// that writes through it may be redirected into the user's own files. The
// kernel follows such a link only for its owner or the folder's owner; the
// output is renamed over the resolved path rather than opened through the
// link, so the same rule is applied here, to every link of the chain.
bool FollowsForeignLinkInSharedFolder(const fs::path& target) {
  fs::path current = target;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat link {};
    if (::lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    const fs::path folder = FolderOf(current);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) &&
        link.st_uid != dir.st_uid && link.st_uid != ::geteuid()) {
      return true;
    }
    std::error_code ec;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return false;
    current = next.is_absolute() ? next : folder / next;
  }
  return false;
}

fs::path FileToReplace(const fs::path& target) {
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    if (FollowsForeignLinkInSharedFolder(target)) throw FileError(target, kForeignLinkReason);
    fs::path resolved = fs::canonical(target, ec);
    if (!ec) return resolved;
  }
  return target;
}

bool FileSystemRefusesUnnamed(int err) {
  // EISDIR and EINVAL: kernels and C libraries that do not know O_TMPFILE.
  return err == EOPNOTSUPP || err == ENOTSUP || err == EISDIR || err == EINVAL;
}

void SyncFolder(const fs::path& folder) {
  // Makes the rename itself durable. Some file systems refuse to sync a
  // folder; the rename has happened all the same, so that is not an error.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

std::mt19937_64 SeededGenerator() {
  std::random_device seed;
  return std::mt19937_64((std::uint64_t{seed()} << 32) ^ seed());
}

std::string TemporaryNameFor(const std::string& name, std::mt19937_64& rng) {
  return "." + name.substr(0, kMaxNameInTemporary) + "." + RandomSuffix(rng) + ".tmp";
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

SafeOutputFile::SafeOutputFile(fs::path target, TemporaryForm form) : target_(std::move(target)) {
  replaced_ = FileToReplace(target_);
  // A file the user may not write to is not replaced behind their back,
  // although the folder would allow the rename.
  if (::access(replaced_.c_str(), F_OK) == 0 && ::access(replaced_.c_str(), W_OK) != 0) {
    throw FileError::FromErrno(target_, "cannot write", errno);
  }
  folder_ = FolderOf(replaced_);
  replacedName_ = replaced_.filename().string();
  // The folder is held open so that the temporary file, its name and the
  // final rename all stay in the one folder whatever happens to its path.
  folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) throw FileError::FromErrno(target_, "cannot create", errno);
  try {
    if (form == TemporaryForm::kUnnamed) CreateUnnamed();
    if (fd_ < 0) CreateNamed();
    KeepOwnerAndPermissions();
  } catch (...) {
    Discard();
    if (folderFd_ >= 0) ::close(std::exchange(folderFd_, -1));
    throw;
  }
  buffer_.reserve(kBufferCapacity);
}

void SafeOutputFile::CreateUnnamed() {
  // 0666 lets the umask decide, as for any file a program creates.
  const int fd = ::openat(folderFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (FileSystemRefusesUnnamed(errno)) return;
    throw FileError::FromErrno(target_, "cannot create", errno);
  }
  // Commit names the file through /proc; without it (a chroot, a container)
  // only a privileged process could, so a named file is used instead.
  if (::access(ProcFdPath(fd).c_str(), F_OK) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

void SafeOutputFile::CreateNamed() {
  std::mt19937_64 rng = SeededGenerator();
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string candidate = TemporaryNameFor(replacedName_, rng);
    const TerminatingSignalsHeld held;
    const int fd = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fd_ = fd;
      temporaryName_ = std::move(candidate);
      removeOnExit_ = RemoveOnExit(folderFd_, temporaryName_.c_str());
      return;
    }
    if (errno != EEXIST) throw FileError::FromErrno(target_, "cannot create", errno);
  }
  throw FileError(target_, "cannot create: no free temporary name");
}

void SafeOutputFile::KeepOwnerAndPermissions() {
  struct stat old {};
  if (::stat(replaced_.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return;
  // The owner first: changing it clears the set-user-ID and set-group-ID bits.
  // Only the superuser may give a file away, but a user may give it any of
  // their groups; what the user may not set is left as it is.
  bool sameOwners = ::fchown(fd_, old.st_uid, old.st_gid) == 0;
  if (!sameOwners) (void)::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
  struct stat now {};
  if (!sameOwners && ::fstat(fd_, &now) == 0) sameOwners = now.st_uid == old.st_uid && now.st_gid == old.st_gid;
  // A set-ID bit means "run as the file's owner": it is kept only for the same owner.
  const mode_t mode = old.st_mode & (sameOwners ? mode_t{07777} : mode_t{01777});
  if (::fchmod(fd_, mode) != 0) throw FileError::FromErrno(target_, "cannot create", errno);
}

SafeOutputFile::SafeOutputFile(SafeOutputFile&& other) noexcept
    : target_(std::move(other.target_)),
      replaced_(std::move(other.replaced_)),
      folder_(std::move(other.folder_)),
      replacedName_(std::move(other.replacedName_)),
      temporaryName_(std::move(other.temporaryName_)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      removeOnExit_(std::exchange(other.removeOnExit_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      buffer_(std::move(other.buffer_)),
      bufferStart_(other.bufferStart_),
      failed_(other.failed_),
      committed_(std::exchange(other.committed_, true)) {
  other.temporaryName_.clear();
}

SafeOutputFile::~SafeOutputFile() {
  if (!committed_) Discard();
  if (folderFd_ >= 0) ::close(folderFd_);
}

fs::path SafeOutputFile::CommittedPath() const {
  if (!committed_) return {};
  std::error_code ec;
  const fs::path folder = fs::read_symlink(ProcFdPath(folderFd_), ec);
  return ec ? replaced_ : folder / replacedName_;
}

fs::path SafeOutputFile::TemporaryPath() const {
  if (temporaryName_.empty()) return {};
  return folder_ / temporaryName_;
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
    notSent_ += static_cast<std::uint64_t>(n);
  }
  if (notSent_ >= kWritebackStep) StartWriteback();
}

void SafeOutputFile::StartWriteback() noexcept {
  notSent_ = 0;
#ifdef SYNC_FILE_RANGE_WRITE
  // Only starts the writing, without waiting for it; what fails here fails
  // again at the fsync of Commit, which reports it.
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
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

void SafeOutputFile::StartWritingOut() {
  CheckUsable();
  FlushBuffer();
  StartWriteback();
}

void SafeOutputFile::WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  CheckUsable();
  FlushBuffer();
  WriteAll(offset, bytes);
  size_ = std::max(size_, offset + bytes.size());
}

int SafeOutputFile::LinkUnnamed() {
  // There is no way to rename an unnamed file over an existing one, so it
  // gets a fresh name first; the rename right after keeps the replacement
  // itself atomic.
  std::mt19937_64 rng = SeededGenerator();
  const std::string source = ProcFdPath(fd_);
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string candidate = TemporaryNameFor(replacedName_, rng);
    const TerminatingSignalsHeld held;
    if (::linkat(AT_FDCWD, source.c_str(), folderFd_, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporaryName_ = std::move(candidate);
      removeOnExit_ = RemoveOnExit(folderFd_, temporaryName_.c_str());
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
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
  if (operation == nullptr && temporaryName_.empty()) {
    err = LinkUnnamed();
    if (err != 0) operation = "cannot replace";
  }
  // close reports late write errors of some file systems (NFS) here.
  if (::close(std::exchange(fd_, -1)) != 0 && operation == nullptr) {
    err = errno;
    operation = "write";
  }
  if (operation == nullptr &&
      ::renameat(folderFd_, temporaryName_.c_str(), folderFd_, replacedName_.c_str()) != 0) {
    err = errno;
    operation = "cannot replace";
  }
  if (operation != nullptr) {
    Discard();
    throw FileError::FromErrno(target_, operation, err);
  }
  committed_ = true;
  temporaryName_.clear();
  ForgetTemporaryName();
  SyncFolder(folder_);
}

void SafeOutputFile::ForgetTemporaryName() noexcept {
  ForgetOnExit(std::exchange(removeOnExit_, -1));
}

void SafeOutputFile::Discard() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!temporaryName_.empty()) {
    ::unlinkat(folderFd_, temporaryName_.c_str(), 0);
    temporaryName_.clear();
  }
  ForgetTemporaryName();
  buffer_.clear();
  failed_ = true;
}

}  // namespace common
