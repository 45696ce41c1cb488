// The control-point dialog: points added by clicks at every zoom, moved by
// drags, switched off and deleted in the table, the residuals and the RMS
// kept current, the transformation chosen, Finish refused with the reason;
// the coordinates dialog; the wizard's way to it; and a whole run that
// places a scan through GDAL by the points kept beside it.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "common/profile.h"
#include "common/qt/qt_text.h"
#include "tessel/dialogs/qt/control_point_dialog.h"
#include "tessel/dialogs/qt/new_map_wizard_pages.h"
#include "tessel/georef/points_file.h"
#include "tessel/res/strings.h"
#include "tessel/map/image_source.h"
#include "tessel/shell/qt/gdal_control_points.h"
#include "tessel/shell/qt/raster_wiring.h"
#include "tessel/shell/qt/wizard_wiring.h"
#include "tests/support/document_fixture.h"
#include "tessel/view/qt/map_place_dialog.h"
#include "tests/qt/qt_test_helpers.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using common::ToQString;

// Stands in for the open-file dialog and answers as if the user had cancelled it, so no test waits
// on a real one.
class NoChooser : public common::OpenFileChooser {
 public:
  std::optional<common::OpenFileChoice> ChooseOpenFile(const common::OpenFileRequest&) override { return std::nullopt; }
};

// Both sides divide by 8, so the smallest zoom used below, a shift by 3, is exactly 100 by 75 and
// clicks map back to whole pixels.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The scan's truth: 35.4°–35.6° N, 139.0°–139.3° E, north up.
std::pair<double, double> Truth(double x, double y) {
  // Returns latitude first, then longitude. Latitude falls as y grows: the middle pixel (400, 300)
  // gives 35.6 - 0.1 = 35.5 and 139.0 + 0.15 = 139.15. The mapping is linear in x and y, so an
  // affine fit through points taken from it leaves no residual.
  return {35.6 - 0.2 * y / kHeight, 139.0 + 0.3 * x / kWidth};
}

QImage Scan() {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(240, 230, 200));
  return image;
}

// Five points at their truth, spread over the scan; the fifth at its middle.
void AddFive(ControlPointForm& form) {
  // The order of this list is the order of rows and indices in the tests: the middle point is
  // index 4 in the form and point 5 on screen. The other four surround it, so moving it alone
  // cannot be absorbed by an affine fit.
  for (const auto& [x, y] : {std::pair{100.0, 100.0}, {700.0, 120.0}, {650.0, 500.0}, {120.0, 480.0}, {400.0, 300.0}}) {
    const auto [lat, lon] = Truth(x, y);
    form.Add(x, y, lat, lon);
  }
}

// A missing item reads as empty text, so a check that a cell is empty also passes where the table
// has no item, and a check for some text fails instead of crashing.
QString Cell(QTableWidget* table, int row, int column) {
  QTableWidgetItem* item = table->item(row, column);
  return item == nullptr ? QString() : item->text();
}

// Sends a press, four moves and a release, in the widget's own coordinates. Multiplying a QPoint
// by a fraction rounds to whole pixels, so a drag from x 400 to 415 passes 404, 408 and 411 before
// it reaches 415.
void Drag(QWidget* widget, QPoint from, QPoint to, const std::function<void()>& beforeRelease = {}) {
  QTest::mousePress(widget, Qt::LeftButton, {}, from);
  for (int i = 1; i <= 4; ++i) {
    const QPointF at = from + (to - from) * (i / 4.0);
    // The event is built by hand because it must say that the left button is held;
    // QTest::mouseMove takes no button. It is delivered by sendEvent, so the widget has handled it
    // before the next step.
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
  }
  // Runs after the last move has reached the end point and before the release, so a caller can
  // check what changes while the button is still down.
  if (beforeRelease) beforeRelease();
  QTest::mouseRelease(widget, Qt::LeftButton, {}, to);
}

// Columns of the table.
constexpr int kNumber = 0, kX = 1, kY = 2, kLatitude = 3, kResidual = 7, kOn = 8;

// Takes the place of the control-point dialog for the wizard: it notes the image and the starting
// points of each call and returns a prepared answer. While the answer is empty it acts as a
// cancelled dialog.
class FakeRunner : public ControlPointDialogRunner {
 public:
  std::optional<PlacedImage> Run(const fs::path& image, const std::optional<PointPlacement>& start) override {
    images.push_back(image);
    starts.push_back(start);
    return answer;
  }
  std::vector<fs::path> images;
  std::vector<std::optional<PointPlacement>> starts;
  std::optional<PlacedImage> answer;
};

// Takes the place of picking on the open map. An empty place means that the user cancelled there,
// and hasMap decides whether the coordinates dialog offers its pick button at all.
class FakePicker : public OpenMapPicker {
 public:
  bool HasMap() const override { return hasMap; }
  std::optional<std::pair<double, double>> Pick(const std::string& caption) override {
    captions.push_back(caption);
    return place;
  }
  bool hasMap = true;
  std::optional<std::pair<double, double>> place;
  std::vector<std::string> captions;
};

}  // namespace

// QtTest runs each private slot as a test of its own. The class has no fields, so every slot
// builds its own form, prompts and dialogs and none depends on what another left behind.
class ControlPointDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void ClicksAddPointsAtTheirPixelsAtEveryZoom() {
    GdalControlPoints port;
    ControlPointForm form(port, "scan.png", {kWidth, kHeight});
    testsupport::RecordingPrompts prompts;
    NoChooser chooser;
    CControlPointDialog dialog(form, Scan(), prompts, chooser);
    std::vector<QString> captions;
    // The asker replaces the coordinates dialog that a click would open. Returning an empty
    // optional stands for Cancel, and the captions show that it was really asked.
    dialog.SetCoordinateAsker([&](const QString& caption, std::optional<std::pair<double, double>>) {
      captions.push_back(caption);
      return std::optional<std::pair<double, double>>();
    });
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    ControlPointImage* image = dialog.Image();
    // The dialog opens at one widget pixel to one image pixel, so the click below needs no
    // scaling.
    QCOMPARE(image->size(), QSize(kWidth, kHeight));

    // Cancelled: nothing is added.
    QTest::mouseClick(image, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(captions.size(), std::size_t{1});
    QCOMPARE(captions[0], QStringLiteral("基準点 1（X 100.0、Y 100.0）"));
    QCOMPARE(dialog.Table()->rowCount(), 0);

    // The coordinates typed are the truth of the pixel clicked, but for the
    // pixel (400, 300), which is typed as that of (403, 300).
    std::pair<double, double> typed;
    // The lambda holds typed by reference, so each click gets the value the loop stored just
    // before it. The variable has to outlive the clicks.
    dialog.SetCoordinateAsker(
        [&](const QString&, std::optional<std::pair<double, double>>) { return std::optional(typed); });
    struct Click {
      int zoom;
      QPoint at;
      double x, y;  // the image's pixel
    };
    // The expected pixel is the widget position shifted left by the zoom index: (175, 0) at index
    // 2 is 175 * 4 = 700, and (80, 75) at index 3 is (640, 600), the scan's bottom edge. The
    // points lie far apart because a click near an existing point selects it and adds none.
    const Click clicks[] = {
        {0, {100, 0}, 100, 0}, {2, {175, 0}, 700, 0}, {3, {80, 75}, 640, 600}, {1, {200, 150}, 400, 300}};
    for (const Click& c : clicks) {
      dialog.Zoom()->setCurrentIndex(c.zoom);
      QCOMPARE(image->size(), QSize(kWidth >> c.zoom, kHeight >> c.zoom));
      // Three pixels are 0.3 * 3 / 800 = 0.001125° of longitude. Without this error the four
      // points would fit exactly and there would be no meaningful worst point to mark.
      typed = Truth(c.x == 400 ? 403 : c.x, c.y);
      QTest::mouseClick(image, Qt::LeftButton, {}, c.at);
    }
    QCOMPARE(dialog.Table()->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(form.Points()[static_cast<std::size_t>(i)].pixelX, clicks[i].x);
      QCOMPARE(form.Points()[static_cast<std::size_t>(i)].pixelY, clicks[i].y);
    }
    QCOMPARE(Cell(dialog.Table(), 1, kX), QStringLiteral("700.0"));
    QCOMPARE(Cell(dialog.Table(), 3, kY), QStringLiteral("300.0"));
    QCOMPARE(Cell(dialog.Table(), 0, kLatitude), ToQString(CoordinateText(Truth(100, 0).first)));
    QVERIFY(form.Fit().Fitted());
    // The new point is the selected one.
    QCOMPARE(dialog.Table()->selectedItems().front()->row(), 3);
    // The test takes the row from the fit instead of naming one: an affine fit needs three points,
    // so with four the error of the last is shared among them and the largest residual need not be
    // its own.
    const int worst = form.Fit().worst;
    QVERIFY(worst >= 0);
    QVERIFY(Cell(dialog.Table(), worst, kNumber).startsWith(QStringLiteral("▲")));
    QVERIFY(!Cell(dialog.Table(), worst, kResidual).isEmpty());
    QVERIFY(dialog.SummaryLine()->text().startsWith(QStringLiteral("RMS 誤差: ")));
  }

  void TheTableSwitchesOffDeletesAndDragsMove() {
    GdalControlPoints port;
    ControlPointForm form(port, "scan.png", {kWidth, kHeight});
    // The points are in the form before the dialog is built, so the dialog has to fill its table
    // from them. The steps below build on one another, and rows and states carry over from one to
    // the next.
    AddFive(form);
    testsupport::RecordingPrompts prompts;
    NoChooser chooser;
    CControlPointDialog dialog(form, Scan(), prompts, chooser);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Only the first twenty characters are compared. They take in the 0.00 and stop before the
    // number of points.
    QCOMPARE(dialog.SummaryLine()->text().left(20), QStringLiteral("RMS 誤差: 0.00 ﾋﾟｸｾﾙ（有効 5 点）").left(20));

    // A drag of point 5 by 15 px to the right: it is now the worst, and the
    // residuals show it at once.
    dialog.Zoom()->setCurrentIndex(0);
    // Scrolls the middle of the scan into view before the mouse goes there. At zoom index 0 the
    // widget's coordinates are the scan's pixels, so the drag can use the point's own numbers.
    dialog.ImageArea()->ensureVisible(400, 300);
    bool followed = false;
    // The check runs with the button still down, so it proves that the form and the table follow
    // the moves and do not wait for the release.
    Drag(dialog.Image(), QPoint(400, 300), QPoint(415, 300), [&] {
      followed = form.Points()[4].pixelX == 415.0 && Cell(dialog.Table(), 4, kX) == QStringLiteral("415.0");
    });
    QVERIFY(followed);
    QCOMPARE(form.Points()[4].pixelX, 415.0);
    // The fit counts from 0 and the texts from 1: index 4 here is point 5 in the summary line.
    QCOMPARE(form.Fit().worst, 4);
    QVERIFY(Cell(dialog.Table(), 4, kNumber).startsWith(QStringLiteral("▲")));
    QVERIFY(dialog.SummaryLine()->text().contains(QStringLiteral("最大: 基準点 5")));

    // Switched off in the table, it leaves the fit.
    dialog.Table()->item(4, kOn)->setCheckState(Qt::Unchecked);
    QVERIFY(!form.Points()[4].enabled);
    // Here enabled is a count. The point stays in the list with its row, and only the fit leaves
    // it out.
    QCOMPARE(form.Fit().enabled, 4);
    QVERIFY(dialog.SummaryLine()->text().contains(QStringLiteral("有効 4 点")));
    QVERIFY(!Cell(dialog.Table(), 4, kNumber).startsWith(QStringLiteral("▲")));

    // A click near a point picks it up rather than adding one.
    bool asked = false;
    // This asker exists to notice a wrong call: if the click were taken as a new point, asked
    // would become true.
    dialog.SetCoordinateAsker([&](const QString&, std::optional<std::pair<double, double>>) {
      asked = true;
      return std::optional<std::pair<double, double>>();
    });
    dialog.ImageArea()->ensureVisible(100, 100);
    // The click is 3 px right of and 2 px below point 1 at (100, 100), about 3.6 px away, which
    // counts as near enough to pick it up.
    QTest::mouseClick(dialog.Image(), Qt::LeftButton, {}, QPoint(103, 102));
    QVERIFY(!asked);
    QCOMPARE(dialog.Table()->selectedItems().front()->row(), 0);

    // Deleted: the others are numbered on.
    dialog.SelectPoint(1);
    QTest::mouseClick(dialog.DeleteButton(), Qt::LeftButton);
    QCOMPARE(form.Points().size(), std::size_t{4});
    QCOMPARE(dialog.Table()->rowCount(), 4);
    QCOMPARE(Cell(dialog.Table(), 1, kX), QStringLiteral("650.0"));
    QCOMPARE(Cell(dialog.Table(), 3, kNumber), QStringLiteral("4"));

    // Double-clicking a row edits its coordinates, shown as they are.
    std::optional<std::pair<double, double>> shown;
    // Keeps the values the dialog would have been opened with and answers with others, so both the
    // way in and the way back are checked.
    dialog.SetCoordinateAsker([&](const QString&, std::optional<std::pair<double, double>> s) {
      shown = s;
      return std::optional(std::pair{35.5, 139.1});
    });
    // visualItemRect gives viewport coordinates, which is why the clicks go to the viewport and
    // not to the table itself.
    const QRect cell = dialog.Table()->visualItemRect(dialog.Table()->item(0, kLatitude));
    // The press of a double click lands on the row the first click chose.
    QTest::mouseClick(dialog.Table()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(dialog.Table()->viewport(), Qt::LeftButton, {}, cell.center());
    QVERIFY(shown);
    // Point 1 was clicked earlier but not dragged, so it still has the coordinates AddFive gave
    // it.
    QCOMPARE(shown->first, Truth(100, 100).first);
    QCOMPARE(form.Points()[0].latitude, 35.5);

    // A cancel would lose the points: it asks, and No keeps the dialog.
    prompts.QueueAnswer(common::PromptAnswer::kNo);
    dialog.reject();
    QVERIFY(dialog.isVisible());
    QCOMPARE(prompts.Entries().back().kind, testsupport::RecordingPrompts::Kind::kAsk);
    prompts.QueueAnswer(common::PromptAnswer::kYes);
    dialog.reject();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  void TheTransformIsChosenAndFinishRefusesWhatCannotBePlaced() {
    GdalControlPoints port;
    ControlPointForm form(port, "scan.png", {kWidth, kHeight});
    AddFive(form);
    testsupport::RecordingPrompts prompts;
    NoChooser chooser;
    CControlPointDialog dialog(form, Scan(), prompts, chooser);
    // Shown so that isVisible can tell a refused Finish from an accepted one; a dialog that was
    // never shown would be invisible either way.
    dialog.show();
    QCOMPARE(dialog.Transforms()->currentText(), QStringLiteral("アフィン変換（3 点以上）"));
    QCOMPARE(dialog.Transforms()->count(), 4);

    dialog.Transforms()->setCurrentIndex(2);
    QCOMPARE(form.Transform(), PointTransform::kPolynomial2);
    // A second-degree polynomial in two variables has six coefficients for each coordinate, so it
    // takes six points and the five here are one short.
    const QString needs = QStringLiteral("2次多項式変換には有効な基準点が 6 点以上必要です（いまは 5 点）。");
    QCOMPARE(dialog.SummaryLine()->text(), needs);
    // Without a fit there are no residuals, so the column must be emptied and must not keep the
    // values of the affine fit before it.
    QVERIFY(Cell(dialog.Table(), 0, kResidual).isEmpty());
    // A refused Finish leaves the dialog open and Placed empty, and tells the user the same
    // sentence that the summary line shows.
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.Placed());
    QCOMPARE(prompts.Texts().back(), common::ToUtf8(needs));

    dialog.Transforms()->setCurrentIndex(3);
    QCOMPARE(form.Transform(), PointTransform::kThinPlateSpline);
    // A thin plate spline passes through its points, so ordinary residuals would be zero and say
    // nothing. The line therefore reports the error at each point when that point is left out of
    // the fit.
    QVERIFY(dialog.SummaryLine()->text().startsWith(QStringLiteral("1点抜き誤差の RMS: ")));
    QVERIFY(!Cell(dialog.Table(), 0, kResidual).isEmpty());
  }

  void TheCoordinatesDialogTakesDegreesMinutesSecondsOrDecimals() {
    testsupport::RecordingPrompts prompts;
    {
      CControlPointCoordinatesDialog d(QStringLiteral("基準点 1"), std::nullopt, prompts);
      // Degrees, minutes and seconds may be separated by plain spaces: 35 + 30/60 + 15.5/3600 is
      // about 35.50431. The longitude shows that signed decimals are taken too.
      d.LatitudeEdit()->setText(QStringLiteral("35 30 15.5"));
      d.LongitudeEdit()->setText(QStringLiteral("-139.75"));
      d.accept();
      QCOMPARE(d.result(), int(QDialog::Accepted));
      QCOMPARE(d.Latitude(), 35 + 30 / 60.0 + 15.5 / 3600.0);
      QCOMPARE(d.Longitude(), -139.75);
    }
    {
      CControlPointCoordinatesDialog d(QStringLiteral("基準点 1"), std::pair{35.5125, 139.75}, prompts);
      // Given coordinates are shown in degrees, minutes and seconds: 0.5125° is 30.75 minutes, and
      // 0.75 of a minute is 45 seconds.
      QCOMPARE(d.LatitudeEdit()->text(), QStringLiteral("35°30′45.00″"));
      // 139 degrees is in range, but 61 minutes is not a valid minute, so the entry is refused as
      // a whole and is not carried over into 140° 1′.
      d.LongitudeEdit()->setText(QStringLiteral("139 61"));
      d.show();
      d.accept();
      QVERIFY(d.isVisible());
      QCOMPARE(prompts.Texts().back(), std::string("経度は -180 から 180 までの度・分・秒または度で入力してください。"));
      // The latitude was valid, so the focus must land on the field that has to be corrected.
      QCOMPARE(d.focusWidget(), d.LongitudeEdit());
    }
  }

  void APlaceIsTakenFromTheOpenMap() {
    testsupport::RecordingPrompts prompts;
    FakePicker picker;
    // Both values are exact in binary and in seconds: 0.25° is 15 minutes and 0.125° is 7 minutes
    // 30 seconds. Reading the fields back therefore gives the picked numbers without rounding.
    picker.place = std::pair{35.25, 139.125};
    {
      CControlPointCoordinatesDialog d(QStringLiteral("基準点 3（X 1.0、Y 2.0）"), std::nullopt, prompts, nullptr, &picker);
      QVERIFY(d.PickButton() != nullptr);
      QTest::mouseClick(d.PickButton(), Qt::LeftButton);
      // The picker gets the dialog's own caption, so the user can see on the map which point is
      // being placed.
      QCOMPARE(picker.captions, std::vector<std::string>{"基準点 3（X 1.0、Y 2.0）"});
      QCOMPARE(d.LatitudeEdit()->text(), QStringLiteral("35°15′00.00″"));
      QCOMPARE(d.LongitudeEdit()->text(), QStringLiteral("139°07′30.00″"));
      d.accept();
      QCOMPARE(d.Latitude(), 35.25);
      QCOMPARE(d.Longitude(), 139.125);
    }
    {
      // Cancelled on the map: the fields stay as typed.
      picker.place.reset();
      CControlPointCoordinatesDialog d(QStringLiteral("基準点 1"), std::pair{35.5, 139.5}, prompts, nullptr, &picker);
      QTest::mouseClick(d.PickButton(), Qt::LeftButton);
      QCOMPARE(d.LatitudeEdit()->text(), QStringLiteral("35°30′00.00″"));
    }
    // The button is missing in two cases: a picker that has no open map, and no picker at all. The
    // flag is set before the dialog is built, since the dialog looks at it then.
    picker.hasMap = false;
    CControlPointCoordinatesDialog none(QStringLiteral("基準点 1"), std::nullopt, prompts, nullptr, &picker);
    QVERIFY(none.PickButton() == nullptr);
    CControlPointCoordinatesDialog without(QStringLiteral("基準点 1"), std::nullopt, prompts);
    QVERIFY(without.PickButton() == nullptr);
  }

  void AClickOnTheMapGivesThePlaceOfItsPixel() {
    testsupport::TempFolder dir;
    const fs::path image = dir / "map.bmp";
    testsupport::WriteFile(image, testsupport::Bmp24(400, 300, 0x336699));
    // 0.001° a pixel each way, from 36° N 139° E.
    CImageSource map(MapServices{}, image, GeoCorners{36.0, 139.0, 35.7, 139.4}, 1);
    CMapPlaceDialog dialog(map, {300, 200}, "基準点 1", nullptr);
    // Smaller than the 400 by 300 map on purpose: pixel x 300 is out of sight until the dialog
    // scrolls to it.
    dialog.resize(300, 250);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.MapWidget()->size(), QSize(400, 300));
    // Shown around the pixel asked for.
    const QRect seen(-dialog.MapWidget()->pos(), dialog.Area()->viewport()->size());
    QVERIFY2(seen.contains(300, 200), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(seen.x()).arg(seen.y()).arg(seen.width()).arg(seen.height())));
    // Drawn: the map's colour under its pixels.
    const QImage shot = dialog.MapWidget()->grab(QRect(300, 200, 1, 1)).toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(0x33, 0x66, 0x99));
    // One click both chooses the place and accepts the dialog; there is no further button to
    // press.
    QTest::mouseClick(dialog.MapWidget(), Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.Place());
    QCOMPARE(dialog.Place()->first, map.YToLatitude(200));
    QCOMPARE(dialog.Place()->second, map.XToLongitude(300));
    // The lines above compare with the map's own conversion. These compare with values worked out
    // by hand, 36 - 200 * 0.001 = 35.8 and 139 + 300 * 0.001 = 139.3, and allow two pixels for
    // where within a pixel the place is taken.
    QVERIFY(std::abs(dialog.Place()->first - 35.8) < 0.002);
    QVERIFY(std::abs(dialog.Place()->second - 139.3) < 0.002);
  }

  void TheWizardsCornerPagePlacesByControlPoints() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    NewMapForm form(settings);
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    FakeRunner runner;
    PlacedImage placed;
    placed.placement = {{{10, 20, 35.5, 139.5, true}, {90, 20, 35.5, 139.6, true}, {10, 70, 35.4, 139.5, true}},
                        PointTransform::kHelmert};
    // The southern edge, 35.25, differs from the lowest point, 35.4. The 15 minutes expected in
    // the corner field can then come only from these corners and not from the points.
    placed.corners = {35.5, 139.5, 35.25, 139.75};
    placed.summary = "基準点 3 点（ヘルマート変換（相似）、RMS 0.10 ﾋﾟｸｾﾙ）";
    runner.answer = placed;
    CPropertySheetCreateMapdata sheet(form, chooser, prompts, nullptr, &runner);
    sheet.StartOn(kNewMapImagePage);
    sheet.show();
    sheet.ImagePage()->PathEdit()->setText("/maps/scan.jpg");
    sheet.next();
    QPushButton* button = sheet.CornersPage()->ControlPointButton();
    QVERIFY(button->isVisible());
    QCOMPARE(button->text(), ToQString(res::text::kWizardControlPoints));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(runner.images.size(), std::size_t{1});
    QCOMPARE(runner.images[0], fs::path("/maps/scan.jpg"));
    // The first run has no earlier placement to start from, so the wizard must pass an empty one.
    QVERIFY(!runner.starts[0]);
    QCOMPARE(sheet.CornersPage()->Entry()->Field(CornerField::kBottomRightLatitudeMinutes)->text(), QStringLiteral("15"));
    QVERIFY(sheet.CornersPage()->GeoreferenceLine()->isVisible());
    QVERIFY(sheet.CornersPage()->GeoreferenceLine()->text().startsWith(ToQString(placed.summary)));
    QVERIFY(form.ReadsWarped());

    // Once more: the dialog starts with the points it gave.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(runner.starts[1], std::optional(placed.placement));

    // Without a runner there is no button.
    NewMapForm plain(settings);
    CPropertySheetCreateMapdata other(plain, chooser, prompts);
    other.StartOn(kNewMapCornersPage);
    // The sheet is shown because a child of a hidden window is invisible anyway, and the check on
    // the button would then prove nothing.
    other.show();
    QVERIFY(!other.CornersPage()->ControlPointButton()->isVisible());
  }

  void AScanIsPlacedByThePointsKeptBesideIt() {
    testsupport::TempFolder dir;
    const fs::path scan = dir / "scan.bmp";
    testsupport::WriteFile(scan, testsupport::Bmp24(200, 150, 0x336699));
    // Points of an image that lies at 35.4°–35.6° N, 139.0°–139.3° E, as a
    // georeferencer writes them (pixel y negative downwards).
    const std::string points =
        "mapX,mapY,pixelX,pixelY,enable\n"
        "139.0,35.6,0,0,1\n139.3,35.6,200,0,1\n139.3,35.4,200,-150,1\n139.0,35.4,0,-150,1\n139.15,35.5,100,-75,0\n";
    // The points file is named after the whole file name of the scan, extension included. Its
    // fifth point has enable 0: it is listed in the dialog but takes no part in the fit.
    testsupport::WriteFile(dir / "scan.bmp.points", std::vector<std::uint8_t>(points.begin(), points.end()));
    GdalControlPoints port;
    testsupport::RecordingPrompts prompts;
    NoChooser chooser;
    QtControlPointDialogRunner runner(port, prompts, chooser, nullptr);
    bool seen = false;
    // Registered before Run, because Run opens the dialog itself and returns only when it has
    // closed. The accept at the end of the callback is what lets it return.
    qt_test::WhenShown<CControlPointDialog>([&](CControlPointDialog* d) {
      seen = true;
      QCOMPARE(d->Table()->rowCount(), 5);
      QCOMPARE(d->Table()->item(4, kOn)->checkState(), Qt::Unchecked);
      QCOMPARE(d->Image()->size(), QSize(200, 150));
      // The scan's own pixels are what the dialog shows.
      QCOMPARE(d->Image()->grab(QRect(50, 50, 1, 1)).toImage().pixelColor(0, 0), QColor(0x33, 0x66, 0x99));
      d->accept();
    });
    const std::optional<PlacedImage> placed = runner.Run(scan, std::nullopt);
    // Without this check, the comparisons in the callback could go unmade and nobody would notice
    // if no dialog had opened.
    QVERIFY(seen);
    QVERIFY2(placed.has_value(), prompts.Texts().empty() ? "" : prompts.Texts().back().c_str());
    QCOMPARE(placed->placement.transform, PointTransform::kAffine);
    QCOMPARE(placed->placement.points.size(), std::size_t{5});
    // The warp's frame covers the scan, to within a pixel of its grid.
    const double pixel = 0.2 / 150;
    QVERIFY(std::abs(placed->corners.north - 35.6) < 1.5 * pixel);
    QVERIFY(std::abs(placed->corners.south - 35.4) < 1.5 * pixel);
    QVERIFY(std::abs(placed->corners.west - 139.0) < 1.5 * pixel);
    QVERIFY(std::abs(placed->corners.east - 139.3) < 1.5 * pixel);
    // Four of the five points count here, as the fifth is switched off; the placement itself still
    // holds five.
    QVERIFY(placed->summary.starts_with("基準点 4 点（アフィン変換、RMS 0.00 ﾋﾟｸｾﾙ）"));
    // The points are written back beside the scan, with their residuals.
    const std::vector<ControlPoint> back = georef::ReadPointsFile(dir / "scan.bmp.points");
    // Compares the whole list, so the point that was switched off must survive the writing and
    // reading back as well.
    QCOMPARE(back, placed->placement.points);
  }

  // The Tools menu's command: the image chosen, placed in the dialog by the
  // points kept beside it, becomes the map, read through GDAL.
  void TheToolsCommandMakesTheMapOfAPlacedScan() {
    testsupport::TempFolder dir;
    const fs::path scan = dir / "scan.bmp";
    testsupport::WriteFile(scan, testsupport::Bmp24(200, 150, 0x336699));
    const std::string points =
        "mapX,mapY,pixelX,pixelY,enable\n139.0,35.6,0,0,1\n139.3,35.6,200,0,1\n139.3,35.4,200,-150,1\n";
    // Three points are the fewest an affine transformation takes. The scan's lower left corner has
    // none and follows from the other three.
    testsupport::WriteFile(dir / "scan.bmp.points", std::vector<std::uint8_t>(points.begin(), points.end()));
    testsupport::DocumentFixture fixture;
    MapDialogs dialogs(fixture.settings, nullptr, fixture.prompts, fixture.openChooser);
    QtRasterPort rasters(nullptr);
    // Installing the dialogs comes before the check that the command is enabled, as the document
    // gets its way to ask for control points here.
    dialogs.Install(fixture.doc, rasters);
    QVERIFY(fixture.doc.IsEnabled(res::CommandId::kNewMapFromControlPoints));

    // Cancelled at the image: nothing happens.
    fixture.doc.Execute(res::CommandId::kNewMapFromControlPoints);
    QVERIFY(fixture.doc.Map() == nullptr);

    // The file and the callback must both be in place before Execute, which asks for the image and
    // then opens the dialog within the one call.
    fixture.openChooser.Choose(scan);
    qt_test::WhenShown<CControlPointDialog>([](CControlPointDialog* d) {
      QCOMPARE(d->Table()->rowCount(), 3);
      d->accept();
    });
    fixture.doc.Execute(res::CommandId::kNewMapFromControlPoints);
    QVERIFY2(fixture.doc.Map() != nullptr, fixture.prompts.Texts().empty() ? "" : fixture.prompts.Texts().back().c_str());
    QCOMPARE(fixture.doc.Map()->Members().size(), std::size_t{1});
    const CMapSource& member = *fixture.doc.Map()->Members()[0];
    // The kind shows that the map is read through GDAL as a dataset and not as a plain picture
    // with corners.
    QCOMPARE(member.GetKind(), MapKind::kDataset);
    const double pixel = 0.2 / 150;
    QVERIFY(std::abs(member.GetCorners().north - 35.6) < 1.5 * pixel);
    QVERIFY(std::abs(member.GetCorners().east - 139.3) < 1.5 * pixel);
    QCOMPARE(fixture.settings.bitmapFileName, scan.string());
  }

  void AScanWhoseSamplesCannotBeWarpedIsToldBeforeAnyPointIsClicked() {
    testsupport::TempFolder dir;
    const fs::path scan = dir / "deep.png";
    // 16-bit samples, by GDAL's own tools.
    const std::string command = "gdal_create -q -of GTiff -ot UInt16 -outsize 40 30 -bands 3 -burn 30000 '" +
                                (dir / "deep.tif").string() + "' && gdal_translate -q -of PNG '" +
                                (dir / "deep.tif").string() + "' '" + scan.string() + "'";
    // Needs gdal_create and gdal_translate on the path. The shell's status is checked first, so a
    // missing tool fails here and not as a puzzling error further down.
    QCOMPARE(std::system(command.c_str()), 0);
    GdalControlPoints port;
    testsupport::RecordingPrompts prompts;
    NoChooser chooser;
    QtControlPointDialogRunner runner(port, prompts, chooser, nullptr);
    // No callback is registered to close a dialog, so the refusal has to come before one opens.
    // Exactly one message is expected, with the reason on its second line.
    QVERIFY(!runner.Run(scan, std::nullopt));
    QCOMPARE(prompts.Texts().size(), std::size_t{1});
    QVERIFY2(prompts.Texts()[0].starts_with("この画像は基準点で位置合わせできません。\n8ビットの画素でないため"),
             prompts.Texts()[0].c_str());
  }

  void AnImageThatCannotBeReadIsToldAndNoDialogOpens() {
    testsupport::TempFolder dir;
    const fs::path scan = dir / "broken.png";
    // Three bytes are shorter than the eight-byte PNG signature, so no reader can take the file
    // for an image despite its extension.
    testsupport::WriteFile(scan, {1, 2, 3});
    GdalControlPoints port;
    testsupport::RecordingPrompts prompts;
    NoChooser chooser;
    QtControlPointDialogRunner runner(port, prompts, chooser, nullptr);
    QVERIFY(!runner.Run(scan, std::nullopt));
    QCOMPARE(prompts.Texts().size(), std::size_t{1});
    QVERIFY(prompts.Texts()[0].starts_with(scan.string() + " を開けません。"));
  }
};

}  // namespace tessel

// Supplies main with a QApplication, which the widgets need, and runs the slots. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tessel::ControlPointDialogTest)
#include "control_point_dialog_test.moc"
