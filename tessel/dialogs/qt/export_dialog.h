#pragma once
// Dialog 131: the export's choices, the output file and its size. The window
// only shows; CExportForm decides what the choices mean and stores them.

#include <QDialog>

#include <functional>
#include <map>
#include <memory>

#include "common/folder_picker.h"
#include "tessel/dialogs/export_form.h"
#include "tessel/dialogs/export_preview.h"
#include "tessel/res/control_ids.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tessel {

class CExportPreviewView;

class CExportDialog : public QDialog {
  Q_OBJECT
 public:
  // settings and browser are not owned and must outlive the dialog; the
  // browser is owned by the main window, as the folder picker is. With a
  // map (not owned either), "プレビュー" shows the selection's tiles as
  // the current choices make them; without one it is disabled.
  CExportDialog(SettingsStore& settings, const imaging::Rect& selection, common::FolderBrowser& browser,
                QWidget* parent = nullptr, CMapSource* map = nullptr);
  ~CExportDialog() override;

  // The control of an identifier (also its object name "control1004" and so
  // on), for the tests and for accessibility tools.
  QWidget* Control(res::ControlId id) const;
  const CExportForm& Form() const { return form_; }

 public slots:
  void accept() override;

 private:
  void ShowTexts();
  void BuildPreview(CMapSource& map);
  void ShowPreview(bool shown);

  CExportForm form_;
  common::FolderBrowser* browser_;  // not owned

  QComboBox* colour_ = nullptr;
  QComboBox* layer_ = nullptr;
  QCheckBox* database_ = nullptr;
  QLineEdit* outputPath_ = nullptr;
  QLabel* size_ = nullptr;
  QPushButton* save_ = nullptr;
  QComboBox* matching_ = nullptr;
  QComboBox* dithering_ = nullptr;
  QPushButton* previewButton_ = nullptr;
  // The preview, when there is a map: its tiles, the pane that shows them.
  std::unique_ptr<CExportPreview> preview_;
  QWidget* previewPane_ = nullptr;
  QScrollArea* previewScroll_ = nullptr;
  CExportPreviewView* previewView_ = nullptr;
  std::map<res::ControlId, QWidget*> controls_;
};

// The export dialog as the export command runs it, modally over the main
// window, its preview drawn from the map that map gives when it runs (none:
// no preview).
class QtExportDialogPort : public ExportDialogPort {
 public:
  // None is owned; settings and browser must outlive the port.
  QtExportDialogPort(SettingsStore& settings, common::FolderBrowser& browser, QWidget* mainWindow,
                     std::function<CMapSource*()> map = {})
      : settings_(&settings), browser_(&browser), mainWindow_(mainWindow), map_(std::move(map)) {}
  bool RunExportDialog(const imaging::Rect& selection) override;

 private:
  SettingsStore* settings_;
  common::FolderBrowser* browser_;
  QWidget* mainWindow_;
  std::function<CMapSource*()> map_;
};

}  // namespace tessel
