#include "imaging/jpeg_reader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which messages exist.
#include <jerror.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <memory>
#include <vector>
#include <string>

#include "common/input_file.h"
#include "common/stop_request.h"
#include "imaging/format_reader.h"
#include "imaging/row_reader.h"

namespace imaging {
namespace {

constexpr const char* kFormat = "JPEG";
constexpr int kRowsPerRead = 16;

// Everything that crosses libjpeg's error jumps is plain data: the C++
// objects of a decode live in ReadJpeg, outside the frames that call setjmp.
struct ErrorManager {
  jpeg_error_mgr base;  // first, so that libjpeg's pointer is ours
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct SourceManager {
  jpeg_source_mgr base;  // first, as above
  const JOCTET* data;
  std::size_t size;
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

// The source: the whole file in memory. At its end it offers an end marker,
// as libjpeg's own memory source does, but without the warning, so that a
// file that lacks only its end marker decodes; a file whose image data stops
// early fails on the premature-end warning above.
const JOCTET kEndMarker[2] = {0xFF, JPEG_EOI};

void OnInitSource(j_decompress_ptr) {}

boolean OnFillInput(j_decompress_ptr cinfo) {
  cinfo->src->next_input_byte = kEndMarker;
  cinfo->src->bytes_in_buffer = sizeof kEndMarker;
  return TRUE;
}

void OnSkipInput(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    OnFillInput(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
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

std::uint8_t Multiply(unsigned a, unsigned b) { return static_cast<std::uint8_t>((a * b + 127) / 255); }

// Decodes the rows straight into the raster, or for CMYK through one row of
// libjpeg's own memory, converted to B, G, R.
bool ReadRows(j_decompress_ptr cinfo, std::uint8_t* pixels, std::size_t stride, bool cmyk, bool inverted) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(err->jump)) return false;
  if (!cmyk) {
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
    const JSAMPLE* in = line[0];
    for (JDIMENSION x = 0; x < cinfo->output_width; ++x, in += 4, out += 3) {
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
  return true;
}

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
  bool Create(std::span<const std::uint8_t> bytes) {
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
    source_.base.next_input_byte = bytes.data();
    source_.base.bytes_in_buffer = bytes.size();
    source_.data = bytes.data();
    source_.size = bytes.size();
    cinfo_.src = &source_.base;
    return true;
  }

  j_decompress_ptr get() { return &cinfo_; }
  std::string Message() const { return err_.message[0] != 0 ? err_.message : "cannot be decoded"; }

 private:
  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  SourceManager source_{};
  jpeg_progress_mgr progress_{};
  bool created_ = false;
};

}  // namespace

Bitmap ReadJpeg(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  Decompressor decoder;
  if (!decoder.Create(bytes)) detail::Fail(kFormat, decoder.Message());
  Shape shape{};
  if (!ReadShape(decoder.get(), &shape)) detail::Fail(kFormat, decoder.Message());

  J_COLOR_SPACE output = JCS_EXT_BGR;
  int depth = 24;
  bool cmyk = false;
  switch (shape.space) {
    case JCS_GRAYSCALE:
      output = JCS_GRAYSCALE;
      depth = 8;
      break;
    case JCS_YCbCr:
    case JCS_RGB: break;
    case JCS_CMYK:
    case JCS_YCCK:
      output = JCS_CMYK;
      cmyk = true;
      break;
    default:
      detail::Fail(kFormat, "unsupported colour space of " + std::to_string(shape.components) + " components");
  }
  detail::CheckRaster(kFormat, shape.width, shape.height, depth, limit);
  if (!Start(decoder.get(), output)) detail::Fail(kFormat, decoder.Message());
  j_decompress_ptr cinfo = decoder.get();
  Bitmap out = detail::AllocateRaster(kFormat, cinfo->output_width, cinfo->output_height, depth, limit);
  if (depth == 8) detail::SetGrayPalette(out);
  if (!ReadRows(cinfo, out.Pixels().data(), out.Stride(), cmyk, shape.adobe)) detail::Fail(kFormat, decoder.Message());
  return out;
}

}  // namespace imaging

namespace imaging {
namespace {

// The source: the file read through its descriptor in pieces, with the same
// end marker offered at its end as the memory source offers.
struct FileSourceManager {
  jpeg_source_mgr base;  // first, as above
  int fd;
  JOCTET buffer[1 << 16];
};

boolean OnFillFromFile(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<FileSourceManager*>(cinfo->src);
  for (;;) {
    const ssize_t n = ::read(src->fd, src->buffer, sizeof src->buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return OnFillInput(cinfo);
    src->base.next_input_byte = src->buffer;
    src->base.bytes_in_buffer = static_cast<std::size_t>(n);
    return TRUE;
  }
}

void OnSkipInFile(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  while (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
    count -= static_cast<long>(src->bytes_in_buffer);
    src->bytes_in_buffer = 0;
    OnFillFromFile(cinfo);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

bool CreateFrom(j_decompress_ptr cinfo, ErrorManager* err, jpeg_progress_mgr* progress, FileSourceManager* source) {
  if (setjmp(err->jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = static_cast<long>(kMaxLibraryMemory);
  progress->progress_monitor = OnProgress;
  cinfo->progress = progress;
  source->base.init_source = OnInitSource;
  source->base.fill_input_buffer = OnFillFromFile;
  source->base.skip_input_data = OnSkipInFile;
  source->base.resync_to_restart = jpeg_resync_to_restart;
  source->base.term_source = OnTermSource;
  source->base.next_input_byte = nullptr;
  source->base.bytes_in_buffer = 0;
  cinfo->src = &source->base;
  return true;
}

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
  explicit JpegRowReader(common::InputFile file) : file_(std::move(file)) {
    cinfo_.err = jpeg_std_error(&err_.base);
    err_.base.error_exit = OnErrorExit;
    err_.base.emit_message = OnMessage;
    err_.base.output_message = OnOutputMessage;
    err_.message[0] = 0;
    source_ = std::make_unique<FileSourceManager>();
    source_->fd = file_.Descriptor();
    if (!CreateFrom(&cinfo_, &err_, &progress_, source_.get())) detail::Fail(kFormat, Message());
    created_ = true;
    Shape shape{};
    if (!ReadShape(&cinfo_, &shape)) detail::Fail(kFormat, Message());
    switch (shape.space) {
      case JCS_GRAYSCALE:
        output_ = JCS_GRAYSCALE;
        bitsPerPixel_ = 8;
        break;
      case JCS_YCbCr:
      case JCS_RGB: bitsPerPixel_ = 24; break;
      case JCS_CMYK:
      case JCS_YCCK:
        output_ = JCS_CMYK;
        bitsPerPixel_ = 24;
        cmyk_ = true;
        inverted_ = shape.adobe;
        break;
      default:
        detail::Fail(kFormat, "unsupported colour space of " + std::to_string(shape.components) + " components");
    }
    detail::CheckRaster(kFormat, shape.width, shape.height, bitsPerPixel_, DepthLimit::kOwnDepth);
    width_ = static_cast<int>(shape.width);
    height_ = static_cast<int>(shape.height);
    cropWidth_ = width_;
    if (bitsPerPixel_ == 8) {
      Bitmap gray(1, 1, 8);
      detail::SetGrayPalette(gray);
      palette_ = gray.Palette();
    }
  }

  void CropColumns(int first, int count) override {
    Start();
    if (first <= 0 && count >= width_) return;
    auto left = static_cast<JDIMENSION>(std::max(first - kContext, 0));
    auto width = static_cast<JDIMENSION>(std::min(first + count + kContext, width_)) - left;
    if (!Crop(&cinfo_, &left, &width)) detail::Fail(kFormat, Message());
    cropLeft_ = static_cast<int>(left);
    cropWidth_ = static_cast<int>(cinfo_.output_width);
  }

  void SkipRows(int count) override {
    Start();
    const int decoded = std::min(count, kContext);
    if (count > decoded) {
      if (!Skip(&cinfo_, static_cast<JDIMENSION>(count - decoded))) detail::Fail(kFormat, Message());
      nextRow_ += count - decoded;
    }
    std::vector<std::uint8_t> row(RowBytes());
    for (int k = 0; k < decoded; ++k) ReadRow(row.data());
  }

  // Several scanlines a call, straight into the band, as the whole decode
  // reads them: libjpeg then needs no spare row for its smoothing.
  void ReadRows(std::uint8_t* out, std::size_t stride, int count) override {
    if (cmyk_) return RowReader::ReadRows(out, stride, count);
    Start();
    if (count > height_ - nextRow_) detail::Fail(kFormat, "no rows beyond the last");
    JSAMPROW rows[kRowsPerRead];
    while (count > 0) {
      const int n = std::min(count, kRowsPerRead);
      for (int k = 0; k < n; ++k) rows[k] = out + stride * static_cast<std::size_t>(k);
      const JDIMENSION got = ReadLines(&cinfo_, rows, static_cast<JDIMENSION>(n));
      if (got == 0) detail::Fail(kFormat, Message());
      nextRow_ += static_cast<int>(got);
      out += stride * got;
      count -= static_cast<int>(got);
    }
  }

  void ReadRow(std::uint8_t* out) override {
    Start();
    if (nextRow_ >= height_) detail::Fail(kFormat, "no rows beyond the last");
    if (!cmyk_) {
      if (!ReadLine(&cinfo_, out)) detail::Fail(kFormat, Message());
    } else {
      line_.resize(static_cast<std::size_t>(cropWidth_) * 4);
      if (!ReadLine(&cinfo_, line_.data())) detail::Fail(kFormat, Message());
      const JSAMPLE* in = line_.data();
      for (int x = 0; x < cropWidth_; ++x, in += 4, out += 3) {
        const unsigned c = inverted_ ? in[0] : 255u - in[0];
        const unsigned m = inverted_ ? in[1] : 255u - in[1];
        const unsigned y = inverted_ ? in[2] : 255u - in[2];
        const unsigned k = inverted_ ? in[3] : 255u - in[3];
        out[0] = Multiply(y, k);
        out[1] = Multiply(m, k);
        out[2] = Multiply(c, k);
      }
    }
    ++nextRow_;
  }

 private:
  std::size_t RowBytes() const { return static_cast<std::size_t>(cropWidth_) * (bitsPerPixel_ / 8); }
  void Start() {
    if (started_) return;
    if (!imaging::Start(&cinfo_, output_)) detail::Fail(kFormat, Message());
    if (static_cast<int>(cinfo_.output_width) != width_ || static_cast<int>(cinfo_.output_height) != height_) {
      detail::Fail(kFormat, "unexpected output size");
    }
    started_ = true;
  }
  std::string Message() const { return err_.message[0] != 0 ? err_.message : "cannot be decoded"; }

  common::InputFile file_;
  jpeg_decompress_struct cinfo_{};
  ErrorManager err_{};
  std::unique_ptr<FileSourceManager> source_;
  jpeg_progress_mgr progress_{};
  J_COLOR_SPACE output_ = JCS_EXT_BGR;
  bool cmyk_ = false;
  bool inverted_ = false;
  bool created_ = false;
  // A member, so that libjpeg's memory goes also when the constructor
  // throws on a header it refuses.
  struct Destroyer {
    jpeg_decompress_struct* cinfo;
    const bool* created;
    ~Destroyer() {
      if (*created) jpeg_destroy_decompress(cinfo);
    }
  } destroyer_{&cinfo_, &created_};
  bool started_ = false;
  std::vector<JSAMPLE> line_;
};

}  // namespace

std::unique_ptr<RowReader> OpenJpegRows(common::InputFile file) { return std::make_unique<JpegRowReader>(std::move(file)); }

}  // namespace imaging
