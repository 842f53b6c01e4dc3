#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/paste/SystemPaster.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/FakePasteDevices.h"
#include "tests/support/FakePasteboard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

// A Paster on the virtual clock: the main queue and the paste queue run when the test says so,
// clipboard reads run on real threads against the fake pasteboard.
class PasterTest : public testing::Test {
  protected:
    using Pairs = FakePasteboard::Pairs;
    static constexpr std::int32_t editorPid = 42;
    static constexpr std::int32_t rdpPid = 77;

    PasterTest() {
        registerDefaultPreferences(prefs);
        workspace->launch({editorPid, "org.example.Editor"});
        workspace->launch({rdpPid, "com.microsoft.rdc.macos"});
        workspace->bringToFront(editorPid);
        paster->setHotkeyCodeSource([this] { return hotkeyCode; });
    }

    ~PasterTest() override {
        for (const auto& type : blocked_) {
            pasteboard->unblock(type);
        }
        paster.reset();
        reads.reset();  // joins the reading threads
    }

    void block(const std::string& type) {
        blocked_.insert(type);
        pasteboard->block(type);
    }
    void unblock(const std::string& type) {
        blocked_.erase(type);
        pasteboard->unblock(type);
    }

    // Runs the main queue and the paste queue until neither has work.
    void settle() {
        do {
            main.runUntilIdle();
        } while (pasteQueue->runAll() > 0);
    }
    // Moves virtual time forward by `ms`, running both queues as it goes.
    void advance(std::int64_t ms) {
        const std::int64_t target = main.nowMs() + ms;
        settle();
        while (main.nowMs() < target) {
            main.advance(1);
            settle();
        }
    }
    // Waits (real time) until the most recent clipboard read has handed its items over.
    void waitForRead() {
        ASSERT_TRUE(main.pumpUntil([&] {
            const auto& read = paster->pendingRead();
            return read && read->finished;
        }));
        settle();
    }

    // Starts a paste into `target`; the result lands in `result`.
    void paste(const std::string& text, std::optional<FocusTarget> target) {
        result.reset();
        paster->paste(text, target, 3, [this](PasteOutcome outcome) {
            EXPECT_FALSE(result.has_value()) << "done called twice";
            result = outcome;
        });
    }
    void pasteLocal(const std::string& text) {
        paste(text, FocusTarget{editorPid, "org.example.Editor"});
    }

    // The line of the log that starts with `prefix`, or "" when there is none.
    std::string line(const std::string& prefix) const {
        for (const auto& l : logs.lines()) {
            if (l.rfind(prefix, 0) == 0) {
                return l;
            }
        }
        return "";
    }
    int count(const std::string& prefix) const {
        int n = 0;
        for (const auto& l : logs.lines()) {
            n += l.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    std::vector<KeyStep> postedSteps() {
        std::vector<KeyStep> steps;
        for (const auto& p : keys->posts()) {
            steps.push_back(p.step);
        }
        return steps;
    }

    LogCapture logs;
    ManualMainQueue main;
    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<RecordingKeyPoster> keys =
        std::make_shared<RecordingKeyPoster>(main.virtualClock());
    std::shared_ptr<HeldModifiers> modifiers = std::make_shared<HeldModifiers>(main.virtualClock());
    std::shared_ptr<TimedDesktop> workspace = std::make_shared<TimedDesktop>(main.virtualClock());
    std::shared_ptr<ThreadPool> reads = std::make_shared<ThreadPool>("user-initiated", 2);
    std::shared_ptr<ManualQueue> pasteQueue = std::make_shared<ManualQueue>("paste");
    // The PRIMARY selection, which only Shift+Insert targets use.
    std::shared_ptr<FakePasteboard> primary = std::make_shared<FakePasteboard>();
    std::shared_ptr<SystemPaster> paster = std::make_shared<SystemPaster>(
        PasterServices{main, prefs, pasteboard, keys, modifiers, workspace, workspace, reads,
                       pasteQueue, primary});
    std::int64_t hotkeyCode = 61;
    std::optional<PasteOutcome> result;

  private:
    std::set<std::string> blocked_;
};
