#pragma once
// The decoded tiles a source keeps: a ring of 256 slots replaced strictly
// first in, first out, whatever was used recently. Drawing a screen touches a
// few dozen tiles, so a plain ring is enough and costs no bookkeeping per hit.

#include <array>
#include <memory>

#include "imaging/bitmap.h"

namespace tessel {

class TileCache {
 public:
  static constexpr int kSlots = 256;

  // The first slot that holds a bitmap under this key; slots without a
  // bitmap never match.
  const imaging::Bitmap* Lookup(int key) const;
  // Replaces the slot at the position (deleting its bitmap) and advances the
  // position. A null bitmap is stored as such and is never found.
  const imaging::Bitmap* Insert(int key, std::unique_ptr<imaging::Bitmap> bitmap);

  int Position() const { return position_; }

 private:
  struct Slot {
    int key = 0;
    std::unique_ptr<imaging::Bitmap> bitmap;
  };
  std::array<Slot, kSlots> slots_;
  int position_ = 0;
};

}  // namespace tessel
