#pragma once

#include "board/BoardModel.h"
#include "board/TextMeasurer.h"

#include <QDate>
#include <memory>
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
        for (const CellRef& cell : cells)
            text += " " + Name(cell);
        log.push_back(text);
    }
    static std::string Name(const CellRef& cell) {
        if (!cell)
            return "none";
        return std::to_string(cell->row) + ":" + std::to_string(cell->column);
    }
    std::vector<std::string> log;
};
