#pragma once

#include <optional>
#include <string>

// Starting this application when the user logs in. Main thread.
class LoginItem {
  public:
    virtual ~LoginItem() = default;
    // Whether the application starts at login now.
    virtual bool isEnabled() = 0;
    // Makes the application start at login; the reason when that failed.
    virtual std::optional<std::string> register_() = 0;
    // Stops the application from starting at login; the reason when that failed.
    virtual std::optional<std::string> unregister() = 0;
};
