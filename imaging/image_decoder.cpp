#include "imaging/image_decoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "imaging/bmp_reader.h"
#include "imaging/eps_reader.h"
#include "imaging/gif_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"

namespace imaging {
namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> magic) {
  return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
}

bool StartsWithText(std::span<const std::uint8_t> head, std::string_view text) {
  return head.size() >= text.size() && std::equal(text.begin(), text.end(), head.begin(), [](char c, std::uint8_t b) {
           return static_cast<std::uint8_t>(c) == b;
         });
}

// Closes the descriptor on every path out of DecodeFile.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void FailFile(const std::filesystem::path& path, const std::string& what) {
  throw DecodeError("cannot read image file \"" + path.string() + "\": " + what);
}

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Opens an image file for reading and checks that it is a regular file of a
// size the decoder takes; returns its size.
std::uint64_t OpenImageFile(const std::filesystem::path& path, FileDescriptor& fd) {
  // Non-blocking, so that a FIFO given as an image does not hang the open;
  // it is refused below as not a regular file.
  fd = FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) FailFile(path, ErrnoText(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) FailFile(path, ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) FailFile(path, "not a regular file");
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) FailFile(path, "the file is too large");
  return static_cast<std::uint64_t>(st.st_size);
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, const FileDescriptor& fd,
                                        std::uint64_t size) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FailFile(path, ErrnoText(errno));
    }
    if (n == 0) break;  // the file shrank while it was read: decode what is there
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

ImageFormat DetectImageFormat(std::span<const std::uint8_t> head) {
  if (StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
  if (StartsWith(head, {0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
  if (StartsWithText(head, "GIF87a") || StartsWithText(head, "GIF89a")) return ImageFormat::Gif;
  // Classic and BigTIFF, both byte orders.
  if (StartsWith(head, {'I', 'I', 42, 0}) || StartsWith(head, {'M', 'M', 0, 42}) ||
      StartsWith(head, {'I', 'I', 43, 0}) || StartsWith(head, {'M', 'M', 0, 43})) {
    return ImageFormat::Tiff;
  }
  // The binary (DOS) EPS header, and a plain PostScript EPS, which is
  // recognised so that it can be refused with a clear message.
  if (StartsWith(head, {0xC5, 0xD0, 0xD3, 0xC6}) || StartsWithText(head, "%!PS-Adobe-")) return ImageFormat::Eps;
  if (StartsWithText(head, "BM")) return ImageFormat::Bmp;
  return ImageFormat::Unknown;
}

ImageDecoder::ImageDecoder() = default;

const ImageDecoder& ImageDecoder::Shared() {
  static const ImageDecoder decoder;
  return decoder;
}

Bitmap ImageDecoder::DecodeFile(const std::filesystem::path& path) const {
  FileDescriptor fd;
  const std::uint64_t size = OpenImageFile(path, fd);
  try {
    // A PNG, the usual form of a large source image, is decoded straight
    // from the file, so that its bytes and its raster are never in memory
    // together; the other formats are read whole first.
    std::uint8_t head[8] = {};
    const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
    if (got == static_cast<ssize_t>(sizeof head) && DetectImageFormat(head) == ImageFormat::Png) {
      return ReadPngFile(fd.get(), size, DepthLimit::OwnDepth);
    }
    return Decode(ReadWholeFile(path, fd, size));
  } catch (const DecodeError& e) {
    throw DecodeError("image file \"" + path.string() + "\": " + e.what());
  }
}

Bitmap ImageDecoder::Decode(std::span<const std::uint8_t> bytes) const { return DecodeAs(bytes, DepthLimit::OwnDepth); }

Bitmap ImageDecoder::DecodeAt8Bits(std::span<const std::uint8_t> bytes) const {
  return ConvertTo8Bits(DecodeAs(bytes, DepthLimit::AtMost8Bits));
}

Bitmap ImageDecoder::DecodeAs(std::span<const std::uint8_t> bytes, DepthLimit limit) const {
  switch (DetectImageFormat(bytes)) {
    case ImageFormat::Bmp: return ReadBmp(bytes, limit);
    case ImageFormat::Png: return ReadPng(bytes, limit);
    case ImageFormat::Jpeg: return ReadJpeg(bytes, limit);
    case ImageFormat::Tiff: return ReadTiff(bytes, limit);
    case ImageFormat::Gif: return ReadGif(bytes, limit);
    case ImageFormat::Eps: return ReadEps(bytes, limit);
    case ImageFormat::Unknown: break;
  }
  throw DecodeError(bytes.empty() ? "the image is empty" : "not an image format that can be read");
}

Bitmap ConvertTo8Bits(Bitmap bitmap) {
  const int bits = bitmap.BitsPerPixel();
  if (bits != 1 && bits != 4) return bitmap;
  Bitmap out(bitmap.Width(), bitmap.Height(), 8);
  std::copy(bitmap.Palette().begin(), bitmap.Palette().end(), out.Palette().begin());
  const auto width = static_cast<std::size_t>(bitmap.Width());
  for (int y = 0; y < bitmap.Height(); ++y) {
    const std::uint8_t* src = bitmap.Row(y);
    std::uint8_t* dst = out.Row(y);
    if (bits == 4) {
      for (std::size_t x = 0; x < width; ++x) dst[x] = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    } else {
      for (std::size_t x = 0; x < width; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
    }
  }
  return out;
}

}  // namespace imaging
