/*
 * Shows a raster as one member of the map and hands its rows to the export. Open turns a request
 * into a source; Draw then walks the grid of blocks under the area asked for and gets each from
 * GetBlock, which returns a kept block or reads it from the dataset under readLock_. Prefetch
 * holds the same lock, so a drawing that has to read a block waits for it to end. ExportRows uses
 * neither the kept blocks nor the lock: it reopens the dataset and wraps it in a DatasetRows,
 * which reads downwards from its current row.
 */
#include "tessel/georef/dataset_source.h"

#include <algorithm>
#include <new>
#include <utility>

#include "imaging/image_decoder.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

void GrayPalette(imaging::Bitmap& bitmap) {
  if (!bitmap.HasPalette()) return;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    bitmap.Palette()[static_cast<std::size_t>(i)] = {v, v, v};
  }
}

// The rows of a raster for the export, through a handle of its own: the
// export reads them on a thread of its own while the editor may draw the
// same raster.
class DatasetRows : public imaging::RowReader {
 public:
  DatasetRows(std::unique_ptr<georef::Dataset> dataset, fs::path name)
      : dataset_(std::move(dataset)), name_(std::move(name)) {
    const georef::DatasetInfo& info = dataset_->Info();
    width_ = info.width;
    height_ = info.height;
    bitsPerPixel_ = info.bitsPerPixel;
    // The same ramp as GrayPalette, so exported 8-bit rows have the colours of the drawn blocks.
    if (bitsPerPixel_ == 8) {
      palette_.resize(256);
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        palette_[static_cast<std::size_t>(i)] = {v, v, v};
      }
    }
    cropWidth_ = width_;
  }

  void CropColumns(int first, int count) override {
    cropLeft_ = std::clamp(first, 0, width_);
    // The count is limited to what is left of the row: at width 1000, first 900 and count 300 give
    // 100 columns.
    cropWidth_ = std::clamp(count, 0, width_ - cropLeft_);
  }
  void SkipRows(int count) override { nextRow_ = std::min(height_, nextRow_ + std::max(count, 0)); }
  void ReadRow(std::uint8_t* out) override { ReadRows(out, 0, 1); }
  void ReadRows(std::uint8_t* out, std::size_t stride, int count) override {
    if (count <= 0) return;
    if (nextRow_ + count > height_) throw imaging::DecodeError("rows beyond the raster's last");
    // A stride of 0 means packed rows: 100 columns of 24 bits take 300 bytes each, without
    // padding.
    if (const std::optional<georef::ReadFailure> failed =
            dataset_->Read(cropLeft_, nextRow_, cropWidth_, count, out, stride == 0 ? static_cast<std::size_t>(cropWidth_) * (bitsPerPixel_ / 8) : stride)) {
      throw imaging::DecodeError(failed->reason);
    }
    // Advanced only after a successful read, so a failed one leaves the position where it was.
    nextRow_ += count;
  }

 private:
  std::unique_ptr<georef::Dataset> dataset_;
  fs::path name_;
};

}  // namespace

std::unique_ptr<CDatasetSource> CDatasetSource::Open(MapServices services, const georef::DatasetRequest& request,
                                                     int layer, georef::DatasetInfo& info) {
  georef::OpenedDataset opened = georef::OpenDataset(request);
  // Copied before the test, so that the caller has the reason when null is returned.
  info = opened.info;
  if (!opened.dataset) return nullptr;
  return std::unique_ptr<CDatasetSource>(new CDatasetSource(services, request, std::move(opened.dataset), layer));
}

// Members are initialised in the order the class declares them: info_ must stay before dataset_
// there, as it is read through the pointer that dataset_ then takes over.
CDatasetSource::CDatasetSource(MapServices services, georef::DatasetRequest request,
                               std::unique_ptr<georef::Dataset> dataset, int layer)
    : CMapSource(services), request_(std::move(request)), info_(dataset->Info()), dataset_(std::move(dataset)) {
  if (!request_.file.empty()) SetPath(request_.file);
  const georef::Corners& c = info_.corners;
  north_ = c.north;
  west_ = c.west;
  south_ = c.south;
  east_ = c.east;
  layer_ = layer;
  kind_ = MapKind::kDataset;
  depth_ = 8;
  // One tile of the whole raster, so that the map's pixel size is the
  // frame's exactly; Draw reads it by blocks.
  tilesAcross_ = 1;
  tilesDown_ = 1;
  tileWidth_ = info_.width;
  tileHeight_ = info_.height;
  open_ = true;
}

CDatasetSource::~CDatasetSource() = default;

fs::path CDatasetSource::Name() const { return request_.file.empty() ? fs::path(request_.tiles.urlTemplate) : Path(); }

TileLoad CDatasetSource::FetchTile(int index) {
  TileLoad load;
  load.failure = Failure(index, "the raster is read by windows, not by tiles", common::FileErrorKind::kMissing);
  return load;
}

std::vector<fs::path> CDatasetSource::SourceFiles() const {
  if (request_.file.empty()) return {};
  return {Path()};
}

const imaging::Bitmap* CDatasetSource::GetBlock(int bx, int by, std::string& why) {
  // Row in the high half, column in the low: bx 3, by 2 gives 2 × 2^32 + 3.
  const std::int64_t key = (std::int64_t{by} << 32) | static_cast<std::uint32_t>(bx);
  if (const auto kept = blocks_.find(key); kept != blocks_.end()) {
    // Splicing moves the node without invalidating the iterator stored in the block.
    uses_.splice(uses_.begin(), uses_, kept->second.use);
    return kept->second.bitmap.get();
  }
  const int x = bx * kBlock;
  const int y = by * kBlock;
  // Blocks at the right and bottom edges are cut short: in a raster 1000 wide, block 3 starts at
  // 768 and is 232 wide.
  const int w = std::min(kBlock, info_.width - x);
  const int h = std::min(kBlock, info_.height - y);
  auto bitmap = std::make_unique<imaging::Bitmap>(w, h, info_.bitsPerPixel, imaging::Bitmap::kUnwritten);
  GrayPalette(*bitmap);
  {
    // Guards the dataset only; blocks_ and uses_ are changed outside it, so two drawings must not
    // run at once.
    const std::lock_guard<std::mutex> hold(readLock_);
    if (const std::optional<georef::ReadFailure> failed = dataset_->Read(x, y, w, h, bitmap->Row(0), bitmap->Stride())) {
      why = failed->reason;
      return nullptr;
    }
  }
  // Eviction comes after the read, so a failed read costs no kept block. It frees the least
  // recently used bitmap, so a returned pointer holds only until the next call.
  if (blocks_.size() >= kKeptBlocks) {
    blocks_.erase(uses_.back());
    uses_.pop_back();
  }
  uses_.push_front(key);
  Block& block = blocks_[key];
  block.bitmap = std::move(bitmap);
  block.use = uses_.begin();
  return block.bitmap.get();
}

bool CDatasetSource::Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device,
                          DrawReport& report, const imaging::Rgb* background) {
  const int left = area.left;
  const int top = area.top;
  const int right = area.right;
  const int bottom = area.bottom;
  const int dx0 = device.x;
  const int dy0 = device.y;
  const int x0 = std::max(left, 0);
  const int y0 = std::max(top, 0);
  const int x1 = std::min(right, info_.width);
  const int y1 = std::min(bottom, info_.height);
  if (x0 >= x1 || y0 >= y1) return true;
  // Blocks are drawn whole, within the area asked for only.
  const imaging::Rect oldClip = canvas.Clip();
  const imaging::Point origin = canvas.ViewportOrigin();
  // The clip includes the viewport's origin, while the positions given to DrawBitmap do not. With
  // left -50 and device x 10, the raster starts at 60 before the origin is added.
  const std::int64_t ax = std::int64_t{dx0} + (x0 - left) + origin.x;
  const std::int64_t ay = std::int64_t{dy0} + (y0 - top) + origin.y;
  canvas.SetClip(imaging::Intersect(oldClip, {imaging::ClampToInt(ax), imaging::ClampToInt(ay),
                                              imaging::ClampToInt(ax + (x1 - x0)), imaging::ClampToInt(ay + (y1 - y0))}));
  bool failed = false;
  for (int by = y0 / kBlock; by <= (y1 - 1) / kBlock; ++by) {
    for (int bx = x0 / kBlock; bx <= (x1 - 1) / kBlock; ++bx) {
      // May lie before the area's edge: with left 300 and device x 0, block 1 goes to -44, and the
      // clip hides its first 44 columns.
      const imaging::Point at{imaging::ClampToInt(std::int64_t{dx0} + std::int64_t{bx} * kBlock - left),
                              imaging::ClampToInt(std::int64_t{dy0} + std::int64_t{by} * kBlock - top)};
      std::string why;
      const imaging::Bitmap* block = nullptr;
      // An exception becomes this block's reason, so the other blocks are still drawn and the old
      // clip is restored.
      try {
        block = GetBlock(bx, by, why);
      } catch (const std::bad_alloc&) {
        why = "not enough memory to read the raster";
      } catch (const std::exception& e) {
        why = e.what();
      }
      if (block) {
        canvas.DrawBitmap(*block, at);
        continue;
      }
      failed = true;
      // A full block even at the raster's edge; the clip trims it.
      if (background) canvas.FillRect({at.x, at.y, at.x + kBlock, at.y + kBlock}, *background);
      report.Note(DrawFailure{Name(), -1, why, common::FileErrorKind::kDamaged});
    }
  }
  canvas.SetClip(oldClip);
  return !failed;
}

std::unique_ptr<imaging::RowReader> CDatasetSource::ExportRows(int firstColumn, int columns) const {
  std::string why;
  std::unique_ptr<georef::Dataset> own = dataset_->Reopen(why, georef::Dataset::Reading::kByBands);
  if (!own) return nullptr;
  auto rows = std::make_unique<DatasetRows>(std::move(own), Name());
  rows->CropColumns(firstColumn, columns);
  return rows;
}

std::optional<georef::ReadFailure> CDatasetSource::Prefetch(const std::function<bool(double)>& progress, bool& stopped) {
  // Held for the whole call, so progress must not draw this source on the same thread: std::mutex
  // cannot be locked twice.
  const std::lock_guard<std::mutex> hold(readLock_);
  return dataset_->Prefetch(progress, stopped);
}

}  // namespace tessel
