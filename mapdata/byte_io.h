#pragma once
// Small helpers for reading and writing the fixed-width numbers of the map
// files. Reads go through a bounds-checked view so that no field can be taken
// from beyond the bytes that were actually read from a file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mapdata {

// Writes into a buffer at explicit offsets; the buffer is sized by the caller
// and every write is checked against it.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> out) : out_(out) {}

  void PutU8(std::size_t at, std::uint8_t v) { Check(at, 1); out_[at] = v; }
  void PutU16BE(std::size_t at, std::uint16_t v) {
    Check(at, 2);
    out_[at] = static_cast<std::uint8_t>(v >> 8);
    out_[at + 1] = static_cast<std::uint8_t>(v);
  }
  void PutU32BE(std::size_t at, std::uint32_t v) {
    Check(at, 4);
    for (int k = 0; k < 4; ++k) out_[at + k] = static_cast<std::uint8_t>(v >> (24 - 8 * k));
  }
  void PutU16LE(std::size_t at, std::uint16_t v) {
    Check(at, 2);
    out_[at] = static_cast<std::uint8_t>(v);
    out_[at + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  void PutU32LE(std::size_t at, std::uint32_t v) {
    Check(at, 4);
    for (int k = 0; k < 4; ++k) out_[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  void PutBytes(std::size_t at, std::string_view bytes) {
    Check(at, bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k) out_[at + k] = static_cast<std::uint8_t>(bytes[k]);
  }

 private:
  void Check(std::size_t at, std::size_t n) const {
    if (at > out_.size() || n > out_.size() - at) throw std::out_of_range("ByteWriter: field beyond the buffer");
  }
  std::span<std::uint8_t> out_;
};

// The order of a number's bytes, for a format whose files say which they use
// (TIFF's "II" and "MM").
enum class ByteOrder { kLittleEndian, kBigEndian };

// Reads fixed-width numbers from a byte span; every accessor returns nothing
// when the field lies (partly) outside the span.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}

  std::size_t size() const { return in_.size(); }
  bool Has(std::size_t at, std::size_t n) const { return at <= in_.size() && n <= in_.size() - at; }

  std::optional<std::uint8_t> U8(std::size_t at) const {
    if (!Has(at, 1)) return std::nullopt;
    return in_[at];
  }
  std::optional<std::uint16_t> U16BE(std::size_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>((in_[at] << 8) | in_[at + 1]);
  }
  std::optional<std::uint32_t> U32BE(std::size_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    return (std::uint32_t{in_[at]} << 24) | (std::uint32_t{in_[at + 1]} << 16) |
           (std::uint32_t{in_[at + 2]} << 8) | std::uint32_t{in_[at + 3]};
  }
  std::optional<std::uint16_t> U16LE(std::size_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(in_[at] | (in_[at + 1] << 8));
  }
  std::optional<std::uint32_t> U32LE(std::size_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    return std::uint32_t{in_[at]} | (std::uint32_t{in_[at + 1]} << 8) |
           (std::uint32_t{in_[at + 2]} << 16) | (std::uint32_t{in_[at + 3]} << 24);
  }
  std::optional<std::int32_t> I32LE(std::size_t at) const {
    auto v = U32LE(at);
    if (!v) return std::nullopt;
    return static_cast<std::int32_t>(*v);
  }
  // An unsigned number of 1 to 8 bytes in the given order.
  std::optional<std::uint64_t> Unsigned(std::size_t at, std::size_t width, ByteOrder order) const {
    if (width < 1 || width > 8 || !Has(at, width)) return std::nullopt;
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < width; ++k) {
      v = (v << 8) | in_[order == ByteOrder::kBigEndian ? at + k : at + width - 1 - k];
    }
    return v;
  }
  std::optional<std::span<const std::uint8_t>> Bytes(std::size_t at, std::size_t n) const {
    if (!Has(at, n)) return std::nullopt;
    return in_.subspan(at, n);
  }

 private:
  std::span<const std::uint8_t> in_;
};

}  // namespace mapdata
