#include "Dictation/app/QtAlerts.h"

#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "Dictation/base/BuildInfo.h"

QtAlerts::QtAlerts(MainQueue& main, ThisApplication& application)
    : main_(main), application_(application) {}

void QtAlerts::run(Alert alert, std::function<void(std::size_t)> answered) {
    main_.async([this, alert = std::move(alert), answered = std::move(answered)] {
        show(alert, answered);
    });
}

void QtAlerts::show(const Alert& alert, const std::function<void(std::size_t)>& answered) {
    application_.activateIgnoringOtherApps();
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(BuildInfo::displayName));
    box.setIcon(QMessageBox::Information);
    box.setText(QString::fromStdString(alert.message));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    std::vector<QPushButton*> buttons;
    for (const auto& spec : alert.buttons) {
        // One role for every button, so that the desktop's layout keeps the given order.
        QPushButton* button =
            box.addButton(QString::fromStdString(spec.title), QMessageBox::ActionRole);
        button->setEnabled(spec.enabled);
        buttons.push_back(button);
    }
    if (!buttons.empty()) {
        box.setDefaultButton(buttons.front());
    }
    if (alert.cancelButton && *alert.cancelButton < buttons.size()) {
        box.setEscapeButton(buttons[*alert.cancelButton]);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i] == clicked) {
            answered(i);
            return;
        }
    }
    if (alert.cancelButton) {
        answered(*alert.cancelButton);
    }
}
