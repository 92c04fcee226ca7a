#pragma once

#include "board/BoardDefinition.h"

#include <QDate>
#include <QString>
#include <optional>

// Where stamped photos go and what they are called: the naming settings, the folder and prefix
// texts taken from the board, and the rules that turn them into a save folder below the work
// folder and a file name inside it. Board texts are typed by the user, so every path made from
// them is checked to stay inside the work folder.
struct StampNaming {
    int indexFolder = 1;    // item key whose text names the save folder
    int indexFile = 3;      // item key whose text prefixes the file names
    bool fixFolder = false; // use fixedFolder instead of the item text
    QString fixedFolder;
    int stringCount = 50; // texts kept per label in the text history

    // The five settings of section "setupBoard", read now.
    static StampNaming Read();
};

// The save folder and file-name prefix of a run, cleaned and cut to 36 characters.
struct StampTexts {
    QString folder; // relative to the work folder, "\" between nested folders; may be empty
    QString prefix;
};

// The folder text (the fixed name, or the folder item's text, or today's date as "yyMMdd" when
// that is empty) and the prefix text, each through CleanFileName and cut to 36 characters.
StampTexts MakeStampTexts(const BoardDefinition& definition, const StampNaming& naming,
                          const QDate& today);

// The save folder of a folder text: the work folder itself for an empty text, else the nested
// folder below it ("\" and "/" both separate; "." and ".." pieces are resolved). Nothing when
// the text leads outside the work folder. `stored` receives the relative form with "\".
std::optional<QString> SaveFolderPath(const QString& workFolder, const QString& folderText,
                                      QString* stored = nullptr);

// The saved name of a photo: the prefix put before the photo's own name unless the name
// already starts with it (case-sensitive). Nothing when the result would not be a plain name
// inside the save folder: a "/" in it, "." or "..", or a prefix holding a "\" to add.
std::optional<QString> StampedName(const QString& prefix, const QString& photoName);
