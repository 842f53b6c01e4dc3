#pragma once

#include <chrono>
#include <thread>

#include "Dictation/keys/APIKeyStore.h"

// Waits in real time (at most 5 s) until the key store's background preload has finished.
inline bool preloadEnds(const APIKeyStore& store) {
    for (int i = 0; i < 5000 && !store.isLoaded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return store.isLoaded();
}
