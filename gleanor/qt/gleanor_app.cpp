/*
 * Sets up the Qt application, opens the settings profile and runs the dialog on it, returning the
 * exit status.
 */
#include "gleanor/qt/gleanor_app.h"

#include <QApplication>

#include "common/qt/message_box_prompts.h"
#include "common/qt/qt_profile.h"
#include "common/qt/qt_text.h"
#include "common/qt/qt_translations.h"
#include "gleanor/messages.h"
#include "gleanor/qt/gleanor_dialog.h"
#include "gleanor/qt/gleanor_icon.h"

namespace gleanor {

int RunGleanorWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(common::ToQString(common::kCompanyName));
  QApplication::setApplicationName(QStringLiteral("Gleanor"));
  // GleanorIcon() builds QPixmaps, which need the QApplication constructed above.
  QApplication::setWindowIcon(GleanorIcon());
  common::InstallJapaneseQtTexts(app);

  // RunGleanorDialog loads from and saves to this profile, so an unusable one ends the program
  // before the window opens.
  common::QtProfile profile("Gleanor");
  if (!profile.IsUsable()) {
    common::MessageBoxPrompts(nullptr, common::ToQString(text::kDialogCaption))
        .Show(text::kRegistryFailed, common::PromptIcon::kError);
    return 1;
  }
  return RunGleanorDialog(profile);
}

}  // namespace gleanor
