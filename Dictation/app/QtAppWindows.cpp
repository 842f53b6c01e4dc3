#include "Dictation/app/QtAppWindows.h"

#include <string>

#include "Dictation/controller/Startup.h"
#include "DictationKit/CloudConsent.h"
#include "DictationKit/Disclosure.h"
#include "DictationKit/EngineGate.h"
#include "DictationKit/WriteGate.h"

QtAppWindows::QtAppWindows(Alerts& alerts, OnDeviceService& onDevice,
                           std::function<void()> openPermissions)
    : alerts_(alerts), onDevice_(onDevice), openPermissions_(std::move(openPermissions)) {}

Alert QtAppWindows::cleanupAlert(CleanupEngine engine, bool onDeviceSelectable) {
    Alert alert;
    alert.message = Disclosure::confirmTitle(engine);
    alert.informativeText = Disclosure::confirm(engine);
    alert.buttons = {{std::string(Disclosure::claudeContinue), true},
                     {std::string(Disclosure::claudeUseOnDevice), onDeviceSelectable},
                     {std::string(Disclosure::claudeOff), true}};
    // Closing the dialog any other way counts as "Off".
    alert.cancelButton = 2;
    return alert;
}

Alert QtAppWindows::writeAlert(CleanupEngine engine) {
    Alert alert;
    alert.message = WriteGate::confirmTitle(engine);
    alert.informativeText = WriteGate::confirm(engine);
    alert.buttons = {{std::string(Disclosure::claudeContinue), true}, {"Cancel", true}};
    alert.cancelButton = 1;
    return alert;
}

void QtAppWindows::cloudConfirmation(CleanupEngine engine, ConsentDialog dialog) {
    if (dialog == ConsentDialog::write) {
        alerts_.run(writeAlert(engine), [weak = startup_, engine](std::size_t button) {
            if (auto startup = weak.lock()) {
                startup->engineChoice().writeDialogAnswered(engine, button == 0);
            }
        });
        return;
    }
    const bool onDevice = EngineGate::selectable(CleanupEngine::onDevice, onDevice_.availability());
    alerts_.run(cleanupAlert(engine, onDevice), [weak = startup_, engine](std::size_t button) {
        auto startup = weak.lock();
        if (!startup) {
            return;
        }
        const auto choice = button == 0   ? CloudConsent::Choice::continue_
                            : button == 1 ? CloudConsent::Choice::onDevice
                                          : CloudConsent::Choice::off;
        startup->engineChoice().cleanupDialogAnswered(engine, choice);
    });
}
