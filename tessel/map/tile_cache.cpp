/*
 * Keeps bitmaps in a ring of slots under a byte budget. Insert converts a bitmap to its kept form,
 * empties the slot at position_ and, while the budget is exceeded, the next oldest ones, with
 * bytes_ adjusted at each step. Lookup changes nothing, so age counts from insertion, not from
 * last use.
 */
#include "tessel/map/tile_cache.h"

#include "imaging/row_converter.h"

namespace tessel {

std::uint64_t TileCache::BytesOf(const imaging::Bitmap& bitmap) {
  return bitmap.Pixels().size() + bitmap.Palette().size() * sizeof(imaging::Rgb);
}

std::unique_ptr<imaging::Bitmap> TileCache::KeptForm(std::unique_ptr<imaging::Bitmap> bitmap) {
  if (!bitmap || bitmap->IsEmpty() || bitmap->BitsPerPixel() == 32) return bitmap;
  // As 32-bit words, 1000 x 800 pixels take 3200000 bytes; above kMaxWordBytes the bitmap stays as
  // it came.
  const std::uint64_t wordBytes = std::uint64_t{4} * static_cast<std::uint64_t>(bitmap->Width()) *
                                  static_cast<std::uint64_t>(bitmap->Height());
  if (wordBytes > kMaxWordBytes) return bitmap;
  return std::make_unique<imaging::Bitmap>(imaging::ToCanvasWords(*bitmap));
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
  bitmap = KeptForm(std::move(bitmap));
  Slot& slot = slots_[position_];
  Drop(slot);
  // Measured after the conversion and before the move. A bitmap larger than maxBytes_ empties the
  // other slots and is still stored.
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
