#include "gleanor/tile_folder.h"

#include <filesystem>
#include <system_error>

#include "common/case_insensitive_lookup.h"
#include "common/input_file.h"

namespace gleanor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kMapInfoName = "mapinfo.dat";
constexpr std::string_view kTileEnding = ".bmp";

// The index a folded name gives a tile, as "%d.bmp" writes it: decimal
// without leading zeros. Nothing for any other name and for indices no map
// can reach.
std::optional<std::uint32_t> TileIndexOf(std::string_view folded) {
  if (!folded.ends_with(kTileEnding)) return std::nullopt;
  const std::string_view digits = folded.substr(0, folded.size() - kTileEnding.size());
  if (digits.empty() || digits.size() > 5 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint32_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (index >= TileFolder::kMaxTiles) return std::nullopt;
  return index;
}

std::string IndexName(std::uint32_t index) { return std::to_string(index) + std::string(kTileEnding); }

}  // namespace

TileFolder::TileFolder(std::string_view folder) : folder_(folder) {
  std::error_code ec;
  fs::directory_iterator entry(fs::path(folder_ + "/"), ec);
  for (const fs::directory_iterator end; !ec && entry != end; entry.increment(ec)) {
    std::string name = entry->path().filename().string();
    const std::string folded = common::FoldAscii(name);
    std::optional<Entry>* slot = nullptr;
    if (folded == kMapInfoName) {
      slot = &mapInfo_;
    } else if (const std::optional<std::uint32_t> index = TileIndexOf(folded)) {
      slot = &tiles_[*index];
    } else {
      continue;
    }
    // The type comes with the listing; only a symbolic link costs a look at
    // what it points to.
    std::error_code typeError;
    const bool regular = entry->is_regular_file(typeError);
    Keep(*slot, std::move(name), folded, regular && !typeError);
  }
  if (ec) {
    // A listing that broke off could deny a tile that is there.
    mapInfo_.reset();
    tiles_.clear();
    return;
  }
  listed_ = true;
}

void TileFolder::Keep(std::optional<Entry>& slot, std::string name, std::string_view folded, bool regular) {
  const bool exact = name == folded;
  if (slot && (slot->name == folded || (!exact && slot->name < name))) return;
  slot = Entry{std::move(name), regular};
}

std::string TileFolder::MapInfoPath() const {
  return folder_ + "/" + (mapInfo_ ? mapInfo_->name : std::string(kMapInfoName));
}

std::string TileFolder::TilePath(std::uint32_t index) const {
  if (listed_) {
    const auto it = tiles_.find(index);
    if (it != tiles_.end() && it->second) return folder_ + "/" + it->second->name;
  }
  return folder_ + "/" + IndexName(index);
}

bool TileFolder::HasTile(std::uint32_t index) const {
  if (!listed_) return common::IsRegularFile(TilePath(index));
  const auto it = tiles_.find(index);
  return it != tiles_.end() && it->second && it->second->regular;
}

std::optional<std::uint32_t> TileFolder::FirstAbsentTile(std::uint32_t count) const {
  // Unlisted, this looks at one name per tile up to the first one missing,
  // which is bounded by the files the folder really holds.
  for (std::uint32_t i = 0; i < count && i < kMaxTiles; ++i) {
    if (!HasTile(i)) return i;
  }
  return std::nullopt;
}

}  // namespace gleanor
