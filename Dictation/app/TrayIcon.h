#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMenu>
#include <QSystemTrayIcon>

#include "Dictation/app/MenuContent.h"
#include "Dictation/preview/PreviewToolTip.h"

// The menu-bar item: a tray icon whose image follows the controller and whose menu is built from
// `menuRows`. Choosing a row hands its action to `act`. Its tooltip is the status, except while
// the live preview borrows it (on a desktop with no bubble). Main thread only.
class TrayIcon final : public PreviewToolTip {
  public:
    using Act = std::function<void(const MenuAction&)>;
    explicit TrayIcon(Act act);
    ~TrayIcon() override;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows these rows and this image; the menu is rebuilt only when its rows changed, or when
    // `force` is set (a row's check mark may have been toggled by a click the owner refused).
    // The status (the first row) is also the tooltip and the menu window's title, which window
    // lists and screen readers show.
    void update(const std::vector<MenuRow>& rows, MenuBarIcon icon, bool force = false);
    void show() { tray_.show(); }

    void showPreview(const std::string& text) override;
    void endPreview() override;

    QMenu& menu() { return menu_; }
    QSystemTrayIcon& trayIcon() { return tray_; }
    std::optional<MenuBarIcon> icon() const { return icon_; }

  private:
    void build(QMenu& menu, const std::vector<MenuRow>& rows);
    // The status, the tooltip's own text.
    QString status() const;

    Act act_;
    QMenu menu_;
    std::vector<std::unique_ptr<QMenu>> submenus_;
    QSystemTrayIcon tray_;
    std::vector<MenuRow> rows_;
    std::optional<MenuBarIcon> icon_;
    bool previewing_ = false;
};
