#pragma once

#include <string>

// A tooltip that can lend itself to the live preview where the desktop has no place for the
// bubble: the tray icon's. While the preview shows, the tooltip holds its text; when the preview
// ends, the tooltip gets back its own text (whatever it became meanwhile). Main thread only.
class PreviewToolTip {
  public:
    virtual ~PreviewToolTip() = default;
    // Shows `text` in place of the tooltip's own text.
    virtual void showPreview(const std::string& text) = 0;
    // Puts the tooltip's own text back.
    virtual void endPreview() = 0;
};
