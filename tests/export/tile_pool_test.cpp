#include "tessel/export/tile_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace tessel {
namespace {

constexpr int kTile = mapdata::kTileSize;

// A tile of one colour that differs from tile to tile.
imaging::Rgb TileColour(int c) {
  return {static_cast<std::uint8_t>(c * 37), static_cast<std::uint8_t>(c * 91), static_cast<std::uint8_t>(255 - c * 13)};
}

TEST(TilePool, FilesComeBackPerTileAsOneThreadMakesThem) {
  TilePool pool(1, mapdata::ColorMode::kColour);
  for (int pass = 0; pass < 2; ++pass) {  // a row handed over again after it was taken
    // workers added to the first one, up to the most asked for
    for (int k = 0; k < 3 && pass == 0; ++k) pool.AddWorker(3);
    TileRow row(7);
    for (int c = 0; c < row.Tiles(); ++c) row.canvases[static_cast<std::size_t>(c)].Clear(TileColour(c + 7 * pass));
    pool.Convert(row);
    for (int c = row.Tiles() - 1; c >= 0; --c) {  // taken in any order
      imaging::Canvas alone(kTile, kTile);
      alone.Clear(TileColour(c + 7 * pass));
      EXPECT_EQ(pool.Take(row, c), mapdata::MakeTileFile(alone.View(), mapdata::ColorMode::kColour)) << c;
    }
  }
  EXPECT_EQ(pool.Workers(), 3);
}

TEST(TilePool, TheCallerHelpsWithTheLastTiles) {
  // The worker holds on to its first tile until the caller has converted
  // another: the tiles come back right whoever converted them.
  const auto caller = std::this_thread::get_id();
  std::atomic<int> byCaller{0};
  TilePool pool(1, mapdata::ColorMode::kGrayscale);
  TileRow row(6, false);
  row.paint = [&](int c, imaging::Canvas& canvas) {
    if (std::this_thread::get_id() == caller) {
      ++byCaller;
    } else {
      for (int wait = 0; wait < 500 && byCaller.load() == 0; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    canvas.Clear(TileColour(c));
  };
  pool.Convert(row);
  pool.Finish();
  pool.Help();
  for (int c = 0; c < row.Tiles(); ++c) {
    imaging::Canvas alone(kTile, kTile);
    alone.Clear(TileColour(c));
    EXPECT_EQ(pool.Take(row, c), mapdata::MakeTileFile(alone.View(), mapdata::ColorMode::kGrayscale)) << c;
  }
  EXPECT_GE(byCaller.load(), 1);
}

TEST(TilePool, ATileOnlyOneImageCoversIsConvertedFromItsRows) {
  // the tile's pixels start 3 columns and 2 rows into a 24-bit bitmap
  imaging::Bitmap band(kTile + 5, kTile + 4, 24);
  for (int y = 0; y < band.Height(); ++y) {
    for (int x = 0; x < band.Width(); ++x) {
      std::uint8_t* p = band.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(x * 3);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x ^ y);
    }
  }
  TilePool pool(2, mapdata::ColorMode::kColour);
  TileRow row(1, false);
  row.paint = [&](int, imaging::Canvas&) { ADD_FAILURE() << "painted although a bitmap covers the tile"; };
  row.covering = [&](int, imaging::Point& at) {
    at = {3, 2};
    return &band;
  };
  pool.Convert(row);
  imaging::Canvas drawn(kTile, kTile);
  drawn.DrawBitmap(band, {-3, -2});
  EXPECT_EQ(pool.Take(row, 0), mapdata::MakeTileFile(drawn.View(), mapdata::ColorMode::kColour));
}

TEST(TilePool, GoingAwayWaitsForTheTilesBeingConverted) {
  // Rows that a worker still writes into must outlive the pool; the queued
  // tiles are dropped.
  std::atomic<int> inside{0};
  std::atomic<int> painted{0};
  {
    TileRow row(40, false);
    {
      TilePool pool(4, mapdata::ColorMode::kGrayscale);
      row.paint = [&](int, imaging::Canvas& canvas) {
        ++inside;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        canvas.Clear(imaging::Rgb{128, 128, 128});
        ++painted;
        --inside;
      };
      pool.Convert(row);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(inside.load(), 0);
  }
  EXPECT_LT(painted.load(), 40);
}

}  // namespace
}  // namespace tessel
