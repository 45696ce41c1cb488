/*
 * Checks how SettingsStore moves its values between a profile and its fields. The pattern is
 * nearly the same throughout: fill a profile, construct a store, which loads everything at once,
 * look at the fields, call Save and look at the profile again. The order tests use
 * RecordingProfile to compare the sequence of calls, the others compare contents. The rest deals
 * with conversions: coordinates as text, codes as enumerations, window edges as origin and size,
 * and what happens to stored values that make no sense.
 */
#include "tessel/settings/settings_store.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/recording_profile.h"

namespace tessel {
namespace {

using common::MemoryProfile;
using testsupport::Access;
using testsupport::Call;
using testsupport::RecordingProfile;
using Values = std::map<MemoryProfile::Key, MemoryProfile::Value>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// The order in which the values of one region are stored: both latitudes come before both
// longitudes. SavedRegion holds them as two pairs of latitude and longitude, so the two orders
// differ.
const char* const kRegionWords[] = {"Region Name", "Latitude1", "Latitude2", "Longitude1", "Longitude2"};

// Builds the key of a region value, such as Latitude1-0 for the first entry.
std::string Key(const char* base, int index) { return std::string(base) + "-" + std::to_string(index); }

// The profile layout written out: every value in its load and save order,
// the recent files last. reading selects the Get calls, else the Write calls.
std::vector<Access> Layout(bool reading) {
  // One list serves both directions, because loading and saving must visit the same keys in the
  // same order and differ only in the kind of call.
  const Call integer = reading ? Call::kGetInt : Call::kWriteInt;
  const Call text = reading ? Call::kGetString : Call::kWriteString;
  std::vector<Access> layout = {
      {integer, "Window Pos", "X"},
      {integer, "Window Pos", "Y"},
      {integer, "Window Pos", "Width"},
      {integer, "Window Pos", "Height"},
      {integer, "Window Pos", "Maximized"},
      {integer, "Default Settings", "Bits per pixel"},
      {text, "Default Settings", "Output folder"},
      {text, "Default Settings", "Bitmap file name"},
      {text, "Default Settings", "Open file name"},
      {integer, "Default Settings", "Make pdb data"},
      {integer, "Default Settings", "Map Layer"},
      {integer, "Default Settings", "Colour match"},
      {integer, "Default Settings", "Dither"},
  };
  // The 13 values above, 20 regions of 5 values each, 3 single values and 4 recent files make 120
  // calls.
  for (int i = 0; i < 20; ++i) {
    for (const char* word : kRegionWords) layout.push_back({text, "Regions", Key(word, i)});
  }
  layout.push_back({integer, "Regions", "Scroll to center"});
  layout.push_back({text, "Current Coordinates", "Latitude"});
  layout.push_back({text, "Current Coordinates", "Longitude"});
  for (const char* file : {"File1", "File2", "File3", "File4"}) layout.push_back({text, "Recent File List", file});
  return layout;
}

TEST(SettingsStoreOrder, LoadReadsEveryValueOnceInTheProfileOrder) {
  RecordingProfile profile;
  // Construction alone does the loading, so all reads are recorded by the next line.
  SettingsStore store(profile);
  EXPECT_EQ(profile.calls, Layout(true));
  // Spot checks of the key texts, independent of the loop above.
  ASSERT_EQ(profile.calls.size(), 120u);
  // The 13 values before the regions take indices 0 to 12, so region 0 starts at 13 and the last
  // value of region 19 is at 13 + 99 = 112.
  EXPECT_EQ(profile.calls[11].key, "Colour match");
  EXPECT_EQ(profile.calls[12].key, "Dither");
  EXPECT_EQ(profile.calls[13].key, "Region Name-0");
  EXPECT_EQ(profile.calls[14].key, "Latitude1-0");
  EXPECT_EQ(profile.calls[15].key, "Latitude2-0");
  EXPECT_EQ(profile.calls[16].key, "Longitude1-0");
  EXPECT_EQ(profile.calls[112].key, "Longitude2-19");
  // Loading must not change the profile, not even to fill in missing values.
  EXPECT_EQ(profile.WriteCount(), 0);
  EXPECT_EQ(profile.syncs, 0);
}

TEST(SettingsStoreOrder, SaveWritesEveryValueOnceInTheSameOrderThenSyncs) {
  RecordingProfile profile;
  SettingsStore store(profile);
  // Drops the 120 reads of the constructor, so that only the writes of Save are compared.
  profile.calls.clear();
  EXPECT_TRUE(store.Save());
  EXPECT_EQ(profile.calls, Layout(false));
  EXPECT_EQ(profile.syncs, 1);
  // The constant leaves out the four recent-file keys: 116 + 4 = 120.
  EXPECT_EQ(SettingsStore::kValueCount, 116);
}

TEST(SettingsStoreOrder, SaveReportsAProfileThatCannotStore) {
  RecordingProfile profile;
  profile.syncResult = false;
  SettingsStore store(profile);
  // The values are written to the profile either way; the result of Save passes on what Sync
  // reported.
  EXPECT_FALSE(store.Save());
}

// With no key present, every field must come from the default in the code. Such a store has no
// window placement, uses the current folder for output and has 20 empty regions.
TEST(SettingsStoreFirstStart, AnEmptyProfileGivesEveryDefault) {
  MemoryProfile profile;
  SettingsStore store(profile);
  EXPECT_TRUE(store.windowRect.IsNone());
  EXPECT_EQ(store.windowRect, WindowRect{});
  EXPECT_FALSE(store.Maximized());
  EXPECT_EQ(store.TileColour(), mapdata::ColorMode::kColour);
  EXPECT_EQ(store.openFileName, "");
  EXPECT_EQ(store.bitmapFileName, "");
  EXPECT_EQ(store.outputFolder, ".");
  EXPECT_EQ(store.ExportForm(), mapdata::OutputForm::kMapContainer);
  EXPECT_EQ(store.mapLayer, 1);
  EXPECT_EQ(store.colourMatch, mapdata::ColourMatch::kRgb);
  EXPECT_EQ(store.dither, mapdata::Dither::kNone);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(store.GetRegion(i).has_value());
    EXPECT_EQ(*store.GetRegion(i), SavedRegion{});
  }
  EXPECT_EQ(store.scrollToCenter, 1);
  EXPECT_EQ(store.viewCenterLatitude, 0.0);
  EXPECT_EQ(store.viewCenterLongitude, 0.0);
  EXPECT_TRUE(store.RecentFiles().Entries().empty());
}

TEST(SettingsStoreFirstStart, SavingTheDefaultsWritesThemInTheirStoredForm) {
  MemoryProfile profile;
  SettingsStore store(profile);
  store.Save();
  const Values& v = profile.Values();
  // Save writes all 120 keys even when nothing differs from the defaults, so the profile
  // afterwards shows the complete layout.
  ASSERT_EQ(v.size(), 120u);
  // A sample with values of each kind. Numbers must be stored as integers and coordinates as text
  // with twelve decimals, because the comparison covers the kind as well as the content.
  const std::pair<MemoryProfile::Key, MemoryProfile::Value> expected[] = {
      {{"Window Pos", "X"}, 0},
      {{"Window Pos", "Y"}, 0},
      {{"Window Pos", "Width"}, 0},
      {{"Window Pos", "Height"}, 0},
      {{"Window Pos", "Maximized"}, 0},
      {{"Default Settings", "Bits per pixel"}, 8},
      {{"Default Settings", "Output folder"}, std::string(".")},
      {{"Default Settings", "Bitmap file name"}, std::string("")},
      {{"Default Settings", "Open file name"}, std::string("")},
      {{"Default Settings", "Make pdb data"}, 0},
      {{"Default Settings", "Map Layer"}, 1},
      {{"Default Settings", "Colour match"}, 0},
      {{"Default Settings", "Dither"}, 0},
      {{"Regions", "Region Name-19"}, std::string("")},
      {{"Regions", "Latitude1-0"}, std::string("0.000000000000")},
      {{"Regions", "Longitude2-19"}, std::string("0.000000000000")},
      {{"Regions", "Scroll to center"}, 1},
      {{"Current Coordinates", "Latitude"}, std::string("0.000000000000")},
      {{"Current Coordinates", "Longitude"}, std::string("0.000000000000")},
      {{"Recent File List", "File1"}, std::string("")},
      {{"Recent File List", "File4"}, std::string("")},
  };
  for (const auto& [key, value] : expected) {
    SCOPED_TRACE(key.first + "/" + key.second);
    // at throws for a missing key, so its presence is asserted first.
    ASSERT_EQ(v.count(key), 1u);
    EXPECT_EQ(v.at(key), value);
  }
}

// Every value of the layout, each different from its default and from the
// others; the coordinates in short forms that a save must widen.
Values FullProfile() {
  Values v = {
      {{"Window Pos", "X"}, 120},
      {{"Window Pos", "Y"}, 45},
      {{"Window Pos", "Width"}, 812},
      {{"Window Pos", "Height"}, 633},
      {{"Window Pos", "Maximized"}, 1},
      {{"Default Settings", "Bits per pixel"}, -8},
      {{"Default Settings", "Output folder"}, std::string("/home/user/maps")},
      {{"Default Settings", "Bitmap file name"}, std::string("/home/user/scans/東京.png")},
      {{"Default Settings", "Open file name"}, std::string("/home/user/maps/map2.mbp")},
      {{"Default Settings", "Make pdb data"}, 1},
      {{"Default Settings", "Map Layer"}, 3},
      {{"Default Settings", "Colour match"}, 1},
      {{"Default Settings", "Dither"}, 2},
      {{"Regions", "Scroll to center"}, 0},
      {{"Current Coordinates", "Latitude"}, std::string("35.681236")},
      {{"Current Coordinates", "Longitude"}, std::string("139.767125")},
      {{"Recent File List", "File1"}, std::string("/home/user/maps/map2.mbp")},
      {{"Recent File List", "File2"}, std::string("/home/user/garmap/mapinfo.dat")},
      {{"Recent File List", "File3"}, std::string("/home/user/tab/area.tab")},
      {{"Recent File List", "File4"}, std::string("/home/user/maps/map1.mbp")},
  };
  // The index is joined to the digits as text, so every region gets its own numbers: region 7 has
  // a first latitude of 37.5 and region 19 one of 319.5. Values far outside the range of a
  // latitude are expected to pass through unchanged.
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    v[{"Regions", Key("Region Name", i)}] = "領域 " + n;
    v[{"Regions", Key("Latitude1", i)}] = i == 0 ? std::string("0.0") : "3" + n + ".5";
    v[{"Regions", Key("Latitude2", i)}] = "3" + n + ".25";
    v[{"Regions", Key("Longitude1", i)}] = "-13" + n + ".125";
    v[{"Regions", Key("Longitude2", i)}] = "13" + n;
  }
  return v;
}

TEST(SettingsStoreRewrite, AllValuesAreRewrittenWithTheirContentsAndCoordinatesInFullForm) {
  RecordingProfile profile;
  for (const auto& [key, value] : FullProfile()) {
    // The value knows whether it is an integer or a text, and the matching write call keeps that
    // kind in the profile.
    if (const int* number = std::get_if<int>(&value)) {
      profile.WriteInt(key.first, key.second, *number);
    } else {
      profile.WriteString(key.first, key.second, std::get<std::string>(value));
    }
  }
  // Filling the profile counted as writes too, so the count is taken here and subtracted below.
  const int writesBefore = profile.WriteCount();

  SettingsStore store(profile);
  store.Save();

  EXPECT_EQ(profile.WriteCount() - writesBefore, 120);
  // Starts from the input and changes only the coordinates, so that every other value has to come
  // back exactly as it went in.
  Values expected = FullProfile();
  expected[{"Current Coordinates", "Latitude"}] = std::string("35.681236000000");
  expected[{"Current Coordinates", "Longitude"}] = std::string("139.767125000000");
  // Save writes coordinates in one form only: 37.5 becomes 37.500000000000, and 137 gains a point
  // and twelve zeros.
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    expected[{"Regions", Key("Latitude1", i)}] = i == 0 ? std::string("0.000000000000") : "3" + n + ".500000000000";
    expected[{"Regions", Key("Latitude2", i)}] = "3" + n + ".250000000000";
    expected[{"Regions", Key("Longitude1", i)}] = "-13" + n + ".125000000000";
    expected[{"Regions", Key("Longitude2", i)}] = "13" + n + ".000000000000";
  }
  // Comparing the whole maps also catches a key that Save adds beyond the known ones.
  EXPECT_EQ(profile.Values(), expected);
}

TEST(SettingsStoreRewrite, AFullProfileLoadsIntoTheFields) {
  MemoryProfile profile;
  for (const auto& [key, value] : FullProfile()) {
    if (const int* number = std::get_if<int>(&value)) {
      profile.WriteInt(key.first, key.second, *number);
    } else {
      profile.WriteString(key.first, key.second, std::get<std::string>(value));
    }
  }
  SettingsStore store(profile);
  // The profile stores origin and size, the field holds edges: 120 + 812 = 932 and 45 + 633 = 678.
  EXPECT_EQ(store.windowRect, (WindowRect{120, 45, 932, 678}));
  EXPECT_TRUE(store.Maximized());
  // The stored code here is -8; plain 8 is the code of the default, kColour.
  EXPECT_EQ(store.TileColour(), mapdata::ColorMode::kGrayscale);
  EXPECT_EQ(store.outputFolder, "/home/user/maps");
  EXPECT_EQ(store.bitmapFileName, "/home/user/scans/東京.png");
  EXPECT_EQ(store.openFileName, "/home/user/maps/map2.mbp");
  EXPECT_EQ(store.ExportForm(), mapdata::OutputForm::kPalmDatabase);
  EXPECT_EQ(store.mapLayer, 3);
  EXPECT_EQ(store.colourMatch, mapdata::ColourMatch::kLab);
  EXPECT_EQ(store.dither, mapdata::Dither::kEdge);
  EXPECT_EQ(store.scrollToCenter, 0);
  // Exact comparison is right here: parsing the text must give the same double as the literal.
  EXPECT_EQ(store.viewCenterLatitude, 35.681236);
  EXPECT_EQ(store.viewCenterLongitude, 139.767125);
  // Latitude2 and Longitude1 are stored in the other order than they are
  // held; a swap would show here.
  EXPECT_EQ(store.GetRegion(7), (SavedRegion{"領域 7", 37.5, -137.125, 37.25, 137.0}));
  // Region 0 has the shortest texts, 0.0 and 130, and region 19 the two-digit index.
  EXPECT_EQ(store.GetRegion(0), (SavedRegion{"領域 0", 0.0, -130.125, 30.25, 130.0}));
  EXPECT_EQ(store.GetRegion(19), (SavedRegion{"領域 19", 319.5, -1319.125, 319.25, 1319.0}));
  EXPECT_EQ(store.RecentFiles().Entries(),
            (std::vector<std::string>{"/home/user/maps/map2.mbp", "/home/user/garmap/mapinfo.dat",
                                      "/home/user/tab/area.tab", "/home/user/maps/map1.mbp"}));
}

// A coordinate and the exact text a save must produce for it.
struct WrittenCoordinate {
  double value;
  const char* text;
};

void PrintTo(const WrittenCoordinate& c, std::ostream* out) { *out << c.value << " -> \"" << c.text << '"'; }

class CoordinateWrite : public ::testing::TestWithParam<WrittenCoordinate> {};

// The value goes in through two different fields, the view centre and a region, so that both take
// the same conversion. A second store then reads it back.
TEST_P(CoordinateWrite, IsPrintedWithTwelveDecimalsAndReadsBackUnchanged) {
  const WrittenCoordinate c = GetParam();
  MemoryProfile profile;
  {
    SettingsStore store(profile);
    store.viewCenterLatitude = c.value;
    SavedRegion region;
    region.longitude2 = c.value;
    ASSERT_TRUE(store.ReplaceRegion(19, region));
    store.Save();
  }
  EXPECT_EQ(profile.Values().at({"Current Coordinates", "Latitude"}), MemoryProfile::Value(std::string(c.text)));
  EXPECT_EQ(profile.Values().at({"Regions", "Longitude2-19"}), MemoryProfile::Value(std::string(c.text)));

  SettingsStore again(profile);
  // NaN and the infinities are stored as zero, so zero is what comes back.
  const double readBack = std::isfinite(c.value) ? c.value : 0.0;
  // Negative zero equals zero in this comparison; its sign is only checked in the text above.
  EXPECT_EQ(again.viewCenterLatitude, readBack);
  EXPECT_EQ(again.GetRegion(19)->longitude2, readBack);
}

// The case 1e15 shows that large values are written out in digits and never with an exponent.
// Negative zero keeps its minus sign.
INSTANTIATE_TEST_SUITE_P(Texts, CoordinateWrite,
                         ::testing::Values(WrittenCoordinate{35.681236, "35.681236000000"},
                                           WrittenCoordinate{0.0, "0.000000000000"},
                                           WrittenCoordinate{-139.691706, "-139.691706000000"},
                                           WrittenCoordinate{180.0, "180.000000000000"},
                                           WrittenCoordinate{1e15, "1000000000000000.000000000000"},
                                           WrittenCoordinate{-0.0, "-0.000000000000"},
                                           // a NaN or an infinity would give a text the next start
                                           // cannot read; it is stored as 0
                                           WrittenCoordinate{kNaN, "0.000000000000"},
                                           WrittenCoordinate{kInfinity, "0.000000000000"},
                                           WrittenCoordinate{-kInfinity, "0.000000000000"}));

// Printing rounds to 12 decimals; these do not read back to the same double.
TEST(CoordinateWriteRounding, TwelveDecimalsAreRoundedNotCut) {
  // The last decimal is worth 1e-12, so 6e-13 rounds up to one unit and 1e-13 down to none. In the
  // first row the final digits differ from the literal because doubles of that size lie about
  // 1.5e-8 apart: the text shows the double that is actually held.
  const WrittenCoordinate cases[] = {
      {123456789.123456789, "123456789.123456791043"},
      {6e-13, "0.000000000001"},
      {1e-13, "0.000000000000"},
      {2.0000000000005, "2.000000000001"},
  };
  for (const WrittenCoordinate& c : cases) {
    SCOPED_TRACE(c.text);
    MemoryProfile profile;
    SettingsStore store(profile);
    store.viewCenterLongitude = c.value;
    store.Save();
    EXPECT_EQ(profile.Values().at({"Current Coordinates", "Longitude"}), MemoryProfile::Value(std::string(c.text)));
  }
}

// A text as it might stand in the profile and the number it must load as.
struct StoredCoordinate {
  const char* text;
  double value;
};

void PrintTo(const StoredCoordinate& c, std::ostream* out) { *out << '"' << c.text << "\" -> " << c.value; }

class CoordinateRead : public ::testing::TestWithParam<StoredCoordinate> {};

// The text is stored under a view coordinate and under a region coordinate, since both must be
// parsed by the same rules.
TEST_P(CoordinateRead, ParsesTheLeadingDecimalNumberOrGivesZero) {
  const StoredCoordinate c = GetParam();
  MemoryProfile profile;
  profile.WriteString("Current Coordinates", "Longitude", c.text);
  profile.WriteString("Regions", "Latitude2-18", c.text);
  SettingsStore store(profile);
  EXPECT_EQ(store.viewCenterLongitude, c.value);
  EXPECT_EQ(store.GetRegion(18)->latitude2, c.value);
}

// Leading spaces and a plus sign are accepted, and parsing ends at the first character that does
// not fit: 12.5 deg gives 12.5 and 1,5 gives 1. Hexadecimal is not read, so 0x10 gives the 0
// before the x. Words for infinity and NaN, texts without a number, and 1e999, which is too large
// for a double, all give 0.
INSTANTIATE_TEST_SUITE_P(Texts, CoordinateRead,
                         ::testing::Values(StoredCoordinate{"35.681236000000", 35.681236},
                                           StoredCoordinate{"0.0", 0.0},
                                           StoredCoordinate{"-139.691706000000", -139.691706},
                                           StoredCoordinate{"+12.5", 12.5},
                                           StoredCoordinate{".5", 0.5},
                                           StoredCoordinate{"1e2", 100.0},
                                           StoredCoordinate{"  12.5", 12.5},
                                           StoredCoordinate{"12.5 deg", 12.5},
                                           StoredCoordinate{"1,5", 1.0},
                                           StoredCoordinate{"0x10", 0.0},
                                           StoredCoordinate{"inf", 0.0},
                                           StoredCoordinate{"-infinity", 0.0},
                                           StoredCoordinate{"nan", 0.0},
                                           StoredCoordinate{"abc", 0.0},
                                           StoredCoordinate{"", 0.0},
                                           StoredCoordinate{"-", 0.0},
                                           StoredCoordinate{"1e999", 0.0}));

// The profile keeps the kind of a value; a coordinate stored as an integer
// is not a coordinate text and reads as a missing one.
TEST(CoordinateRead, AnIntegerWhereATextBelongsGivesZero) {
  MemoryProfile profile;
  // 35 would be a believable latitude, so a result of 0 shows that the integer was not converted.
  profile.WriteInt("Current Coordinates", "Latitude", 35);
  SettingsStore store(profile);
  EXPECT_EQ(store.viewCenterLatitude, 0.0);
}

class ColorCodeRoundTrip : public ::testing::TestWithParam<int> {};

// The parameter is checked on three levels: as the meaning the store gives, as the integer that
// Save writes, and as what a second store reads from it.
TEST_P(ColorCodeRoundTrip, IsStoredAsASignedIntegerAndReadBack) {
  MemoryProfile profile;
  profile.WriteInt("Default Settings", "Bits per pixel", GetParam());
  SettingsStore store(profile);
  // TileColour gives an optional, which is empty for a code it does not know, so it has to be
  // checked before the dereference.
  ASSERT_TRUE(store.TileColour().has_value());
  EXPECT_EQ(mapdata::ColorCode(*store.TileColour()), GetParam());
  store.Save();
  EXPECT_EQ(profile.Values().at({"Default Settings", "Bits per pixel"}), MemoryProfile::Value(GetParam()));
  EXPECT_EQ(SettingsStore(profile).TileColour(), store.TileColour());
}

// 8 and -8 differ only in sign, so a store that lost the sign would mix up colour and grayscale.
INSTANTIATE_TEST_SUITE_P(Codes, ColorCodeRoundTrip, ::testing::Values(1, 8, -8));

// The matching and the dithering are stored as their codes; a code that
// names none (a later version's, a damaged file's) or a text reads as the
// format's rule.
TEST(ConversionSettings, AreStoredAsCodesAndUnknownOnesReadAsTheDefault) {
  // The last three rows are the bad ones: codes just above the known range, negative codes, and
  // texts where integers belong.
  const struct {
    MemoryProfile::Value match, dither;
    mapdata::ColourMatch wantMatch;
    mapdata::Dither wantDither;
  } cases[] = {
      {0, 0, mapdata::ColourMatch::kRgb, mapdata::Dither::kNone},
      {1, 1, mapdata::ColourMatch::kLab, mapdata::Dither::kDiffuse},
      {0, 2, mapdata::ColourMatch::kRgb, mapdata::Dither::kEdge},
      {2, 3, mapdata::ColourMatch::kRgb, mapdata::Dither::kNone},
      {-1, -1, mapdata::ColourMatch::kRgb, mapdata::Dither::kNone},
      {std::string("lab"), std::string("edge"), mapdata::ColourMatch::kRgb, mapdata::Dither::kNone},
  };
  for (const auto& c : cases) {
    MemoryProfile profile;
    // Writes through the call that fits the kind of the value, so that a row can put a text under
    // a key meant for an integer.
    auto put = [&](const char* key, const MemoryProfile::Value& value) {
      if (const int* number = std::get_if<int>(&value)) {
        profile.WriteInt("Default Settings", key, *number);
      } else {
        profile.WriteString("Default Settings", key, std::get<std::string>(value));
      }
    };
    put("Colour match", c.match);
    put("Dither", c.dither);
    SettingsStore store(profile);
    EXPECT_EQ(store.colourMatch, c.wantMatch);
    EXPECT_EQ(store.dither, c.wantDither);
    store.Save();
    // A code that is not known is not kept: a stored matching of 2 loads as kRgb and is saved as
    // 0. The settings in the next group behave differently and keep the integer they were loaded
    // with.
    EXPECT_EQ(profile.Values().at({"Default Settings", "Colour match"}),
              MemoryProfile::Value(static_cast<int>(c.wantMatch)));
    EXPECT_EQ(profile.Values().at({"Default Settings", "Dither"}), MemoryProfile::Value(static_cast<int>(c.wantDither)));
  }
}

// The settings the store gives as what they mean are integers in the
// profile; an integer that means nothing the store knows reads as the
// nearest meaning and is written back as it was, until a value is set.
struct StoredIntegerCase {
  // read turns the setting into a word that can be compared with meaning, so settings of different
  // types fit into one table. stored is the odd integer in the profile, and set then gives the
  // setting a proper value.
  const char* section;
  const char* key;
  int stored;
  std::function<std::string(const SettingsStore&)> read;
  std::string meaning;
  std::function<void(SettingsStore&)> set;
  int written;  // after set
};

class StoredInteger : public ::testing::TestWithParam<StoredIntegerCase> {};

// Two saves are needed. The first one must leave the odd integer alone although the store reported
// a meaning for it; the second one follows a set and must write the code of the new value.
TEST_P(StoredInteger, ThatMeansNothingKnownIsWrittenBackAsItWasRead) {
  const StoredIntegerCase& c = GetParam();
  MemoryProfile profile;
  profile.WriteInt(c.section, c.key, c.stored);
  SettingsStore store(profile);
  EXPECT_EQ(c.read(store), c.meaning);
  store.Save();
  EXPECT_EQ(profile.Values().at({c.section, c.key}), MemoryProfile::Value(c.stored));
  c.set(store);
  store.Save();
  EXPECT_EQ(profile.Values().at({c.section, c.key}), MemoryProfile::Value(c.written));
}

// The fallback differs from row to row. A maximized flag of 2 reads as not maximized, a colour
// code of 4 as no colour at all, and a form code of 7 as the database form. Each set chooses a
// value whose code differs from the stored integer, so the second save has to change the profile.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredInteger,
    ::testing::Values(
        StoredIntegerCase{"Window Pos", "Maximized", 2,
                          [](const SettingsStore& s) { return std::string(s.Maximized() ? "maximized" : "normal"); },
                          "normal", [](SettingsStore& s) { s.SetMaximized(true); }, 1},
        StoredIntegerCase{"Default Settings", "Bits per pixel", 4,
                          [](const SettingsStore& s) { return std::string(s.TileColour() ? "a colour" : "none"); },
                          "none", [](SettingsStore& s) { s.SetTileColour(mapdata::ColorMode::kMonochrome); }, 1},
        StoredIntegerCase{"Default Settings", "Make pdb data", 7,
                          [](const SettingsStore& s) {
                            return std::string(s.ExportForm() == mapdata::OutputForm::kPalmDatabase ? "database"
                                                                                                   : "container");
                          },
                          "database", [](SettingsStore& s) { s.SetExportForm(mapdata::OutputForm::kMapContainer); },
                          0}));

// An index and whether the store has a region entry there.
struct RegionIndex {
  int index;
  bool exists;
};

void PrintTo(const RegionIndex& c, std::ostream* out) { *out << "index " << c.index; }

class RegionAccess : public ::testing::TestWithParam<RegionIndex> {};

// A replacement at an index that does not exist must return false and change nothing.
TEST_P(RegionAccess, OnlyEntriesZeroToNineteenExist) {
  const RegionIndex c = GetParam();
  MemoryProfile profile;
  SettingsStore store(profile);
  const SavedRegion region{"皇居", 35.6852, 139.7528, 35.6800, 139.7600};

  EXPECT_EQ(store.ReplaceRegion(c.index, region), c.exists);
  EXPECT_EQ(store.GetRegion(c.index).has_value(), c.exists);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    // For an index outside 0 to 19 no i matches, so all twenty entries must still be empty.
    EXPECT_EQ(*store.GetRegion(i), i == c.index ? region : SavedRegion{});
  }
}

// Both neighbours of the valid range are here, and the smallest and largest int, which an index
// check that does arithmetic first could overflow on.
INSTANTIATE_TEST_SUITE_P(Indices, RegionAccess,
                         ::testing::Values(RegionIndex{0, true}, RegionIndex{18, true}, RegionIndex{19, true},
                                           RegionIndex{20, false}, RegionIndex{-1, false},
                                           RegionIndex{kIntMax, false}, RegionIndex{kIntMin, false}));

// Four different numbers in each region show under which key each of them ends up: the second
// number, 2.5, belongs to Longitude1, although Latitude2 comes before it in the stored order.
TEST(RegionStorage, TheLastTwoEntriesAreSavedUnderTheirIndicesAndNothingBeyond) {
  MemoryProfile profile;
  {
    SettingsStore store(profile);
    ASSERT_TRUE(store.ReplaceRegion(18, {"十九", 1.5, 2.5, 3.5, 4.5}));
    ASSERT_TRUE(store.ReplaceRegion(19, {"二十", -1.5, -2.5, -3.5, -4.5}));
    // The refused entry uses values of its own, and the check further down makes sure that no key
    // with index 20 appears.
    ASSERT_FALSE(store.ReplaceRegion(20, {"二十一", 9.0, 9.0, 9.0, 9.0}));
    store.Save();
  }
  const Values& v = profile.Values();
  const std::pair<const char*, const char*> expected[] = {
      {"Region Name-18", "十九"},
      {"Latitude1-18", "1.500000000000"},
      {"Longitude1-18", "2.500000000000"},
      {"Latitude2-18", "3.500000000000"},
      {"Longitude2-18", "4.500000000000"},
      {"Region Name-19", "二十"},
      {"Latitude1-19", "-1.500000000000"},
      {"Longitude1-19", "-2.500000000000"},
      {"Latitude2-19", "-3.500000000000"},
      {"Longitude2-19", "-4.500000000000"},
  };
  for (const auto& [key, text] : expected) {
    SCOPED_TRACE(key);
    EXPECT_EQ(v.at({"Regions", key}), MemoryProfile::Value(std::string(text)));
  }
  EXPECT_EQ(v.count({"Regions", "Region Name-20"}), 0u);

  // Reading back through a new store checks that load and save agree on the mapping, which the
  // keys alone do not show.
  SettingsStore again(profile);
  EXPECT_EQ(again.GetRegion(18), (SavedRegion{"十九", 1.5, 2.5, 3.5, 4.5}));
  EXPECT_EQ(again.GetRegion(19), (SavedRegion{"二十", -1.5, -2.5, -3.5, -4.5}));
  EXPECT_FALSE(again.GetRegion(20).has_value());
}

// Save has to write empty entries as well. If it skipped them, the old name and latitude would
// stay in the profile and return at the next start.
TEST(RegionStorage, AFreedEntryIsWrittenEmptySoItDoesNotComeBack) {
  MemoryProfile profile;
  profile.WriteString("Regions", "Region Name-3", "old");
  profile.WriteString("Regions", "Latitude1-3", "35.5");
  {
    SettingsStore store(profile);
    ASSERT_TRUE(store.ReplaceRegion(3, SavedRegion{}));
    store.Save();
  }
  // An emptied region is stored like one that was never used: an empty name and coordinates of
  // zero.
  EXPECT_EQ(profile.Values().at({"Regions", "Region Name-3"}), MemoryProfile::Value(std::string("")));
  EXPECT_EQ(profile.Values().at({"Regions", "Latitude1-3"}), MemoryProfile::Value(std::string("0.000000000000")));
}

// The four stored integers and the edges they must load as, in the order left, top, right, bottom.
struct StoredPlacement {
  const char* what;
  int x, y, width, height;
  WindowRect rect;
};

void PrintTo(const StoredPlacement& c, std::ostream* out) { *out << c.what; }

class WindowPlacementLoad : public ::testing::TestWithParam<StoredPlacement> {};

// Right is x + width and bottom is y + height: 112 + 800 = 912 and 84 + 600 = 684. Negative
// origins are valid, as for a window on a screen to the left.
TEST_P(WindowPlacementLoad, BecomesARectangleOfEdges) {
  const StoredPlacement c = GetParam();
  MemoryProfile profile;
  profile.WriteInt("Window Pos", "X", c.x);
  profile.WriteInt("Window Pos", "Y", c.y);
  profile.WriteInt("Window Pos", "Width", c.width);
  profile.WriteInt("Window Pos", "Height", c.height);
  EXPECT_EQ(SettingsStore(profile).windowRect, c.rect);
}

// The boundary case ends exactly at the largest int and is kept. One step further, kIntMax + 1 or
// kIntMin - 1, has no int result, and then the whole rectangle becomes zero, not just the edge
// that overflowed.
INSTANTIATE_TEST_SUITE_P(
    Placements, WindowPlacementLoad,
    ::testing::Values(StoredPlacement{"none", 0, 0, 0, 0, {0, 0, 0, 0}},
                      StoredPlacement{"centred", 112, 84, 800, 600, {112, 84, 912, 684}},
                      StoredPlacement{"left of the screen", -1200, -8, 1040, 784, {-1200, -8, -160, 776}},
                      StoredPlacement{"edge at the largest int", kIntMax - 10, 0, 10, 5, {kIntMax - 10, 0, kIntMax, 5}},
                      // edges beyond the range of an int come from a damaged profile
                      StoredPlacement{"right edge overflows", kIntMax, 0, 1, 5, {0, 0, 0, 0}},
                      StoredPlacement{"bottom edge overflows", 0, kIntMin, 10, -1, {0, 0, 0, 0}}),
    [](const auto& info) {
      // Test names may not contain spaces, so the readable labels get underscores here.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// The reverse of StoredPlacement: the edges held by the store and the four integers that Save must
// write.
struct HeldPlacement {
  WindowRect rect;
  int x, y, width, height;
};

// Width is right - left and height is bottom - top, so 912 - 112 gives 800. In the last two rows
// the difference is beyond the range of an int; the origin is then dropped along with the size,
// which is why the top edge of kIntMax is stored as 0.
TEST(WindowPlacementSave, StoresTheOriginAndTheSize) {
  const HeldPlacement cases[] = {
      {{112, 84, 912, 684}, 112, 84, 800, 600},
      {{-1200, -8, -160, 776}, -1200, -8, 1040, 784},
      {{0, 0, 0, 0}, 0, 0, 0, 0},
      // a size that no int holds is stored as no placement
      {{kIntMin, 0, kIntMax, 10}, 0, 0, 0, 0},
      {{0, kIntMax, 10, kIntMin}, 0, 0, 0, 0},
  };
  for (const HeldPlacement& c : cases) {
    // The cases have no labels, so the edges themselves identify a failing row.
    SCOPED_TRACE(::testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                      << c.rect.bottom);
    MemoryProfile profile;
    SettingsStore store(profile);
    store.windowRect = c.rect;
    store.Save();
    const Values& v = profile.Values();
    EXPECT_EQ(v.at({"Window Pos", "X"}), MemoryProfile::Value(c.x));
    EXPECT_EQ(v.at({"Window Pos", "Y"}), MemoryProfile::Value(c.y));
    EXPECT_EQ(v.at({"Window Pos", "Width"}), MemoryProfile::Value(c.width));
    EXPECT_EQ(v.at({"Window Pos", "Height"}), MemoryProfile::Value(c.height));
  }
}

// Sets a locale whose decimal separator is a comma for the length of a test.
class CommaLocale : public ::testing::Test {
 protected:
  // Which spelling of the locale name exists depends on the system, so both are tried. setlocale
  // gives null for a name that is not installed.
  void SetUp() override {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8"}) {
      if (std::setlocale(LC_ALL, name) != nullptr) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        // Confirms that the locale really prints a comma. Without it the test could pass without
        // having checked anything.
        if (std::string(text) == "1,5") return;
      }
    }
    // A locale may have been set above and still failed the comma check, so the default is
    // restored before skipping.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no German locale installed";
  }
  // setlocale changes the whole process, so a locale left in place would reach the tests that run
  // afterwards.
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// Profiles must not depend on the language of the system they were written on. Conversions that
// follow the C locale setting would fail here in both directions: the point would end the number
// on loading, and Save would write a comma.
TEST_F(CommaLocale, CoordinatesAreWrittenAndReadWithAPoint) {
  MemoryProfile profile;
  profile.WriteString("Current Coordinates", "Latitude", "35.681236000000");
  // A comma ends the number even in a locale where it is the decimal separator, so this text loads
  // as 139 and not as 139.5.
  profile.WriteString("Current Coordinates", "Longitude", "139,5");
  profile.WriteString("Regions", "Latitude1-0", "-0.25");
  SettingsStore store(profile);
  EXPECT_EQ(store.viewCenterLatitude, 35.681236);
  EXPECT_EQ(store.viewCenterLongitude, 139.0);
  EXPECT_EQ(store.GetRegion(0)->latitude1, -0.25);

  // Replaces the 139 that was loaded, so that the longitude written below also has decimals that
  // need a separator.
  store.viewCenterLongitude = 139.767125;
  store.Save();
  EXPECT_EQ(profile.Values().at({"Current Coordinates", "Latitude"}), MemoryProfile::Value(std::string("35.681236000000")));
  EXPECT_EQ(profile.Values().at({"Current Coordinates", "Longitude"}),
            MemoryProfile::Value(std::string("139.767125000000")));
  EXPECT_EQ(profile.Values().at({"Regions", "Latitude1-0"}), MemoryProfile::Value(std::string("-0.250000000000")));
}

}  // namespace
}  // namespace tessel
