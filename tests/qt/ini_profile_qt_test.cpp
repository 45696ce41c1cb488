// The command line's reader of the editor's settings file against QSettings
// itself: files QSettings wrote, and files written by hand, must give the
// command line exactly the texts they give the editor.

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <optional>
#include <string>

#include "common/qt/qt_profile.h"
#include "common/qt/qt_text.h"
#include "qt_test_helpers.h"
#include "tessel/cli/ini_profile.h"
#include "tessel/dialogs/regions.h"
#include "tessel/settings/settings_store.h"

using tessel::cli::IniProfile;

namespace {

// Each program name has a file of its own, which lets every data row work on a separate file.
QString IniPath(const QString& program) {
  return QDir::homePath() + QStringLiteral("/.config/Norvane/") + program + QStringLiteral(".ini");
}

// QVERIFY and QCOMPARE end the function with a plain return, so this has to be void. A failure
// leaves only this function, although the test is still marked as failed.
void WriteRaw(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The editor's section and key of a key path; the general section's keys
// have no section.
std::pair<std::string, std::string> Split(const QString& path) {
  // Only the first slash divides the path: "Regions/sub/key" becomes the section "Regions" and the
  // key "sub/key".
  const qsizetype slash = path.indexOf(QLatin1Char('/'));
  if (slash < 0) return {std::string(), common::ToUtf8(path)};
  return {common::ToUtf8(path.left(slash)), common::ToUtf8(path.mid(slash + 1))};
}

}  // namespace

// The expected values come from Qt itself, through QtProfile, QSettings or QStandardPaths,
// wherever the two readers are compared. The rows supply input only, and what is tested is that
// both sides agree.
class IniProfileQtTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(qt_test::HomeIsPrivate(), qPrintable(QDir::homePath())); }

  // Both paths are cleaned first, so a doubled slash or a "." in one of them does not count as a
  // difference.
  void theDefaultFileIsTheEditors() {
    common::QtProfile editor("Tessel");
    QCOMPARE(QDir::cleanPath(common::ToQString(editor.FileName())),
             QDir::cleanPath(common::ToQString(tessel::cli::DefaultSettingsPath().string())));
  }

  // The rows differ in whether XDG_CONFIG_HOME is set at all, since set but empty is a different
  // state from unset, and in what HOME holds.
  void theDefaultFileFollowsTheEnvironmentAsQtDoes_data() {
    QTest::addColumn<bool>("xdgSet");
    QTest::addColumn<QByteArray>("xdg");
    QTest::addColumn<QByteArray>("home");
    QTest::newRow("xdg absolute") << true << QByteArray("/tmp/xdg-config") << QByteArray("/home/u");
    QTest::newRow("xdg unset") << false << QByteArray() << QByteArray("/home/u");
    QTest::newRow("xdg empty") << true << QByteArray("") << QByteArray("/home/u/");
    QTest::newRow("xdg relative") << true << QByteArray("rel/config") << QByteArray("/home/u");
    QTest::newRow("no home") << false << QByteArray() << QByteArray("");
  }
  void theDefaultFileFollowsTheEnvironmentAsQtDoes() {
    QFETCH(bool, xdgSet);
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, home);
    // The environment belongs to the whole process, so the old values are kept for the tests that
    // follow.
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    if (xdgSet) {
      qputenv("XDG_CONFIG_HOME", xdg);
    } else {
      qunsetenv("XDG_CONFIG_HOME");
    }
    qputenv("HOME", home);
    // Where QSettings puts a user's INI files, asked afresh.
    const QString qt = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                       QStringLiteral("/Norvane/Tessel.ini");
    // Asked while the changed variables are still in place, like the Qt path above.
    const QString ours = common::ToQString(tessel::cli::DefaultSettingsPath().string());
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // would skip these lines.
    qputenv("XDG_CONFIG_HOME", oldXdg);
    qputenv("HOME", oldHome);
    QCOMPARE(QDir::cleanPath(ours), QDir::cleanPath(qt));
  }

  // Texts the editor may store as a region's name, written by QSettings.
  void readsTheTextsQSettingsWrites_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString name = QStringLiteral("Region Name-0");
    QTest::newRow("plain") << name << QStringLiteral("Kanto");
    QTest::newRow("japanese") << name << QStringLiteral("関東 平野");
    // The emoji lies beyond U+FFFF, so it takes two units in a QString and four bytes in UTF-8.
    QTest::newRow("full-width and emoji") << name << QStringLiteral("ＴＯＫＹＯ \U0001F5FE");
    QTest::newRow("blanks at both ends") << name << QStringLiteral("  two  ");
    QTest::newRow("comma semicolon equals") << name << QStringLiteral("a, b; c=d");
    QTest::newRow("quotes and backslashes") << name << QStringLiteral("say \"hi\" C:\\maps\\");
    // The literal is split because a hex escape takes in every hex digit that follows. Written in
    // one piece, \x010e would be a single character and the text "0e" would be lost.
    QTest::newRow("controls") << name << QStringLiteral("tab\there\nline\r\x01" "0end");
    // QSettings marks typed values with a leading @ and doubles the sign for ordinary text. This
    // row and the next two must come back as plain text.
    QTest::newRow("at sign") << name << QStringLiteral("@home");
    QTest::newRow("double at sign") << name << QStringLiteral("@@x");
    QTest::newRow("at string form") << name << QStringLiteral("@String(x)");
    // Percent escapes belong to keys. In a value %U0041 and %41 must stay as they are and not turn
    // into the letter A.
    QTest::newRow("percent") << name << QStringLiteral("100% %U0041 %41");
    QTest::newRow("latin-1") << name << QStringLiteral("café ÿ");
    QTest::newRow("empty") << name << QString();
    QTest::newRow("non-ascii key") << QStringLiteral("名前 ü-3") << QStringLiteral("v");
    QTest::newRow("key with percent") << QStringLiteral("100%-0") << QStringLiteral("v");
  }
  void readsTheTextsQSettingsWrites() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QString program = QStringLiteral("Written-") + QTest::currentDataTag();
    QFile::remove(IniPath(program));
    {
      common::QtProfile editor(common::ToUtf8(program));
      editor.WriteString("Regions", common::ToUtf8(key), common::ToUtf8(value));
      // Brings the value to disk, since the reader below opens the file by itself and knows
      // nothing of what QSettings holds in memory.
      QVERIFY(editor.Sync());
    }
    IniProfile ours = IniProfile::Read(common::ToUtf8(IniPath(program)));
    // The default differs from every stored text, so a missing key cannot be mistaken for the row
    // that stores an empty one.
    QCOMPARE(ours.GetString("Regions", common::ToUtf8(key), "<missing>"), common::ToUtf8(value));
    common::QtProfile again(common::ToUtf8(program));
    QCOMPARE(again.GetString("Regions", common::ToUtf8(key), "<missing>"), common::ToUtf8(value));
  }

  // The whole store, as the editor saves it at exit, gives the command line
  // every saved region as the editor's next start reads them.
  void readsTheRegionsTheEditorSaved() {
    QFile::remove(IniPath(QStringLiteral("Tessel")));
    // Names with a comma, quotes, full-width letters and outer blanks, and coordinates with up to
    // 15 digits, exponents and a negative zero, all of which must survive being written as text.
    const tessel::SavedRegion regions[] = {
        {"Kanto", 36.0, 139.0, 35.5, 140.0},
        {"Cape Horn, \"south\"", -55.9791666666667, -67.3, -56.000000000001, -67.1},
        {"東京ＢＡＹ", 35.7, 139.7, 35.4, 140.0},
        {" padded ", 1e-12, -1e-12, -0.0, 179.999999999999},
    };
    tessel::RegionEntries written;
    {
      common::QtProfile editor("Tessel");
      tessel::SettingsStore store(editor);
      // The slots 0, 5, 10 and 15 are filled and leave gaps between them. The second region
      // therefore lies at index 5, where it is looked up below.
      for (int i = 0; i < 4; ++i) store.ReplaceRegion(i * 5, regions[i]);
      written = tessel::RegionsOf(store);
      QVERIFY(store.Save());
    }
    IniProfile ours = IniProfile::Read(tessel::cli::DefaultSettingsPath());
    tessel::SettingsStore read(ours);
    common::QtProfile editorAgain("Tessel");
    tessel::SettingsStore editorRead(editorAgain);
    // Runs over all slots, so the untouched ones must read alike as well.
    for (int i = 0; i < tessel::SettingsStore::kRegionCount; ++i) {
      QCOMPARE(*read.GetRegion(i), *editorRead.GetRegion(i));
    }
    QCOMPARE(tessel::RegionsOf(read)[5].name, std::string("Cape Horn, \"south\""));
    // The coordinates are the texts the store writes, read back the same way.
    QCOMPARE(tessel::RegionsOf(read)[5].latitude1, tessel::RegionsOf(editorRead)[5].latitude1);
  }

  // Files edited by hand: every key QSettings finds, with the text the
  // editor's profile gives for it, and nothing else; malformed where
  // QSettings says so.
  void readsHandWrittenFilesAsQSettingsDoes_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("plain") << QByteArray("[Regions]\nRegion%20Name-0=Kanto\nLatitude1-0=35.95\n");
    QTest::newRow("crlf bom comments") << QByteArray("\xEF\xBB\xBF; note\r\n\r\n[Regions]\r\n;x=1\r\nk=v ; trailing\r\n");
    QTest::newRow("quoted") << QByteArray("[R]\nk=\"a, b; c\"  \nj=  \" lead\" \nm=ab\"c,d\"ef\n");
    QTest::newRow("list") << QByteArray("[R]\nk=a, b ,c\nj=x,\nm=\"q\",r\nn=@@a,b\no=@a,b\n");
    // In the file \x41 and \101 are the hex and octal spellings of the letter A. The row also
    // holds an unknown escape, \q, and an \x without digits.
    QTest::newRow("escapes") << QByteArray("[R]\nk=a\\tb\\x41\\101\\\"q\\\"\\\\z\\q\\x\nj=\\x4g\n");
    QTest::newRow("escape at end keeps blanks") << QByteArray("[R]\nk=abc \\\nj=a\\x20\nm=a\\040\nn=tail  \n");
    // Both numbers are too large for a 16-bit character: 0x12345 needs 17 bits and octal 7777777
    // needs 21.
    QTest::newRow("number escapes wrap") << QByteArray("[R]\nk=\\x12345z\nj=\\7777777z\n");
    // The first value is a proper pair and stands for U+1F600. The other two are halves without a
    // partner, which have no valid form in UTF-8.
    QTest::newRow("surrogates") << QByteArray("[R]\nk=\\xd83d\\xde00\nj=\\xd800x\nm=\\xdc00\n");
    QTest::newRow("continued and quoted lines") << QByteArray("[R]\nk=abc\\\ndef\nj=\"one\ntwo\"\nm=a\\\r\nb\n");
    QTest::newRow("typed forms") << QByteArray(
        "[R]\na=@String(abc)\nb=@@at\nc=@Invalid()\nd=@ByteArray(\xC3\xA9t\xC3\xA9)\ne=@Rect(1 2 3 4)\nf=@Size(\n"
        "g=@Variant(AAAACgAAAAA=)\n");
    // Holds a byte that UTF-8 never uses, a cut sequence, an overlong zero and an encoded
    // surrogate. The literal is split because b, c, d and e would otherwise be read as hex digits.
    QTest::newRow("invalid utf-8") << QByteArray("[R]\nk=a\xFF" "b\xE3\x81" "c\xC0\x80" "d\xED\xA0\x80\ne=\xE3\x81\"q\"\n");
    // A sequence cut by an escape, a quote or a comma, or by the end.
    QTest::newRow("cut sequences") << QByteArray(
        "[R]\na=x\xE3\x81\nb=\xE3\\x41z\nc=\xF0\x9F\"\x98\x80\"\nd=\xE3\x81,\x81x\ne=\xE3,\x81\x81\nf=\xE3\"\"\n"
        "g=\xF0\"\x9F\"\"\x98\x80\"\n\xE3\x81=key\n");
    // The section is written with two complete escapes. The later keys have escapes that are too
    // short, not hexadecimal or empty.
    QTest::newRow("percent keys") << QByteArray("[%U5730%U56F3]\n%U540D%20x=1\n%4=2\n%zz=3\n%U12=4\n%=5\n");
    QTest::newRow("duplicates") << QByteArray("[R]\nk=1\nk=2\n[S]\nk=s\n[R]\nk=3\nj=4\n");
    // QSettings keeps keys without a section under [General], and writes a section that is really
    // called General as [%General].
    QTest::newRow("general sections") << QByteArray("top=1\n[General]\ng=2\n[%General]\np=3\n[general]\nq=4\n");
    // QSettings stands a backslash in a key for a slash, so the first entry is Regions/sub/key.
    // That is why "sub/key" is among the keys looked up at the end of the test.
    QTest::newRow("sub keys") << QByteArray("[Regions]\nsub\\key=1\n[A\\B]\nc=2\n");
    QTest::newRow("letter case") << QByteArray("[regions]\nregion%20name-0=x\n[Regions]\nRegion%20Name-0=y\n");
    QTest::newRow("blanks around") << QByteArray("[ Regions ]  \n  k  =  v  \nempty=\n  = novalue\nj\t=\tv\t\n");
    QTest::newRow("equals inside quotes") << QByteArray("[R]\n\"a=b\"=c\nk=\"x=y\"\n");
    QTest::newRow("section without end") << QByteArray("[Regions\nk=1\n");
    QTest::newRow("line without equals") << QByteArray("[Regions]\nk=1\ngarbage\nj=2\n");
    QTest::newRow("section without end, later") << QByteArray("[Regions]\nk=1\n[Other\nj=2\n");
    QTest::newRow("only blanks") << QByteArray(" \n\t\n");
  }
  void readsHandWrittenFilesAsQSettingsDoes() {
    QFETCH(QByteArray, ini);
    const QString program = QStringLiteral("ByHand-") + QTest::currentDataTag();
    const QString path = IniPath(program);
    WriteRaw(path, ini);

    // The editor's profile first: QSettings tells a malformed file only to
    // the first reader of it.
    common::QtProfile editor(common::ToUtf8(program));
    QSettings qt(path, QSettings::IniFormat);
    const QStringList keys = qt.allKeys();
    std::size_t badLine = 0;
    // Parses the very bytes that were written to the file. The length is passed along, so the text
    // does not end at a zero byte.
    std::optional<IniProfile> ours = IniProfile::Parse(std::string_view(ini.constData(), ini.size()), &badLine);
    // Both readers must accept the file or both must refuse it. After a refusal there are no
    // values to compare, only the number of the bad line, which is never 0.
    QCOMPARE(ours.has_value(), editor.IsUsable());
    if (!ours) {
      QVERIFY(badLine > 0);
      return;
    }
    QStringList ourKeys;
    for (const auto& [path, value] : ours->Values()) ourKeys << common::ToQString(path);
    QStringList qtKeys = keys;
    // The two sides may list their keys in different orders. Comparing the whole sorted lists
    // finds extra keys as well as missing ones.
    qtKeys.sort();
    ourKeys.sort();
    QCOMPARE(ourKeys, qtKeys);
    for (const QString& key : keys) {
      const auto [section, name] = Split(key);
      const std::string expected = editor.GetString(section, name, "<missing>");
      QVERIFY2(ours->GetString(section, name, "<missing>") == expected, qPrintable(key));
      // With -77 as the default, a value that yields 0 can be told from one that falls back to the
      // default.
      QCOMPARE(ours->GetInt(section, name, -77), editor.GetInt(section, name, -77));
    }
    // The regions' keys, found or not, as the editor finds them.
    for (const char* key : {"Region Name-0", "region name-0", "k", "sub/key"}) {
      QCOMPARE(ours->GetString("Regions", key, "<missing>"), editor.GetString("Regions", key, "<missing>"));
    }
  }
};

QTEST_MAIN(IniProfileQtTest)
#include "ini_profile_qt_test.moc"
