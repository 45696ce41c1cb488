#include "imaging/eps_reader.h"

#include <string>

#include "imaging/format_reader.h"
#include "imaging/tiff_reader.h"
#include "mapdata/byte_io.h"

namespace imaging {
namespace {

constexpr const char* kFormat = "EPS";

// The binary header of a DOS EPS file: magic, then offset and length of the
// PostScript, the Windows metafile and the TIFF preview, then a checksum.
constexpr std::uint32_t kMagic = 0xC6D3D0C5;  // C5 D0 D3 C6, little-endian
constexpr std::size_t kHeaderSize = 30;
constexpr std::size_t kOffTiffOffset = 20;
constexpr std::size_t kOffTiffLength = 24;

}  // namespace

Bitmap ReadEps(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  const mapdata::ByteReader in(bytes);
  if (in.U32LE(0) != kMagic) detail::Fail(kFormat, "a PostScript file without a binary header has no TIFF preview");
  if (!in.Has(0, kHeaderSize)) detail::Fail(kFormat, "the file ends inside its header");
  const std::uint32_t offset = *in.U32LE(kOffTiffOffset);
  const std::uint32_t length = *in.U32LE(kOffTiffLength);
  if (offset == 0 || length == 0) detail::Fail(kFormat, "the file has no TIFF preview");
  if (offset < kHeaderSize || !in.Has(offset, length)) {
    detail::Fail(kFormat, "the TIFF preview (" + std::to_string(length) + " bytes at " + std::to_string(offset) +
                              ") lies outside the file");
  }
  try {
    return ReadTiff(*in.Bytes(offset, length), limit);
  } catch (const DecodeError& e) {
    detail::Fail(kFormat, std::string("the TIFF preview: ") + e.what());
  }
}

}  // namespace imaging
