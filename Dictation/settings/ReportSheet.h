#pragma once

#include <functional>
#include <string>

// The confirmation before a cleanup problem report: a modal alert with an accessory checkbox.
// Main thread only.
class ReportSheet {
  public:
    virtual ~ReportSheet() = default;

    struct Sheet {
        std::string message;
        std::string informativeText;
        // The checkbox starts off.
        std::string checkboxTitle;
        bool checkboxEnabled = false;
        // The first button, then the second.
        std::string continueTitle;
        std::string cancelTitle;
    };

    // Activates the application, shows the alert and calls `answered` once: whether the first
    // button was chosen, and the checkbox's state then.
    virtual void run(const Sheet& sheet,
                     const std::function<void(bool continued, bool checked)>& answered) = 0;
};
