#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/paste/SystemPaster.h"
#include "Dictation/platform/ThisApplication.h"
#include "Dictation/platform/linux/OwnKeyPosts.h"
#include "Dictation/platform/linux/X11KeyPoster.h"
#include "Dictation/platform/linux/X11Pasteboard.h"
#include "Dictation/platform/linux/X11Workspace.h"
#include "DictationKit/Dispatch.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

// This system as an application: by default without any window, so it never becomes active;
// with a helper window (as the shell has), it activates that window through the window manager.
class HelperWindowApplication final : public ThisApplication {
  public:
    explicit HelperWindowApplication(std::shared_ptr<X11Workspace> workspace)
        : workspace_(std::move(workspace)) {}
    // The process whose window is this system's helper window; 0 for none.
    void setHelper(std::int32_t pid) { helperPid_ = pid; }

    bool isActive() override { return helperPid_ != 0 && workspace_->isFrontmost(helperPid_); }
    void activateIgnoringOtherApps() override {
        if (helperPid_ != 0) {
            workspace_->activate(helperPid_);
        }
    }
    bool hasVisibleMainWindow() override { return false; }

  private:
    std::shared_ptr<X11Workspace> workspace_;
    std::atomic<std::int32_t> helperPid_{0};
};

// A Paster on the real X11 pasteboard, key poster and workspace of a private X server. The main
// queue and the paste queue run on the virtual clock when the test says so; clipboard reads run
// on real threads, and the test waits in real time for what other programs do.
class PasterX11Test : public testing::Test {
  protected:
    using Pairs = std::map<std::string, std::string>;

    explicit PasterX11Test(X11Pasteboard::Limits limits = {}) {
        registerDefaultPreferences(prefs);
        // The display may take a moment to accept connections after it has named itself.
        for (int i = 0; i < 100 && !pasteboard; ++i) {
            pasteboard = X11Pasteboard::open(x.display(), limits);
            if (!pasteboard) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (!pasteboard) {
            throw std::runtime_error("no pasteboard");
        }
        primary = X11Pasteboard::open(x.display(), limits, X11Pasteboard::Selection::primary);
        if (!primary) {
            throw std::runtime_error("no PRIMARY pasteboard");
        }
        paster = std::make_shared<SystemPaster>(PasterServices{main, prefs, pasteboard, keys, keys,
                                                               workspace, thisApplication, reads,
                                                               pasteQueue, primary});
        paster->setHotkeyCodeSource([] { return 61; });
    }

    ~PasterX11Test() override {
        paster.reset();
        reads.reset();  // joins the reading threads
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
    // Runs the main queue as results arrive (real time) until `done` holds. Other programs
    // change what `done` looks at without queueing anything, so it is asked every few ms.
    bool pumpUntil(const std::function<bool()>& done, int realMs = 10000) {
        const auto settled = [&] {
            settle();
            return done();
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (std::chrono::steady_clock::now() < end) {
            if (main.pumpUntil(settled, 5)) {
                return true;
            }
        }
        return settled();
    }

    // Starts a paste into `target`; the result lands in `result`.
    void paste(const std::string& text, std::optional<FocusTarget> target) {
        result.reset();
        paster->paste(text, target, 0, [this](PasteOutcome outcome) {
            EXPECT_FALSE(result.has_value()) << "done called twice";
            result = outcome;
        });
    }
    // Pastes into the frontmost application and runs until the paste has written its text
    // (the save has ended); the change count of that write.
    std::int64_t pasteAndWaitForWrite(const std::string& text) {
        const auto before = pasteboard->changeCount();
        paste(text, workspace->frontmostApplication());
        EXPECT_TRUE(pumpUntil([&] { return pasteboard->changeCount() != before; }))
            << "the paste never wrote its text";
        return pasteboard->changeCount();
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = (dir.path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::string randomBytes(std::size_t size, std::uint32_t seed) {
        std::mt19937 random(seed);
        std::string s(size, '\0');
        for (auto& c : s) {
            c = static_cast<char>(random());
        }
        return s;
    }

    // Starts a CLIPBOARD owner and waits until the pasteboard has seen it take over.
    std::unique_ptr<Process> own(std::vector<std::string> argv,
                                 const std::string& stdoutFile = "") {
        const auto before = pasteboard->changeCount();
        auto p = std::make_unique<Process>(std::move(argv), x.env(), stdoutFile);
        EXPECT_TRUE(pumpUntil([&] { return pasteboard->changeCount() != before; }))
            << "the owner never showed up";
        return p;
    }
    // The user copies `bytes` as `type` with xclip.
    std::unique_ptr<Process> xclipIn(const std::string& bytes, const std::string& type) {
        return own({"xclip", "-selection", "clipboard", "-quiet", "-t", type, "-i",
                    file("in-" + std::to_string(++files_), bytes)});
    }
    // What `xclip -o -t type` prints; absent when it fails.
    std::optional<std::string> xclipOut(const std::string& type) {
        const auto out = (dir.path() / "out").string();
        if (Process::run({"xclip", "-selection", "clipboard", "-o", "-t", type}, x.env(), out) !=
            0) {
            return std::nullopt;
        }
        return contentsOf(out);
    }
    // Type -> "N bytes #hash" of what xclip reads for each type of `expected`: failures show
    // sizes, not megabytes of data.
    Pairs xclipSummary(const Pairs& expected) {
        Pairs got;
        for (const auto& [type, data] : expected) {
            const auto out = xclipOut(type);
            got[type] = out ? summary(*out) : "unreadable";
        }
        return got;
    }
    static Pairs summary(const Pairs& pairs) {
        Pairs out;
        for (const auto& [type, data] : pairs) {
            out[type] = summary(data);
        }
        return out;
    }
    static std::string summary(const std::string& data) {
        return std::to_string(data.size()) + " bytes #" +
               std::to_string(std::hash<std::string>{}(data));
    }

    // The first log line that starts with `prefix`, or "".
    std::string line(const std::string& prefix) const {
        for (const auto& l : logs.lines()) {
            if (l.rfind(prefix, 0) == 0) {
                return l;
            }
        }
        return "";
    }

    XServer x;
    LogCapture logs;
    ManualMainQueue main;
    TempDir dir;
    PreferenceStore prefs{dir.path() / "preferences.json"};
    SystemClock realClock;
    std::shared_ptr<OwnKeyPosts> posts = std::make_shared<OwnKeyPosts>(realClock);
    std::shared_ptr<X11Pasteboard> pasteboard;
    // The PRIMARY selection, which Shift+Insert targets paste.
    std::shared_ptr<X11Pasteboard> primary;
    std::shared_ptr<X11KeyPoster> keys = std::make_shared<X11KeyPoster>(posts, x.display());
    std::shared_ptr<X11Workspace> workspace = std::make_shared<X11Workspace>(x.display());
    std::shared_ptr<HelperWindowApplication> thisApplication =
        std::make_shared<HelperWindowApplication>(workspace);
    std::shared_ptr<ThreadPool> reads = std::make_shared<ThreadPool>("user-initiated", 2);
    std::shared_ptr<ManualQueue> pasteQueue = std::make_shared<ManualQueue>("paste");
    std::shared_ptr<SystemPaster> paster;
    std::optional<PasteOutcome> result;

  private:
    int files_ = 0;
};
