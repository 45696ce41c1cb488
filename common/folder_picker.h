#pragma once
// The folder picker both programs use to choose the folder of their maps: it
// opens the desktop's folder browser on the folder it holds and gives back the
// chosen one. The browser itself is a port, so tests can script it.

#include <optional>
#include <string>
#include <string_view>

namespace common {

inline constexpr std::string_view kFolderPickerTitle = "地図ﾃﾞｰﾀの格納ﾌｫﾙﾀﾞの移動";

class FolderBrowser {
 public:
  virtual ~FolderBrowser();
  // Shows a browser of file-system folders with the title, the initial folder
  // selected. Gives the chosen folder's path, or nothing when the user
  // cancelled or the choice has no file-system path.
  virtual std::optional<std::string> Browse(std::string_view title, std::string_view initialFolder) = 0;
};

class CFolderPicker {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  // The browser is not owned and must outlive the picker.
  CFolderPicker(FolderBrowser& browser, std::string folder) : browser_(&browser), folder_(std::move(folder)) {}

  // The result replaces the folder: the chosen path, or an empty text on
  // Cancel. Returns kOk when the folder is not empty, kCancel when it is; on
  // kCancel the caller keeps its own folder.
  int Run();

  const std::string& GetFolder() const { return folder_; }
  void SetFolder(std::string folder) { folder_ = std::move(folder); }

 private:
  FolderBrowser* browser_;  // not owned
  std::string folder_;
};

}  // namespace common
