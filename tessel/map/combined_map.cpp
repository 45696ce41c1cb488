/*
 * Joins several map sources into one pixel frame and draws them through it. Opened files and added
 * images both reach members_ through Append, which recomputes the frame before handing the
 * newcomer's layer to the members. Drawing runs from Draw to DrawMember, where MemberOrigin turns
 * a member's corner into a frame position. That position is worked out at each call, because a
 * member added further north or west moves the frame's origin.
 */
#include "tessel/map/combined_map.h"

#include <algorithm>
#include <cmath>

#include "common/case_insensitive_lookup.h"
#include "common/prompts.h"
#include "tessel/map/container_file_source.h"
#include "tessel/map/garmap_folder_source.h"
#include "tessel/map/tab_raster_source.h"
#include "tessel/res/strings.h"

namespace tessel {

// The source comes back constructed but not opened; Open still has to read the file into it.
std::unique_ptr<CMapSource> MakeMemberForPath(const std::filesystem::path& path, MapServices services) {
  const std::string ending = common::FoldedEnding(path.string());
  if (ending == ".mbp") return std::make_unique<CContainerFileSource>(services);
  if (ending == ".dat") return std::make_unique<CGarmapFolderSource>(services);
  if (ending == ".tab") return std::make_unique<CTabRasterSource>(services);
  return nullptr;
}

CCombinedMap::CCombinedMap(MapServices services) : CMapSource(services) { kind_ = MapKind::kCombined; }

CCombinedMap::~CCombinedMap() = default;

int CCombinedMap::Open(const std::filesystem::path& path) {
  std::unique_ptr<CMapSource> member = MakeMemberForPath(path, Services());
  // The null test must come first, as an unknown ending yields no member to open. A member that
  // fails to open dies with the local pointer, before members_ is touched.
  if (!member || member->Open(path) != kSuccess) return kFailure;
  Append(std::move(member));
  return kSuccess;
}

int CCombinedMap::AddImageSource(const std::filesystem::path& imagePath, const GeoCorners& corners, int layer) {
  return AddImageSource(imagePath, corners, layer, ImageOpening::kDecodeWhole);
}

int CCombinedMap::AddImageSource(const std::filesystem::path& imagePath, const GeoCorners& corners, int layer,
                                 ImageOpening opening) {
  // Constructed before anything is appended, so an exception from here leaves members_ and the
  // frame unchanged.
  auto member = std::make_unique<CImageSource>(Services(), imagePath, corners, layer, opening);
  // Compared before Append, which takes the pointer away; once in the list, a first member would
  // also be compared with itself.
  const bool warn = ScaleDiffers(*member);
  Append(std::move(member));
  if (warn) Services().prompts->Show(res::text::kScaleMismatch, common::PromptIcon::kWarning);
  return kSuccess;
}

// The member must not be null: it is dereferenced at once for the scale check.
int CCombinedMap::AddMember(std::unique_ptr<CMapSource> member) {
  const bool warn = ScaleDiffers(*member);
  Append(std::move(member));
  // Shown last, when the member is already joined and the frame is up to date.
  if (warn) Services().prompts->Show(res::text::kScaleMismatch, common::PromptIcon::kWarning);
  return kSuccess;
}

bool CCombinedMap::ScaleDiffers(const CMapSource& member) const {
  // The frame keeps the scale of its first member with pixels; a member is
  // drawn pixel for pixel in it.
  const CMapSource* first = nullptr;
  for (const auto& m : members_) {
    const PixelSize size = m->GetPixelSize();
    if (size.width != 0 && size.height != 0) {
      first = m.get();
      break;
    }
  }
  const PixelSize mapSize = first ? first->GetPixelSize() : PixelSize{};
  const PixelSize size = member.GetPixelSize();
  // Without pixels on both sides there is no scale to compare, so the first image joined to an
  // empty map gives no warning.
  if (!first || size.width == 0 || size.height == 0) return false;
  const GeoCorners map = first->GetCorners();
  const GeoCorners image = member.GetCorners();
  const auto differs = [](double mapSpan, int mapPixels, double imageSpan, int imagePixels) {
    const double mapScale = mapSpan / mapPixels;
    const double imageScale = imageSpan / imagePixels;
    // A map without extent on an axis has no scale to compare with.
    if (mapScale == 0.0 || !std::isfinite(mapScale) || !std::isfinite(imageScale)) return false;
    // Relative to the map's scale: 0.2 degrees over 1000 pixels is 0.0002, an image of 0.1 degrees
    // over 490 pixels about 0.000204, so the 2 % between them exceeds the tolerance of 1 %.
    return std::fabs(imageScale - mapScale) > kScaleTolerance * std::fabs(mapScale);
  };
  return differs(map.east - map.west, mapSize.width, image.east - image.west, size.width) ||
         differs(map.north - map.south, mapSize.height, image.north - image.south, size.height);
}

TileLoad CCombinedMap::FetchTile(int index) {
  TileLoad load;
  load.failure = Failure(index, "the combined map holds no tiles of its own", common::FileErrorKind::kMissing);
  return load;
}

void CCombinedMap::Append(std::unique_ptr<CMapSource> member) {
  // Read before the move below empties the pointer.
  const int layer = member->GetLayer();
  members_.push_back(std::move(member));
  RecomputeBounds();
  SetLayer(layer);  // every member, old and new, takes the newest member's layer
  open_ = true;
}

void CCombinedMap::SetLayer(int layer) {
  layer_ = layer;
  for (auto& member : members_) member->SetLayer(layer);
}

void CCombinedMap::RecomputeBounds() {
  north_ = west_ = south_ = east_ = 0.0;
  tileWidth_ = tileHeight_ = 0;
  // The frame counts as a single tile, with its whole width and height kept as the tile size.
  tilesAcross_ = tilesDown_ = 1;
  for (const auto& member : members_) {
    const GeoCorners c = member->GetCorners();
    const PixelSize size = member->GetPixelSize();
    // Until a member with pixels on both axes has been met, each member replaces the frame instead
    // of widening it, so an empty one at the front does not fix the scale.
    if (tileWidth_ == 0 || tileHeight_ == 0) {
      north_ = c.north;
      west_ = c.west;
      south_ = c.south;
      east_ = c.east;
      tileWidth_ = size.width;
      tileHeight_ = size.height;
      continue;
    }
    // Each test sees the frame as the previous one left it.
    if (c.north > north_) {
      // Converted while north_ still holds the old edge: a member starting 200 pixels above a
      // frame 1000 high gives -200, and the height becomes 1200.
      tileHeight_ -= LatitudeToY(c.north);  // negative: the frame grows upwards
      north_ = c.north;
    }
    if (c.west < west_) {
      tileWidth_ -= LongitudeToX(c.west);
      west_ = c.west;
    }
    if (c.south < south_) {
      // Measured from the top edge as it now stands, so the new bottom's y is the full height, not
      // an amount to add.
      tileHeight_ = LatitudeToY(c.south);
      south_ = c.south;
    }
    if (c.east > east_) {
      tileWidth_ = LongitudeToX(c.east);
      east_ = c.east;
    }
  }
}

imaging::Point CCombinedMap::MemberOrigin(const CMapSource& member) const {
  const GeoCorners c = member.GetCorners();
  return {LongitudeToX(c.west), LatitudeToY(c.north)};
}

bool CCombinedMap::Draw(imaging::Canvas& canvas, const imaging::Rect& area, imaging::Point device, DrawReport& report,
                        const imaging::Rgb* background) {
  if (background) FillMapPart(canvas, area, device, *background);
  bool all = true;
  // The &= does not short-circuit, so a failing member does not keep later ones from being drawn.
  for (const auto& member : members_) all &= DrawMember(*member, canvas, area, device, report);
  return all;
}

bool CCombinedMap::DrawMember(const CMapSource& constMember, imaging::Canvas& canvas, const imaging::Rect& area,
                              imaging::Point device, DrawReport& report) const {
  // The members are this map's own; drawing fetches their tiles.
  CMapSource& member = const_cast<CMapSource&>(constMember);
  const imaging::Point origin = MemberOrigin(member);
  const PixelSize size = member.GetPixelSize();
  // Overlap of the area and the member in frame pixels, in 64 bits because origin plus size may
  // exceed an int.
  const std::int64_t ix0 = std::max<std::int64_t>(area.left, origin.x);
  const std::int64_t iy0 = std::max<std::int64_t>(area.top, origin.y);
  const std::int64_t ix1 = std::min<std::int64_t>(area.right, std::int64_t{origin.x} + size.width);
  const std::int64_t iy1 = std::min<std::int64_t>(area.bottom, std::int64_t{origin.y} + size.height);
  // A member outside the area has nothing to draw, which counts as success.
  if (ix1 <= ix0 || iy1 <= iy0) return true;
  // The overlap in the member's own pixels. With the area from 100 to 300 and a member at 150 that
  // is 200 wide, the overlap is 150 to 300, part runs from 0 to 150, and drawing starts 50 pixels
  // right of device.x.
  const imaging::Rect part{static_cast<int>(ix0 - origin.x), static_cast<int>(iy0 - origin.y),
                           static_cast<int>(ix1 - origin.x), static_cast<int>(iy1 - origin.y)};
  const imaging::Point at{static_cast<int>(device.x + (ix0 - area.left)),
                          static_cast<int>(device.y + (iy0 - area.top))};
  return member.Draw(canvas, part, at, report);
}

std::vector<std::filesystem::path> CCombinedMap::SourceFiles() const {
  std::vector<std::filesystem::path> files;
  // Member order is kept, and a file named by two members is listed twice.
  for (const auto& member : members_) {
    for (auto& file : member->SourceFiles()) files.push_back(std::move(file));
  }
  return files;
}

bool CCombinedMap::IsSavable() const {
  // One member that cannot be saved blocks the whole map; a map without members passes.
  return std::all_of(members_.begin(), members_.end(), [](const auto& m) { return m->IsSavable(); });
}

}  // namespace tessel
