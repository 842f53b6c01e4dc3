#pragma once

#include <utility>
#include <vector>

#include "Dictation/controller/AppWindows.h"

// Records the dialogs and windows the controller opens.
class FakeAppWindows final : public AppWindows {
  public:
    void cloudConfirmation(CleanupEngine engine, ConsentDialog dialog) override {
        confirmations.emplace_back(engine, dialog);
    }
    void openPermissions() override { ++permissionsOpened; }

    std::vector<std::pair<CleanupEngine, ConsentDialog>> confirmations;
    int permissionsOpened = 0;
};
