#pragma once
// The application object: the settings of the run, the main window, the
// application's own command (the about box), the start-up and the exit.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tessel/res/document_observer.h"
#include "common/profile.h"
#include "tessel/res/command_target.h"
#include "tessel/settings/settings_store.h"

namespace tessel {

class CMainFrame;

// What the application needs of the document, which it does not know by its
// class. Every part may be left empty.
struct DocumentLink {
  // Asked for the commands after the view and before the main window. Not
  // owned; it must outlive the main window.
  CommandTarget* commands = nullptr;
  // The main window observes these, to refresh its commands' enabling.
  DocumentObservers* observers = nullptr;
  // Opens the file named on the command line (an absolute path) the way the
  // open command does. A file that cannot be opened is the document's to
  // report; the program goes on without a map either way.
  std::function<void(const std::string& path)> openFile;
  // Whether the main window may close now: false while an export runs or
  // when the user cancels the question whether to save.
  std::function<bool()> canClose;
};

enum class SettingsWriting { kAtExit, kNever };

class CTesselApp : public CommandTarget {
 public:
  // Reads the settings from profile, which must outlive the application.
  // kNever keeps a profile that could not be read from being written over.
  explicit CTesselApp(common::Profile& profile, SettingsWriting writing = SettingsWriting::kAtExit);
  ~CTesselApp() override;
  CTesselApp(const CTesselApp&) = delete;
  CTesselApp& operator=(const CTesselApp&) = delete;

  SettingsStore& Settings() { return settings_; }

  // Makes the main window at its stored placement, not yet shown; later calls
  // give the same window.
  CMainFrame& CreateMainFrame();
  // Null before CreateMainFrame and after ExitInstance.
  CMainFrame* MainFrame() const { return frame_.get(); }

  // Hands the document's parts to the main window; call after
  // CreateMainFrame, whose window is the document's FramePort.
  void LinkDocument(DocumentLink link);

  // Shows the main window (maximized when it was so at the last close) and,
  // once the event loop runs and the window has its size, opens file.
  void Start(const std::optional<std::string>& file);

  // Takes the main window away and writes the settings; only the first call
  // does anything. False when the settings could not be written.
  bool ExitInstance();

  void ShowAboutBox();

  // CommandTarget: the about box.
  bool Handles(res::CommandId id) const override;
  bool IsEnabled(res::CommandId id) const override;
  void Execute(res::CommandId id) override;

 private:
  void OpenAtStart(const std::string& file);

  SettingsStore settings_;
  SettingsWriting writing_;
  DocumentLink document_;
  std::unique_ptr<CMainFrame> frame_;
  bool exited_ = false;
  bool saved_ = true;
};

// The window program, after main has answered --help and --version: starts
// the window system, runs the editor and gives the exit status.
int RunTesselWindow(int argc, char** argv);

}  // namespace tessel
