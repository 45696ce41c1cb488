#pragma once
// An output file that replaces its target only when it is complete. The bytes
// go to a temporary file in the target's folder (so that the final rename is
// atomic and never crosses file systems); Commit renames it over the target.
// Until then, and after any failure, the user's previous file stays exactly as
// it was, and a file that was never committed leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace common {

class SafeOutputFile {
 public:
  // Creates the temporary file, with the permissions of any new file
  // (0666 less the umask). When the target is a symbolic link, the file it
  // points to is the one replaced, so the link survives. Throws FileError
  // naming the target, also when the target exists but may not be written.
  explicit SafeOutputFile(std::filesystem::path target);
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
  const std::filesystem::path& Target() const { return target_; }
  const std::filesystem::path& TemporaryPath() const { return temporary_; }

 private:
  void FlushBuffer();
  void WriteAll(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  [[noreturn]] void Fail(const char* operation, int err);
  void CheckUsable() const;

  std::filesystem::path target_;      // as the caller named it: errors name this
  std::filesystem::path replaced_;    // the file the rename replaces
  std::filesystem::path temporary_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  // Appended bytes are gathered so that small writes (a tile copied in small
  // chunks) do not each cost a system call; buffer_ starts at bufferStart_.
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace common
