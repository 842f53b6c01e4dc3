#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/StartupDoubles.h"

using Lines = std::vector<std::string>;

// The start-up under test on the virtual clock: the controller and its start-up built from the
// current preferences, with every status the controller shows recorded.
class StartupTest : public ::testing::Test, protected StartupDoubles {
  protected:
    void TearDown() override {
        whisperQueue->runAll();
        main.runUntilIdle();
    }

    // Creates the controller and the start-up from the current preferences.
    void make() {
        StartupDoubles::make(startupWindows);
        statuses.clear();
        statusTrace =
            app->status.subscribe([this](const Status& s) { statuses.push_back(statusText(s)); });
    }
    void storeKey(const std::string& account) {
        secrets->add(keys ? keys->service() : APIKeyStore::serviceName(service), account,
                     "secret-" + account);
    }
    // Launches and runs everything queued, including the model load.
    void launch() {
        make();
        startup->launch();
        settle();
    }
    Lines linesStarting(const std::string& prefix) const {
        Lines found;
        for (const auto& line : logs.lines()) {
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    std::shared_ptr<FakeStartupWindows> startupWindows = std::make_shared<FakeStartupWindows>();
    Lines statuses;
    Observable<Status>::Subscription statusTrace;
};
