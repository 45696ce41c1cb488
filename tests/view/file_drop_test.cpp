/*
 * Checks which action a dropped file's name leads to, and which drag effect it gets with and
 * without the Control key. Both are judged from the name alone: the paths are plain strings and no
 * file is created.
 */
#include "tessel/view/file_drop.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(FileDropTest, TheLastFourCharactersDecide) {
  // Case is ignored, and a name of just .mbp is enough. The ending .jpeg is refused because its
  // last four characters lack the dot that .jpg has, while .tiff and .mbtiles are accepted
  // although they are longer. A trailing space or a further .bak changes the ending, so those
  // names are refused.
  const struct {
    const char* name;
    DropAction action;
  } cases[] = {
      {"/maps/tokyo.mbp", DropAction::kOpenMap},
      {"/maps/tokyo.Mbp", DropAction::kOpenMap},
      {"/maps/tokyo.MBP", DropAction::kOpenMap},
      {"/maps/mapinfo.dat", DropAction::kOpenMap},
      {"/maps/raster.TAB", DropAction::kOpenMap},
      {".mbp", DropAction::kOpenMap},
      {"/maps/地図.mbp", DropAction::kOpenMap},
      {"/img/a.bmp", DropAction::kNewMapFromImage},
      {"/img/a.Eps", DropAction::kNewMapFromImage},
      {"/img/a.png", DropAction::kNewMapFromImage},
      {"/img/a.TIF", DropAction::kNewMapFromImage},
      {"/img/a.jpg", DropAction::kNewMapFromImage},
      {"/img/a.gif", DropAction::kNewMapFromImage},
      {"/img/photo.jpeg", DropAction::kRefuse},
      // The program's addition: GIS rasters open as maps.
      {"/img/scan.tiff", DropAction::kOpenMap},
      {"/maps/sheet.MBTILES", DropAction::kOpenMap},
      {"/maps/sheet.gpkg", DropAction::kOpenMap},
      {"/maps/sheet.map", DropAction::kOpenMap},
      {"/maps/sheet.kmz", DropAction::kOpenMap},
      {"/maps/sheet.kml", DropAction::kOpenMap},
      {"/maps/sheet.pdf", DropAction::kOpenMap},
      {"/maps/sheet.vrt", DropAction::kOpenMap},
      {"/maps/server.xml", DropAction::kOpenMap},
      {"/maps/sheet.mbtiles.bak", DropAction::kRefuse},
      {"/maps/tokyo.mbp.bak", DropAction::kRefuse},
      {"/maps/tokyo.mbp ", DropAction::kRefuse},
      {"/maps/track.pdb", DropAction::kRefuse},
      {"/maps/tokyo_mbp", DropAction::kRefuse},
      {"/maps/tokyo.ｍbp", DropAction::kRefuse},  // a full-width letter is no ASCII one
      {"mbp", DropAction::kRefuse},
      {"", DropAction::kRefuse},
  };
  for (const auto& c : cases) EXPECT_EQ(DropActionFor(c.name), c.action) << c.name;
}

TEST(FileDropTest, DragEffectCopiesWithControlAndMovesWithout) {
  EXPECT_EQ(DragEffectFor("a.mbp", ControlKey::kDown), DropEffect::kCopy);
  EXPECT_EQ(DragEffectFor("a.mbp", ControlKey::kUp), DropEffect::kMove);
  EXPECT_EQ(DragEffectFor("a.jpg", ControlKey::kDown), DropEffect::kCopy);
  // A refused name gives kNone whatever the key, so Control matters only for names that lead to an
  // action.
  EXPECT_EQ(DragEffectFor("a.jpeg", ControlKey::kDown), DropEffect::kNone);
  EXPECT_EQ(DragEffectFor("", ControlKey::kUp), DropEffect::kNone);
}

}  // namespace
}  // namespace tessel
