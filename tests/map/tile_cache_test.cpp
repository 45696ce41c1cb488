#include "tessel/map/tile_cache.h"

#include <gtest/gtest.h>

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

// A 10 × 10 tile at 8 bits: 100 bytes of pixels and a palette of 256 entries.
std::unique_ptr<imaging::Bitmap> Tile100() { return std::make_unique<imaging::Bitmap>(10, 10, 8); }
const std::uint64_t kTile100 = TileCache::BytesOf(imaging::Bitmap(10, 10, 8));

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

}  // namespace
}  // namespace tessel
