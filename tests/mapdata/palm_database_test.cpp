/*
 * Checks the Palm database that carries map tiles as records, both as written and as read. The
 * head is a 78-byte database header, a list of eight bytes per record and the 256-byte map header
 * block, and the tiles follow directly, so all offsets come from the record count and the record
 * size. Reading takes two steps: DecodePalmDatabaseHead takes the fixed fields, then the record
 * offsets and the place of the map header are worked out from that result and checked against the
 * length of the data.
 */
#include "mapdata/palm_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <vector>

#include "mapdata/container.h"
#include "tests/support/temp_folder.h"

namespace mapdata {
namespace {

std::uint32_t BE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Bytes are widened to 32 bits before the shift, because a plain byte would become a signed int
  // that 24 places can overflow. Needs four bytes from at onward.
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Varies just the record size and the grid; the other fields are constants that the writer
// accepts.
MapHeader Header(std::uint32_t recordSize, std::uint8_t across, std::uint8_t down) {
  MapHeader h;
  h.tileRecordSize = recordSize;
  h.north = 36;
  h.west = 139;
  h.south = 35;
  h.east = 140;
  h.tilesAcross = across;
  h.tilesDown = down;
  h.tileWidth = 240;
  h.tileHeight = 240;
  h.depth = 8;
  h.layer = 2;
  return h;
}

TEST(PalmDatabase, OneTileDatabaseHeaderByteForByte) {
  const auto head = EncodePalmDatabaseHead(2, Header(58678, 1, 1), 1, 58678);
  // 78 bytes of header, 8 for the one list entry and 256 for the map header block.
  ASSERT_EQ(head.size(), 342u);
  const std::vector<std::uint8_t> expected = {
      'm', 'a', 'p', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          //
      0x00, 0x08,                                              // attributes: backup
      0x00, 0x01,                                              // version
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                      // three dates
      0, 0, 0, 0,                                              // modification number
      0x00, 0x00, 0x00, 0x56,                                  // application info at 86
      0, 0, 0, 0,                                              // no sort info
      'd', 'a', 't', 'a', 'o', 'r', 'v', '2',                  // type, creator
      0, 0, 0, 0, 0, 0, 0, 0,                                  // seed, next list
      0x00, 0x01,                                              // one record
      0x00, 0x00, 0x01, 0x56, 0x40, 0x00, 0x00, 0x00,          // record 0 at 342, dirty
  };
  // The first 86 bytes are the database header and the single list entry, which ends where the
  // application info begins.
  EXPECT_EQ(std::vector<std::uint8_t>(head.begin(), head.begin() + 86), expected);
  EXPECT_EQ(head[86], 0x19);  // the header block follows with no gap
  // The head of 342 bytes plus one tile of 58678.
  EXPECT_EQ(PalmDatabaseFileSize(1, 58678), 59020u);
  EXPECT_EQ(PalmRecordOffset(0, 1, 58678), 342u);
}

TEST(PalmDatabase, TwelveMonochromeTiles) {
  const auto head = EncodePalmDatabaseHead(1, Header(7742, 4, 3), 12, 7742);
  ASSERT_EQ(head.size(), 430u);
  // The offset of the application info is stored at byte 52: 78 + 12 × 8 = 174. The 256 bytes of
  // the block then bring the first record to 430.
  EXPECT_EQ(BE32(head, 52), 174u);
  EXPECT_EQ(head[77], 12);
  EXPECT_EQ(BE32(head, 78), 430u);
  // The entry of the last record starts 11 × 8 bytes into the list and holds 430 + 11 × 7742 =
  // 85592.
  EXPECT_EQ(BE32(head, 78 + 8 * 11), 85592u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(head[78 + 8 * i + 4], 0x40);
    // The OR of the last three bytes of an entry is 0 just when all three are, so no entry may
    // carry a number of its own there.
    EXPECT_EQ(head[78 + 8 * i + 5] | head[78 + 8 * i + 6] | head[78 + 8 * i + 7], 0);
  }
  EXPECT_EQ(PalmDatabaseFileSize(12, 7742), 93334u);
}

TEST(PalmDatabase, ApplicationInfoIsTheContainersHeaderBlock) {
  const MapHeader h = Header(58678, 3, 2);
  const auto head = EncodePalmDatabaseHead(2, h, 6, 58678);
  const MapHeaderBlock block = EncodeMapHeader(h);
  // std::equal takes its length from the block, so all 256 bytes are compared, starting at 78 + 6
  // × 8 = 126 in the head.
  EXPECT_TRUE(std::equal(block.begin(), block.end(), head.begin() + PalmAppInfoOffset(6)));
  EXPECT_EQ(head.size(), PalmRecordOffset(0, 6, 58678));
}

TEST(PalmDatabase, NamesOnlyTheFourLayers) {
  EXPECT_EQ(PalmDatabaseName(1), "map1");
  EXPECT_EQ(PalmDatabaseName(4), "map4");
  // The values next to both ends of the range 1 to 4 and a negative one; the encoder has to refuse
  // them as the name function does.
  for (int bad : {0, 5, -1}) {
    EXPECT_THROW(PalmDatabaseName(bad), std::invalid_argument) << bad;
    EXPECT_THROW(EncodePalmDatabaseHead(bad, Header(7742, 1, 1), 1, 7742), std::invalid_argument) << bad;
  }
}

TEST(PalmDatabase, RefusesWhatItsFieldsCannotHold) {
  // 65535 is the largest record size taken. Even 65025 such records end at 4261933909, below the
  // 32-bit limit of 4294967295.
  EXPECT_NO_THROW(EncodePalmDatabaseHead(1, Header(65535, 1, 1), 1, 65535));
  EXPECT_THROW(EncodePalmDatabaseHead(1, Header(65536, 1, 1), 1, 65536), std::invalid_argument);
  // The record size is fine here; the count alone fails, as 65536 does not fit its 16-bit field.
  EXPECT_THROW(EncodePalmDatabaseHead(1, Header(7742, 1, 1), 65536, 7742), std::invalid_argument);
  // the largest grid of the largest records still fits 32-bit offsets
  EXPECT_NO_THROW(EncodePalmDatabaseHead(1, Header(65535, 255, 255), 65025, 65535));
}

// A header typed in byte by byte: every field holds a different value so that
// a field read from the wrong place shows.
std::vector<std::uint8_t> HandHead() {
  std::vector<std::uint8_t> b = {
      'T', 'r', 'a', 'c', 'k', 'L', 'o', 'g', 'D', 'B', 0, 'x', 'y', 0, 0, 0,  // name, garbage after the NUL
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          //
      0x00, 0x18,                                                              // attributes
      0x00, 0x03,                                                              // version
      0xB5, 0x00, 0x00, 0x01,                                                  // creation
      0xB5, 0x00, 0x00, 0x02,                                                  // modification
      0xB5, 0x00, 0x00, 0x03,                                                  // backup
      0x00, 0x00, 0x00, 0x04,                                                  // modification number
      0x00, 0x00, 0x01, 0x00,                                                  // app info at 256
      0x00, 0x00, 0x00, 0x05,                                                  // sort info
      'D', 'A', 'T', 'A', 'T', 'r', 'a', 'k',                                  // type, creator
      0x00, 0x00, 0x00, 0x06,                                                  // seed
      0x00, 0x00, 0x00, 0x07,                                                  // next list
      0x01, 0x02,                                                              // 258 records
  };
  return b;
}

TEST(PalmDatabaseHead, TakesEveryFieldFromItsPlace) {
  const auto h = DecodePalmDatabaseHead(HandHead());
  ASSERT_TRUE(h.has_value());
  // The name ends at its first zero byte, so the "xy" behind it is dropped.
  EXPECT_EQ(h->name, "TrackLogDB");
  EXPECT_EQ(h->attributes, 0x18);
  EXPECT_EQ(h->version, 3);
  EXPECT_EQ(h->creationDate, 0xB5000001u);
  EXPECT_EQ(h->modificationDate, 0xB5000002u);
  EXPECT_EQ(h->backupDate, 0xB5000003u);
  EXPECT_EQ(h->modificationNumber, 4u);
  EXPECT_EQ(h->appInfoOffset, 256u);
  EXPECT_EQ(h->sortInfoOffset, 5u);
  EXPECT_EQ(h->TypeText(), "DATA");
  EXPECT_EQ(h->CreatorText(), "Trak");
  EXPECT_EQ(h->uniqueIdSeed, 6u);
  EXPECT_EQ(h->nextRecordList, 7u);
  // Bytes 0x01 0x02 are 256 + 2 = 258; read in the other order they would give 513.
  EXPECT_EQ(h->recordCount, 258);
  // Follows from the count alone: these bytes end after the header, with no list behind it.
  EXPECT_EQ(h->RecordListSize(), 258u * 8u);

  auto cut = HandHead();
  // 77 bytes are one short of a whole header, which gives no result instead of a partly filled
  // one.
  cut.pop_back();
  EXPECT_FALSE(DecodePalmDatabaseHead(cut).has_value());
  auto unterminated = HandHead();
  std::fill(unterminated.begin(), unterminated.begin() + 32, 'A');
  // With no zero among its 32 bytes the name is the whole field, and reading must not run on into
  // the attributes.
  EXPECT_EQ(DecodePalmDatabaseHead(unterminated)->name, std::string(32, 'A'));
}

TEST(PalmDatabaseHead, ReadsWhatTheWriterWrote) {
  const auto bytes = EncodePalmDatabaseHead(3, Header(7742, 2, 1), 2, 7742);
  const auto h = DecodePalmDatabaseHead(bytes);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->name, "map3");
  EXPECT_EQ(h->attributes, kPdbAttributeBackup);
  EXPECT_EQ(h->version, kPdbVersion);
  EXPECT_EQ(h->appInfoOffset, PalmAppInfoOffset(2));
  EXPECT_EQ(h->TypeText() + h->CreatorText(), "dataorv2");
  EXPECT_EQ(h->recordCount, 2);
  const auto offsets = DecodePalmRecordOffsets(bytes, *h);
  ASSERT_TRUE(offsets.has_value());
  // Two entries put the map header at 78 + 16 = 94, and its 256 bytes put the first record at 350;
  // the second is one record size further.
  EXPECT_EQ(*offsets, (std::vector<std::uint32_t>{350, 350 + 7742}));
  EXPECT_EQ(PalmMapHeaderOffset(*h, PalmDatabaseFileSize(2, 7742)), std::optional<std::uint64_t>{94});
}

// The record list read from a file and from the same bytes in memory: a
// bare 78-byte header and one whole entry (offset 342) followed by three
// bytes of a second one.
TEST(PalmDatabaseHead, RecordListShorterThanItsCountIsNone) {
  std::vector<std::uint8_t> file(kPdbHeaderSize, 0);
  const std::uint8_t list[] = {0x00, 0x00, 0x01, 0x56, 0x40, 0, 0, 0, 0x00, 0x00, 0x02};
  file.insert(file.end(), std::begin(list), std::end(list));
  testsupport::TempFolder dir;
  // Writes the bytes to a file and opens it for reading. The name carries the length, so cases of
  // equal length share a file, which is rewritten with the same content. The unnamed stream closes
  // at the end of its statement, before the file is opened.
  const auto onDisk = [&dir](std::span<const std::uint8_t> bytes) {
    const std::filesystem::path path = dir / ("list-" + std::to_string(bytes.size()) + ".pdb");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return common::InputFile::Open(path);
  };
  // A list is accepted when 78 + 8 × count bytes are there. The whole data has 89 bytes: enough
  // for one entry, while two need 94. A count of 0 gives an empty list, which is not the same as
  // none, but still needs the whole header.
  const struct {
    std::size_t fileSize;
    std::uint16_t count;
    std::optional<std::vector<std::uint32_t>> offsets;
  } cases[] = {
      {file.size(), 1, std::vector<std::uint32_t>{342}},
      {file.size(), 2, std::nullopt},             // the second entry is cut
      {file.size(), 0xFFFF, std::nullopt},        // far beyond the file
      {kPdbHeaderSize + 8, 1, std::vector<std::uint32_t>{342}},  // the list ends with the file
      {kPdbHeaderSize, 0, std::vector<std::uint32_t>{}},
      {kPdbHeaderSize, 1, std::nullopt},
      {kPdbHeaderSize - 1, 0, std::nullopt},      // no whole header
  };
  for (const auto& c : cases) {
    PalmDatabaseHead h;
    // The count is set by hand and not taken from the bytes, whose own count field is zero.
    h.recordCount = c.count;
    const std::span<const std::uint8_t> bytes = std::span(file).first(c.fileSize);
    EXPECT_EQ(DecodePalmRecordOffsets(bytes, h), c.offsets) << c.fileSize << " bytes, " << c.count;
    // The file reader has to agree with the memory reader on each case, including those without a
    // result.
    EXPECT_EQ(ReadPalmRecordOffsets(onDisk(bytes), h), c.offsets) << c.fileSize << " bytes, " << c.count;
  }
}

TEST(PalmDatabaseHead, MapHeaderBlockMustLieInsideTheFile) {
  PalmDatabaseHead h;
  // The block is inside when appInfo + 174 does not pass the end of the file. The sum needs more
  // than 32 bits: 0xFFFFFFFF + 174 would wrap round to 173 and seem to fit.
  const struct {
    std::uint32_t appInfo;
    std::uint64_t fileSize;
    bool inside;
  } cases[] = {
      {86, 86 + 174, true},          // the bytes a reader needs, no more
      {86, 86 + 173, false},         // one short
      {86, 4096, true},              //
      {0xFFFFFF00u, 4096, false},    // far beyond a small file
      {0xFFFFFFFFu, 0xFFFFFFFFu, false},
      {4096, 4096, false},           // at the very end
  };
  for (const auto& c : cases) {
    h.appInfoOffset = c.appInfo;
    EXPECT_EQ(PalmMapHeaderOffset(h, c.fileSize).has_value(), c.inside) << c.appInfo << " in " << c.fileSize;
  }
}

}  // namespace
}  // namespace mapdata
