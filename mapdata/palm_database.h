#pragma once
// The Palm map database map1.pdb … map4.pdb: a 78-byte database header, a
// record list of 8 bytes per tile, the map header block as the application-info
// block, then one record per tile.

#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/mapheader.h"

namespace mapdata {

inline constexpr std::uint32_t kPdbHeaderSize = 78;
inline constexpr std::uint32_t kPdbRecordEntrySize = 8;
// The database header plus the application-info block.
inline constexpr std::uint32_t kPdbFixedSize = kPdbHeaderSize + kMapHeaderSize;  // 334
inline constexpr std::uint32_t kPdbMaxRecords = 0xFFFF;     // a 16-bit count
inline constexpr std::uint32_t kPdbMaxRecordSize = 0xFFFF;  // Palm OS record limit
inline constexpr int kFirstLayer = 1;
inline constexpr int kLastLayer = 4;

namespace pdb_offset {
inline constexpr std::size_t kName = 0;
inline constexpr std::size_t kNameSize = 32;
inline constexpr std::size_t kAttributes = 32;
inline constexpr std::size_t kVersion = 34;
inline constexpr std::size_t kCreationDate = 36;
inline constexpr std::size_t kModificationDate = 40;
inline constexpr std::size_t kBackupDate = 44;
inline constexpr std::size_t kModificationNumber = 48;
inline constexpr std::size_t kAppInfo = 52;
inline constexpr std::size_t kSortInfo = 56;
inline constexpr std::size_t kType = 60;
inline constexpr std::size_t kCreator = 64;
inline constexpr std::size_t kUniqueIdSeed = 68;
inline constexpr std::size_t kNextRecordList = 72;
inline constexpr std::size_t kRecordCount = 76;
}  // namespace pdb_offset

inline constexpr std::uint16_t kPdbAttributeBackup = 0x0008;
inline constexpr std::uint16_t kPdbVersion = 1;
inline constexpr std::uint8_t kPdbRecordAttributeDirty = 0x40;

// "map1" … "map4". Throws std::invalid_argument for any other layer.
std::string PalmDatabaseName(int layer);

inline std::uint32_t PalmAppInfoOffset(std::uint32_t tileCount) {
  return kPdbHeaderSize + kPdbRecordEntrySize * tileCount;
}
inline std::uint64_t PalmRecordOffset(std::uint32_t index, std::uint32_t tileCount, std::uint32_t recordSize) {
  return kPdbFixedSize + std::uint64_t{kPdbRecordEntrySize} * tileCount + std::uint64_t{index} * recordSize;
}
inline std::uint64_t PalmDatabaseFileSize(std::uint32_t tileCount, std::uint32_t recordSize) {
  return kPdbFixedSize + std::uint64_t{tileCount} * (std::uint64_t{recordSize} + kPdbRecordEntrySize);
}

// The bytes in front of the first record: database header, record list and
// application-info block, 334 + 8n bytes. Throws std::invalid_argument for a
// layer outside 1 to 4, more than 65535 records, a record of 65536 bytes or
// more, or a file whose record offsets do not fit 32 bits.
std::vector<std::uint8_t> EncodePalmDatabaseHead(int layer, const MapHeader& header, std::uint32_t tileCount,
                                                 std::uint32_t recordSize);

}  // namespace mapdata
