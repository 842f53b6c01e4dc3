#pragma once

#include <QWidget>

// The bubble's window: frameless, transparent background, above other windows, on every
// desktop, never activated, never given the focus, and transparent to the mouse. It is an
// override-redirect window on X11, so the window manager neither focuses nor decorates it and
// it never appears in window cycling or the task bar.
class PreviewPanel final : public QWidget {
  public:
    PreviewPanel();
};
