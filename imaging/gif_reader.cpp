#include "imaging/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <cerrno>

#include "common/input_file.h"
#include "imaging/format_reader.h"
#include "imaging/row_reader.h"

namespace imaging {
namespace {

constexpr const char* kFormat = "GIF";

// An LZW code of at least 3 bits yields at most 4096 pixels (the longest
// string of the 12-bit table), so a file cannot encode more pixels than
// this many per byte; the logical screen is held to the same bound.
constexpr std::uint64_t kMaxPixelsPerByte = 4096 * 8 / 3 + 1;

struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

int OnRead(GifFileType* gif, GifByteType* out, int count) {
  auto* s = static_cast<Source*>(gif->UserData);
  if (count <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), s->size - s->at);
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

[[noreturn]] void FailGif(int error) {
  const char* text = GifErrorString(error);
  detail::Fail(kFormat, text != nullptr ? text : "cannot be decoded");
}

// Skips extensions and stops at the first image descriptor.
void FindFirstImage(GifFileType* gif) {
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) FailGif(gif->Error);
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (DGifGetImageDesc(gif) == GIF_ERROR) FailGif(gif->Error);
        return;
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) FailGif(gif->Error);
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) FailGif(gif->Error);
        }
        break;
      }
      case TERMINATE_RECORD_TYPE: detail::Fail(kFormat, "the file holds no image");
      default: detail::Fail(kFormat, "unknown record");
    }
  }
}

void PutIndex(std::uint8_t* row, int depth, std::size_t x, std::uint8_t index) {
  switch (depth) {
    case 8: row[x] = index; return;
    case 4: {
      const int shift = (x & 1) ? 0 : 4;
      row[x >> 1] = static_cast<std::uint8_t>((row[x >> 1] & ~(0xF << shift)) | (index << shift));
      return;
    }
    default: {
      const int shift = 7 - static_cast<int>(x & 7);
      row[x >> 3] = static_cast<std::uint8_t>((row[x >> 3] & ~(1 << shift)) | (index << shift));
      return;
    }
  }
}

void FillRow(std::uint8_t* row, std::size_t stride, int depth, std::uint8_t index) {
  const std::uint8_t pattern = depth == 8 ? index : depth == 4 ? static_cast<std::uint8_t>(index * 0x11)
                                                               : static_cast<std::uint8_t>(index ? 0xFF : 0);
  std::memset(row, pattern, stride);
}

}  // namespace

// The first image of the file, checked, and the screen it is decoded into.
struct FirstFrame {
  const GifImageDesc* frame = nullptr;
  const ColorMapObject* map = nullptr;
  int colours = 0;
  int depth = 0;
  // The logical screen, grown to hold the frame where a writer left it
  // smaller (or zero).
  std::int64_t width = 0;
  std::int64_t height = 0;
};

FirstFrame DescribeFirstFrame(GifFileType* gif) {
  FindFirstImage(gif);
  FirstFrame first;
  first.frame = &gif->Image;
  const GifImageDesc& frame = gif->Image;
  first.map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
  const ColorMapObject* map = first.map;
  if (map == nullptr || map->ColorCount < 1 || map->Colors == nullptr) detail::Fail(kFormat, "the colour table is missing");
  if (frame.Left < 0 || frame.Top < 0 || frame.Width < 1 || frame.Height < 1) {
    detail::Fail(kFormat, "the first image is empty or lies outside the screen");
  }
  first.colours = std::min(map->ColorCount, 256);
  first.depth = first.colours <= 2 ? 1 : first.colours <= 16 ? 4 : 8;
  first.width = std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
  first.height = std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
  return first;
}

Bitmap ReadGif(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  Source source{bytes.data(), bytes.size(), 0};
  int error = 0;
  const GifPtr gif(DGifOpen(&source, OnRead, &error));
  if (!gif) FailGif(error);
  const FirstFrame first = DescribeFirstFrame(gif.get());
  const GifImageDesc& frame = *first.frame;
  const ColorMapObject* map = first.map;
  const int colours = first.colours;
  const int depth = first.depth;
  const std::int64_t width = first.width;
  const std::int64_t height = first.height;
  detail::CheckRaster(kFormat, width, height, depth, limit);
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
      static_cast<std::uint64_t>(bytes.size()) * kMaxPixelsPerByte) {
    detail::Fail(kFormat, "the file is too small for an image of " + std::to_string(width) + " x " +
                              std::to_string(height));
  }

  Bitmap out = detail::AllocateRaster(kFormat, width, height, depth, limit);
  for (int i = 0; i < colours; ++i) out.Palette()[i] = Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
  const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width == width && frame.Height == height;
  if (!covers) {
    // The background colour is an index of the global table.
    const int background = gif->SColorMap != nullptr && gif->SBackGroundColor < colours ? gif->SBackGroundColor : 0;
    for (int y = 0; y < out.Height(); ++y) FillRow(out.Row(y), out.Stride(), depth, static_cast<std::uint8_t>(background));
  }

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  static constexpr int kPassStart[] = {0, 4, 2, 1};
  static constexpr int kPassStep[] = {8, 8, 4, 2};
  int pass = 0;
  int frameRow = 0;
  for (int k = 0; k < frame.Height; ++k) {
    detail::CheckStop(kFormat);
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) FailGif(gif->Error);
    int y = k;
    if (frame.Interlace) {
      while (frameRow >= frame.Height && pass < 3) {
        ++pass;
        frameRow = kPassStart[pass];
      }
      y = frameRow;
      frameRow += kPassStep[pass];
    }
    std::uint8_t* row = out.Row(frame.Top + y);
    for (int x = 0; x < frame.Width; ++x) {
      if (line[x] >= colours) detail::Fail(kFormat, "a pixel names a colour beyond the colour table");
      PutIndex(row, depth, static_cast<std::size_t>(frame.Left + x), line[x]);
    }
  }
  detail::ClearRowTails(out);
  return out;
}

}  // namespace imaging

namespace imaging {
namespace {

// The file read through its descriptor, in pieces.
struct FileSource {
  int fd;
  std::size_t at = 0;
  std::size_t end = 0;
  std::uint8_t buffer[1 << 16];
};

int OnReadFile(GifFileType* gif, GifByteType* out, int count) {
  auto* s = static_cast<FileSource*>(gif->UserData);
  int done = 0;
  while (done < count) {
    if (s->at == s->end) {
      const ssize_t n = ::read(s->fd, s->buffer, sizeof s->buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      s->at = 0;
      s->end = static_cast<std::size_t>(n);
    }
    const std::size_t part = std::min(static_cast<std::size_t>(count - done), s->end - s->at);
    std::memcpy(out + done, s->buffer + s->at, part);
    s->at += part;
    done += static_cast<int>(part);
  }
  return done;
}

// The rows of a GIF whose first frame is not interlaced: the screen's rows
// above and below the frame in the background colour, the frame's rows
// decoded one by one.
class GifRowReader : public RowReader {
 public:
  GifRowReader(common::InputFile file, std::unique_ptr<FileSource> source, GifPtr gif, std::int64_t width,
               std::int64_t height, int depth, int colours)
      : file_(std::move(file)), source_(std::move(source)), gif_(std::move(gif)), colours_(colours) {
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    bitsPerPixel_ = depth;
    cropWidth_ = width_;
    const GifImageDesc& frame = gif_->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif_->SColorMap;
    Bitmap shape(width_, 1, depth);
    for (int i = 0; i < colours; ++i) shape.Palette()[i] = Rgb{map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
    palette_ = shape.Palette();
    stride_ = shape.Stride();
    covers_ = frame.Left == 0 && frame.Top == 0 && frame.Width == width && frame.Height == height;
    background_ = gif_->SColorMap != nullptr && gif_->SBackGroundColor < colours ? gif_->SBackGroundColor : 0;
    line_.resize(static_cast<std::size_t>(frame.Width));
  }

  void SkipRows(int count) override {
    std::vector<std::uint8_t> row(stride_);
    for (int k = 0; k < count; ++k) ReadRow(row.data());
  }

  void ReadRow(std::uint8_t* out) override {
    detail::CheckStop(kFormat);
    if (nextRow_ >= height_) detail::Fail(kFormat, "no rows beyond the last");
    const GifImageDesc& frame = gif_->Image;
    if (covers_) {
      std::memset(out, 0, stride_);
    } else {
      FillRow(out, stride_, bitsPerPixel_, static_cast<std::uint8_t>(background_));
    }
    const int y = nextRow_ - frame.Top;
    if (y >= 0 && y < frame.Height) {
      if (DGifGetLine(gif_.get(), line_.data(), frame.Width) == GIF_ERROR) FailGif(gif_->Error);
      for (int x = 0; x < frame.Width; ++x) {
        if (line_[static_cast<std::size_t>(x)] >= colours_) {
          detail::Fail(kFormat, "a pixel names a colour beyond the colour table");
        }
        PutIndex(out, bitsPerPixel_, static_cast<std::size_t>(frame.Left + x), line_[static_cast<std::size_t>(x)]);
      }
    }
    // The bits beyond the last pixel, as the whole decode clears them.
    if (bitsPerPixel_ < 8 && (width_ * bitsPerPixel_) % 8 != 0) {
      out[stride_ - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (width_ * bitsPerPixel_) % 8));
    }
    ++nextRow_;
  }

 private:
  common::InputFile file_;
  std::unique_ptr<FileSource> source_;
  GifPtr gif_;
  int colours_;
  std::size_t stride_ = 0;
  bool covers_ = false;
  int background_ = 0;
  std::vector<GifPixelType> line_;
};

}  // namespace

std::unique_ptr<RowReader> OpenGifRows(common::InputFile file) {
  auto source = std::make_unique<FileSource>();
  source->fd = file.Descriptor();
  int error = 0;
  GifPtr gif(DGifOpen(source.get(), OnReadFile, &error));
  if (!gif) FailGif(error);
  const FirstFrame first = DescribeFirstFrame(gif.get());
  const GifImageDesc& frame = *first.frame;
  const int colours = first.colours;
  const int depth = first.depth;
  const std::int64_t width = first.width;
  const std::int64_t height = first.height;
  detail::CheckRaster(kFormat, width, height, depth, DepthLimit::kOwnDepth);
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > file.Size() * kMaxPixelsPerByte) {
    detail::Fail(kFormat, "the file is too small for an image of " + std::to_string(width) + " x " +
                              std::to_string(height));
  }
  // An interlaced frame has its rows in four passes: decoded whole.
  if (frame.Interlace) return nullptr;
  return std::make_unique<GifRowReader>(std::move(file), std::move(source), std::move(gif), width, height, depth,
                                        colours);
}

}  // namespace imaging
