#pragma once
// The clipboard as the view's copy command needs it: it takes a picture of
// 32-bit pixels and keeps its own copy, so the pixels may change or go away
// as soon as the call returns.

#include <cstddef>
#include <cstdint>

namespace tessel {

// A read-only view of 0xFFRRGGBB words, rows top-down, stride in words: the
// layout of the drawing canvas, which hands its pixels over as they are.
struct RgbImageView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;  // at least width

  bool IsEmpty() const { return pixels == nullptr || width <= 0 || height <= 0 || stride < width; }
};

class ImageClipboard {
 public:
  virtual ~ImageClipboard();
  // Replaces the clipboard's contents with the picture. Nothing is
  // reported: a clipboard that refuses it simply loses the copy. An empty
  // picture (or a malformed view) leaves the clipboard as it was.
  virtual void PutImage(const RgbImageView& image) = 0;
};

}  // namespace tessel
