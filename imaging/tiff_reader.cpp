// TIFF, through libtiff. The file's sections: the format's sniffing and
// size; libtiff's client I/O over a ByteSource and its messages; the
// image's description and the row layouts both readers deliver; the whole
// decode; the row reader.

#include "imaging/tiff_reader.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "imaging/byte_source.h"
#include "imaging/format_reader.h"
#include "imaging/row_reader.h"
#include "imaging/tiff_layout.h"
#include "mapdata/byte_io.h"

namespace imaging {

// ---- sniffing and size ------------------------------------------------------

namespace {

std::optional<mapdata::ByteOrder> ByteOrderOf(const mapdata::ByteReader& in) {
  const std::optional<std::uint8_t> first = in.U8(tiff::kByteOrder);
  if (!first) return std::nullopt;
  return *first == tiff::kLittleEndian ? mapdata::ByteOrder::kLittleEndian : mapdata::ByteOrder::kBigEndian;
}

// The width of a size's value in a directory entry, by its type; 0 for a
// type that cannot hold a size.
std::size_t SizeValueWidth(std::uint64_t type, bool big) {
  switch (type) {
    case tiff::kTypeShort: return 2;
    case tiff::kTypeLong: return 4;
    case tiff::kTypeLong8: return big ? 8 : 0;
    default: return 0;
  }
}

}  // namespace

bool IsTiff(std::span<const std::uint8_t> head) {
  const mapdata::ByteReader in(head);
  const std::optional<std::uint16_t> order = in.U16LE(tiff::kByteOrder);
  const bool little = order == (tiff::kLittleEndian | tiff::kLittleEndian << 8);
  const bool big = order == (tiff::kBigEndian | tiff::kBigEndian << 8);
  if (!little && !big) return false;
  const std::optional<std::uint16_t> version = little ? in.U16LE(tiff::kVersion) : in.U16BE(tiff::kVersion);
  return version == tiff::kClassicVersion || version == tiff::kBigVersion;
}

std::optional<ImageSize> PeekTiffSize(std::span<const std::uint8_t> bytes) {
  const mapdata::ByteReader in(bytes);
  if (!in.Has(0, tiff::kClassicHeaderSize)) return std::nullopt;
  const mapdata::ByteOrder order = *ByteOrderOf(in);
  const auto get = [&](std::uint64_t at, std::size_t width) {
    return at <= in.size() ? in.Unsigned(static_cast<std::size_t>(at), width, order) : std::nullopt;
  };
  const bool big = get(tiff::kVersion, 2) == tiff::kBigVersion;
  const tiff::DirectoryForm& form = big ? tiff::kBig : tiff::kClassic;
  // The first image only, as the reader takes it.
  const std::optional<std::uint64_t> ifd = get(form.firstDirectory, form.offsetSize);
  if (!ifd) return std::nullopt;
  const std::optional<std::uint64_t> count = get(*ifd, form.entryCountSize);
  if (!count) return std::nullopt;
  std::optional<std::uint64_t> width, height;
  for (std::uint64_t k = 0; k < *count; ++k) {
    const std::uint64_t entry = *ifd + form.entryCountSize + form.entrySize * k;
    if (entry > in.size() || !in.Has(static_cast<std::size_t>(entry), form.entrySize)) break;  // cut short
    const std::uint64_t tag = *get(entry + tiff::kEntryTag, 2);
    if (tag != tiff::kTagImageWidth && tag != tiff::kTagImageLength) continue;
    const std::size_t valueWidth = SizeValueWidth(*get(entry + tiff::kEntryType, 2), big);
    if (valueWidth == 0) return std::nullopt;
    std::optional<std::uint64_t>& slot = tag == tiff::kTagImageWidth ? width : height;
    if (!slot) slot = get(entry + form.entryValue, valueWidth);
  }
  if (!width || !height) return std::nullopt;
  // Sizes beyond any raster are held where they still compare as too large.
  constexpr std::uint64_t kHold = std::uint64_t{1} << 40;
  return ImageSize{static_cast<std::int64_t>(std::min(*width, kHold)), static_cast<std::int64_t>(std::min(*height, kHold))};
}

// ---- libtiff's client I/O and its messages ----------------------------------

namespace {

constexpr const char* kFormat = "TIFF";

struct Source {
  explicit Source(std::span<const std::uint8_t> data) : bytes(data) {}
  explicit Source(const common::InputFile& file) : bytes(file) {}

  ByteSource bytes;
  char message[256] = {};  // libtiff's first error, or the warning that damaged the image
  bool damaged = false;    // a codec warned that it filled in data it did not find
};

tmsize_t OnRead(thandle_t handle, void* out, tmsize_t count) {
  if (count <= 0) return 0;
  return static_cast<tmsize_t>(
      static_cast<Source*>(handle)->bytes.Read(static_cast<std::uint8_t*>(out), static_cast<std::size_t>(count)));
}

tmsize_t OnWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t OnSeek(thandle_t handle, toff_t offset, int whence) {
  ByteSource& bytes = static_cast<Source*>(handle)->bytes;
  toff_t base = 0;
  if (whence == SEEK_CUR) base = bytes.Position();
  if (whence == SEEK_END) base = bytes.Size();
  // Offsets are unsigned; a "negative" one wraps and is refused here.
  if (offset > ~toff_t{0} - base) return static_cast<toff_t>(-1);
  bytes.Seek(base + offset);
  return bytes.Position();
}

int OnClose(thandle_t) { return 0; }
toff_t OnSize(thandle_t handle) { return static_cast<Source*>(handle)->bytes.Size(); }

// Bytes in memory are read in place, without a copy. libtiff writes to a
// mapped file only when it opened it for writing.
int OnMap(thandle_t handle, void** base, toff_t* size) {
  const std::optional<std::span<const std::uint8_t>> memory = static_cast<Source*>(handle)->bytes.Memory();
  if (!memory) return 0;  // a file is read through the source's buffer
  *base = const_cast<std::uint8_t*>(memory->data());
  *size = memory->size();
  return 1;
}

void OnUnmap(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* s = static_cast<Source*>(user);
  if (s->message[0] == 0) std::vsnprintf(s->message, sizeof s->message, fmt, ap);
  return 1;  // handled: the process-wide handler is not called
}

// libtiff's fax decoders only warn when a strip ends early or a row has the
// wrong length, and fill the rest with white; its JPEG codec passes on
// libjpeg's warnings about missing or corrupt data and fills with gray. Both
// would deliver a truncated file as a whole image, so these warnings make
// the decode fail. Other warnings (unknown tags, an LZW strip without its end
// code, stray bytes between JPEG segments) leave the pixels sound.
bool IsDamageWarning(const char* module, const char* text) {
  if (module == nullptr) return false;
  if (std::strncmp(module, "Fax", 3) == 0) return true;
  if (std::strcmp(module, "JPEGLib") == 0) {
    return std::strncmp(text, "Premature end of JPEG", 21) == 0 ||
           (std::strncmp(text, "Corrupt JPEG data", 17) == 0 && std::strstr(text, "extraneous bytes") == nullptr);
  }
  return false;
}

int OnWarning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<Source*>(user);
  char text[256];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (IsDamageWarning(module, text) && !s->damaged) {
    s->damaged = true;
    std::snprintf(s->message, sizeof s->message, "%s", text);
  }
  return 1;
}

// libtiff reports a few faults, where it has no handle at hand, through its
// process-wide handlers, which print to stderr; they are replaced once with
// none.
void SilenceGlobalHandlersOnce() {
  static const bool silenced = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(nullptr);
    TIFFSetWarningHandlerExt(nullptr);
    return true;
  }();
  (void)silenced;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFreer {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

TiffPtr Open(Source& source) {
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
  if (!options) detail::Fail(kFormat, "out of memory");
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxLibraryMemory));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnWarning, &source);
  TiffPtr tif(TIFFClientOpenExt("image", "r", &source, OnRead, OnWrite, OnSeek, OnClose, OnSize, OnMap, OnUnmap,
                                options.get()));
  return tif;
}

}  // namespace

// ---- the image's description and the rows both readers deliver --------------

namespace {

struct Layout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t bits = 1;
  std::uint16_t samples = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::uint16_t extraSamples = 0;
  bool tiled = false;
};

Layout ReadLayout(TIFF* tif) {
  Layout l;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  std::uint16_t* kinds = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &l.extraSamples, &kinds);
  l.tiled = TIFFIsTiled(tif) != 0;
  return l;
}

// The most bytes of samples one byte of a codec's data can unpack into:
// PackBits repeats a byte at most 128 times for two; deflate reaches about
// 1032, LZW less than 4096 on the most uniform data; the others are bounded
// generously.
std::uint64_t MostUnpackedPerByte(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 128;
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 4096;
    default: return std::uint64_t{1} << 16;
  }
}

// A file whose strips or tiles list less data than its image could come
// from is refused before anything is decoded: a few hundred bytes can claim
// an image of a gigabyte (one strip offset for a million tiles, say), which
// libtiff would then fill in from nothing, at the cost of the whole image's
// memory and time.
void CheckDataCanHoldImage(TIFF* tif, const Layout& l, std::uint16_t compression) {
  // In floating point: a header's numbers multiply beyond 64 bits.
  const double needed = std::floor((static_cast<double>(l.width) * l.bits * std::max<std::uint16_t>(l.samples, 1) + 7) / 8) *
                        static_cast<double>(l.height);
  const double most = static_cast<double>(MostUnpackedPerByte(compression));
  const std::uint32_t striles = TIFFNumberOfStrips(tif);
  double listed = 0;
  for (std::uint32_t i = 0; i < striles && listed * most < needed; ++i) {
    int error = 0;
    const std::uint64_t count = TIFFGetStrileByteCountWithErr(tif, i, &error);
    if (error == 0) listed += static_cast<double>(count);
  }
  if (listed * most < needed) {
    detail::Fail(kFormat, "its " + std::string(l.tiled ? "tiles" : "strips") + " hold " +
                              std::to_string(static_cast<std::uint64_t>(listed)) +
                              " bytes, too few for an image of " + std::to_string(l.width) + " x " +
                              std::to_string(l.height));
  }
}

// The layout of an image that can be decoded at all: not empty, compressed
// in a way this libtiff reads, with data enough for its size.
Layout ReadCheckedLayout(TIFF* tif) {
  const Layout layout = ReadLayout(tif);
  if (layout.width < 1 || layout.height < 1) {
    detail::Fail(kFormat, "the image is empty (" + std::to_string(layout.width) + " x " +
                              std::to_string(layout.height) + ")");
  }
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (TIFFIsCODECConfigured(compression) == 0) {
    detail::Fail(kFormat, "unsupported compression " + std::to_string(compression));
  }
  CheckDataCanHoldImage(tif, layout, compression);
  return layout;
}

// How a row of decoded samples becomes a row of the raster.
enum class RowForm {
  Copy,      // 1, 4, 8-bit indices or gray: as stored
  Expand2,   // 2-bit indices or gray to 8 bits
  Scale16,   // 16-bit gray to 8 bits
  SwapRgb,   // 8-bit RGB or RGBA to B, G, R (, A)
};

struct DirectPlan {
  RowForm form;
  int depth;
};

// The images that are read sample by sample, keeping their palette or gray
// levels and their alpha as stored; everything else goes through libtiff's
// RGBA conversion.
bool PlanDirect(const Layout& l, DirectPlan* plan) {
  if (l.sampleFormat != SAMPLEFORMAT_UINT) return false;
  if (l.orientation != ORIENTATION_TOPLEFT && l.orientation != ORIENTATION_BOTLEFT) return false;
  const bool gray = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
  if ((gray || l.photometric == PHOTOMETRIC_PALETTE) && l.samples == 1) {
    switch (l.bits) {
      case 1:
      case 4:
      case 8: *plan = {RowForm::Copy, l.bits}; return true;
      case 2: *plan = {RowForm::Expand2, 8}; return true;
      case 16:
        if (!gray) return false;
        *plan = {RowForm::Scale16, 8};
        return true;
      default: return false;
    }
  }
  if (l.photometric == PHOTOMETRIC_RGB && l.bits == 8 && l.planar == PLANARCONFIG_CONTIG) {
    if (l.samples == 3 && l.extraSamples == 0) {
      *plan = {RowForm::SwapRgb, 24};
      return true;
    }
    if (l.samples == 4 && l.extraSamples == 1) {
      *plan = {RowForm::SwapRgb, 32};
      return true;
    }
  }
  return false;
}

void SetColourMap(TIFF* tif, const Layout& l, Bitmap& out) {
  std::uint16_t* red = nullptr;
  std::uint16_t* green = nullptr;
  std::uint16_t* blue = nullptr;
  if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) detail::Fail(kFormat, "the colour map is missing");
  const std::size_t entries = std::size_t{1} << l.bits;  // libtiff holds 2^bits entries per channel
  // Some writers store 8-bit values; as libtiff's own conversion does, a map
  // with no value above 255 is taken as one.
  bool sixteen = false;
  for (std::size_t i = 0; i < entries; ++i) sixteen = sixteen || red[i] > 255 || green[i] > 255 || blue[i] > 255;
  const int shift = sixteen ? 8 : 0;
  for (std::size_t i = 0; i < entries && i < out.Palette().size(); ++i) {
    out.Palette()[i] = Rgb{static_cast<std::uint8_t>(red[i] >> shift), static_cast<std::uint8_t>(green[i] >> shift),
                           static_cast<std::uint8_t>(blue[i] >> shift)};
  }
}

void PutRow(RowForm form, int depth, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t x0, std::uint32_t n,
            bool grayLevels) {
  switch (form) {
    case RowForm::Copy:
      std::memcpy(dst + std::size_t{x0} * depth / 8, src, (std::size_t{n} * depth + 7) / 8);
      return;
    case RowForm::Expand2: {
      const unsigned scale = grayLevels ? 85 : 1;
      for (std::uint32_t i = 0; i < n; ++i) {
        dst[x0 + i] = static_cast<std::uint8_t>(((src[i >> 2] >> (6 - 2 * (i & 3))) & 3) * scale);
      }
      return;
    }
    case RowForm::Scale16: {
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint16_t v;
        std::memcpy(&v, src + 2 * std::size_t{i}, 2);  // libtiff delivers native byte order
        dst[x0 + i] = detail::Scale16To8(v);
      }
      return;
    }
    case RowForm::SwapRgb: {
      const std::size_t px = static_cast<std::size_t>(depth / 8);
      std::uint8_t* d = dst + std::size_t{x0} * px;
      for (std::uint32_t i = 0; i < n; ++i, src += px, d += px) {
        const std::uint8_t r = src[0];
        d[0] = src[2];
        d[1] = src[1];
        d[2] = r;
        if (px == 4) d[3] = src[3];
      }
      return;
    }
  }
}

// The palette of an image read sample by sample: its colour map, or gray
// levels in the order its photometric gives.
void SetPalette(TIFF* tif, const Layout& l, int depth, Bitmap& out) {
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    SetColourMap(tif, l, out);
  } else if (depth <= 8) {
    detail::SetGrayPalette(out, l.photometric == PHOTOMETRIC_MINISWHITE ? detail::GrayOrder::kWhiteFirst
                                                                         : detail::GrayOrder::kBlackFirst);
  }
}

// Whether libtiff's decoded rows are the raster's rows as they stand (or
// once their colours are swapped where they lie).
bool InPlace(const DirectPlan& plan) { return plan.form == RowForm::Copy || plan.form == RowForm::SwapRgb; }

// The rows of a stripped image: how many a strip holds (within the image),
// and the bytes of one decoded row, which must be the raster's row (stride)
// where strips are decoded in place.
struct Strips {
  std::uint32_t rows;
  tmsize_t scanline;
};

Strips ReadStrips(TIFF* tif, const Layout& l, const DirectPlan& plan, std::size_t stride) {
  Strips strips{l.height, 0};
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &strips.rows);
  strips.rows = std::clamp<std::uint32_t>(strips.rows, 1, l.height);
  strips.scanline = TIFFScanlineSize(tif);
  if (strips.scanline <= 0) detail::Fail(kFormat, "cannot size the rows");
  if (InPlace(plan) && static_cast<std::size_t>(strips.scanline) != stride) detail::Fail(kFormat, "unexpected row layout");
  return strips;
}

struct Tiles {
  std::uint32_t width = 0;
  std::uint32_t length = 0;
  tmsize_t rowSize = 0;
  tmsize_t size = 0;
};

Tiles ReadTiles(TIFF* tif) {
  Tiles tiles;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tiles.width);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tiles.length);
  tiles.rowSize = TIFFTileRowSize(tif);
  tiles.size = TIFFTileSize(tif);
  // Tile widths are multiples of 16, so every tile starts on a whole byte.
  if (tiles.width == 0 || tiles.length == 0 || tiles.width % 16 != 0 || tiles.rowSize <= 0 ||
      tiles.size < tiles.rowSize * static_cast<tmsize_t>(tiles.length)) {
    detail::Fail(kFormat, "unusable tile size");
  }
  return tiles;
}

[[noreturn]] void FailDecode(const Source& source, const char* unit, std::uint32_t index) {
  std::string what = std::string("cannot decode ") + unit + " " + std::to_string(index);
  if (source.message[0] != 0) what += std::string(" (") + source.message + ")";
  detail::Fail(kFormat, what);
}

void CheckUndamaged(const Source& source, const char* unit, std::uint32_t index) {
  if (source.damaged) FailDecode(source, unit, index);
}

// The file opened and its first image's layout read, as both readers begin.
TiffPtr OpenImage(Source& source, Layout& layout) {
  SilenceGlobalHandlersOnce();
  TiffPtr tif = Open(source);
  if (!tif) detail::Fail(kFormat, source.message[0] != 0 ? source.message : "cannot be opened");
  layout = ReadCheckedLayout(tif.get());
  return tif;
}

}  // namespace

// ---- the whole decode -------------------------------------------------------

namespace {

Bitmap ReadDirect(TIFF* tif, const Source& source, const Layout& l, const DirectPlan& plan, DepthLimit limit) {
  Bitmap out = detail::AllocateRaster(kFormat, l.width, l.height, plan.depth, limit);
  const bool grayLevels = l.photometric != PHOTOMETRIC_PALETTE;
  SetPalette(tif, l, plan.depth, out);

  const bool inPlace = InPlace(plan);
  if (!l.tiled) {
    const Strips layout = ReadStrips(tif, l, plan, out.Stride());
    const std::uint32_t rowsPerStrip = layout.rows;
    const tmsize_t scanline = layout.scanline;
    std::vector<std::uint8_t> strip;
    if (!inPlace) strip.resize(static_cast<std::size_t>(scanline) * rowsPerStrip);
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    for (std::uint32_t y0 = 0, s = 0; y0 < l.height; y0 += rowsPerStrip, ++s) {
      detail::CheckStop(kFormat);
      if (s >= strips) FailDecode(source, "strip", s);
      const std::uint32_t rows = std::min(rowsPerStrip, l.height - y0);
      const tmsize_t want = scanline * static_cast<tmsize_t>(rows);
      std::uint8_t* target = inPlace ? out.Row(static_cast<int>(y0)) : strip.data();
      if (TIFFReadEncodedStrip(tif, s, target, want) != want) FailDecode(source, "strip", s);
      CheckUndamaged(source, "strip", s);
      for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint8_t* dst = out.Row(static_cast<int>(y0 + r));
        if (plan.form == RowForm::SwapRgb) {
          PutRow(plan.form, plan.depth, dst, dst, 0, l.width, grayLevels);
        } else if (!inPlace) {
          PutRow(plan.form, plan.depth, target + static_cast<std::size_t>(scanline) * r, dst, 0, l.width, grayLevels);
        }
      }
    }
  } else {
    const Tiles tiles = ReadTiles(tif);
    const std::uint32_t tileWidth = tiles.width;
    const std::uint32_t tileLength = tiles.length;
    const tmsize_t tileRow = tiles.rowSize;
    const tmsize_t tileSize = tiles.size;
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
    for (std::uint32_t y0 = 0; y0 < l.height; y0 += tileLength) {
      for (std::uint32_t x0 = 0; x0 < l.width; x0 += tileWidth) {
        detail::CheckStop(kFormat);
        const std::uint32_t index = TIFFComputeTile(tif, x0, y0, 0, 0);
        if (TIFFReadEncodedTile(tif, index, tile.data(), tileSize) != tileSize) FailDecode(source, "tile", index);
        CheckUndamaged(source, "tile", index);
        const std::uint32_t rows = std::min(tileLength, l.height - y0);
        const std::uint32_t n = std::min(tileWidth, l.width - x0);
        const RowForm form = plan.form;
        for (std::uint32_t r = 0; r < rows; ++r) {
          PutRow(form, plan.depth, tile.data() + static_cast<std::size_t>(tileRow) * r,
                 out.Row(static_cast<int>(y0 + r)), x0, n, grayLevels);
        }
      }
    }
  }

  if (l.orientation == ORIENTATION_BOTLEFT) {
    for (int top = 0, bottom = out.Height() - 1; top < bottom; ++top, --bottom) {
      std::swap_ranges(out.Row(top), out.Row(top) + out.Stride(), out.Row(bottom));
    }
  }
  // No index can lie beyond the colour map: it always has 2^bits entries.
  detail::ClearRowTails(out);
  return out;
}

struct RgbaImageEnder {
  void operator()(TIFFRGBAImage* img) const { TIFFRGBAImageEnd(img); }
};

Bitmap ReadRgba(TIFF* tif, const Source& source, const Layout& l, DepthLimit limit) {
  char why[1024] = {};
  if (TIFFRGBAImageOK(tif, why) == 0) detail::Fail(kFormat, why);
  const int depth = l.extraSamples > 0 ? 32 : 24;
  detail::CheckRaster(kFormat, l.width, l.height, depth, limit);
  TIFFRGBAImage img{};
  if (TIFFRGBAImageBegin(&img, tif, 0, why) == 0) detail::Fail(kFormat, why);
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnder> ender(&img);
  img.req_orientation = ORIENTATION_TOPLEFT;
  const int outDepth = img.alpha != 0 ? 32 : 24;
  Bitmap out = detail::AllocateRaster(kFormat, l.width, l.height, outDepth, limit);

  // Bands of whole strips or tile rows, so that no strip is decoded twice; a
  // file in another orientation is read whole, as libtiff flips within what
  // it is asked for.
  std::uint32_t band = l.height;
  if (l.orientation == ORIENTATION_TOPLEFT) {
    if (l.tiled) {
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &band);
    } else {
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &band);
    }
    band = std::clamp<std::uint32_t>(band, 1, l.height);
  }
  const std::uint64_t bandPixels = std::uint64_t{l.width} * band;
  if (bandPixels * 4 > kMaxLibraryMemory) detail::Fail(kFormat, "a strip is too large to convert");
  std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[static_cast<std::size_t>(bandPixels)]);
  for (std::uint32_t y0 = 0; y0 < l.height; y0 += band) {
    detail::CheckStop(kFormat);
    const std::uint32_t rows = std::min(band, l.height - y0);
    img.row_offset = static_cast<int>(y0);
    img.col_offset = 0;
    if (TIFFRGBAImageGet(&img, raster.get(), l.width, rows) == 0) FailDecode(source, "row", y0);
    CheckUndamaged(source, "row", y0);
    for (std::uint32_t r = 0; r < rows; ++r) {
      const std::uint32_t* src = raster.get() + std::size_t{l.width} * r;
      std::uint8_t* dst = out.Row(static_cast<int>(y0 + r));
      if (outDepth == 32) {
        for (std::uint32_t x = 0; x < l.width; ++x, dst += 4) {
          dst[0] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
          dst[1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
          dst[2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
          dst[3] = static_cast<std::uint8_t>(TIFFGetA(src[x]));
        }
      } else {
        for (std::uint32_t x = 0; x < l.width; ++x, dst += 3) {
          dst[0] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
          dst[1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
          dst[2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
        }
      }
    }
  }
  return out;
}

}  // namespace

Bitmap ReadTiff(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  Source source(bytes);
  Layout layout;
  const TiffPtr tif = OpenImage(source, layout);
  DirectPlan plan{};
  if (PlanDirect(layout, &plan)) return ReadDirect(tif.get(), source, layout, plan, limit);
  return ReadRgba(tif.get(), source, layout, limit);
}

// ---- the row reader ---------------------------------------------------------

namespace {

// The rows of a TIFF that is read sample by sample from the top (palette,
// gray, 8-bit RGB; top-left orientation): a strip, or a row of tiles, is
// decoded when its first row is wanted and kept until its last has gone.
class TiffRowReader : public RowReader {
 public:
  explicit TiffRowReader(common::InputFile file) : file_(std::move(file)), source_(file_) {
    source_.bytes.Guarded(kFormat, [&] { Open(); });
  }

  // Bottom-up files and those libtiff converts to RGBA are left to the
  // whole decode.
  bool ReadsRows() const { return readsRows_; }

  void ReadRow(std::uint8_t* out) override {
    StartRow(kFormat);
    const auto y = static_cast<std::uint32_t>(nextRow_);
    const std::uint32_t band = y / bandRows_;
    const std::uint32_t r = y % bandRows_;
    if (!loaded_ || band != band_index_) source_.bytes.Guarded(kFormat, [&] { Load(band); });
    if (!l_.tiled) {
      const std::uint8_t* src = strip_.data() + static_cast<std::size_t>(scanline_) * r;
      if (plan_.form == RowForm::Copy) {
        std::memcpy(out, src, stride_);
      } else {
        PutRow(plan_.form, plan_.depth, src, out, 0, l_.width, grayLevels_);
      }
    } else {
      std::memcpy(out, band_.data() + stride_ * r, stride_);
    }
    ClearRowTail(out);
    ++nextRow_;
  }

 private:
  void Open() {
    tif_ = OpenImage(source_, l_);
    if (!PlanDirect(l_, &plan_) || l_.orientation != ORIENTATION_TOPLEFT) return;
    detail::CheckRaster(kFormat, l_.width, l_.height, plan_.depth, DepthLimit::kOwnDepth);
    readsRows_ = true;
    width_ = static_cast<int>(l_.width);
    height_ = static_cast<int>(l_.height);
    bitsPerPixel_ = plan_.depth;
    cropWidth_ = width_;
    Bitmap shape = detail::AllocateRaster(kFormat, l_.width, 1, plan_.depth, DepthLimit::kOwnDepth);
    grayLevels_ = l_.photometric != PHOTOMETRIC_PALETTE;
    SetPalette(tif_.get(), l_, plan_.depth, shape);
    palette_ = shape.Palette();
    stride_ = shape.Stride();
    if (!l_.tiled) {
      const Strips strips = ReadStrips(tif_.get(), l_, plan_, stride_);
      bandRows_ = strips.rows;
      scanline_ = strips.scanline;
      strip_.resize(static_cast<std::size_t>(scanline_) * bandRows_);
    } else {
      const Tiles tiles = ReadTiles(tif_.get());
      tileWidth_ = tiles.width;
      bandRows_ = tiles.length;
      tileRow_ = tiles.rowSize;
      tile_.resize(static_cast<std::size_t>(tiles.size));
      band_.resize(stride_ * bandRows_);
    }
  }

  void Load(std::uint32_t band) {
    const std::uint32_t y0 = band * bandRows_;
    const std::uint32_t rows = std::min(bandRows_, l_.height - y0);
    if (!l_.tiled) {
      if (band >= TIFFNumberOfStrips(tif_.get())) FailDecode(source_, "strip", band);
      const tmsize_t want = scanline_ * static_cast<tmsize_t>(rows);
      if (TIFFReadEncodedStrip(tif_.get(), band, strip_.data(), want) != want) FailDecode(source_, "strip", band);
      CheckUndamaged(source_, "strip", band);
    } else {
      for (std::uint32_t x0 = 0; x0 < l_.width; x0 += tileWidth_) {
        const std::uint32_t index = TIFFComputeTile(tif_.get(), x0, y0, 0, 0);
        if (TIFFReadEncodedTile(tif_.get(), index, tile_.data(), static_cast<tmsize_t>(tile_.size())) !=
            static_cast<tmsize_t>(tile_.size())) {
          FailDecode(source_, "tile", index);
        }
        CheckUndamaged(source_, "tile", index);
        const std::uint32_t n = std::min(tileWidth_, l_.width - x0);
        for (std::uint32_t r = 0; r < rows; ++r) {
          PutRow(plan_.form, plan_.depth, tile_.data() + static_cast<std::size_t>(tileRow_) * r,
                 band_.data() + stride_ * r, x0, n, grayLevels_);
        }
      }
    }
    band_index_ = band;
    loaded_ = true;
  }

  common::InputFile file_;
  Source source_;
  TiffPtr tif_;  // after the source it reads, so that it is closed first
  Layout l_;
  DirectPlan plan_{};
  bool readsRows_ = false;
  bool grayLevels_ = false;
  std::size_t stride_ = 0;
  std::uint32_t bandRows_ = 1;
  tmsize_t scanline_ = 0;
  std::uint32_t tileWidth_ = 0;
  tmsize_t tileRow_ = 0;
  std::vector<std::uint8_t> strip_;
  std::vector<std::uint8_t> tile_;
  std::vector<std::uint8_t> band_;
  std::uint32_t band_index_ = 0;
  bool loaded_ = false;
};

}  // namespace

std::unique_ptr<RowReader> OpenTiffRows(common::InputFile file) {
  auto reader = std::make_unique<TiffRowReader>(std::move(file));
  if (!reader->ReadsRows()) return nullptr;
  return reader;
}

}  // namespace imaging
