/*
 * Tests how the document opens, joins, saves and closes maps, reads and writes track logs, and how
 * the application commands drive it. Real map, image and track files are written to a temporary
 * folder, while fakes take the place of the window, the prompts, the wizard and the file choosers.
 * The window is both observer and view of the document, and the hints and view moves that a step
 * causes are compared, in order, with a shared event log. Answers have to be queued before the
 * call that uses them; a wizard or chooser with nothing queued acts as if the user had cancelled.
 */
#include "tessel/document/tessel_doc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/profile.h"
#include "common/text_format.h"
#include "tessel/document/app_commands.h"
#include "tessel/map/container_file_source.h"
#include "tessel/map/garmap_folder_source.h"
#include "tessel/map/image_source.h"
#include "tessel/res/strings.h"
#include "tests/support/document_fixture.h"
#include "tests/support/handheld_track_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using common::PromptAnswer;
using res::CommandId;

// A container of 2 × 1 tiles of 20 × 10 pixels over 36 N to 35 N, 139 E to
// 141 E: 0.05 degree per pixel across, 0.1 down.
constexpr int kTileW = 20;
constexpr int kTileH = 10;
// The value of a pixel is its column, 0 to 19, so a tile's content is fixed and two calls give the
// same bytes.
std::vector<std::uint8_t> Tile() { return Bmp8(kTileW, kTileH, [](int x, int) { return static_cast<std::uint8_t>(x); }); }
// The header is told the byte size of one tile, so the tile has to be built first. Both tiles are
// the same bytes, and their number must match the 2 × 1 given in the header. The map comes out 40
// × 10 pixels.
std::vector<std::uint8_t> ContainerBytes() {
  const std::vector<std::uint8_t> tile = Tile();
  std::vector<std::uint8_t> file = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36.0", "139.0", "35.0",
                                                   "141.0", 2, 1, kTileW, kTileH, 8, 1);
  for (int i = 0; i < 2; ++i) file.insert(file.end(), tile.begin(), tile.end());
  return file;
}

// A Garmap CE folder of one tile of 20 × 10 pixels over 36 N to 35 N, 139 E to 140 E.
fs::path WriteGarmap(const fs::path& dir, const std::string& name) {
  // After the tile counts come north, west, south and east, then the tile's width and height. One
  // degree over 20 pixels is 0.05 degree per pixel, the container's scale, and the north-west
  // corner is the same too, so a position falls on the same pixel in both maps.
  WriteText(dir / name, "Garmap CE\nx\nbmp\n1\n1\n36\n139\n35\n140\n20\n10\n8\n");
  WriteFile(dir / "0.bmp", Tile());
  return dir / name;
}

// One track point, written by hand: the 78-byte database header, one record
// entry and the record.
std::vector<std::uint8_t> TrackLogBytes(const std::string& name) {
  // 124 bytes, all zero at first: what is not set below reads as zero, and the name copied in
  // without its terminator is still ended by a zero byte. The name must be shorter than the header
  // fields that follow it.
  std::vector<std::uint8_t> b(78 + 8 + 38, 0);
  std::memcpy(b.data(), name.data(), name.size());
  // Numbers in this format have their high byte first, so a small value goes into the last byte of
  // its field: the count at 76 and 77, the record's offset at 78 to 81, the time at 86 to 89.
  b[77] = 1;   // one record
  b[81] = 86;  // at offset 86
  b[86 + 3] = 60;  // time 60
  // An IEEE double, high byte first. 0x4041C0 has the exponent for 32 and the fraction 0.109375,
  // and 32 × 1.109375 is 35.5. The longitude is built the same way: 128 × 1.095703125 is 140.25.
  const std::uint8_t lat[8] = {0x40, 0x41, 0xC0, 0, 0, 0, 0, 0};  // 35.5
  const std::uint8_t lon[8] = {0x40, 0x61, 0x88, 0, 0, 0, 0, 0};  // 140.25
  std::memcpy(&b[86 + 4], lat, 8);
  std::memcpy(&b[86 + 12], lon, 8);
  b[86 + 20] = 'N';
  b[86 + 21] = 'E';
  return b;
}

// The base of the document tests. GoogleTest builds a new one for each test, so files, settings,
// queued answers and recorded calls do not pass from one test to the next.
class Document : public ::testing::Test {
 protected:
  // The window is attached before a test opens anything, so the event log holds the hints from the
  // first map on.
  Document() {
    doc_.Observers().Add(&window_);
    doc_.SetView(&window_);
    window_.document = &doc_;
    window_.settings = &settings_;
    // The centre of the container map: pixel (30, 5).
    settings_.viewCenterLatitude = 35.5;
    // With the maps' corner at 36 N, 139 E this gives (140.5 - 139) / 0.05 = 30 across and (36 -
    // 35.5) / 0.1 = 5 down, the "centre 30 5" that the event logs below expect.
    settings_.viewCenterLongitude = 140.5;
  }

  // Writes the file anew at each call, so calling it again with a name already in use puts the
  // original bytes back over whatever a save wrote there.
  fs::path Container(const std::string& name = "map.mbp") {
    WriteFile(dir_ / name, ContainerBytes());
    return dir_ / name;
  }
  // The content is a 24-bit bitmap of 20 × 10 pixels whatever the name says. A folder within the
  // name must exist beforehand.
  fs::path Image(const std::string& name = "photo.bmp") {
    WriteFile(dir_ / name, Bmp24(20, 10, 0x00FF00));
    return dir_ / name;
  }
  // The image lies south-east of both maps, at their scale.
  NewMapResult ImageResult(const fs::path& image, int layer = 2) { return {image, {35, 141, 34, 142}, layer}; }

  // A failed ASSERT in a helper leaves the helper, not the test that called it; the test then goes
  // on and fails at its own checks.
  void OpenContainer() { ASSERT_TRUE(doc_.OnOpenDocument(Container())); }
  // A map opened from a container and joined with an image: changed.
  void OpenContainerAndJoin() {
    OpenContainer();
    // The wizard's result and the answer to the join question both have to be waiting before
    // NewMapFromImage runs, as it asks for them within the one call. The container keeps its path,
    // so the changed map is still map.mbp.
    wizard_.results.push_back(ImageResult(Image()));
    prompts_.QueueAnswer(PromptAnswer::kYes);
    doc_.NewMapFromImage();
    ASSERT_TRUE(doc_.IsModified());
    ASSERT_EQ(doc_.Map()->Members().size(), 2u);
  }
  // Separates the set-up from the step under test. It empties the event log and the prompts but
  // not the window's titles and state counter, nor what the wizard, the choosers and the save
  // question have recorded; checks on those count from the start of the test. Queue prompt answers
  // after this call, not before it.
  void Forget() {
    log_.clear();
    prompts_.Clear();
  }
  // A document without a map counts as zero members, so a test can compare the number without
  // testing for null first.
  std::size_t Members() const { return doc_.Map() == nullptr ? 0 : doc_.Map()->Members().size(); }

  // Declared first and so destroyed last: the document and the sources that may hold files in this
  // folder are gone before the folder is.
  testsupport::TempFolder dir_;
  // The handheld's clock set to UTC+9, as the track files' times below assume.
  testsupport::DocumentFixture fixture_;
  // The references below are short names for parts of fixture_. Members are initialised in the
  // order of declaration, so fixture_ must stay above them.
  EventLog& log_ = fixture_.log;
  testsupport::RecordingPrompts& prompts_ = fixture_.prompts;
  FakeSaveChanges& saveChanges_ = fixture_.saveChanges;
  FakeWizard& wizard_ = fixture_.wizard;
  FakeRasters& rasters_ = fixture_.rasters;
  FakeOpenChooser& openChooser_ = fixture_.openChooser;
  FakeSaveChooser& saveChooser_ = fixture_.saveChooser;
  FakeWindow& window_ = fixture_.window;
  SettingsStore& settings_ = fixture_.settings;
  CTesselDoc& doc_ = fixture_.doc;
  // Built from three of the references above, so it has to come after them.
  AppCommands app_{settings_, doc_, openChooser_};
};

// Opening a file while a container map is open: the readers are chosen by
// the ending in any letter case, and a file that no reader takes leaves no
// map and is named with the reason.
struct OpenCase {
  const char* name;
  const char* file;
  // Gets the full path and puts there whatever the case needs: a file, a folder or nothing at all.
  // The Garmap case also writes the tile beside it.
  std::function<void(const fs::path&)> make;
  std::optional<MapKind> member;  // none: refused
  // Looked at only when member is empty. It is a view and does not own its text, so it must refer
  // to text that lives as long as the tests run.
  std::string_view reason;
};

class DocumentOpen : public Document, public ::testing::WithParamInterface<OpenCase> {};

// A container is opened first on purpose: without an open map, a refused file that leaves no map
// could not be told from one that changes nothing.
TEST_P(DocumentOpen, ReplacesTheMapOrLeavesNone) {
  const OpenCase& c = GetParam();
  OpenContainer();
  Forget();
  const fs::path path = dir_ / c.file;
  c.make(path);
  const bool opened = doc_.OnOpenDocument(path);
  EXPECT_EQ(opened, c.member.has_value());
  EXPECT_FALSE(doc_.IsModified());
  if (c.member) {
    ASSERT_EQ(Members(), 1u);
    EXPECT_EQ(doc_.Map()->Members()[0]->GetKind(), *c.member);
    EXPECT_EQ(doc_.PathName(), path);
    // The first two hints are those of the old map being closed, the same as in the refused case;
    // the other two entries belong to the new map. The centre is not held inside the map: the
    // Garmap map is 20 pixels wide, yet the stored longitude still gives 30.
    EXPECT_EQ(log_, (EventLog{"hint 3", "hint 2", "hint 1", "centre 30 5"}));
    EXPECT_TRUE(prompts_.Entries().empty());
  } else {
    EXPECT_EQ(doc_.Map(), nullptr);
    EXPECT_TRUE(doc_.PathName().empty());
    EXPECT_EQ(log_, (EventLog{"hint 3", "hint 2"}));
    EXPECT_EQ(window_.titles.back(), "Tessel");
    EXPECT_EQ(prompts_.Entries(), (std::vector<testsupport::RecordingPrompts::Entry>{
                                      {testsupport::RecordingPrompts::Kind::kShow,
                                       common::FormatText(res::text::kOpenFailed, {path.string(), c.reason}),
                                       common::PromptIcon::kError}}));
  }
}

const auto kWriteContainer = [](const fs::path& p) { WriteFile(p, ContainerBytes()); };
// Written under the ending of a known reader, this gets as far as that reader and is refused by
// it, so the reason names the format that was expected.
const auto kWriteGarbage = [](const fs::path& p) { WriteText(p, "nothing a reader takes\n"); };

// The reasons tell the stages of an open apart. photo.png holds a valid bitmap and is still
// refused, since the ending decides; a missing path and a folder have reasons of their own
// although their ending is a known one; the damaged files are turned down by the reader their
// ending chose.
INSTANTIATE_TEST_SUITE_P(
    Files, DocumentOpen,
    ::testing::Values(
        OpenCase{"GarmapUpperCase", "MAP.DAT", [](const fs::path& p) { WriteGarmap(p.parent_path(), "MAP.DAT"); },
                 MapKind::kFolder, {}},
        OpenCase{"ContainerUpperCase", "OTHER.MBP", kWriteContainer, MapKind::kContainer, {}},
        OpenCase{"PngRefused", "photo.png", [](const fs::path& p) { WriteFile(p, Bmp24(4, 4, 0xFF)); }, std::nullopt,
                 res::text::kOpenUnsupported},
        OpenCase{"Missing", "gone.mbp", [](const fs::path&) {}, std::nullopt, res::text::kOpenMissing},
        OpenCase{"Folder", "folder.mbp", [](const fs::path& p) { fs::create_directory(p); }, std::nullopt,
                 res::text::kOpenNotRegular},
        OpenCase{"DamagedContainer", "bad.mbp", kWriteGarbage, std::nullopt, res::text::kOpenNotContainer},
        OpenCase{"DamagedGarmap", "bad.DAT", kWriteGarbage, std::nullopt, res::text::kOpenNotGarmap},
        OpenCase{"TabOfNoRaster", "bad.tab", [](const fs::path& p) { WriteText(p, "Definition Table\nType Image\n"); },
                 std::nullopt, res::text::kOpenNotTab}),
    [](const auto& info) { return std::string(info.param.name); });

// The cast checks the concrete reader class, which is more than the member's kind checked above.
// The map has one tile, so its pixel size is that of the tile.
TEST_F(Document, MapDatIsReadByTheGarmapReader) {
  ASSERT_TRUE(doc_.OnOpenDocument(WriteGarmap(dir_.Path(), "MAP.DAT")));
  EXPECT_NE(dynamic_cast<const CGarmapFolderSource*>(doc_.Map()->Members().at(0).get()), nullptr);
  EXPECT_EQ(doc_.Map()->GetPixelSize(), (PixelSize{20, 10}));
}

// The new map from an image, joined to the open map or not.
struct JoinCase {
  const char* name;
  bool garmap;          // the open map is a Garmap CE folder, not a container
  PromptAnswer join;    // the answer to the join question
  bool saveEnabled;     // afterwards
  std::size_t members;  // afterwards
  // Whether the map still has the path of the opened file. A map made from the image alone has no
  // file yet and so an empty path.
  bool keepsPath;
};

class DocumentJoin : public Document, public ::testing::WithParamInterface<JoinCase> {};

// Runs the join question over both kinds of open map and both answers. Save depends on what the
// members are afterwards, not on what was open before: answering No drops the Garmap folder, and
// the map of the image alone can be saved.
TEST_P(DocumentJoin, SaveFollowsTheMembers) {
  const JoinCase& c = GetParam();
  const fs::path opened = c.garmap ? WriteGarmap(dir_.Path(), "mapinfo.dat") : Container();
  ASSERT_TRUE(doc_.OnOpenDocument(opened));
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kFileSave));  // not changed yet
  Forget();
  wizard_.results.push_back(ImageResult(Image()));
  prompts_.QueueAnswer(c.join);
  doc_.NewMapFromImage();

  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{std::string(res::text::kJoinQuestion)});
  EXPECT_EQ(prompts_.Entries()[0].icon, common::PromptIcon::kInformation);
  EXPECT_TRUE(saveChanges_.questions.empty());  // the map had not changed
  EXPECT_EQ(Members(), c.members);
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(doc_.PathName(), c.keepsPath ? opened : fs::path());
  EXPECT_EQ(doc_.IsEnabled(CommandId::kFileSave), c.saveEnabled);
  // Save As follows Save. For a Garmap folder joined with an image both commands are off, yet the
  // question asked on closing still leads to the save chooser, as
  // MapWithoutAContainerOfItsOwnIsSavedUnderANewName shows.
  EXPECT_EQ(doc_.IsEnabled(CommandId::kFileSaveAs), c.saveEnabled);
  EXPECT_EQ(doc_.Map()->GetLayer(), 2);  // every member takes the new image's
  // A join closes nothing, so hints 3 and 2 are missing. The image lies to the south-east, the
  // frame still starts at 36 N, 139 E and the centre stays at 30, 5. Alone, the image starts at 35
  // N, 141 E: (140.5 - 141) / 0.05 is -10 and (35 - 35.5) / 0.1 is -5.
  if (c.join == PromptAnswer::kYes) {
    EXPECT_EQ(log_, (EventLog{"hint 1", "centre 30 5"}));
  } else {
    // The image alone: its frame starts at 35 N, 141 E, so the stored centre
    // lies left of and above it.
    EXPECT_EQ(log_, (EventLog{"hint 3", "hint 2", "hint 1", "centre -10 -5"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, DocumentJoin,
                         ::testing::Values(JoinCase{"ContainerYes", false, PromptAnswer::kYes, true, 2, true},
                                           JoinCase{"GarmapYes", true, PromptAnswer::kYes, false, 2, true},
                                           JoinCase{"ContainerNo", false, PromptAnswer::kNo, true, 1, false},
                                           JoinCase{"GarmapNo", true, PromptAnswer::kNo, true, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first call has no result queued and so counts as cancelled; it leaves no map, which is why
// the second asks neither to join nor to save.
TEST_F(Document, WizardStartsOnItsFirstPageOrWithTheDroppedImage) {
  const fs::path image = Image();
  doc_.NewMapFromImage();
  wizard_.results.push_back(ImageResult(image, 3));
  // An image handed over, as by dropping it on the window, skips the page where it would be
  // chosen: the wizard starts on page 2 with the path filled in.
  doc_.NewMapFromImage(image);
  ASSERT_EQ(wizard_.runs.size(), 2u);
  EXPECT_EQ(wizard_.runs[0].startPage, kWizardFirstPage);
  EXPECT_TRUE(wizard_.runs[0].imagePath.empty());
  EXPECT_EQ(wizard_.runs[1].startPage, 2);
  EXPECT_EQ(wizard_.runs[1].imagePath, image);
  // The image and the layer are remembered from the wizard's result, ready for the next run.
  EXPECT_EQ(settings_.bitmapFileName, image.string());
  EXPECT_EQ(settings_.mapLayer, 3);
  EXPECT_EQ(Members(), 1u);  // without a map open nothing was asked
  EXPECT_TRUE(prompts_.Entries().empty());
}

// No result is queued, so the wizard reports a cancel. It must do so before the open map is
// touched: not a single hint may appear.
TEST_F(Document, CancelledWizardChangesNothing) {
  OpenContainer();
  Forget();
  doc_.NewMapFromImage();
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Members(), 1u);
  EXPECT_FALSE(doc_.IsModified());
}

// The file has the two letters of a bitmap and no header behind them. With No as the answer the
// old map is closed before the image is read, so the failure leaves no map at all, unlike a failed
// join.
TEST_F(Document, ImageThatCannotBeDecodedLeavesNoNewMap) {
  OpenContainer();
  Forget();
  WriteText(dir_ / "broken.bmp", "BM but nothing more");
  wizard_.results.push_back(ImageResult(dir_ / "broken.bmp"));
  prompts_.QueueAnswer(PromptAnswer::kNo);
  doc_.NewMapFromImage();
  EXPECT_EQ(doc_.Map(), nullptr);
  // Hint 1 is sent even though no map came of it, but without a centre to go with it.
  EXPECT_EQ(log_, (EventLog{"hint 3", "hint 2", "hint 1"}));
  EXPECT_EQ(prompts_.Texts(), (std::vector<std::string>{std::string(res::text::kJoinQuestion),
                                                        std::string(res::text::kGdiError)}));
  EXPECT_EQ(window_.titles.back(), "Tessel");
  EXPECT_FALSE(doc_.IsModified());
}

// The other side of the case above: on a join the open map holds unsaved changes, so the image has
// to prove readable before anything is altered, and the error is the one trace of the attempt.
TEST_F(Document, ImageThatCannotBeJoinedKeepsTheOpenMap) {
  OpenContainerAndJoin();
  Forget();
  WriteText(dir_ / "broken.bmp", "BM but nothing more");
  wizard_.results.push_back(ImageResult(dir_ / "broken.bmp"));
  prompts_.QueueAnswer(PromptAnswer::kYes);
  doc_.NewMapFromImage();
  EXPECT_EQ(Members(), 2u);  // the changed map is not thrown away
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(prompts_.Texts().back(), res::text::kGdiError);
}

// The file system tells capital from small letters: the title names the
// file that is there, not one in small letters that is not.
TEST_F(Document, TitleIsThePathAsTheFileSystemSpellsIt) {
  // The folder has to be there first, as Image writes a file into it. Folder, name and ending all
  // mix capital and small letters, so a change of case anywhere in this part of the path would
  // show.
  fs::create_directory(dir_ / "Maps");
  wizard_.results.push_back(ImageResult(Image("Maps/Photo.BMP")));
  doc_.NewMapFromImage();
  const std::string title = window_.titles.back();
  const std::string tail = "/Maps/Photo.BMP - Tessel";
  // Sizes are unsigned: with a title shorter than the tail the subtraction below would wrap round
  // and substr would throw, so the test stops here instead.
  ASSERT_GE(title.size(), tail.size());
  EXPECT_EQ(title.substr(title.size() - tail.size()), tail);
  EXPECT_EQ(doc_.WindowTitle(), title);
}

// A projected image is read through GDAL, warped as it is drawn: the map's
// member is the raster the port opens (asked no question), at the corners
// the wizard ends with, for a new map and for a join, while the title and
// the remembered image are the image the user chose.
TEST_F(Document, AWarpedImageIsTheRasterThePortOpens) {
  const fs::path chosen = dir_ / "utm.tif";
  WriteText(chosen, "not what the map reads");
  const fs::path drawn = Image("drawn.bmp");
  // The corners and the layer given here differ on purpose from the wizard's result; had the
  // document kept them, the corner check below would fail. The lambda refers to drawn, so it must
  // be used up within this test.
  auto raster = [&](MapServices services) {
    return std::make_unique<CImageSource>(services, drawn, GeoCorners{1, 2, 0, 3}, 1);
  };
  NewMapResult result = ImageResult(chosen);
  result.warped = true;
  wizard_.results.push_back(result);
  rasters_.answers.push_back({raster, false, ""});
  doc_.NewMapFromImage();
  ASSERT_EQ(Members(), 1u);
  ASSERT_EQ(rasters_.opens.size(), 1u);
  EXPECT_EQ(rasters_.opens[0].file, chosen);
  EXPECT_EQ(rasters_.opens[0].layer, 2);
  // The wizard has already settled the details, so the port is told not to ask. Opening a raster
  // file directly has this flag set, as the next test checks.
  EXPECT_FALSE(rasters_.opens[0].asked);
  EXPECT_EQ(doc_.Map()->Members()[0]->Path(), drawn);
  // The source was built with {1, 2, 0, 3}; that it now reports the wizard's corners shows the
  // document placed it after the port had opened it.
  EXPECT_EQ(doc_.Map()->Members()[0]->GetCorners(), result.corners);
  EXPECT_EQ(settings_.bitmapFileName, chosen.string());
  const std::string tail = "/utm.tif - Tessel";
  EXPECT_EQ(window_.titles.back().substr(window_.titles.back().size() - tail.size()), tail);

  wizard_.results.push_back(result);
  rasters_.answers.push_back({raster, false, ""});
  prompts_.QueueAnswer(PromptAnswer::kYes);
  doc_.NewMapFromImage();
  ASSERT_EQ(Members(), 2u);
  EXPECT_EQ(doc_.Map()->Members()[1]->Path(), drawn);

  // One GDAL refuses is named with its reason; the map stays as it was.
  wizard_.results.push_back(result);
  rasters_.answers.push_back({nullptr, false, "GDAL says no"});
  // This leaves the wizard's result and the raster's answer queued above in place, as they are
  // kept apart from the log and the prompts.
  Forget();
  doc_.NewMapFromImage();
  EXPECT_EQ(Members(), 2u);
  ASSERT_FALSE(prompts_.Texts().empty());
  EXPECT_NE(prompts_.Texts().back().find("GDAL says no"), std::string::npos);
}

// A GIS raster opens as the map's one member after the port's questions; a
// question the user cancels leaves the open map as it was, and a refusal is
// named with its reason, leaving no map.
TEST_F(Document, ARasterOpensThroughThePort) {
  const fs::path file = dir_ / "sheet.gis";
  WriteText(file, "a raster");
  const fs::path drawn = Image("drawn.bmp");
  // An answer has three parts: what makes the source, whether the user cancelled, and the reason
  // of a refusal. A cancel and a refusal both come without a source and differ in the other two.
  rasters_.answers.push_back(
      {[&](MapServices services) { return std::make_unique<CImageSource>(services, drawn, GeoCorners{36, 140, 35, 141}, 0); },
       false, ""});
  ASSERT_TRUE(doc_.OnOpenDocument(file));
  ASSERT_EQ(Members(), 1u);
  EXPECT_TRUE(rasters_.opens.back().asked);
  EXPECT_EQ(doc_.PathName(), file);
  EXPECT_FALSE(doc_.IsModified());

  rasters_.answers.push_back({nullptr, true, ""});
  Forget();
  // The path is the one already open. The document itself does not stop at that and asks the port
  // again; the check for an open file belongs to OpenDocumentFile, which answers kAlreadyOpen.
  EXPECT_FALSE(doc_.OnOpenDocument(file));
  EXPECT_EQ(Members(), 1u);
  EXPECT_TRUE(prompts_.Texts().empty());
  // The port therefore has to be asked before the old map is closed; closing first would have
  // logged hints 3 and 2 and lost the map on a cancel.
  EXPECT_TRUE(log_.empty());  // not even closed

  rasters_.answers.push_back({nullptr, false, "zoom 30 is not among its levels"});
  EXPECT_FALSE(doc_.OnOpenDocument(file));
  EXPECT_EQ(doc_.Map(), nullptr);
  ASSERT_FALSE(prompts_.Texts().empty());
  EXPECT_NE(prompts_.Texts().back().find("zoom 30 is not among its levels"), std::string::npos);
}

TEST(DocumentTitle, ThePathAsItIs) {
  const struct {
    const char* path;
    const char* title;
  } cases[] = {
      {"/Home/User/MAP.MBP", "/Home/User/MAP.MBP - Tessel"},
      {"/地図/Ｍap-A.BMP", "/地図/Ｍap-A.BMP - Tessel"},
      {"/x/%1!s!.mbp", "/x/%1!s!.mbp - Tessel"},  // a path is never a pattern
  };
  for (const auto& c : cases) EXPECT_EQ(CTesselDoc::WindowTitleFor(c.path), c.title) << c.path;
}

// While an export runs nothing may change, replace or close the map.
TEST_F(Document, BusyRefusesEveryMapCommandTheOpenAndTheClose) {
  // Sets up all that the commands depend on: a changed map for saving, a selection with an area,
  // an action for the commands that need one, and a recent file that exists. What is refused later
  // is then refused because the document is busy.
  OpenContainerAndJoin();
  window_.selection = {1, 1, 5, 5};
  int actions = 0;
  // A count of actions shows whether any of these commands got through, whichever it was.
  const CommandId hooked[] = {CommandId::kExportSelection, CommandId::kEditMapInfo, CommandId::kSelectAll,
                              CommandId::kClearSelection,  CommandId::kSaveRegion,  CommandId::kRecallRegions};
  for (CommandId id : hooked) doc_.SetCommandAction(id, [&actions] { ++actions; });
  settings_.RecentFiles().Add(Container("other.mbp").string());
  const CommandId mapCommands[] = {CommandId::kNewMapFromImage, CommandId::kFileSave,       CommandId::kFileSaveAs,
                                   CommandId::kShowTrackLog,    CommandId::kExportSelection, CommandId::kEditMapInfo,
                                   CommandId::kSelectAll,       CommandId::kClearSelection,  CommandId::kSaveRegion,
                                   CommandId::kRecallRegions};
  // Checked before the document is made busy; a command that was off from the start would prove
  // nothing below.
  for (CommandId id : mapCommands) {
    ASSERT_TRUE(doc_.Handles(id)) << static_cast<int>(id);
    EXPECT_TRUE(doc_.IsEnabled(id)) << static_cast<int>(id);
  }
  EXPECT_TRUE(app_.IsEnabled(CommandId::kRecentFile1));

  const int stateChanges = window_.stateChanges;
  doc_.SetBusy(true);
  EXPECT_GT(window_.stateChanges, stateChanges);
  Forget();
  const std::vector<std::uint8_t> before = ReadFile(dir_ / "map.mbp");
  // Execute is called although the command is reported as disabled, because a key or a late menu
  // event may still reach it. The refusal must be in Execute as well as in IsEnabled.
  for (CommandId id : mapCommands) {
    EXPECT_FALSE(doc_.IsEnabled(id)) << static_cast<int>(id);
    doc_.Execute(id);
  }
  EXPECT_EQ(actions, 0);
  EXPECT_TRUE(wizard_.runs.size() == 1);  // only the join before
  EXPECT_TRUE(app_.IsEnabled(CommandId::kFileOpen));  // enabled, and does nothing
  app_.Execute(CommandId::kFileOpen);
  // This covers kShowTrackLog from the loop above too: it uses the same chooser, and the list of
  // requests has not been emptied in between.
  EXPECT_TRUE(openChooser_.requests.empty());
  EXPECT_FALSE(app_.IsEnabled(CommandId::kRecentFile1));
  app_.Execute(CommandId::kRecentFile1);
  // The calls that go past the menu are tried too: opening by path, a dropped image, closing,
  // leaving the program and saving directly. kRefused says that nothing was attempted, which
  // differs from kFailed for a file that could not be read.
  EXPECT_EQ(app_.OpenDocumentFile(dir_ / "other.mbp"), OpenResult::kRefused);
  doc_.NewMapFromImage(dir_ / "photo.bmp");
  EXPECT_FALSE(doc_.CanCloseFrame());
  EXPECT_FALSE(app_.CanExit());
  EXPECT_FALSE(doc_.OnSaveDocument(dir_ / "map.mbp"));

  EXPECT_TRUE(saveChanges_.questions.empty());
  EXPECT_TRUE(prompts_.Entries().empty());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(Members(), 2u);
  EXPECT_EQ(ReadFile(dir_ / "map.mbp"), before);
  EXPECT_EQ(doc_.PathName(), dir_ / "map.mbp");
}

// With no map open a new one can still be made, while what needs a map is off. Closing goes
// through without a question, as there is nothing to lose.
TEST_F(Document, CommandsWithoutAMap) {
  EXPECT_TRUE(doc_.IsEnabled(CommandId::kNewMapFromImage));
  for (CommandId id : {CommandId::kFileSave, CommandId::kFileSaveAs, CommandId::kShowTrackLog, CommandId::kSelectAll,
                       CommandId::kClearSelection}) {
    EXPECT_FALSE(doc_.IsEnabled(id)) << static_cast<int>(id);
  }
  EXPECT_FALSE(doc_.Handles(CommandId::kExportPoints));
  // Opening a file is carried out by AppCommands, not by the document.
  EXPECT_FALSE(doc_.Handles(CommandId::kFileOpen));
  EXPECT_TRUE(doc_.CanCloseFrame());
  EXPECT_TRUE(saveChanges_.questions.empty());
}

// Exporting needs three things at once: a map, a selection with an area and an action set for it.
// The test adds and removes them one at a time.
TEST_F(Document, SelectionCommandsFollowTheSelectionAndTheirAction) {
  OpenContainer();
  EXPECT_TRUE(doc_.IsEnabled(CommandId::kSelectAll));
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kClearSelection));
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportSelection));  // no action yet
  window_.selection = {0, 0, 3, 3};
  EXPECT_TRUE(doc_.IsEnabled(CommandId::kClearSelection));
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportSelection));
  int exported = 0;
  doc_.SetCommandAction(CommandId::kExportSelection, [&exported] { ++exported; });
  EXPECT_TRUE(doc_.IsEnabled(CommandId::kExportSelection));
  // A rectangle is left, top, right, bottom. Left and right are both 3, so it is 0 wide though 3
  // high, and the height alone is not enough.
  window_.selection = {3, 0, 3, 3};  // no width
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportSelection));
  window_.selection = {0, 0, 3, 3};
  Forget();
  doc_.Execute(CommandId::kExportSelection);
  // No action is set for these two here, so the document carries them out through its window: hint
  // 4 selects all and hint 3 clears. Hint 3 is also the first hint sent when a map is closed.
  doc_.Execute(CommandId::kSelectAll);
  doc_.Execute(CommandId::kClearSelection);
  EXPECT_EQ(exported, 1);
  EXPECT_EQ(log_, (EventLog{"hint 4", "hint 3"}));
  // Saving does not take an action from outside; the attempt throws, so a wrong command given at
  // start-up shows up at once.
  EXPECT_THROW(doc_.SetCommandAction(CommandId::kFileSave, [] {}), std::invalid_argument);
}

// The save question, asked by each operation that would drop a changed map.
enum class Operation { kClose, kOpen, kNewMap, kExit };
struct QuestionCase {
  const char* name;
  Operation operation;
  SaveChangesAnswer answer;
};

class DocumentSaveQuestion : public Document, public ::testing::WithParamInterface<QuestionCase> {
 protected:
  // Whether the operation went on.
  bool Run(Operation operation) {
    // Each operation reports in its own way whether it went on. They all start from the joined map
    // with two members.
    switch (operation) {
      case Operation::kClose:
        return doc_.CanCloseFrame();
      case Operation::kOpen:
        return app_.OpenDocumentFile(Container("other.mbp")) == OpenResult::kOpened;
      case Operation::kNewMap:
        wizard_.results.push_back(ImageResult(Image("new.bmp")));
        doc_.NewMapFromImage();
        // NewMapFromImage returns nothing to go by, so the members tell: one when the image
        // replaced the joined map, still two when the cancel kept it.
        return Members() == 1;
      case Operation::kExit:
        return app_.CanExit();
    }
    // The enumerators all return above; this line serves a value outside the enum and lets every
    // path return something.
    return false;
  }
};

// One body for twelve cases, four operations by three answers. The outcome must depend on the
// answer alone, whichever operation raised the question.
TEST_P(DocumentSaveQuestion, YesSavesNoDiscardsCancelStops) {
  const QuestionCase& c = GetParam();
  OpenContainerAndJoin();
  const fs::path mapFile = dir_ / "map.mbp";
  const std::vector<std::uint8_t> before = ReadFile(mapFile);
  saveChanges_.answers.push_back(c.answer);
  Forget();
  // Queued ahead of the Yes for overwriting because the join question is asked first. The other
  // operations do not ask it, and an extra answer at the front would be taken for the overwrite
  // question.
  if (c.operation == Operation::kNewMap) prompts_.QueueAnswer(PromptAnswer::kNo);  // not joined
  prompts_.QueueAnswer(PromptAnswer::kYes);  // to write over the file the map reads from

  const bool wentOn = Run(c.operation);

  ASSERT_EQ(saveChanges_.questions.size(), 1u);
  EXPECT_EQ(saveChanges_.questions[0], common::FormatText(res::text::kSaveChangesQuestion, {mapFile.string()}));
  EXPECT_EQ(wentOn, c.answer != SaveChangesAnswer::kCancel);
  const bool saved = c.answer == SaveChangesAnswer::kYes;
  // Works in both directions: a Yes must change the file, and No and Cancel must leave it byte for
  // byte as it was.
  EXPECT_EQ(ReadFile(mapFile) != before, saved);
  if (saved) {
    // The whole map in tiles of 240 × 240 pixels.
    testsupport::RecordingPrompts quiet;
    // Reads the result through a source with prompts of its own, so that a message from this check
    // cannot mix with those recorded for the document.
    CContainerFileSource written({&quiet, nullptr});
    ASSERT_EQ(written.Open(mapFile), kSuccess);
    // The container written by the test had tiles 20 pixels wide, so 240 can only come from the
    // save.
    EXPECT_EQ(written.TileWidth(), 240);
    const std::vector<std::string> texts = prompts_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), res::text::kOverwriteQuestion), texts.end());
  }
  if (c.answer == SaveChangesAnswer::kCancel) {
    EXPECT_EQ(Members(), 2u);
    EXPECT_TRUE(doc_.IsModified());
    EXPECT_EQ(doc_.PathName(), mapFile);
    EXPECT_TRUE(log_.empty());
  }
}

// All twelve pairs are listed, so a new operation needs three lines here and a case in Run.
INSTANTIATE_TEST_SUITE_P(
    Operations, DocumentSaveQuestion,
    ::testing::Values(QuestionCase{"CloseYes", Operation::kClose, SaveChangesAnswer::kYes},
                      QuestionCase{"CloseNo", Operation::kClose, SaveChangesAnswer::kNo},
                      QuestionCase{"CloseCancel", Operation::kClose, SaveChangesAnswer::kCancel},
                      QuestionCase{"OpenYes", Operation::kOpen, SaveChangesAnswer::kYes},
                      QuestionCase{"OpenNo", Operation::kOpen, SaveChangesAnswer::kNo},
                      QuestionCase{"OpenCancel", Operation::kOpen, SaveChangesAnswer::kCancel},
                      QuestionCase{"NewMapYes", Operation::kNewMap, SaveChangesAnswer::kYes},
                      QuestionCase{"NewMapNo", Operation::kNewMap, SaveChangesAnswer::kNo},
                      QuestionCase{"NewMapCancel", Operation::kNewMap, SaveChangesAnswer::kCancel},
                      QuestionCase{"ExitYes", Operation::kExit, SaveChangesAnswer::kYes},
                      QuestionCase{"ExitNo", Operation::kExit, SaveChangesAnswer::kNo},
                      QuestionCase{"ExitCancel", Operation::kExit, SaveChangesAnswer::kCancel}),
    [](const auto& info) { return std::string(info.param.name); });

// A map made from an image has no path, so answering Yes leads to the chooser rather than straight
// to a file.
TEST_F(Document, UntitledMapIsSavedUnderTheChosenName) {
  wizard_.results.push_back(ImageResult(Image()));
  doc_.NewMapFromImage();
  ASSERT_TRUE(doc_.PathName().empty());
  // One answer for each of the two attempts to close below. The first finds the chooser without a
  // choice, which counts as a cancel, and the second is given a name.
  saveChanges_.answers = {SaveChangesAnswer::kYes, SaveChangesAnswer::kYes};
  // A Yes followed by no file name has saved nothing, so the close must stop as though the
  // question itself had been cancelled.
  EXPECT_FALSE(doc_.CanCloseFrame());  // the chooser was cancelled
  EXPECT_EQ(saveChanges_.questions[0], common::FormatText(res::text::kSaveChangesQuestion, {"無題"}));
  ASSERT_EQ(saveChooser_.requests.size(), 1u);
  // Beside the image, under its name: photo.bmp becomes photo.mbp.
  EXPECT_EQ(saveChooser_.requests[0].initialPath, (dir_ / "photo.mbp").string());
  EXPECT_EQ(saveChooser_.requests[0].defaultExtension, ".mbp");
  EXPECT_EQ(saveChooser_.requests[0].filter, "Orvanta2地図ﾃﾞｰﾀ(*.mbp)|*.mbp|");
  EXPECT_TRUE(doc_.IsModified());

  saveChooser_.choices.push_back((dir_ / "Saved.mbp").string());
  EXPECT_TRUE(doc_.CanCloseFrame());
  EXPECT_TRUE(fs::is_regular_file(dir_ / "Saved.mbp"));
  EXPECT_EQ(doc_.PathName(), dir_ / "Saved.mbp");
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_EQ(window_.titles.back(), CTesselDoc::WindowTitleFor(dir_ / "Saved.mbp"));
  EXPECT_EQ(Members(), 1u);  // nothing the map reads was replaced: the map stays
  // The file written is first among the recent files, as an opened one is.
  EXPECT_EQ(app_.RecentFiles(), std::vector<std::string>{(dir_ / "Saved.mbp").string()});
}

// Opening a and then b leaves b first in the list; the copy goes in front of both and takes no
// entry away. The document is marked as changed by hand, as neither file was edited.
TEST_F(Document, SaveAsProposesTheMapsOwnNameAndPutsTheFileFirstInTheRecentFiles) {
  const fs::path a = Container("a.mbp");
  const fs::path b = Container("b.mbp");
  ASSERT_EQ(app_.OpenDocumentFile(a), OpenResult::kOpened);
  ASSERT_EQ(app_.OpenDocumentFile(b), OpenResult::kOpened);
  doc_.SetModifiedFlag(true);
  saveChooser_.choices.push_back((dir_ / "Copy of B.mbp").string());
  ASSERT_TRUE(doc_.DoSaveAs());
  EXPECT_EQ(saveChooser_.requests.at(0).initialPath, b.string());
  EXPECT_EQ(app_.RecentFiles(), (std::vector<std::string>{(dir_ / "Copy of B.mbp").string(), b.string(), a.string()}));
  // A save that fails adds nothing.
  doc_.SetModifiedFlag(true);
  saveChooser_.choices.push_back((dir_ / "no such folder" / "x.mbp").string());
  EXPECT_FALSE(doc_.DoSaveAs());
  EXPECT_EQ(app_.RecentFiles().size(), 3u);
}

// A map with a Garmap CE folder among its members has no container file of
// its own: Yes saves it under a new name, never over its mapinfo.dat.
TEST_F(Document, MapWithoutAContainerOfItsOwnIsSavedUnderANewName) {
  // The joined map reads from two files that are not containers, the Garmap file and the bitmap,
  // and the test offers both of them as the save's target.
  const fs::path info = WriteGarmap(dir_.Path(), "MAP.DAT");
  ASSERT_TRUE(doc_.OnOpenDocument(info));
  wizard_.results.push_back(ImageResult(Image()));
  prompts_.QueueAnswer(PromptAnswer::kYes);
  doc_.NewMapFromImage();
  ASSERT_TRUE(doc_.IsModified());
  // Both sources are remembered byte for byte: writing to either would destroy what the map itself
  // is drawn from.
  const std::vector<std::uint8_t> before = ReadFile(info);
  const std::vector<std::uint8_t> image = ReadFile(dir_ / "photo.bmp");
  Forget();

  saveChanges_.answers = {SaveChangesAnswer::kYes, SaveChangesAnswer::kYes};
  // One choice for each of the two closes that follow. Each is turned down with a message and no
  // overwrite question, so the user has no way to agree to it, and the close is stopped.
  saveChooser_.choices = {info.string(), (dir_ / "photo.bmp").string()};
  EXPECT_FALSE(doc_.CanCloseFrame());
  EXPECT_FALSE(doc_.CanCloseFrame());
  // The proposal is the opened file's name with the container's ending: MAP.DAT becomes MAP.mbp in
  // the same folder.
  EXPECT_EQ(saveChooser_.requests.at(0).initialPath, (dir_ / "MAP.mbp").string());
  EXPECT_EQ(prompts_.Texts(), (std::vector<std::string>{
                                  common::FormatText(res::text::kSaveOverSource, {info.string()}),
                                  common::FormatText(res::text::kSaveOverSource, {(dir_ / "photo.bmp").string()})}));
  EXPECT_EQ(ReadFile(info), before);
  EXPECT_EQ(ReadFile(dir_ / "photo.bmp"), image);

  saveChanges_.answers = {SaveChangesAnswer::kYes};
  saveChooser_.choices = {(dir_ / "joined.mbp").string()};
  // The third attempt names a file that is no member's source. It is written, becomes the
  // document's path and clears the changed state.
  EXPECT_TRUE(doc_.CanCloseFrame());
  EXPECT_EQ(ReadFile(info), before);
  EXPECT_EQ(doc_.PathName(), dir_ / "joined.mbp");
  EXPECT_FALSE(doc_.IsModified());
}

// The file being written is also the one that the map draws its tiles from, so a save here has to
// replace the file and then open the map anew from it.
TEST_F(Document, SaveOverTheOwnContainerAsksAndReadsTheNewFile) {
  OpenContainerAndJoin();
  const fs::path mapFile = dir_ / "map.mbp";
  const std::vector<std::uint8_t> before = ReadFile(mapFile);
  Forget();
  // A No must stop the save before anything is written: same bytes, still changed, still two
  // members.
  prompts_.QueueAnswer(PromptAnswer::kNo);
  doc_.Execute(CommandId::kFileSave);
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{std::string(res::text::kOverwriteQuestion)});
  EXPECT_EQ(ReadFile(mapFile), before);
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(Members(), 2u);

  Forget();
  prompts_.QueueAnswer(PromptAnswer::kYes);
  // Set straight on the window before the save, as if the user had selected and scrolled. The
  // values are unlike any default, so their return can be told from a reset.
  window_.selection = {3, 4, 25, 15};
  window_.scroll = {7, 2};
  doc_.Execute(CommandId::kFileSave);
  EXPECT_NE(ReadFile(mapFile), before);
  EXPECT_FALSE(doc_.IsModified());
  EXPECT_FALSE(doc_.IsBusy());
  EXPECT_EQ(doc_.PathName(), mapFile) << ::testing::PrintToString(prompts_.Texts());
  // The map now reads its tiles from the file it was saved to.
  ASSERT_EQ(Members(), 1u);
  // The joined map spans 139 to 142 E and 36 to 34 N, which is 60 × 20 pixels, and fits in one
  // tile of 240 × 240. The two sources have become one container.
  EXPECT_EQ(doc_.Map()->Members()[0]->TileWidth(), 240);
  // The view is read again with the map, and then put back where the user
  // had it: the same selection, the same scroll position.
  EXPECT_EQ(log_, (EventLog{"hint 3", "hint 2", "hint 1", "centre 30 5", "scroll 7 2"}));
  // Reading the map again sends hint 3, which clears a selection, so the rectangle has to be kept
  // aside and set again after the new map is in place.
  EXPECT_EQ(window_.selection, (imaging::Rect{3, 4, 25, 15}));
  EXPECT_EQ(app_.RecentFiles().front(), mapFile.string());
  // Drawing makes the map fetch its tiles, which shows that the new file can really be read and
  // not merely opened. Tiles that cannot be read would be listed in the report.
  imaging::Canvas canvas(40, 20);
  DrawReport report;
  doc_.Map()->Draw(canvas, {0, 0, 40, 20}, {0, 0}, report);
  EXPECT_TRUE(report.failures.empty());
}

// The target folder does not exist, so the write fails. A failure must give back what the save had
// taken: the changed flag, the old path and the busy state.
TEST_F(Document, FailedSaveNamesTheFileAndKeepsTheChanges) {
  OpenContainerAndJoin();
  Forget();
  saveChooser_.choices.push_back((dir_ / "no such folder" / "x.mbp").string());
  EXPECT_FALSE(doc_.DoSaveAs());
  ASSERT_EQ(prompts_.Entries().size(), 1u);
  // rfind with position 0 looks at the very start and nowhere else, so this is a test for a
  // prefix. What follows in the message is left open.
  EXPECT_EQ(prompts_.Entries()[0].text.rfind((dir_ / "no such folder" / "x.mbp").string() + " に保存できません。", 0),
            0u);
  EXPECT_TRUE(doc_.IsModified());
  EXPECT_EQ(doc_.PathName(), dir_ / "map.mbp");
  EXPECT_FALSE(doc_.IsBusy());
}

// The track log belongs to the document and not to its map. A user can close one map and open
// another with the log still loaded.
TEST_F(Document, CloseLeavesNoMapAndKeepsTheTrackLog) {
  OpenContainer();
  WriteFile(dir_ / "track.pdb", TrackLogBytes("TrackLogDB"));
  openChooser_.Choose(dir_ / "track.pdb");
  doc_.Execute(CommandId::kShowTrackLog);
  ASSERT_EQ(doc_.GetTrackLog().count(), 1);
  Forget();
  doc_.OnCloseDocument();
  EXPECT_EQ(log_, (EventLog{"hint 3", "hint 2"}));
  EXPECT_EQ(doc_.Map(), nullptr);
  EXPECT_TRUE(doc_.PathName().empty());
  EXPECT_EQ(doc_.GetTrackLog().count(), 1);
}

TEST_F(Document, TrackLogCommand) {
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kShowTrackLog));
  OpenContainer();
  EXPECT_TRUE(doc_.IsEnabled(CommandId::kShowTrackLog));
  WriteFile(dir_ / "track.pdb", TrackLogBytes("TrackLogDB"));
  // The same bytes but for the database name in the header, so the name alone must cause the
  // refusal.
  WriteFile(dir_ / "other.pdb", TrackLogBytes("MemoDB"));
  // Two choices for three runs of the command: the third finds none and counts as cancelled.
  openChooser_.Choose(dir_ / "track.pdb");
  openChooser_.Choose(dir_ / "other.pdb");
  Forget();

  doc_.Execute(CommandId::kShowTrackLog);
  ASSERT_EQ(openChooser_.requests.size(), 1u);
  EXPECT_EQ(openChooser_.requests[0].filter,
            "ﾄﾗｯｸﾛｸﾞ(*.pdb *.gpx *.kml)|*.pdb;*.gpx;*.kml|ﾄﾗｯｸﾛｸﾞﾃﾞｰﾀ(*.pdb)|*.pdb|GPXﾌｧｲﾙ(*.gpx)|*.gpx|"
            "KMLﾌｧｲﾙ(*.kml)|*.kml|");
  // Filters count from 1, so this is the first entry, the one that takes all three endings
  // together.
  EXPECT_EQ(openChooser_.requests[0].initialFilter, 1);
  EXPECT_TRUE(openChooser_.requests[0].mustExist);
  EXPECT_EQ(openChooser_.requests[0].initialPath, dir_.Path().string());  // the map's folder
  ASSERT_EQ(doc_.GetTrackLog().count(), 1);
  // Compared without a tolerance: 35.5 and 140.25 have exact binary values, so a correct reading
  // gives precisely these.
  EXPECT_EQ(doc_.GetTrackLog().points()[0].latitude, 35.5);
  EXPECT_EQ(doc_.GetTrackLog().points()[0].longitude, 140.25);
  EXPECT_EQ(log_, (EventLog{"hint 5"}));

  doc_.Execute(CommandId::kShowTrackLog);  // not a track log: told, and no hint
  // The refused file has also taken away the point read before it; a cancelled chooser, further
  // down, leaves the document alone.
  EXPECT_EQ(doc_.GetTrackLog().count(), 0);
  EXPECT_EQ(log_, (EventLog{"hint 5"}));
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{std::string(res::text::kNotTrackLog)});

  doc_.Execute(CommandId::kShowTrackLog);  // cancelled
  EXPECT_EQ(log_.size(), 1u);
}

// A GPX track of another program is shown like the handheld's log, its
// UTC times on the clock of the document's zone.
TEST_F(Document, TrackLogCommandReadsGpx) {
  // The time in the file is midnight UTC on 29 February 2024; on a clock at UTC+9 that is 09:00 on
  // the same day, the value expected below.
  OpenContainer();
  WriteText(dir_ / "phone.gpx",
            "<gpx version=\"1.1\" creator=\"phone\" xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
            "<trkpt lat=\"35.5\" lon=\"140.25\"><ele>3</ele><time>2024-02-29T00:00:00Z</time></trkpt>"
            "</trkseg></trk></gpx>");
  openChooser_.Choose(dir_ / "phone.gpx");
  Forget();
  doc_.Execute(CommandId::kShowTrackLog);
  EXPECT_TRUE(prompts_.Entries().empty());
  ASSERT_EQ(doc_.GetTrackLog().count(), 1);
  // The whole point is compared, so the height of 3 counts too. The file gives no speed, and the
  // point must say so with the special value rather than with 0.
  EXPECT_EQ(doc_.GetTrackLog().points()[0], (TrackPoint{testsupport::HandheldClock(2024, 2, 29, 9, 0, 0), 35.5,
                                                         140.25, 3.0, kSpeedNotAvailable}));
  EXPECT_EQ(log_, (EventLog{"hint 5"}));
  // Writing it out starts beside it, but never proposes its own name.
  doc_.Execute(CommandId::kExportTrackLog);
  // The proposal is normally the log's name with .gpx. Here that would be phone.gpx, the file just
  // read, so the chooser gets the folder alone.
  ASSERT_EQ(saveChooser_.requests.size(), 1u);
  EXPECT_EQ(saveChooser_.requests[0].initialPath, dir_.Path().string());
}

TEST_F(Document, ExportTrackLogCommandWritesTheFormatOfTheEndingOrOfTheFilter) {
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportTrackLog));
  OpenContainer();
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportTrackLog));  // a map, but no track log yet
  WriteFile(dir_ / "track.pdb", TrackLogBytes("TrackLogDB"));
  openChooser_.Choose(dir_ / "track.pdb");
  const int changes = window_.stateChanges;
  doc_.Execute(CommandId::kShowTrackLog);
  // Loading a log switches the export command on without a change to the map, so the window has to
  // be told separately.
  EXPECT_GT(window_.stateChanges, changes);  // the menu learns that the log can be written
  // The log outlives the map, and so does the command.
  doc_.OnCloseDocument();
  ASSERT_TRUE(doc_.IsEnabled(CommandId::kExportTrackLog));
  Forget();

  // Choices and filters are used up in pairs, one pair for each run of the command; the empty
  // choice at the end is a cancel.
  saveChooser_.choices = {(dir_ / "out.kml").string(), (dir_ / "out").string(), (dir_ / "again.gpx").string(),
                          std::nullopt};
  // The filter disagrees with the ending wherever there is one: out.kml comes with the GPX filter
  // and again.gpx with the KML one. Only "out", with no ending, may follow its filter, the third,
  // which is GeoJSON.
  saveChooser_.filters = {1, 3, 2, 1};
  doc_.Execute(CommandId::kExportTrackLog);
  ASSERT_EQ(saveChooser_.requests.size(), 1u);
  EXPECT_EQ(saveChooser_.requests[0].initialPath, (dir_ / "track.gpx").string());
  EXPECT_EQ(saveChooser_.requests[0].defaultExtension, ".gpx");
  EXPECT_EQ(saveChooser_.requests[0].filter,
            "GPXﾌｧｲﾙ(*.gpx)|*.gpx|KMLﾌｧｲﾙ(*.kml)|*.kml|GeoJSONﾌｧｲﾙ(*.geojson)|*.geojson|");
  // The ending names the format, whatever the filter shown.
  const std::string kml = ReadText(dir_ / "out.kml");
  EXPECT_NE(kml.find("<kml xmlns=\"http://www.opengis.net/kml/2.2\">"), std::string::npos) << kml;
  // The time 60 is 00:01 of 1904-01-01 on a clock set to Tokyo.
  EXPECT_NE(kml.find("<when>1903-12-31T15:01:00Z</when>"), std::string::npos) << kml;
  // The track is named after the file it was read from, track.pdb without its ending.
  EXPECT_NE(kml.find("<name>track</name>"), std::string::npos) << kml;
  // No ending: the filter names it.
  doc_.Execute(CommandId::kExportTrackLog);
  EXPECT_EQ(ReadText(dir_ / "out").rfind("{\n\"type\": \"FeatureCollection\"", 0), 0u);
  doc_.Execute(CommandId::kExportTrackLog);
  // An XML 1.0 declaration that names UTF-8 takes 38 characters and a line break makes 39, so the
  // root element must follow directly after it.
  EXPECT_EQ(ReadText(dir_ / "again.gpx").find("<gpx version=\"1.1\""), 39u);
  doc_.Execute(CommandId::kExportTrackLog);  // cancelled
  EXPECT_EQ(saveChooser_.requests.size(), 4u);
  EXPECT_TRUE(prompts_.Entries().empty());
  EXPECT_TRUE(log_.empty());

  // A file that cannot be written is named with the reason.
  saveChooser_.choices = {(dir_ / "no" / "t.gpx").string()};
  doc_.Execute(CommandId::kExportTrackLog);
  ASSERT_EQ(prompts_.Entries().size(), 1u);
  EXPECT_EQ(prompts_.Entries()[0].text.rfind((dir_ / "no" / "t.gpx").string() + " に保存できません。\n", 0), 0u)
      << prompts_.Entries()[0].text;
  EXPECT_EQ(prompts_.Entries()[0].icon, common::PromptIcon::kError);

  // A log is loaded and no map is open, so being busy is the one thing that can switch the command
  // off here.
  doc_.SetBusy(true);
  EXPECT_FALSE(doc_.IsEnabled(CommandId::kExportTrackLog));
  doc_.SetBusy(false);
}

// The first run has no earlier log and starts in the map's folder. A log that was read moves the
// start to its own folder for the next run, and a cancelled run does not alter it.
TEST_F(Document, TrackLogChooserStartsWhereTheLastTrackLogWas) {
  OpenContainer();
  const fs::path logs = dir_ / "logs";
  fs::create_directory(logs);
  WriteFile(logs / "track.pdb", TrackLogBytes("TrackLogDB"));
  openChooser_.Choose(logs / "track.pdb");
  doc_.Execute(CommandId::kShowTrackLog);
  doc_.Execute(CommandId::kShowTrackLog);  // cancelled
  ASSERT_EQ(openChooser_.requests.size(), 2u);
  EXPECT_EQ(openChooser_.requests[0].initialPath, dir_.Path().string());
  EXPECT_EQ(openChooser_.requests[1].initialPath, logs.string());
  // A folder that is gone gives way to the map's.
  fs::remove_all(logs);
  // The remembered folder is tested when the chooser opens, not when it is stored, as it may be
  // deleted in between.
  doc_.Execute(CommandId::kShowTrackLog);
  EXPECT_EQ(openChooser_.requests[2].initialPath, dir_.Path().string());
}

// Filter 1 is for .mbp, 2 for .dat and 3 for anything else, in any letter case. The text must end
// with the dot and the letters: "mbp" without a dot and a name with a blank after it give 3, while
// ".mbp" gives 1. std::filesystem's extension() is no substitute, as it finds none in ".mbp".
TEST(OpenFilter, ChosenByTheEndingOfTheFileLastOpened) {
  const struct {
    const char* name;
    int filter;
  } cases[] = {
      {"/maps/a.mbp", 1}, {"/maps/A.MBP", 1},  {"/maps/mapinfo.dat", 2}, {"/maps/MAPINFO.Dat", 2},
      {"/maps/r.tab", 3}, {"/maps/r.png", 3},  {"", 3},                  {"mbp", 3},
      {".mbp", 1},        {"/maps/a.mbp ", 3}, {"/maps/a.mbp.bak", 3},
  };
  for (const auto& c : cases) EXPECT_EQ(AppCommands::InitialOpenFilter(c.name), c.filter) << '"' << c.name << '"';
}

TEST_F(Document, OpenCommandAsksWithTheMapFiltersAndRemembersTheFile) {
  // The remembered file need not exist to choose the filter, as its ending is enough, here in
  // capitals. Its folder is a different matter: it is gone, so no starting path is given.
  settings_.openFileName = "/old/MAPINFO.DAT";
  const fs::path map = Container();
  openChooser_.Choose(map);
  app_.Execute(CommandId::kFileOpen);
  ASSERT_EQ(openChooser_.requests.size(), 1u);
  const common::OpenFileRequest& request = openChooser_.requests[0];
  EXPECT_EQ(request.filter, res::TableString(res::StringId::kOpenFilter));
  EXPECT_EQ(request.initialFilter, 2);
  EXPECT_TRUE(request.mustExist);
  EXPECT_TRUE(request.initialPath.empty());  // no map, and the last folder is gone
  EXPECT_EQ(settings_.openFileName, map.string());
  EXPECT_EQ(doc_.PathName(), map);
  EXPECT_EQ(app_.RecentFiles(), std::vector<std::string>{map.string()});

  app_.Execute(CommandId::kFileOpen);  // cancelled
  // The ending remembered is now that of the container opened above, so the filter moves from 2 to
  // 1.
  EXPECT_EQ(openChooser_.requests[1].initialFilter, 1);
  EXPECT_EQ(openChooser_.requests[1].initialPath, dir_.Path().string());  // the open map's folder
  EXPECT_EQ(doc_.PathName(), map);
}

TEST_F(Document, OpenChooserStartsInTheMapsFolderElseInTheLastOneOpenedFrom) {
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  // Only the folder exists; old.mbp is never written. The start depends on the folder being there,
  // not on the file.
  settings_.openFileName = (other / "old.mbp").string();
  app_.Execute(CommandId::kFileOpen);  // no map: the folder last opened from
  // The map made here has no path of its own, so its folder has to come from the image it was made
  // from.
  wizard_.results.push_back(ImageResult(Image()));
  doc_.NewMapFromImage();
  app_.Execute(CommandId::kFileOpen);  // a new map: its image's folder
  ASSERT_EQ(openChooser_.requests.size(), 2u);
  EXPECT_EQ(openChooser_.requests[0].initialPath, other.string());
  EXPECT_EQ(openChooser_.requests[1].initialPath, dir_.Path().string());
}

// Follows two files through the list: opening moves a file to the front, using an old entry
// reorders the list without a duplicate, and an entry is dropped when its file has been tried and
// has failed.
TEST_F(Document, RecentFilesMostRecentFirstAndAFailedOneLeaves) {
  const fs::path a = Container("a.mbp");
  const fs::path b = Container("b.mbp");
  EXPECT_EQ(app_.OpenDocumentFile(a), OpenResult::kOpened);
  EXPECT_EQ(app_.OpenDocumentFile(b), OpenResult::kOpened);
  EXPECT_EQ(app_.RecentFiles(), (std::vector<std::string>{b.string(), a.string()}));
  EXPECT_TRUE(app_.IsEnabled(CommandId::kRecentFile2));
  EXPECT_FALSE(app_.IsEnabled(CommandId::kRecentFile3));

  Forget();
  // The open is skipped altogether: nothing is closed or read again, so a second click on the same
  // file costs the user neither the view nor any changes.
  EXPECT_EQ(app_.OpenDocumentFile(b), OpenResult::kAlreadyOpen);  // the document's own file
  EXPECT_TRUE(log_.empty());

  app_.Execute(CommandId::kRecentFile2);
  EXPECT_EQ(doc_.PathName(), a);
  EXPECT_EQ(app_.RecentFiles(), (std::vector<std::string>{a.string(), b.string()}));

  // A changed map whose save question is cancelled keeps the entry.
  doc_.SetModifiedFlag(true);
  // The file is already gone, but no answer is queued for the save question, so the open stops
  // before the file is looked at. An entry must not be dropped for a file that was not tried.
  fs::remove(b);
  app_.Execute(CommandId::kRecentFile2);
  EXPECT_EQ(app_.RecentFiles().size(), 2u);
  EXPECT_EQ(doc_.PathName(), a);

  doc_.SetModifiedFlag(false);
  Forget();
  // The same entry with nothing to save: now the file is tried and found missing. The entry goes,
  // and the open map is closed as with any other file that cannot be opened.
  app_.Execute(CommandId::kRecentFile2);
  EXPECT_EQ(app_.RecentFiles(), std::vector<std::string>{a.string()});
  EXPECT_EQ(prompts_.Texts(),
            std::vector<std::string>{common::FormatText(res::text::kOpenFailed, {b.string(), res::text::kOpenMissing})});
  EXPECT_EQ(doc_.Map(), nullptr);
}

// At start-up there is no map to fall back on. The failure gives one message and no recent entry,
// and the document must stay usable, which the second open proves.
TEST_F(Document, CommandLineFileThatCannotBeOpenedIsReportedAndTheProgramGoesOn) {
  EXPECT_EQ(app_.OpenCommandLineFile(dir_ / "gone.mbp"), OpenResult::kFailed);
  EXPECT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_EQ(doc_.Map(), nullptr);
  EXPECT_TRUE(app_.RecentFiles().empty());
  EXPECT_TRUE(app_.CanExit());

  EXPECT_EQ(app_.OpenCommandLineFile(Container()), OpenResult::kOpened);
  EXPECT_EQ(window_.titles.back(), CTesselDoc::WindowTitleFor(dir_ / "map.mbp"));
}

TEST_F(Document, CommandStatesAreAnnouncedWhenTheyMayChange) {
  // Counts the announcements made during one step. The checks ask for more than none and not for
  // an exact number, so a step may announce itself more than once.
  const auto changes = [this](auto work) {
    const int before = window_.stateChanges;
    work();
    return window_.stateChanges - before;
  };
  EXPECT_GT(changes([this] { OpenContainer(); }), 0);
  EXPECT_GT(changes([this] { doc_.SetModifiedFlag(true); }), 0);
  // The flag is already set, so no command can have changed its state and the window must not be
  // made to refresh for nothing.
  EXPECT_EQ(changes([this] { doc_.SetModifiedFlag(true); }), 0);
  EXPECT_GT(changes([this] { doc_.SetBusy(true); }), 0);
  EXPECT_GT(changes([this] { doc_.SetBusy(false); }), 0);
  EXPECT_GT(changes([this] { doc_.OnCloseDocument(); }), 0);
}

}  // namespace
}  // namespace tessel
