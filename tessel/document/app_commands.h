#pragma once
// The application's part of the editor that needs no window: the open
// command with its file chooser, the recent-file list of the File menu, the
// file named on the command line and the question before the exit. The
// window program owns one, beside the document, and routes the commands to
// the view, the document and then this.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/open_file_chooser.h"
#include "tessel/res/command_target.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

enum class OpenResult {
  kOpened,       // the file is the document's now
  kAlreadyOpen,  // it was the document's file already: nothing changed
  kCancelled,    // the user kept the changed map (Cancel, or its save failed)
  kFailed,       // the file could not be opened; the user was told why
  kRefused,      // an export runs; nothing was done
};

class AppCommands : public CommandTarget {
 public:
  // All three must outlive the application object.
  AppCommands(SettingsStore& settings, CTesselDoc& document, common::OpenFileChooser& chooser);

  // The open-document operation behind the open command, the recent files,
  // the command line and a dropped map file: the save question for a changed
  // map, then the document opens the file; a success puts the file first in
  // the recent-file list.
  OpenResult OpenDocumentFile(const std::filesystem::path& path);
  // The open command: the chooser on the map filters, the filter shown first
  // chosen by the ending of the file last opened this way; it starts in the
  // open map's folder, or else in the folder of that file.
  void OnFileOpen();
  // Recent-file entry 0 to 3; an entry whose file cannot be opened leaves
  // the list.
  void OnOpenRecentFile(int index);
  // At start-up, before the window is shown: the document has no map yet. A
  // file that cannot be opened has been reported like any other, and the
  // program goes on without a map.
  OpenResult OpenCommandLineFile(const std::filesystem::path& path);
  // Whether the program may end now: not while an export runs, and only
  // after the save question allowed it. The caller then closes the document
  // and saves the settings, once.
  bool CanExit();

  // The recent files, most recent first, as the File menu lists them.
  const std::vector<std::string>& RecentFiles() const { return settings_->RecentFiles().Entries(); }

  // Filter 1 (.mbp), 2 (.dat) or 3 (.tab, and every other ending) by the last
  // four characters of the path, in any letter case.
  static int InitialOpenFilter(std::string_view openFileName);

  bool Handles(res::CommandId id) const override;
  bool IsEnabled(res::CommandId id) const override;
  void Execute(res::CommandId id) override;

 private:
  SettingsStore* settings_;            // not owned
  CTesselDoc* document_;               // not owned
  common::OpenFileChooser* chooser_;   // not owned
};

}  // namespace tessel
