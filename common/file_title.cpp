/*
 * Cuts a path down to its last component and converts that to CP932, giving an empty text when
 * either step yields nothing usable.
 */
#include "common/file_title.h"

#include "common/cp932.h"

namespace common {

std::string LastPathComponent(std::string_view path) {
  if (path.empty() || path.back() == '/') return {};
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string GetFileTitle(std::string_view path) {
  const std::string name = LastPathComponent(path);
  if (name.empty()) return {};
  const auto encoded = Utf8ToCp932(name);
  // The 1 counts the terminating zero: 31 encoded bytes pass, 32 give an empty title.
  if (!encoded || encoded->size() + 1 > kFileTitleBufferSize) return {};
  return *encoded;
}

}  // namespace common
