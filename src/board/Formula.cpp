/*
 * Evaluates the formula language of formula items. A recursive pass cuts an expression into terms
 * that each carry the operator before them, and parenthesised groups recurse. Each group is
 * reduced with products and quotients before sums and differences. A reference such as "B3" reads
 * another item, and a formula item is evaluated through the same Evaluator, so depth, the caller's
 * visited set and one work budget are shared. Every failure is thrown as a FormulaError and
 * becomes an error text only in EvaluateFormula.
 */
#include "board/Formula.h"

#include "board/BoardText.h"

#include <QList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Raised inside the evaluator; turned into the item's text at its boundary.
struct FormulaError {
    QString text;
};

// One operand with the operator that came before it; a null QChar marks a term that has no
// preceding operator.
struct Term {
    QChar op; // 0, '+', '-', 'x', '/'
    double value;
};

bool IsOperator(QChar c) {
    return c == u'+' || c == u'-' || c == u'x' || c == u'/';
}

// depth_ counts open groups and followed references together, so each reference costs two levels:
// its own Enter and the ParseSum of its expression.
class Evaluator {
public:
    Evaluator(const BoardDefinition& definition, FormulaVisited& visited, FormulaBudget& budget)
        : definition_(definition), visited_(visited), budget_(budget) {}

    double Evaluate(const QString& expression) {
        // The text length plus one is charged before CheckFormula runs, so a rejected referenced
        // expression still uses budget.
        Spend(expression.size() + 1);
        if (const auto error = CheckFormula(expression))
            throw FormulaError{*error};
        qsizetype position = 0;
        return ParseSum(expression, position);
    }

private:
    void Enter() {
        if (++depth_ > FormulaBudget::MaxDepth)
            throw FormulaError{FormulaTooDeep};
    }
    void Spend(long long n) {
        if (!budget_.Spend(n))
            throw FormulaError{FormulaTooLong};
    }

    // Reads until a ')' that closes this group or the end of the text. position is shared with the
    // caller, so after a nested call it rests on the inner ')' and the loop's ++position steps
    // past it. Example "2+3x4": the terms are {null 2}, {'+' 3} and {'x' 4}, which reduce to 14.
    double ParseSum(const QString& expression, qsizetype& position) {
        Enter();
        QList<Term> terms;
        QString operand;
        QChar pending;
        const qsizetype n = expression.size();
        for (; position < n; ++position) {
            Spend(1);
            const QChar c = expression[position];
            if (c == u'(') {
                ++position;
                const double inner = ParseSum(expression, position);
                operand.clear();
                terms.append({pending, inner});
                if (position >= n)
                    break;
            } else if (c == u')') {
                if (!operand.isEmpty())
                    terms.append({pending, TermValue(operand)});
                --depth_;
                return ReduceTerms(terms);
            } else if (IsOperator(c)) {
                if (!operand.isEmpty()) {
                    terms.append({pending, TermValue(operand)});
                    operand.clear();
                }
                // An empty operand adds no term, so of several operators in a row only the last
                // counts: "5x-2" gives 5 minus 2, which is 3.
                pending = c;
            } else {
                operand += c;
            }
        }
        if (!operand.isEmpty())
            terms.append({pending, TermValue(operand)});
        --depth_;
        return ReduceTerms(terms);
    }

    // A token that starts with an upper-case letter and has another character is a reference: "B3"
    // is column 1, row 3 minus 1, which is 2. A token that starts with a digit is read with no
    // sign or spaces. Anything else, such as a lone letter or ".5", is 0.
    double TermValue(const QString& token) {
        if (token.isEmpty())
            return 0;
        const QChar first = token[0];
        if (token.size() >= 2 && first >= u'A' && first <= u'Z')
            return ReferenceValue(first.unicode() - u'A',
                                  LeadingInt(QStringView(token).mid(1)) - 1);
        if (first >= u'0' && first <= u'9')
            return LeadingDouble(token, false);
        return 0;
    }

    double ReferenceValue(int column, int row) {
        Spend(1);
        const ItemRef item = definition_.ItemAt(row, column);
        if (!item)
            return 0;
        switch (item->kind) {
        case KindString:
        case KindNumber:
            return LeadingDouble(item->text, true);
        case KindFormula: {
            // An item already in the set gives #CIRCULAR ERROR. Items are added here and never
            // removed, so the caller's set decides what was already visited.
            if (visited_.count(item.get()))
                throw FormulaError{QStringLiteral("#CIRCULAR ERROR")};
            visited_.insert(item.get());
            // Mended: a formula item without an expression reads as an empty expression.
            const QString expression = item->params.isEmpty() ? QString() : item->params[0];
            Enter();
            const double value = Evaluate(expression);
            --depth_;
            return value;
        }
        case KindDate:
        case KindImage:
        case KindGps:
            throw FormulaError{QStringLiteral("#NOT NUMBER")};
        default:
            return 0; // an unknown kind: like an empty position
        }
    }

    // Two left-to-right passes. k marks the term that products and quotients fold into. Then a
    // leading '-' negates the first term, and sums fold into term 0. Example "-6/2+1": {'-' 6},
    // {'/' 2}, {'+' 1} becomes {'-' 3}, {'+' 1}, and then -3+1 gives -2.
    static double ReduceTerms(QList<Term>& terms) {
        qsizetype k = 0;
        qsizetype i = 1;
        while (i < terms.size()) {
            if (terms[i].op == u'x') {
                terms[k].value *= terms[i].value;
                terms.removeAt(i);
            } else if (terms[i].op == u'/') {
                if (terms[i].value == 0)
                    throw FormulaError{QStringLiteral("#Divide by zero")};
                terms[k].value /= terms[i].value;
                terms.removeAt(i);
            } else {
                ++k;
                ++i;
            }
        }
        if (!terms.isEmpty() && terms[0].op == u'-') {
            terms[0].value = -terms[0].value;
            terms[0].op = QChar();
        }
        k = 0;
        i = 1;
        while (i < terms.size()) {
            if (terms[i].op == u'+') {
                terms[k].value += terms[i].value;
                terms.removeAt(i);
            } else if (terms[i].op == u'-') {
                terms[k].value -= terms[i].value;
                terms.removeAt(i);
            } else {
                ++k;
                ++i;
            }
        }
        // This happens for an empty group such as "()", or when terms with no operator between
        // them remain, as in "(1)(2)".
        if (terms.size() != 1)
            throw FormulaError{QStringLiteral("#ERROR(1)")};
        // A group that starts with 'x' or '/', such as "x3", leaves that operator on its only
        // term.
        if (terms[0].op == u'x' || terms[0].op == u'/')
            throw FormulaError{QStringLiteral("#ERROR(2)")};
        return terms[0].value;
    }

    const BoardDefinition& definition_;
    FormulaVisited& visited_;
    FormulaBudget& budget_;
    int depth_ = 0;
};

// Decimals are capped so that a junk parameter cannot ask for a huge text.
constexpr int MaxDecimals = 100;

} // namespace

// Only quick checks: an empty text, a trailing operator, and counts of '(' and ')' that differ.
// The order of the parentheses is not checked here.
std::optional<QString> CheckFormula(const QString& expression) {
    if (expression.isEmpty())
        return QStringLiteral("#EMPTY");
    if (IsOperator(expression.back()))
        return QStringLiteral("#ERROR(4)");
    long long balance = 0;
    for (const QChar c : expression) {
        if (c == u'(')
            ++balance;
        else if (c == u')')
            --balance;
    }
    if (balance != 0)
        return QStringLiteral("#ERROR(3))");
    return std::nullopt;
}

FormulaValue EvaluateFormula(const QString& expression, const BoardDefinition& definition,
                             FormulaVisited& visited, FormulaBudget* budget) {
    // This budget is used only when the caller gives none, so the call gets the full DefaultSteps
    // to itself.
    FormulaBudget own;
    Evaluator evaluator(definition, visited, budget ? *budget : own);
    try {
        return evaluator.Evaluate(expression);
    } catch (const FormulaError& error) {
        return error.text;
    }
}

QString FormatFormula(TableItem& item, const BoardDefinition& definition, FormulaVisited& visited,
                      FormulaBudget* budget) {
    if (item.params.size() < 2) {
        item.text = QStringLiteral("#UNKNOWN FORMAT");
        return item.text;
    }
    const FormulaValue value = EvaluateFormula(item.params[0], definition, visited, budget);
    if (const QString* error = std::get_if<QString>(&value)) {
        item.text = *error;
    } else {
        // The second parameter is the decimal count, clamped to 0..100. Example: "A1x2" with A1
        // holding "3.5" and a count of "2" stores "7.00".
        const int decimals = std::clamp(LeadingInt(item.params[1]), 0, MaxDecimals);
        item.text = QString::number(std::get<double>(value), 'f', decimals);
    }
    return item.text;
}

QString ColumnLetter(int column) {
    if (column < 0 || column > 25)
        return QStringLiteral("_");
    return QString(QChar(u'A' + column));
}

QString CellName(int row, int column) {
    return ColumnLetter(column) + QString::number(row + 1);
}

QString CellName(const TableCell& cell) {
    return CellName(cell.row, cell.column);
}
