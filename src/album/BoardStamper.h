#pragma once

#include "board/BoardDefinition.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class Prompter;
class StampListener;

// What became of one photo of a stamping run.
struct StampedPhoto {
    enum Outcome {
        Saved,       // written to target
        Undecodable, // not a decodable photo; skipped without a message
        Kept,        // target exists and the question to overwrite it was answered No
        Failed,      // refused or not written; the write-failure message was shown
    };
    QString source; // the photo's path
    QString target; // the file written or meant; empty when no name could be made
    Outcome outcome = Failed;
    QString reason; // for Failed: why, in plain words
};

// The result of SaveBoardPhotos.
struct StampRun {
    QString saveFolder;               // empty when the folder text leads outside the work folder
    std::vector<StampedPhoto> photos; // one per photo, in list order
    QStringList savedNames;
    bool AllSaved() const;
};

// Stamps photos with the board and saves them into the save folder below the work folder:
// the engine behind dropping photos on the work window and `MarovinBoard stamp`. Reads the
// naming settings afresh on every run, records the board's typed texts in the text history,
// writes each photo shrunk to the save width with the board drawn on it, and records the file
// in the album database and the folder index. Questions and messages go through the prompter;
// saved files and the batch to show go to the listener. User-interface thread only.
class BoardStamper {
public:
    explicit BoardStamper(Prompter& prompter, StampListener* listener = nullptr);

    // Called after each photo, in list order (the command line prints from it).
    std::function<void(const StampedPhoto&)> photoHook;
    // Decode the next photos on other threads while the current one is drawn and written
    // (on by default; questions and results keep their order either way).
    void SetDecodeAhead(bool on) { decodeAhead_ = on; }

    // Stamps and saves the photos, in list order, with the board of the definition.
    StampRun SaveBoardPhotos(const QStringList& paths, const BoardDefinition& definition);

    // Writes the stamped bitmap as folder/name, asking first when the file exists; records it
    // in the album database and the folder index, and tells the listener when the file is new.
    // True when the file was written.
    bool SaveBoardImage(const QString& folder, const QString& name, const QImage& image);

private:
    StampedPhoto::Outcome Save(const QString& folder, const QString& name, const QImage& image,
                               QString& reason);
    void RecordTexts(const BoardDefinition& definition, int stringCount);
    void ShowBatch(const QString& folder, const QStringList& names);
    void ShowWriteFailure(const QString& name);

    Prompter& prompter_;
    StampListener* listener_;
    bool decodeAhead_ = true;
};
