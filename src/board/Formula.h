#pragma once

#include "board/BoardDefinition.h"
#include "board/TableLayout.h"

#include <QString>
#include <optional>
#include <unordered_set>
#include <variant>

// The formula evaluator: a small arithmetic language over numbers and references to
// other cells of the same board ("A1"), its error texts, and the reference names of cells.
// Pure: it reads the definition and writes only the formula item's text (FormatFormula).

// Items visited by one evaluation, compared by identity.
using FormulaVisited = std::unordered_set<const TableItem*>;

// Error texts beyond the classic ones: nesting (parentheses and references together) deeper than
// MaxDepth, and a layout whose formulas together need more than the work budget.
inline const QString FormulaTooDeep = QStringLiteral("#TOO DEEP");
inline const QString FormulaTooLong = QStringLiteral("#TOO LONG");

// Work allowed to the formulas of one layout, counted in characters read and references
// followed. Shared by every FormatFormula of a layout so that no board text can make a layout
// hang; real boards use a tiny fraction of it.
class FormulaBudget {
public:
    static constexpr long long DefaultSteps = 20'000'000;
    static constexpr int MaxDepth = 200;
    explicit FormulaBudget(long long steps = DefaultSteps) : steps_(steps) {}
    // Takes n steps; false when the budget is spent.
    bool Spend(long long n) {
        steps_ -= n;
        return steps_ >= 0;
    }

private:
    long long steps_;
};

// The value of an evaluation: a number or an error text.
using FormulaValue = std::variant<double, QString>;

// The item's new text (also stored in it): the formatted result or an error text. Without a
// budget, the call gets a fresh one of its own.
QString FormatFormula(TableItem& item, const BoardDefinition& definition, FormulaVisited& visited,
                      FormulaBudget* budget = nullptr);

// The expression's value with the full precision, or an error text.
FormulaValue EvaluateFormula(const QString& expression, const BoardDefinition& definition,
                             FormulaVisited& visited, FormulaBudget* budget = nullptr);

// "#EMPTY", "#ERROR(4)" or "#ERROR(3))" when the expression fails the first checks.
std::optional<QString> CheckFormula(const QString& expression);

// "A" to "Z" for columns 0 to 25, "_" for any other.
QString ColumnLetter(int column);
// The column letter followed by the row number counted from 1: row 11, column 2 is "C12".
QString CellName(int row, int column);
QString CellName(const TableCell& cell);
