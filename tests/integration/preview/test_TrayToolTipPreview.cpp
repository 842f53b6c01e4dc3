// The preview in the tray icon's tooltip, on a real X server (Xvfb + openbox) with a real system
// tray (trayer): while the preview shows, pointing at the icon shows the preview's words; once it
// ends, pointing at it again shows the status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QSystemTrayIcon>
#include <QToolTip>

#include "Dictation/app/MenuContent.h"
#include "Dictation/app/TrayIcon.h"
#include "Dictation/preview/ToolTipPreviewBubble.h"
#include "DictationKit/Status.h"
#include "tests/support/Process.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/XServer.h"

namespace {

// A private X desktop with a tray panel at the top right, and this program's Qt application on
// it. The session bus is a path that does not exist, so Qt embeds the icon in the panel (XEmbed)
// instead of asking the machine's own bus for a notifier host.
class TrayDesktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        x_ = std::make_unique<XServer>();
        ::setenv("DISPLAY", x_->display().c_str(), 1);
        ::setenv("XAUTHORITY", "/dev/null", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/talvex-test-bus", 1);
        trayer_ = std::make_unique<Process>(
            std::vector<std::string>{"trayer", "--edge", "top", "--align", "right", "--widthtype",
                                     "request", "--height", "24"},
            x_->env());
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() {
        app_.reset();
        trayer_.reset();
        x_.reset();
    }

    // Points at (x, y), after leaving the icon so the tooltip is asked for afresh; the pointer
    // then moves by one pixel inside, as a hand does, which is what wakes the tooltip.
    void pointAt(int x, int y) {
        QToolTip::hideText();
        Process::run({"xdotool", "mousemove", "--sync", "600", "400"}, x_->env());
        processEventsUntil([] { return !QToolTip::isVisible(); }, 2000);
        for (const int dx : {0, 1}) {
            Process::run(
                {"xdotool", "mousemove", "--sync", std::to_string(x + dx), std::to_string(y)},
                x_->env());
            processEventsUntil([] { return false; }, 100);
        }
    }
    // The tooltip that comes up while pointing at the icon.
    QString toolTipOverIcon(const QRect& icon) {
        pointAt(icon.center().x(), icon.center().y());
        processEventsUntil([] { return QToolTip::isVisible(); }, 5000);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    static std::unique_ptr<XServer> x_;
    static std::unique_ptr<Process> trayer_;
    static std::unique_ptr<QApplication> app_;
    static int argc_;
    static char name_[];
    static char* argv_[];
};

std::unique_ptr<XServer> TrayDesktop::x_;
std::unique_ptr<Process> TrayDesktop::trayer_;
std::unique_ptr<QApplication> TrayDesktop::app_;
int TrayDesktop::argc_ = 1;
char TrayDesktop::name_[] = "talvex-tray-test";
char* TrayDesktop::argv_[] = {TrayDesktop::name_, nullptr};

MenuState ready() {
    MenuState state;
    state.status = Status{Status::Kind::ready};
    return state;
}

TEST_F(TrayDesktop, ThePreviewShowsInTheIconsTooltipAndTheStatusComesBack) {
    ASSERT_TRUE(processEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000));
    TrayIcon tray([](const MenuAction&) {});
    MenuState state = ready();
    tray.update(menuRows(state), MenuBarIcon::idle);
    tray.show();
    // Embedded in the panel: a real place on the screen.
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const QRect g = tray.trayIcon().geometry();
            return g.isValid() && g.width() > 0 && g.x() > 0;
        },
        10000));
    const QRect icon = tray.trayIcon().geometry();
    EXPECT_EQ(toolTipOverIcon(icon), "Ready");

    ToolTipPreviewBubble bubble(tray);
    bubble.show("Listening\u2026");
    state.status = Status{Status::Kind::recording};
    tray.update(menuRows(state), MenuBarIcon::recording);
    EXPECT_EQ(toolTipOverIcon(icon), "Listening\u2026");
    bubble.show("hello from the tray");
    EXPECT_EQ(toolTipOverIcon(icon), "hello from the tray");

    state.status = Status{Status::Kind::transcribing};
    tray.update(menuRows(state), MenuBarIcon::busy);
    bubble.hide();
    EXPECT_EQ(toolTipOverIcon(icon), "Transcribing\u2026");
}

}  // namespace
