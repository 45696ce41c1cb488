#pragma once
// The decoded tiles a source keeps: a ring of 256 slots replaced strictly
// first in, first out, whatever was used recently. Drawing a screen touches a
// few dozen tiles, so a plain ring is enough and costs no bookkeeping per hit.
//
// The ring is bounded in bytes as well: 256 tiles of a folder whose images
// are far larger than a screen would otherwise hold gigabytes. When a new
// bitmap does not fit the budget, the oldest bitmaps are dropped, in ring
// order, until it does; their slots stay in the ring, empty, so the order of
// replacement does not change. A bitmap larger than the whole budget drops
// every other one and is kept alone: it is the one being drawn (the single
// image of a large wizard map above all), and decoding it again at every
// paint would cost far more than keeping it.
//
// Tiles of up to 4 MiB in canvas words are kept in those words (32 bits a
// pixel, as DrawBitmap writes them): converting a palette tile costs a table
// lookup per pixel, which no vector unit short of AVX-512 does at the speed
// of a copy, so it is done once, when the tile is kept, and every later
// drawing is a copy of rows. Larger bitmaps (the whole image of a wizard
// map) stay at their own depth, whose memory they would otherwise multiply.

#include <array>
#include <cstdint>
#include <memory>

#include "imaging/bitmap.h"

namespace tessel {

class TileCache {
 public:
  static constexpr int kSlots = 256;
  // 256 tiles of 240 × 240 at 32 bits are 56 MiB; the budget leaves room for
  // tiles several times that size before anything is dropped early.
  static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t{256} << 20;

  // The largest bitmap kept in canvas words: 1024 × 1024 of them.
  static constexpr std::uint64_t kMaxWordBytes = std::uint64_t{4} << 20;

  explicit TileCache(std::uint64_t maxBytes = kDefaultMaxBytes) : maxBytes_(maxBytes) {}

  // The form in which a bitmap is kept: in canvas words when it is at most
  // kMaxWordBytes in them and not at 32 bits already, else as it is (also
  // null). Safe on any thread; Insert does it for what it has not had done.
  static std::unique_ptr<imaging::Bitmap> KeptForm(std::unique_ptr<imaging::Bitmap> bitmap);

  // The first slot that holds a bitmap under this key; slots without a
  // bitmap never match.
  const imaging::Bitmap* Lookup(int key) const;
  // Keeps the bitmap in its kept form. Replaces the slot at the position
  // (deleting its bitmap), drops the
  // oldest bitmaps while the new one does not fit the budget, and advances
  // the position. A null bitmap is stored as such and is never found.
  const imaging::Bitmap* Insert(int key, std::unique_ptr<imaging::Bitmap> bitmap);

  int Position() const { return position_; }
  // How many insertions there have been: a bitmap found before stays valid
  // as long as this has not changed.
  std::uint64_t Insertions() const { return insertions_; }
  // The bytes of the bitmaps held now.
  std::uint64_t Bytes() const { return bytes_; }
  std::uint64_t MaxBytes() const { return maxBytes_; }

  // What a bitmap costs the budget: its pixels and its palette.
  static std::uint64_t BytesOf(const imaging::Bitmap& bitmap);

 private:
  struct Slot {
    int key = 0;
    std::unique_ptr<imaging::Bitmap> bitmap;
  };
  void Drop(Slot& slot);

  std::array<Slot, kSlots> slots_;
  int position_ = 0;
  std::uint64_t maxBytes_;
  std::uint64_t bytes_ = 0;
  std::uint64_t insertions_ = 0;
};

}  // namespace tessel
