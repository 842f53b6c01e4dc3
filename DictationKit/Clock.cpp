#include "DictationKit/Clock.h"

#include <thread>

std::int64_t SystemClock::nowMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::chrono::system_clock::time_point SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

void SystemClock::sleepMs(std::int64_t ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

VirtualClock::VirtualClock(std::chrono::system_clock::time_point wallStart)
    : wallStart_(wallStart) {}

std::chrono::system_clock::time_point VirtualClock::wallNow() const {
    return wallStart_ + std::chrono::milliseconds(now_.load());
}

void VirtualClock::sleepMs(std::int64_t ms) {
    if (ms > 0) {
        now_.fetch_add(ms);
    }
}

void VirtualClock::advance(std::int64_t ms) {
    if (ms > 0) {
        now_.fetch_add(ms);
    }
}

void VirtualClock::set(std::int64_t ms) {
    now_.store(ms);
}
