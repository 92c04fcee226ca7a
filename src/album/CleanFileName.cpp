#include "album/CleanFileName.h"

#include <QRegularExpression>

QString CleanFileName(const QString& text) {
    // White space in the Unicode sense, as typed texts may hold the ideographic or the
    // no-break space as well as ASCII blanks.
    static const QRegularExpression pattern(QStringLiteral("\\s+|[<>:\"/\\|?*]"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QString cleaned = text;
    cleaned.remove(pattern);
    return cleaned;
}

QString CutFileName(const QString& text, int maxLength) {
    if (maxLength < 0 || text.size() <= maxLength)
        return text;
    qsizetype length = maxLength;
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}
