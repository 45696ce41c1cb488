#include "tessel/map/tile_cache.h"

namespace tessel {

std::uint64_t TileCache::BytesOf(const imaging::Bitmap& bitmap) {
  return bitmap.Pixels().size() + bitmap.Palette().size() * sizeof(imaging::Rgb);
}

const imaging::Bitmap* TileCache::Lookup(int key) const {
  for (const Slot& slot : slots_) {
    if (slot.bitmap && slot.key == key) return slot.bitmap.get();
  }
  return nullptr;
}

void TileCache::Drop(Slot& slot) {
  if (!slot.bitmap) return;
  bytes_ -= BytesOf(*slot.bitmap);
  slot.bitmap.reset();
}

const imaging::Bitmap* TileCache::Insert(int key, std::unique_ptr<imaging::Bitmap> bitmap) {
  Slot& slot = slots_[position_];
  Drop(slot);
  const std::uint64_t size = bitmap ? BytesOf(*bitmap) : 0;
  // The slots after the position are the oldest insertions, in order.
  for (int k = 1; k < kSlots && bytes_ + size > maxBytes_; ++k) Drop(slots_[(position_ + k) % kSlots]);
  slot.key = key;
  slot.bitmap = std::move(bitmap);
  bytes_ += size;
  position_ = (position_ + 1) % kSlots;
  ++insertions_;
  return slot.bitmap.get();
}

}  // namespace tessel
