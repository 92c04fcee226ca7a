#pragma once

#include "board/BoardEvents.h"
#include "board/BoardImageCache.h"
#include "board/BoardModel.h"

#include <QFrame>
#include <QImage>
#include <QString>

class Prompter;

// The board window: a sunken child window named "Board" that owns a board model, shows it
// centred and fitted, and turns mouse presses, drags, releases, right clicks, double clicks and
// Tab / Shift+Tab into the model's gestures, which report back to the owner through Event. The
// board is painted off-screen and copied in one step, so drags do not flicker. It keeps the
// pictures of image cells, read from the work folder with the album's photo loader.
class CBoardWnd : public QFrame {
    Q_OBJECT
public:
    // The owner's callbacks.
    using Event = BoardEvents;

    explicit CBoardWnd(Event* owner, QWidget* parent = nullptr, Prompter* prompter = nullptr);

    BoardModel& Model() { return model_; }
    const BoardModel& Model() const { return model_; }

    // The picture of an image cell: "@default" or a file of the work folder; null when it does
    // not load. Loaded pictures are kept until PruneImageCache drops them.
    QImage BoardImage(const QString& name);
    // Keeps only the pictures named by image cells of the layout.
    void PruneImageCache();
    // The client area painted off-screen, as it is copied to the screen.
    QImage RenderClient();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QPointF ClientPoint(const QMouseEvent* event) const;
    QImage RenderArea(const QRect& area);

    BoardModel model_;
    BoardImageCache images_;
};
