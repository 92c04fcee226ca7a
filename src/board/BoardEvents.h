#pragma once

#include "board/TableLayout.h"

#include <vector>

// The board's callbacks to its owner in their fixed order. `CBoardWnd::Event` is
// this interface (the widget declares `using Event = BoardEvents;`). Every cell argument is a
// counted copy of the handle.
class BoardEvents {
public:
    virtual ~BoardEvents() = default;
    // Fill-in mode: the left button was released after a press on a cell; Tab or Shift+Tab made
    // a cell current.
    virtual void OnEditCell(CellRef cell) = 0;
    // Reference mode: the left button was released while a cell was hovered.
    virtual void OnPickCell(CellRef cell) = 0;
    // Reference mode: the left button went down where no cell can be picked.
    virtual void OnPickOutside() = 0;
    // The current cell is being left; close = no cell is current afterwards (left press),
    // false for Tab and Shift+Tab, true for a right press.
    virtual void OnLeaveCell(CellRef cell, bool close) = 0;
    // Arrange mode: the left button was released after a press that started no drag, while
    // some but not all cells are selected.
    virtual void OnSelectCells(std::vector<CellRef> cells) = 0;
};
