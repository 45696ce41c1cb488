#pragma once
// A map container file (.mbp) as a map source: the header block gives the
// grid and the georeference; tiles are read from the file when first drawn.

#include <cstdint>

#include "tessel/map/map_source.h"

namespace tessel {

class CContainerFileSource : public CMapSource {
 public:
  explicit CContainerFileSource(MapServices services);
  ~CContainerFileSource() override;

  // Refuses a file that cannot be read, one shorter than the 174 bytes of
  // the header fields, or one whose magic differs. No other field is checked.
  int Open(const std::filesystem::path& path) override;
  // Reads the record from the file (opened anew for every tile) and decodes
  // it at 8 bits per pixel; any failure gives null silently.
  const imaging::Bitmap* GetTile(int index) override;

  std::uint32_t TileRecordSize() const { return tileRecordSize_; }

 private:
  std::uint32_t tileRecordSize_ = 0;
};

}  // namespace tessel
