/*
 * Implements the grid bounds, the corner placements stored as pairs of percentages, and item
 * lookup by grid position through the key row × columns + column.
 */
#include "board/BoardDefinition.h"

bool BoardLimits::GridAllowed(long long rows, long long columns) {
    // Each side is checked first, so the product never exceeds 1000 × 1000. A grid of 200 × 60
    // passes both side checks but is refused because it has 12000 cells.
    return rows >= 1 && columns >= 1 && rows <= MaxRows && columns <= MaxColumns &&
           rows * columns <= MaxCells;
}

namespace {
struct Corner {
    float horizontal;
    float vertical;
};
// The index order matches SetCorner's numbering: horizontal 0 is the left edge and vertical 100
// the top edge, so index 1 is upper left.
constexpr Corner kCorners[4] = {{0, 0}, {0, 100}, {100, 0}, {100, 100}};
} // namespace

void BoardDefinition::SetCorner(int corner) {
    if (corner < 0 || corner > 3)
        return;
    horizontalPosition = kCorners[corner].horizontal;
    verticalPosition = kCorners[corner].vertical;
}

int BoardDefinition::GetCorner() const {
    for (int i = 0; i < 4; ++i) {
        // The comparison is exact, so a position such as 50/50, or one only slightly off a corner,
        // gives -1.
        if (horizontalPosition == kCorners[i].horizontal &&
            verticalPosition == kCorners[i].vertical)
            return i;
    }
    return -1;
}

ItemRef BoardDefinition::ItemAt(int row, int column) const {
    // Without the range check, positions would alias. With 4 columns, (0, 4) would give key 4,
    // which is the key of (1, 0).
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return {};
    return ItemAtKey(row * columns + column);
}

ItemRef BoardDefinition::ItemAtKey(int key) const {
    const auto it = items.find(key);
    return it == items.end() ? ItemRef() : it->second;
}
