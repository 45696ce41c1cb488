// GIF, through giflib. The file's sections: the format's sniffing and size;
// the first frame as both readers find it (giflib reading a ByteSource);
// the whole decode; the row reader.

#include "imaging/gif_reader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "imaging/byte_source.h"
#include "imaging/format_reader.h"
#include "imaging/gif_layout.h"
#include "imaging/row_reader.h"
#include "mapdata/byte_io.h"

namespace imaging {

// ---- sniffing and size ------------------------------------------------------

bool IsGif(std::span<const std::uint8_t> head) {
  return detail::StartsWith(head, gif::kSignature87) || detail::StartsWith(head, gif::kSignature89);
}

std::optional<ImageSize> PeekGifSize(std::span<const std::uint8_t> bytes) {
  const mapdata::ByteReader in(bytes);
  const std::optional<std::uint16_t> width = in.U16LE(gif::kScreenWidth);
  const std::optional<std::uint16_t> height = in.U16LE(gif::kScreenHeight);
  const std::optional<std::uint8_t> flags = in.U8(gif::kScreenFlags);
  if (!width || !height || !flags || !in.Has(0, gif::kScreenEnd)) return std::nullopt;
  const ImageSize screen{*width, *height};
  std::size_t at = gif::kScreenEnd;
  if (*flags & gif::kColourTableFlag) {
    at += gif::kColourEntrySize * (std::size_t{2} << (*flags & gif::kColourTableSizeMask));
  }
  // Extensions up to the first image descriptor, whose frame grows the
  // screen where a writer left it smaller.
  while (const std::optional<std::uint8_t> kind = in.U8(at)) {
    if (*kind == gif::kExtensionIntroducer) {
      at += gif::kExtensionHeadSize;
      while (const std::optional<std::uint8_t> block = in.U8(at)) {
        if (*block == 0) break;
        at += std::size_t{*block} + 1;
      }
      at += 1;  // the terminating block
      continue;
    }
    const std::optional<std::uint16_t> left = in.U16LE(at + gif::kImageLeft);
    const std::optional<std::uint16_t> top = in.U16LE(at + gif::kImageTop);
    const std::optional<std::uint16_t> frameWidth = in.U16LE(at + gif::kImageWidth);
    const std::optional<std::uint16_t> frameHeight = in.U16LE(at + gif::kImageHeight);
    if (*kind == gif::kImageSeparator && left && top && frameWidth && frameHeight) {
      const std::int64_t right = std::int64_t{*left} + *frameWidth;
      const std::int64_t bottom = std::int64_t{*top} + *frameHeight;
      return ImageSize{std::max(screen.width, right), std::max(screen.height, bottom)};
    }
    break;
  }
  return screen;  // the raster is at least the screen
}

// ---- the first frame as both readers find it --------------------------------

namespace {

constexpr const char* kFormat = "GIF";

// An LZW code of at least 3 bits yields at most 4096 pixels (the longest
// string of the 12-bit table), so a file cannot encode more pixels than
// this many per byte; the logical screen is held to the same bound.
constexpr std::uint64_t kMaxPixelsPerByte = 4096 * 8 / 3 + 1;

int OnRead(GifFileType* gif, GifByteType* out, int count) {
  if (count <= 0) return 0;
  return static_cast<int>(static_cast<ByteSource*>(gif->UserData)->Read(out, static_cast<std::size_t>(count)));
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

// The first image of the file, checked, and the screen it is decoded into.
struct FirstFrame {
  GifPtr gif;
  const GifImageDesc* frame = nullptr;
  const ColorMapObject* map = nullptr;
  int colours = 0;
  int depth = 0;
  // The logical screen, grown to hold the frame where a writer left it
  // smaller (or zero).
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool covers = false;  // the frame is the whole screen
  int background = 0;   // the colour of the rest, an index of the global table
};

// Opens the file and reads up to the first frame's pixels, refusing a
// screen beyond the limits or beyond what the file's bytes can encode.
FirstFrame OpenFirstFrame(ByteSource& bytes, DepthLimit limit) {
  FirstFrame first;
  int error = 0;
  first.gif.reset(DGifOpen(&bytes, OnRead, &error));
  if (!first.gif) FailGif(error);
  GifFileType* gif = first.gif.get();
  FindFirstImage(gif);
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
  detail::CheckRaster(kFormat, first.width, first.height, first.depth, limit);
  if (static_cast<std::uint64_t>(first.width) * static_cast<std::uint64_t>(first.height) >
      bytes.Size() * kMaxPixelsPerByte) {
    detail::Fail(kFormat, "the file is too small for an image of " + std::to_string(first.width) + " x " +
                              std::to_string(first.height));
  }
  first.covers = frame.Left == 0 && frame.Top == 0 && frame.Width == first.width && frame.Height == first.height;
  first.background = gif->SColorMap != nullptr && gif->SBackGroundColor < first.colours ? gif->SBackGroundColor : 0;
  return first;
}

void SetPalette(const FirstFrame& first, Bitmap& out) {
  for (int i = 0; i < first.colours; ++i) {
    out.Palette()[i] = Rgb{first.map->Colors[i].Red, first.map->Colors[i].Green, first.map->Colors[i].Blue};
  }
}

// Decodes the frame's next line into its place in row.
void PutLine(const FirstFrame& first, std::vector<GifPixelType>& line, std::uint8_t* row) {
  const GifImageDesc& frame = *first.frame;
  if (DGifGetLine(first.gif.get(), line.data(), frame.Width) == GIF_ERROR) FailGif(first.gif->Error);
  for (int x = 0; x < frame.Width; ++x) {
    const GifPixelType index = line[static_cast<std::size_t>(x)];
    if (index >= first.colours) detail::Fail(kFormat, "a pixel names a colour beyond the colour table");
    PutIndex(row, first.depth, static_cast<std::size_t>(frame.Left + x), index);
  }
}

}  // namespace

// ---- the whole decode -------------------------------------------------------

Bitmap ReadGif(std::span<const std::uint8_t> data, DepthLimit limit) {
  ByteSource bytes(data);
  const FirstFrame first = OpenFirstFrame(bytes, limit);
  const GifImageDesc& frame = *first.frame;
  Bitmap out = detail::AllocateRaster(kFormat, first.width, first.height, first.depth, limit);
  SetPalette(first, out);
  if (!first.covers) {
    const auto background = static_cast<std::uint8_t>(first.background);
    for (int y = 0; y < out.Height(); ++y) FillRow(out.Row(y), out.Stride(), first.depth, background);
  }

  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  static constexpr int kPassStart[] = {0, 4, 2, 1};
  static constexpr int kPassStep[] = {8, 8, 4, 2};
  int pass = 0;
  int frameRow = 0;
  for (int k = 0; k < frame.Height; ++k) {
    detail::CheckStop(kFormat);
    int y = k;
    if (frame.Interlace) {
      while (frameRow >= frame.Height && pass < 3) {
        ++pass;
        frameRow = kPassStart[pass];
      }
      y = frameRow;
      frameRow += kPassStep[pass];
    }
    PutLine(first, line, out.Row(frame.Top + y));
  }
  detail::ClearRowTails(out);
  return out;
}

// ---- the row reader ---------------------------------------------------------

namespace {

// The rows of a GIF whose first frame is not interlaced: the screen's rows
// above and below the frame in the background colour, the frame's rows
// decoded one by one.
class GifRowReader : public RowReader {
 public:
  explicit GifRowReader(common::InputFile file)
      : file_(std::move(file)),
        bytes_(file_),
        first_(bytes_.Guarded(kFormat, [&] { return OpenFirstFrame(bytes_, DepthLimit::kOwnDepth); })) {
    width_ = static_cast<int>(first_.width);
    height_ = static_cast<int>(first_.height);
    bitsPerPixel_ = first_.depth;
    cropWidth_ = width_;
    Bitmap shape(width_, 1, bitsPerPixel_);
    SetPalette(first_, shape);
    palette_ = shape.Palette();
    stride_ = shape.Stride();
    line_.resize(static_cast<std::size_t>(first_.frame->Width));
  }

  // An interlaced frame has its rows in four passes.
  bool Interlaced() const { return first_.frame->Interlace; }

  void ReadRow(std::uint8_t* out) override {
    StartRow(kFormat);
    if (first_.covers) {
      std::memset(out, 0, stride_);
    } else {
      FillRow(out, stride_, bitsPerPixel_, static_cast<std::uint8_t>(first_.background));
    }
    const int y = nextRow_ - first_.frame->Top;
    if (y >= 0 && y < first_.frame->Height) bytes_.Guarded(kFormat, [&] { PutLine(first_, line_, out); });
    ClearRowTail(out);
    ++nextRow_;
  }

 private:
  common::InputFile file_;
  ByteSource bytes_;
  FirstFrame first_;  // after the source giflib reads, so that it is closed first
  std::size_t stride_ = 0;
  std::vector<GifPixelType> line_;
};

}  // namespace

std::unique_ptr<RowReader> OpenGifRows(common::InputFile file) {
  auto reader = std::make_unique<GifRowReader>(std::move(file));
  // An interlaced frame is decoded whole.
  if (reader->Interlaced()) return nullptr;
  return reader;
}

}  // namespace imaging
