#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Lays out dialogs that are described in dialog units, as Windows does for dialog templates: a
// horizontal unit is a quarter of the dialog font's average character width, a vertical unit
// an eighth of its character height. Dialogs built with it keep the proportions of their
// templates whatever font size the screen gives.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font = DialogFont());

    // The dialog font of the board's dialogs: "굴림체" 10 pt, with the fonts that stand in for
    // it where it is not installed.
    static QFont DialogFont();

    // Average character width and character height of the font, in pixels.
    int BaseX() const { return baseX_; }
    int BaseY() const { return baseY_; }

    int X(int units) const;
    int Y(int units) const;
    QPoint Point(int x, int y) const { return {X(x), Y(y)}; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    QRect Rect(int x, int y, int width, int height) const;
    // Puts a control of a template at its place and names it after its control id (tests and
    // callers find controls by id); an id of 0 leaves the name empty, as for labels and frames.
    void Place(QWidget* control, int id, int x, int y, int width, int height) const;

private:
    int baseX_ = 1;
    int baseY_ = 1;
};
