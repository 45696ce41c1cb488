/*
 * Drives the Gleanor dialog through its widgets and checks its texts, its conversion run and the
 * settings it keeps. Some tests build the dialog directly on a GleanorSettings object, which shows
 * the effect on the fields without a profile. Others call RunGleanorDialog, which fills the dialog
 * from a profile and writes the fields back when it closes. That call and the message and about
 * boxes block, so their handlers are registered with WhenShown beforehand. The settings file is
 * removed before each test, so that none sees what another has written.
 */
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <map>

#include "common/prompts.h"
#include "common/qt/qt_profile.h"
#include "gleanor/messages.h"
#include "gleanor/qt/about_dialog.h"
#include "gleanor/qt/gleanor_dialog.h"
#include "qt_test_helpers.h"

using gleanor::CGleanorDialog;
using gleanor::ControlId;

namespace {

// The controls that must be locked while a conversion runs. A control left out of this list is not
// checked.
const ControlId kAllControls[] = {ControlId::Convert,      ControlId::Close,     ControlId::MapFolder,
                                  ControlId::BrowseFolder, ControlId::BrowseOutput, ControlId::CreatePdb,
                                  ControlId::OutputFile};

QLineEdit* Edit(const CGleanorDialog& d, ControlId id) { return qobject_cast<QLineEdit*>(d.Control(id)); }
// Cast to the common base class, because the list holds push buttons as well as the check box for
// the PDB form.
QAbstractButton* Button(const CGleanorDialog& d, ControlId id) { return qobject_cast<QAbstractButton*>(d.Control(id)); }

// The file behind the profile named "Gleanor". Tests write and read it directly, so this path has
// to agree with the one the profile uses.
QString IniPath() { return QDir::homePath() + QStringLiteral("/.config/Norvane/Gleanor.ini"); }

}  // namespace

class GleanorDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(qt_test::HomeIsPrivate(), qPrintable(QDir::homePath())); }
  // Qt Test calls this before every test function. Removing a file that does not exist does no
  // harm, so the result is not looked at.
  void init() { QFile::remove(IniPath()); }

  void controlsCarryTheirTexts() {
    gleanor::GleanorSettings settings;
    CGleanorDialog dialog(settings);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Gleanor"));
    QCOMPARE(Button(dialog, ControlId::Convert)->text(), QStringLiteral("ﾏｯﾌﾟﾃﾞｰﾀ作成(&A)"));
    QCOMPARE(Button(dialog, ControlId::Close)->text(), QStringLiteral("閉じる"));
    QCOMPARE(Button(dialog, ControlId::BrowseFolder)->text(), QStringLiteral("参照..."));
    QCOMPARE(Button(dialog, ControlId::BrowseOutput)->text(), QStringLiteral("参照..."));
    QCOMPARE(Button(dialog, ControlId::CreatePdb)->text(), QStringLiteral("PDB形式のﾌｧｲﾙを出力する"));
    QVERIFY(qobject_cast<QPushButton*>(dialog.Control(ControlId::Convert))->isDefault());
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    QVERIFY(labels.contains(QStringLiteral("地図データの格納フォルダ(Garmap CE形式 bmp）")));
    QVERIFY(labels.contains(QStringLiteral("出力ファイル名")));
    QCOMPARE(dialog.AboutAction()->text(), QStringLiteral("Gleanor のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
  }

  void fieldsAreFilledFromTheProfile() {
    {
      // The inner block destroys this object before the profile is opened, and its destructor
      // writes the values out to the file.
      QSettings ini(IniPath(), QSettings::IniFormat);
      ini.setValue(QStringLiteral("Default Settings/Map Folder"), QStringLiteral("/maps/関東"));
      ini.setValue(QStringLiteral("Default Settings/Output file"), QStringLiteral("/maps/map3.pdb"));
      ini.setValue(QStringLiteral("Default Settings/Create PDB file"), 1);
    }
    common::QtProfile profile("Gleanor");
    QString folder, output;
    bool pdb = false;
    // The texts are copied while the dialog exists, since it is gone when RunGleanorDialog
    // returns. Rejecting it still gives a result of 0.
    qt_test::WhenShown<CGleanorDialog>([&](CGleanorDialog* d) {
      folder = Edit(*d, ControlId::MapFolder)->text();
      output = Edit(*d, ControlId::OutputFile)->text();
      pdb = Button(*d, ControlId::CreatePdb)->isChecked();
      d->reject();
    });
    QCOMPARE(gleanor::RunGleanorDialog(profile), 0);
    QCOMPARE(folder, QStringLiteral("/maps/関東"));
    QCOMPARE(output, QStringLiteral("/maps/map3.pdb"));
    QVERIFY(pdb);
  }

  void controlsAreDisabledDuringAConversionAndEnabledAfter() {
    gleanor::GleanorSettings settings{"/maps/area", "/maps/out.mbp", 0};
    CGleanorDialog* dialog = nullptr;
    std::map<ControlId, bool> during;
    int conversions = 0;
    gleanor::DialogFields seen;
    gleanor::GleanorDialogPorts ports;
    // Takes the place of the real conversion and looks at the controls from inside it, the one
    // moment when they should be disabled. The views are copied into strings because seen is read
    // after the call has ended.
    ports.convert = [&](std::string_view folder, std::string_view output, gleanor::OutputForm form) {
      ++conversions;
      for (ControlId id : kAllControls) during[id] = dialog->Control(id)->isEnabled();
      seen = {std::string(folder), std::string(output), form == gleanor::OutputForm::kPalmDatabase};
      return gleanor::ConversionResult{true, "", 1};
    };
    CGleanorDialog d(settings, ports);
    // The ports are handed over when the dialog is built, so the lambda can only learn its address
    // afterwards. It must be set before the first click.
    dialog = &d;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseClick(d.Control(ControlId::Convert), Qt::LeftButton);
    // Also guards the loop below: during[id] makes a false entry for an unknown id, so without a
    // conversion the disabled checks would pass.
    QCOMPARE(conversions, 1);
    QCOMPARE(seen, (gleanor::DialogFields{"/maps/area", "/maps/out.mbp", false}));
    for (ControlId id : kAllControls) {
      QVERIFY2(!during[id], qPrintable(QString::number(static_cast<int>(id))));
      QVERIFY2(d.Control(id)->isEnabled(), qPrintable(QString::number(static_cast<int>(id))));
    }
    // Enter in a field converts too: the button is the dialog's default.
    Edit(d, ControlId::OutputFile)->setFocus();
    QTest::keyClick(Edit(d, ControlId::OutputFile), Qt::Key_Return);
    QCOMPARE(conversions, 2);
    QVERIFY(d.isVisible());  // the dialog stays open for the next conversion
  }

  void refusalIsShownInAMessageBoxAndTheDialogStaysOpen() {
    // The form is 0, the plain one, so the output name must end in .mbp and "out.txt" is refused.
    // The folder does not exist either, but the message shown is the one about the extension.
    gleanor::GleanorSettings settings{"/no/such/folder", "/tmp/out.txt", 0};
    CGleanorDialog d(settings);
    d.show();
    QString shown;
    // The box is modal and keeps the click on the convert button from returning, so the handler
    // has to press OK.
    qt_test::WhenShown<QMessageBox>([&](QMessageBox* box) {
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    QTest::mouseClick(d.Control(ControlId::Convert), Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("出力ファイルの拡張子は'.mbp'でなければなりません"));
    QVERIFY(d.isVisible());
    QVERIFY(d.Control(ControlId::Convert)->isEnabled());
  }

  // The counterpart of reading the profile: the same three keys must come back from the file with
  // the texts typed here, and a ticked box is stored as 1.
  void settingsAreWrittenWhenTheDialogCloses() {
    common::QtProfile profile("Gleanor");
    qt_test::WhenShown<CGleanorDialog>([](CGleanorDialog* d) {
      Edit(*d, ControlId::MapFolder)->setText(QStringLiteral("/data/tiles"));
      Edit(*d, ControlId::OutputFile)->setText(QStringLiteral("/data/map2.pdb"));
      Button(*d, ControlId::CreatePdb)->setChecked(true);
      QVERIFY(!QFile::exists(IniPath()));  // nothing is written before the end
      QTest::mouseClick(d->Control(ControlId::Close), Qt::LeftButton);
    });
    QCOMPARE(gleanor::RunGleanorDialog(profile), 0);
    QSettings ini(IniPath(), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("Default Settings/Map Folder")).toString(), QStringLiteral("/data/tiles"));
    QCOMPARE(ini.value(QStringLiteral("Default Settings/Output file")).toString(), QStringLiteral("/data/map2.pdb"));
    QCOMPARE(ini.value(QStringLiteral("Default Settings/Create PDB file")).toString(), QStringLiteral("1"));
  }

  // Esc hides the dialog but does not discard the input. The dialog works on the caller's settings
  // object, so the typed folder is found there.
  void escapeAlsoKeepsTheFields() {
    gleanor::GleanorSettings settings;
    CGleanorDialog d(settings);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Edit(d, ControlId::MapFolder)->setText(QStringLiteral("/typed"));
    QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QCOMPARE(settings.mapFolder, std::string("/typed"));
  }

  void aboutBoxShowsTheVersion() {
    gleanor::GleanorSettings settings;
    CGleanorDialog d(settings);
    QString caption, version, frame;
    // The findings are kept in locals and compared after the box has closed, so a failing check
    // cannot leave it open and block trigger().
    qt_test::WhenShown<gleanor::CAboutDlg>([&](gleanor::CAboutDlg* about) {
      caption = about->windowTitle();
      version = about->findChild<QLabel*>(QStringLiteral("version"))->text();
      frame = qt_test::FrameFault(about);
      about->accept();
    });
    d.AboutAction()->trigger();
    QVERIFY2(frame.isEmpty(), qPrintable(frame));
    QCOMPARE(caption, QStringLiteral("Gleanorのﾊﾞｰｼﾞｮﾝ情報"));
    QCOMPARE(version, QStringLiteral("Gleanor Version 1.01"));
  }
};

QTEST_MAIN(GleanorDialogTest)
#include "gleanor_dialog_test.moc"
