#include "Dictation/views/PermissionsView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/hotkeys/Hotkey.h"
#include "Dictation/views/ViewStyle.h"

namespace {

constexpr int windowWidth = 440;
// Object names of the rows' widgets, in row order (for tests and accessibility tools).
const std::array<const char*, 3> rowNames{"microphone", "accessibility", "inputMonitoring"};

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

PermissionsView::PermissionsView(Services services) : services_(std::move(services)) {
    setObjectName("permissionsView");
    QVBoxLayout* layout = ViewStyle::column(*this, windowWidth);

    auto* headline = new QLabel(text(PermissionRows::headline(services_.appName)), this);
    headline->setObjectName("headline");
    ViewStyle::headline(*headline);
    layout->addWidget(headline);

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        RowWidgets& row = rows_[i];
        const QString name = QString::fromUtf8(rowNames[i]);
        auto* line = new QHBoxLayout();  // owned by the column
        row.mark = new QLabel(this);
        row.mark->setObjectName(name + "Mark");
        ViewStyle::title3(*row.mark);
        row.label = new QLabel(this);
        row.label->setObjectName(name + "Label");
        row.label->setWordWrap(true);
        row.button = new QPushButton(this);
        row.button->setObjectName(name + "Button");
        line->addWidget(row.mark);
        line->addWidget(row.label, 1);
        line->addWidget(row.button);
        layout->addLayout(line);
    }

    hint_ = new QLabel(this);
    hint_->setObjectName("hint");
    hint_->setWordWrap(true);
    ViewStyle::caption(*hint_);
    ViewStyle::secondary(*hint_);
    layout->addWidget(hint_);

    // What this desktop cannot do, with the reasons; it does not change while the program runs.
    const auto limits = services_.permissions->desktopLimits();
    if (!limits.empty()) {
        std::string lines;
        for (const auto& line : limits) {
            lines += (lines.empty() ? "" : "\n") + line;
        }
        auto* desktop = new QLabel(text(lines), this);
        desktop->setObjectName("desktopLimits");
        desktop->setWordWrap(true);
        ViewStyle::caption(*desktop);
        layout->addWidget(desktop);
    }

    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const auto row = static_cast<PermissionRows::Row>(i);
        connect(rows_[i].button, &QPushButton::clicked, this, [this, row] { pressed(row); });
    }

    refresh();
    ticker_ = Ticker::make(*services_.main);
    tickWatch_ = ticker_->tick.subscribe([this](const std::int64_t&) { refresh(); });
}

void PermissionsView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        window()->close();
        return;
    }
    QWidget::keyPressEvent(event);
}

PermissionRows::States PermissionsView::read() {
    Permissions& permissions = *services_.permissions;
    return {permissions.microphoneStatus(), permissions.accessibilityTrusted(),
            permissions.inputMonitoringGranted(), services_.hotkey->running()};
}

void PermissionsView::refresh() {
    const PermissionRows::States states = read();
    const auto shown = PermissionRows::rows(states, services_.appName);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        RowWidgets& row = rows_[i];
        row.mark->setText(
            text(shown[i].granted ? PermissionRows::grantedMark : PermissionRows::deniedMark));
        ViewStyle::colour(*row.mark, shown[i].granted ? ViewStyle::green : ViewStyle::red);
        row.label->setText(text(shown[i].label));
        row.button->setText(text(shown[i].buttonTitle));
    }
    const std::int64_t code = services_.prefs->integer(PrefKey::hotkeyCode);
    hint_->setText(text(PermissionRows::hint(Hotkey::label(code), states.hotkeyLive)));
}

void PermissionsView::pressed(PermissionRows::Row row) {
    Permissions& permissions = *services_.permissions;
    const PermissionRows::Action action =
        PermissionRows::action(row, permissions.microphoneStatus());
    if (action.requestMicrophone) {
        permissions.requestMicrophone();
    }
    if (action.promptAccessibility) {
        permissions.accessibilityTrustedWithPrompt();
    }
    if (action.requestInputMonitoring) {
        permissions.requestInputMonitoring();
    }
    if (action.startHotkey) {
        services_.hotkey->start();
    }
    if (action.openPage) {
        permissions.openSettings(action.page);
    }
}
