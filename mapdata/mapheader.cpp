#include "mapdata/mapheader.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "mapdata/byte_io.h"
#include "mapdata/decimal_text.h"

namespace mapdata {
namespace {

void PutCoordinate(ByteWriter& out, std::size_t at, double value) {
  const std::string text = FormatCoordinate(value);
  if (!std::isfinite(value) || text.size() >= kCoordinateFieldSize) {
    throw std::invalid_argument("map header: coordinate " + text + " does not fit its field");
  }
  out.PutBytes(at, text);
}

double GetCoordinate(std::span<const std::uint8_t> block, std::size_t at) {
  // The field need not end in a zero byte; parse a terminated copy of it.
  char field[kCoordinateFieldSize + 1] = {};
  for (std::size_t k = 0; k < kCoordinateFieldSize; ++k) field[k] = static_cast<char>(block[at + k]);
  return ParseCoordinate(std::string_view(field, kCoordinateFieldSize));
}

}  // namespace

std::string FormatCoordinate(double value) {
  // std::to_chars is locale-independent and, with a precision, prints exactly
  // what printf("%.12lf") prints in the C locale.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 12);
  if (result.ec != std::errc()) throw std::invalid_argument("map header: coordinate cannot be printed");
  return std::string(buffer, result.ptr);
}

double ParseCoordinate(std::string_view text) {
  // Stop at the first zero byte, where the field's text ends.
  const std::string_view number = text.substr(0, text.find('\0'));
  if (const std::optional<double> value = ScanLeadingDecimal(number)) return *value;
  // Nothing: either no number at all, or decimal digits too large for a
  // double. The second gives the infinity strtod gives, so that a damaged
  // field is refused by whoever needs a place on the earth, not moved to 0.
  std::size_t i = 0;
  while (i < number.size() && (number[i] == ' ' || (number[i] >= '\t' && number[i] <= '\r'))) ++i;
  const bool negative = i < number.size() && number[i] == '-';
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
  const auto digit = [&](std::size_t k) { return k < number.size() && number[k] >= '0' && number[k] <= '9'; };
  if (digit(i) || (i < number.size() && number[i] == '.' && digit(i + 1))) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  return 0.0;
}

MapHeaderBlock EncodeMapHeader(const MapHeader& header) {
  MapHeaderBlock block{};
  ByteWriter out(block);
  namespace at = header_offset;
  out.PutBytes(at::kMagic, std::string_view(reinterpret_cast<const char*>(kMapHeaderMagic.data()), kMapHeaderMagic.size()));
  out.PutU32BE(at::kTileRecordSize, header.tileRecordSize);
  if (header.title.size() + 1 <= kTitleFieldSize) out.PutBytes(at::kTitle, header.title);
  PutCoordinate(out, at::kNorth, header.north);
  PutCoordinate(out, at::kWest, header.west);
  PutCoordinate(out, at::kSouth, header.south);
  PutCoordinate(out, at::kEast, header.east);
  out.PutU8(at::kTilesAcross, header.tilesAcross);
  out.PutU8(at::kTilesDown, header.tilesDown);
  out.PutU8(at::kTileWidth, header.tileWidth);
  out.PutU8(at::kTileHeight, header.tileHeight);
  out.PutU8(at::kDepth, header.depth);
  out.PutU8(at::kLayer, header.layer);
  return block;
}

std::optional<MapHeader> DecodeMapHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < kMapHeaderBytesNeeded) return std::nullopt;
  for (std::size_t k = 0; k < kMapHeaderMagic.size(); ++k) {
    if (bytes[header_offset::kMagic + k] != kMapHeaderMagic[k]) return std::nullopt;
  }
  const ByteReader in(bytes);
  namespace at = header_offset;
  MapHeader header;
  header.tileRecordSize = *in.U32BE(at::kTileRecordSize);
  header.north = GetCoordinate(bytes, at::kNorth);
  header.west = GetCoordinate(bytes, at::kWest);
  header.south = GetCoordinate(bytes, at::kSouth);
  header.east = GetCoordinate(bytes, at::kEast);
  header.tilesAcross = *in.U8(at::kTilesAcross);
  header.tilesDown = *in.U8(at::kTilesDown);
  header.tileWidth = *in.U8(at::kTileWidth);
  header.tileHeight = *in.U8(at::kTileHeight);
  header.depth = *in.U8(at::kDepth);
  header.layer = *in.U8(at::kLayer);
  return header;
}

TilePosition TileIndexToPosition(std::uint32_t index, std::uint32_t tilesAcross) {
  if (tilesAcross == 0) throw std::invalid_argument("tile position: no tiles across");
  return {index % tilesAcross, index / tilesAcross};
}

std::uint32_t TilePositionToIndex(TilePosition position, std::uint32_t tilesAcross) {
  return position.row * tilesAcross + position.column;
}

}  // namespace mapdata
