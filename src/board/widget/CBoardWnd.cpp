/*
 * A framed widget that shows the board and passes input to its model. Mouse positions become
 * client coordinates inside the sunken edge, and Tab keys walk the cells. Painting renders only
 * the exposed part through a fresh BoardPainter. The model calls back through hooks set in the
 * constructor to ask for a repaint, prune this window's picture cache, or run the item settings
 * dialog.
 */
#include "board/widget/CBoardWnd.h"

#include "album/ImageRoutines.h"
#include "app/AlbumApp.h"
#include "board/BoardPainter.h"
#include "ui/CItemSetDlg.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {
constexpr int ClientEdge = 2; // the sunken edge around the client area
}

CBoardWnd::CBoardWnd(Event* owner, QWidget* parent, Prompter* prompter)
    : QFrame(parent), model_(nullptr, prompter, owner), images_(&LoadOrientedImage, false) {
    setObjectName(QStringLiteral("Board"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(ClientEdge);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::ClickFocus);
    // Everything is painted off-screen and copied whole.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // update() schedules a repaint rather than painting at once.
    model_.redrawHook = [this] { update(); };
    model_.pruneImageCacheHook = [this] { PruneImageCache(); };
    // A double click in arrange mode asks for the selected cells' settings with this dialog.
    model_.itemSettingsDialogHook = [this](const ItemSettings& initial) {
        return CItemSetDlg::Run(this, initial);
    };
    // Applies the definition's own font size and name to the model before any event arrives.
    model_.SetBoardFont(model_.Definition().fontSize, model_.Definition().fontName);
}

QImage CBoardWnd::BoardImage(const QString& name) {
    return images_.Image(name, CAlbumApp::Instance().workFolder);
}

void CBoardWnd::PruneImageCache() {
    images_.Prune(model_.Layout());
}

QImage CBoardWnd::RenderArea(const QRect& area) {
    // Each render builds a new BoardPainter over the model and this window's cache, with the
    // application's work folder and horizontal scale.
    BoardPainter painter(model_, images_, CAlbumApp::Instance().workFolder,
                         CAlbumApp::Instance().scaleX);
    return painter.RenderArea(area);
}

QImage CBoardWnd::RenderClient() {
    return RenderArea(QRect(QPoint(0, 0), contentsRect().size()));
}

void CBoardWnd::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect client = contentsRect();
    // Only the part of the exposed rectangle that lies inside the frame is rendered.
    const QRect area = event->rect().intersected(client);
    if (!area.isEmpty()) {
        // The canvas covers only the area to repaint, in client coordinates.
        const QRect clientArea = area.translated(-client.topLeft());
        painter.drawImage(area.topLeft(), RenderArea(clientArea));
    }
    // The frame is drawn after the board image so that the image cannot cover it.
    drawFrame(&painter);
}

void CBoardWnd::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const QSize size = contentsRect().size();
    model_.SetClientSize(static_cast<float>(size.width()), static_cast<float>(size.height()));
}

QPointF CBoardWnd::ClientPoint(const QMouseEvent* event) const {
    // Event positions are in widget coordinates; subtracting the contents origin gives the client
    // point the model uses.
    return event->position() - QPointF(contentsRect().topLeft());
}

void CBoardWnd::mousePressEvent(QMouseEvent* event) {
    const QPointF p = ClientPoint(event);
    if (event->button() == Qt::LeftButton)
        model_.LeftButtonDown(static_cast<float>(p.x()), static_cast<float>(p.y()));
    else if (event->button() == Qt::RightButton)
        model_.RightButtonDown();
    QFrame::mousePressEvent(event);
}

void CBoardWnd::mouseMoveEvent(QMouseEvent* event) {
    // Moves are passed on only while the left button is held.
    if (event->buttons() & Qt::LeftButton) {
        const QPointF p = ClientPoint(event);
        model_.MouseMove(static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    QFrame::mouseMoveEvent(event);
}

void CBoardWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPointF p = ClientPoint(event);
        model_.LeftButtonUp(static_cast<float>(p.x()), static_cast<float>(p.y()));
    }
    QFrame::mouseReleaseEvent(event);
}

void CBoardWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is not a new press: it only opens the item settings.
    if (event->button() == Qt::LeftButton)
        model_.DoubleClick();
    // The base handler is not called, so QWidget's default of treating the second press as a press
    // never reaches LeftButtonDown.
    event->accept();
}

bool CBoardWnd::event(QEvent* event) {
    // Tab and Shift+Tab walk the cells instead of moving the keyboard focus.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Checked before plain Tab so that Shift+Tab reported as Key_Tab still goes back.
        // Returning true keeps QWidget from moving the focus.
        if (key->key() == Qt::Key_Backtab ||
            (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            model_.SelectPreviousCell();
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            model_.SelectNextCell();
            return true;
        }
    }
    return QFrame::event(event);
}
