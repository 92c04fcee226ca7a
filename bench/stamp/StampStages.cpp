// Where the time of a stamp goes: decode and fit, board drawing and JPEG writing of each photo
// timed apart, then whole runs of the stamping engine with and without decoding ahead.
//   stamp_bench_stages FOLDER [SAVE_WIDTH]
// Writes into a temporary work folder; settings and the album database stay in it too.
#include "album/AlbumDB.h"
#include "album/BoardStamper.h"
#include "album/DrawBoardOnImage.h"
#include "album/ImageRoutines.h"
#include "app/AlbumApp.h"
#include "app/DefaultBoardContents.h"
#include "app/platform/Prompter.h"
#include "board/BoardText.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Answers Yes to every question, so repeated runs replace their files.
class YesPrompter final : public Prompter {
public:
    // Messages go to stderr, so stdout holds only the timing lines.
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    // Any question is answered Yes, so replacing existing files never blocks a run. The folder and
    // file choosers return empty, so no dialog is needed.
    bool AskYesNo(const QString&) override { return true; }
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QStringList ChooseFiles(const QString&, const QString&, const QString&) override { return {}; }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: stamp_bench_stages FOLDER [SAVE_WIDTH]\n");
        return 2;
    }
    QTemporaryDir temp;
    // The configuration folder is pointed into the temporary folder before OpenSettings, so the
    // settings file is made there and not in the user's own settings.
    qputenv("XDG_CONFIG_HOME", temp.filePath("config").toLocal8Bit());
    CAlbumApp& album = CAlbumApp::Instance();
    album.OpenSettings(QStringLiteral("stamp_bench"));
    album.workFolder = temp.filePath("work");
    QDir().mkpath(album.workFolder);
    // The database is opened in the work folder, and the stamping engine below uses it.
    CAlbumDB::Instance().OpenDatabase(album.workFolder);

    QStringList photos;
    const QDir folder(args[1]);
    for (const QString& name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
        photos << folder.filePath(name);
    // With no .jpg files the program stops silently, which also keeps the per-photo divisions from
    // dividing by zero.
    if (photos.isEmpty())
        return 1;
    BoardDefinition definition;
    LoadDefinition(definition, DefaultBoardContents(), true, true);
    // SAVE_WIDTH defaults to 2048; text that is not a number gives toInt 0.
    definition.saveWidth = args.size() > 2 ? args[2].toInt() : 2048;

    double decode = 0, draw = 0, write = 0;
    QElapsedTimer timer;
    for (const QString& photo : photos) {
        // The timer restarts before each stage, so every stage is measured on its own and summed
        // in nanoseconds.
        timer.start();
        QImage image = LoadBoardSource(photo, definition.saveWidth);
        decode += double(timer.nsecsElapsed());
        timer.start();
        DrawBoardOnImage(image, definition);
        draw += double(timer.nsecsElapsed());
        timer.start();
        // Every photo is written to the same stage.jpg, replacing the last one, so only one file's
        // worth of disk space is used.
        WriteJpegFile(image, temp.filePath("stage.jpg"));
        write += double(timer.nsecsElapsed());
    }
    // Dividing nanoseconds by photos × 1e6 gives milliseconds per photo: 1.2e9 ns over 20 photos
    // is 1.2e9 / 2e7 = 60 ms.
    const double n = double(photos.size()) * 1e6;
    std::printf("decode and fit: %.1f ms per photo\n", decode / n);
    std::printf("board drawing: %.1f ms per photo\n", draw / n);
    std::printf("JPEG writing: %.1f ms per photo\n", write / n);

    YesPrompter prompter;
    // Each mode gets a new stamper, so decoding ahead is the only setting that differs between the
    // two runs.
    for (bool ahead : {false, true}) {
        BoardStamper stamper(prompter);
        stamper.SetDecodeAhead(ahead);
        timer.start();
        // The time covers the whole SaveBoardPhotos call, and the saved count shows whether every
        // photo made it.
        const StampRun run = stamper.SaveBoardPhotos(photos, definition);
        std::printf("stamping engine, %s: %.1f ms per photo (%d saved)\n",
                    ahead ? "decoding ahead" : "one photo at a time",
                    double(timer.nsecsElapsed()) / n, int(run.savedNames.size()));
    }
    CAlbumDB::Instance().CloseDatabase();
    return 0;
}
