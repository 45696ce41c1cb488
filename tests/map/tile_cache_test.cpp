#include "tessel/map/tile_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "imaging/canvas.h"

namespace tessel {
namespace {

std::unique_ptr<imaging::Bitmap> Tile() { return std::make_unique<imaging::Bitmap>(1, 1, 8); }

TEST(TileCache, ReplacesTheOldestInsertionWhateverWasUsedSince) {
  TileCache cache;
  const imaging::Bitmap* first = cache.Insert(0, Tile());
  for (int key = 1; key < TileCache::kSlots; ++key) cache.Insert(key, Tile());
  EXPECT_EQ(cache.Lookup(0), first);  // used a moment ago…
  cache.Insert(256, Tile());          // …and still the one replaced by the 257th
  EXPECT_EQ(cache.Lookup(0), nullptr);
  EXPECT_NE(cache.Lookup(1), nullptr);
  EXPECT_NE(cache.Lookup(256), nullptr);
  EXPECT_EQ(cache.Position(), 1);
}

TEST(TileCache, EmptyEntriesNeverMatch) {
  TileCache cache;
  EXPECT_EQ(cache.Lookup(0), nullptr);  // a fresh cache holds key 0 everywhere, but no bitmap
  EXPECT_EQ(cache.Insert(7, nullptr), nullptr);
  EXPECT_EQ(cache.Lookup(7), nullptr);
  const imaging::Bitmap* later = cache.Insert(7, Tile());
  EXPECT_EQ(cache.Lookup(7), later);
}

TEST(TileCache, FirstOfEqualKeysIsFound) {
  TileCache cache;
  const imaging::Bitmap* a = cache.Insert(3, Tile());
  cache.Insert(3, Tile());
  EXPECT_EQ(cache.Lookup(3), a);
}

// A 10 × 10 tile at 8 bits, and what keeping it costs.
std::unique_ptr<imaging::Bitmap> Tile100() { return std::make_unique<imaging::Bitmap>(10, 10, 8); }
const std::uint64_t kTile100 = TileCache::BytesOf(*TileCache::KeptForm(Tile100()));

TEST(TileCache, IsBoundedInBytesAndDropsTheOldestFirst) {
  TileCache cache(3 * kTile100);
  const imaging::Bitmap* first = cache.Insert(1, Tile100());
  cache.Insert(2, Tile100());
  cache.Insert(3, Tile100());
  EXPECT_EQ(cache.Bytes(), 3 * kTile100);
  EXPECT_EQ(cache.Lookup(1), first);
  cache.Insert(4, Tile100());  // the fourth does not fit: the first goes
  EXPECT_EQ(cache.Lookup(1), nullptr);
  EXPECT_NE(cache.Lookup(2), nullptr);
  EXPECT_NE(cache.Lookup(4), nullptr);
  EXPECT_EQ(cache.Bytes(), 3 * kTile100);
  // the ring itself is unchanged: the position counts every insertion
  EXPECT_EQ(cache.Position(), 4);
  cache.Insert(5, nullptr);  // an empty entry costs nothing and drops nothing
  EXPECT_NE(cache.Lookup(2), nullptr);
  EXPECT_EQ(cache.Bytes(), 3 * kTile100);
}

TEST(TileCache, ABitmapLargerThanTheBudgetIsKeptAlone) {
  TileCache cache(3 * kTile100);
  cache.Insert(1, Tile100());
  cache.Insert(2, Tile100());
  const imaging::Bitmap* big = cache.Insert(3, std::make_unique<imaging::Bitmap>(100, 100, 8));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(cache.Lookup(3), big);  // still there to be drawn, and not decoded again
  EXPECT_EQ(cache.Lookup(1), nullptr);
  EXPECT_EQ(cache.Lookup(2), nullptr);
  EXPECT_EQ(cache.Bytes(), TileCache::BytesOf(*big));
  cache.Insert(4, Tile100());  // the next insertion makes room again
  EXPECT_EQ(cache.Lookup(3), nullptr);
  EXPECT_EQ(cache.Bytes(), kTile100);
}

TEST(TileCache, DefaultBudgetHolds256TilesOfTheExport) {
  TileCache cache;
  EXPECT_EQ(cache.MaxBytes(), TileCache::kDefaultMaxBytes);
  for (int key = 0; key < TileCache::kSlots; ++key) cache.Insert(key, std::make_unique<imaging::Bitmap>(240, 240, 32));
  for (int key = 0; key < TileCache::kSlots; ++key) ASSERT_NE(cache.Lookup(key), nullptr) << key;
}

// Small tiles are kept in canvas words, drawn as the original would be;
// a bitmap already at 32 bits and one too large for the words stay as they
// are (the same object).
TEST(TileCache, KeepsSmallTilesInCanvasWords) {
  struct Case {
    int width, height, bits;
    bool converted;
  };
  const Case cases[] = {
      {240, 240, 1, true},    {240, 240, 4, true},   {240, 240, 8, true},    {240, 240, 24, true},
      {240, 240, 32, false},  {1024, 1024, 8, true}, {1025, 1024, 8, false}, {1024, 1025, 24, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits));
    auto bitmap = std::make_unique<imaging::Bitmap>(c.width, c.height, c.bits);
    for (std::size_t i = 0; i < bitmap->Pixels().size(); ++i) bitmap->Pixels()[i] = static_cast<std::uint8_t>(i * 7);
    for (std::size_t i = 0; i < bitmap->Palette().size(); ++i) {
      bitmap->Palette()[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 9};
    }
    const imaging::Bitmap original = *bitmap;
    const imaging::Bitmap* before = bitmap.get();
    TileCache cache;
    const imaging::Bitmap* kept = cache.Insert(1, std::move(bitmap));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept != before, c.converted);
    EXPECT_EQ(kept->BitsPerPixel(), c.converted ? 32 : c.bits);
    imaging::Canvas a(c.width, c.height), b(c.width, c.height);
    a.DrawBitmap(original, {0, 0});
    b.DrawBitmap(*kept, {0, 0});
    EXPECT_TRUE(std::equal(a.Pixels(), a.Pixels() + a.Stride() * a.Height(), b.Pixels()));
  }
}

}  // namespace
}  // namespace tessel
