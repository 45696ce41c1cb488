#pragma once
// The source made of one image placed by the new-map wizard: one tile, the
// whole image, at the corners the user gave.

#include <filesystem>
#include <stdexcept>

#include "tessel/map/map_source.h"

namespace tessel {

// How a single image is opened. Decoded whole, it is ready for any drawing
// (the editor's view needs random access). For an export, which walks the
// image once from the top, a PNG or JPEG is only looked at: its header
// gives its size, and the export reads its rows as it goes; any drawing
// still decodes it whole.
enum class ImageOpening { kDecodeWhole, kForExport };

class CImageSource : public CMapSource {
 public:
  // Decodes the image once to learn its size (or, for an export, reads its
  // header). Throws ImageSourceError when it cannot; nothing is shown, the
  // caller tells the user.
  CImageSource(MapServices services, const std::filesystem::path& imagePath, const GeoCorners& corners, int layer,
               ImageOpening opening = ImageOpening::kDecodeWhole);

  // Tile 0 is the image, decoded again when the cache has let it go.
  TileLoad FetchTile(int index) override;
};

// A single-image source whose image could not be decoded.
class ImageSourceError : public std::runtime_error {
 public:
  explicit ImageSourceError(const std::filesystem::path& path)
      : std::runtime_error("cannot decode " + path.string()), path_(path) {}
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace tessel
