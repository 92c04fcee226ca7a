/*
 * Runs the start-up shared by the windows and the command line. It opens the settings named after
 * the executable's base name, runs the application start-up, and measures the display. A start-up
 * failure is shown through the prompter and stops early. Closing the database happens under its
 * lock.
 */
#include "main/Startup.h"

#include "album/AlbumDB.h"
#include "app/AlbumApp.h"
#include "app/platform/Prompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <mutex>

bool StartApplication(Prompter& prompter) {
    CAlbumApp& app = CAlbumApp::Instance();
    const QString executable = QCoreApplication::applicationFilePath();
    app.OpenSettings(QFileInfo(executable).completeBaseName());
    if (const auto failure = app.Startup(executable)) {
        prompter.ShowMessage(*failure);
        return false;
    }
    app.MeasureDisplay();
    return true;
}

void ExitApplication() {
    CAlbumDB& db = CAlbumDB::Instance();
    std::lock_guard guard(db.Lock());
    db.CloseDatabase();
}
