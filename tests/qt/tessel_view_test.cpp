// The map view's window offscreen: the events it hands to the model, what
// it paints, the popup menu, drops, the clipboard picture, the cursors and
// the point-information dialog.

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include <memory>
#include <optional>
#include <vector>

#include "tessel/view/image_clipboard.h"
#include "qt_test_helpers.h"
#include "tessel/res/control_ids.h"
#include "tessel/shell/qt/main_frame.h"
#include "tessel/view/qt/point_info_dialog.h"
#include "tessel/view/qt/tessel_view.h"
#include "tessel/view/qt/view_cursors.h"
#include "view_fixture.h"

using tessel::testing::MapColour;
using tessel::testing::ViewFixture;

namespace {

using tessel::CTesselView;
using tessel::res::CommandId;

// Keeps a copy of what the view put on the clipboard.
class RecordingClipboard : public tessel::ImageClipboard {
 public:
  void PutImage(const tessel::RgbImageView& image) override {
    QImage wrapped(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                   static_cast<qsizetype>(image.stride * 4), QImage::Format_RGB32);
    images.push_back(wrapped.copy());
  }
  std::vector<QImage> images;
};

// The view over a fixture's map, shown offscreen without scroll bars so that
// its client area is exactly width × height.
struct Shown {
  Shown(int width, int height, int across = 5, int down = 4, int tile = 200)
      : fixture(std::make_unique<ViewFixture>(width, height, across, down, tile, tile)),
        view(std::make_unique<CTesselView>(fixture->view)) {
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->resize(width, height);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get())) qFatal("the view was never shown");
  }
  ~Shown() { view.reset(); }
  QWidget* Port() const { return view->viewport(); }

  std::unique_ptr<ViewFixture> fixture;
  std::unique_ptr<CTesselView> view;
};

void SendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at) {
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void SendWheel(QWidget* target, QPoint at, int delta) {
  QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

QPoint ToQ(imaging::Point p) { return {p.x, p.y}; }

// The colour of the window's dashed outline at p for a rectangle r of
// client pixels, or nothing where the outline does not lie: the ring one
// pixel inside r, black and white in turn every 4 pixels from each edge's
// start, the columns drawn over the rows.
std::optional<QRgb> OutlineColour(const QRect& r, QPoint p) {
  const int left = r.left() + 1;
  const int top = r.top() + 1;
  const int right = r.right() - 1;  // QRect's right is the last pixel
  const int bottom = r.bottom() - 1;
  const auto dash = [](int along) { return along % 8 < 4 ? qRgb(0, 0, 0) : qRgb(255, 255, 255); };
  if ((p.x() == left || p.x() == right) && p.y() >= top && p.y() <= bottom) return dash(p.y() - top);
  if ((p.y() == top || p.y() == bottom) && p.x() >= left && p.x() <= right) return dash(p.x() - left);
  return std::nullopt;
}

}  // namespace

class TesselViewTest : public QObject {
  Q_OBJECT

 private slots:
  void paintsTheMapPixelForPixel();
  void dragScrollKeepsThePressedPointUnderThePointer_data();
  void dragScrollKeepsThePressedPointUnderThePointer();
  void wheelScrollsByItsDistance_data();
  void wheelScrollsByItsDistance();
  void scrollBarActionsReachTheModel();
  void troughClickMovesAtMostTheVisibleSize();
  void keysScrollTheView_data();
  void keysScrollTheView();
  void popupMenuOfTheMainWindow();
  void popupMenuWithoutAMainWindow();
  void modeCommandsAreCheckedButtons();
  void noScrollBarsWithoutAMap();
  void dropTakesMapsAndImages_data();
  void aScrolledFrameIsPaintedAsTheMap();
  void dropTakesMapsAndImages();
  void clipboardHoldsTheClientArea();
  void clipboardLeavesTheRubberBandOut();
  void selectionAndBandAreOutlinedOverDarkMaps();
  void cursorsAreOursWithTheirHotSpots_data();
  void cursorsAreOursWithTheirHotSpots();
  void pointInfoDialogShowsItsThirteenTexts();
};

void TesselViewTest::paintsTheMapPixelForPixel() {
  Shown shown(300, 200);
  shown.fixture->view.ScrollToPosition({123, 45});
  for (const QSize size : {QSize(300, 200), QSize(260, 170)}) {
    // A resize gives the frame new pixels; what shows must be the new ones.
    shown.view->resize(size);
    QApplication::processEvents();
    QCOMPARE(shown.Port()->size(), size);
    const QImage picture = shown.Port()->grab().toImage();
    const imaging::Point origin = shown.fixture->view.ScrollPosition();
    for (const QPoint p : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1), QPoint(100, 77)}) {
      QCOMPARE(picture.pixel(p), MapColour(origin.x + p.x(), origin.y + p.y()));
    }
  }
}

// A small scroll rotates the frame in memory instead of moving it; the
// window shows the map all the same, every pixel.
void TesselViewTest::aScrolledFrameIsPaintedAsTheMap() {
  Shown shown(300, 200);
  shown.fixture->view.ScrollToPosition({123, 45});
  shown.Port()->grab();
  for (const QPoint step : {QPoint(37, 11), QPoint(-50, 3), QPoint(0, -120), QPoint(299, 0)}) {
    const imaging::Point at = shown.fixture->view.ScrollPosition();
    shown.fixture->view.ScrollToPosition({at.x + step.x(), at.y + step.y()});
    const QImage picture = shown.Port()->grab().toImage();
    const imaging::Point origin = shown.fixture->view.ScrollPosition();
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixel(x, y) != MapColour(origin.x + x, origin.y + y)) {
          QFAIL(qPrintable(QString("pixel %1, %2 after a step of %3, %4").arg(x).arg(y).arg(step.x()).arg(step.y())));
        }
      }
    }
  }
}

void TesselViewTest::dragScrollKeepsThePressedPointUnderThePointer_data() {
  QTest::addColumn<QPoint>("press");
  QTest::addColumn<QPoint>("release");
  QTest::newRow("up and left") << QPoint(200, 150) << QPoint(50, 20);
  QTest::newRow("down and right") << QPoint(10, 10) << QPoint(290, 190);
  QTest::newRow("one pixel") << QPoint(100, 100) << QPoint(101, 100);
  QTest::newRow("outside the window") << QPoint(150, 100) << QPoint(-40, 250);
}

void TesselViewTest::dragScrollKeepsThePressedPointUnderThePointer() {
  QFETCH(QPoint, press);
  QFETCH(QPoint, release);
  Shown shown(300, 200);
  tessel::TesselViewModel& model = shown.fixture->view;
  model.CenterOnPixel({500, 400});
  const imaging::Point pressed = model.ClientToMap({press.x(), press.y()});
  SendMouse(shown.Port(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, press);
  QVERIFY(model.IsDragging());
  QCOMPARE(shown.Port()->cursor().hotSpot(), tessel::kGrabbingHotSpot);
  // The way there in two steps: each move keeps the same point.
  SendMouse(shown.Port(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, (press + release) / 2);
  SendMouse(shown.Port(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, release);
  QCOMPARE(ToQ(model.ClientToMap({release.x(), release.y()})), ToQ(pressed));
  SendMouse(shown.Port(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, release);
  QVERIFY(!model.IsDragging());
  // The release writes the stored centre: the map point now in the middle.
  const imaging::Point centre = model.GetCenterPixel();
  QCOMPARE(shown.fixture->settings.viewCenterLongitude, shown.fixture->map->XToLongitude(centre.x));
  QCOMPARE(shown.fixture->settings.viewCenterLatitude, shown.fixture->map->YToLatitude(centre.y));
}

void TesselViewTest::wheelScrollsByItsDistance_data() {
  QTest::addColumn<int>("delta");
  QTest::addColumn<int>("moved");  // of the scroll position, in map pixels
  QTest::newRow("one notch away from the user") << 120 << -120;
  QTest::newRow("one notch towards the user") << -120 << 120;
  QTest::newRow("two notches") << 240 << -240;
  QTest::newRow("a quarter of a notch") << -30 << 30;
  QTest::newRow("the finest step") << 1 << -1;
}

void TesselViewTest::wheelScrollsByItsDistance() {
  QFETCH(int, delta);
  QFETCH(int, moved);
  for (const CommandId mode : {CommandId::kModeScroll, CommandId::kModeSelect}) {
    Shown shown(300, 200);
    tessel::TesselViewModel& model = shown.fixture->view;
    model.Execute(mode);
    model.CenterOnPixel({500, 400});
    const imaging::Point before = model.ScrollPosition();
    const double latitude = shown.fixture->settings.viewCenterLatitude;
    SendWheel(shown.Port(), QPoint(10, 10), delta);
    QCOMPARE(model.ScrollPosition().x, before.x);
    QCOMPARE(model.ScrollPosition().y, before.y + moved);
    QCOMPARE(shown.fixture->settings.viewCenterLatitude, latitude);  // the wheel does not store the centre
  }
}

void TesselViewTest::scrollBarActionsReachTheModel() {
  Shown shown(300, 200);
  tessel::TesselViewModel& model = shown.fixture->view;
  shown.view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QApplication::processEvents();
  QScrollBar* bar = shown.view->verticalScrollBar();
  QCOMPARE(bar->maximum(), model.ScrollLimit().y);
  QCOMPARE(bar->pageStep(), 80);  // a tenth of the map's 800 rows
  // The model moving the bar is not a user's action: the centre stays.
  model.ScrollToPosition({0, 300});
  QCOMPARE(bar->value(), 300);
  const double stored = shown.fixture->settings.viewCenterLatitude;
  QCOMPARE(model.ScrollPosition().y, 300);
  QCOMPARE(shown.fixture->settings.viewCenterLatitude, stored);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(model.ScrollPosition().y, 380);
  QCOMPARE(bar->value(), 380);
  QCOMPARE(shown.fixture->settings.viewCenterLatitude, shown.fixture->map->YToLatitude(model.GetCenterPixel().y));
}

void TesselViewTest::troughClickMovesAtMostTheVisibleSize() {
  // 4000 × 800 pixels in a window 300 pixels wide: a tenth of the map would
  // be 400 pixels, more than the window shows.
  Shown shown(300, 200, 20, 4, 200);
  tessel::TesselViewModel& model = shown.fixture->view;
  shown.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QApplication::processEvents();
  QScrollBar* bar = shown.view->horizontalScrollBar();
  QCOMPARE(shown.Port()->width(), 300);
  QCOMPARE(bar->pageStep(), 300);
  QCOMPARE(bar->singleStep(), 30);
  model.ScrollToPosition({1000, 0});
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(model.ScrollPosition().x, 1300);
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  QCOMPARE(model.ScrollPosition().x, 1270);
}

void TesselViewTest::keysScrollTheView_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<QPoint>("to");  // from (300, 300) in a 1000 × 800 map, 300 × 200 window
  QTest::newRow("up") << int(Qt::Key_Up) << QPoint(300, 292);
  QTest::newRow("down") << int(Qt::Key_Down) << QPoint(300, 308);
  QTest::newRow("left") << int(Qt::Key_Left) << QPoint(290, 300);
  QTest::newRow("right") << int(Qt::Key_Right) << QPoint(310, 300);
  QTest::newRow("page up") << int(Qt::Key_PageUp) << QPoint(300, 220);
  QTest::newRow("page down") << int(Qt::Key_PageDown) << QPoint(300, 380);
  QTest::newRow("home") << int(Qt::Key_Home) << QPoint(0, 0);
  QTest::newRow("end") << int(Qt::Key_End) << QPoint(700, 600);
  QTest::newRow("another key") << int(Qt::Key_A) << QPoint(300, 300);
}

void TesselViewTest::keysScrollTheView() {
  QFETCH(int, key);
  QFETCH(QPoint, to);
  for (const CommandId mode : {CommandId::kModeScroll, CommandId::kModeSelect}) {
    Shown shown(300, 200);
    tessel::TesselViewModel& model = shown.fixture->view;
    model.Execute(mode);
    model.ScrollToPosition({300, 300});
    const double stored = shown.fixture->settings.viewCenterLatitude;
    QTest::keyClick(shown.view.get(), static_cast<Qt::Key>(key));
    QCOMPARE(ToQ(model.ScrollPosition()), to);
    // As a scroll-bar action, a key writes the stored centre.
    if (to != QPoint(300, 300)) {
      QCOMPARE(shown.fixture->settings.viewCenterLatitude, shown.fixture->map->YToLatitude(model.GetCenterPixel().y));
    } else {
      QCOMPARE(shown.fixture->settings.viewCenterLatitude, stored);
    }
  }
}

void TesselViewTest::popupMenuOfTheMainWindow() {
  Shown shown(300, 200);
  tessel::CMainFrame frame(shown.fixture->settings);
  frame.SetCommandTarget(tessel::RouteSlot::kView, shown.view.get());
  shown.view->SetPopupMenuFactory(
      [&frame](QWidget* parent) { return frame.CreatePopupMenu(tessel::res::ViewPopupMenu(), parent); });
  for (const CommandId mode : {CommandId::kModeScroll, CommandId::kModeSelect}) {
    shown.fixture->view.Execute(mode);
    SendMouse(shown.Port(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(30, 40));
    QMenu* menu = shown.view->PopupMenu();
    QVERIFY(menu != nullptr);
    QTRY_VERIFY(menu->isVisible());
    const QList<QAction*> items = menu->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0]->text(), QStringLiteral("地点の情報..."));
    QVERIFY(items[0]->isEnabled());
    QVERIFY(items[1]->isSeparator());
    QCOMPARE(items[2]->text(), QStringLiteral("ﾎﾟｲﾝﾄの作成..."));
    QVERIFY(!items[2]->isEnabled());
    // The first item asks about the clicked place.
    QString kind;
    qt_test::WhenShown<tessel::CPointInfoDialog>([&kind](tessel::CPointInfoDialog* dialog) {
      kind = dialog->Control(static_cast<int>(tessel::res::ControlId::kPointKind))->text();
      dialog->findChild<QPushButton*>(QStringLiteral("control2"))->click();
    });
    items[0]->trigger();
    QCOMPARE(kind, QStringLiteral("地点の座標"));
    QCOMPARE(ToQ(shown.fixture->view.PressPoint()), QPoint(30, 40) + ToQ(shown.fixture->view.ScrollPosition()));
    menu->close();
    QTRY_VERIFY(shown.view->PopupMenu() == nullptr);
  }
}

void TesselViewTest::popupMenuWithoutAMainWindow() {
  Shown shown(300, 200);
  SendMouse(shown.Port(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(5, 5));
  QMenu* menu = shown.view->PopupMenu();
  QVERIFY(menu != nullptr);
  const QList<QAction*> items = menu->actions();
  QCOMPARE(items.size(), 3);
  QVERIFY(items[0]->isEnabled());
  QVERIFY(!items[2]->isEnabled());
  menu->close();
  // Without a map there is no menu at all.
  shown.fixture->CloseMap();
  QTRY_VERIFY(shown.view->PopupMenu() == nullptr);
  SendMouse(shown.Port(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(5, 5));
  QVERIFY(shown.view->PopupMenu() == nullptr);
}

void TesselViewTest::modeCommandsAreCheckedButtons() {
  Shown shown(300, 200);
  tessel::CMainFrame frame(shown.fixture->settings);
  frame.SetCommandTarget(tessel::RouteSlot::kView, shown.view.get());
  QAction* scroll = frame.CommandAction(CommandId::kModeScroll);
  QAction* select = frame.CommandAction(CommandId::kModeSelect);
  QVERIFY(scroll->isChecked() && !select->isChecked());
  select->trigger();
  QCOMPARE(shown.fixture->view.Mode(), tessel::ViewMode::kSelect);
  QVERIFY(!scroll->isChecked() && select->isChecked());
  QVERIFY(frame.CommandAction(CommandId::kEditCopy)->isEnabled() == false);  // no clipboard given
  RecordingClipboard clipboard;
  shown.view->SetClipboard(&clipboard);
  frame.RefreshCommandStates();
  QVERIFY(frame.CommandAction(CommandId::kEditCopy)->isEnabled());
  // Without a map both are disabled, and neither is drawn pressed.
  shown.fixture->CloseMap();
  frame.RefreshCommandStates();
  QVERIFY(!scroll->isEnabled() && !scroll->isChecked());
  QVERIFY(!select->isEnabled() && !select->isChecked());
}

void TesselViewTest::noScrollBarsWithoutAMap() {
  Shown shown(300, 200);
  shown.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  shown.view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  shown.fixture->view.ScrollToPosition({200, 100});
  QApplication::processEvents();
  QVERIFY(shown.view->horizontalScrollBar()->isVisible());
  QVERIFY(shown.view->verticalScrollBar()->isVisible());
  // An open that fails closes the old map: its scroll bars go with it.
  shown.fixture->CloseMap();
  QApplication::processEvents();
  QVERIFY(!shown.view->horizontalScrollBar()->isVisible());
  QVERIFY(!shown.view->verticalScrollBar()->isVisible());
  QCOMPARE(shown.view->horizontalScrollBar()->value(), 0);
}

void TesselViewTest::dropTakesMapsAndImages_data() {
  QTest::addColumn<QUrl>("url");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<int>("action");  // tessel::DropAction
  const int open = static_cast<int>(tessel::DropAction::kOpenMap);
  const int image = static_cast<int>(tessel::DropAction::kNewMapFromImage);
  const int none = static_cast<int>(tessel::DropAction::kRefuse);
  QTest::newRow("a map in mixed case") << QUrl::fromLocalFile("/maps/Tokyo.Mbp") << true << open;
  QTest::newRow("a Garmap CE folder") << QUrl::fromLocalFile("/maps/g/mapinfo.dat") << true << open;
  QTest::newRow("an image") << QUrl::fromLocalFile("/photos/shot.PNG") << true << image;
  QTest::newRow("a name the four characters refuse") << QUrl::fromLocalFile("/photos/shot.jpeg") << false << none;
  QTest::newRow("not a local file") << QUrl("https://example.org/map.mbp") << false << none;
}

void TesselViewTest::dropTakesMapsAndImages() {
  QFETCH(QUrl, url);
  QFETCH(bool, accepted);
  QFETCH(int, action);
  // Dropping works with or without a map.
  for (const bool withMap : {true, false}) {
    Shown shown(300, 200);
    if (!withMap) shown.fixture->CloseMap();
    std::vector<std::pair<tessel::DropAction, std::filesystem::path>> started;
    shown.view->SetDropHandler(
        [&started](tessel::DropAction what, const std::filesystem::path& file) { started.emplace_back(what, file); });
    QMimeData mime;
    mime.setUrls({url});
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(QPoint(50, 50), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.Port(), &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // Never a move: the program that dragged the file must not delete it.
    if (accepted) QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(QPointF(50, 50), offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(shown.Port(), &drop);
    QCOMPARE(drop.isAccepted(), accepted);
    QVERIFY(started.empty());  // started from the event loop, after the drop
    QApplication::processEvents();
    if (!accepted) {
      QVERIFY(started.empty());
      continue;
    }
    QCOMPARE(started.size(), std::size_t{1});
    QCOMPARE(static_cast<int>(started[0].first), action);
    QCOMPARE(QString::fromStdString(started[0].second.string()), url.toLocalFile());
  }
}

void TesselViewTest::clipboardHoldsTheClientArea() {
  // A map of 240 × 160 pixels in a window of 300 × 200: the copy has the
  // window's size, the map at its top-left and the background beside it.
  Shown shown(300, 200, 3, 2, 80);
  RecordingClipboard clipboard;
  shown.view->SetClipboard(&clipboard);
  QVERIFY(shown.view->IsEnabled(CommandId::kEditCopy));
  shown.fixture->view.SetSelection({10, 20, 50, 60}, tessel::SelectionCentring::kKeep);
  shown.view->Execute(CommandId::kEditCopy);
  QCOMPARE(clipboard.images.size(), std::size_t{1});
  const QImage& copy = clipboard.images[0];
  QCOMPARE(copy.size(), QSize(300, 200));
  QCOMPARE(copy.pixel(0, 0), MapColour(0, 0));
  QCOMPARE(copy.pixel(239, 159), MapColour(239, 159));
  QCOMPARE(copy.pixel(240, 0), 0xFFFFFFFFu);
  QCOMPARE(copy.pixel(299, 199), 0xFFFFFFFFu);
  // The selection's border is in the copy: the map's colour AND red.
  QCOMPARE(copy.pixel(10, 30), MapColour(10, 30) & 0xFFFF0000u);
  // As the window shows it, without the outline that only the window draws
  // over the selection.
  const QImage window = shown.Port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      if (!OutlineColour(QRect(10, 20, 40, 40), QPoint(x, y))) QCOMPARE(copy.pixel(x, y), window.pixel(x, y));
    }
  }
  QVERIFY(copy.pixel(11, 21) != window.pixel(11, 21));
  // Without a map the command is disabled and copies nothing.
  shown.fixture->CloseMap();
  QVERIFY(!shown.view->IsEnabled(CommandId::kEditCopy));
}

void TesselViewTest::selectionAndBandAreOutlinedOverDarkMaps() {
  // Near the map's top-left corner its pixels are nearly black blue: the
  // red AND leaves them nearly black.
  Shown shown(300, 200);
  tessel::TesselViewModel& model = shown.fixture->view;
  model.ScrollToPosition({5, 5});
  model.SetSelection({70, 40, 20, 10}, tessel::SelectionCentring::kKeep);  // given right to left
  const QRect selection(15, 5, 50, 30);                                    // in client pixels, in order
  imaging::Canvas frame(300, 200);
  model.Draw(frame);
  const auto expectOutlined = [&](const QImage& window, const std::vector<QRect>& outlined) {
    int black = 0;
    int white = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 300; ++x) {
        std::optional<QRgb> ring;
        for (const QRect& r : outlined) {
          if (const std::optional<QRgb> c = OutlineColour(r, QPoint(x, y))) ring = c;
        }
        if (ring) {
          QCOMPARE(window.pixel(x, y), *ring);
          ++(*ring == qRgb(0, 0, 0) ? black : white);
        } else if (outlined.size() == 1) {
          QCOMPARE(window.pixel(x, y), frame.Pixel(x, y));  // all else as the frame has it
        }
      }
    }
    QVERIFY(black > 40 && white > 40);
  };
  expectOutlined(shown.Port()->grab().toImage().convertToFormat(QImage::Format_RGB32), {selection});

  // The rubber band of a drag is outlined the same way, beside the selection.
  model.Execute(CommandId::kModeSelect);
  SendMouse(shown.Port(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(100, 60));
  SendMouse(shown.Port(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(180, 120));
  QVERIFY(model.IsTracking());
  expectOutlined(shown.Port()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 {selection, QRect(QPoint(100, 60), QPoint(179, 119))});
  // A key ends the drag: the band and its outline go.
  QTest::keyClick(shown.view.get(), Qt::Key_Escape);
  QVERIFY(!model.IsTracking());
  expectOutlined(shown.Port()->grab().toImage().convertToFormat(QImage::Format_RGB32), {selection});
}

void TesselViewTest::clipboardLeavesTheRubberBandOut() {
  Shown shown(300, 200);
  RecordingClipboard clipboard;
  shown.view->SetClipboard(&clipboard);
  tessel::TesselViewModel& model = shown.fixture->view;
  model.Execute(CommandId::kModeSelect);
  model.ScrollToPosition({100, 100});
  SendMouse(shown.Port(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, QPoint(20, 20));
  SendMouse(shown.Port(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(120, 90));
  QVERIFY(model.IsTracking());
  const QImage onScreen = shown.Port()->grab().toImage();
  QVERIFY(onScreen.pixel(20, 50) != MapColour(120, 150));  // the band is on the screen
  shown.view->Execute(CommandId::kEditCopy);
  QCOMPARE(clipboard.images.size(), std::size_t{1});
  QCOMPARE(clipboard.images[0].pixel(20, 50), MapColour(120, 150));  // and not in the copy
  QCOMPARE(clipboard.images[0].pixel(0, 0), MapColour(100, 100));   // the scrolled part of the map
  // Any key ends the drag and takes the band away.
  QTest::keyClick(shown.view.get(), Qt::Key_A);
  QVERIFY(!model.IsTracking());
  QCOMPARE(shown.Port()->grab().toImage().pixel(20, 50), MapColour(120, 150));
}

void TesselViewTest::cursorsAreOursWithTheirHotSpots_data() {
  QTest::addColumn<int>("cursor");
  QTest::addColumn<QPoint>("hotSpot");
  QTest::newRow("156 grabbing") << static_cast<int>(tessel::ViewCursor::kGrabbing) << QPoint(12, 1);
  QTest::newRow("157 select") << static_cast<int>(tessel::ViewCursor::kSelect) << QPoint(15, 15);
  QTest::newRow("160 hand") << static_cast<int>(tessel::ViewCursor::kHand) << QPoint(12, 1);
  QTest::newRow("161 track point") << static_cast<int>(tessel::ViewCursor::kTrackPoint) << QPoint(5, 7);
}

void TesselViewTest::cursorsAreOursWithTheirHotSpots() {
  QFETCH(int, cursor);
  QFETCH(QPoint, hotSpot);
  const QCursor shape = tessel::ViewCursorShape(static_cast<tessel::ViewCursor>(cursor));
  QCOMPARE(shape.shape(), Qt::BitmapCursor);
  QCOMPARE(shape.hotSpot(), hotSpot);
  const QImage bitmap = shape.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage mask = shape.mask().toImage().convertToFormat(QImage::Format_RGB32);
  QCOMPARE(bitmap.size(), QSize(32, 32));
  QCOMPARE(mask.size(), QSize(32, 32));
  // Black is bit 1 of a QBitmap.
  const auto set = [](const QImage& image, QPoint p) { return image.pixel(p) == qRgb(0, 0, 0); };
  // The X server shows a pixel whose mask is 0 as the screen beneath,
  // whatever its bitmap bit says: a cursor of inverting pixels alone is no
  // cursor at all there. Each of ours covers the screen in black and in
  // white, so that it shows over dark and light maps alike.
  int black = 0;
  int white = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const QPoint p(x, y);
      QVERIFY2(set(mask, p) || !set(bitmap, p), qPrintable(QStringLiteral("an inverting pixel at %1, %2").arg(x).arg(y)));
      if (set(mask, p)) ++(set(bitmap, p) ? black : white);
    }
  }
  QVERIFY(black >= 20);
  QVERIFY(white >= 20);
  // The hot spot lies on the picture, not on the screen beside it.
  QVERIFY(set(mask, hotSpot));
  if (static_cast<tessel::ViewCursor>(cursor) == tessel::ViewCursor::kSelect) {
    // A black cross through the hot spot, every pixel around it white.
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const bool cross = (y == 15 && x >= 1 && x <= 29) || (x == 15 && y >= 1 && y <= 29);
        QCOMPARE(set(mask, QPoint(x, y)) && set(bitmap, QPoint(x, y)), cross);
        if (!cross) continue;
        for (int ny = y - 1; ny <= y + 1; ++ny) {
          for (int nx = x - 1; nx <= x + 1; ++nx) QVERIFY(set(mask, QPoint(nx, ny)));
        }
      }
    }
  }
}

void TesselViewTest::pointInfoDialogShowsItsThirteenTexts() {
  using Id = tessel::res::ControlId;
  tessel::PointInfoTexts texts;
  texts.kind = "トラックログ";
  texts.recordTime = "09h05m03s";
  texts.pointName = "N/A";
  texts.altitude = "1234.5";
  texts.speed = " 0.0";
  texts.latitudeDegrees = "-35";
  texts.latitudeMinutes = "30";
  texts.latitudeSeconds = "00.0000";
  texts.longitudeDegrees = "139";
  texts.longitudeMinutes = "45";
  texts.longitudeSeconds = "59.9996";
  texts.speedUnit = "km/h";
  texts.altitudeUnit = "m";
  tessel::CPointInfoDialog dialog(texts);
  QCOMPARE(dialog.windowTitle(), QStringLiteral("地点の情報"));
  QCOMPARE(qt_test::FrameFault(&dialog), QString());
  const std::vector<std::pair<Id, std::string>> expected = {
      {Id::kPointKind, texts.kind},
      {Id::kPointRecordTime, texts.recordTime},
      {Id::kPointName, texts.pointName},
      {Id::kPointAltitude, texts.altitude},
      {Id::kPointSpeed, texts.speed},
      {Id::kPointLatitudeDegrees, texts.latitudeDegrees},
      {Id::kPointLatitudeMinutes, texts.latitudeMinutes},
      {Id::kPointLatitudeSeconds, texts.latitudeSeconds},
      {Id::kPointLongitudeDegrees, texts.longitudeDegrees},
      {Id::kPointLongitudeMinutes, texts.longitudeMinutes},
      {Id::kPointLongitudeSeconds, texts.longitudeSeconds},
      {Id::kPointSpeedUnit, texts.speedUnit},
      {Id::kPointAltitudeUnit, texts.altitudeUnit},
  };
  for (const auto& [id, text] : expected) {
    QLabel* label = dialog.Control(static_cast<int>(id));
    QVERIFY2(label != nullptr, qPrintable(QString::number(static_cast<int>(id))));
    QCOMPARE(label->text(), QString::fromStdString(text));
    // No digit is cut off, whatever the font.
    QVERIFY(label->width() >= label->sizeHint().width());
  }
  // The numbers stand right-aligned, the words left-aligned.
  QVERIFY(dialog.Control(static_cast<int>(Id::kPointLatitudeSeconds))->alignment().testFlag(Qt::AlignRight));
  QVERIFY(dialog.Control(static_cast<int>(Id::kPointKind))->alignment().testFlag(Qt::AlignLeft));
  // The degree field stands left of the minute field, left of the seconds.
  QVERIFY(dialog.Control(1027)->geometry().right() < dialog.Control(1033)->geometry().left());
  QVERIFY(dialog.Control(1033)->geometry().right() < dialog.Control(1034)->geometry().left());
  QVERIFY(dialog.Control(1025)->geometry().top() < dialog.Control(1031)->geometry().top());
  auto* close = dialog.findChild<QPushButton*>(QStringLiteral("control2"));
  QVERIFY(close != nullptr);
  QCOMPARE(close->text(), QStringLiteral("閉じる"));
}

QTEST_MAIN(TesselViewTest)
#include "tessel_view_test.moc"
