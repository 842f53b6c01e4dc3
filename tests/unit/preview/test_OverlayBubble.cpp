// The bubble on an overlay surface, drawn offscreen into a stand-in surface's pixels: where it
// goes near the focused window, what each look draws, and what it does when the surface fails.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/platform/OverlaySurface.h"
#include "Dictation/preview/OverlayPreviewBubble.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TempDir.h"

namespace {

// Keeps each frame it is shown at and a copy of what was drawn.
class RecordingSurface final : public OverlaySurface {
  public:
    struct State {
        std::vector<Frame> frames;
        QImage last;
        bool shown = false;
        bool fails = false;
        int hides = 0;
    };
    explicit RecordingSurface(std::shared_ptr<State> state) : state_(std::move(state)) {}

    bool show(const Frame& frame, const Painter& paint) override {
        if (state_->fails) {
            state_->shown = false;
            return false;
        }
        QImage image(frame.width, frame.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        paint({image.bits(), frame.width, frame.height, static_cast<int>(image.bytesPerLine())});
        state_->frames.push_back(frame);
        state_->last = image;
        state_->shown = true;
        return true;
    }
    void hide() override {
        state_->shown = false;
        ++state_->hides;
    }
    bool isShown() const override { return state_->shown; }
    int eventDescriptor() const override { return -1; }
    void dispatch() override {}

  private:
    std::shared_ptr<State> state_;
};

// Pixels of `image` that hold the colour (opaque), and that hold anything.
struct Coverage {
    int opaque = 0;
    int painted = 0;
    int white = 0;
};

Coverage coverage(const QImage& image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            c.painted += qAlpha(p) > 0 ? 1 : 0;
            c.opaque += qAlpha(p) > 200 ? 1 : 0;
            c.white += qAlpha(p) == 255 && qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240;
        }
    }
    return c;
}

class OverlayBubble : public ::testing::Test {
  protected:
    OverlayBubble() { qtTestApp(); }

    std::unique_ptr<OverlayPreviewBubble> bubble(
        std::optional<OverlayPreviewBubble::FocusedArea> area) {
        return std::make_unique<OverlayPreviewBubble>(
            prefs, std::make_unique<RecordingSurface>(surface), [this, area] {
                ++asked;
                return area;
            });
    }

    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    std::shared_ptr<RecordingSurface::State> surface = std::make_shared<RecordingSurface::State>();
    int asked = 0;
};

// A second output right of the first: the surface is placed in the output's own coordinates.
const QRect secondOutput(1280, 0, 1920, 1080);

TEST_F(OverlayBubble, AnchorsAboveTheBottomCentreOfTheFocusedWindowElseOfTheOutput) {
    struct Case {
        const char* name;
        OverlayPreviewBubble::FocusedArea area;
        QPointF anchor;
    };
    const Case cases[] = {
        {"a window", {secondOutput, QRect(1380, 100, 800, 600)}, QPointF(1780, 652)},
        {"a low window: half its height",
         {secondOutput, QRect(1380, 100, 800, 60)},
         QPointF(1780, 130)},
        {"no window: the output", {secondOutput, std::nullopt}, QPointF(2240, 1032)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverlayPreviewBubble::anchorIn(c.area), c.anchor);
    }

    auto b = bubble(cases[0].area);
    b->show("Hello there");
    ASSERT_TRUE(b->isVisible());
    ASSERT_EQ(surface->frames.size(), 1u);
    const auto& f = surface->frames.back();
    const QRect frame = b->frame();
    EXPECT_EQ(f.x, frame.x() - secondOutput.x());
    EXPECT_EQ(f.y, frame.y() - secondOutput.y());
    EXPECT_EQ(f.width, frame.width());
    EXPECT_EQ(f.height, frame.height());
    EXPECT_NEAR(frame.center().x(), 1780, 1.0);
    EXPECT_LE(frame.bottom(), 652);
}

TEST_F(OverlayBubble, EachLookIsDrawnIntoTheSurface) {
    struct Case {
        const char* style;
        BubbleStyle expected;
    };
    for (const Case& c :
         {Case{"comic", BubbleStyle::comic}, Case{"classic", BubbleStyle::classic}}) {
        SCOPED_TRACE(c.style);
        prefs.setString(PrefKey::bubbleStyle, c.style);
        auto b = bubble(OverlayPreviewBubble::FocusedArea{QRect(0, 0, 1280, 720), std::nullopt});
        b->show("Hello there");
        ASSERT_TRUE(b->isVisible());
        EXPECT_EQ(b->style(), c.expected);
        EXPECT_EQ(b->labelText(), "Hello there");
        const QImage& drawn = surface->last;
        ASSERT_EQ(drawn.size(), b->frame().size());
        const Coverage cover = coverage(drawn);
        const int area = drawn.width() * drawn.height();
        // Corners stay see-through; the body is covered.
        EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);
        EXPECT_GT(cover.painted, area / 2);
        if (c.expected == BubbleStyle::comic) {
            // The white balloon (at 0.9 of its size as the pop-in starts) and its shadow.
            EXPECT_GT(cover.white, area / 4);
        } else {
            EXPECT_LT(cover.white, area / 10);
            EXPECT_GT(cover.white, 20);  // the text
        }
    }
}

TEST_F(OverlayBubble, StaysPutWhileVisibleAndComesUpAgainAfterHide) {
    auto b = bubble(OverlayPreviewBubble::FocusedArea{QRect(0, 0, 1280, 720), std::nullopt});
    b->show("one");
    b->show("one two three");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(b->labelText(), "one two three");
    b->hide();
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(surface->hides, 1);
    b->show("again");
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(b->isVisible());
}

TEST_F(OverlayBubble, NoFocusOrAFailingSurfaceLeavesItHidden) {
    auto nowhere = bubble(std::nullopt);
    nowhere->show("text");
    EXPECT_FALSE(nowhere->isVisible());
    EXPECT_TRUE(surface->frames.empty());

    surface->fails = true;
    auto failing = bubble(OverlayPreviewBubble::FocusedArea{QRect(0, 0, 1280, 720), std::nullopt});
    failing->show("text");
    EXPECT_FALSE(failing->isVisible());
}

}  // namespace
