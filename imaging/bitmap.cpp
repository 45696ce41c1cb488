/*
 * Checks the shape of a raster, allocates its rows and palette, and reads single pixels. Both
 * constructors go through Shape, which gets the size from BytesNeeded before it sets a member, so
 * a refused shape throws before any pixel storage is requested. That storage comes from
 * ZeroedAllocator, which passes each block to AskForLargePages; MapPagesNow is a separate request
 * for bytes already allocated. Both only advise the system about pages and leave the contents
 * alone.
 */
#include "imaging/bitmap.h"

#include <stdexcept>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace imaging {
namespace {
bool SupportedDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32; }
}  // namespace

void Bitmap::AskForLargePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (bytes < 2 * kLargePage) return;
  // The whole large pages inside the block; a failure only leaves the
  // small ones.
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  // Rounded inwards, so that memory outside the block is not affected: 5 MiB starting at address 3
  // MiB give first = 4 MiB and last = 8 MiB.
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

bool Bitmap::MapPagesNow(std::span<std::uint8_t> bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  if (bytes.empty()) return true;
  // The pages the bytes lie on: a neighbour's bytes on the first or last
  // page are not changed either.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  // Rounded outwards, since madvise wants a page-aligned start: with 4096-byte pages, 100 bytes at
  // address 5000 give the range 4096 to 8192.
  const std::uintptr_t first = start & ~(page - 1);
  const std::uintptr_t last = (start + bytes.size() + page - 1) & ~(page - 1);
  return ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0;
#else
  (void)bytes;
  return false;
#endif
}

std::uint64_t Bitmap::BytesNeeded(std::int64_t width, std::int64_t height, int bitsPerPixel) {
  // The limits on both sides also keep the products below from overflowing: at most 2^22 bytes a
  // row times 2^20 rows.
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension || !SupportedDepth(bitsPerPixel)) {
    return 0;
  }
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 7) / 8;
  const std::uint64_t bytes = stride * static_cast<std::uint64_t>(height);
  return bytes <= kMaxBytes ? bytes : 0;
}

// The allocator must be given here, before Shape's resize allocates, as it decides between malloc
// and calloc.
Bitmap::Bitmap(int width, int height, int bitsPerPixel, Unwritten)
    : pixels_(ZeroedAllocator<std::uint8_t>(false)) {
  Shape(width, height, bitsPerPixel);
}

Bitmap::Bitmap(int width, int height, int bitsPerPixel) { Shape(width, height, bitsPerPixel); }

void Bitmap::Shape(int width, int height, int bitsPerPixel) {
  // BytesNeeded answers 0 for a bad shape and for an oversized one alike; testing the shape first
  // lets the two throw different exceptions.
  if (width < 1 || height < 1 || !SupportedDepth(bitsPerPixel)) {
    throw std::invalid_argument("bitmap: unsupported shape");
  }
  const std::uint64_t bytes = BytesNeeded(width, height, bitsPerPixel);
  if (bytes == 0) throw std::length_error("bitmap: larger than the limit");
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  stride_ = static_cast<std::size_t>((static_cast<std::uint64_t>(width) * bitsPerPixel + 7) / 8);
  pixels_.resize(static_cast<std::size_t>(bytes));  // zero, unless unwritten: see ZeroedAllocator
  if (bitsPerPixel <= 8) palette_.assign(std::size_t{1} << bitsPerPixel, Rgb{});
}

// The coordinates are not checked: x and y must lie inside the raster.
std::uint32_t Bitmap::PixelRgb(int x, int y) const {
  const std::uint8_t* row = Row(y);
  auto fromPalette = [&](unsigned index) {
    // Palette() hands out the vector for changing, so it may be shorter than 2^bits; an index
    // beyond it reads as Rgb{}.
    const Rgb c = index < palette_.size() ? palette_[index] : Rgb{};
    return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
  };
  switch (bitsPerPixel_) {
    // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
    case 1: return fromPalette((row[x >> 3] >> (7 - (x & 7))) & 1);
    // An even x is the high half of its byte, an odd x the low half: x = 3 is the low half of byte
    // 1.
    case 4: return fromPalette((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    case 8: return fromPalette(row[x]);
    case 24: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
    default: {
      const std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
      return (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
  }
}

}  // namespace imaging
