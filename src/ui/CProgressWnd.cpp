/*
 * Implements the Progress interface as a small always-on-top window with a text label, a bar and a
 * cancel button, all sized by Layout from the font's metrics. Callers set a range and then
 * positions, which drive both the bar and a rounded percentage in the title. Between steps they
 * call PumpProgressMessages so that events run and a cancel can arrive. The button, Escape or a
 * direct Cancel call sets progressCancelled_, which callers poll through ProgressCancelled.
 * MakeProgressModal disables the highest ancestor that is still enabled, and the destructor
 * enables it again.
 */
#include "ui/CProgressWnd.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

constexpr int kMargin = 10;
constexpr int kTextLines = 4;
constexpr int kTextWidth = 390;
// ShowProgressText cuts longer text to this many characters.
constexpr int kMaxText = 511;
constexpr int kEdge = 2; // the width of a sunken edge

QWidget* OwnerFor(QWidget* parent) {
    return parent ? parent : QApplication::activeWindow();
}

} // namespace

CProgressWnd::CProgressWnd(QWidget* parent, const QString& title)
    : QWidget(OwnerFor(parent), Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowStaysOnTopHint),
      title_(title) {
    setWindowTitle(title_);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setCursor(Qt::BusyCursor);
    setFont(QApplication::font("QMessageBox"));

    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("11"));
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(false);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("12"));
    bar_->setTextVisible(false);
    // upper_ starts at 100, so until SetProgressRange is called, positions are read as
    // percentages.
    bar_->setRange(0, upper_);
    bar_->setValue(0);
    cancel_ = new QPushButton(QStringLiteral(" Cancel "), this);
    cancel_->setObjectName(QStringLiteral("10"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &CProgressWnd::Cancel);
    Layout();

    if (QWidget* owner = parentWidget()) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - rect().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    show();
    RestartUpdateClock();
}

CProgressWnd::~CProgressWnd() {
    qApp->removeEventFilter(this);
    if (modal_ && disabled_)
        disabled_->setEnabled(true);
}

void CProgressWnd::Layout() {
    const QFontMetrics metrics(font());
    // Word wrap is off, so the label fits kTextLines explicit lines and clips anything wider or
    // longer.
    const int textHeight = metrics.lineSpacing() * kTextLines;
    text_->setGeometry(kMargin, kMargin, kTextWidth, textHeight);

    const int buttonWidth = metrics.horizontalAdvance(cancel_->text()) +
                            metrics.horizontalAdvance(QStringLiteral("  ")) + 4 * kEdge;
    const int buttonHeight =
        std::max(metrics.height() + 3 * kEdge, cancel_->minimumSizeHint().height());
    const int rowTop = kMargin + textHeight + kMargin;
    const int right = kMargin + kTextWidth;
    cancel_->setGeometry(right - buttonWidth, rowTop, buttonWidth, buttonHeight);
    // The bar takes the row to the left of the button, with a margin between them. It is inset by
    // kEdge at the top and bottom so that it sits within the button's height.
    bar_->setGeometry(kMargin, rowTop + kEdge, right - buttonWidth - kMargin - kMargin,
                      buttonHeight - 2 * kEdge);
    // The window size follows from the label width and the button row plus margins, and it is
    // fixed so the user cannot resize it.
    setFixedSize(right + kMargin, rowTop + buttonHeight + kMargin);
}

void CProgressWnd::ShowProgressText(const QString& text) {
    text_->setText(text.left(kMaxText));
}

void CProgressWnd::SetProgressRange(int upper) {
    lower_ = 0;
    upper_ = upper;
    // An empty range shows an empty bar rather than a busy one.
    bar_->setRange(0, std::max(upper, 1));
}

void CProgressWnd::SetProgressPosition(int pos) {
    if (isHidden())
        show();
    position_ = pos;
    int percent = 0;
    // Example: with a range of 0..200 and pos 101, the result is 101*100/200 + 0.5 = 51.0, which
    // gives 51. An empty range leaves the percentage at 0.
    if (upper_ > lower_)
        percent = static_cast<int>(double(pos - lower_) * 100.0 / double(upper_ - lower_) + 0.5);
    // The title is rewritten only when the rounded percentage changes, not on every position.
    if (percent != lastPercent_) {
        lastPercent_ = percent;
        setWindowTitle(QStringLiteral("%1 [%2%]").arg(title_, QString::number(percent)));
    }
    // QProgressBar ignores values outside its range, so clamping makes out-of-range positions show
    // as empty or full instead of freezing the bar.
    bar_->setValue(std::clamp(pos, bar_->minimum(), bar_->maximum()));
}

void CProgressWnd::MakeProgressModal() {
    QWidget* last = this;
    // The walk stops below the first ancestor that is already disabled, so a window disabled by
    // someone else is never taken over and later re-enabled here.
    while (QWidget* next = last->parentWidget()) {
        if (!next->isEnabled())
            break;
        last = next;
    }
    last->setEnabled(false);
    setEnabled(true); // it may have been the window just disabled, or one of its children
    // disabled_ is set only when an ancestor was disabled, so the destructor never touches this
    // window itself.
    if (last != this)
        disabled_ = last;
    modal_ = true;
    RestartUpdateClock();
}

void CProgressWnd::PumpProgressMessages() {
    if (modal_ && isVisible() && !isActiveWindow()) {
        activateWindow();
        setFocus();
    }
    // Once the operation is cancelled, no more events are processed on the caller's behalf.
    if (progressCancelled_)
        return;
    // Escape pressed in any window while the events are processed cancels too.
    qApp->installEventFilter(this);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
}

bool CProgressWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !progressCancelled_ &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CProgressWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CProgressWnd::Cancel() {
    progressCancelled_ = true;
    hide();
    if (modal_)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    // The focus goes back to the window that was disabled, or else to the owner.
    QWidget* main = disabled_ ? disabled_->window() : parentWidget();
    if (main) {
        main->window()->raise();
        main->window()->activateWindow();
    }
}
