#pragma once

#include <QString>
#include <QTemporaryDir>

// A private world for one test: a temporary folder holding HOME, XDG_CONFIG_HOME and a work
// folder. The application object is pointed at a fresh settings store inside it. The previous
// environment comes back when the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    QString Root() const { return dir_.path(); }
    QString Home() const { return dir_.path() + QStringLiteral("/home"); }
    QString ConfigHome() const { return dir_.path() + QStringLiteral("/config"); }
    // The work folder (created), also stored as CAlbumApp::workFolder.
    QString WorkFolder() const { return dir_.path() + QStringLiteral("/work"); }
    // A path inside the sandbox, its parent folders created.
    QString Path(const QString& relative) const;
    // Writes bytes to a file inside the sandbox and returns its path.
    QString WriteFile(const QString& relative, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldConfig_;
};
