/*
 * Drives the export dialog, its tile preview and its progress window as a user would, and checks
 * what they show, store and write. FakeBrowser answers the folder requests and FixedView supplies
 * the selection, while Find reaches the widgets by control id. A dialog takes its first choices
 * from a SettingsStore and gives them back only when it is accepted, which the tests check from
 * both sides. Modal dialogs block their caller, so WhenShown must receive the handler before the
 * call that opens the dialog. The last test joins all the parts and compares the exported file
 * with the command line program's.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/profile.h"
#include "common/qt/qt_text.h"
#include "qt_test_helpers.h"
#include "tessel/dialogs/qt/export_dialog.h"
#include "tessel/dialogs/qt/export_progress_dialog.h"
#include "tessel/shell/qt/export_wiring.h"
#include "tessel/document/save_changes_prompt.h"
#include "tessel/document/tessel_doc.h"
#include "tessel/document/view_port.h"
#include "tessel/map/combined_map.h"
#include "tests/support/document_fixture.h"
#include "tests/support/recording_prompts.h"
#include "tests/support/test_files.h"

using common::ToQString;
using tessel::CExportDialog;
using tessel::res::ControlId;

namespace {

// Answers each request with the next queued entry. An entry may itself be nullopt, and an empty
// queue gives nullopt as well, so a test that queues nothing gets no folder.
class FakeBrowser : public common::FolderBrowser {
 public:
  std::optional<std::string> Browse(std::string_view, std::string_view initialFolder) override {
    // Noted before the queue is looked at, so a request that gets no answer is recorded too.
    starts.emplace_back(initialFolder);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> starts;
};

// Holds the selection that the test puts into it. The centring calls do nothing, since the tests
// only need the rectangle.
class FixedView : public tessel::ViewPort {
 public:
  void CenterOnPixel(imaging::Point) override {}
  void CenterOnStoredCenter() override {}
  imaging::Rect Selection() const override { return selection; }
  void SetSelection(const imaging::Rect& rect) override { selection = rect; }
  imaging::Rect selection;
};

// Gives null when the control is missing or is not a T. The tests mostly use the result unchecked,
// so the id and the widget class must agree.
template <typename T>
T* Find(const CExportDialog& d, ControlId id) {
  return qobject_cast<T*>(d.Control(id));
}

// A file that cannot be opened gives the same empty array as an empty file, so a caller that
// compares two files must also check a size.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A container of 2 × 1 tiles of 20 × 10 pixels, each pixel its own colour.
std::vector<std::uint8_t> ContainerBytes() {
  using namespace testsupport;
  // The colours are distinct because y stays below 12, and they fit a byte: the last pixel gives
  // 19 * 12 + 9 = 237.
  const std::vector<std::uint8_t> tile =
      Bmp8(20, 10, [](int x, int y) { return static_cast<std::uint8_t>(x * 12 + y); });
  // The header takes the byte size of one tile, so the tile has to be built first.
  std::vector<std::uint8_t> file = ContainerHeader(static_cast<std::uint32_t>(tile.size()), "36.0", "139.0", "35.0",
                                                   "141.0", 2, 1, 20, 10, 8, 1);
  // The header announces 2 × 1 tiles, so exactly two must follow. Both are the same picture.
  for (int i = 0; i < 2; ++i) file.insert(file.end(), tile.begin(), tile.end());
  return file;
}

}  // namespace

// Qt Test runs the private slots one after another on a single object. The class has no data
// members, so each test builds what it needs and leaves nothing behind in the object for the next.
class ExportDialogQtTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this once before the tests and runs none of them if it fails. The message then
  // shows which home directory was in use.
  void initTestCase() { QVERIFY2(qt_test::HomeIsPrivate(), qPrintable(QDir::homePath())); }

  // The stored choices appear as list positions, counted from 0: layer 3 is index 2, and grayscale
  // is the last of three colours. The path is put together from folder, layer and form, so /maps,
  // 3 and the database form give /maps/map3.pdb.
  void controlsCarryTheirTextsAndStoredChoices() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.SetTileColour(mapdata::ColorMode::kGrayscale);
    settings.mapLayer = 3;
    settings.SetExportForm(mapdata::OutputForm::kPalmDatabase);
    settings.outputFolder = "/maps";
    FakeBrowser browser;
    CExportDialog dialog(settings, {0, 0, 480, 240}, browser);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Orvanta2地図ﾃﾞｰﾀの書き出し"));
    QCOMPARE(qt_test::FrameFault(&dialog), QString());
    dialog.hide();
    auto* colour = Find<QComboBox>(dialog, ControlId::kExportColourList);
    auto* layer = Find<QComboBox>(dialog, ControlId::kExportLayerList);
    QCOMPARE(colour->count(), 3);
    QCOMPARE(colour->itemText(0), QStringLiteral("1bitﾓﾉｸﾛﾋﾞｯﾄﾏｯﾌﾟ"));
    QCOMPARE(colour->itemText(2), QStringLiteral("8bitｸﾞﾚｰｽｹｰﾙﾋﾞｯﾄﾏｯﾌﾟ"));
    QCOMPARE(colour->currentIndex(), 2);
    QCOMPARE(layer->count(), 4);
    QCOMPARE(layer->itemText(3), QStringLiteral("ﾚｲﾔ4"));
    QCOMPARE(layer->currentIndex(), 2);
    QCOMPARE(Find<QCheckBox>(dialog, ControlId::kExportDatabaseCheck)->text(),
             QStringLiteral(".pdb形式地図ﾃﾞｰﾀを出力する(&T)"));
    QVERIFY(Find<QCheckBox>(dialog, ControlId::kExportDatabaseCheck)->isChecked());
    QCOMPARE(Find<QPushButton>(dialog, ControlId::kExportFolder)->text(), QStringLiteral("ﾌｫﾙﾀﾞ(&F)..."));
    auto* save = Find<QPushButton>(dialog, ControlId::kOk);
    QCOMPARE(save->text(), QStringLiteral("保存(&S)"));
    QVERIFY(save->isDefault());
    QCOMPARE(Find<QPushButton>(dialog, ControlId::kCancel)->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QVERIFY(Find<QLineEdit>(dialog, ControlId::kExportOutputPath)->isReadOnly());
    QCOMPARE(Find<QLineEdit>(dialog, ControlId::kExportOutputPath)->text(), QStringLiteral("/maps/map3.pdb"));
    // The selection covers two tiles of 240 × 240 pixels. The sum is the one the last test expects
    // of a written file: (58678 + 8) * 2 + 334 = 117706.
    QCOMPARE(Find<QLabel>(dialog, ControlId::kExportSize)->text(), QStringLiteral("117706 bytes"));
    // The mnemonics of the labels lead to their lists.
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      labels << label->text();
      if (label->text() == QStringLiteral("地図ﾃﾞｰﾀの色数(&C)")) QCOMPARE(label->buddy(), colour);
      if (label->text() == QStringLiteral("ﾚｲﾔの選択(&L)")) QCOMPARE(label->buddy(), layer);
    }
    // The buddy checks above run only for labels that turn up, so a missing label would pass them
    // unnoticed. This loop makes sure that the texts are there.
    for (const char* text : {"地図ﾃﾞｰﾀの色数(&C)", "ﾚｲﾔの選択(&L)", "出力ﾌｧｲﾙ名", "出力ﾌｧｲﾙｻｲｽﾞ ="}) {
      QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
    }
  }

  // Changes one control at a time and reads the path and size fields straight afterwards, so a
  // control that fails to refresh them is found by its own step.
  void everyChoiceRefreshesPathAndSize() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.outputFolder = "/maps";
    settings.mapLayer = 3;
    settings.SetExportForm(mapdata::OutputForm::kPalmDatabase);
    FakeBrowser browser;
    // A width of 241 reaches one pixel column past the first tile of 240, so two tiles are counted
    // although the selection is only one row high.
    CExportDialog dialog(settings, {0, 0, 241, 1}, browser);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* path = Find<QLineEdit>(dialog, ControlId::kExportOutputPath);
    auto* size = Find<QLabel>(dialog, ControlId::kExportSize);
    // The box starts ticked because the stored form is the database, so this click turns it off
    // and the extension becomes .mbp.
    QTest::mouseClick(Find<QCheckBox>(dialog, ControlId::kExportDatabaseCheck), Qt::LeftButton);
    QCOMPARE(path->text(), QStringLiteral("/maps/map3.mbp"));
    QCOMPARE(size->text(), QStringLiteral("117612 bytes"));
    // Index 0 is the 1-bit format. The number of tiles stays at two, so the drop from 117612 to
    // 15740 bytes comes from the colour depth alone.
    Find<QComboBox>(dialog, ControlId::kExportColourList)->setCurrentIndex(0);
    QCOMPARE(size->text(), QStringLiteral("15740 bytes"));
    // Index 1 is layer 2, hence map2 in the path. The folder and the form chosen before must
    // survive the change.
    Find<QComboBox>(dialog, ControlId::kExportLayerList)->setCurrentIndex(1);
    QCOMPARE(path->text(), QStringLiteral("/maps/map2.mbp"));
    browser.answers = {std::string("/first"), std::string("/second")};
    QTest::mouseClick(Find<QPushButton>(dialog, ControlId::kExportFolder), Qt::LeftButton);
    QCOMPARE(path->text(), QStringLiteral("/first/map2.mbp"));
    QTest::mouseClick(Find<QPushButton>(dialog, ControlId::kExportFolder), Qt::LeftButton);
    QCOMPARE(path->text(), QStringLiteral("/second/map2.mbp"));
    // The second request starts at the stored /maps again and not at /first, because the folder
    // picked in between has not been stored.
    QCOMPARE(browser.starts, (std::vector<std::string>{"/maps", "/maps"}));
  }

  // Changes the colour and the folder, then leaves with Esc. The settings must still hold what the
  // new store began with: kColour and the folder ".".
  void escapeCancelsWithoutStoring() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    FakeBrowser browser;
    browser.answers = {std::string("/elsewhere")};
    CExportDialog dialog(settings, {0, 0, 10, 10}, browser);
    // exec() does not return until the dialog closes, so the handler is registered first. It has
    // to end the dialog itself, here with Esc.
    qt_test::WhenShown<CExportDialog>([](CExportDialog* d) {
      d->Control(ControlId::kExportColourList)->setProperty("currentIndex", 0);
      QTest::mouseClick(qobject_cast<QPushButton*>(d->Control(ControlId::kExportFolder)), Qt::LeftButton);
      QTest::keyClick(d, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(settings.TileColour(), std::optional(mapdata::ColorMode::kColour));
    QCOMPARE(QString::fromStdString(settings.outputFolder), QStringLiteral("."));
  }

  // The list offers layers 1 to 4, so a stored layer 9 matches no entry and the index is -1.
  // Saving stays disabled until a layer is picked.
  void noLayerDisablesSave() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.mapLayer = 9;
    FakeBrowser browser;
    CExportDialog dialog(settings, {0, 0, 10, 10}, browser);
    auto* layer = Find<QComboBox>(dialog, ControlId::kExportLayerList);
    QCOMPARE(layer->currentIndex(), -1);
    QVERIFY(!Find<QPushButton>(dialog, ControlId::kOk)->isEnabled());
    layer->setCurrentIndex(0);
    QVERIFY(Find<QPushButton>(dialog, ControlId::kOk)->isEnabled());
  }

  // The stored values open as list positions: kLab is index 1 of two, and kDiffuse is index 1 of
  // three, between none and edge. Accepting the dialog turns the new positions 0 and 2 back into
  // kRgb and kEdge.
  void matchingAndDitheringOpenAsStoredAndAreStoredOnOk() {
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.colourMatch = mapdata::ColourMatch::kLab;
    settings.dither = mapdata::Dither::kDiffuse;
    FakeBrowser browser;
    CExportDialog dialog(settings, {0, 0, 480, 240}, browser);
    auto* matching = Find<QComboBox>(dialog, ControlId::kExportMatchList);
    auto* dithering = Find<QComboBox>(dialog, ControlId::kExportDitherList);
    QCOMPARE(matching->count(), 2);
    QCOMPARE(matching->itemText(0), QStringLiteral("RGBで最も近い色 (標準)"));
    QCOMPARE(matching->itemText(1), QStringLiteral("見た目で最も近い色 (CIELAB)"));
    QCOMPARE(dithering->count(), 3);
    QCOMPARE(dithering->itemText(0), QStringLiteral("なし (標準)"));
    QCOMPARE(dithering->itemText(2), QStringLiteral("誤差拡散 (線と文字を保つ)"));
    QCOMPARE(matching->currentIndex(), 1);
    QCOMPARE(dithering->currentIndex(), 1);
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("色の合わせ方(&M)")) QCOMPARE(label->buddy(), matching);
      if (label->text() == QStringLiteral("ﾃﾞｨｻﾞﾘﾝｸﾞ(&D)")) QCOMPARE(label->buddy(), dithering);
    }
    // Without a map there is nothing to preview.
    auto* preview = Find<QPushButton>(dialog, ControlId::kExportPreview);
    QCOMPARE(preview->text(), QStringLiteral("プレビュー"));
    QVERIFY(!preview->isEnabled());
    // Matching and dithering change which colours the pixels get and not how many bytes they take,
    // so the size text must stay the same through both changes.
    const QString size = Find<QLabel>(dialog, ControlId::kExportSize)->text();
    matching->setCurrentIndex(0);
    dithering->setCurrentIndex(2);
    QCOMPARE(Find<QLabel>(dialog, ControlId::kExportSize)->text(), size);
    QCOMPARE(settings.colourMatch, mapdata::ColourMatch::kLab);  // not before OK
    dialog.accept();
    QCOMPARE(settings.colourMatch, mapdata::ColourMatch::kRgb);
    QCOMPARE(settings.dither, mapdata::Dither::kEdge);
  }

  // The preview shows the selection's tiles as the current choices make
  // them, at one pixel per pixel, or the map; it follows every change.
  void previewShowsTheTilesOfTheChoicesOrTheMap() {
    // Declared before the map, so it is destroyed after it and the folder outlives the object that
    // opened a file in it.
    QTemporaryDir root;
    const QString mapPath = root.filePath(QStringLiteral("map.mbp"));
    testsupport::WriteFile(mapPath.toStdString(), ContainerBytes());
    testsupport::RecordingPrompts prompts;
    tessel::CCombinedMap map(tessel::MapServices{&prompts, nullptr});
    QCOMPARE(map.Open(mapPath.toStdString()), tessel::kSuccess);
    common::MemoryProfile profile;
    tessel::SettingsStore settings(profile);
    settings.SetTileColour(mapdata::ColorMode::kColour);
    FakeBrowser browser;
    // The selection begins inside the first tile and ends in the second, at most a few rows high.
    // The preview shows the tiles it touches in full, which is why the view measures 480 × 240.
    const imaging::Rect selection{3, 1, 250, 9};
    CExportDialog dialog(settings, selection, browser, nullptr, &map);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* button = Find<QPushButton>(dialog, ControlId::kExportPreview);
    QVERIFY(button->isEnabled());
    QWidget* view = dialog.Control(ControlId::kExportPreviewView);
    auto* original = Find<QCheckBox>(dialog, ControlId::kExportPreviewOriginal);
    QVERIFY(view != nullptr && original != nullptr);
    QVERIFY(!view->isVisible());
    // Taken while the preview is closed, to show below that the dialog grows when the view opens.
    const QSize closed = dialog.size();
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(view->isVisible());
    QCOMPARE(view->size(), QSize(480, 240));
    QVERIFY(dialog.height() > closed.height());
    QCOMPARE(original->text(), QStringLiteral("元の地図を表示(&O)"));
    auto* note = Find<QLabel>(dialog, ControlId::kExportPreviewNote);
    QCOMPARE(note->text(), QStringLiteral("書き出すﾀｲﾙを実寸で表示しています"));

    // What the view shows against the tiles made apart for the same choices.
    auto expect = [&](const std::optional<mapdata::TileConversion>& conversion, tessel::CExportPreview::Shown shown) {
      // Built anew on every call, so no tile made for an earlier conversion can take part in the
      // comparison.
      tessel::CExportPreview apart(map, selection);
      apart.SetConversion(conversion);
      const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
      // Counts differing pixels over both tiles, at most 2 * 240 * 240 = 115200. The lambda
      // returns the count because QCOMPARE ends its function with a plain return and so belongs in
      // the test itself.
      int wrong = 0;
      for (int c = 0; c < 2; ++c) {
        const imaging::Canvas& tile = apart.Tile(c, 0, shown);
        for (int y = 0; y < 240; ++y) {
          // Tile c begins at x = c * 240 in the view. The mask drops the top byte, so only red,
          // green and blue are compared.
          for (int x = 0; x < 240; ++x) wrong += (shot.pixel(c * 240 + x, y) & 0xFFFFFF) != (tile.Pixel(x, y) & 0xFFFFFF);
        }
      }
      return wrong;
    };
    using mapdata::ColorMode;
    using mapdata::ColourMatch;
    using mapdata::Dither;
    QCOMPARE(expect(mapdata::TileConversion{ColorMode::kColour}, tessel::CExportPreview::Shown::kTiles), 0);
    Find<QComboBox>(dialog, ControlId::kExportMatchList)->setCurrentIndex(1);
    Find<QComboBox>(dialog, ControlId::kExportDitherList)->setCurrentIndex(2);
    const mapdata::TileConversion labEdge{ColorMode::kColour, ColourMatch::kLab, Dither::kEdge};
    QCOMPARE(expect(labEdge, tessel::CExportPreview::Shown::kTiles), 0);
    // Proves that the comparison can tell conversions apart: after the change the view no longer
    // matches the plain colour tiles.
    QVERIFY(expect(mapdata::TileConversion{ColorMode::kColour}, tessel::CExportPreview::Shown::kTiles) > 0);
    Find<QComboBox>(dialog, ControlId::kExportColourList)->setCurrentIndex(0);
    QCOMPARE(expect(mapdata::TileConversion{ColorMode::kMonochrome, ColourMatch::kLab, Dither::kEdge},
                    tessel::CExportPreview::Shown::kTiles),
             0);
    QTest::mouseClick(original, Qt::LeftButton);
    // The dialog is set to 1 bit by now, yet labEdge with its 8-bit colour still gives no
    // difference. The map picture does not depend on the conversion.
    QCOMPARE(expect(labEdge, tessel::CExportPreview::Shown::kMap), 0);
    QCOMPARE(note->text(), QStringLiteral("元の地図を実寸で表示しています"));
    QTest::mouseClick(original, Qt::LeftButton);
    QCOMPARE(note->text(), QStringLiteral("書き出すﾀｲﾙを実寸で表示しています"));
    // Clearing the box must bring back the tiles of the current choices, including the 1-bit
    // format picked last.
    QCOMPARE(expect(mapdata::TileConversion{ColorMode::kMonochrome, ColourMatch::kLab, Dither::kEdge},
                    tessel::CExportPreview::Shown::kTiles),
             0);
    // The box is ticked again first, so the preview is closed while it shows the map and not the
    // tiles.
    QTest::mouseClick(original, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!view->isVisible());
    // Neither opening the map nor drawing the previews may have raised a message.
    QVERIFY(prompts.Entries().empty());
  }

  // Report shows the percentage, lets waiting events run, and returns false once the button has
  // been pressed. The window is not modal, so Begin returns while it is open and the caller keeps
  // control.
  void progressWindowIsCentredAndStopsOnlyByItsButton() {
    QWidget mainWindow;
    mainWindow.setGeometry(100, 80, 700, 500);
    mainWindow.show();
    tessel::QtExportProgress progress(&mainWindow);
    progress.Begin();
    tessel::CExportProgressDialog* dialog = progress.Dialog();
    QVERIFY(dialog != nullptr && dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Centred on the main window's frame, which includes its title bar, and not on its client
    // area.
    QCOMPARE(dialog->geometry().center(), mainWindow.frameGeometry().center());
    auto* bar = qobject_cast<QProgressBar*>(dialog->Control(ControlId::kProgressBar));
    auto* abort = qobject_cast<QPushButton*>(dialog->Control(ControlId::kProgressAbort));
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(abort->text(), QStringLiteral("中止(&A)"));
    QStringList labels;
    for (QLabel* label : dialog->findChildren<QLabel*>()) labels << label->text();
    QCOMPARE(labels, QStringList{QStringLiteral("地図ﾃﾞｰﾀ保存中･･･")});

    // Events that wait are handled after the tile: Esc and a close request
    // reach the window and stop nothing; the button does.
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Queued, so the close request waits in the event queue until Report handles events. A direct
    // call would run before Report and would not test that.
    QMetaObject::invokeMethod(dialog, [dialog] { dialog->close(); }, Qt::QueuedConnection);
    QVERIFY(progress.Report(33));
    QCOMPARE(bar->value(), 33);
    QVERIFY(dialog->isVisible());
    // The click waits in the same way and is handled inside the next Report, which must therefore
    // already return false.
    QMetaObject::invokeMethod(abort, [abort] { abort->click(); }, Qt::QueuedConnection);
    QVERIFY(!progress.Report(66));
    progress.End();
    // End gives the window up, so the pointers to the dialog, its bar and its button are not used
    // past this point.
    QVERIFY(progress.Dialog() == nullptr);
  }

  // The whole road: the command, the real dialog with the real folder
  // picker, the progress window, and the file compared byte for byte with
  // what the command line writes for the same region and choices.
  void exportThroughTheDialogsWritesWhatTheCommandLineWrites() {
    QTemporaryDir root;
    const QString mapPath = root.filePath(QStringLiteral("map.mbp"));
    testsupport::WriteFile(mapPath.toStdString(), ContainerBytes());
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("gui")));
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("cli")));
    const QString guiFolder = root.filePath(QStringLiteral("gui"));

    testsupport::DocumentFixture fixture;
    // The answer given to any question about saving changes, so that such a question cannot hold
    // up the test.
    fixture.saveChanges.otherwise = tessel::SaveChangesAnswer::kNo;
    tessel::SettingsStore& settings = fixture.settings;
    // The picker is expected to open in this folder, which is checked after the export.
    settings.outputFolder = root.path().toStdString();
    testsupport::RecordingPrompts& prompts = fixture.prompts;
    tessel::CTesselDoc& doc = fixture.doc;
    FixedView view;
    view.selection = {3, 1, 250, 9};  // two tiles across, one down
    doc.SetView(&view);
    QWidget mainWindow;
    mainWindow.resize(600, 400);
    mainWindow.show();
    // Connects the export command with the document. It comes before the file is opened, and the
    // command must be enabled once a document with a selection is there.
    tessel::InstallExportCommand(doc, settings, &mainWindow, prompts);
    QVERIFY(doc.OnOpenDocument(mapPath.toStdString()));
    QVERIFY(doc.IsEnabled(tessel::res::CommandId::kExportSelection));

    QString pickerStart;
    // Sets the same choices that the command line gets below: index 2 for gray, index 2 for layer
    // 3, index 1 for lab, index 2 for edge, and the database form.
    qt_test::WhenShown<CExportDialog>([&](CExportDialog* d) {
      qobject_cast<QComboBox*>(d->Control(ControlId::kExportColourList))->setCurrentIndex(2);
      qobject_cast<QComboBox*>(d->Control(ControlId::kExportLayerList))->setCurrentIndex(2);
      qobject_cast<QComboBox*>(d->Control(ControlId::kExportMatchList))->setCurrentIndex(1);
      qobject_cast<QComboBox*>(d->Control(ControlId::kExportDitherList))->setCurrentIndex(2);
      QTest::mouseClick(qobject_cast<QCheckBox*>(d->Control(ControlId::kExportDatabaseCheck)), Qt::LeftButton);
      // Registered from inside the first handler and before the click, because the click opens the
      // picker and returns only when it has closed.
      qt_test::WhenShown<QFileDialog>([&](QFileDialog* picker) {
        // value(0) gives an empty string for an empty list, so a picker without a selection fails
        // the comparison below instead of crashing here.
        pickerStart = picker->selectedFiles().value(0);
        picker->selectFile(guiFolder);
        // QFileDialog declares accept() protected, while in QDialog it is public. The cast makes
        // the call compile, and the virtual call still reaches the picker's own version.
        static_cast<QDialog*>(picker)->accept();
      });
      QTest::mouseClick(qobject_cast<QPushButton*>(d->Control(ControlId::kExportFolder)), Qt::LeftButton);
      // Return presses the default button, which is the one that saves.
      QTest::keyClick(d, Qt::Key_Return);
    });
    // Comes back only after the dialog has closed and the export has ended, so the settings and
    // the file can be checked at once.
    doc.Execute(tessel::res::CommandId::kExportSelection);
    QCOMPARE(pickerStart, root.path());
    QCOMPARE(QString::fromStdString(settings.outputFolder), guiFolder);
    QCOMPARE(settings.TileColour(), std::optional(mapdata::ColorMode::kGrayscale));
    QCOMPARE(settings.mapLayer, 3);
    QVERIFY(settings.ExportForm() == mapdata::OutputForm::kPalmDatabase);
    QCOMPARE(settings.colourMatch, mapdata::ColourMatch::kLab);
    QCOMPARE(settings.dither, mapdata::Dither::kEdge);
    QVERIFY(!doc.IsBusy());
    // The export was made for layer 3, and the document's map is on that layer afterwards without
    // counting as modified.
    QCOMPARE(doc.Map()->GetLayer(), 3);
    QVERIFY(!doc.IsModified());
    QVERIFY(prompts.Entries().empty());

    QProcess cli;
    // TESSEL_CLI is a macro that must be a string literal, since QStringLiteral takes nothing
    // else.
    cli.start(QStringLiteral(TESSEL_CLI),
              {QStringLiteral("export"), mapPath, QStringLiteral("--region"), QStringLiteral("3,1,250,9"),
               QStringLiteral("--colour"), QStringLiteral("gray"), QStringLiteral("--match"), QStringLiteral("lab"),
               QStringLiteral("--dither"), QStringLiteral("edge"), QStringLiteral("--layer"), QStringLiteral("3"),
               QStringLiteral("--pdb"), QStringLiteral("--out-dir"), root.filePath(QStringLiteral("cli"))});
    // Waits up to 60 seconds. The exit code means something only after the process has finished.
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray fromCli = ReadAll(root.filePath(QStringLiteral("cli/map3.pdb")));
    const QByteArray fromDialog = ReadAll(guiFolder + QStringLiteral("/map3.pdb"));
    // Two tiles give 58686 * 2 + 334 = 117706 bytes. The check also keeps two unreadable files,
    // both read as empty, from passing as equal.
    QCOMPARE(fromCli.size(), (58678 + 8) * 2 + 334);
    QVERIFY(fromDialog == fromCli);
  }
};

QTEST_MAIN(ExportDialogQtTest)
#include "export_dialog_qt_test.moc"
