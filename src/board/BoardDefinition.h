#pragma once

#include "board/TableItem.h"

#include <QString>
#include <map>

// Bounds of the grid. The definition text comes from a settings file the user can edit, so a
// header asking for more is refused (by the reader), and the structure edits refuse to grow a
// board past them. Real boards have a few dozen cells.
namespace BoardLimits {
constexpr int MaxRows = 1000;
constexpr int MaxColumns = 1000;
constexpr int MaxCells = 10000; // rows x columns
// True when a grid of that many rows and columns is allowed (both at least 1).
bool GridAllowed(long long rows, long long columns);
} // namespace BoardLimits

// The board as it is stored: placement, colour mode, font, save width and the grid
// of items. Copying a definition copies every field and the map; the copy shares its items with
// the source (photo stamping keeps such a copy).
struct BoardDefinition {
    float horizontalPosition = 0; // percent: 0 left edge, 100 right edge
    float verticalPosition = 0;   // percent: 0 bottom edge, 100 top edge
    int colorMode = 0;            // 0 white, 1 transparent, 2 no frame
    int fontSize = 21;            // points
    QString fontName = QStringLiteral("Arial");
    int saveWidth = 2048; // pixels
    int rows = 0;
    int columns = 0;
    // key = row x columns + column (from 0); each item sits at its top-left grid position.
    std::map<int, ItemRef> items;

    // Corner placements: 0 lower left, 1 upper left, 2 lower right, 3 upper right. Any other
    // index changes nothing.
    void SetCorner(int corner);
    // The corner whose two percentages equal the current ones exactly, or -1.
    int GetCorner() const;

    // The item stored at (row, column), none when out of range or empty. Never aliases a
    // position outside the grid onto another one.
    ItemRef ItemAt(int row, int column) const;
    // The item stored at the key, none when there is none.
    ItemRef ItemAtKey(int key) const;
};
