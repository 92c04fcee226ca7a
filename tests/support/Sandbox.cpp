/*
 * Gives each test a temporary folder tree. The constructor creates the home, config and work
 * folders, points HOME and XDG_CONFIG_HOME at them, opens fresh settings and sets the
 * application's work folder. The destructor puts the old variables back.
 */
#include "support/Sandbox.h"

#include "app/AlbumApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

Sandbox::Sandbox() : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    QDir().mkpath(Home());
    QDir().mkpath(ConfigHome());
    QDir().mkpath(WorkFolder());
    qputenv("HOME", Home().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", ConfigHome().toLocal8Bit());
    CAlbumApp& app = CAlbumApp::Instance();
    app.OpenSettings(QStringLiteral("MarovinBoard"));
    app.workFolder = WorkFolder();
}

Sandbox::~Sandbox() {
    qputenv("HOME", oldHome_);
    // A null value means the variable was unset before, so it is removed rather than set to empty.
    if (oldConfig_.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig_);
}

QString Sandbox::Path(const QString& relative) const {
    const QString path = dir_.path() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString Sandbox::WriteFile(const QString& relative, const QByteArray& bytes) const {
    const QString path = Path(relative);
    QFile file(path);
    // If the file cannot be opened, nothing is written, but the path is still returned.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}
