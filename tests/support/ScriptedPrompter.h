#pragma once

#include "app/platform/Prompter.h"

#include <QList>
#include <QStringList>

// A prompter for tests: answers questions from a script (then with a default) and records
// every text it was shown, in order.
class ScriptedPrompter final : public Prompter {
public:
    void ShowMessage(const QString& text) override { messages << text; shown << text; }
    bool AskYesNo(const QString& text) override {
        questions << text;
        shown << text;
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    QString ChooseFolder(const QString& title, const QString&) override {
        shown << title;
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    QStringList ChooseFiles(const QString& title, const QString&, const QString&) override {
        shown << title;
        return files.isEmpty() ? QStringList() : files.takeFirst();
    }

    QList<bool> answers;        // answers to the next questions, in order
    bool defaultAnswer = false; // once the script has run out
    QStringList folders;        // results of the next folder choices
    QList<QStringList> files;   // results of the next file choices

    QStringList messages;  // texts shown with OK
    QStringList questions; // texts asked
    QStringList shown;     // everything, in order
};
