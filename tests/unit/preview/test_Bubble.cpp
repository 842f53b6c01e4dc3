// The preview bubble drawn offscreen: text fitting, placement on the screen, the balloon's
// geometry and drawing, and what stays fixed while the bubble is visible.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/preview/BubblePlacement.h"
#include "Dictation/preview/BubbleText.h"
#include "Dictation/preview/ClassicView.h"
#include "Dictation/preview/ComicBalloon.h"
#include "Dictation/preview/ComicView.h"
#include "Dictation/preview/PreviewPanel.h"
#include "Dictation/preview/QtPreviewBubble.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

const QChar ellipsis(0x2026);

QString words(int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) {
        list << QStringLiteral("word%1").arg(i);
    }
    return list.join(' ');
}

double lines(const QString& text, const QFont& font, double width) {
    return std::ceil(BubbleText::measure(text, font, width).height()) /
           BubbleText::lineHeight(font);
}

TEST(BubbleText, KeepsTheNewestWordsThatFitInThreeLines) {
    qtTestApp();
    struct Case {
        const char* name;
        QFont font;
        double width;
    };
    const Case cases[] = {{"comic", QtPreviewBubble::comicFont(), 360},
                          {"classic", QtPreviewBubble::classicFont(), 420}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = BubbleText::fit(words(200), c.font, c.width);
        ASSERT_TRUE(fitted.startsWith(ellipsis));
        EXPECT_TRUE(fitted.endsWith("word199 word200"));
        EXPECT_LE(lines(fitted, c.font, c.width), 3.0 + 1.0 / BubbleText::lineHeight(c.font));
        // One word more from the front would not fit: nothing was dropped needlessly.
        const QStringList kept = fitted.mid(1).split(' ');
        const int firstKept = kept.front().mid(4).toInt();
        const QString oneMore =
            ellipsis + QStringLiteral("word%1 ").arg(firstKept - 1) + kept.join(' ');
        EXPECT_GT(lines(oneMore, c.font, c.width), 3.0 + 1.0 / BubbleText::lineHeight(c.font));
    }
}

TEST(BubbleText, LeavesShortTextsAndSingleWordsAlone) {
    qtTestApp();
    const QFont font = QtPreviewBubble::comicFont();
    EXPECT_EQ(BubbleText::fit("send the report today", font, 360), "send the report today");
    const QString longWord(400, QChar('m'));
    EXPECT_EQ(BubbleText::fit(longWord, font, 360), longWord);
    // After many words the long word is what stays, whole.
    const QString fitted = BubbleText::fit(words(200) + " " + longWord, font, 360);
    EXPECT_TRUE(fitted.startsWith(ellipsis));
    EXPECT_TRUE(fitted.endsWith(" " + longWord) || fitted == ellipsis + longWord);
}

TEST(BubblePlacement, PlacesNearThePointerInsideTheScreen) {
    const std::vector<BubblePlacement::Screen> screens{
        {QRectF(0, 0, 1000, 800), QRectF(0, 30, 1000, 770)},
        {QRectF(1000, 0, 600, 400), QRectF(1000, 0, 600, 400)}};
    struct Case {
        const char* name;
        QPointF anchor;
        QSizeF size;
        QRectF frame;
        bool below;
    };
    const Case cases[] = {
        {"middle: centred above with the gap", {500, 400}, {200, 50}, {400, 334, 200, 50}, false},
        {"near the top: below the pointer", {500, 60}, {200, 50}, {400, 76, 200, 50}, true},
        {"near the right edge: shifted left", {995, 400}, {200, 50}, {796, 334, 200, 50}, false},
        {"near the left edge: shifted right", {2, 400}, {200, 50}, {4, 334, 200, 50}, false},
        {"top-right corner", {999, 31}, {200, 50}, {796, 47, 200, 50}, true},
        {"below but too low: raised into the area",
         {500, 790},
         {200, 900},
         {400, 34, 200, 900},
         true},
        {"wider than the area: the right edge wins",
         {500, 400},
         {1200, 50},
         {-204, 334, 1200, 50},
         false},
        {"on the second screen", {1500, 200}, {200, 50}, {1396, 134, 200, 50}, false},
        {"off every screen: the primary", {3000, 400}, {200, 50}, {796, 334, 200, 50}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = BubblePlacement::place(c.size, c.anchor, 16, screens, 0);
        EXPECT_EQ(p.frame, c.frame);
        EXPECT_EQ(p.below, c.below);
    }
}

TEST(ComicBalloon, TailPointsAtThePointerWithinTheBody) {
    const QSizeF view(300, 100);
    struct Case {
        const char* name;
        double tailX;
        bool tailUp;
        double tipX;
        double base;
    };
    // Body 8 … 292, 72 high: radius 30; base within 48 … 252; tip within 12 … 288.
    const Case cases[] = {
        {"centred", 150, false, 150, 150},
        {"far right", 400, false, 288, 252},
        {"far left", -20, true, 12, 48},
        {"near the right corner", 270, true, 270, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComicBalloon b = ComicBalloon::make(view, c.tailX, c.tailUp);
        EXPECT_EQ(b.body, c.tailUp ? QRectF(8, 20, 284, 72) : QRectF(8, 8, 284, 72));
        EXPECT_EQ(b.radius, 30);
        EXPECT_EQ(b.tip.x(), c.tipX);
        EXPECT_EQ(b.base, c.base);
        EXPECT_EQ(b.tip.y(), c.tailUp ? 8 : 92);
        // The outline runs through the tip and stays inside the view.
        EXPECT_TRUE(QRectF(0, 0, 300, 100).contains(b.path().boundingRect()));
        EXPECT_EQ(b.path().boundingRect().top(), c.tailUp ? 8 : 8);
    }
    // A short body: the radius is half its height.
    EXPECT_EQ(ComicBalloon::make(QSizeF(300, 60), 150, false).radius, 16);
}

class Bubble : public ::testing::Test {
  protected:
    void SetUp() override {
        registerDefaultPreferences(prefs);
        screen = QRectF(QGuiApplication::primaryScreen()->availableGeometry());
    }
    void TearDown() override { bubble.hide(); }

    QRect frame() { return bubble.panel().geometry(); }
    // The tip of the tail in desktop coordinates.
    QPointF tip() {
        ComicView& view = bubble.comicView();
        const auto b = ComicBalloon::make(view.size(), view.tailX, view.tailUp);
        return b.tip + QPointF(frame().topLeft());
    }

    // The application comes first: the bubble is made of widgets.
    QApplication& app = qtTestApp();
    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    QPoint pointer{400, 300};
    QtPreviewBubble bubble{prefs, [this] { return pointer; }};
    QRectF screen;
};

TEST_F(Bubble, ClassicIsAFixedWidthDarkRectangleAboveThePointer) {
    prefs.setString(PrefKey::bubbleStyle, "classic");
    bubble.show("Listening\u2026");
    ASSERT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.style(), BubbleStyle::classic);
    EXPECT_TRUE(bubble.classicView().isVisible());
    EXPECT_FALSE(bubble.comicView().isVisible());
    const double line = BubbleText::lineHeight(QtPreviewBubble::classicFont());
    EXPECT_EQ(frame().width(), 440);
    EXPECT_NEAR(frame().height(), line + 20, 2);
    EXPECT_EQ(frame().bottom() + 1, pointer.y() - 16);
    EXPECT_EQ(frame().center().x(), pointer.x() - 1);
    EXPECT_EQ(bubble.classicView().label.frame.topLeft(), QPointF(10, 10));

    // Drawn: the corner is left clear, the inside is the dark translucent grey.
    QImage image(frame().size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bubble.classicView().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    const QColor inside = QColor::fromRgba(image.pixel(5, frame().height() / 2));
    EXPECT_EQ(inside.alpha(), 224);
    EXPECT_LT(inside.red(), 25);
}

TEST_F(Bubble, ComicBalloonSitsAboveThePointerWithTheTailDown) {
    bubble.show("send the report");
    ASSERT_EQ(bubble.style(), BubbleStyle::comic);
    ComicView& view = bubble.comicView();
    EXPECT_TRUE(view.isVisible());
    EXPECT_FALSE(view.tailUp);
    EXPECT_EQ(frame().bottom() + 1, pointer.y() - 2);
    EXPECT_EQ(tip().x(), pointer.x());
    EXPECT_EQ(view.label.frame.topLeft(), QPointF(23, 18));
    EXPECT_EQ(view.label.text, "send the report");
    // Pop-in: from 0.9 to full size in 0.12 s.
    EXPECT_EQ(view.popInAnimation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(view.popInAnimation().duration(), 120);
    EXPECT_EQ(view.popInAnimation().startValue().toDouble(), 0.9);
    EXPECT_EQ(view.popInAnimation().endValue().toDouble(), 1.0);
}

TEST_F(Bubble, ComicDrawsAWhiteBalloonWithABlackOutlineAndTail) {
    bubble.show("hello");
    ComicView& view = bubble.comicView();
    // At full size (the pop-in's end), without the shadow.
    view.popInAnimation().setCurrentTime(ComicView::popInMs);
    ASSERT_EQ(view.scale(), 1.0);
    view.graphicsEffect()->setEnabled(false);
    QImage drawn(view.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    view.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    view.graphicsEffect()->setEnabled(true);

    const auto b = ComicBalloon::make(view.size(), view.tailX, view.tailUp);
    const auto at = [&](double x, double y) {
        return QColor::fromRgba(drawn.pixel(static_cast<int>(x), static_cast<int>(y)));
    };
    // Outside the balloon: clear. The outline on the top edge: black. Inside, away from the
    // text: white. Just inside the tail's tip: the outline.
    EXPECT_EQ(at(0, 0).alpha(), 0);
    EXPECT_EQ(at(b.body.center().x(), b.body.top()).lightness(), 0);
    EXPECT_EQ(at(b.body.right() - 12, b.body.center().y()).lightness(), 255);
    EXPECT_LT(at(b.tip.x(), b.tip.y() - 3).lightness(), 128);
    EXPECT_EQ(at(b.tip.x() + 12, b.tip.y() - 3).alpha(), 0);
    // The label is drawn in black.
    bool textDrawn = false;
    for (int x = 23; x < 23 + static_cast<int>(view.label.frame.width()); ++x) {
        textDrawn = textDrawn || at(x, view.label.frame.center().y()).lightness() < 100;
    }
    EXPECT_TRUE(textDrawn);
}

TEST_F(Bubble, NearTheTopTheBalloonOpensBelowWithTheTailUp) {
    pointer = QPoint(300, static_cast<int>(screen.top()) + 10);
    bubble.show("near the top");
    ComicView& view = bubble.comicView();
    EXPECT_TRUE(view.tailUp);
    EXPECT_EQ(frame().top(), pointer.y() + 2);
    EXPECT_EQ(view.label.frame.topLeft(), QPointF(23, 30));
    EXPECT_EQ(tip().x(), pointer.x());
    EXPECT_LT(tip().y(), frame().top() + 20);
}

TEST_F(Bubble, NearTheRightEdgeTheBalloonShiftsLeftAndTheTailStaysAtTheBodyEdge) {
    struct Case {
        const char* name;
        const char* style;
        int fromRight;
        int fromTop;
    };
    const Case cases[] = {{"comic at the right edge", "comic", 1, 300},
                          {"comic in the top-right corner", "comic", 1, 2},
                          {"classic at the right edge", "classic", 1, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bubble.hide();
        prefs.setString(PrefKey::bubbleStyle, c.style);
        pointer = QPoint(static_cast<int>(screen.right()) - c.fromRight,
                         static_cast<int>(screen.top()) + c.fromTop);
        bubble.show("at the edge of the screen");
        EXPECT_EQ(frame().right() + 1, static_cast<int>(screen.right()) - 4);
        EXPECT_GE(frame().top(), screen.top() + 4);
        if (bubble.style() == BubbleStyle::comic) {
            ComicView& view = bubble.comicView();
            const auto b = ComicBalloon::make(view.size(), view.tailX, view.tailUp);
            const double bodyRight = frame().left() + b.body.right();
            EXPECT_LE(bodyRight - tip().x(), 4);
            EXPECT_GE(bodyRight - tip().x(), 0);
            EXPECT_EQ(view.tailUp, c.fromTop < 50);
        }
    }
}

TEST_F(Bubble, StyleAndPlaceAreReadOnlyWhenTheBubbleComesUp) {
    bubble.show("first");
    const QRect first = frame();
    prefs.setString(PrefKey::bubbleStyle, "classic");
    pointer = QPoint(100, 500);
    bubble.show("first");
    EXPECT_EQ(bubble.style(), BubbleStyle::comic);
    EXPECT_TRUE(bubble.comicView().isVisible());
    EXPECT_EQ(frame(), first);
    // A new text keeps the anchor; the tail still points at where the pointer was.
    bubble.show("a second, somewhat longer text");
    EXPECT_EQ(bubble.anchor(), QPointF(400, 300));
    EXPECT_EQ(tip().x(), 400);

    bubble.hide();
    bubble.show("again");
    EXPECT_EQ(bubble.style(), BubbleStyle::classic);
    EXPECT_TRUE(bubble.classicView().isVisible());
    EXPECT_FALSE(bubble.comicView().isVisible());
    EXPECT_EQ(bubble.anchor(), QPointF(100, 500));
}

TEST_F(Bubble, LongPreviewsKeepTheirNewestWords) {
    bubble.show(words(200).toStdString());
    const QString shown = bubble.labelText();
    EXPECT_TRUE(shown.startsWith(ellipsis));
    EXPECT_TRUE(shown.endsWith("word200"));
    const double line = BubbleText::lineHeight(QtPreviewBubble::comicFont());
    EXPECT_LE(bubble.comicView().label.frame.height(), 3 * line + 1);
    EXPECT_LE(frame().width(), 360 + 6 + 52);
}

TEST_F(Bubble, ThePanelNeverTakesTheFocusOrTheMouse) {
    const Qt::WindowFlags flags = bubble.panel().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(bubble.panel().testAttribute(Qt::WA_ShowWithoutActivating));
    bubble.show("hello");
    EXPECT_FALSE(bubble.panel().isActiveWindow());
    EXPECT_EQ(QGuiApplication::focusWindow(), nullptr);
}

}  // namespace
