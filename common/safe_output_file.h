#pragma once
// An output file that replaces its target only when it is complete. The bytes
// go to a temporary file in the target's folder (so that the final rename is
// atomic and never crosses file systems); Commit renames it over the target.
// Until then, and after any failure, the user's previous file stays exactly as
// it was, and a file that was never committed leaves nothing behind.
//
// Where the file system allows it the temporary file has no name until Commit
// (O_TMPFILE), so that even a run killed outright leaves no partial file; it
// is linked under a temporary name only to be renamed over the target at once.
// Elsewhere it is a hidden named file beside the target, which the handler of
// common/clean_exit.h removes when the program is stopped by a signal.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace common {

enum class TemporaryForm {
  kUnnamed,  // no name until Commit; a named file where the file system cannot
  kNamed,    // a hidden named file beside the target from the start
};

class SafeOutputFile {
 public:
  // Creates the temporary file. A new file gets the permissions of any new
  // file (0666 less the umask); a replaced one keeps its permission bits, and
  // its owner and group as far as the user may set them. When the target is a
  // symbolic link, the file it points to is the one replaced, so the link
  // survives; but a link of another user in a sticky, world-writable folder
  // (/tmp) is not followed, as the kernel would not follow it either. Throws
  // FileError naming the target, also when the target exists but may not be
  // written.
  explicit SafeOutputFile(std::filesystem::path target, TemporaryForm form = TemporaryForm::kUnnamed);
  // Discards the temporary file unless Commit succeeded.
  ~SafeOutputFile();

  SafeOutputFile(SafeOutputFile&& other) noexcept;
  SafeOutputFile& operator=(SafeOutputFile&&) = delete;
  SafeOutputFile(const SafeOutputFile&) = delete;
  SafeOutputFile& operator=(const SafeOutputFile&) = delete;

  // Appends at the end of what has been written so far (Size()).
  void Write(std::span<const std::uint8_t> bytes);
  // Writes at an absolute offset; writing beyond the end leaves zero bytes in
  // between. Lets a writer put its records first and its headers last.
  void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Hands what is buffered to the system and asks it to start writing out
  // everything so far: for a writer whose bulk is done while it still has
  // other work to do before Commit, whose fsync then finds less left.
  void StartWritingOut();
  // One past the highest byte written.
  std::uint64_t Size() const { return size_; }

  // Flushes, syncs to disk, closes and renames over the target. Afterwards
  // the target holds the new bytes. On failure the temporary file is removed,
  // the target is untouched and FileError naming the target is thrown. A file
  // on which a write has failed cannot be committed.
  void Commit();
  // Removes the temporary file; the target is untouched. Safe to call twice.
  void Discard() noexcept;

  bool IsCommitted() const { return committed_; }
  // Where the committed file lies now, which is the target unless its
  // folder was renamed (or removed) while the file was written: the folder
  // as the kernel now names the one the file went into, and its name.
  std::filesystem::path CommittedPath() const;
  const std::filesystem::path& Target() const { return target_; }
  // The named temporary file, while there is one: empty while the bytes are
  // in an unnamed file, and after Commit or Discard.
  std::filesystem::path TemporaryPath() const;

 private:
  void FlushBuffer();
  void WriteAll(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  void StartWriteback() noexcept;
  [[noreturn]] void Fail(const char* operation, int err);
  void CheckUsable() const;
  void CreateUnnamed();
  void CreateNamed();
  void KeepOwnerAndPermissions();
  int LinkUnnamed();
  void ForgetTemporaryName() noexcept;

  std::filesystem::path target_;      // as the caller named it: errors name this
  std::filesystem::path replaced_;    // the file the rename replaces
  std::filesystem::path folder_;      // replaced_'s folder, as folderFd_ was opened
  std::string replacedName_;          // replaced_'s name in folderFd_
  std::string temporaryName_;         // in folderFd_; empty while the file has no name
  int folderFd_ = -1;
  int removeOnExit_ = -1;             // the temporary name's registration with the signal handler
  int fd_ = -1;
  std::uint64_t size_ = 0;
  // Appended bytes are gathered so that small writes (a tile copied in small
  // chunks) do not each cost a system call; buffer_ starts at bufferStart_.
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
  std::uint64_t notSent_ = 0;  // bytes written since the kernel was last asked to start writing them out
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace common
