#include "Dictation/app/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "Dictation/app/QtMainQueue.h"
#include "Dictation/app/QtThisApplication.h"
#include "tests/support/QtTestApp.h"

namespace {

class WindowRegistryTest : public ::testing::Test {
  protected:
    WindowRegistryTest() { qtTestApp(); }

    // A content factory that counts how often it was asked.
    WindowRegistry::Content label(const char* text) {
        return [this, text] {
            ++created;
            return std::make_unique<QLabel>(QString::fromUtf8(text));
        };
    }

    WindowRegistry registry;
    int created = 0;
};

TEST_F(WindowRegistryTest, OpeningTwiceGivesOneWindowCentredAndInFront) {
    registry.openWindow("settings", "Talvex Settings", label("first"));
    QWidget* first = registry.window("settings");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), "Talvex Settings");
    EXPECT_TRUE(first->isVisible());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((first->frameGeometry().center() - centre).manhattanLength(), 10);

    registry.openWindow("settings", "Other title", label("second"));
    EXPECT_EQ(registry.window("settings"), first);
    EXPECT_EQ(created, 1) << "the content of a later call is not used";
    EXPECT_EQ(first->windowTitle(), "Talvex Settings");
    EXPECT_NE(first->findChild<QLabel*>()->text().toStdString(), "second");
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::activeWindow() == first; }));
}

TEST_F(WindowRegistryTest, ClosingHidesAndReopeningShowsTheSameWindowWithItsContent) {
    registry.openWindow("permissions", "Talvex Permissions", label("kept"));
    QWidget* window = registry.window("permissions");
    window->move(window->pos() + QPoint(30, 20));
    const QPoint moved = window->pos();
    registry.closeWindow("permissions");
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(registry.isOpen("permissions"));
    EXPECT_EQ(registry.window("permissions"), window) << "a closed window stays registered";

    registry.openWindow("permissions", "Talvex Permissions", label("new"));
    EXPECT_EQ(registry.window("permissions"), window);
    EXPECT_TRUE(registry.isOpen("permissions"));
    EXPECT_EQ(window->findChild<QLabel*>()->text(), "kept");
    EXPECT_EQ(window->pos(), moved);
    EXPECT_EQ(created, 1);
}

TEST_F(WindowRegistryTest, ACloseCallbackRunsOnceQueuedAndTheLastOneWins) {
    registry.openWindow("onboarding", "Welcome", label("hello"));
    int earlier = 0;
    int later = 0;
    registry.onWindowClose("onboarding", [&] { ++earlier; });
    registry.onWindowClose("onboarding", [&] { ++later; });
    registry.closeWindow("onboarding");
    EXPECT_EQ(later, 0) << "the callback is queued, not run inside the close";
    ASSERT_TRUE(processEventsUntil([&] { return later == 1; }));
    EXPECT_EQ(earlier, 0);

    // Once only: closing again after reopening calls nothing.
    registry.openWindow("onboarding", "Welcome", label("hello"));
    registry.closeWindow("onboarding");
    QApplication::processEvents();
    EXPECT_EQ(later, 1);
}

TEST_F(WindowRegistryTest, UnknownWindowsAreIgnored) {
    bool called = false;
    registry.onWindowClose("never-opened", [&] { called = true; });
    registry.closeWindow("never-opened");
    // Opening it afterwards and closing it does not find the dropped callback.
    registry.openWindow("never-opened", "Late", label("late"));
    registry.closeWindow("never-opened");
    QApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_FALSE(registry.isOpen("missing"));
    EXPECT_EQ(registry.window("missing"), nullptr);
}

TEST_F(WindowRegistryTest, AVisibleMainWindowIsAShownWindowThatIsNotMinimised) {
    EXPECT_FALSE(registry.hasVisibleMainWindow());
    registry.openWindow("settings", "Talvex Settings", label("s"));
    EXPECT_TRUE(registry.hasVisibleMainWindow());
    registry.window("settings")->showMinimized();
    EXPECT_FALSE(registry.hasVisibleMainWindow());
    EXPECT_TRUE(registry.isOpen("settings")) << "a minimised window is still open";
    registry.openWindow("settings", "Talvex Settings", label("s"));
    EXPECT_TRUE(registry.hasVisibleMainWindow());
    registry.closeWindow("settings");
    EXPECT_FALSE(registry.hasVisibleMainWindow());
}

TEST_F(WindowRegistryTest, TheProcessWideOperationsUseTheShellsRegistry) {
    ASSERT_EQ(WindowRegistry::shared(), &registry);
    openWindow("settings", "Talvex Settings", label("shared"));
    EXPECT_TRUE(registry.isOpen("settings"));
    bool closed = false;
    onWindowClose("settings", [&] { closed = true; });
    closeWindow("settings");
    EXPECT_TRUE(processEventsUntil([&] { return closed; }));
}

TEST_F(WindowRegistryTest, ThisApplicationActivatesItsHelperWindowAndAnswersFromTheRegistry) {
    QtMainQueue main;
    QtThisApplication application(main, registry);
    EXPECT_FALSE(application.hasVisibleMainWindow());
    application.activateIgnoringOtherApps();
    EXPECT_TRUE(application.helperWindow().isVisible());
    EXPECT_FALSE(application.hasVisibleMainWindow()) << "the helper window never counts";
    ASSERT_TRUE(processEventsUntil([&] { return application.isActive(); }));

    // From a background thread the answers come from the main thread.
    registry.openWindow("settings", "Talvex Settings", label("s"));
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = application.hasVisibleMainWindow() ? 1 : 0; });
    ASSERT_TRUE(processEventsUntil([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    ASSERT_TRUE(processEventsUntil(
        [&] { return QApplication::activeWindow() == registry.window("settings"); }));
    EXPECT_FALSE(application.helperWindow().isVisible()) << "it hides once it loses the focus";
}

}  // namespace
