#include "tessel/export/tile_rows.h"

#include <algorithm>
#include <span>
#include <thread>
#include <typeinfo>

#include "common/file_error.h"
#include "imaging/row_reader.h"
#include "tessel/export/map_export.h"
#include "tessel/map/combined_map.h"

namespace tessel {
namespace {

constexpr int kTile = mapdata::kTileSize;

class MapRows : public TileRowSource {
 public:
  MapRows(CMapSource& map, const ExportGrid& grid)
      : map_(map), left_(static_cast<int>(grid.left)), top_(static_cast<int>(grid.top)) {}
  void DrawRow(int r, TileRow& row, std::vector<DrawReport>& failures) override {
    for (int c = 0; c < static_cast<int>(row.canvases.size()); ++c) {
      imaging::Canvas& canvas = row.canvases[static_cast<std::size_t>(c)];
      const int x = left_ + kTile * c;
      const int y = top_ + kTile * r;
      canvas.Clear(imaging::kCanvasFill);
      failures[static_cast<std::size_t>(c)].failures.clear();
      map_.Draw(canvas, {x, y, x + kTile, y + kTile}, {0, 0}, failures[static_cast<std::size_t>(c)]);
    }
  }

 private:
  CMapSource& map_;
  int left_;
  int top_;
};

// One member of the map: read row by row, or drawn as the map draws it.
struct Member {
  const CMapSource* source = nullptr;
  imaging::Point origin{};
  PixelSize size{};
  bool outside = false;                      // the grid does not meet it: never drawn
  std::unique_ptr<imaging::RowReader> rows;  // null: drawn by the map
  // An image the map holds decoded: the workers paint from it as the map
  // would draw it. It stays as it is while the map lives, for an image's
  // decode is kept once made and never made again while it is held.
  const imaging::Bitmap* held = nullptr;
  // The image rows of a row of tiles, for a few rows of tiles in turn: the
  // workers draw from some while the next is read.
  std::vector<imaging::Bitmap> band = std::vector<imaging::Bitmap>(2);
  std::vector<int> bandTop = std::vector<int>(2, 0);  // image row of the band's first row
  std::vector<char> inRow = std::vector<char>(2, 0);  // the band has rows for this row of tiles
};

class StreamedRows : public TileRowSource {
 public:
  StreamedRows(CCombinedMap& map, const ExportGrid& grid)
      : map_(map), left_(static_cast<int>(grid.left)), top_(static_cast<int>(grid.top)),
        right_(static_cast<int>(grid.right)), bottom_(static_cast<int>(grid.bottom)) {
    for (const auto& source : map.Members()) {
      Member m;
      m.source = source.get();
      m.origin = map.MemberOrigin(*source);
      m.size = source->GetPixelSize();
      m.outside = Outside(m);
      if (!m.outside) m.rows = OpenRows(m);
      if (!m.outside && !m.rows) m.held = Held(m);
      members_.push_back(std::move(m));
    }
    allStreamed_ =
        std::all_of(members_.begin(), members_.end(), [](const Member& m) { return m.outside || m.rows != nullptr; });
    workersPaint_ = std::all_of(members_.begin(), members_.end(),
                                [](const Member& m) { return m.outside || m.rows != nullptr || m.held != nullptr; });
  }

  // Only the readers of the images are touched, when every image is read
  // row by row.
  bool DrawsApart() const override { return allStreamed_; }
  bool NeedsCanvases() const override { return !workersPaint_; }
  std::uint64_t RowBytes() const override {
    std::uint64_t bytes = 0;
    for (const Member& m : members_) {
      if (m.rows) bytes += imaging::Bitmap::BytesNeeded(m.rows->CropWidth(), kTile, m.rows->BitsPerPixel());
    }
    return bytes;
  }
  void SetSlots(int slots) override {
    WaitForPages();
    slots_ = slots;
    const int rowsOfTiles = static_cast<int>((std::int64_t{bottom_} - top_ + kTile - 1) / kTile);
    std::vector<std::span<std::uint8_t>> bands;
    for (Member& m : members_) {
      m.band.assign(static_cast<std::size_t>(slots), imaging::Bitmap());
      m.bandTop.assign(static_cast<std::size_t>(slots), 0);
      m.inRow.assign(static_cast<std::size_t>(slots), 0);
      for (int slot = 0; slot < std::min(slots, rowsOfTiles); ++slot) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        if (!BandRows(m, top_ + kTile * slot, a, b)) continue;
        MakeBand(m, m.band[static_cast<std::size_t>(slot)], static_cast<int>(b - a));
        bands.push_back(m.band[static_cast<std::size_t>(slot)].Pixels());
      }
    }
    MapBandsAhead(std::move(bands));
  }

  void Release(int slot) override {
    WaitForPages();
    for (Member& m : members_) {
      m.band[static_cast<std::size_t>(slot)] = imaging::Bitmap();
      m.inRow[static_cast<std::size_t>(slot)] = 0;
    }
  }

  void DrawRow(int r, TileRow& row, std::vector<DrawReport>& failures) override {
    const int y0 = top_ + kTile * r;
    const int slot = r % slots_;
    for (Member& m : members_) ReadBand(m, y0, slot);
    for (DrawReport& drawn : failures) drawn.failures.clear();
    if (workersPaint_) {
      // Only the bands are read: the workers draw the tiles too.
      row.paint = [this, y0, slot](int c, imaging::Canvas& canvas) { Paint(c, canvas, y0, slot); };
      row.covering = [this, y0, slot](int c, imaging::Point& at) { return Covering(c, y0, slot, at); };
      return;
    }
    row.paint = nullptr;
    row.covering = nullptr;
    for (int c = 0; c < row.Tiles(); ++c) {
      imaging::Canvas& canvas = row.canvases[static_cast<std::size_t>(c)];
      const int x0 = left_ + kTile * c;
      canvas.Clear(imaging::kCanvasFill);
      // Later members over earlier ones, as the map draws them.
      for (const Member& m : members_) {
        if (m.outside) continue;
        if (!m.rows) {
          map_.DrawMember(*m.source, canvas, {x0, y0, x0 + kTile, y0 + kTile}, {0, 0},
                          failures[static_cast<std::size_t>(c)]);
        } else {
          PaintBand(m, canvas, x0, y0, slot);
        }
      }
    }
  }

 private:
  // A reader when the member is an image that is not held decoded and its
  // file still has the size the member was opened with; otherwise the map
  // draws it (and decodes it whole, as any drawing would).
  bool Outside(const Member& m) const {
    return std::int64_t{m.origin.x} + m.size.width <= left_ || m.origin.x >= right_ ||
           std::int64_t{m.origin.y} + m.size.height <= top_ || m.origin.y >= bottom_ || m.size.width <= 0 ||
           m.size.height <= 0;
  }

  std::unique_ptr<imaging::RowReader> OpenRows(const Member& m) const {
    // The columns of the image that the grid covers.
    const std::int64_t c0 = std::max<std::int64_t>(left_, m.origin.x) - m.origin.x;
    const std::int64_t c1 = std::min<std::int64_t>(right_, std::int64_t{m.origin.x} + m.size.width) - m.origin.x;
    if (m.source->GetKind() != MapKind::kImage) {
      // A kind that reads its own rows (a raster read through GDAL).
      std::unique_ptr<imaging::RowReader> rows = m.source->ExportRows(static_cast<int>(c0), static_cast<int>(c1 - c0));
      if (!rows || rows->Width() != m.size.width || rows->Height() != m.size.height) return nullptr;
      return rows;
    }
    if (m.source->Cache().Lookup(0) != nullptr) return nullptr;
    std::unique_ptr<imaging::RowReader> rows;
    try {
      rows = imaging::OpenRowReader(m.source->Path());
    } catch (const imaging::DecodeError&) {
      // The map's own decode meets the same failure and notes it per tile.
      return nullptr;
    }
    if (!rows || rows->Width() != m.size.width || rows->Height() != m.size.height) return nullptr;
    try {
      // A progressive JPEG reads all its scans here, before its first row.
      rows->CropColumns(static_cast<int>(c0), static_cast<int>(c1 - c0));
    } catch (const imaging::DecodeError& e) {
      throw common::FileError(m.source->Path(), e.what(), e.Kind());
    }
    return rows;
  }

  // An image that the map holds decoded, when it is the image's size (a
  // held decode of another size is drawn as the map draws it).
  static const imaging::Bitmap* Held(const Member& m) {
    if (m.source->GetKind() != MapKind::kImage) return nullptr;
    const imaging::Bitmap* held = m.source->Cache().Lookup(0);
    if (!held || held->Width() != m.size.width || held->Height() != m.size.height) return nullptr;
    return held;
  }

  void Paint(int c, imaging::Canvas& canvas, int y0, int slot) const {
    const int x0 = left_ + kTile * c;
    canvas.Clear(imaging::kCanvasFill);
    for (const Member& m : members_) {
      if (m.held) {
        // As the map draws its one tile, clipped to the canvas.
        if (std::int64_t{m.origin.x} + m.size.width <= x0 || m.origin.x >= std::int64_t{x0} + kTile ||
            std::int64_t{m.origin.y} + m.size.height <= y0 || m.origin.y >= std::int64_t{y0} + kTile) {
          continue;
        }
        canvas.DrawBitmap(*m.held, {m.origin.x - x0, m.origin.y - y0});
      } else {
        PaintBand(m, canvas, x0, y0, slot);
      }
    }
  }

  // The band that Paint would copy tile c from alone: the last member that
  // reaches into the tile, when its band covers the whole tile (the members
  // before it are then painted over).
  const imaging::Bitmap* Covering(int c, int y0, int slot, imaging::Point& at) const {
    const std::int64_t x0 = std::int64_t{left_} + std::int64_t{kTile} * c;
    for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
      const Member& m = *it;
      if (!m.held && (!m.rows || !m.inRow[slot])) continue;
      const imaging::Bitmap& band = m.held ? *m.held : m.band[slot];
      const std::int64_t bx0 = std::int64_t{m.origin.x} + (m.held ? 0 : m.rows->CropLeft());
      const std::int64_t by0 = std::int64_t{m.origin.y} + (m.held ? 0 : m.bandTop[slot]);
      const std::int64_t bx1 = bx0 + band.Width();
      const std::int64_t by1 = by0 + band.Height();
      if (bx1 <= x0 || bx0 >= x0 + kTile || by1 <= y0 || by0 >= std::int64_t{y0} + kTile) continue;
      if (bx0 > x0 || bx1 < x0 + kTile || by0 > y0 || by1 < std::int64_t{y0} + kTile) return nullptr;
      at = {static_cast<int>(x0 - bx0), static_cast<int>(y0 - by0)};
      return &band;
    }
    return nullptr;
  }

  static void PaintBand(const Member& m, imaging::Canvas& canvas, int x0, int y0, int slot) {
    if (!m.inRow[slot]) return;
    const std::int64_t mx0 = std::max<std::int64_t>(x0, m.origin.x);
    const std::int64_t mx1 = std::min<std::int64_t>(std::int64_t{x0} + kTile, std::int64_t{m.origin.x} + m.size.width);
    if (mx1 <= mx0) return;
    canvas.DrawBitmap(m.band[slot], {m.origin.x + m.rows->CropLeft() - x0, m.origin.y + m.bandTop[slot] - y0});
  }

  // The member's image rows [a, b) that the row of tiles at y0 meets; false
  // when it meets none or the member is not read row by row.
  static bool BandRows(const Member& m, int y0, std::int64_t& a, std::int64_t& b) {
    if (!m.rows) return false;
    a = std::max<std::int64_t>(y0, m.origin.y) - m.origin.y;
    b = std::min<std::int64_t>(std::int64_t{y0} + kTile, std::int64_t{m.origin.y} + m.size.height) - m.origin.y;
    return b > a;
  }

  static void MakeBand(const Member& m, imaging::Bitmap& band, int height) {
    const imaging::RowReader& rows = *m.rows;
    band = imaging::Bitmap();  // the old band goes before the new one is made
    band = imaging::Bitmap(rows.CropWidth(), height, rows.BitsPerPixel());
    if (band.HasPalette()) std::copy(rows.Palette().begin(), rows.Palette().end(), band.Palette().begin());
  }

  // The bands' memory is fresh from the system, and its first write stops
  // at every page for the system to clear one: on the decoder's thread that
  // was as long as a tenth of a small image's decode. Another thread asks
  // for the pages instead, meeting the decoder in the middle of the first
  // band (which it writes from the top), then the bands after it.
  void MapBandsAhead(std::vector<std::span<std::uint8_t>> bands) {
    if (bands.empty()) return;
    mapper_ = std::jthread([bands = std::move(bands)] {
      constexpr std::size_t kPiece = std::size_t{256} << 10;
      const std::span<std::uint8_t> first = bands.front();
      for (std::size_t end = first.size(); end > first.size() / 2;) {
        const std::size_t begin = end > kPiece ? end - kPiece : 0;
        if (!imaging::Bitmap::MapPagesNow(first.subspan(begin, end - begin))) return;
        end = begin;
      }
      for (std::size_t k = 1; k < bands.size(); ++k) {
        if (!imaging::Bitmap::MapPagesNow(bands[k])) return;
      }
    });
  }

  // Before a band's memory goes.
  void WaitForPages() {
    if (mapper_.joinable()) mapper_.join();
  }

  void ReadBand(Member& m, int y0, int slot) {
    m.inRow[slot] = 0;
    std::int64_t a = 0;
    std::int64_t b = 0;
    if (!BandRows(m, y0, a, b)) return;
    imaging::RowReader& rows = *m.rows;
    try {
      if (rows.NextRow() < a) rows.SkipRows(static_cast<int>(a - rows.NextRow()));
    } catch (const imaging::DecodeError& e) {
      throw common::FileError(m.source->Path(), e.what(), e.Kind());
    }
    const int height = static_cast<int>(b - a);
    imaging::Bitmap& band = m.band[slot];
    if (band.IsEmpty() || band.Height() != height) {
      WaitForPages();
      MakeBand(m, band, height);
    }
    try {
      rows.ReadRows(band.Row(0), band.Stride(), height);
    } catch (const imaging::DecodeError& e) {
      // Rows that stop coming end the export: those already written came
      // from the image, and the map has no other copy of it.
      throw common::FileError(m.source->Path(), e.what(), e.Kind());
    }
    m.bandTop[slot] = static_cast<int>(a);
    m.inRow[slot] = 1;
  }

  CCombinedMap& map_;
  int left_;
  int top_;
  int right_;
  int bottom_;
  std::vector<Member> members_;
  bool allStreamed_ = false;
  bool workersPaint_ = false;  // every member streamed or held decoded
  int slots_ = 2;
  std::jthread mapper_;  // last: joined before the bands go
};

}  // namespace

std::unique_ptr<TileRowSource> MapTileRows(CMapSource& map, const ExportGrid& grid) {
  return std::make_unique<MapRows>(map, grid);
}

std::unique_ptr<TileRowSource> StreamedTileRows(CMapSource& map, const ExportGrid& grid) {
  // Only the plain combined map of plain images: a kind that draws in its
  // own way is drawn by its own Draw.
  if (typeid(map) != typeid(CCombinedMap)) return nullptr;
  auto& combined = static_cast<CCombinedMap&>(map);
  for (const auto& member : combined.Members()) {
    const CMapSource& source = *member;
    if (typeid(source) != typeid(CImageSource) && source.GetKind() != MapKind::kDataset) return nullptr;
  }
  return std::make_unique<StreamedRows>(combined, grid);
}

}  // namespace tessel
