/*
 * Checks the progress window's behaviour. It looks up its button, label and bar under the names
 * "10", "11" and "12". It shows text as plain text capped at 511 characters, and appends a
 * bracketed percentage to its caption only when the rounded percentage changes. Modal mode
 * disables the owner chain until the window is destroyed, and Escape cancels while messages are
 * pumped. Pumping also runs queued events.
 */
#include "ui/CProgressWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

template <typename T> T* Control(QWidget& window, const char* id) {
    return window.findChild<T*>(QString::fromLatin1(id));
}

} // namespace

TEST(ProgressWnd, ShowsItsControlsAndTextsAsGiven) {
    CProgressWnd wnd;
    EXPECT_TRUE(wnd.isVisible());
    EXPECT_EQ(wnd.windowTitle(), "Progress");
    ASSERT_NE(Control<QPushButton>(wnd, "10"), nullptr);
    EXPECT_EQ(Control<QPushButton>(wnd, "10")->text(), " Cancel ");
    QLabel* text = Control<QLabel>(wnd, "11");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(Control<QProgressBar>(wnd, "12"), nullptr);

    // The samples include markup, an ampersand and newlines, and PlainText format makes them show
    // literally.
    const QString shown[] = {"100% 완료 & <b>done</b>", "Database 체크중...", "a\nb\nc\nd"};
    for (const QString& line : shown) {
        wnd.ShowProgressText(line);
        EXPECT_EQ(text->text(), line);
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
    }
    // 600 characters are cut to 511.
    wnd.ShowProgressText(QString(600, u'가'));
    EXPECT_EQ(text->text().size(), 511);

    // Four lines of text fit; the button sits right of the bar at the right margin.
    const QRect button = Control<QPushButton>(wnd, "10")->geometry();
    const QRect bar = Control<QProgressBar>(wnd, "12")->geometry();
    // The button's right edge is at x 399, leaving a 10-pixel margin in the 410-pixel-wide window.
    EXPECT_EQ(button.right() + 1, 400);
    EXPECT_EQ(wnd.width(), 410);
    EXPECT_LT(bar.right(), button.left());
    EXPECT_GE(text->height(), 4 * text->fontMetrics().lineSpacing());
}

TEST(ProgressWnd, CaptionFollowsThePercentage) {
    CProgressWnd wnd(nullptr, "50% 작업");
    // With a range of 200, position 0 is 0%. The constructed caption already stands for that, so
    // nothing is appended.
    wnd.SetProgressRange(200);
    wnd.SetProgressPosition(0);
    EXPECT_EQ(wnd.windowTitle(), "50% 작업") << "0% was shown already";
    // 1 of 200 is 0.5%, which rounds up to 1.
    wnd.SetProgressPosition(1); // 0.5% rounds up
    EXPECT_EQ(wnd.windowTitle(), "50% 작업 [1%]");
    wnd.SetProgressPosition(100);
    EXPECT_EQ(wnd.windowTitle(), "50% 작업 [50%]");
    EXPECT_EQ(Control<QProgressBar>(wnd, "12")->value(), 100);

    // The caption is rewritten only when the percentage changes. A repeat of 100 (still 50%)
    // leaves "marker" in place.
    wnd.setWindowTitle("marker");
    wnd.SetProgressPosition(100);
    EXPECT_EQ(wnd.windowTitle(), "marker") << "same percentage, caption left alone";

    // A range of 0 gives [0%] for any position, without dividing by it.
    wnd.SetProgressRange(0);
    wnd.SetProgressPosition(5);
    EXPECT_EQ(wnd.windowTitle(), "50% 작업 [0%]");
    wnd.SetProgressPosition(9);
    EXPECT_EQ(wnd.windowTitle(), "50% 작업 [0%]");

    wnd.hide();
    wnd.SetProgressPosition(0);
    EXPECT_TRUE(wnd.isVisible()) << "a position shows a hidden window";
}

// Modal mode disables the owner and its ancestors, including their children, while the progress
// window and its button stay usable. Destruction at the end of the scope enables them again.
TEST(ProgressWnd, ModalDisablesTheOwnerChainUntilItGoes) {
    QWidget top;
    QWidget owner(&top, Qt::Window);
    QPushButton inside("x", &owner);
    top.show();
    owner.show();
    {
        CProgressWnd wnd(&owner, "작업");
        wnd.MakeProgressModal();
        EXPECT_FALSE(top.isEnabled());
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_FALSE(inside.isEnabled());
        EXPECT_TRUE(wnd.isEnabled());
        EXPECT_TRUE(Control<QPushButton>(wnd, "10")->isEnabled());

        QTest::mouseClick(Control<QPushButton>(wnd, "10"), Qt::LeftButton);
        EXPECT_TRUE(wnd.ProgressCancelled());
        EXPECT_FALSE(wnd.isVisible());
    }
    EXPECT_TRUE(top.isEnabled());
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(inside.isEnabled());

    // An owner that is disabled already stays as it was.
    owner.setEnabled(false);
    {
        CProgressWnd wnd(&owner);
        wnd.MakeProgressModal();
        EXPECT_TRUE(wnd.isEnabled());
    }
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(top.isEnabled());
}

// During a pump, an Escape posted to another window reaches the progress window, cancels it and
// hides it.
TEST(ProgressWnd, EscapeCancels) {
    QWidget other;
    other.show();
    {
        // Pressed in another window while the progress window pumps.
        CProgressWnd wnd(&other);
        wnd.MakeProgressModal();
        wnd.PumpProgressMessages();
        EXPECT_FALSE(wnd.ProgressCancelled());
        QCoreApplication::postEvent(
            &other, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        wnd.PumpProgressMessages();
        EXPECT_TRUE(wnd.ProgressCancelled());
        EXPECT_FALSE(wnd.isVisible());
    }
    {
        // Pressed in the progress window itself.
        CProgressWnd wnd;
        // Keys other than Escape do not cancel.
        QTest::keyClick(&wnd, Qt::Key_A);
        EXPECT_FALSE(wnd.ProgressCancelled());
        QTest::keyClick(&wnd, Qt::Key_Escape);
        EXPECT_TRUE(wnd.ProgressCancelled());
    }
    // Without a pump in progress, Escape elsewhere is that window's business.
    CProgressWnd idle(&other);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_FALSE(idle.ProgressCancelled());
}

// The queued lambda runs inside PumpProgressMessages, so pumping processes pending events.
TEST(ProgressWnd, PumpingRunsOtherEvents) {
    CProgressWnd wnd;
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp, [&] { ran = true; }, Qt::QueuedConnection);
    wnd.PumpProgressMessages();
    EXPECT_TRUE(ran);
}
