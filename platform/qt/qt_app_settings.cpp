/*
 * Reads and writes per-user string settings through QSettings, keyed as "section/key" under the
 * application's name, with a new settings object for each call.
 */
#include "platform/qt/qt_app_settings.h"

#include <QSettings>
#include <QString>

namespace kv {

namespace {

QString Path(const std::string& section, const std::string& key) {
  return QString::fromStdString(section) + "/" + QString::fromStdString(key);
}

}  // namespace

std::string QtAppSettings::GetSetting(const std::string& application, const std::string& section,
                                      const std::string& key, const std::string& default_value) {
  // A fresh object each time: another program may have changed the file.
  QSettings settings(QSettings::UserScope, QString::fromStdString(application));
  const QVariant value = settings.value(Path(section, key));
  // A key that was never saved gives an invalid value, so the caller's default is returned.
  return value.isValid() ? value.toString().toStdString() : default_value;
}

void QtAppSettings::SaveSetting(const std::string& application, const std::string& section,
                                const std::string& key, const std::string& value) {
  QSettings settings(QSettings::UserScope, QString::fromStdString(application));
  settings.setValue(Path(section, key), QString::fromStdString(value));
  // Writes the change to storage now rather than when the object is destroyed.
  settings.sync();
}

}  // namespace kv
