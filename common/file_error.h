#pragma once
// The exception of every failed file operation: it names the file the user
// knows (the output they asked for, the tile that is missing) and says why.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace common {

class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path path, std::string reason);

  // operation names what was being done ("cannot open", "write"); the reason
  // becomes "operation: <system text of err>".
  static FileError FromErrno(std::filesystem::path path, const std::string& operation, int err);

  const std::filesystem::path& Path() const noexcept { return path_; }
  const std::string& Reason() const noexcept { return reason_; }

 private:
  std::filesystem::path path_;
  std::string reason_;
};

}  // namespace common
