#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "tests/support/TalvexSession.h"

// One talvex session per test. When the test ends the session goes, and nothing it started may
// be left running.
class E2ETest : public ::testing::Test {
  protected:
    void TearDown() override {
        if (!session) {
            return;
        }
        if (HasFailure()) {
            std::cerr << "--- talvex log ---\n"
                      << session->log() << "--- talvex output ---\n"
                      << session->output() << "--- statuses ---\n"
                      << TalvexSession::read(session->statusFile());
        }
        const std::string root = session->root();
        session.reset();
        // Processes already told to stop may take a moment to go on a loaded machine.
        std::vector<pid_t> left;
        TalvexSession::waitUntil(
            [&] {
                left = TalvexSession::leftoverProcesses(root);
                return left.empty();
            },
            5000);
        std::string named;
        for (const pid_t pid : left) {
            std::string command = TalvexSession::read("/proc/" + std::to_string(pid) + "/cmdline");
            std::replace(command.begin(), command.end(), '\0', ' ');
            named += std::to_string(pid) + ": " + command + "\n";
        }
        EXPECT_EQ(left, std::vector<pid_t>{}) << "processes of the test left behind:\n" << named;
    }

    TalvexSession& start(TalvexSession::Options options = {}) {
        session = std::make_unique<TalvexSession>(std::move(options));
        return *session;
    }

    std::unique_ptr<TalvexSession> session;
};
