#include "Dictation/app/QtAlerts.h"

#include <gtest/gtest.h>

#include <optional>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "Dictation/app/QtMainQueue.h"
#include "tests/support/FakeWorkspace.h"
#include "tests/support/QtTestApp.h"

namespace {

class QtAlertsTest : public ::testing::Test {
  protected:
    QtAlertsTest() { qtTestApp(); }

    // Waits for the alert, lets `look` read it, then clicks the button titled `choose` (or
    // rejects the alert, as Escape does, when there is none).
    void answerWith(const QString& choose, std::function<void(QMessageBox&)> look = {}) {
        QObject::connect(&poller, &QTimer::timeout, [this, choose, look] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            poller.stop();
            activationsWhenShown = application.activations;
            if (look) {
                look(*box);
            }
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == choose) {
                    button->click();
                    return;
                }
            }
            box->reject();
        });
        poller.start(5);
    }

    QTimer poller;
    QtMainQueue main;
    FakeThisApplication application;
    QtAlerts alerts{main, application};
    int activationsWhenShown = -1;
};

Alert consentAlert(bool onDeviceEnabled) {
    return Alert{"Send transcripts to Anthropic?",
                 "Your words go to Anthropic for cleanup.",
                 {{"Continue", true}, {"Use On-device", onDeviceEnabled}, {"Turn Off", true}},
                 2};
}

TEST_F(QtAlertsTest, TheAlertIsQueuedShowsItsTextsAndButtonsInOrderAndAnswersTheIndex) {
    std::optional<std::size_t> answer;
    QStringList titles;
    std::vector<bool> enabled;
    QString text;
    QString informative;
    alerts.run(consentAlert(false), [&](std::size_t i) { answer = i; });
    EXPECT_EQ(application.activations, 0) << "nothing runs inside the call";
    answerWith("Turn Off", [&](QMessageBox& box) {
        text = box.text();
        informative = box.informativeText();
        for (QAbstractButton* b : box.buttons()) {
            titles << b->text();
            enabled.push_back(b->isEnabled());
        }
    });
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 2u);
    EXPECT_EQ(activationsWhenShown, 1) << "the application is activated before the alert shows";
    EXPECT_EQ(text, "Send transcripts to Anthropic?");
    EXPECT_EQ(informative, "Your words go to Anthropic for cleanup.");
    EXPECT_EQ(titles, (QStringList{"Continue", "Use On-device", "Turn Off"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
}

TEST_F(QtAlertsTest, EscapeGivesTheCancelButton) {
    std::optional<std::size_t> answer;
    alerts.run(Alert{"Use Write mode?", "", {{"Continue", true}, {"Cancel", true}}, 1},
               [&](std::size_t i) { answer = i; });
    answerWith("no such button");  // rejects the box, as Escape does
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 1u);
}

TEST_F(QtAlertsTest, TheFirstButtonAnswersZero) {
    std::optional<std::size_t> answer;
    alerts.run(Alert{"On-device cleanup", "It runs on this computer.", {{"OK", true}}, 0},
               [&](std::size_t i) { answer = i; });
    answerWith("OK");
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, 0u);
}

}  // namespace
