/*
 * Drives the new-map wizard, the map information dialog and the two region dialogs as real Qt
 * widgets. The tests type into fields, click buttons and compare what the widgets, forms and
 * settings then hold. A form sits between each tested dialog and the settings or map behind it,
 * except for the region name dialog, which takes only prompts. Messages go to a RecordingPrompts,
 * so the last recorded text shows which check refused. Forms and dialogs refer to objects built
 * earlier in the same test, so the order of the locals matters.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "common/profile.h"
#include "common/qt/qt_text.h"
#include "tessel/dialogs/qt/map_info_dialog.h"
#include "tessel/dialogs/qt/new_map_wizard_pages.h"
#include "tessel/dialogs/qt/region_dialogs.h"
#include "tessel/res/strings.h"
#include "qt_test_helpers.h"
#include "tests/support/recording_prompts.h"

namespace tessel {
namespace {

using common::ToQString;
namespace text = res::text;

// Answers each request with the same path and filter, and keeps the requests so that a test can
// see what the wizard asked for.
class NoChooser : public common::OpenFileChooser {
 public:
  std::optional<common::OpenFileChoice> ChooseOpenFile(const common::OpenFileRequest& request) override {
    requests.push_back(request);
    return common::OpenFileChoice{"/maps/chosen.png", 4};
  }
  std::vector<common::OpenFileRequest> requests;
};

// A map with only corners and a layer set, which is as much as the map information form needs
// here. The layer is written straight to the inherited member.
class MiniMap : public CMapSource {
 public:
  explicit MiniMap(const GeoCorners& corners, int layer) : CMapSource(MapServices{}) {
    SetCorners(corners);
    layer_ = layer;
  }
};

// Looks the field up by object name. findChild gives null when no line edit below root has that
// name, so the id must belong to the dialog passed in.
QLineEdit* FieldOf(QWidget* root, res::ControlId id) { return root->findChild<QLineEdit*>(ControlName(id)); }

// Values go in the numeric order of CornerField from 0: degrees, minutes and seconds of the top
// left latitude, then its longitude, then the same for the bottom right. A shorter list leaves the
// remaining fields untouched.
void TypeCorners(CornerEntry* entry, std::initializer_list<const char*> values) {
  int i = 0;
  for (const char* value : values) entry->Field(static_cast<CornerField>(i++))->setText(value);
}

}  // namespace

// QtTest runs each private slot as a test. A failed QCOMPARE or QVERIFY returns from its slot, so
// later steps can rely on the state checked before them.
class WizardDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void WizardPagesShowTheirButtons() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    settings.bitmapFileName = "/maps/last.bmp";
    NewMapForm form(settings);
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    CPropertySheetCreateMapdata sheet(form, chooser, prompts);
    sheet.StartOn(kNewMapIntroPage);
    sheet.show();
    QCOMPARE(sheet.currentId(), kNewMapIntroPage);
    QVERIFY(!sheet.button(QWizard::BackButton)->isEnabled());
    QVERIFY(sheet.button(QWizard::NextButton)->isVisible());
    QVERIFY(!sheet.button(QWizard::FinishButton)->isVisible());
    QCOMPARE(sheet.windowTitle(), ToQString(text::kWizardPageCaption));
    QList<QLabel*> labels = sheet.IntroPage()->findChildren<QLabel*>();
    // The count is checked first, since a failure returns before the list is indexed.
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels[0]->text(), ToQString(text::kWizardIntroFirstLine));

    sheet.next();
    QCOMPARE(sheet.currentId(), kNewMapImagePage);
    QVERIFY(sheet.button(QWizard::BackButton)->isEnabled());
    QVERIFY(sheet.button(QWizard::NextButton)->isVisible());
    QCOMPARE(sheet.ImagePage()->PathEdit()->text(), QStringLiteral("/maps/last.bmp"));
    QCOMPARE(sheet.ImagePage()->BrowseButton()->text(), ToQString(text::kWizardBrowse));
    // The request's filter follows the extension of the path already in the field, and the chosen
    // path then replaces that text.
    sheet.ImagePage()->BrowseButton()->click();
    QCOMPARE(chooser.requests.size(), std::size_t{1});
    QCOMPARE(chooser.requests[0].initialFilter, 1);  // .bmp
    QCOMPARE(sheet.ImagePage()->PathEdit()->text(), QStringLiteral("/maps/chosen.png"));

    sheet.next();
    QCOMPARE(sheet.currentId(), kNewMapCornersPage);
    QVERIFY(sheet.button(QWizard::FinishButton)->isVisible());
    QVERIFY(!sheet.button(QWizard::NextButton)->isVisible());
    QVERIFY(sheet.button(QWizard::BackButton)->isEnabled());
    CornerEntry* entry = sheet.CornersPage()->Entry();
    QCOMPARE(FieldOf(entry, res::ControlId::kWizardTopLeftLatitudeDegrees)->text(), QStringLiteral("0"));
    // alignment() also carries vertical flags, so only the horizontal part is compared.
    QCOMPARE(FieldOf(entry, res::ControlId::kWizardTopLeftLatitudeDegrees)->alignment() & Qt::AlignHorizontal_Mask,
             Qt::AlignRight);
    // Hidden and disabled are separate states in Qt: a hidden list could still be enabled, so both
    // are checked.
    QVERIFY(!entry->ColourList()->isVisible());
    QVERIFY(!entry->ColourList()->isEnabled());
    QCOMPARE(entry->LayerList()->count(), 4);
    QCOMPARE(entry->LayerIndex(), 0);  // layer 1
  }

  void ADroppedImageStartsOnTheCornerPageAndBackShowsIt() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    settings.bitmapFileName = "/maps/last.bmp";
    NewMapForm form(settings);
    // The preset path must win over the last file name kept in the settings.
    form.PresetImagePath("/drop/Sheet.TIF");
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    CPropertySheetCreateMapdata sheet(form, chooser, prompts);
    sheet.StartOn(kNewMapCornersPage);
    sheet.show();
    QCOMPARE(sheet.currentId(), kNewMapCornersPage);
    // QWizard goes back only through pages in its history, so starting on the corner page must
    // still count the image page as visited.
    sheet.back();
    QCOMPARE(sheet.currentId(), kNewMapImagePage);
    QCOMPARE(sheet.ImagePage()->PathEdit()->text(), QStringLiteral("/drop/Sheet.TIF"));
  }

  void FinishRefusesAFieldThenTheCornersThenStoresTheColour() {
    common::MemoryProfile profile;
    // Written before the store is built over the profile. TileColour() is then empty at the start,
    // and stays empty until a Finish succeeds.
    profile.WriteInt("Default Settings", "Bits per pixel", 4);  // a code that names no colour
    SettingsStore settings(profile);
    NewMapForm form(settings);
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    CPropertySheetCreateMapdata sheet(form, chooser, prompts);
    sheet.StartOn(kNewMapCornersPage);
    sheet.show();
    CornerEntry* entry = sheet.CornersPage()->Entry();
    // Only the 60 in the first seconds field is out of range; the other values would pass, so the
    // refusal must come from the field check.
    TypeCorners(entry, {"35", "30", "60", "139", "0", "0", "35", "0", "0", "140", "0", "0"});
    sheet.button(QWizard::FinishButton)->click();
    // A refused Finish leaves result() at its initial 0, which is also the value of
    // QDialog::Rejected.
    QCOMPARE(sheet.result(), 0);
    QCOMPARE(prompts.Texts().back(), std::string("0 から 59.999999 までの数値を入力してください。"));
    QVERIFY(!settings.TileColour());

    // Every field is now valid, but both latitudes are 35 degrees 30 minutes, or 35.5. Equal
    // latitudes are refused as a wrong order.
    entry->Field(CornerField::kTopLeftLatitudeSeconds)->setText("0");
    entry->Field(CornerField::kBottomRightLatitudeDegrees)->setText("35");
    entry->Field(CornerField::kBottomRightLatitudeMinutes)->setText("30");
    sheet.button(QWizard::FinishButton)->click();
    QCOMPARE(prompts.Texts().back(), std::string(text::kLatitudeOrderInvalid));
    QVERIFY(!settings.TileColour());

    // The south edge drops to 35.0, below the north edge of 35 + 30/60 = 35.5, so this Finish goes
    // through.
    entry->Field(CornerField::kBottomRightLatitudeMinutes)->setText("0");
    sheet.button(QWizard::FinishButton)->click();
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(settings.TileColour(), std::optional(mapdata::ColorMode::kColour));
    QCOMPARE(form.Corners().north, 35.5);
    QCOMPARE(form.Layer(), 1);
  }

  void MapInformationShowsTheMapAndRefusesInItsOrder() {
    MiniMap map({-35.5, 139.7, -36.0, 140.0}, 0);
    MapInfoForm form(map);
    testsupport::RecordingPrompts prompts;
    CMapInfoDialog dialog(form, prompts);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), ToQString(text::kMapInfoCaption));
    QCOMPARE(FieldOf(&dialog, res::ControlId::kMapInfoTopLeftLatitudeDegrees)->text(), QStringLiteral("-35"));
    // As a double, 139.7 lies slightly below its decimal value, so 0.7 * 60 comes to about
    // 41.9999999999993. Cutting that off would show 41; the split into fields has to round to
    // reach 42.
    QCOMPARE(FieldOf(&dialog, res::ControlId::kMapInfoTopLeftLongitudeMinutes)->text(), QStringLiteral("42"));
    // The list position is the layer less one, so layer 0 selects nothing.
    QCOMPARE(dialog.Entry()->LayerIndex(), -1);
    QVERIFY(dialog.OkButton()->isDefault());
    // Two faults at once: minutes out of range and seconds that are no number. The message asks
    // for a number, so that check comes before the range check even though the minutes field
    // stands first.
    FieldOf(&dialog, res::ControlId::kMapInfoBottomRightLatitudeMinutes)->setText("60");
    FieldOf(&dialog, res::ControlId::kMapInfoBottomRightLatitudeSeconds)->setText("x");
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(prompts.Texts().back(), std::string("数値を入力してください。"));
    // A refusal leaves the map untouched. The extra parentheses keep the commas inside the braces
    // from splitting the macro's arguments.
    QCOMPARE(map.GetCorners(), (GeoCorners{-35.5, 139.7, -36.0, 140.0}));
    FieldOf(&dialog, res::ControlId::kMapInfoBottomRightLatitudeMinutes)->setText("0");
    FieldOf(&dialog, res::ControlId::kMapInfoBottomRightLatitudeSeconds)->setText("0");
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The longitude has been through text in degrees, minutes and seconds, so it is compared with
    // a tolerance.
    QVERIFY(std::abs(map.GetCorners().west - 139.7) < 1e-9);
    // Accepting with no layer selected keeps layer 0.
    QCOMPARE(map.GetLayer(), 0);
  }

  void RegionNameRefusesAnEmptyName() {
    testsupport::RecordingPrompts prompts;
    CRegionNameDialog dialog(prompts);
    dialog.show();
    // Calling accept() directly shows that the check belongs to accept() and not to a button's
    // handler.
    dialog.accept();
    QCOMPARE(dialog.result(), 0);
    QCOMPARE(prompts.Texts(), std::vector<std::string>{std::string(text::kRegionNameEmpty)});
    // A single space counts as a name: the text is not trimmed before the test for empty.
    dialog.NameEdit()->setText(" ");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
  }

  void RegionListEnablesRecallAndDeleteOnlyWithASelection() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    settings.ReplaceRegion(0, {"A", 1, 2, 3, 4});
    // Slot 1 stays empty and gets no row, so a row's number is not its slot number.
    settings.ReplaceRegion(2, {"C", 5, 6, 7, 8});
    // The yes answers the question asked before a region is deleted.
    testsupport::RecordingPrompts prompts(common::PromptAnswer::kYes);
    RegionListForm form(settings, prompts);
    CRegionListDialog dialog(form);
    dialog.show();
    QTreeWidget* list = dialog.List();
    QCOMPARE(list->headerItem()->text(0), ToQString(text::kRegionListColumn));
    QCOMPARE(list->columnWidth(0), 300);
    QCOMPARE(list->topLevelItemCount(), 2);
    QVERIFY(!dialog.RecallButton()->isEnabled());
    QVERIFY(!dialog.DeleteButton()->isEnabled());
    QCOMPARE(dialog.RecallButton()->text(), ToQString(text::kRegionListRecall));
    QVERIFY(dialog.ScrollToCenterBox()->isChecked());

    list->setCurrentItem(list->topLevelItem(0));
    QVERIFY(dialog.RecallButton()->isEnabled());
    QVERIFY(dialog.DeleteButton()->isEnabled());
    dialog.DeleteButton()->click();
    QCOMPARE(prompts.Texts().back(), std::string("選択した領域「A」を削除します"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // The remaining row is not selected in place of the deleted one, so a second click cannot
    // delete it.
    QVERIFY(!dialog.RecallButton()->isEnabled());
    QVERIFY(!dialog.DeleteButton()->isEnabled());

    dialog.ScrollToCenterBox()->setChecked(false);
    // Rejecting keeps the deletion but drops the changed check box, so scrollToCenter stays 1. C
    // has moved from slot 2 to slot 0, and slot 2 can still be read, with an empty name.
    dialog.reject();
    QCOMPARE(settings.GetRegion(0)->name, std::string("C"));
    QCOMPARE(settings.GetRegion(2)->name, std::string(""));
    QCOMPARE(settings.scrollToCenter, 1);
  }

  void DialogsHaveOnlyACloseButtonAndTheSizeOfTheirContents() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    NewMapForm newMap(settings);
    NoChooser chooser;
    testsupport::RecordingPrompts prompts;
    MiniMap map({35.0, 139.0, 34.0, 140.0}, 1);
    MapInfoForm mapInfo(map);
    RegionListForm regions(settings, prompts);
    CPropertySheetCreateMapdata wizard(newMap, chooser, prompts);
    CMapInfoDialog info(mapInfo, prompts);
    CRegionNameDialog name(prompts);
    CRegionListDialog list(regions);
    // The list type is spelled out because the four pointers have different types and none could
    // be deduced.
    for (QDialog* dialog : std::initializer_list<QDialog*>{&wizard, &info, &name, &list}) {
      const QString fault = qt_test::FrameFault(dialog);
      QVERIFY2(fault.isEmpty(), qPrintable(dialog->windowTitle() + QStringLiteral(": ") + fault));
    }
  }

  void RegionListDoubleClickRecalls() {
    common::MemoryProfile profile;
    SettingsStore settings(profile);
    settings.ReplaceRegion(4, {"E", 1, 2, 3, 4});
    testsupport::RecordingPrompts prompts;
    RegionListForm form(settings, prompts);
    CRegionListDialog dialog(form);
    dialog.show();
    QTreeWidgetItem* item = dialog.List()->topLevelItem(0);
    dialog.List()->setCurrentItem(item);
    dialog.ScrollToCenterBox()->setChecked(false);
    // The signal is emitted by hand, which does not change the current item, so the row was made
    // current beforehand.
    emit dialog.List()->itemDoubleClicked(item, 0);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(form.Result().has_value());
    QCOMPARE(form.Result()->name, std::string("E"));
    // Unlike a reject, accepting stores the check box. The region has also moved from slot 4 to
    // slot 0 with no deletion involved.
    QCOMPARE(settings.scrollToCenter, 0);
    QCOMPARE(settings.GetRegion(0)->name, std::string("E"));
  }
};

}  // namespace tessel

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tessel::WizardDialogsTest)
#include "wizard_dialogs_test.moc"
