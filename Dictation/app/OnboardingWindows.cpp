#include "Dictation/app/OnboardingWindows.h"

#include "Dictation/controller/DictationController.h"
#include "Dictation/controller/Startup.h"
#include "Dictation/settings/FirstRunKeyModel.h"
#include "Dictation/settings/SettingsModel.h"
#include "Dictation/views/FirstRunKeyView.h"
#include "Dictation/views/HotkeysView.h"
#include "Dictation/views/PermissionsView.h"

std::unique_ptr<QWidget> OnboardingWindows::firstRunKey(CleanupEngine engine) const {
    const std::weak_ptr<Startup> weak = startup;
    FirstRunKeyModel::Services services{keys,
                                        [weak](CleanupEngine e) {
                                            if (auto s = weak.lock()) {
                                                s->engineChoice().setEngine(e);
                                            }
                                        },
                                        [weak](const std::string& reason) {
                                            if (auto s = weak.lock()) {
                                                s->engineChoice().markChosen(reason);
                                            }
                                        },
                                        app->onDevice().availability(), Startup::applicationName()};
    return std::make_unique<FirstRunKeyView>(FirstRunKeyModel::make(engine, std::move(services)));
}

std::unique_ptr<QWidget> OnboardingWindows::hotkeys() const {
    return std::make_unique<HotkeysView>(
        SettingsModel::create({prefs, main, keys, loginItem, settings}));
}

std::unique_ptr<QWidget> OnboardingWindows::permissionsView() const {
    return std::make_unique<PermissionsView>(PermissionsView::Services{
        permissions, app->hotkey, &prefs, &main, Startup::applicationName()});
}
