#pragma once

#include "app/platform/Prompter.h"

// The command line's prompter: messages go to standard error, questions are answered by a
// fixed policy (the command line never waits for a person), choosers return nothing.
class ConsolePrompter final : public Prompter {
public:
    explicit ConsolePrompter(bool answerYes = false) : answerYes_(answerYes) {}

    void ShowMessage(const QString& text) override;
    bool AskYesNo(const QString& text) override;
    QString ChooseFolder(const QString&, const QString&) override { return {}; }
    QStringList ChooseFiles(const QString&, const QString&, const QString&) override { return {}; }

private:
    bool answerYes_;
};
