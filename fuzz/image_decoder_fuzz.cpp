// Arbitrary bytes as an image. Besides finding faults in the readers (and in
// the libraries behind them), it checks what the callers rely on: a failure
// is always a DecodeError; a decoded bitmap has a sound shape; and the 8-bit
// decode succeeds exactly when the image is of 8 bits or fewer and fits the
// limits at 8 bits, with the same colours.
//
// The seeds in corpus/image_decoder are copies of the decoder's test fixtures
// (tests/data/images), one of each format and kind, and three BMPs of the
// hand-written cases of tests/imaging/decode_bmp_test.cpp written out with
// Python's struct.pack: bmp_rle4, bmp_rle8_delta and bmp_top_down.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "imaging/image_decoder.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckShape(const imaging::Bitmap& b) {
  Require(b.Width() >= 1 && b.Height() >= 1);
  Require(b.Pixels().size() == b.Stride() * static_cast<std::size_t>(b.Height()));
  if (b.HasPalette()) Require(b.Palette().size() == (std::size_t{1} << b.BitsPerPixel()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const imaging::ImageDecoder& decoder = imaging::ImageDecoder::Shared();

  imaging::Bitmap own;
  try {
    own = decoder.Decode(bytes);
    CheckShape(own);
  } catch (const imaging::DecodeError&) {
  }

  try {
    const imaging::Bitmap at8 = decoder.DecodeAt8Bits(bytes);
    CheckShape(at8);
    Require(at8.BitsPerPixel() == 8);
    Require(!own.IsEmpty() && own.BitsPerPixel() <= 8);
    Require(at8.Width() == own.Width() && at8.Height() == own.Height());
    // Every pixel of small images, the first row of large ones.
    const int rows = own.Width() * own.Height() <= 4096 ? own.Height() : 1;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < own.Width(); ++x) Require(at8.PixelRgb(x, y) == own.PixelRgb(x, y));
    }
  } catch (const imaging::DecodeError&) {
    Require(own.IsEmpty() || own.BitsPerPixel() > 8 ||
            imaging::Bitmap::BytesNeeded(own.Width(), own.Height(), 8) == 0);
  }
  return 0;
}
