#include "common/qt/qt_profile.h"

#include <sys/stat.h>

#include <QStandardPaths>

#include "common/qt/qt_text.h"

namespace common {
namespace {

QString KeyPath(std::string_view section, std::string_view key) {
  return ToQString(section) + QLatin1Char('/') + ToQString(key);
}

// Where QSettings keeps the user's INI file of the program: the generic
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), then the company.
std::string IniPath(std::string_view program) {
  return ToUtf8(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
                ToQString(kCompanyName) + QLatin1Char('/') + ToQString(program) + QStringLiteral(".ini"));
}

// QSettings reads its file as it is made: a FIFO would hold the program
// before its window opens, so the file is looked at first.
std::string NotARegularFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (S_ISFIFO(st.st_mode)) return "a pipe, not a file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
  return "a device, not a file";
}

}  // namespace

QtProfile::QtProfile(std::string_view program) : path_(IniPath(program)), refused_(NotARegularFile(path_)) {
  if (refused_.empty()) settings_.emplace(QSettings::IniFormat, QSettings::UserScope, ToQString(kCompanyName), ToQString(program));
}

std::string QtProfile::FileName() const { return settings_ ? ToUtf8(settings_->fileName()) : path_; }

int QtProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  if (!settings_) return memory_.GetInt(section, key, defaultValue);
  const QVariant value = settings_->value(KeyPath(section, key));
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  return ok ? number : defaultValue;
}

std::string QtProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) {
  if (!settings_) return memory_.GetString(section, key, defaultValue);
  const QVariant value = settings_->value(KeyPath(section, key));
  // A list (a text with commas the INI form cannot tell apart) reads as its joined text.
  if (!value.isValid()) return std::string(defaultValue);
  if (value.typeId() == QMetaType::QStringList) return ToUtf8(value.toStringList().join(QLatin1Char(',')));
  return ToUtf8(value.toString());
}

void QtProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  if (!settings_) return memory_.WriteInt(section, key, value);
  settings_->setValue(KeyPath(section, key), value);
}

void QtProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  if (!settings_) return memory_.WriteString(section, key, value);
  settings_->setValue(KeyPath(section, key), ToQString(value));
}

bool QtProfile::Sync() {
  // A refused file is never written over.
  if (!settings_) return false;
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

}  // namespace common
