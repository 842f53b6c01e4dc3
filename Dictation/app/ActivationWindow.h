#pragma once

#include <QWidget>

// The small helper window through which a tray application becomes the active application: it
// is shown and focused only for that, and hides itself as soon as it loses the focus.
class ActivationWindow final : public QWidget {
  public:
    ActivationWindow();
    // Maps the window and asks for the input focus.
    void activate();

  protected:
    bool event(QEvent* event) override;
};
