#pragma once
// The exception of every failed file operation: it names the file the user
// knows (the output they asked for, the tile that is missing) and says why.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace common {

// The few ways a file operation fails, so that callers can word their
// message ("missing", "too large", "damaged") without parsing the reason.
enum class FileErrorKind {
  kMissing,     // the file (or a folder on its way) does not exist
  kNotRegular,  // a FIFO, device, socket or folder where a file was wanted
  kUnreadable,  // no permission, or the system failed a read
  kTooLarge,    // larger than the reader takes
  kTruncated,   // ends before the bytes its structure needs
  kDamaged,     // its content is not what its format says
  kWrite,       // creating, writing or replacing an output failed
};

class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path path, std::string reason, FileErrorKind kind = FileErrorKind::kWrite);

  // operation names what was being done ("cannot open", "write"); the reason
  // becomes "operation: <system text of err>".
  static FileError FromErrno(std::filesystem::path path, const std::string& operation, int err,
                             FileErrorKind kind = FileErrorKind::kWrite);

  const std::filesystem::path& Path() const noexcept { return path_; }
  const std::string& Reason() const noexcept { return reason_; }
  FileErrorKind Kind() const noexcept { return kind_; }

 private:
  std::filesystem::path path_;
  std::string reason_;
  FileErrorKind kind_;
};

}  // namespace common
