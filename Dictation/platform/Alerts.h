#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A modal alert: a message, an informative text and its buttons in the order shown.
struct Alert {
    struct Button {
        std::string title;
        bool enabled = true;
    };
    std::string message;
    std::string informativeText;
    std::vector<Button> buttons;
    // The button that Escape and the window's close button stand for; none: the alert can only
    // be answered with a button.
    std::optional<std::size_t> cancelButton;
};

// Shows modal alerts. Main thread only.
class Alerts {
  public:
    virtual ~Alerts() = default;
    // Queues the alert on the main queue (it never runs inside this call); the application is
    // activated before it shows. `answered` gets the index of the chosen button.
    virtual void run(Alert alert, std::function<void(std::size_t)> answered) = 0;
};
