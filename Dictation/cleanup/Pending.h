#pragma once

#include <mutex>

#include "DictationKit/CloudTransport.h"

// Shared by one cloud request and its cancel operation: whichever takes the lock first decides
// whether the request is sent. A request cancelled before it was sent is never sent.
class Pending {
  public:
    // Runs `send` (which returns the transport's cancel operation) unless already cancelled;
    // returns whether it ran.
    template <typename Send>
    bool sendUnlessCancelled(Send&& send) {
        std::lock_guard lock(lock_);
        if (cancelled_) {
            return false;
        }
        cancelRequest_ = send();
        return true;
    }

    // Marks the request cancelled and cancels it in flight, outside the lock.
    void cancel() {
        CancelOperation taken;
        {
            std::lock_guard lock(lock_);
            cancelled_ = true;
            taken = std::move(cancelRequest_);
            cancelRequest_ = nullptr;
        }
        if (taken) {
            taken();
        }
    }

  private:
    std::mutex lock_;
    bool cancelled_ = false;
    CancelOperation cancelRequest_;
};

// The same role for the Anthropic request, whose task is the HTTP client's cancel operation.
using PendingTask = Pending;
