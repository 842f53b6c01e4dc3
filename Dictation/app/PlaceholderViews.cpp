#include "Dictation/app/PlaceholderViews.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

std::unique_ptr<QWidget> placeholderView(const std::string& text) {
    auto view = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(view.get());  // owned by the view
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    auto* label = new QLabel(QString::fromStdString(text));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* close = new QPushButton(QStringLiteral("Close"));
    QObject::connect(close, &QPushButton::clicked, close, [close] { close->window()->close(); });
    layout->addWidget(close, 0, Qt::AlignRight);
    view->setMinimumWidth(360);
    return view;
}

ApplicationViews withPlaceholders(ApplicationViews views) {
    if (!views.settings) {
        views.settings = [](AppContext&) {
            return placeholderView("The settings are not part of this build yet.");
        };
    }
    if (!views.permissions) {
        views.permissions = [](AppContext&) {
            return placeholderView("The permissions view is not part of this build yet.");
        };
    }
    if (!views.firstRunKey) {
        views.firstRunKey = [](AppContext&, CleanupEngine) {
            return placeholderView("Cleanup keys cannot be entered in this build yet.");
        };
    }
    if (!views.hotkeys) {
        views.hotkeys = [](AppContext&) {
            return placeholderView(
                "Hold Right Option (Right Alt) to dictate. Keys cannot be changed in this build "
                "yet.");
        };
    }
    if (!views.livePreview) {
        views.livePreview = [](MainQueue&, PreferenceStore&) {
            return std::make_shared<NoLivePreview>();
        };
    }
    return views;
}
