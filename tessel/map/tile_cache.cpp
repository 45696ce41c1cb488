#include "tessel/map/tile_cache.h"

namespace tessel {

const imaging::Bitmap* TileCache::Lookup(int key) const {
  for (const Slot& slot : slots_) {
    if (slot.bitmap && slot.key == key) return slot.bitmap.get();
  }
  return nullptr;
}

const imaging::Bitmap* TileCache::Insert(int key, std::unique_ptr<imaging::Bitmap> bitmap) {
  Slot& slot = slots_[position_];
  slot.key = key;
  slot.bitmap = std::move(bitmap);
  position_ = (position_ + 1) % kSlots;
  return slot.bitmap.get();
}

}  // namespace tessel
