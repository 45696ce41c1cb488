// The GIS rasters' dialogs: the zoom level, the area and the tile server.

#include <QMessageBox>
#include <QtTest>

#include "qt_test_helpers.h"
#include "tessel/dialogs/qt/raster_dialogs.h"

namespace tessel {

class RasterDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The most detailed level is offered first and chosen unless the user
  // picks another.
  void ZoomLevelsFromTheMostDetailed() {
    CZoomLevelDialog dialog("sheet.mbtiles", {12, 13, 14});
    QCOMPARE(dialog.Levels()->count(), 3);
    QCOMPARE(dialog.Levels()->itemText(0), QStringLiteral("14（最も詳細）"));
    QCOMPARE(dialog.Level(), 14);
    dialog.Levels()->setCurrentIndex(2);
    QCOMPARE(dialog.Level(), 12);
  }

  // An area is taken only in order and in range; a wrong one is named and
  // the dialog stays open.
  void AreasAreChecked() {
    const struct {
      const char* north;
      const char* west;
      const char* south;
      const char* east;
      bool accepted;
    } cases[] = {
        {"36", "139", "35.5", "140", true},
        {"35", "139", "35.5", "140", false},  // south above north
        {"36", "140", "35.5", "139", false},  // east left of west
        {"95", "139", "35.5", "140", false},  // beyond the pole
        {"36", "x", "35.5", "140", false},
    };
    for (const auto& c : cases) {
      CRasterAreaDialog dialog("too large", std::nullopt);
      dialog.Fields()->North()->setText(c.north);
      dialog.Fields()->West()->setText(c.west);
      dialog.Fields()->South()->setText(c.south);
      dialog.Fields()->East()->setText(c.east);
      if (!c.accepted) {
        qt_test::WhenShown<QMessageBox>([](QMessageBox* box) { box->accept(); });
      }
      dialog.show();
      dialog.accept();
      QCOMPARE(dialog.result() == QDialog::Accepted, c.accepted);
      if (c.accepted) QCOMPARE(dialog.Area(), (GeoCorners{36, 139, 35.5, 140}));
    }
  }

  // The tile server dialog starts with the last choice, takes the area from
  // the open map's selection or a saved region, and ends with what it shows.
  void TheTileServersChoice() {
    tessel::TileServerChoice last;
    last.urlTemplate = "https://tiles.example/{z}/{x}/{y}.png";
    last.zoom = 12;
    last.area = {36, 139, 35, 140};
    CTileServerDialog dialog(last, {{"選択範囲", {35.7, 139.7, 35.6, 139.8}}});
    QCOMPARE(dialog.Zoom()->value(), 12);
    QCOMPARE(dialog.Url()->text(), QStringLiteral("https://tiles.example/{z}/{x}/{y}.png"));
    QCOMPARE(dialog.Areas()->count(), 2);
    dialog.Areas()->activated(1);
    QCOMPARE(dialog.Fields()->North()->text(), QStringLiteral("35.700000"));
    dialog.Zoom()->setValue(15);
    dialog.Offline()->setChecked(true);
    dialog.show();
    dialog.accept();
    QCOMPARE(dialog.result(), static_cast<int>(QDialog::Accepted));
    const tessel::TileServerChoice chosen = dialog.Choice();
    QCOMPARE(chosen.zoom, 15);
    QVERIFY(chosen.offline);
    QCOMPARE(chosen.area, (GeoCorners{35.7, 139.7, 35.6, 139.8}));

    // Without an address the dialog stays open.
    CTileServerDialog empty(tessel::TileServerChoice{}, {});
    QVERIFY(!empty.Areas()->isEnabled());
    qt_test::WhenShown<QMessageBox>([](QMessageBox* box) { box->accept(); });
    empty.show();
    empty.accept();
    QVERIFY(empty.result() != QDialog::Accepted);
  }
};

}  // namespace tessel

QTEST_MAIN(tessel::RasterDialogsTest)
#include "raster_dialogs_test.moc"
