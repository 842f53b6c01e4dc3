#pragma once

#include <functional>

// Tells when the machine woke from sleep. The handler runs on the main thread after each wake,
// for as long as the object lives.
class SystemWake {
  public:
    virtual ~SystemWake() = default;
    virtual void onWake(std::function<void()> handler) = 0;
};
