#pragma once
// A decoded raster at its own bit depth.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "mapdata/colour_table.h"

namespace imaging {

using mapdata::Rgb;

// Pixel layouts, rows top-down, each row Stride() bytes, no padding beyond the
// last whole byte of the row:
//   1, 4, 8 bits: palette indices, the leftmost pixel in the most significant
//                 bits of the first byte;
//   24 bits:      bytes blue, green, red;
//   32 bits:      bytes blue, green, red, alpha (a native 0xAARRGGBB word on
//                 a little-endian machine).
class Bitmap {
 public:
  // The largest raster this program will hold: 1 GiB of pixels. A decoder
  // checks a header's sizes against this before it allocates.
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 30;
  static constexpr std::int64_t kMaxDimension = 1 << 20;

  Bitmap() = default;
  // Allocates zeroed rows and, for 8 bits or fewer, a palette of 2^bits black
  // entries. Throws std::invalid_argument for an unsupported depth or a
  // dimension below 1, std::length_error beyond the limits above.
  // The rows come zeroed from the system without a clearing pass, so that a
  // large raster costs nothing until it is written, and the pages that a
  // failed decode never reached are never touched.
  Bitmap(int width, int height, int bitsPerPixel);
  // The same with rows whose bytes are left as the allocator found them,
  // for a caller that writes every byte of every row before anything reads
  // one (a conversion of another bitmap): it saves the clearing of memory
  // the system had already handed out once.
  struct Unwritten {};
  static constexpr Unwritten kUnwritten{};
  Bitmap(int width, int height, int bitsPerPixel, Unwritten);

  // Asks the system for the pages under these bytes now, writable, without
  // changing a byte: a thread that writes them later does not stop at each
  // page for the system to clear it. Safe beside a thread already writing
  // them. False where the system cannot (the pages then come as written).
  static bool MapPagesNow(std::span<std::uint8_t> bytes);

  // Bytes that a raster of this shape needs, or 0 when it exceeds the limits.
  static std::uint64_t BytesNeeded(std::int64_t width, std::int64_t height, int bitsPerPixel);

  bool IsEmpty() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  std::size_t Stride() const { return stride_; }
  bool HasPalette() const { return bitsPerPixel_ <= 8; }

  std::uint8_t* Row(int y) { return pixels_.data() + stride_ * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const { return pixels_.data() + stride_ * static_cast<std::size_t>(y); }
  std::span<std::uint8_t> Pixels() { return pixels_; }
  std::span<const std::uint8_t> Pixels() const { return pixels_; }

  std::vector<Rgb>& Palette() { return palette_; }
  const std::vector<Rgb>& Palette() const { return palette_; }

  // The colour of one pixel as 0x00RRGGBB (palette looked up; alpha dropped).
  std::uint32_t PixelRgb(int x, int y) const;

 private:
  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 0;
  std::size_t stride_ = 0;
  // Storage from calloc, which hands out fresh pages of the system for a
  // large block without clearing them again; elements are default-initialised
  // so that vector does not clear them either. An unwritten bitmap's
  // allocator takes malloc's memory as it is.
  template <typename T>
  struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    explicit ZeroedAllocator(bool cleared) noexcept : clear(cleared) {}
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>& other) noexcept : clear(other.clear) {}
    bool clear = true;
    T* allocate(std::size_t n) {
      void* p = clear ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T));
      if (p == nullptr) throw std::bad_alloc();
      AskForLargePages(p, n * sizeof(T));
      return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <typename U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
  };

  void Shape(int width, int height, int bitsPerPixel);

  // A raster of megabytes is touched in page after page: where the system
  // lends large pages on request, it gets them, so that its first writes
  // fault a few times instead of thousands and its rows share few address
  // translations.
  static void AskForLargePages(void* block, std::size_t bytes);

  std::vector<std::uint8_t, ZeroedAllocator<std::uint8_t>> pixels_;
  std::vector<Rgb> palette_;
};

}  // namespace imaging
