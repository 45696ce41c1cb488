#include "tessel/map/image_source.h"

#include <exception>
#include <memory>
#include <utility>

#include "imaging/row_reader.h"

namespace tessel {

CImageSource::CImageSource(MapServices services, const std::filesystem::path& imagePath, const GeoCorners& corners,
                           int layer, ImageOpening opening)
    : CMapSource(services) {
  SetPath(imagePath);
  SetCorners(corners);
  layer_ = layer;
  kind_ = MapKind::kImage;
  depth_ = 8;
  tilesAcross_ = 1;
  tilesDown_ = 1;
  if (opening == ImageOpening::kForExport) {
    // The header, read by the reader the export streams the rows with, is
    // the size of the image that the whole decode delivers too.
    std::unique_ptr<imaging::RowReader> rows;
    try {
      rows = imaging::OpenRowReader(path_);
    } catch (const std::exception&) {
      throw ImageSourceError(path_);
    }
    if (rows) {
      tileWidth_ = rows->Width();
      tileHeight_ = rows->Height();
      open_ = true;
      return;
    }
  }
  // The decode that tells the image's size is the one the map draws from: a
  // large image is not decoded a second time at the first draw.
  ImageLoad image = DecodeImageFile(path_);
  if (!image.bitmap) throw ImageSourceError(path_);
  tileWidth_ = image.bitmap->Width();
  tileHeight_ = image.bitmap->Height();
  cache_.Insert(0, std::move(image.bitmap));
  open_ = true;
}

TileLoad CImageSource::FetchTile(int index) { return FetchImageTile(index, path_, FailedDecode::kNotKept); }

}  // namespace tessel
