/*
 * Text helpers for the board's definition format. Splitting, integer parsing and number parsing
 * are tolerant, reading only what they recognise. LoadDefinition reads a "table(rows,columns)"
 * header and then records of three line-feed pieces: the cell position and flags, the text, and
 * the kind with "//"-separated parameters. Text in the three-line list form is first turned into
 * that table form by ListFormToTable. DefinitionText writes a layout back out in the same record
 * form.
 */
#include "board/BoardText.h"

#include <QByteArray>
#include <cstdlib>
#include <limits>

QStringList SplitText(QStringView text, QStringView separator, int maxPieces) {
    QStringList pieces;
    // Empty text gives no pieces, and an empty separator gives the whole text as one piece.
    if (text.isEmpty() || separator.isEmpty())
        return text.isEmpty() ? pieces : QStringList{text.toString()};
    qsizetype start = 0;
    while (true) {
        const qsizetype at = text.indexOf(separator, start);
        if (at < 0)
            break;
        pieces << text.mid(start, at - start).toString();
        start = at + separator.size();
        // The limit counts only pieces that end at a separator, and whatever follows them is
        // dropped. For example, "3,2,x" with a limit of 2 gives "3" and "2".
        if (maxPieces > 0 && pieces.size() >= maxPieces)
            return pieces;
    }
    // A trailing separator leaves no empty last piece, while a leading one gives an empty first
    // piece.
    if (start < text.size())
        pieces << text.mid(start).toString();
    return pieces;
}

int LeadingInt(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                     text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    // Digits stop being added once the value reaches INT_MAX + 1, so long long never overflows.
    // Negating exactly that value gives INT_MIN, and anything beyond is clamped. For example,
    // "-2147483648" gives INT_MIN and "99999999999" gives INT_MAX.
    constexpr long long limit = 1LL + std::numeric_limits<int>::max();
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        if (value < limit)
            value = value * 10 + (text[i].unicode() - u'0');
        ++i;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The standard text-to-number conversion in the C locale: white space, sign, decimal digits
// with "." and an exponent. Only the leading number is read; none gives 0.
double LeadingDouble(QStringView text, bool allowSpaceAndSign) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    QByteArray digits;
    if (allowSpaceAndSign) {
        while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' ||
                         text[i] == u'\r' || text[i] == u'\v' || text[i] == u'\f'))
            ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            digits += static_cast<char>(text[i++].unicode());
    }
    auto isDigit = [&](qsizetype k) { return k < n && text[k] >= u'0' && text[k] <= u'9'; };
    bool any = false;
    while (isDigit(i)) {
        digits += static_cast<char>(text[i++].unicode());
        any = true;
    }
    // A point counts only next to at least one digit, so "5." and ".5" are read but "." alone
    // gives 0.
    if (i < n && text[i] == u'.' && (any || isDigit(i + 1))) {
        digits += '.';
        ++i;
        while (isDigit(i)) {
            digits += static_cast<char>(text[i++].unicode());
            any = true;
        }
    }
    if (!any)
        return 0;
    // The exponent is added only when digits follow it, so "1e" and "2e+" read as 1 and 2.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype k = i + 1;
        QByteArray exponent = "e";
        if (k < n && (text[k] == u'+' || text[k] == u'-'))
            exponent += static_cast<char>(text[k++].unicode());
        if (isDigit(k)) {
            while (isDigit(k))
                exponent += static_cast<char>(text[k++].unicode());
            digits += exponent;
        }
    }
    return std::strtod(digits.constData(), nullptr);
}

namespace {

// Walks a text's pieces at line feeds by the splitting rule without making a list of them.
class LineReader {
public:
    explicit LineReader(QStringView text) : text_(text) {}
    // The next piece; false when there is none.
    bool Next(QStringView& line) {
        // Empty text yields no pieces, and a trailing line feed yields no empty final piece.
        // "a\n\nb" yields "a", "", "b".
        if (pos_ > text_.size() || (pos_ == text_.size()))
            return false;
        const qsizetype at = text_.indexOf(u'\n', pos_);
        if (at < 0) {
            line = text_.mid(pos_);
            // Moving past the end marks the final piece as used, so the next call returns false.
            pos_ = text_.size() + 1;
            return true; // the final piece, not empty here
        }
        line = text_.mid(pos_, at - pos_);
        pos_ = at + 1;
        return true;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// The list form turned into the table form; empty when it cannot be read.
QString ListFormToTable(const QString& text) {
    long long lines = 0;
    {
        LineReader reader(text);
        QStringView line;
        while (reader.Next(line))
            ++lines;
    }
    // Each three pieces (label, value, kind) become one two-column row, and a leftover one or two
    // pieces are ignored. For example, seven pieces give two rows.
    if (lines < 3)
        return {};
    const long long n = lines / 3;
    if (!BoardLimits::GridAllowed(n, 2))
        return {};
    QString table = QStringLiteral("table(%1,2)\n").arg(n);
    LineReader reader(text);
    for (long long i = 1; i <= n; ++i) {
        QStringView label, value, kind;
        reader.Next(label);
        reader.Next(value);
        reader.Next(kind);
        // The label cell has kind 0 and no flags field, so it gets the default flags. The value
        // cell takes the given kind line unchanged.
        table += QStringLiteral("%1,1,1,1\n").arg(i);
        table += label;
        table += QStringLiteral("\n0\n%1,2,1,1\n").arg(i);
        table += value;
        table += u'\n';
        table += kind;
        table += u'\n';
    }
    return table;
}

} // namespace

bool LoadDefinition(BoardDefinition& definition, const QString& sourceText, bool fillDates,
                    bool resetPosition) {
    QString text = sourceText;
    if (!text.startsWith(QStringLiteral("table("))) {
        text = ListFormToTable(text);
        if (text.isEmpty())
            return false;
    }
    if (text.size() < 6)
        return false;
    const qsizetype close = text.indexOf(u')', 6);
    if (close < 0)
        return false;
    // Only the first two comma pieces of the header are used.
    const QStringList header = SplitText(QStringView(text).mid(6, close - 6), u",", 2);
    if (header.size() < 2)
        return false; // mended: a header needs two numbers
    const int rows = LeadingInt(header[0]);
    const int columns = LeadingInt(header[1]);
    if (!BoardLimits::GridAllowed(rows, columns))
        return false; // mended: zero, negative or oversized grids are not loadable

    // The definition is changed only after the header has passed the grid check, so a false return
    // leaves it as it was.
    if (resetPosition) {
        definition.horizontalPosition = 0;
        definition.verticalPosition = 0;
    }
    definition.colorMode = 0;
    definition.rows = rows;
    definition.columns = columns;
    definition.items.clear();

    const qsizetype firstFeed = text.indexOf(u'\n');
    // Records start after the header's line. Reading stops at the first cell line with fewer than
    // four fields, or when a record lacks any of its three pieces.
    LineReader reader(firstFeed < 0 ? QStringView(text) : QStringView(text).mid(firstFeed + 1));
    QStringView cellLine, textLine, kindLine;
    while (reader.Next(cellLine) && reader.Next(textLine) && reader.Next(kindLine)) {
        const QStringList fields = SplitText(cellLine, u",", 5);
        if (fields.size() < 4)
            break;
        const long long row = LeadingInt(fields[0]);
        const long long column = LeadingInt(fields[1]);
        const long long rowspan = LeadingInt(fields[2]);
        const long long colspan = LeadingInt(fields[3]);
        // Without a fifth field the flags default to 3, and missing alignment bits are filled in
        // below.
        int flags = fields.size() > 4 ? LeadingInt(fields[4]) : 3;
        // Mended: a record that does not lie wholly inside the grid cannot be laid out.
        if (row < 1 || column < 1 || rowspan < 1 || colspan < 1 || row - 1 + rowspan > rows ||
            column - 1 + colspan > columns)
            continue;

        auto item = std::make_shared<TableItem>();
        item->text = textLine.toString();
        // The first piece is the kind and the rest, at most MaxItemParams of them, become the
        // parameters.
        QStringList pieces = SplitText(kindLine, u"//", MaxItemParams + 1);
        item->kind = pieces.isEmpty() ? 0 : LeadingInt(pieces.takeFirst());
        item->params = pieces;
        if ((flags & ItemFlags::AlignMask) == 0)
            flags += item->kind == KindImage ? ItemFlags::AlignCenter : ItemFlags::AlignLeft;
        item->rowspan = static_cast<int>(rowspan);
        item->colspan = static_cast<int>(colspan);
        item->flags = flags;
        // Date items without both parameters get a default format and "N". With fillDates set, the
        // text is replaced by today's date in that format.
        if (item->kind == KindDate) {
            if (item->params.size() < 2)
                item->params = {QStringLiteral("yyyy.MM.dd"), QStringLiteral("N")};
            if (fillDates)
                item->text = FormatToday(item->params[0]);
        }
        // Items are keyed by their top-left cell in row-major order, so a later record for the
        // same cell replaces the earlier one.
        definition.items[static_cast<int>((row - 1) * columns + (column - 1))] = item;
    }
    return true;
}

QString DefinitionText(const TableLayout& layout) {
    if (layout.cells.empty())
        return {};
    QString text = QStringLiteral("table(%1,%2)\n").arg(layout.rows).arg(layout.columns);
    for (const CellRef& cell : layout.cells) {
        const TableItem& item = *cell->item;
        // Rows and columns are written 1-based, and the flags field is always included, so no
        // default is applied when the text is read back.
        text += QStringLiteral("%1,%2,%3,%4,%5\n")
                    .arg(cell->row + 1)
                    .arg(cell->column + 1)
                    .arg(cell->rowspan)
                    .arg(cell->colspan)
                    .arg(item.flags);
        text += item.text + u'\n';
        text += QString::number(item.kind);
        for (const QString& param : item.params)
            text += QStringLiteral("//") + param;
        text += u'\n';
    }
    return text;
}
