#include "mapdata/palm_database.h"

#include <algorithm>
#include <stdexcept>

#include "mapdata/byte_io.h"

namespace mapdata {

std::string PalmDatabaseName(int layer) {
  if (layer < kFirstLayer || layer > kLastLayer) {
    throw std::invalid_argument("Palm database: layer " + std::to_string(layer) + " is not 1 to 4");
  }
  return "map" + std::to_string(layer);
}

std::vector<std::uint8_t> EncodePalmDatabaseHead(int layer, const MapHeader& header, std::uint32_t tileCount,
                                                 std::uint32_t recordSize) {
  const std::string name = PalmDatabaseName(layer);
  if (tileCount > kPdbMaxRecords) throw std::invalid_argument("Palm database: more than 65535 records");
  if (recordSize > kPdbMaxRecordSize) throw std::invalid_argument("Palm database: record of 65536 bytes or more");
  if (tileCount > 0 && PalmRecordOffset(tileCount - 1, tileCount, recordSize) > 0xFFFFFFFFu) {
    throw std::invalid_argument("Palm database: record offsets beyond 4 GiB");
  }

  std::vector<std::uint8_t> bytes(kPdbFixedSize + std::size_t{kPdbRecordEntrySize} * tileCount, 0);
  ByteWriter out(bytes);
  namespace at = pdb_offset;
  out.PutBytes(at::kName, name);                      // database name, zero-filled
  out.PutU16BE(at::kAttributes, kPdbAttributeBackup);  // attributes
  out.PutU16BE(at::kVersion, kPdbVersion);             // version
  out.PutU32BE(at::kCreationDate, 0);                  // creation date
  out.PutU32BE(at::kModificationDate, 0);              // modification date
  out.PutU32BE(at::kBackupDate, 0);                    // last backup date
  out.PutU32BE(at::kModificationNumber, 0);            // modification number
  out.PutU32BE(at::kAppInfo, PalmAppInfoOffset(tileCount));  // application-info block
  out.PutU32BE(at::kSortInfo, 0);                      // no sort-info block
  out.PutBytes(at::kType, "data");                     // type
  out.PutBytes(at::kCreator, "orv2");                  // creator
  out.PutU32BE(at::kUniqueIdSeed, 0);                  // unique ID seed
  out.PutU32BE(at::kNextRecordList, 0);                // next record list
  out.PutU16BE(at::kRecordCount, static_cast<std::uint16_t>(tileCount));  // number of records

  for (std::uint32_t i = 0; i < tileCount; ++i) {
    const std::size_t entry = kPdbHeaderSize + std::size_t{kPdbRecordEntrySize} * i;
    out.PutU32BE(entry, static_cast<std::uint32_t>(PalmRecordOffset(i, tileCount, recordSize)));  // record offset
    out.PutU8(entry + 4, kPdbRecordAttributeDirty);  // attributes, category 0; unique ID stays 0
  }

  const MapHeaderBlock block = EncodeMapHeader(header);
  std::copy(block.begin(), block.end(), bytes.begin() + PalmAppInfoOffset(tileCount));
  return bytes;
}

}  // namespace mapdata
