#pragma once

#include <QString>
#include <QStringList>

// Every message box, question and file or folder choice that logic code needs goes through
// this interface, so the logic never touches widgets. The program shows real dialogs; the
// command line prints and answers; tests script the answers and record every text shown.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    // A folder chooser; empty when the user cancelled.
    virtual QString ChooseFolder(const QString& title, const QString& startFolder) = 0;
    // A multi-selection file chooser; empty when the user cancelled.
    virtual QStringList ChooseFiles(const QString& title, const QString& startFolder,
                                    const QString& filter) = 0;
};
