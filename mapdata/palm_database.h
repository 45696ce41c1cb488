#pragma once
// The Palm map database map1.pdb … map4.pdb: a 78-byte database header, a
// record list of 8 bytes per tile, the map header block as the application-info
// block, then one record per tile. The database head (the 78-byte header and
// the record list) is the standard Palm OS layout, so its reader also serves
// other databases, such as the handheld's track log.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/input_file.h"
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

// Inside one 8-byte entry of the record list.
namespace pdb_record_entry {
inline constexpr std::size_t kDataOffset = 0;
inline constexpr std::size_t kAttributes = 4;
inline constexpr std::size_t kUniqueId = 5;
inline constexpr std::size_t kUniqueIdSize = 3;
}  // namespace pdb_record_entry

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
inline std::uint64_t PalmDatabaseFileSize(std::uint64_t tileCount, std::uint32_t recordSize) {
  return kPdbFixedSize + tileCount * (std::uint64_t{recordSize} + kPdbRecordEntrySize);
}

// The bytes in front of the first record: database header, record list and
// application-info block, 334 + 8n bytes. Throws std::invalid_argument for a
// layer outside 1 to 4, more than 65535 records, a record of 65536 bytes or
// more, or a file whose record offsets do not fit 32 bits.
std::vector<std::uint8_t> EncodePalmDatabaseHead(int layer, const MapHeader& header, std::uint32_t tileCount,
                                                 std::uint32_t recordSize);

// The 78-byte database header as stored, every field taken as it is.
struct PalmDatabaseHead {
  // The name field up to its first zero byte (all 32 bytes when it has none),
  // so that comparing it with a name compares C strings.
  std::string name;
  std::uint16_t attributes = 0;
  std::uint16_t version = 0;
  std::uint32_t creationDate = 0;
  std::uint32_t modificationDate = 0;
  std::uint32_t backupDate = 0;
  std::uint32_t modificationNumber = 0;
  std::uint32_t appInfoOffset = 0;
  std::uint32_t sortInfoOffset = 0;
  std::array<std::uint8_t, 4> type{};
  std::array<std::uint8_t, 4> creator{};
  std::uint32_t uniqueIdSeed = 0;
  std::uint32_t nextRecordList = 0;
  std::uint16_t recordCount = 0;

  std::string TypeText() const { return std::string(type.begin(), type.end()); }
  std::string CreatorText() const { return std::string(creator.begin(), creator.end()); }
  // Bytes of the record list that follows the header.
  std::uint64_t RecordListSize() const { return std::uint64_t{kPdbRecordEntrySize} * recordCount; }
};

// Decodes the first 78 bytes; nothing when fewer are given. Nothing else is
// checked: offsets and counts are the file's claims until a caller has held
// them against the file's size.
std::optional<PalmDatabaseHead> DecodePalmDatabaseHead(std::span<const std::uint8_t> bytes);

// The data offsets of the record list that follows the 78-byte header, one
// per record the head counts, in list order; nothing when the file is too
// short to hold the whole list, which is checked against the file's size
// before anything is read or allocated for it. The offsets are the file's
// claims: a reader holds each against the file's size before it reads there.
std::optional<std::vector<std::uint32_t>> ReadPalmRecordOffsets(const common::InputFile& file,
                                                                const PalmDatabaseHead& head);
// The same from the bytes of a whole file in memory.
std::optional<std::vector<std::uint32_t>> DecodePalmRecordOffsets(std::span<const std::uint8_t> file,
                                                                  const PalmDatabaseHead& head);

// Where a map database's header block starts, provided the bytes a reader
// needs of it lie inside a file of fileSize bytes; nothing otherwise, so that
// an offset beyond the file is refused before anything is read or allocated
// for it.
std::optional<std::uint64_t> PalmMapHeaderOffset(const PalmDatabaseHead& head, std::uint64_t fileSize);

}  // namespace mapdata
