#pragma once

#include <array>
#include <memory>
#include <string>

#include <QWidget>

#include "Dictation/settings/PermissionRows.h"
#include "Dictation/settings/Ticker.h"

class Hotkey;
class PreferenceStore;
class QKeyEvent;
class QLabel;
class QPushButton;

// The content of the permissions window: the three grants, each with its button, a hint
// about the hotkey and, where the desktop cannot serve something, what and why. Every state is read
// again on each tick of its own ticker, so what it shows is at most about a second old. Escape
// closes the window. Main thread only.
class PermissionsView final : public QWidget {
  public:
    struct Services {
        std::shared_ptr<Permissions> permissions;
        // The dictation key's monitor: whether it has its keyboard watch, and its restart.
        std::shared_ptr<Hotkey> hotkey;
        // "hotkeyCode" is read on every tick.
        PreferenceStore* prefs = nullptr;
        MainQueue* main = nullptr;
        std::string appName;
    };

    explicit PermissionsView(Services services);

    // Reads every state and shows it; each tick calls it.
    void refresh();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct RowWidgets {
        QLabel* mark = nullptr;
        QLabel* label = nullptr;
        QPushButton* button = nullptr;
    };
    PermissionRows::States read();
    void pressed(PermissionRows::Row row);

    Services services_;
    std::array<RowWidgets, 3> rows_{};
    QLabel* hint_ = nullptr;
    std::shared_ptr<Ticker> ticker_;
    Observable<std::int64_t>::Subscription tickWatch_;
};
