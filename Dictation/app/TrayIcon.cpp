#include "Dictation/app/TrayIcon.h"

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QKeySequence>

#include "Dictation/app/MenuBarImages.h"

namespace {

// The rows differ only in the status (the first row's title).
bool onlyStatusChanged(const std::vector<MenuRow>& now, const std::vector<MenuRow>& before) {
    if (now.empty() || now.size() != before.size()) {
        return false;
    }
    MenuRow status = now.front();
    status.title = before.front().title;
    return status == before.front() && std::equal(now.begin() + 1, now.end(), before.begin() + 1);
}

}  // namespace

TrayIcon::TrayIcon(Act act) : act_(std::move(act)) {
    tray_.setContextMenu(&menu_);
    // Like a menu-bar item, a plain click opens the menu too (the context menu is the right
    // click).
    QObject::connect(&tray_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && !menu_.isVisible()) {
                             menu_.popup(QCursor::pos());
                         }
                     });
}

TrayIcon::~TrayIcon() {
    tray_.setContextMenu(nullptr);
}

void TrayIcon::update(const std::vector<MenuRow>& rows, MenuBarIcon icon, bool force) {
    if (icon_ != icon) {
        icon_ = icon;
        tray_.setIcon(menuBarImage(icon));
    }
    if (!force && !menu_.isEmpty() && onlyStatusChanged(rows, rows_)) {
        // A new status alone (a download counting up) keeps the entries: an open submenu stays
        // open and a click in progress lands on the entry it aimed at.
        rows_ = rows;
        menu_.actions().front()->setText(QString::fromStdString(rows_.front().title));
    } else if (force || rows != rows_ || menu_.isEmpty()) {
        rows_ = rows;
        menu_.clear();
        submenus_.clear();
        build(menu_, rows_);
    } else {
        return;
    }
    if (!rows_.empty()) {
        if (!previewing_) {
            tray_.setToolTip(status());
        }
        menu_.setWindowTitle(status());
    }
}

void TrayIcon::showPreview(const std::string& text) {
    previewing_ = true;
    tray_.setToolTip(QString::fromStdString(text));
}

void TrayIcon::endPreview() {
    previewing_ = false;
    tray_.setToolTip(status());
}

QString TrayIcon::status() const {
    return rows_.empty() ? QString() : QString::fromStdString(rows_.front().title);
}

void TrayIcon::build(QMenu& menu, const std::vector<MenuRow>& rows) {
    for (const MenuRow& row : rows) {
        const QString title = QString::fromStdString(row.title);
        switch (row.kind) {
            case MenuRow::Kind::separator:
                menu.addSeparator();
                break;
            case MenuRow::Kind::submenu: {
                auto submenu = std::make_unique<QMenu>(title);
                build(*submenu, row.rows);
                menu.addMenu(submenu.get());
                submenus_.push_back(std::move(submenu));
                break;
            }
            case MenuRow::Kind::item: {
                QAction* action = menu.addAction(title);
                action->setEnabled(row.enabled);
                action->setCheckable(row.checkable);
                action->setChecked(row.checked);
                if (!row.shortcut.empty()) {
                    action->setShortcut(QKeySequence(QString::fromStdString(row.shortcut)));
                }
                if (row.action.kind != MenuAction::Kind::none) {
                    QObject::connect(action, &QAction::triggered,
                                     [this, chosen = row.action] { act_(chosen); });
                }
                break;
            }
        }
    }
}
