#include "main/ConsolePrompter.h"

#include <cstdio>

namespace {
// Message texts use Windows line breaks; a terminal wants plain ones.
QByteArray ForTerminal(QString text) {
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toLocal8Bit();
}
} // namespace

void ConsolePrompter::ShowMessage(const QString& text) {
    std::fprintf(stderr, "%s\n", ForTerminal(text).constData());
}

bool ConsolePrompter::AskYesNo(const QString& text) {
    std::fprintf(stderr, "%s %s\n", ForTerminal(text).constData(), answerYes_ ? "-> yes" : "-> no");
    return answerYes_;
}
