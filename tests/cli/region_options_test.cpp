// Regions named on the command line in degrees or by a saved name: the
// pixels must be those the editor selects when it recalls the same region
// on the same map, and the file those the export writes for that selection.

#include "tessel/cli/region_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "common/file_error.h"
#include "common/profile.h"
#include "tessel/cli/export_command.h"
#include "tessel/cli/ini_profile.h"
#include "tessel/cli/regions_command.h"
#include "tessel/document/region_commands.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/map/combined_map.h"
#include "tests/support/cli_call.h"
#include "tests/support/document_fixture.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel::cli {
namespace {

namespace fs = std::filesystem;
using testsupport::CallCli;
using testsupport::CliResult;
using testsupport::TempFolder;

// These three hand the command's entry function to CallCli and get back its exit code with the
// texts it wrote as output and as errors, so a test can check all three.
CliResult Export(const std::vector<std::string>& args) { return CallCli(RunExport, args); }
CliResult Save(const std::vector<std::string>& args) { return CallCli(RunSave, args); }
CliResult Regions(const std::vector<std::string>& args) { return CallCli(RunRegions, args); }

// One entry of the Regions section as QSettings writes it: the name's blank
// escaped in the key, the texts as they are.
std::string IniEntry(int index, const std::string& name, const std::string& north, const std::string& west,
                     const std::string& south, const std::string& east) {
  // The corners arrive as north, west, south, east, but the keys pair them by axis: Latitude1 is
  // north, Latitude2 south, Longitude1 west and Longitude2 east. The name goes in unchanged, so a
  // caller whose name needs quotes or escapes in the INI form must write them itself.
  const std::string i = std::to_string(index);
  return "Latitude1-" + i + "=" + north + "\nLatitude2-" + i + "=" + south + "\nLongitude1-" + i + "=" + west +
         "\nLongitude2-" + i + "=" + east + "\nRegion%20Name-" + i + "=" + name + "\n";
}

// The editor's document, whose region recall sets the selection of a view.
class SelectionView : public ViewPort {
 public:
  // Centring has no effect here; what the test reads back is the rectangle that the recall leaves
  // in selection.
  void CenterOnPixel(imaging::Point) override {}
  void CenterOnStoredCenter() override {}
  imaging::Rect Selection() const override { return selection; }
  void SetSelection(const imaging::Rect& rect) override { selection = rect; }
  imaging::Rect selection;
};

// Plays the user in the region list. It recalls the first item whose name equals the wanted one
// exactly, case included, and cancels the form when there is none, which leaves the selection as
// it was.
class RecallByName : public RegionListDialogRunner {
 public:
  bool Run(RegionListForm& form) override {
    for (const RegionListForm::Item& item : form.Items()) {
      // The item's own entry is passed on, not its position in the loop.
      if (item.name == name) return form.Recall(item.entry);
    }
    form.Cancel();
    return false;
  }
  std::string name;
};
// Installing the region commands takes a name dialog as well. The recall test executes no command
// but the recall, so this one just answers that no name was given.
class NoNameDialog : public RegionNameDialogRunner {
 public:
  std::optional<std::string> Run() override { return std::nullopt; }
};

// Both maps are 256 × 128 pixels over one degree each way, so that quarter
// and 1/256 degrees land on whole pixels: x = 256 (lon − west) and
// y = 128 (north − lat), each truncated toward zero.
constexpr int kWidth = 256;
constexpr int kHeight = 128;

// The two members must hold the same four numbers, north, west, south, east: the text goes to the
// command line and the corners to the editor's map, and the test compares what comes of both.
struct MapCorners {
  const char* text;  // as --image takes them
  GeoCorners corners;
};
const MapCorners kJapan{"36,139,35,140", {36, 139, 35, 140}};
const MapCorners kChile{"-33,-71,-34,-70", {-33, -71, -34, -70}};

// What the command line makes of a region: it shares pixels with the map, it has pixels but none
// of them on the map, or its right or bottom edge does not lie beyond its left or top one.
enum class Outcome { kCut, kOutside, kNoPixels };

// The degrees stay text because the same characters go into the INI file, into --geo-region and
// through std::stod, so the ways of naming the region start from identical input.
struct RegionCase {
  const char* name;
  const MapCorners* map;
  const char* north;
  const char* west;
  const char* south;
  const char* east;
  // Left, top, right, bottom, with right and bottom exclusive. The rectangle is not clipped to the
  // map, so edges may be negative or lie beyond 256 and 128.
  imaging::Rect pixels;  // worked out by hand from the formula above
  Outcome outcome;
};

// Worked through for "one pixel": x runs from 256 × 0.5 = 128 to 256 × 0.50390625 = 129, and y
// from 128 × 0.5 = 64 to 128 × 0.5078125 = 65. In "truncated", 256 × −0.001 = −0.256 becomes 0 and
// 256 × 0.501 = 128.256 becomes 128. "Touching the west edge" ends at x = 0, which is exclusive,
// so it shares no pixel with the map.
const RegionCase kRegionCases[] = {
    {"inside", &kJapan, "35.75", "139.25", "35.5", "139.5", {64, 32, 128, 64}, Outcome::kCut},
    {"over the top left", &kJapan, "36.25", "138.75", "35.75", "139.25", {-64, -32, 64, 32}, Outcome::kCut},
    {"over the bottom right", &kJapan, "35.25", "139.75", "34.5", "140.5", {192, 96, 384, 192}, Outcome::kCut},
    {"around the map", &kJapan, "37", "138", "34", "141", {-256, -128, 512, 256}, Outcome::kCut},
    {"one pixel", &kJapan, "35.5", "139.5", "35.4921875", "139.50390625", {128, 64, 129, 65}, Outcome::kCut},
    // Truncation toward zero: a hair west of the map is still its pixel 0,
    // a hair inside a pixel is that pixel.
    {"truncated", &kJapan, "35.75", "138.999", "35.5", "139.501", {0, 32, 128, 64}, Outcome::kCut},
    {"east of the map", &kJapan, "35.75", "140.25", "35.5", "140.5", {320, 32, 384, 64}, Outcome::kOutside},
    {"touching the west edge", &kJapan, "35.75", "138.5", "35.5", "139", {-128, 32, 0, 64}, Outcome::kOutside},
    {"far away", &kJapan, "-10", "10", "-11", "11", {-33024, 5888, -32768, 6016}, Outcome::kOutside},
    {"no width", &kJapan, "35.75", "139.25", "35.5", "139.25", {64, 32, 64, 64}, Outcome::kNoPixels},
    {"north below south", &kJapan, "35.5", "139.25", "35.75", "139.5", {64, 64, 128, 32}, Outcome::kNoPixels},
    {"south and west", &kChile, "-33.25", "-70.75", "-33.5", "-70.5", {64, 32, 128, 64}, Outcome::kCut},
    {"south and west, over the edge", &kChile, "-32.75", "-71.25", "-33.25", "-70.75", {-64, -32, 64, 32},
     Outcome::kCut},
    {"south of the map", &kChile, "-34.25", "-70.75", "-34.5", "-70.5", {64, 160, 128, 192}, Outcome::kOutside},
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// RegionCase. Failure messages then show the case's name instead of the bytes of the struct.
void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

// Builds the same map twice over: as a document in the editor, and as an image argument for the
// command line. dir_ is declared first and so destroyed last, after the members that may still use
// files in it.
class RegionRecall : public ::testing::TestWithParam<RegionCase> {
 protected:
  void SetUp() override {
    const RegionCase& c = GetParam();
    image_ = dir_ / "map.bmp";
    testsupport::WriteFile(image_, testsupport::Bmp24(kWidth, kHeight, 0x336699));
    // The wizard's answer has to be queued before NewMapFromImage runs, since no user is there to
    // give the image and its corners.
    fixture_.wizard.results.push_back(NewMapResult{image_, c.map->corners, 1});
    fixture_.doc.NewMapFromImage();
    ASSERT_NE(fixture_.doc.Map(), nullptr);
    // The view must be in place before a recall, because the recall reports its result by setting
    // the view's selection.
    fixture_.doc.SetView(&view_);
    InstallRegionCommands(fixture_.doc, fixture_.settings, nameDialog_, listDialog_, fixture_.prompts);
    ini_ = dir_ / "Tessel.ini";
    // The wanted region is entry 1. Entry 0 is a decoy off both maps, so code that took the first
    // entry instead of looking for the name would give other pixels.
    testsupport::WriteText(ini_, "[Regions]\n" + IniEntry(0, "Other", "1", "2", "0", "3") +
                                         IniEntry(1, "Chosen", c.north, c.west, c.south, c.east) +
                                         "Scroll%20to%20center=1\n");
  }

  // The form --image takes for a picture with corners, for example map.bmp@36,139,35,140 after the
  // folder.
  std::string ImageArg() const { return image_.string() + "@" + GetParam().map->text; }
  // North, west, south, east, the order --geo-region expects and the one in which GeoCorners is
  // filled below.
  std::string Degrees() const {
    const RegionCase& c = GetParam();
    return std::string(c.north) + "," + c.west + "," + c.south + "," + c.east;
  }

  TempFolder dir_;
  fs::path image_;
  fs::path ini_;
  testsupport::DocumentFixture fixture_;
  SelectionView view_;
  NoNameDialog nameDialog_;
  RecallByName listDialog_;
};

// The editor's recall gives the reference rectangle. ResolveRegion must then return the same one
// by name and by degrees, and at last the export command is run as a whole. For a refused region
// the same wording is expected from the function and from the command.
TEST_P(RegionRecall, SelectsWhatTheEditorSelectsAndCutsItsPixels) {
  const RegionCase& c = GetParam();
  // The editor, reading the same file through its own profile kind.
  IniProfile editorProfile = IniProfile::Read(ini_);
  SettingsStore editorSettings(editorProfile);
  // The region commands were installed on the fixture's settings, not on the file, so the entries
  // read from the file are copied there before the recall.
  for (int i = 0; i < SettingsStore::kRegionCount; ++i) fixture_.settings.ReplaceRegion(i, *editorSettings.GetRegion(i));
  // Must be set before Execute, which runs the list dialog. The dialog compares exactly, so the
  // spelling is that of the file.
  listDialog_.name = "Chosen";
  fixture_.doc.Execute(res::CommandId::kRecallRegions);
  const imaging::Rect selected{view_.selection.left, view_.selection.top, view_.selection.right,
                              view_.selection.bottom};
  // Checked for the refused cases too: the editor selects a region even when it is empty or off
  // the map, as {64, 32, 64, 64} for "no width". Refusing it is up to the command line.
  EXPECT_EQ(selected, c.pixels);

  RegionOptions byName;
  // Lower case on purpose, as the file says "Chosen": the command line finds a saved name without
  // regard to case.
  byName.savedName = "chosen";
  byName.settingsFile = ini_;
  RegionOptions byDegrees;
  byDegrees.degrees = GeoCorners{std::stod(c.north), std::stod(c.west), std::stod(c.south), std::stod(c.east)};
  // For a region that is cut this holds the second text, but it is not used then.
  const char* refusal = c.outcome == Outcome::kOutside ? "lies outside the map" : "has no pixels on this map";
  for (const RegionOptions* options : {&byName, &byDegrees}) {
    if (c.outcome == Outcome::kCut) {
      const imaging::Rect region = ResolveRegion(*options, *fixture_.doc.Map());
      EXPECT_EQ((imaging::Rect{region.left, region.top, region.right, region.bottom}), selected);
    } else {
      try {
        ResolveRegion(*options, *fixture_.doc.Map());
        // Reached when ResolveRegion returns instead of throwing. Without it, a region wrongly
        // accepted would pass unnoticed.
        ADD_FAILURE() << "not refused";
      } catch (const RegionRefusal& e) {
        EXPECT_NE(std::string(e.what()).find(refusal), std::string::npos) << e.what();
      }
    }
  }

  // The whole command: by name, by degrees and by the selection's pixels,
  // the same file, or the refusal and no file.
  const std::string pixels = std::to_string(selected.left) + "," + std::to_string(selected.top) + "," +
                             std::to_string(selected.right) + "," + std::to_string(selected.bottom);
  // The order matters below: index 2 is the pixel form, skipped for refused regions and used as
  // the reference when the files are compared.
  const std::vector<std::vector<std::string>> forms = {
      {"--saved-region", "CHOSEN", "--settings", ini_.string()}, {"--geo-region", Degrees()}, {"--region", pixels}};
  std::vector<std::string> written;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    if (k == 2 && c.outcome != Outcome::kCut) break;
    const fs::path out = dir_ / ("out" + std::to_string(k));
    // One folder per form, since they all write a file named map1.mbp. It starts empty, which lets
    // the check after a refusal show that nothing at all was written.
    fs::create_directory(out);
    std::vector<std::string> args = {"--image", ImageArg(), "--out-dir", out.string()};
    args.insert(args.end(), forms[k].begin(), forms[k].end());
    const CliResult r = Export(args);
    if (c.outcome == Outcome::kCut) {
      // ASSERT leaves the test here, so the file is not read after an export that failed.
      ASSERT_EQ(r.code, 0) << forms[k][0] << "\n" << r.err;
      written.push_back(testsupport::ReadText(out / "map1.mbp"));
    } else {
      EXPECT_EQ(r.code, 1) << forms[k][0];
      EXPECT_NE(r.err.find(refusal), std::string::npos) << r.err;
      EXPECT_TRUE(fs::is_empty(out)) << forms[k][0];
    }
  }
  if (c.outcome == Outcome::kCut) {
    // Guards the indexing below, which would be undefined with fewer than three files.
    ASSERT_EQ(written.size(), 3u);
    // The --region file was cut with the pixels the editor selected, so equality with it ties the
    // named forms to the editor byte for byte.
    EXPECT_EQ(written[0], written[2]);
    EXPECT_EQ(written[1], written[2]);
  }
}

// GoogleTest accepts only ASCII letters, digits and underscores in these names, and they must be
// unique. "south and west, over the edge" becomes "south_and_west__over_the_edge".
INSTANTIATE_TEST_SUITE_P(Regions, RegionRecall, ::testing::ValuesIn(kRegionCases),
                         [](const ::testing::TestParamInfo<RegionCase>& info) {
                           std::string name;
                           for (const char ch : std::string(info.param.name)) {
                             // The cast is needed because std::isalnum is undefined for a negative
                             // char.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// Holds a map over the corners of kJapan without a document, and a settings file whose entries
// differ in their west edge, so that the left pixel of a resolved region tells which entry was
// used.
class RegionOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(dir_ / "map.bmp", testsupport::Bmp24(kWidth, kHeight, 0x336699));
    ASSERT_EQ(map_.AddImageSource(dir_ / "map.bmp", kJapan.corners, 1), 0);
    // Entry i lies i pixels from the west edge; entry 3 is free but for its
    // coordinates, which no name can reach.
    testsupport::WriteText(
        ini_, "[Regions]\n" + IniEntry(0, "Kanto", "35.75", "139", "35.5", "139.5") +
                  IniEntry(1, "ＴＯＫＹＯ", "35.75", "139.00390625", "35.5", "139.5") +
                  IniEntry(2, "AREA", "35.75", "139.0078125", "35.5", "139.5") +
                  IniEntry(3, "", "35.75", "139.01171875", "35.5", "139.5") +
                  IniEntry(4, "area", "35.75", "139.015625", "35.5", "139.5") +
                  IniEntry(5, "Ōsaka", "35.75", "139.01953125", "35.5", "139.5") +
                  IniEntry(6, "\"  blank  \"", "35.75", "139.0234375", "35.5", "139.5") +
                  IniEntry(7, "Many digits", "35.123456789012345678", "139.98765432109876543",
                           "35.0000000000000001", "139.99999999999999"));
  }
  TempFolder dir_;
  // Members are initialized in the order they are declared, so dir_ must stay above this line, and
  // services_ above map_.
  fs::path ini_ = dir_ / "Tessel.ini";
  testsupport::TestServices services_;
  CCombinedMap map_{services_.Get()};
};

TEST_F(RegionOptionsTest, NamesAreFoundAsTheEditorFindsThem) {
  // Case is folded for ASCII and full-width Latin letters, but Ō and ō stay different, and
  // full-width letters do not match ASCII ones. Blanks at the ends count, and part of a name is
  // not enough. "area" gives entry 2, not the exact match in entry 4: the first match wins.
  const struct {
    const char* query;
    int entry;  // -1: none
  } cases[] = {
      {"Kanto", 0},  {"kanto", 0},   {"KANTO", 0},  {"ｔｏｋｙｏ", 1},   {"Tokyo", -1},     {"Area", 2},
      {"area", 2},   {"Ōsaka", 5},   {"ōsaka", -1}, {"  blank  ", 6}, {"blank", -1},     {"Kant", -1},
      {"Kantoo", -1},
  };
  for (const auto& c : cases) {
    RegionOptions options;
    options.savedName = c.query;
    options.settingsFile = ini_;
    if (c.entry < 0) {
      try {
        ResolveRegion(options, map_);
        ADD_FAILURE() << c.query << " was found";
      } catch (const RegionRefusal& e) {
        // The message must repeat the name as it was typed and give the path of the file searched.
        EXPECT_NE(std::string(e.what()).find("no region named '" + std::string(c.query) + "' is saved in " +
                                              ini_.string()),
                  std::string::npos)
            << e.what();
      }
      continue;
    }
    // The left edge is the entry's number: Ōsaka's west of 139.01953125 gives 256 × 0.01953125 =
    // 5.
    EXPECT_EQ(ResolveRegion(options, map_).left, c.entry) << c.query;
  }
}

TEST_F(RegionOptionsTest, RegionsListsTheNamedEntriesWithCornersThatSelectTheSamePixels) {
  CliResult r = Regions({"--settings", ini_.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  // Entries come in the order of the file, and entry 3, which has no name, is left out. The last
  // line shows what a double keeps of the digits: 35.0000000000000001 is read as 35 and
  // 139.99999999999999 as 140, whose neighbour below is about 2.8e-14 away.
  EXPECT_EQ(r.out,
            "Kanto: 35.75,139,35.5,139.5\n"
            "ＴＯＫＹＯ: 35.75,139.00390625,35.5,139.5\n"
            "AREA: 35.75,139.0078125,35.5,139.5\n"
            "area: 35.75,139.015625,35.5,139.5\n"
            "Ōsaka: 35.75,139.01953125,35.5,139.5\n"
            "  blank  : 35.75,139.0234375,35.5,139.5\n"
            "Many digits: 35.123456789012344,139.98765432109877,35,140\n");
  EXPECT_EQ(r.err, "");

  // The printed corners, given back as --geo-region, are the saved ones.
  const std::string line = r.out.substr(r.out.rfind("Many digits: ") + 13);
  RegionOptions byDegrees;
  std::vector<double> v;
  std::stringstream parts(line);
  for (std::string part; std::getline(parts, part, ',');) v.push_back(std::stod(part));
  ASSERT_EQ(v.size(), 4u);
  byDegrees.degrees = GeoCorners{v[0], v[1], v[2], v[3]};
  RegionOptions byName;
  byName.savedName = "Many digits";
  byName.settingsFile = ini_;
  const imaging::Rect a = ResolveRegion(byDegrees, map_);
  const imaging::Rect b = ResolveRegion(byName, map_);
  EXPECT_EQ((imaging::Rect{a.left, a.top, a.right, a.bottom}), (imaging::Rect{b.left, b.top, b.right, b.bottom}));
  // Stricter than the pixels, which would hide a small error: the printed north must read back as
  // exactly the same double as the one in the file.
  EXPECT_EQ(ReadSavedRegions(ini_).entries[7].latitude1, v[0]);

  r = Regions({"--settings", ini_.string(), "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 13), "{\"settings\": ");
  EXPECT_NE(r.out.find("\"regions\": [{\"name\": \"Kanto\", \"north\": 35.75, \"west\": 139, \"south\": 35.5, "
                       "\"east\": 139.5}, {\"name\": \"ＴＯＫＹＯ\""),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("139.01171875"), std::string::npos);  // the free entry
}

// Names that hold what a terminal takes for commands: the text form writes
// the controls as escapes, as the JSON form does, so that nothing of a
// settings file reaches the terminal as a command.
TEST_F(RegionOptionsTest, RegionsWritesTheControlsOfANameAsEscapes) {
  const fs::path ini = dir_ / "controls.ini";
  const struct {
    const char* inIni;  // as the INI file holds it (QSettings' escapes)
    const char* text;
    const char* json;
  } cases[] = {
      // Quoted, as QSettings writes a text with a semicolon.
      {"\"\\x1b]0;owned\\a\\x1b[2J\"", "\\x1B]0;owned\\x07\\x1B[2J", "\\u001b]0;owned\\u0007\\u001b[2J"},
      {"tab\\there", "tab\\x09here", "tab\\there"},
      {"C1 \xC2\x9B" "2J", "C1 \\u009B2J", "C1 \\u009b2J"},
      {"back\\\\slash", "back\\\\slash", "back\\\\slash"},
      {"東京 \\x7f", "東京 \\x7F", "東京 \\u007f"},
  };
  std::string text = "[Regions]\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    text += IniEntry(static_cast<int>(i), cases[i].inIni, "36", "139", "35", "140");
  }
  // North below south: refused by name.
  text += IniEntry(static_cast<int>(std::size(cases)), "\\x1b[2Jupside down", "35", "139", "36", "140");
  testsupport::WriteText(ini, text);
  const CliResult r = Regions({"--settings", ini.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const CliResult json = Regions({"--settings", ini.string(), "--json"});
  ASSERT_EQ(json.code, 0) << json.err;
  for (const auto& c : cases) {
    EXPECT_NE(r.out.find(std::string(c.text) + ": 36,139,35,140\n"), std::string::npos) << c.text << " in\n" << r.out;
    EXPECT_NE(json.out.find("\"name\": \"" + std::string(c.json) + "\""), std::string::npos) << c.json << " in\n" << json.out;
  }
  // The whole output is searched, not just the names. The line feed is not among these, since it
  // ends the lines of the listing.
  for (const char control : {'\x1b', '\a', '\t', '\x7f'}) EXPECT_EQ(r.out.find(control), std::string::npos) << int(control);
  // U+009B takes two bytes in UTF-8, so it is looked for as a string.
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
  // A refusal that names a saved region escapes it too.
  RegionOptions options;
  // The real escape byte, which is what reading the INI file makes of its \x1b. It has to be found
  // by that name and yet appear as \x1B in the message.
  options.savedName = "\x1b[2Jupside down";
  options.settingsFile = ini;
  try {
    ResolveRegion(options, map_);
    ADD_FAILURE() << "resolved";
  } catch (const RegionRefusal& e) {
    EXPECT_NE(std::string(e.what()).find("the saved region '\\x1B[2Jupside down' has no pixels"), std::string::npos)
        << e.what();
    EXPECT_EQ(std::string(e.what()).find('\x1b'), std::string::npos) << e.what();
  }
}

// One command gets the region by its saved name and the other by the same degrees, so equal files
// show both that the two commands cut alike and that the two ways of naming agree.
TEST_F(RegionOptionsTest, SaveCutsTheRegionAsTheExportDoes) {
  const std::string image = (dir_ / "map.bmp").string() + "@" + kJapan.text;
  const CliResult saved = Save({"--image", image, "--output", (dir_ / "saved.mbp").string(), "--saved-region", "kanto",
                             "--settings", ini_.string()});
  ASSERT_EQ(saved.code, 0) << saved.err;
  const CliResult exported = Export({"--image", image, "--out-dir", dir_.Path().string(), "--geo-region",
                                  "35.75,139,35.5,139.5"});
  ASSERT_EQ(exported.code, 0) << exported.err;
  // The region is pixels 0 to 128 by 32 to 64, which fits within a single tile.
  EXPECT_EQ(fs::file_size(dir_ / "saved.mbp"), 256u + 58678u);  // one tile
  EXPECT_EQ(testsupport::ReadText(dir_ / "saved.mbp"), testsupport::ReadText(dir_ / "map1.mbp"));
  const CliResult outside = Save({"--image", image, "--output", (dir_ / "none.mbp").string(), "--geo-region",
                               "35.75,140.25,35.5,140.5"});
  EXPECT_EQ(outside.code, 1);
  // The pixels in the message follow from the degrees: 256 × 1.25 = 320 and 256 × 1.5 = 384
  // across, 128 × 0.25 = 32 and 128 × 0.5 = 64 down. The map ends at x = 256.
  EXPECT_NE(outside.err.find("tessel-cli: the region of --geo-region lies outside the map (pixels 320,32,384,64 of a "
                             "map of 256 x 128 pixels)"),
            std::string::npos)
      << outside.err;
  EXPECT_FALSE(fs::exists(dir_ / "none.mbp"));
}

TEST_F(RegionOptionsTest, UsageErrorsAndRefusals) {
  const std::string image = (dir_ / "map.bmp").string() + "@" + kJapan.text;
  const std::string out = dir_.Path().string();
  const std::string ini = ini_.string();
  // The header without its bracket is the third line, the number the message must give, counting
  // from 1.
  testsupport::WriteText(dir_ / "broken.ini", "[Regions]\nRegion%20Name-0=Kanto\n[Other\n");
  // Code 2 stands for a command line that is wrong in itself, code 1 for a well-formed one whose
  // settings file or region cannot be used.
  const struct {
    bool save;
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {false, {"--region", "0,0,5,5", "--geo-region", "36,139,35,140"}, 2, "exclude each other"},
      {false, {"--geo-region", "36,139,35,140", "--saved-region", "Kanto"}, 2, "exclude each other"},
      {false, {"--saved-region", "Kanto", "--region", "0,0,5,5"}, 2, "exclude each other"},
      {true, {"--geo-region", "36,139,35,140", "--saved-region", "Kanto"}, 2, "exclude each other"},
      {false, {"--settings", ini}, 2, "--settings goes with --saved-region"},
      {false, {"--geo-region", "36,139,35"}, 2, "--geo-region needs 4 numbers"},
      {false, {"--geo-region", "36,139,35,east"}, 2, "bad number 'east' in --geo-region"},
      {false, {"--geo-region", "36,139,nan,140"}, 2, "'nan' in --geo-region is not a finite number"},
      {false, {"--geo-region"}, 2, "--geo-region needs a value"},
      {false, {"--saved-region", ""}, 2, "--saved-region needs a name"},
      {true, {"--region", "0,0,5,5"}, 2, "unknown option '--region'"},
      {false, {"--saved-region", "Nowhere", "--settings", ini}, 1, "no region named 'Nowhere' is saved in " + ini},
      {false, {"--saved-region", "Kanto", "--settings", (dir_ / "none.ini").string()}, 1, "none.ini: cannot open"},
      {false, {"--saved-region", "Kanto", "--settings", out}, 1, "a folder, not a file"},
      {false,
       {"--saved-region", "Kanto", "--settings", (dir_ / "broken.ini").string()},
       1,
       "the settings in " + (dir_ / "broken.ini").string() + " cannot be read: the section name in line 3 has no "
                                                            "closing ']'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--image", image};
    if (c.save) {
      args.insert(args.end(), {"--output", (dir_ / "s.mbp").string()});
    } else {
      args.insert(args.end(), {"--out-dir", out});
    }
    // The case's own options go last. The one that ends in --geo-region without a value depends on
    // this: with another option behind it, the value would not be missing at the end of the line.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = c.save ? Save(args) : Export(args);
    EXPECT_EQ(r.code, c.code) << c.err << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
    // A usage error also prints the usage of the command that was called, so save must not show
    // that of export.
    if (c.code == 2) {
      EXPECT_NE(r.err.find(c.save ? "Usage: tessel-cli save" : "Usage: tessel-cli export"), std::string::npos);
    }
  }
  // Checked once after the loop, as all the cases share these two paths and none of them may write
  // a file.
  EXPECT_FALSE(fs::exists(dir_ / "map1.mbp"));
  EXPECT_FALSE(fs::exists(dir_ / "s.mbp"));

  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } listing[] = {
      {{"--bogus"}, 2, "unknown option '--bogus'"},
      {{"--settings"}, 2, "--settings needs a value"},
      {{ini}, 2, "unexpected argument"},
      {{"--settings", (dir_ / "none.ini").string()}, 1, "none.ini: cannot open"},
      {{"--settings", (dir_ / "broken.ini").string()}, 1, "cannot be read"},
  };
  for (const auto& c : listing) {
    const CliResult r = Regions(c.args);
    EXPECT_EQ(r.code, c.code) << c.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.err << "\n" << r.err;
    // A failed listing leaves the output empty, so a program reading it gets no partial list; the
    // explanation goes to the errors.
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Regions({"--help"}).code, 0);
}

// Without --settings the editor's own file is read, from where the editor
// keeps it; when there is none, no region is saved.
TEST_F(RegionOptionsTest, TheEditorsOwnFileByDefault) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied into a string at once, because the pointer from getenv may no longer be valid after
  // setenv changes the variable.
  const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
  const fs::path own = dir_ / "config" / "Norvane" / "Tessel.ini";
  EXPECT_EQ(DefaultSettingsPath(), own);

  CliResult r = Regions({});
  // A missing default file is no error for the listing: code 0, empty output and a note among the
  // errors. A missing file named with --settings gives code 1 instead, as tested above.
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tessel-cli: no regions are saved in " + own.string() + "\n");
  const std::string image = (dir_ / "map.bmp").string() + "@" + kJapan.text;
  r = Export({"--image", image, "--out-dir", dir_.Path().string(), "--saved-region", "Kanto"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no region named 'Kanto' is saved in " + own.string()), std::string::npos) << r.err;

  // copy_file does not create folders, so the parent must exist first. From here on the same
  // commands find the file without being told where it is.
  fs::create_directories(own.parent_path());
  fs::copy_file(ini_, own);
  r = Regions({"--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\"name\": \"Kanto\""), std::string::npos) << r.out;
  r = Export({"--image", image, "--out-dir", dir_.Path().string(), "--saved-region", "Kanto"});
  EXPECT_EQ(r.code, 0) << r.err;

  // The environment belongs to the whole process, so later tests would otherwise look for settings
  // in this test's folder. The checks above are EXPECT, which carries on after a failure, so a
  // failed check does not skip this.
  if (kept) {
    ::setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

// The reader's own cases, in bytes worked out by hand from the INI form
// QSettings writes (its agreement with QSettings is tested beside Qt).
TEST(IniProfileTest, ReadsTheFormQSettingsWrites) {
  // Starts with a byte order mark and a comment and has CRLF line ends, none of which may end up
  // in a key or value. The line without an equals sign must not make the parse fail.
  const std::string ini =
      "\xEF\xBB\xBF; written by hand\r\n"
      "[Regions]\r\n"
      "Region%20Name-0=\"  Kanto, east \" ; the comment\r\n"
      "Region%20Name-1=a\\tb\\x41\\101\\\"\\\\\r\n"
      "Region%20Name-2=one, two ,three\r\n"
      "Region%20Name-3=@@at\r\n"
      "Region%20Name-4=x\xE3\x81\r\n"
      "Region%20Name-5=\\xd83d\\xde00\r\n"
      "%U5730%U56F3=map\r\n"
      "Scroll%20to%20center= 0 \r\n"
      "[Other]\r\n"
      "garbage line\r\n"
      "Region%20Name-0=elsewhere\r\n";
  std::optional<IniProfile> p = IniProfile::Parse(ini);
  ASSERT_TRUE(p);
  // Quotes keep the outer blanks and the comma of entry 0. Unquoted commas in entry 2 make a list,
  // joined again without the blanks around its parts. In entry 1, \x41 and \101 are both A, in hex
  // and in octal. The two escapes of entry 5 are a surrogate pair and become one character of four
  // bytes. Keys are case-sensitive, so "region name-0" is missing.
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"Region Name-0", "  Kanto, east "},
      {"Region Name-1", "a\tbAA\"\\"},
      {"Region Name-2", "one,two,three"},
      {"Region Name-3", "@at"},
      {"Region Name-4", "x"},  // a sequence cut by the end is dropped
      {"Region Name-5", "\xF0\x9F\x98\x80"},
      {"地図", "map"},
      {"Region Name-6", "<missing>"},
      {"region name-0", "<missing>"},
  };
  for (const auto& c : cases) EXPECT_EQ(p->GetString("Regions", c.key, "<missing>"), c.text) << c.key;
  // The fallback is 7, so 0 proves that the value was read despite the blanks around it.
  EXPECT_EQ(p->GetInt("Regions", "Scroll to center", 7), 0);
  EXPECT_EQ(p->GetInt("Regions", "Region Name-2", 7), 7);  // a list is no number
  // The same key stands in both sections, and neither value may replace the other.
  EXPECT_EQ(p->GetString("Other", "Region Name-0", ""), "elsewhere");

  std::size_t line = 0;
  EXPECT_FALSE(IniProfile::Parse("[Regions]\nk=1\n\n[Other\n", &line));
  EXPECT_EQ(line, 4u);
}

}  // namespace
}  // namespace tessel::cli
