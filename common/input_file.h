#pragma once
// The one way files are read. Every input the programs take (map files,
// mapinfo.dat, tiles, track logs, images, registrations) must be a regular
// file: a FIFO, a device or a folder is refused before it is opened for
// reading, so that a name given by mistake or by a hostile folder never
// hangs a program. Reads are bounded by what the caller allows and by what
// the file holds, never by what a header inside it claims.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace common {

class InputFile {
 public:
  // Opens a regular file for reading. Throws FileError naming the path:
  // kMissing when it does not exist, kNotRegular for a FIFO, device or
  // folder (checked before the open and again on the open descriptor),
  // kUnreadable when it may not be read.
  static InputFile Open(const std::filesystem::path& path);

  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The size when the file was opened.
  std::uint64_t Size() const { return size_; }
  const std::filesystem::path& Path() const { return path_; }
  int Descriptor() const { return fd_; }

  // Reads up to out.size() bytes at offset; fewer only at the end of the
  // file. Throws FileError (kUnreadable) on a read error.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> out) const;
  // Exactly size bytes at offset, or FileError kTruncated when the file ends
  // before them. The range is checked against the file's size before any
  // memory is taken for it.
  std::vector<std::uint8_t> ReadRange(std::uint64_t offset, std::size_t size) const;
  // At most maxBytes from the start (the whole file when it is shorter).
  std::vector<std::uint8_t> ReadPrefix(std::size_t maxBytes) const;
  // The whole file; FileError kTooLarge when it is larger than maxBytes.
  std::vector<std::uint8_t> ReadAll(std::uint64_t maxBytes) const;

 private:
  InputFile(std::filesystem::path path, int fd, std::uint64_t size);

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole of a regular file of at most maxBytes (FileError otherwise).
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes);

// Whether a path names an existing regular file (following symbolic links),
// without opening it.
bool IsRegularFile(const std::filesystem::path& path);

// A file on disk, as the kernel knows it: two names are the same file when
// they have the same device and inode, whatever their spelling or letter case.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Nothing when the path does not exist (or cannot be examined).
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);
// True only when both exist and are the same file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// The same file on disk, or, for a file that does not exist yet, the same
// absolute path once "." and ".." are resolved.
bool SameFileOrPath(const std::filesystem::path& a, const std::filesystem::path& b);
// The path made absolute and normal; the path as given when that fails.
std::filesystem::path AbsolutePath(const std::filesystem::path& path);

}  // namespace common
