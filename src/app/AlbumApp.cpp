/*
 * Holds one application object, made on first use, whose settings store opens lazily. Reads return
 * the caller's default until a store is open. Writes go through Settings(), which opens a store
 * under a fixed program name if none is open yet.
 */
#include "app/AlbumApp.h"

#include "app/SettingsKeys.h"
#include "app/platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

CAlbumApp& CAlbumApp::Instance() {
    static CAlbumApp app;
    return app;
}

void CAlbumApp::OpenSettings(const QString& programName) {
    // A new store replaces any earlier one, and the folder and scale fields go back to their
    // start-up values.
    settings_ = std::make_unique<SettingsStore>(programName);
    workFolder.clear();
    subFolder.clear();
    scaleX = scaleY = 1.0f;
}

SettingsStore& CAlbumApp::Settings() {
    if (!settings_)
        OpenSettings(QStringLiteral("MarovinBoard"));
    return *settings_;
}

std::optional<QString> CAlbumApp::Startup(const QString& executablePath) {
    const QFileInfo exe(executablePath);
    moduleTitle = exe.completeBaseName();
    // absolutePath gives the folder without a trailing separator, in native form here.
    moduleFolder = QDir::toNativeSeparators(exe.absolutePath());

    workFolder = QDir::toNativeSeparators(
        GetSettingText(Keys::Option, Keys::Path, DefaultWorkFolder()));
    subFolder = GetSettingText(Keys::Option, Keys::Sub);
    if (!EnsureFolder(workFolder))
        return QStringLiteral("\"%1\" 폴더를 생성할 수 없습니다.").arg(workFolder);
    return std::nullopt;
}

void CAlbumApp::MeasureDisplay() {
    const auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // qobject_cast gives null for a plain QCoreApplication, so a run without a GUI keeps the scale
    // it already has.
    const QScreen* screen = gui ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return;
    // 96 dpi counts as scale 1.0; for example, 144 dpi gives 1.5.
    scaleX = float(screen->logicalDotsPerInchX() / 96.0);
    scaleY = float(screen->logicalDotsPerInchY() / 96.0);
}

QString CAlbumApp::GetSettingText(const QString& section, const QString& key,
                                  const QString& defaultValue) const {
    // Reads never open the store, unlike writes, so a read before OpenSettings or any write always
    // gives the default.
    return settings_ ? settings_->GetSettingText(section, key, defaultValue) : defaultValue;
}

int CAlbumApp::GetSettingInt(const QString& section, const QString& key, int defaultValue) const {
    return settings_ ? settings_->GetSettingInt(section, key, defaultValue) : defaultValue;
}

void CAlbumApp::WriteSettingText(const QString& section, const QString& key,
                                 const QString& value) {
    Settings().WriteSettingText(section, key, value);
}

void CAlbumApp::WriteSettingInt(const QString& section, const QString& key, int value) {
    Settings().WriteSettingInt(section, key, value);
}

QString CAlbumApp::GetProtectedSettingText(const QString& section, const QString& key) const {
    return settings_ ? settings_->GetProtectedSettingText(section, key) : QString();
}

bool CAlbumApp::WriteProtectedSettingText(const QString& section, const QString& key,
                                          const QString& value) {
    return Settings().WriteProtectedSettingText(section, key, value);
}
