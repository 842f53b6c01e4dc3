#pragma once

#include <memory>

#include "DictationKit/Dispatch.h"

class KeyPoster;
class ModifierState;
class Pasteboard;
class PreferenceStore;
class ThisApplication;
class Workspace;

// What the Paster works with. The main queue and the preference store outlive the Paster.
struct PasterServices {
    MainQueue& main;
    PreferenceStore& preferences;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<KeyPoster> keys;
    std::shared_ptr<ModifierState> modifiers;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<ThisApplication> thisApplication;
    // The concurrent user-initiated queue the clipboard reads run on.
    std::shared_ptr<TaskQueue> readQueue;
    // The serial "paste" queue for the key posting; created on first use when not given.
    std::shared_ptr<TaskQueue> pasteQueue;
    // The PRIMARY selection, for targets that paste it with Shift+Insert; none where the
    // desktop has no such selection.
    std::shared_ptr<Pasteboard> primary;
};
