#include "Dictation/preview/AppLivePreview.h"

#include "Dictation/preview/LivePreviewController.h"
#include "Dictation/preview/QtPreviewBubble.h"

std::shared_ptr<LivePreview> makeAppLivePreview(MainQueue& main, PreferenceStore& prefs,
                                                std::function<bool()> compositing) {
    return LivePreviewController::create(
        main, prefs,
        std::make_unique<QtPreviewBubble>(prefs, QtPreviewBubble::PointerLocation{},
                                          std::move(compositing)));
}

std::shared_ptr<LivePreview> makeAppLivePreview(MainQueue& main, PreferenceStore& prefs,
                                                std::unique_ptr<PreviewBubble> bubble) {
    return LivePreviewController::create(main, prefs, std::move(bubble));
}
