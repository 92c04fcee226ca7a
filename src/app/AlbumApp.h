#pragma once

#include "app/FolderIndex.h"
#include "app/SettingsStore.h"

#include <QString>
#include <memory>
#include <optional>

// The process-wide application object: the current work folder and sub-folder, where the
// program runs from, the display scale, and the settings store. Start-up fills it; windows and
// the command line read it.
class CAlbumApp {
public:
    static CAlbumApp& Instance();

    // Opens the settings store for the program (the executable's base name by default; tests
    // and tools may give their own) and resets the fields to their start-up values.
    void OpenSettings(const QString& programName);

    // Start-up after the settings are open: reads the executable path, the work folder and
    // sub-folder, and makes sure the work folder exists. On failure, the message to show.
    std::optional<QString> Startup(const QString& executablePath);

    // Display scale from the primary screen's logical dpi (1.0 without a screen).
    void MeasureDisplay();

    QString GetSettingText(const QString& section, const QString& key,
                           const QString& defaultValue = {}) const;
    int GetSettingInt(const QString& section, const QString& key, int defaultValue) const;
    void WriteSettingText(const QString& section, const QString& key, const QString& value);
    void WriteSettingInt(const QString& section, const QString& key, int value);
    QString GetProtectedSettingText(const QString& section, const QString& key) const;
    bool WriteProtectedSettingText(const QString& section, const QString& key,
                                   const QString& value);

    SettingsStore& Settings();

    QString workFolder;
    QString subFolder;
    QString moduleFolder; // folder of the running executable, without a trailing separator
    QString moduleTitle;  // executable file name without folder and extension
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    FolderIndex folderIndex; // the work folder's tree of folders and files

private:
    CAlbumApp() = default;
    std::unique_ptr<SettingsStore> settings_;
};
