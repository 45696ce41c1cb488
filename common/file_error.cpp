/*
 * Builds the exception for failed file operations, joining path and reason into one message while
 * keeping both for callers to read separately.
 */
#include "common/file_error.h"

#include <cstring>
#include <system_error>

namespace common {

// The base class is built first, so the message is joined before path and reason are moved from.
FileError::FileError(std::filesystem::path path, std::string reason, FileErrorKind kind)
    : std::runtime_error(path.string() + ": " + reason), path_(std::move(path)), reason_(std::move(reason)),
      kind_(kind) {}

FileError FileError::FromErrno(std::filesystem::path path, const std::string& operation, int err,
                               FileErrorKind kind) {
  return FileError(std::move(path), operation + ": " + std::generic_category().message(err), kind);
}

}  // namespace common
