#pragma once
// The export's progress window (dialog 130) and the progress port that
// shows it: a modeless window without caption, centred on the main window,
// with the bar and "中止(&A)". After every tile the port handles the waiting
// events, so that the abort button, repaints and the menus stay alive while
// the export runs on the one thread; only the abort button stops it.

#include <QDialog>
#include <QPointer>

#include "tessel/export/export_progress.h"
#include "tessel/res/control_ids.h"

class QProgressBar;
class QPushButton;

namespace tessel {

class CExportProgressDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CExportProgressDialog(QWidget* parent = nullptr);

  void SetPosition(int percent);
  bool Aborted() const { return aborted_; }
  QWidget* Control(res::ControlId id) const;

 public slots:
  // Esc and the window system's close requests do not stop the export.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QProgressBar* bar_ = nullptr;
  QPushButton* abort_ = nullptr;
  bool aborted_ = false;
};

class QtExportProgress : public ExportProgress {
 public:
  // The window is made for each export and centred on mainWindow (not
  // owned; may go away before the port).
  explicit QtExportProgress(QWidget* mainWindow) : mainWindow_(mainWindow) {}
  ~QtExportProgress() override;

  void Begin() override;
  bool Report(int percent) override;
  void End() override;

  // The window of the running export; null between exports.
  CExportProgressDialog* Dialog() const { return dialog_.data(); }

 private:
  QPointer<QWidget> mainWindow_;
  // A child of the main window, so that it stays above it; the pointer
  // clears itself should the window take it along.
  QPointer<CExportProgressDialog> dialog_;
};

}  // namespace tessel
