/*
 * Generates a synthetic picture and encodes it in the requested format. WriteSourceImage picks a
 * writer and its flags; the writer pulls colours from PhotoPixel, directly as rows of three bytes
 * or folded to palette indices, and hands them to libpng, libjpeg, libtiff or giflib, or lays out
 * the BMP bytes itself. Nothing is shared between calls, and the picture depends only on x, y and
 * the seed, so an expected colour can be recomputed without reading the file. JPEG is lossy and
 * palette formats keep 3-3-2 bits, so those files hold only approximations of PhotoPixel.
 */
#include "source_images.h"

#include <cstddef>
#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessel::testing {
namespace {

// Mixes the bits so that neighbouring coordinates give unrelated noise. The unsigned products wrap
// by design. Zero maps to zero, so PhotoPixel(0, 0, 0) takes the lowest noise in each channel and
// comes out black.
std::uint32_t Hash(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

struct FileCloser {
  // unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File OpenForWriting(const std::filesystem::path& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot write " + path.string());
  return f;
}

// B, G, R rows top-down.
std::vector<std::uint8_t> BgrRow(int width, int y, std::uint32_t seed) {
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    const std::uint32_t c = PhotoPixel(x, y, seed);
    // PhotoPixel packs 0xRRGGBB, so the lowest byte is blue; BMP stores its pixels in this order.
    row[3 * x] = static_cast<std::uint8_t>(c);
    row[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
    row[3 * x + 2] = static_cast<std::uint8_t>(c >> 16);
  }
  return row;
}

std::vector<std::uint8_t> RgbRow(int width, int y, std::uint32_t seed) {
  std::vector<std::uint8_t> row = BgrRow(width, y, seed);
  // Exchanging the first and third byte of each pixel turns B, G, R into the R, G, B that the PNG,
  // JPEG and TIFF writers pass on.
  for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
  return row;
}

// A 256-entry palette index: the photo's levels folded into 3-3-2 bits.
std::uint8_t PaletteIndex(int x, int y, std::uint32_t seed) {
  const std::uint32_t c = PhotoPixel(x, y, seed);
  // Red keeps its top three bits, green three and blue two. For 0xC86432 that is 0xC0 | 0x0C |
  // 0x00 = 0xCC, or 204.
  return static_cast<std::uint8_t>(((c >> 16) & 0xE0) | (((c >> 8) & 0xE0) >> 3) | ((c & 0xC0) >> 6));
}
// The inverse of PaletteIndex, up to the bits it dropped: each field is stretched so that its
// largest value becomes 255. Index 204 splits into 6, 3 and 0 and gives red 218, green 109, blue
// 0. Both functions must keep the same bit layout, or the palette images show wrong colours.
std::uint32_t PaletteColour(int i) {
  const int r = (i >> 5) & 7, g = (i >> 2) & 7, b = i & 3;
  return (std::uint32_t(r * 255 / 7) << 16) | (std::uint32_t(g * 255 / 7) << 8) | std::uint32_t(b * 255 / 3);
}

void WritePng(const std::filesystem::path& path, int width, int height, std::uint32_t seed, bool interlaced,
              bool palette) {
  File f = OpenForWriting(path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handlers given, libpng reports an error by jumping back here, so this has to be
  // set before the first call that writes. The file itself is closed by f when the exception
  // leaves.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write the PNG");
  }
  png_init_io(png, f.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> colours(256);
  if (palette) {
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t c = PaletteColour(i);
      colours[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)};
    }
    // The palette has to be in info before png_write_info, which writes the chunks that precede
    // the pixels.
    png_set_PLTE(png, info, colours.data(), 256);
  }
  png_write_info(png, info);
  // All rows stay in memory because png_write_image takes a pointer to each one and, for Adam7,
  // goes over them once per pass.
  std::vector<std::vector<std::uint8_t>> rows;
  for (int y = 0; y < height; ++y) {
    if (palette) {
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
      for (int x = 0; x < width; ++x) row[x] = PaletteIndex(x, y, seed);
      rows.push_back(std::move(row));
    } else {
      rows.push_back(RgbRow(width, y, seed));
    }
  }
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
}

void WriteJpeg(const std::filesystem::path& path, int width, int height, std::uint32_t seed, bool gray,
               bool progressive = false) {
  File f = OpenForWriting(path);
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f.get());
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = gray ? 1 : 3;
  cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; quality and progression then
  // adjust the defaults and would be overwritten if they came earlier.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  for (int y = 0; y < height; ++y) {
    std::vector<std::uint8_t> row = RgbRow(width, y, seed);
    if (gray) {
      // Green alone serves as the gray level. Packing in place works because the source index 3x +
      // 1 is always ahead of x, so no value is overwritten before it is read.
      for (int x = 0; x < width; ++x) row[x] = row[3 * x + 1];
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  // Flushes the remaining data to the file, so it has to run while f is still open.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
}

void WriteTiff(const std::filesystem::path& path, int width, int height, std::uint32_t seed, bool tiled) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path.string());
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (!tiled) {
    // Strips hold 16 rows, the last one possibly fewer: 100 rows make six full strips and one of
    // 4.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    for (int y = 0; y < height; ++y) {
      std::vector<std::uint8_t> row = RgbRow(width, y, seed);
      TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
  } else {
    constexpr int kTile = 64;
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, kTile);
    std::vector<std::uint8_t> tile(kTile * kTile * 3);
    for (int ty = 0; ty < height; ty += kTile) {
      for (int tx = 0; tx < width; tx += kTile) {
        // The buffer is reused, and edge tiles are written at full size, so clearing it keeps the
        // previous tile's pixels out of the padding. At width 100 the tile at tx = 64 has 36
        // columns of picture and 28 of zeros.
        std::fill(tile.begin(), tile.end(), 0);
        for (int y = ty; y < std::min(height, ty + kTile); ++y) {
          const std::vector<std::uint8_t> row = RgbRow(width, y, seed);
          for (int x = tx; x < std::min(width, tx + kTile); ++x) {
            // The position inside the tile is relative to its corner, while row is indexed by the
            // image's own x.
            for (int k = 0; k < 3; ++k) tile[((y - ty) * kTile + (x - tx)) * 3 + k] = row[3 * x + k];
          }
        }
        TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
      }
    }
  }
  TIFFClose(tif);
}

// Appends giflib's output to the vector given to EGifOpen as user data. Returning the full count
// tells giflib that the write succeeded.
int OnGifWrite(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + count);
  return count;
}

void WriteGif(const std::filesystem::path& path, int width, int height, std::uint32_t seed, bool interlaced) {
  std::vector<std::uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, OnGifWrite, &error);
  if (!gif) throw std::runtime_error("cannot start the GIF");
  std::vector<GifColorType> colours(256);
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = PaletteColour(i);
    colours[i] = {static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)};
  }
  // giflib copies this map for the screen descriptor, so it remains owned here and is freed at the
  // end.
  ColorMapObject* map = GifMakeMapObject(256, colours.data());
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  // An interlaced image is written in its four passes' order.
  std::vector<int> order;
  if (interlaced) {
    // giflib sets the interlace flag but does not reorder lines, so the caller must. For height 10
    // the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p) {
      for (int y = starts[p]; y < height; y += steps[p]) order.push_back(y);
    }
  } else {
    for (int y = 0; y < height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  for (int y : order) {
    for (int x = 0; x < width; ++x) line[x] = PaletteIndex(x, y, seed);
    EGifPutLine(gif, line.data(), width);
  }
  // Closing still emits the end of the stream through OnGifWrite, so bytes is complete only after
  // this call.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Appends the low n bytes of v, least significant first, as BMP fields require: 54 in four bytes
// becomes 54, 0, 0, 0.
void Le(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
  for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void WriteBmp(const std::filesystem::path& path, int width, int height, std::uint32_t seed, bool topDown,
              bool palette) {
  const int bits = palette ? 8 : 24;
  // BMP rows are padded to a multiple of four bytes. A width of 5 takes 15 bytes at 24 bits,
  // rounded up to 16, and 5 bytes at 8 bits, rounded up to 8.
  const std::uint32_t row = (static_cast<std::uint32_t>(width) * bits / 8 + 3) / 4 * 4;
  const std::uint32_t paletteBytes = palette ? 1024 : 0;
  // The pixels follow a 14-byte file header, a 40-byte info header and, at 8 bits, 256 palette
  // entries of 4 bytes.
  const std::uint32_t offset = 54 + paletteBytes;
  std::vector<std::uint8_t> b{'B', 'M'};
  Le(b, offset + row * static_cast<std::uint32_t>(height), 4);
  Le(b, 0, 4);
  Le(b, offset, 4);
  Le(b, 40, 4);
  Le(b, static_cast<std::uint32_t>(width), 4);
  // A negative height marks rows stored from the top; the cast keeps its two's complement bits. It
  // must agree with the row order chosen in the loop below.
  Le(b, static_cast<std::uint32_t>(topDown ? -height : height), 4);
  Le(b, 1, 2);
  Le(b, static_cast<std::uint32_t>(bits), 2);
  // Zeros here mean no compression, no stated resolution and the default palette size, which is
  // 256 entries at 8 bits.
  for (int k = 0; k < 6; ++k) Le(b, 0, 4);
  if (palette) {
    // Written low byte first, 0xRRGGBB becomes blue, green, red and a zero, which is the layout of
    // a BMP palette entry.
    for (int i = 0; i < 256; ++i) Le(b, PaletteColour(i), 4);
  }
  for (int k = 0; k < height; ++k) {
    const int y = topDown ? k : height - 1 - k;
    std::vector<std::uint8_t> pixels;
    if (palette) {
      for (int x = 0; x < width; ++x) pixels.push_back(PaletteIndex(x, y, seed));
    } else {
      pixels = BgrRow(width, y, seed);
    }
    pixels.resize(row, 0);
    b.insert(b.end(), pixels.begin(), pixels.end());
  }
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

}  // namespace

const char* SourceFormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::kPng: return "png";
    case SourceFormat::kPngInterlaced: return "png_interlaced";
    case SourceFormat::kPngPalette: return "png_palette";
    case SourceFormat::kJpeg: return "jpeg";
    case SourceFormat::kJpegGray: return "jpeg_gray";
    case SourceFormat::kJpegProgressive: return "jpeg_progressive";
    case SourceFormat::kTiffStrips: return "tiff_strips";
    case SourceFormat::kTiffTiles: return "tiff_tiles";
    case SourceFormat::kGif: return "gif";
    case SourceFormat::kGifInterlaced: return "gif_interlaced";
    case SourceFormat::kBmpBottomUp: return "bmp_bottom_up";
    case SourceFormat::kBmpTopDown: return "bmp_top_down";
    case SourceFormat::kBmp8: return "bmp_8";
  }
  // Reached only for a value outside the enumerators. Without a default case, a compiler can warn
  // when a new format has no name.
  return "?";
}

// Noise adds -16 to 15 to red, -8 to 7 to green and -32 to 31 to blue, each from different bits of
// one hash. The seed also brightens red by up to 39. Gradients saturate on large images: from x =
// 426 red is 255 whatever the noise, and from y = 310 so is green.
std::uint32_t PhotoPixel(int x, int y, std::uint32_t seed) {
  const std::uint32_t noise = Hash(static_cast<std::uint32_t>(x) * 7919u + static_cast<std::uint32_t>(y) * 104729u + seed);
  const int n = static_cast<int>(noise & 31) - 16;
  const int r = Clamp((x * 255) / 400 + n + static_cast<int>(seed % 40));
  const int g = Clamp((y * 255) / 300 + static_cast<int>((noise >> 8) & 15) - 8);
  const int b = Clamp(((x + y) * 255) / 700 + static_cast<int>((noise >> 16) & 63) - 32);
  return (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

void WriteSourceImage(const std::filesystem::path& path, SourceFormat format, int width, int height,
                      std::uint32_t seed) {
  // The trailing flags differ by writer: interlaced then palette for PNG, gray then progressive
  // for JPEG, top-down then palette for BMP. A value outside the enumerators writes no file.
  switch (format) {
    case SourceFormat::kPng: return WritePng(path, width, height, seed, false, false);
    case SourceFormat::kPngInterlaced: return WritePng(path, width, height, seed, true, false);
    case SourceFormat::kPngPalette: return WritePng(path, width, height, seed, false, true);
    case SourceFormat::kJpeg: return WriteJpeg(path, width, height, seed, false);
    case SourceFormat::kJpegGray: return WriteJpeg(path, width, height, seed, true);
    case SourceFormat::kJpegProgressive: return WriteJpeg(path, width, height, seed, false, true);
    case SourceFormat::kTiffStrips: return WriteTiff(path, width, height, seed, false);
    case SourceFormat::kTiffTiles: return WriteTiff(path, width, height, seed, true);
    case SourceFormat::kGif: return WriteGif(path, width, height, seed, false);
    case SourceFormat::kGifInterlaced: return WriteGif(path, width, height, seed, true);
    case SourceFormat::kBmpBottomUp: return WriteBmp(path, width, height, seed, false, false);
    case SourceFormat::kBmpTopDown: return WriteBmp(path, width, height, seed, true, false);
    case SourceFormat::kBmp8: return WriteBmp(path, width, height, seed, false, true);
  }
}

}  // namespace tessel::testing
