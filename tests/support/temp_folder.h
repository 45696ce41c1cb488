#pragma once
// A fresh folder for one test, made with a name no other process can have
// taken or guessed, and removed with everything in it at the end.

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
 public:
  // Throws std::runtime_error when no folder can be made.
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Every name in a folder, sorted, so that a test sees any file left behind.
  static std::vector<std::string> Entries(const std::filesystem::path& folder);
  std::vector<std::string> Entries() const { return Entries(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
