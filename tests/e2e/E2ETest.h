#pragma once

#include <gtest/gtest.h>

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
        EXPECT_EQ(TalvexSession::leftoverProcesses(root), std::vector<pid_t>{})
            << "processes of the test left behind";
    }

    TalvexSession& start(TalvexSession::Options options = {}) {
        session = std::make_unique<TalvexSession>(std::move(options));
        return *session;
    }

    std::unique_ptr<TalvexSession> session;
};
