#pragma once
// The CRC-32 of zip, gzip and PNG (reflected, polynomial 0xEDB88320), the
// same value zlib's crc32 gives, several times faster on processors that
// multiply without carries.

#include <cstddef>
#include <cstdint>

namespace imaging {

// The CRC of `size` more bytes after those that gave `crc`; 0 before the
// first byte.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace imaging
