#include "Dictation/app/WindowRegistry.h"

#include <utility>

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>

namespace {

// The registry of the process: set while the one registry of the shell exists.
WindowRegistry* current = nullptr;

void centre(QWidget& window) {
    window.adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

}  // namespace

WindowRegistry::WindowRegistry() {
    if (current == nullptr) {
        current = this;
    }
}

WindowRegistry::~WindowRegistry() {
    if (current == this) {
        current = nullptr;
    }
}

WindowRegistry* WindowRegistry::shared() {
    return current;
}

void WindowRegistry::openWindow(const std::string& id, const std::string& title,
                                const Content& content) {
    auto found = windows_.find(id);
    if (found == windows_.end()) {
        auto window = std::make_unique<RegisteredWindow>(content ? content() : nullptr);
        window->setWindowTitle(QString::fromStdString(title));
        window->setCloseHandler([this, id] { closed(id); });
        centre(*window);
        found = windows_.emplace(id, std::move(window)).first;
    }
    RegisteredWindow& window = *found->second;
    if (window.isMinimized()) {
        window.showNormal();
    } else {
        window.show();
    }
    window.raise();
    window.activateWindow();
}

void WindowRegistry::onWindowClose(const std::string& id, std::function<void()> callback) {
    if (windows_.count(id) == 0) {
        return;
    }
    closeCallbacks_[id] = std::move(callback);
}

void WindowRegistry::closeWindow(const std::string& id) {
    if (const auto found = windows_.find(id); found != windows_.end()) {
        found->second->close();
    }
}

QWidget* WindowRegistry::window(const std::string& id) const {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : found->second.get();
}

bool WindowRegistry::isOpen(const std::string& id) const {
    const QWidget* w = window(id);
    return w != nullptr && w->isVisible();
}

bool WindowRegistry::hasVisibleMainWindow() const {
    for (const auto& [id, window] : windows_) {
        if (window->isVisible() && !window->isMinimized()) {
            return true;
        }
    }
    return false;
}

void WindowRegistry::closed(const std::string& id) {
    const auto found = closeCallbacks_.find(id);
    if (found == closeCallbacks_.end()) {
        return;
    }
    auto callback = std::move(found->second);
    closeCallbacks_.erase(found);
    if (callback) {
        QMetaObject::invokeMethod(
            windows_.at(id).get(), [callback = std::move(callback)] { callback(); },
            Qt::QueuedConnection);
    }
}

void openWindow(const std::string& id, const std::string& title,
                const WindowRegistry::Content& content) {
    if (auto* registry = WindowRegistry::shared()) {
        registry->openWindow(id, title, content);
    }
}

void onWindowClose(const std::string& id, std::function<void()> callback) {
    if (auto* registry = WindowRegistry::shared()) {
        registry->onWindowClose(id, std::move(callback));
    }
}

void closeWindow(const std::string& id) {
    if (auto* registry = WindowRegistry::shared()) {
        registry->closeWindow(id);
    }
}
