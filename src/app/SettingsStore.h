#pragma once

#include <QString>
#include <memory>

class QSettings;

// The per-user settings store: sections ("OPTION", "setupBoard") of text and 32-bit integer
// values under the company "VORK" and the program's name. Kept as
// $XDG_CONFIG_HOME/VORK/<program>.conf; every write reaches the file at once.
class SettingsStore {
public:
    explicit SettingsStore(const QString& programName);
    ~SettingsStore();

    QString GetSettingText(const QString& section, const QString& key,
                           const QString& defaultValue = {}) const;
    // A missing value, or one that is not a 32-bit integer, gives the default.
    int GetSettingInt(const QString& section, const QString& key, int defaultValue) const;
    void WriteSettingText(const QString& section, const QString& key, const QString& value);
    void WriteSettingInt(const QString& section, const QString& key, int value);

    // A secret kept protected (the backup-service password). A stored value that does not
    // unprotect is taken as plain text, so values kept in plain text earlier still work.
    QString GetProtectedSettingText(const QString& section, const QString& key) const;
    // Stores the value protected; false (and nothing stored) when it cannot be protected.
    bool WriteProtectedSettingText(const QString& section, const QString& key,
                                   const QString& value);

    QString FilePath() const { return filePath_; }
    QString KeyFilePath() const;

private:
    QString filePath_;
    std::unique_ptr<QSettings> settings_;
};
