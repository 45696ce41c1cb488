#pragma once
// Qt's own texts — the file dialogs, the buttons of message boxes and
// standard dialogs, the context menu of an edit field — in Japanese, as
// every text of the programs is, whatever language the user's desktop
// speaks. Without it a Japanese question would stand over "Yes" and "No".

#include <QCoreApplication>
#include <QString>

class QFileDialog;

namespace common {

// Installs Qt's Japanese catalogue (qtbase_ja.qm, from the folder of Qt's
// translations) and, beneath it, the few texts that catalogue lacks, and
// makes Japanese the default locale of the program's widgets; call once,
// after the application object is made. False when the catalogue is missing
// or cannot be read: most of Qt's texts then stay English.
bool InstallJapaneseQtTexts(QCoreApplication& app);

// The folder InstallJapaneseQtTexts reads the catalogue from.
QString QtTranslationsFolder();

// Qt's file dialog shows the files' sizes and dates in the words of the
// desktop's locale ("1254 bytes", "21 Dec 2024"); this makes its list show
// them in the default locale's. Call before the dialog is shown; a dialog
// of the desktop's own keeps its list as it is.
void ShowFileListInDefaultLocale(QFileDialog& dialog);

}  // namespace common
