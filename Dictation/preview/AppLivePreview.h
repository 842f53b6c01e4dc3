#pragma once

#include <functional>
#include <memory>

#include "Dictation/controller/LivePreview.h"

class MainQueue;
class PreferenceStore;

// The application's live preview: the controller on `main` with the Qt bubble, shaped to its
// balloon whenever `compositing` says the desktop does not composite. Call on the main thread
// after the Qt application exists; give the result to DictationController::Services::preview.
std::shared_ptr<LivePreview> makeAppLivePreview(MainQueue& main, PreferenceStore& prefs,
                                                std::function<bool()> compositing);

// The same with the bubble drawn on `bubble` (an overlay surface, on Wayland).
std::shared_ptr<LivePreview> makeAppLivePreview(MainQueue& main, PreferenceStore& prefs,
                                                std::unique_ptr<PreviewBubble> bubble);
