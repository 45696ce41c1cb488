#pragma once
// The map the document holds: an ordered list of member sources sharing one
// pixel frame. Opening a map file adds a member read from it; the new-map
// wizard adds image members, so that rasters can be joined into one map.

#include <memory>
#include <vector>

#include "tessel/map/image_source.h"
#include "tessel/map/map_source.h"

namespace tessel {

class CCombinedMap : public CMapSource {
 public:
  explicit CCombinedMap(MapServices services);
  ~CCombinedMap() override;

  // Chooses the member by the file's ending (.mbp, .dat, .tab, in any letter
  // case); an unknown ending or a file the member cannot read leaves the map
  // as it was and returns −1.
  int Open(const std::filesystem::path& path) override;
  // Adds an image member; throws ImageSourceError when the image cannot be
  // decoded, adding nothing (the caller tells the user). An image whose degrees per
  // pixel differ from the map's by more than kScaleTolerance on either axis
  // is joined all the same, with the warning res::text::kScaleMismatch.
  int AddImageSource(const std::filesystem::path& imagePath, const GeoCorners& corners, int layer) override;
  // The same, opened as the given way asks.
  int AddImageSource(const std::filesystem::path& imagePath, const GeoCorners& corners, int layer,
                     ImageOpening opening);
  // Adds a member made elsewhere (a raster read through GDAL) as
  // AddImageSource adds an image: the frame grows to hold it, every member
  // takes its layer, and a scale other than the map's is warned of.
  int AddMember(std::unique_ptr<CMapSource> member);
  // Every member takes the layer too.
  void SetLayer(int layer) override;
  // Draws the members in order, later ones over earlier ones, each noting
  // its failures in the report; false when any member failed. With a
  // background, the frame's part of the area is filled with it first: the
  // members need not cover the frame.
  bool Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
            const imaging::Rgb* background = nullptr) override;
  // Draws one member as Draw draws it among the others.
  bool DrawMember(const CMapSource& member, imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device,
                  DrawReport& report) const;
  bool IsSavable() const override;
  std::vector<std::filesystem::path> SourceFiles() const override;
  // The frame holds no tiles of its own.
  TileLoad FetchTile(int index) override;

  const std::vector<std::unique_ptr<CMapSource>>& Members() const { return members_; }

  // The frame from the members: the first member's edges and scale, grown
  // to the bounding box of all of them.
  void RecomputeBounds();

  // Where a member's pixel (0, 0) lies in the frame.
  imaging::Point MemberOrigin(const CMapSource& member) const;

 private:
  void Append(std::unique_ptr<CMapSource> member);
  // Whether a new member is drawn at a scale other than its own.
  bool ScaleDiffers(const CMapSource& member) const;

  std::vector<std::unique_ptr<CMapSource>> members_;
};

// How far a joined image's scale may differ from the map's before the user
// is warned: 1 % is a few pixels across a screen, less than corners typed in
// whole seconds can place.
inline constexpr double kScaleTolerance = 0.01;

// The member kind for a map file's ending, or nullptr for an ending no map
// source reads.
std::unique_ptr<CMapSource> MakeMemberForPath(const std::filesystem::path& path, MapServices services);

}  // namespace tessel
