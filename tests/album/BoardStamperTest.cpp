/*
 * Tests BoardStamper::SaveBoardPhotos end to end. PhotoMaker writes JPEGs into the sandbox's "in"
 * folder, and each run stamps them with the default board and saves them under the work folder, in
 * a subfolder taken from board key 1 and with names prefixed by key 3. A ScriptedPrompter answers
 * overwrite questions and records the questions and messages, while a RecordingListener captures
 * what the picture browser would be told. The information table's saveFiles and saveDirectory
 * values and the file and directory rows are checked after each run. Both the fixture's board
 * definition and settings written through CAlbumApp persist across runs within a test.
 */
#include "album/BoardStamper.h"
#include "AlbumDBFixture.h"
#include "album/StampListener.h"
#include "app/AlbumApp.h"
#include "app/DefaultBoardContents.h"
#include "app/SettingsKeys.h"
#include "board/BoardText.h"
#include "support/PhotoMaker.h"
#include "support/ScriptedPrompter.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Records what the picture browser would be told.
struct RecordingListener : StampListener {
    // Ignores the two time arguments; records the full path and byte size of each newly saved
    // file.
    void OnFileSaved(const QString& folder, const QString& name, std::int64_t, std::int64_t,
                     std::uint64_t size) override {
        saved << folder + u'/' + name;
        sizes << size;
    }
    // Replaces the list with the names in the map's iteration order. showCalls lets a test tell an
    // empty batch from no call at all.
    void ShowFolder(const QString& folder, const FileMap& files) override {
        shownFolder = folder;
        shown.clear();
        for (const auto& [name, stamp] : files)
            shown << name;
        ++showCalls;
    }
    QStringList saved;
    QList<std::uint64_t> sizes;
    QString shownFolder;
    QStringList shown;
    int showCalls = 0;
};

// The default board is two columns: labels at even keys, values at odd ones. The folder name
// comes from key 1, the prefix from key 3.
class BoardStamperTest : public AlbumDBFixture {
protected:
    void SetUp() override {
        AlbumDBFixture::SetUp();
        ASSERT_TRUE(LoadDefinition(definition, DefaultBoardContents(), true, true));
        // Caps the saved image's longer side at 2048 pixels, as the first test's cases show.
        definition.saveWidth = 2048;
        SetFolderText(QStringLiteral("현장"));
        SetPrefixText(QStringLiteral("P"));
        ASSERT_TRUE(CAlbumApp::Instance().folderIndex.Reload(nullptr));
        Quick();
    }

    void SetFolderText(const QString& text) { definition.ItemAtKey(1)->text = text; }
    void SetPrefixText(const QString& text) { definition.ItemAtKey(3)->text = text; }
    static void Setting(const QString& key, int value) {
        CAlbumApp::Instance().WriteSettingInt(Keys::SetupBoard, key, value);
    }

    QString Photo(const QString& name, int width, int height, int orientation = 0,
                  QColor color = QColor(90, 140, 200)) {
        // Writes a JPEG with the given EXIF orientation tag and colour under in/ and returns its
        // path.
        const QString path = sandbox->Path(QStringLiteral("in/") + name);
        EXPECT_TRUE(PhotoMaker::WriteJpeg(path, width, height, color, orientation));
        return path;
    }

    StampRun Run(const QStringList& paths) {
        // A fresh stamper each run, but the prompter and listener are fixture members, so scripted
        // answers and recorded calls carry over between runs.
        BoardStamper stamper(prompter, &listener);
        return stamper.SaveBoardPhotos(paths, definition);
    }

    std::string Info(const char* name) {
        // Reads a value such as "saveFiles" or "saveDirectory" from the information table.
        return One("select text from information where name=?", {TextValue(std::string(name))});
    }

    // Every file below the sandbox but outside the work folder and the photos' own folder.
    QStringList FilesOutsideWork() {
        QStringList found;
        // Hidden files count too, and the configuration home is excluded below along with the work
        // and input folders.
        QDirIterator it(sandbox->Root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(work + u'/') && !path.startsWith(sandbox->Root() + "/in/") &&
                !path.startsWith(sandbox->ConfigHome()))
                found << path;
        }
        return found;
    }

    BoardDefinition definition;
    ScriptedPrompter prompter;
    RecordingListener listener;
};

QSize SizeOf(const QString& path) {
    QImageReader reader(path);
    // Turned off so the stored pixel dimensions are reported rather than ones rotated by an
    // orientation tag, which shows the saved pixels themselves were turned.
    reader.setAutoTransform(false);
    return reader.size();
}

bool IsNearWhite(QRgb pixel) {
    // A threshold of 230 per channel tolerates JPEG noise on the white board ground.
    return qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
}

} // namespace

TEST_F(BoardStamperTest, PhotosAreShrunkToTheSaveWidthTurnedUprightAndStamped) {
    const struct {
        QString name;
        int width, height, orientation;
        QSize saved;
    } cases[] = {
        {QStringLiteral("landscape.jpg"), 4000, 3000, 0, QSize(2048, 1536)},
        {QStringLiteral("portrait.jpg"), 3000, 4000, 0, QSize(1536, 2048)},
        {QStringLiteral("small.jpg"), 800, 600, 0, QSize(800, 600)},
        {QStringLiteral("turned.jpg"), 600, 400, 6, QSize(400, 600)},
    };
    QStringList paths;
    for (const auto& c : cases)
        paths << Photo(c.name, c.width, c.height, c.orientation);
    const StampRun run = Run(paths);
    ASSERT_TRUE(run.AllSaved());
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.shown.join('|').toStdString();
    EXPECT_EQ(run.saveFolder, work + "/현장");

    for (const auto& c : cases) {
        const QString saved = work + "/현장/P" + c.name;
        EXPECT_EQ(SizeOf(saved), c.saved) << c.name.toStdString();
        QFile file(saved);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // No orientation tag or other EXIF of the source survives: the pixels are upright.
        EXPECT_FALSE(bytes.contains(QByteArray("Exif\0\0", 6))) << c.name.toStdString();
        const QImage image(saved);
        // The board sits in the lower left corner on a white ground.
        int white = 0;
        // Samples every fourth pixel across the left quarter, on a row height/50 above the bottom;
        // more than five near-white samples show the board.
        for (int x = 0; x < image.width() / 4; x += 4)
            white += IsNearWhite(image.pixel(x, image.height() - 1 - image.height() / 50));
        EXPECT_GT(white, 5) << c.name.toStdString();
    }
    // The turned photo's stored top-left mark is now at the top right.
    const QImage turned(work + "/현장/Pturned.jpg");
    // Orientation 6 turns the picture a quarter clockwise, so the stored top-left corner ends up
    // at the top right.
    const QRgb corner = turned.pixel(turned.width() - 3, 2);
    EXPECT_GT(qRed(corner), 200);
    EXPECT_LT(qBlue(corner), 80);

    EXPECT_EQ(listener.saved.size(), 4);
    EXPECT_EQ(listener.shownFolder, work + "/현장");
    EXPECT_EQ(listener.shown,
              (QStringList{"Plandscape.jpg", "Pportrait.jpg", "Psmall.jpg", "Pturned.jpg"}));
    // The saved names are joined with ';' in the order they were saved.
    EXPECT_EQ(Info("saveFiles"), "Plandscape.jpg;Pportrait.jpg;Psmall.jpg;Pturned.jpg");
    EXPECT_EQ(Info("saveDirectory"), "현장");
}

TEST_F(BoardStamperTest, SaveFolderFollowsTheFolderTextAndTheSettings) {
    const QString today = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    const struct {
        QString itemText;
        int fix;
        QString fixed;
        QString folder;     // relative to the work folder
        std::string stored; // "saveDirectory"
    } cases[] = {
        {QStringLiteral("  "), 0, {}, {}, ""},
        {QString(), 0, {}, today, today.toStdString()},
        {QStringLiteral("공사 현장"), 0, {}, QStringLiteral("공사현장"), "공사현장"},
        {QString(40, u'가'), 0, {}, QString(36, u'가'), QString(36, u'가').toStdString()},
        {QStringLiteral("A\\B"), 0, {}, QStringLiteral("A/B"), "A\\B"},
        {QStringLiteral("../x"), 0, {}, QStringLiteral("..x"), "..x"},
        {QStringLiteral("ignored"), 1, QStringLiteral("고정 폴더"), QStringLiteral("고정폴더"),
         "고정폴더"},
    };
    const QString photo = Photo(QStringLiteral("p.jpg"), 64, 48);
    for (const auto& c : cases) {
        SetFolderText(c.itemText);
        Setting(Keys::BFixFolder, c.fix);
        // Written on every pass so that the fixed-folder text of one case cannot leak into the
        // next.
        CAlbumApp::Instance().WriteSettingText(Keys::SetupBoard, Keys::StrFixFolder, c.fixed);
        const StampRun run = Run({photo});
        const QString folder = c.folder.isEmpty() ? work : work + u'/' + c.folder;
        EXPECT_TRUE(run.AllSaved()) << c.itemText.toStdString();
        EXPECT_EQ(run.saveFolder, folder);
        EXPECT_TRUE(QFileInfo::exists(folder + "/Pp.jpg")) << c.itemText.toStdString();
        EXPECT_EQ(Info("saveDirectory"), c.stored) << c.itemText.toStdString();
        // The directory row's path is the stored folder with a leading backslash, for example
        // "\공사현장", and it is empty for the work folder itself.
        EXPECT_EQ(One("select count(*) from file join directory on file.dir=directory.rowid "
                      "where name='Pp.jpg' and path=?",
                      {TextValue(c.stored.empty() ? std::string() : "\\" + c.stored)}),
                  "1")
            << c.itemText.toStdString();
    }
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.shown.join('|').toStdString();
}

TEST_F(BoardStamperTest, NamesKeepOrGetThePrefix) {
    // The space is removed, giving the prefix "A동". A name that already starts with it is kept,
    // and any other name gets it prepended.
    SetPrefixText(QStringLiteral("A 동"));
    const StampRun run = Run(
        {Photo(QStringLiteral("A동_001.jpg"), 64, 48), Photo(QStringLiteral("001.jpg"), 64, 48)});
    ASSERT_TRUE(run.AllSaved());
    EXPECT_EQ(run.savedNames, (QStringList{"A동_001.jpg", "A동001.jpg"}));
    EXPECT_TRUE(QFileInfo::exists(work + "/현장/A동_001.jpg"));
    EXPECT_TRUE(QFileInfo::exists(work + "/현장/A동001.jpg"));
}

TEST_F(BoardStamperTest, TextsThatLeadOutsideTheWorkFolderWriteNothing) {
    const QString photo = Photo(QStringLiteral("p.jpg"), 64, 48);
    // This sets saveDirectory to 현장, which every refused case below must leave in place.
    Run({photo}); // a good run first, so the stored values have something to keep
    prompter.shown.clear();
    const struct {
        QString folderText, prefixText, refusedName;
    } cases[] = {
        {QStringLiteral(".."), QStringLiteral("P"), QStringLiteral("Pp.jpg")},
        {QStringLiteral("..\\..\\x"), QStringLiteral("P"), QStringLiteral("Pp.jpg")},
        {QStringLiteral("A\\..\\..\\..\\y"), QStringLiteral("P"), QStringLiteral("Pp.jpg")},
        {QStringLiteral("현장"), QStringLiteral("..\\..\\z"), QStringLiteral("..\\..\\zp.jpg")},
    };
    for (const auto& c : cases) {
        SetFolderText(c.folderText);
        SetPrefixText(c.prefixText);
        prompter.messages.clear();
        const StampRun run = Run({photo});
        ASSERT_EQ(run.photos.size(), 1u);
        EXPECT_EQ(run.photos[0].outcome, StampedPhoto::Failed);
        EXPECT_EQ(prompter.messages,
                  QStringList{QStringLiteral("파일(%1) 쓰기에 실패했습니다!").arg(c.refusedName)});
        EXPECT_EQ(Info("saveFiles"), "");
        EXPECT_EQ(Info("saveDirectory"), "현장") << c.folderText.toStdString();
    }
    // No refused case may have created a folder or file anywhere else in the sandbox.
    EXPECT_TRUE(FilesOutsideWork().isEmpty()) << FilesOutsideWork().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(sandbox->Root() + "/x"));
    EXPECT_EQ(QDir(work + "/현장").entryList(QDir::Files), QStringList{"Pp.jpg"});
}

TEST_F(BoardStamperTest, OverwriteAsksAndYesUpdatesTheRowWithoutAnnouncingANewFile) {
    const QString photo = Photo(QStringLiteral("p.jpg"), 320, 240);
    Run({photo});
    ASSERT_EQ(listener.saved.size(), 1);
    const QString target = work + "/현장/Pp.jpg";
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    // A thumbnail is stored so the later overwrite can be seen to clear it.
    ASSERT_TRUE(db().UpdateThumbNail(target, QByteArray("thumb")));

    // No: the old file stays, nothing is saved, the browser shows an empty batch.
    Photo(QStringLiteral("p.jpg"), 200, 100, 0, Qt::darkGreen);
    prompter.answers = {false};
    StampRun run = Run({photo});
    EXPECT_EQ(prompter.questions,
              QStringList{QStringLiteral("기존 파일(Pp.jpg)이 있습니다.\r\n덮어 쓰시겠습니까?")});
    EXPECT_EQ(run.photos[0].outcome, StampedPhoto::Kept);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    file.close();
    EXPECT_EQ(Info("saveFiles"), "");
    // The refused run still calls ShowFolder, a second time, with no names.
    EXPECT_EQ(listener.showCalls, 2);
    EXPECT_TRUE(listener.shown.isEmpty());

    // Yes: replaced, its row updated and its thumbnail cleared, no new-file call.
    prompter.answers = {true};
    run = Run({photo});
    ASSERT_TRUE(run.AllSaved());
    EXPECT_EQ(SizeOf(target), QSize(200, 100));
    // Still one: an overwrite updates the existing row and its thumbnail but does not go through
    // OnFileSaved.
    EXPECT_EQ(listener.saved.size(), 1);
    EXPECT_EQ(One("select size from file where name='Pp.jpg'"),
              std::to_string(QFileInfo(target).size()));
    EXPECT_EQ(One("select thumbNail is null from file where name='Pp.jpg'"), "1");
    EXPECT_EQ(Count("file"), 1);
    EXPECT_EQ(Info("saveFiles"), "Pp.jpg");
    EXPECT_EQ(listener.shown, QStringList{"Pp.jpg"});
}

TEST_F(BoardStamperTest, TextHistoryRecordsStringItemsUnderTheirRowLabels) {
    // Limits the history to one text per label, which the second run below depends on.
    Setting(Keys::StringCount, 1);
    const QString photo = Photo(QStringLiteral("p.jpg"), 64, 48);
    Run({photo});
    QStringList labels;
    db().GetTextLabels(labels);
    labels.sort();
    QStringList expected{"공사명", "공   종", "위   치", "내   용", "일   자"};
    expected.sort();
    EXPECT_EQ(labels, expected);
    // The date row's value is no string item; its label is recorded under itself only.
    QStringList texts;
    db().GetTexts(QStringLiteral("일   자"), texts);
    EXPECT_EQ(texts, QStringList{"일   자"});
    db().GetTexts(QStringLiteral("위   치"), texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("대한민국")));

    // A second run with a new text keeps only "stringCount" texts under the label.
    definition.ItemAtKey(5)->text = QStringLiteral("서울");
    Run({photo});
    db().GetTexts(QStringLiteral("위   치"), texts);
    EXPECT_EQ(texts, QStringList{"서울"});
}

TEST_F(BoardStamperTest, UndecodablePhotosAreSkippedSilentlyAndTheRunGoesOn) {
    QByteArray truncated = PhotoMaker::JpegBytes(320, 240);
    // Cuts away the second half of a valid JPEG.
    truncated.chop(truncated.size() / 2);
    // A small photo whose frame header claims 65000 x 65000 pixels.
    QByteArray bomb = PhotoMaker::JpegBytes(64, 48);
    const qsizetype frame = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // Five bytes past the start of the FF C0 frame marker come the marker's second byte, the
    // two-byte length and the precision byte, so the next four bytes are the height and then the
    // width.
    bomb.replace(frame + 5, 4, QByteArray("\xFD\xE8\xFD\xE8", 4));
    const QStringList paths{
        sandbox->WriteFile("in/text.jpg", "not a photo at all"),
        sandbox->WriteFile("in/empty.jpg", QByteArray()),
        sandbox->WriteFile("in/cut.jpg", truncated),
        sandbox->Path("in/missing.jpg"),
        sandbox->WriteFile("in/bomb.jpg", bomb),
        Photo(QStringLiteral("good.jpg"), 64, 48),
    };
    const StampRun run = Run(paths);
    ASSERT_EQ(run.photos.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run.photos[i].outcome, StampedPhoto::Undecodable) << i;
    EXPECT_EQ(run.photos[5].outcome, StampedPhoto::Saved);
    EXPECT_TRUE(prompter.shown.isEmpty()) << prompter.shown.join('|').toStdString();
    EXPECT_EQ(Info("saveFiles"), "Pgood.jpg");
    EXPECT_EQ(QDir(work + "/현장").entryList(QDir::Files), QStringList{"Pgood.jpg"});
}

TEST_F(BoardStamperTest, OddItemKeysInTheSettingsGiveEmptyTexts) {
    const QString photo = Photo(QStringLiteral("p.jpg"), 64, 48);
    const QString today = work + u'/' + QDate::currentDate().toString(QStringLiteral("yyMMdd"));
    // Negative, past the last item, and far out of range: no item, so empty texts.
    for (int key : {-7, 10, 2000000000}) {
        Setting(Keys::IndexFolder, key);
        Setting(Keys::IndexFile, key);
        const StampRun run = Run({photo});
        EXPECT_TRUE(run.AllSaved()) << key;
        EXPECT_EQ(run.saveFolder, today) << key;
        EXPECT_TRUE(QFileInfo::exists(today + "/p.jpg")) << key;
        // The next key writes p.jpg into the same folder again, so the overwrite question must be
        // answered yes.
        prompter.answers = {true};
    }
}

TEST_F(BoardStamperTest, AFolderThatCannotBeMadeIsReportedAndEachSaveFails) {
    // A plain file named F blocks creating the folder F\sub, so the folder error is shown first
    // and then the write error.
    sandbox->WriteFile("work/F", "a file where the folder should go");
    SetFolderText(QStringLiteral("F\\sub"));
    const StampRun run = Run({Photo(QStringLiteral("p.jpg"), 64, 48)});
    EXPECT_EQ(prompter.messages,
              (QStringList{QStringLiteral("폴더 생성 실패!\r\n(%1)").arg(work + "/F/sub"),
                           QStringLiteral("파일(Pp.jpg) 쓰기에 실패했습니다!")}));
    EXPECT_EQ(run.photos[0].outcome, StampedPhoto::Failed);
    EXPECT_EQ(Info("saveFiles"), "");
}

TEST_F(BoardStamperTest, DecodingAheadKeepsTheOrderOfQuestionsAndResults) {
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << Photo(QStringLiteral("%1.jpg").arg(i), 96 + i * 16, 64);
    paths.insert(2, sandbox->WriteFile("in/bad.jpg", "junk"));

    for (bool ahead : {false, true}) {
        // Each mode starts with an empty output folder, with only P1.jpg and P3.jpg pre-saved.
        QDir(work + "/현장").removeRecursively();
        Run({paths[1], paths[4]}); // 1.jpg and 3.jpg exist already
        prompter.questions.clear();
        // Yes for P1.jpg and no for P3.jpg, in the order the questions must be asked.
        prompter.answers = {true, false};
        BoardStamper stamper(prompter, &listener);
        stamper.SetDecodeAhead(ahead);
        QStringList order;
        stamper.photoHook = [&](const StampedPhoto& photo) {
            order << QFileInfo(photo.source).fileName() + u':' + QString::number(photo.outcome);
        };
        const StampRun run = stamper.SaveBoardPhotos(paths, definition);
        // The numbers follow the outcomes checked elsewhere: 0 for saved, 1 for bad.jpg, which is
        // undecodable, and 2 for 3.jpg, which is kept. Decoding ahead must not change this order.
        EXPECT_EQ(order, (QStringList{"0.jpg:0", "1.jpg:0", "bad.jpg:1", "2.jpg:0", "3.jpg:2",
                                      "4.jpg:0", "5.jpg:0"}))
            << ahead;
        EXPECT_EQ(
            prompter.questions,
            (QStringList{QStringLiteral("기존 파일(P1.jpg)이 있습니다.\r\n덮어 쓰시겠습니까?"),
                         QStringLiteral("기존 파일(P3.jpg)이 있습니다.\r\n덮어 쓰시겠습니까?")}))
            << ahead;
        EXPECT_EQ(run.savedNames, (QStringList{"P0.jpg", "P1.jpg", "P2.jpg", "P4.jpg", "P5.jpg"}))
            << ahead;
        // 5.jpg is 96 + 5 × 16 = 176 pixels wide, which is under the cap, so it is saved at 176 x
        // 64 in both modes.
        EXPECT_EQ(SizeOf(work + "/현장/P5.jpg"), QSize(176, 64)) << ahead;
    }
}
