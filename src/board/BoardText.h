#pragma once

#include "board/BoardDefinition.h"
#include "board/TableLayout.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The board definition text: the table form, the older list form converted on
// reading, the reader and the writer.

// The splitting rule: cut at every separator, keep empty pieces between two separators, keep a
// final piece only when it is not empty; an empty text gives no pieces. With maxPieces > 0 at
// most that many pieces are taken (the rest of the text is not looked at).
QStringList SplitText(QStringView text, QStringView separator, int maxPieces = -1);

// The leading-integer rule: optional white space, optional sign, digits; reading stops at the
// first other character; no digits gives 0. Values past the 32-bit range saturate.
int LeadingInt(QStringView text);

// The leading decimal number of a text as the C runtime's text-to-number conversion reads it in
// the C locale (digits, "." and an exponent; with allowSpaceAndSign also leading white space and
// a sign); no number gives 0. Hexadecimal, "inf" and "nan" are not read.
double LeadingDouble(QStringView text, bool allowSpaceAndSign);

// Most parameters a kind line keeps; the kinds use at most two, so a longer list is junk.
constexpr int MaxItemParams = 64;

// Reads a definition text into the definition. True when a table was read; false leaves the
// definition unchanged. Faults of the old reader mended here: a header without two numbers in range
// (BoardLimits) is refused; a record whose row or column is below 1, whose spans are below 1,
// or whose span reaches past the header's last row or column is ignored (so nothing outside the
// grid is kept and no key aliases another position).
bool LoadDefinition(BoardDefinition& definition, const QString& text, bool fillDates,
                    bool resetPosition);

// The layout as table-form text, or an empty text when the layout holds no cells.
QString DefinitionText(const TableLayout& layout);
