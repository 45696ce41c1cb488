/*
 * Reads the TIFF preview that a binary EPS file carries, leaving its PostScript and metafile parts
 * untouched. Both the size query and the decode take the preview's offset and length from the
 * fixed header, cut that span out of the file and pass it to the TIFF reader. They differ in how
 * they fail: the size query answers with nothing, while the decode throws a DecodeError that says
 * what was wrong.
 */
#include "imaging/eps_reader.h"

#include <string>

#include "imaging/eps_layout.h"
#include "imaging/format_reader.h"
#include "imaging/tiff_reader.h"
#include "mapdata/byte_io.h"

namespace imaging {
namespace {

constexpr const char* kFormat = "EPS";

}  // namespace

// ---- sniffing and size ------------------------------------------------------

bool IsEps(std::span<const std::uint8_t> head) {
  return detail::StartsWith(head, eps::kSignature) || detail::StartsWith(head, eps::kPostScriptStart);
}

std::optional<ImageSize> PeekEpsSize(std::span<const std::uint8_t> bytes) {
  // The TIFF preview of a binary EPS; plain PostScript has no raster.
  const mapdata::ByteReader in(bytes);
  const std::optional<std::uint32_t> offset = in.U32LE(eps::kTiffOffset);
  const std::optional<std::uint32_t> length = in.U32LE(eps::kTiffLength);
  // An empty optional compares unequal to the magic, so input shorter than four bytes leaves here
  // too.
  if (in.U32LE(0) != eps::kMagic || !offset || !length || *offset == 0 || *length == 0) return std::nullopt;
  const std::optional<std::span<const std::uint8_t>> preview = in.Bytes(*offset, *length);
  if (!preview) return std::nullopt;
  return PeekTiffSize(*preview);
}

// ---- the whole decode -------------------------------------------------------

Bitmap ReadEps(std::span<const std::uint8_t> bytes, DepthLimit limit) {
  const mapdata::ByteReader in(bytes);
  if (in.U32LE(0) != eps::kMagic) detail::Fail(kFormat, "a PostScript file without a binary header has no TIFF preview");
  // Tested after the magic, so that a cut-off binary header gets its own message.
  if (!in.Has(0, eps::kHeaderSize)) detail::Fail(kFormat, "the file ends inside its header");
  // Both fields end by byte 28, inside the 30 just checked, so the optionals hold values.
  const std::uint32_t offset = *in.U32LE(eps::kTiffOffset);
  const std::uint32_t length = *in.U32LE(eps::kTiffLength);
  if (offset == 0 || length == 0) detail::Fail(kFormat, "the file has no TIFF preview");
  if (offset < eps::kHeaderSize || !in.Has(offset, length)) {
    detail::Fail(kFormat, "the TIFF preview (" + std::to_string(length) + " bytes at " + std::to_string(offset) +
                              ") lies outside the file");
  }
  try {
    // The range check above ensures that Bytes has a span to give.
    return ReadTiff(*in.Bytes(offset, length), limit);
  } catch (const DecodeError& e) {
    detail::Fail(kFormat, std::string("the TIFF preview: ") + e.what());
  }
}

}  // namespace imaging
