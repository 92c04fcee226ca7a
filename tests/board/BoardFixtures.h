#pragma once

#include "board/BoardModel.h"
#include "board/TextMeasurer.h"

#include <QDate>
#include <memory>
#include <string>
#include <vector>

// A fixed font metric: every line is `width` wide and `height` high, whatever the font, so
// layout tests do not depend on installed fonts.
class FixedMeasurer final : public TextMeasurer {
public:
    explicit FixedMeasurer(double width = 50, double height = 20)
        : width_(width), height_(height) {}
    QSizeF LineSize(const QString&, const BoardFont&) override { return {width_, height_}; }

private:
    double width_, height_;
};

// A board model on the fixed metric.
inline std::unique_ptr<BoardModel> MakeModel(Prompter* prompter = nullptr,
                                             BoardEvents* events = nullptr) {
    return std::make_unique<BoardModel>(std::make_shared<FixedMeasurer>(), prompter, events);
}

inline QString TodayDotted() {
    return QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
}

// Records every board event, in order, as text.
class RecordingEvents final : public BoardEvents {
public:
    void OnEditCell(CellRef cell) override { log.push_back("edit " + Name(cell)); }
    void OnPickCell(CellRef cell) override { log.push_back("pick " + Name(cell)); }
    void OnPickOutside() override { log.push_back("outside"); }
    void OnLeaveCell(CellRef cell, bool close) override {
        log.push_back("leave " + Name(cell) + (close ? " close" : " stay"));
    }
    void OnSelectCells(std::vector<CellRef> cells) override {
        std::string text = "select";
        for (const CellRef& cell : cells) {
            text += ' ';
            text += Name(cell);
        }
        log.push_back(text);
    }
    static std::string Name(const CellRef& cell) {
        if (!cell)
            return "none";
        return std::to_string(cell->row) + ":" + std::to_string(cell->column);
    }
    std::vector<std::string> log;
};

// A 3 x 3 board of single cells named by position ("r0c0" ...), or with the given records.
inline QString GridText(int rows, int columns) {
    QString text = QStringLiteral("table(%1,%2)\n").arg(rows).arg(columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            text += QStringLiteral("%1,%2,1,1,7\nr%3c%4\n0\n").arg(r + 1).arg(c + 1).arg(r).arg(c);
    }
    return text;
}

// The laid-out cell at (row, column), none when no cell starts there.
inline CellRef CellAt(const BoardModel& board, int row, int column) {
    for (const CellRef& cell : board.Layout().cells) {
        if (cell->row == row && cell->column == column)
            return cell;
    }
    return {};
}

// The window point at the centre of a cell.
inline QPointF Centre(const BoardModel& board, const CellRef& cell) {
    return {board.OriginX() + cell->x + cell->width / 2,
            board.OriginY() + cell->y + cell->height / 2};
}

// A board loaded from the text and fitted into a 1000 x 1000 window.
inline std::unique_ptr<BoardModel> LoadedBoard(const QString& text, Prompter* prompter = nullptr,
                                               BoardEvents* events = nullptr) {
    auto board = MakeModel(prompter, events);
    board->SetClientSize(1000, 1000);
    if (!board->LoadDefinition(text, false, true))
        return nullptr;
    board->Refit(false);
    return board;
}

// The board as rows of cell texts with spans: "text@row,col+rowspan x colspan", in list order.
inline std::vector<std::string> Cells(const BoardModel& board) {
    std::vector<std::string> cells;
    for (const CellRef& cell : board.Layout().cells) {
        cells.push_back(cell->item->text.toStdString() + "@" + std::to_string(cell->row) + "," +
                        std::to_string(cell->column) + "+" + std::to_string(cell->rowspan) + "x" +
                        std::to_string(cell->colspan));
    }
    return cells;
}
