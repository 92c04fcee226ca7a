/*
 * Keeps settings in an INI file through QSettings, addressed as "section/key", and syncs each
 * change to disk as soon as it is written. Integers are read back through their text, so a
 * hand-edited value still parses. Protected values go through DataProtection, whose key file sits
 * beside the settings file.
 */
#include "app/SettingsStore.h"

#include "app/platform/DataProtection.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
QString Path(const QString& section, const QString& key) { return section + u'/' + key; }
} // namespace

SettingsStore::SettingsStore(const QString& programName) {
    // The folder is computed here rather than left to QSettings, which caches it once per
    // process: tests and the command line may point XDG_CONFIG_HOME elsewhere first.
    const QString configRoot = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    filePath_ = configRoot + QStringLiteral("/VORK/") + programName + QStringLiteral(".conf");
    settings_ = std::make_unique<QSettings>(filePath_, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::KeyFilePath() const {
    QString path = filePath_;
    // sizeof counts the terminating null, so this chops 5 characters: ".../VORK/board.conf"
    // becomes ".../VORK/board" and then ".../VORK/board.key".
    path.chop(int(sizeof(".conf")) - 1);
    return path + QStringLiteral(".key");
}

QString SettingsStore::GetSettingText(const QString& section, const QString& key,
                                      const QString& defaultValue) const {
    const QVariant value = settings_->value(Path(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

int SettingsStore::GetSettingInt(const QString& section, const QString& key,
                                 int defaultValue) const {
    const QVariant value = settings_->value(Path(section, key));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // Going through text means " 42 " gives 42, while "42x" or a number beyond 32 bits fails toInt
    // and gives the default.
    const int number = value.toString().trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

void SettingsStore::WriteSettingText(const QString& section, const QString& key,
                                     const QString& value) {
    settings_->setValue(Path(section, key), value);
    settings_->sync();
}

void SettingsStore::WriteSettingInt(const QString& section, const QString& key, int value) {
    settings_->setValue(Path(section, key), value);
    settings_->sync();
}

QString SettingsStore::GetProtectedSettingText(const QString& section, const QString& key) const {
    const QString stored = GetSettingText(section, key);
    // An empty value is returned as it is, with no key file read.
    if (stored.isEmpty())
        return stored;
    // Unprotect gives nothing for text not sealed with this key file, or when the key file is
    // absent, and the stored text is then returned unchanged.
    return DataProtection(KeyFilePath()).Unprotect(stored).value_or(stored);
}

bool SettingsStore::WriteProtectedSettingText(const QString& section, const QString& key,
                                              const QString& value) {
    // Protect creates the key file on first use, so the first protected write is what makes it.
    const auto sealed = DataProtection(KeyFilePath()).Protect(value);
    if (!sealed)
        return false;
    WriteSettingText(section, key, *sealed);
    return true;
}
