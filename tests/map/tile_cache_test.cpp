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

}  // namespace
}  // namespace tessel
