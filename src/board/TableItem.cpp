/*
 * Builds items and resets them to a kind's defaults; a reset date item takes its text from
 * FormatToday.
 */
#include "board/TableItem.h"

#include <QDate>

ItemRef MakeItem(int kind, const QString& text, int rowspan, int colspan, int flags,
                 const QStringList& params) {
    auto item = std::make_shared<TableItem>();
    item->kind = kind;
    item->text = text;
    item->rowspan = rowspan;
    item->colspan = colspan;
    item->flags = flags;
    item->params = params;
    return item;
}

QString FormatToday(const QString& format) {
    // The original turns the letters into strftime directives and formats the result; doing the
    // replacement directly gives the same text without interpreting any "%" the user typed.
    const QDate today = QDate::currentDate();
    QString text = format;
    // The replacements run in order over the whole text and insert only digits, so an earlier
    // value cannot form a later pattern. Day 5 becomes "05".
    text.replace(QStringLiteral("yyyy"), QStringLiteral("%1").arg(today.year(), 4, 10, QChar('0')));
    text.replace(QStringLiteral("MM"), QStringLiteral("%1").arg(today.month(), 2, 10, QChar('0')));
    text.replace(QStringLiteral("dd"), QStringLiteral("%1").arg(today.day(), 2, 10, QChar('0')));
    return text;
}

void ResetItemToKind(int kind, TableItem& item) {
    item.kind = kind;
    switch (kind) {
    case KindDate:
        // The same format is kept as the first parameter and used for today's text.
        item.params = {QStringLiteral("yyyy.MM.dd"), QStringLiteral("N")};
        item.text = FormatToday(QStringLiteral("yyyy.MM.dd"));
        break;
    case KindImage:
        item.params = {QStringLiteral("1x1")};
        item.text = QStringLiteral("@default");
        break;
    case KindGps:
        item.params = {QStringLiteral("WGS84")};
        item.text.clear();
        break;
    case KindFormula:
        // An empty expression and four decimals; FormatFormula reads the second parameter as the
        // decimal count.
        item.params = {QString(), QStringLiteral("4")};
        item.text.clear();
        break;
    case KindNumber:
        item.params.clear();
        item.text = QStringLiteral("0");
        break;
    // Any other kind value also lands here, with kind already set.
    default: // string: text unchanged
        item.params.clear();
        break;
    }
}
