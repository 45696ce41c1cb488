#include "common/qt/qt_profile.h"

#include "common/qt/qt_text.h"

namespace common {
namespace {

QString KeyPath(std::string_view section, std::string_view key) {
  return ToQString(section) + QLatin1Char('/') + ToQString(key);
}

}  // namespace

QtProfile::QtProfile(std::string_view program)
    : settings_(QSettings::IniFormat, QSettings::UserScope, ToQString(kCompanyName), ToQString(program)) {}

std::string QtProfile::FileName() const { return ToUtf8(settings_.fileName()); }

int QtProfile::GetInt(std::string_view section, std::string_view key, int defaultValue) {
  const QVariant value = settings_.value(KeyPath(section, key));
  if (!value.isValid()) return defaultValue;
  bool ok = false;
  const int number = value.toString().trimmed().toInt(&ok);
  return ok ? number : defaultValue;
}

std::string QtProfile::GetString(std::string_view section, std::string_view key, std::string_view defaultValue) {
  const QVariant value = settings_.value(KeyPath(section, key));
  // A list (a text with commas the INI form cannot tell apart) reads as its joined text.
  if (!value.isValid()) return std::string(defaultValue);
  if (value.typeId() == QMetaType::QStringList) return ToUtf8(value.toStringList().join(QLatin1Char(',')));
  return ToUtf8(value.toString());
}

void QtProfile::WriteInt(std::string_view section, std::string_view key, int value) {
  settings_.setValue(KeyPath(section, key), value);
}

void QtProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  settings_.setValue(KeyPath(section, key), ToQString(value));
}

bool QtProfile::Sync() {
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

}  // namespace common
