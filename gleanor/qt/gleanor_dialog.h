#pragma once
// The converter's one window. It lays out the controls and forwards their
// buttons to GleanorDialogLogic, which decides everything else.

#include <QDialog>

#include <map>
#include <memory>

#include "common/folder_picker.h"
#include "common/profile.h"
#include "common/prompts.h"
#include "common/save_file_chooser.h"
#include "gleanor/gleanor_dialog_logic.h"
#include "gleanor/gleanor_settings.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace gleanor {

// What the dialog uses of the outside world. An empty entry gets the Qt form
// (message boxes, the folder and save-as dialogs, the real conversion); the
// tests put their own in.
struct GleanorDialogPorts {
  common::Prompts* prompts = nullptr;              // not owned
  common::FolderBrowser* folderBrowser = nullptr;  // not owned
  common::SaveFileChooser* fileChooser = nullptr;  // not owned
  ConvertFunction convert;
};

class CGleanorDialog : public QDialog, private GleanorDialogView {
  Q_OBJECT
 public:
  // settings is not owned and must outlive the dialog.
  explicit CGleanorDialog(GleanorSettings& settings, const GleanorDialogPorts& ports = {}, QWidget* parent = nullptr);
  ~CGleanorDialog() override;

  // The control of an identifier, for the tests and for accessibility tools.
  QWidget* Control(ControlId id) const;
  QAction* AboutAction() const { return aboutAction_; }

 public slots:
  // Esc, the close box and "閉じる" all end here: the fields go to the
  // settings before the dialog closes.
  void reject() override;

 private:
  void ShowAbout();

  DialogFields GetFields() override;
  void SetFields(const DialogFields& fields) override;
  void EnableControl(ControlId id, bool enable) override;
  void RepaintNow() override;

  std::unique_ptr<common::Prompts> ownPrompts_;
  std::unique_ptr<common::FolderBrowser> ownFolderBrowser_;
  std::unique_ptr<common::SaveFileChooser> ownFileChooser_;
  std::unique_ptr<GleanorDialogLogic> logic_;

  QLineEdit* mapFolder_ = nullptr;
  QLineEdit* outputFile_ = nullptr;
  QCheckBox* createPdb_ = nullptr;
  QAction* aboutAction_ = nullptr;
  std::map<ControlId, QWidget*> controls_;
};

// Start-up and exit of the window program: reads the settings once, runs the
// dialog until it closes, writes the settings back once. Returns the exit
// status.
int RunGleanorDialog(common::Profile& profile, const GleanorDialogPorts& ports = {});

}  // namespace gleanor
