#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// One field of the board: its text, kind, kind parameters, spans and flags. Items are
// shared: the definition's item map, the laid-out cells and the editing panels hold the same
// item, so a change made through one holder is seen by all.
struct TableItem {
    QString text;       // shown value; "//" is a line break; image name; formula result
    int kind = 0;       // ItemKind
    QStringList params; // kind-specific parameters
    int rowspan = 1;    // grid rows covered, >= 1
    int colspan = 1;    // grid columns covered, >= 1
    int flags = 0;      // ItemFlags bit set
};

using ItemRef = std::shared_ptr<TableItem>;

// Item kinds: the number the definition text stores.
enum ItemKind : int {
    KindString = 0,
    KindDate = 1,
    KindImage = 2,
    KindGps = 3,
    KindFormula = 4,
    KindNumber = 5,
};

// Item flags: borders and alignment.
namespace ItemFlags {
constexpr int RightBorder = 1;
constexpr int BottomBorder = 2;
constexpr int AlignLeft = 4;
constexpr int AlignCenter = 8;
constexpr int AlignRight = 16;
constexpr int AlignMask = AlignLeft | AlignCenter | AlignRight;
constexpr int NewCell = RightBorder | BottomBorder | AlignLeft; // 7: items made by edit commands
} // namespace ItemFlags

// A new item of the given kind, text, spans and flags.
ItemRef MakeItem(int kind, const QString& text = {}, int rowspan = 1, int colspan = 1,
                 int flags = ItemFlags::NewCell, const QStringList& params = {});

// The item's format with "yyyy", "MM" and "dd" (in that order, on the whole text) replaced by
// today's local four-digit year, two-digit month and two-digit day; other letters unchanged.
QString FormatToday(const QString& format);

// Turns the item into a fresh item of the kind (`ResetItemKind` without the image
// cache pruning, which belongs to the board): kind, default parameters, then the text (date:
// today in "yyyy.MM.dd", image "@default", GPS and formula empty, number "0", string kept).
void ResetItemToKind(int kind, TableItem& item);
