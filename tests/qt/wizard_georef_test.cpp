// The new-map wizard's corner page filled from the chosen image's own
// georeference: with a fake placement, and with GDAL on images made by
// GDAL's own tools.

#include <QLabel>
#include <QLineEdit>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "common/profile.h"
#include "common/qt/qt_text.h"
#include "common/text_format.h"
#include "tessel/shell/qt/gdal_image_placement.h"
#include "tessel/dialogs/qt/new_map_wizard_pages.h"
#include "tessel/res/strings.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"

namespace tessel {
namespace {

using common::ToQString;
namespace fs = std::filesystem;

// Behaves like a user who cancels; these tests set the path by typing or by preset.
class NoChooser : public common::OpenFileChooser {
 public:
  std::optional<common::OpenFileChoice> ChooseOpenFile(const common::OpenFileRequest&) override { return std::nullopt; }
};

// Answers from a table keyed by the path's text. A path not in the table gets a default
// ImagePlacement, which the wizard must take as nothing found. Misses are counted in asked as
// well.
class FakePlacement : public ImagePlacementPort {
 public:
  ImagePlacement Place(const fs::path& image) override {
    ++asked;
    const auto it = answers.find(image.string());
    return it == answers.end() ? ImagePlacement{} : it->second;
  }
  std::map<std::string, ImagePlacement> answers;
  int asked = 0;
};

QString FieldText(CPropertySheetCreateMapdata& sheet, CornerField field) {
  return sheet.CornersPage()->Entry()->Field(field)->text();
}

// An image made by GDAL's own tool; false when the tool failed.
bool GdalCreate(const fs::path& path, const std::string& system, const std::string& ullr) {
  // The -a_ullr numbers are left, top, right, bottom, so easting or longitude comes first, unlike
  // the latitude-first corners of the wizard. ullr is left unquoted so that the shell splits it
  // into four arguments.
  const std::string command = "gdal_create -q -of GTiff -outsize 40 30 -bands 3 -burn 128 -a_srs " + system +
                              " -a_ullr " + ullr + " '" + path.string() + "'";
  // A missing tool also gives a nonzero status, so the caller's QVERIFY fails before any image is
  // read.
  return std::system(command.c_str()) == 0;
}

}  // namespace

class WizardGeorefTest : public QObject {
  Q_OBJECT

 private slots:
  void TheCornerPageIsFilledAndSaysSo() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    FakePlacement placement;
    ImagePlacement found;
    found.kind = ImagePlacement::Kind::kFound;
    // North, west, south, east. 139.76 degrees is 139 degrees 45.6 minutes, so the minutes field
    // must show 45 and leave the remaining 36 seconds to its own field.
    found.corners = {35.5, 139.76, 35.0, 140.0};
    found.system = "WGS 84 (EPSG:4326)";
    placement.answers["/maps/a.tif"] = found;
    // The form gets a pointer to a local object, so placement has to outlive it.
    NewMapForm form(settings, &placement);
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    CPropertySheetCreateMapdata sheet(form, chooser, prompts);
    sheet.StartOn(kNewMapImagePage);
    sheet.show();
    sheet.ImagePage()->PathEdit()->setText("/maps/a.tif");
    sheet.next();
    QCOMPARE(sheet.currentId(), kNewMapCornersPage);
    QCOMPARE(FieldText(sheet, CornerField::kTopLeftLatitudeDegrees), QStringLiteral("35"));
    QCOMPARE(FieldText(sheet, CornerField::kTopLeftLatitudeMinutes), QStringLiteral("30"));
    QCOMPARE(FieldText(sheet, CornerField::kTopLeftLongitudeDegrees), QStringLiteral("139"));
    QCOMPARE(FieldText(sheet, CornerField::kTopLeftLongitudeMinutes), QStringLiteral("45"));
    QCOMPARE(FieldText(sheet, CornerField::kBottomRightLongitudeDegrees), QStringLiteral("140"));
    QLabel* line = sheet.CornersPage()->GeoreferenceLine();
    // isVisible() is true only when the parents are shown too, so this depends on the earlier
    // show().
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), ToQString(common::FormatText(res::text::kWizardGeorefFound, {found.system})));

    // The user's change stays when the same image is shown again.
    sheet.CornersPage()->Entry()->Field(CornerField::kBottomRightLatitudeDegrees)->setText("34");
    // Leaving and returning with the same path must not fill the fields again. The count of 1
    // below shows that the placement is asked when the image changes, not on each visit to the
    // page.
    sheet.back();
    sheet.next();
    QCOMPARE(FieldText(sheet, CornerField::kBottomRightLatitudeDegrees), QStringLiteral("34"));
    QCOMPARE(placement.asked, 1);

    // An image that says nothing leaves the fields as they are, and no line.
    sheet.back();
    // This path has no entry in the fake's table. The line disappears, while the typed 34 survives
    // even though the image is a different one.
    sheet.ImagePage()->PathEdit()->setText("/maps/plain.bmp");
    sheet.next();
    QVERIFY(!line->isVisible());
    QCOMPARE(FieldText(sheet, CornerField::kBottomRightLatitudeDegrees), QStringLiteral("34"));
  }

  void AProjectedImageIsReadWarped() {
    testsupport::TempFolder dir;
    const fs::path image = dir / "utm.tif";
    // Easting 500000 is the central meridian of UTM zone 54, 141 degrees east, which gives the
    // longitude expected below. The image covers 1200 by 900 metres, or 30 metres to a pixel.
    QVERIFY(GdalCreate(image, "EPSG:32654", "500000 3950000 501200 3949100"));
    const fs::path degrees = dir / "degrees.tif";
    // Already in degrees: west 139, north 36, east 139.4, south 35.85.
    QVERIFY(GdalCreate(degrees, "EPSG:4326", "139 36 139.4 35.85"));
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    GdalImagePlacement placement;
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    {
      // The inner block destroys the first sheet and form before the folder is listed, so the
      // listing also covers anything they would write on closing.
      NewMapForm form(settings, &placement);
      form.PresetImagePath(image.string());
      CPropertySheetCreateMapdata sheet(form, chooser, prompts);
      sheet.StartOn(kNewMapCornersPage);
      sheet.show();
      QCOMPARE(FieldText(sheet, CornerField::kTopLeftLatitudeDegrees), QStringLiteral("35"));
      QCOMPARE(FieldText(sheet, CornerField::kTopLeftLongitudeDegrees), QStringLiteral("141"));
      const QString line = sheet.CornersPage()->GeoreferenceLine()->text();
      QVERIFY2(line.contains(QStringLiteral("UTM zone 54N")), qPrintable(line));
      // QWizard runs this check before it leaves or finishes a page. Calling it directly tests the
      // corners without closing the sheet.
      QVERIFY(sheet.CornersPage()->validatePage());
      // Read warped as it is drawn: no copy is made anywhere.
      QVERIFY(form.ReadsWarped());
    }
    // The exact list proves that no converted image was left beside the originals.
    QCOMPARE(testsupport::TempFolder::Entries(dir.Path()), (std::vector<std::string>{"degrees.tif", "utm.tif"}));

    NewMapForm form(settings, &placement);
    form.PresetImagePath(degrees.string());
    CPropertySheetCreateMapdata sheet(form, chooser, prompts);
    // The sheet is not shown here, so the fields must be filled by starting on the page and not by
    // its appearing on screen.
    sheet.StartOn(kNewMapCornersPage);
    QCOMPARE(FieldText(sheet, CornerField::kTopLeftLatitudeDegrees), QStringLiteral("36"));
    QCOMPARE(FieldText(sheet, CornerField::kBottomRightLatitudeDegrees), QStringLiteral("35"));
    // 0.85 * 60 = 51 minutes for the south edge, and 0.4 * 60 = 24 minutes for the east edge.
    QCOMPARE(FieldText(sheet, CornerField::kBottomRightLatitudeMinutes), QStringLiteral("51"));
    QCOMPARE(FieldText(sheet, CornerField::kBottomRightLongitudeMinutes), QStringLiteral("24"));
    QVERIFY(sheet.CornersPage()->validatePage());
    // An image already in WGS 84 degrees needs no warping, in contrast to the UTM one above.
    QVERIFY(!form.ReadsWarped());
  }
};

}  // namespace tessel

// Each test source has its own main() and is built as a separate program.
QTEST_MAIN(tessel::WizardGeorefTest)
#include "wizard_georef_test.moc"
