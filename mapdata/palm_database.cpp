/*
 * Builds and parses the part of a Palm map database that lies in front of its tile records.
 * Encoding checks the limits, then fills one zeroed buffer with the database header, the record
 * list and the map header block; the record data itself is left to the caller. Decoding goes in
 * steps: the fixed header first, then the record offsets or the map header's position, both worked
 * out from the decoded head and the real file size. Unfit arguments throw when encoding, while
 * input that is too short gives an empty optional when decoding.
 */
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

// The tile counts and record size inside header are not compared with tileCount and recordSize, so
// the caller must keep them in step.
std::vector<std::uint8_t> EncodePalmDatabaseHead(int layer, const MapHeader& header, std::uint32_t tileCount,
                                                 std::uint32_t recordSize) {
  const std::string name = PalmDatabaseName(layer);
  if (tileCount > kPdbMaxRecords) throw std::invalid_argument("Palm database: more than 65535 records");
  if (recordSize > kPdbMaxRecordSize) throw std::invalid_argument("Palm database: record of 65536 bytes or more");
  // The last record has the greatest offset, so testing it covers the whole list; the tileCount >
  // 0 test keeps tileCount - 1 from wrapping. Both earlier limits can hold and this one still
  // fail: 65535 records of 65535 bytes put the last one at 334 + 524280 + 65534 * 65535 =
  // 4295295304, above 4294967295.
  if (tileCount > 0 && PalmRecordOffset(tileCount - 1, tileCount, recordSize) > 0xFFFFFFFFu) {
    throw std::invalid_argument("Palm database: record offsets beyond 4 GiB");
  }

  // Zero-filling matters: the rest of the name field and the unique IDs are never written below.
  // Ten tiles give 334 + 80 = 414 bytes.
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
  // The block sits directly behind the record list: with ten tiles at 78 + 80 = 158, ending at
  // 414, where record 0 starts.
  out.PutU32BE(at::kAppInfo, PalmAppInfoOffset(tileCount));  // application-info block
  out.PutU32BE(at::kSortInfo, 0);                      // no sort-info block
  out.PutBytes(at::kType, "data");                     // type
  out.PutBytes(at::kCreator, "orv2");                  // creator
  out.PutU32BE(at::kUniqueIdSeed, 0);                  // unique ID seed
  out.PutU32BE(at::kNextRecordList, 0);                // next record list
  out.PutU16BE(at::kRecordCount, static_cast<std::uint16_t>(tileCount));  // number of records

  for (std::uint32_t i = 0; i < tileCount; ++i) {
    const std::size_t entry = kPdbHeaderSize + std::size_t{kPdbRecordEntrySize} * i;
    // The narrowing loses nothing, because the greatest offset was checked above.
    out.PutU32BE(entry + pdb_record_entry::kDataOffset,
                 static_cast<std::uint32_t>(PalmRecordOffset(i, tileCount, recordSize)));  // record offset
    out.PutU8(entry + pdb_record_entry::kAttributes, kPdbRecordAttributeDirty);  // attributes, category 0
    // unique ID stays 0
  }

  // This throws std::invalid_argument for a coordinate that cannot be stored, in which case no
  // bytes are returned.
  const MapHeaderBlock block = EncodeMapHeader(header);
  std::copy(block.begin(), block.end(), bytes.begin() + PalmAppInfoOffset(tileCount));
  return bytes;
}

std::optional<PalmDatabaseHead> DecodePalmDatabaseHead(std::span<const std::uint8_t> bytes) {
  const ByteReader in(bytes);
  // This one check covers every dereference below, as the last field, the record count, ends at
  // byte 76 + 2 = 78.
  if (!in.Has(0, kPdbHeaderSize)) return std::nullopt;
  namespace at = pdb_offset;
  PalmDatabaseHead h;
  const auto nameField = *in.Bytes(at::kName, at::kNameSize);
  const auto nameEnd = std::find(nameField.begin(), nameField.end(), std::uint8_t{0});
  h.name.assign(nameField.begin(), nameEnd);                  // database name
  h.attributes = *in.U16BE(at::kAttributes);                  // attributes
  h.version = *in.U16BE(at::kVersion);                        // version
  h.creationDate = *in.U32BE(at::kCreationDate);              // creation date
  h.modificationDate = *in.U32BE(at::kModificationDate);      // modification date
  h.backupDate = *in.U32BE(at::kBackupDate);                  // last backup date
  h.modificationNumber = *in.U32BE(at::kModificationNumber);  // modification number
  h.appInfoOffset = *in.U32BE(at::kAppInfo);                  // application-info block
  h.sortInfoOffset = *in.U32BE(at::kSortInfo);                // sort-info block
  const auto type = *in.Bytes(at::kType, h.type.size());
  std::copy(type.begin(), type.end(), h.type.begin());        // type
  const auto creator = *in.Bytes(at::kCreator, h.creator.size());
  std::copy(creator.begin(), creator.end(), h.creator.begin());  // creator
  h.uniqueIdSeed = *in.U32BE(at::kUniqueIdSeed);              // unique ID seed
  h.nextRecordList = *in.U32BE(at::kNextRecordList);          // next record list
  h.recordCount = *in.U16BE(at::kRecordCount);                // number of records
  return h;
}

namespace {

// The first comparison must come before the subtraction, which would otherwise wrap for a file
// shorter than the header. Ten records need 80 bytes, so a file of 158 bytes passes and one of 157
// does not.
bool RecordListFits(const PalmDatabaseHead& head, std::uint64_t fileSize) {
  return fileSize >= kPdbHeaderSize && head.RecordListSize() <= fileSize - kPdbHeaderSize;
}

// The list must hold count entries of 8 bytes, which both callers establish with RecordListFits.
// Attributes and unique IDs are skipped. A count of 0 gives an empty vector, which callers can
// tell from the empty optional of a list that does not fit.
std::vector<std::uint32_t> DecodeRecordList(std::span<const std::uint8_t> list, std::uint16_t count) {
  const ByteReader in(list);
  std::vector<std::uint32_t> offsets(count);
  for (std::size_t i = 0; i < count; ++i) {
    offsets[i] = *in.U32BE(i * kPdbRecordEntrySize + pdb_record_entry::kDataOffset);  // record data offset
  }
  return offsets;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> ReadPalmRecordOffsets(const common::InputFile& file,
                                                                const PalmDatabaseHead& head) {
  if (!RecordListFits(head, file.Size())) return std::nullopt;
  return DecodeRecordList(file.ReadRange(kPdbHeaderSize, static_cast<std::size_t>(head.RecordListSize())),
                          head.recordCount);
}

std::optional<std::vector<std::uint32_t>> DecodePalmRecordOffsets(std::span<const std::uint8_t> file,
                                                                  const PalmDatabaseHead& head) {
  if (!RecordListFits(head, file.size())) return std::nullopt;
  return DecodeRecordList(file.subspan(kPdbHeaderSize, static_cast<std::size_t>(head.RecordListSize())),
                          head.recordCount);
}

std::optional<std::uint64_t> PalmMapHeaderOffset(const PalmDatabaseHead& head, std::uint64_t fileSize) {
  const std::uint64_t at = head.appInfoOffset;
  // Testing at first keeps fileSize - at from wrapping. Only 174 bytes are required, not the full
  // 256: offset 158 is accepted in a file of 332 bytes and refused in one of 331.
  if (at > fileSize || kMapHeaderBytesNeeded > fileSize - at) return std::nullopt;
  return at;
}

}  // namespace mapdata
