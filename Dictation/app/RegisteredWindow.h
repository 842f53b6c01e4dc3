#pragma once

#include <functional>
#include <memory>

#include <QWidget>

// A window of the registry: it holds its content, and closing it only hides it.
class RegisteredWindow final : public QWidget {
  public:
    explicit RegisteredWindow(std::unique_ptr<QWidget> content);
    // Called each time the window closes.
    void setCloseHandler(std::function<void()> handler) { closed_ = std::move(handler); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    std::function<void()> closed_;
};
