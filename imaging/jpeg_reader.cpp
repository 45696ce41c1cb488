// JPEG, through libjpeg. The file's sections: the format's sniffing and
// size; the decompressor both readers drive (libjpeg's error handling, its
// source over a ByteSource, the delivered colours); the whole decode; the
// row reader.

#include "imaging/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <string>
#include <vector>

#include "common/input_file.h"
#include "common/stop_request.h"
#include "imaging/byte_source.h"
#include "imaging/format_reader.h"
#include "imaging/jpeg_layout.h"
#include "imaging/row_reader.h"
#include "mapdata/byte_io.h"

namespace imaging {

// ---- sniffing and size ------------------------------------------------------

bool IsJpeg(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kStart[] = {jpeg::kMarkerPrefix, jpeg::kStartOfImage, jpeg::kMarkerPrefix};
  return detail::StartsWith(head, kStart);
}

std::optional<ImageSize> PeekJpegSize(std::span<const std::uint8_t> bytes) {
  const mapdata::ByteReader in(bytes);
  std::size_t at = jpeg::kMarkerSize;  // after the start of image
  while (in.Has(at, jpeg::kMarkerSize)) {
    if (in.U8(at) != jpeg::kMarkerPrefix) return std::nullopt;
    while (in.U8(at + 1) == jpeg::kMarkerPrefix) ++at;  // fill bytes
    const std::optional<std::uint8_t> marker = in.U8(at + 1);
    if (!marker) return std::nullopt;
    at += jpeg::kMarkerSize;
    if (!jpeg::HasSegment(*marker)) continue;
    // No frame before the scan or the end: nothing to tell.
    if (*marker == jpeg::kEndOfImage || *marker == jpeg::kStartOfScan) return std::nullopt;
    const std::optional<std::uint16_t> length = in.U16BE(at + jpeg::kSegmentLength);
    if (!length) return std::nullopt;
    if (jpeg::IsFrameHeader(*marker)) {
      const std::optional<std::uint16_t> width = in.U16BE(at + jpeg::kFrameWidth);
      const std::optional<std::uint16_t> height = in.U16BE(at + jpeg::kFrameHeight);
      if (!width || !height) return std::nullopt;
      return ImageSize{*width, *height};
    }
    if (*length < jpeg::kSegmentLengthSize) return std::nullopt;
    at += *length;
  }
  return std::nullopt;
}

// ---- the decompressor both readers drive ------------------------------------

namespace {

constexpr const char* kFormat = "JPEG";
constexpr int kRowsPerRead = 16;

// Everything that crosses libjpeg's error jumps is plain data, or lives
// outside the frames that call setjmp (the Decompressor).
struct ErrorManager {
  jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct SourceManager {
  jpeg_source_mgr base;  // first, as above
  ByteSource* bytes;     // not owned
  std::size_t handedOut;  // of the source's bytes, now in base's buffer
};

struct Shape {
  JDIMENSION width;
  JDIMENSION height;
  int components;
  J_COLOR_SPACE space;
  bool adobe;  // an Adobe marker: CMYK is stored inverted
};

[[noreturn]] void Jump(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void OnErrorExit(j_common_ptr cinfo) { Jump(cinfo); }

// Warnings that mean the image data is missing or damaged end the decode,
// as a truncated or corrupt file must fail; the rest (stray bytes between
// segments, unknown revisions, odd but readable progressions) are ignored.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: Jump(cinfo);
    default: break;
  }
}

void OnOutputMessage(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  // libjpeg calls this as it goes, also inside the one call that reads every
  // scan of a progressive file: a stop is seen there too.
  if (common::StopRequested()) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "stopped");
    std::longjmp(err->jump, 1);
  }
  // Each scan of a progressive file is a pass over the whole image; a file of
  // thousands of tiny scans would take hours.
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxJpegScans) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxJpegScans);
    std::longjmp(err->jump, 1);
  }
}

// The source hands libjpeg the ByteSource's bytes in place. At their end it
// offers an end marker, as libjpeg's own memory source does, but without the
// warning, so that a file that lacks only its end marker decodes; a file
// whose image data stops early fails on the premature-end warning above. A
// read error fails at once.
const JOCTET kEndMarker[2] = {jpeg::kMarkerPrefix, jpeg::kEndOfImage};

void OnInitSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  // libjpeg asks again only once it has taken all it was handed.
  src->bytes->Skip(src->handedOut);
  const std::span<const std::uint8_t> next = src->bytes->Peek();
  if (next.empty()) {
    if (src->bytes->Failed()) ERREXIT(cinfo, JERR_FILE_READ);
    src->handedOut = 0;
    src->base.next_input_byte = kEndMarker;
    src->base.bytes_in_buffer = sizeof kEndMarker;
    return TRUE;
  }
  src->handedOut = next.size();
  src->base.next_input_byte = next.data();
  src->base.bytes_in_buffer = next.size();
  return TRUE;
}

void OnSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<SourceManager*>(cinfo->src);
  const auto n = static_cast<unsigned long>(count);
  if (n <= src->base.bytes_in_buffer) {
    src->base.next_input_byte += n;
    src->base.bytes_in_buffer -= n;
    return;
  }
  // Beyond what libjpeg holds: passed over in the source, unread.
  src->bytes->Skip(src->handedOut + (n - src->base.bytes_in_buffer));
  src->handedOut = 0;
  src->base.next_input_byte = nullptr;
  src->base.bytes_in_buffer = 0;
}

void OnTermSource(j_decompress_ptr) {}

bool ReadShape(j_decompress_ptr cinfo, Shape* shape) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  jpeg_read_header(cinfo, TRUE);
  shape->width = cinfo->image_width;
  shape->height = cinfo->image_height;
  shape->components = cinfo->num_components;
  shape->space = cinfo->jpeg_color_space;
  shape->adobe = cinfo->saw_Adobe_marker != 0;
  return true;
}

bool Start(j_decompress_ptr cinfo, J_COLOR_SPACE output) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  cinfo->out_color_space = output;
  jpeg_start_decompress(cinfo);
  return true;
}

// What libjpeg delivers for the file's colour space, and what the reader
// delivers from it: gray as 8 bits, the rest as B, G, R, CMYK converted from
// libjpeg's four samples.
struct Colours {
  J_COLOR_SPACE output = JCS_EXT_BGR;
  int depth = 24;
  bool cmyk = false;
  bool inverted = false;  // Adobe's CMYK, stored as 255 − ink
};

Colours PlanColours(const Shape& shape) {
  Colours c;
  switch (shape.space) {
    case JCS_GRAYSCALE:
      c.output = JCS_GRAYSCALE;
      c.depth = 8;
      break;
    case JCS_YCbCr:
    case JCS_RGB: break;
    case JCS_CMYK:
    case JCS_YCCK:
      c.output = JCS_CMYK;
      c.cmyk = true;
      c.inverted = shape.adobe;
      break;
    default:
      detail::Fail(kFormat, "unsupported colour space of " + std::to_string(shape.components) + " components");
  }
  return c;
}

std::uint8_t Multiply(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// One row of libjpeg's C, M, Y, K samples as B, G, R.
void CmykToBgr(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    // Inverted (Adobe) values are 255 − ink, so they multiply directly.
    const unsigned c = inverted ? in[0] : 255u - in[0];
    const unsigned m = inverted ? in[1] : 255u - in[1];
    const unsigned y = inverted ? in[2] : 255u - in[2];
    const unsigned k = inverted ? in[3] : 255u - in[3];
    out[0] = Multiply(y, k);
    out[1] = Multiply(m, k);
    out[2] = Multiply(c, k);
  }
}

// libjpeg's state for one decode, reading from a ByteSource that must
// outlive it.
class Decompressor {
 public:
  Decompressor() {
    cinfo_.err = jpeg_std_error(&err_.base);
    err_.base.error_exit = OnErrorExit;
    err_.base.emit_message = OnMessage;
    err_.base.output_message = OnOutputMessage;
    err_.message[0] = 0;
  }
  ~Decompressor() {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  // Creation can fail only by running out of memory, which libjpeg reports
  // through the error jump.
  bool Create(ByteSource& bytes) {
    if (setjmp(err_.jump)) return false;
    jpeg_create_decompress(&cinfo_);
    created_ = true;
    cinfo_.mem->max_memory_to_use = static_cast<long>(kMaxLibraryMemory);
    progress_.progress_monitor = OnProgress;
    cinfo_.progress = &progress_;
    source_.base.init_source = OnInitSource;
    source_.base.fill_input_buffer = OnFillInput;
    source_.base.skip_input_data = OnSkipInput;
    source_.base.resync_to_restart = jpeg_resync_to_restart;
    source_.base.term_source = OnTermSource;
    source_.base.next_input_byte = nullptr;
    source_.base.bytes_in_buffer = 0;
    source_.bytes = &bytes;
    source_.handedOut = 0;
    cinfo_.src = &source_.base;
    return true;
  }

  j_decompress_ptr get() { return &cinfo_; }
  [[noreturn]] void Fail() const { detail::Fail(kFormat, err_.message[0] != 0 ? err_.message : "cannot be decoded"); }

 private:
  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  SourceManager source_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
};

// The header read and the colours planned, the raster not yet started.
Colours Open(Decompressor& decoder, ByteSource& bytes, Shape& shape, DepthLimit limit) {
  if (!decoder.Create(bytes)) decoder.Fail();
  if (!ReadShape(decoder.get(), &shape)) decoder.Fail();
  const Colours colours = PlanColours(shape);
  detail::CheckRaster(kFormat, shape.width, shape.height, colours.depth, limit);
  return colours;
}

}  // namespace

// ---- the whole decode -------------------------------------------------------

namespace {

// Decodes the rows straight into the raster, or for CMYK through one row of
// libjpeg's own memory.
bool ReadRows(j_decompress_ptr cinfo, std::uint8_t* pixels, std::size_t stride, const Colours& colours) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  if (!colours.cmyk) {
    JSAMPROW rows[kRowsPerRead];
    while (cinfo->output_scanline < cinfo->output_height) {
      const JDIMENSION first = cinfo->output_scanline;
      JDIMENSION count = cinfo->output_height - first;
      if (count > kRowsPerRead) count = kRowsPerRead;
      for (JDIMENSION k = 0; k < count; ++k) rows[k] = pixels + stride * (first + k);
      if (jpeg_read_scanlines(cinfo, rows, count) == 0) return false;
    }
    return true;
  }
  JSAMPARRAY line = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * 4, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    std::uint8_t* out = pixels + stride * cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, line, 1) != 1) return false;
    CmykToBgr(line[0], out, cinfo->output_width, colours.inverted);
  }
  return true;
}

}  // namespace

Bitmap ReadJpeg(std::span<const std::uint8_t> data, DepthLimit limit) {
  ByteSource bytes(data);
  Decompressor decoder;
  Shape shape{};
  const Colours colours = Open(decoder, bytes, shape, limit);
  if (!Start(decoder.get(), colours.output)) decoder.Fail();
  j_decompress_ptr cinfo = decoder.get();
  Bitmap out = detail::AllocateRaster(kFormat, cinfo->output_width, cinfo->output_height, colours.depth, limit);
  if (colours.depth == 8) detail::SetGrayPalette(out);
  if (!ReadRows(cinfo, out.Pixels().data(), out.Stride(), colours)) decoder.Fail();
  return out;
}

// ---- the row reader ---------------------------------------------------------

namespace {

bool Crop(j_decompress_ptr cinfo, JDIMENSION* left, JDIMENSION* width) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  jpeg_crop_scanline(cinfo, left, width);
  return true;
}

bool Skip(j_decompress_ptr cinfo, JDIMENSION count) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  return jpeg_skip_scanlines(cinfo, count) == count;
}

JDIMENSION ReadLines(j_decompress_ptr cinfo, JSAMPARRAY rows, JDIMENSION count) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return 0;
  return jpeg_read_scanlines(cinfo, rows, count);
}

bool ReadLine(j_decompress_ptr cinfo, JSAMPROW row) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  return jpeg_read_scanlines(cinfo, &row, 1) == 1;
}

// Rows decoded just before the first row wanted, rather than skipped: the
// smoothing of subsampled colour takes its context from the rows and
// columns around a block.
constexpr int kContext = 16;

// The scanlines of a JPEG: the rows above the region skipped, the columns
// beside it left out (to whole blocks), the rest as the whole decode gives.
class JpegRowReader : public RowReader {
 public:
  explicit JpegRowReader(common::InputFile file) : file_(std::move(file)), bytes_(file_) {
    bytes_.Guarded(kFormat, [&] {
      Shape shape{};
      colours_ = Open(decoder_, bytes_, shape, DepthLimit::kOwnDepth);
      bitsPerPixel_ = colours_.depth;
      width_ = static_cast<int>(shape.width);
      height_ = static_cast<int>(shape.height);
    });
    cropWidth_ = width_;
    if (bitsPerPixel_ == 8) {
      Bitmap gray(1, 1, 8);
      detail::SetGrayPalette(gray);
      palette_ = gray.Palette();
    }
  }

  void CropColumns(int first, int count) override {
    bytes_.Guarded(kFormat, [&] {
      Start();
      if (first <= 0 && count >= width_) return;
      auto left = static_cast<JDIMENSION>(std::max(first - kContext, 0));
      auto width = static_cast<JDIMENSION>(std::min(first + count + kContext, width_)) - left;
      if (!Crop(decoder_.get(), &left, &width)) decoder_.Fail();
      cropLeft_ = static_cast<int>(left);
      cropWidth_ = static_cast<int>(decoder_.get()->output_width);
    });
  }

  void SkipRows(int count) override {
    bytes_.Guarded(kFormat, [&] {
      Start();
      const int decoded = std::min(count, kContext);
      if (count > decoded) {
        if (!Skip(decoder_.get(), static_cast<JDIMENSION>(count - decoded))) decoder_.Fail();
        nextRow_ += count - decoded;
      }
      std::vector<std::uint8_t> row(RowBytes());
      for (int k = 0; k < decoded; ++k) NextRow(row.data());
    });
  }

  // Several scanlines a call, straight into the band, as the whole decode
  // reads them: libjpeg then needs no spare row for its smoothing.
  void ReadRows(std::uint8_t* out, std::size_t stride, int count) override {
    bytes_.Guarded(kFormat, [&] {
      Start();
      if (count > height_ - nextRow_) detail::Fail(kFormat, "no rows beyond the last");
      if (colours_.cmyk) {
        for (int k = 0; k < count; ++k) NextRow(out + stride * static_cast<std::size_t>(k));
        return;
      }
      JSAMPROW rows[kRowsPerRead];
      while (count > 0) {
        const int n = std::min(count, kRowsPerRead);
        for (int k = 0; k < n; ++k) rows[k] = out + stride * static_cast<std::size_t>(k);
        const JDIMENSION got = ReadLines(decoder_.get(), rows, static_cast<JDIMENSION>(n));
        if (got == 0) decoder_.Fail();
        nextRow_ += static_cast<int>(got);
        out += stride * got;
        count -= static_cast<int>(got);
      }
    });
  }

  void ReadRow(std::uint8_t* out) override {
    bytes_.Guarded(kFormat, [&] {
      Start();
      NextRow(out);
    });
  }

 private:
  void Start() {
    if (started_) return;
    j_decompress_ptr cinfo = decoder_.get();
    if (!imaging::Start(cinfo, colours_.output)) decoder_.Fail();
    if (static_cast<int>(cinfo->output_width) != width_ || static_cast<int>(cinfo->output_height) != height_) {
      detail::Fail(kFormat, "unexpected output size");
    }
    started_ = true;
  }

  void NextRow(std::uint8_t* out) {
    StartRow(kFormat);
    if (!colours_.cmyk) {
      if (!ReadLine(decoder_.get(), out)) decoder_.Fail();
    } else {
      line_.resize(static_cast<std::size_t>(cropWidth_) * 4);
      if (!ReadLine(decoder_.get(), line_.data())) decoder_.Fail();
      CmykToBgr(line_.data(), out, static_cast<JDIMENSION>(cropWidth_), colours_.inverted);
    }
    ++nextRow_;
  }

  common::InputFile file_;
  ByteSource bytes_;
  // After the source it reads from, so that it goes first.
  Decompressor decoder_;
  Colours colours_;
  bool started_ = false;
  std::vector<JSAMPLE> line_;
};

}  // namespace

std::unique_ptr<RowReader> OpenJpegRows(common::InputFile file) { return std::make_unique<JpegRowReader>(std::move(file)); }

}  // namespace imaging
