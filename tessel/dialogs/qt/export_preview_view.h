#pragma once
// The picture of the export dialog's preview: the tiles at one screen pixel
// per tile pixel, as large as the tiles are, to be scrolled; only the tiles
// in sight are made.

#include <QWidget>

#include "tessel/dialogs/export_preview.h"

namespace tessel {

class CExportPreviewView : public QWidget {
  Q_OBJECT
 public:
  // The preview is not owned and must outlive the view.
  explicit CExportPreviewView(CExportPreview& preview, QWidget* parent = nullptr);

  // The tiles as converted, or the map itself; repaints.
  void SetShown(CExportPreview::Shown shown);
  CExportPreview::Shown Shown() const { return shown_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CExportPreview* preview_;  // not owned
  CExportPreview::Shown shown_ = CExportPreview::Shown::kTiles;
};

}  // namespace tessel
