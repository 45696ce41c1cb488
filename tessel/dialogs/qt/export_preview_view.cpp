/*
 * Paints the preview's tiles side by side in a widget fixed to the preview's full pixel size. A
 * paint asks the preview for just the tiles the exposed area touches, so scrolling decides which
 * are needed. SetShown changes only which variant the next paint asks for.
 */
#include "tessel/dialogs/qt/export_preview_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "imaging/qt/canvas_image.h"

namespace tessel {

namespace {
constexpr int kTile = mapdata::kTileSize;
}  // namespace

CExportPreviewView::CExportPreviewView(CExportPreview& preview, QWidget* parent) : QWidget(parent), preview_(&preview) {
  setFixedSize(sizeHint());
  // Every pixel is painted: nothing of the background needs clearing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize CExportPreviewView::sizeHint() const { return {preview_->Width(), preview_->Height()}; }

void CExportPreviewView::SetShown(CExportPreview::Shown shown) {
  shown_ = shown;
  update();
}

void CExportPreviewView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  // Pixels become tile indices by division, clamped to the grid: with tiles of 256, x from 300 to
  // 700 takes columns 1 and 2.
  const int firstColumn = std::max(area.left() / kTile, 0);
  const int lastColumn = std::min(area.right() / kTile, preview_->TilesAcross() - 1);
  const int firstRow = std::max(area.top() / kTile, 0);
  const int lastRow = std::min(area.bottom() / kTile, preview_->TilesDown() - 1);
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      // Painted at once: the next tile asked for may replace it.
      const imaging::Canvas& tile = preview_->Tile(c, r, shown_);
      painter.drawImage(c * kTile, r * kTile, imaging::WrapCanvas(tile));
    }
  }
}

}  // namespace tessel
