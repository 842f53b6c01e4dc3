#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Dictation/controller/StartupServices.h"

// Records the windows and alerts the start-up opens; the test closes them.
class FakeStartupWindows final : public StartupWindows {
  public:
    void openFirstRunKey(CleanupEngine engine, OnClose onClose) override {
        opened.push_back("firstRunKey " + rawValue(engine));
        closeHandler = std::move(onClose);
    }
    void openHotkeys(OnClose onClose) override {
        opened.push_back("hotkeys");
        closeHandler = std::move(onClose);
    }
    void openPermissions(const std::string& title) override {
        opened.push_back("permissions " + title);
        permissionsVisible = true;
    }
    bool permissionsOpen() override { return permissionsVisible; }
    void alert(const std::string& message, const std::string&) override {
        opened.push_back("alert " + message);
    }
    // Closes the last onboarding or key window opened.
    void close() {
        auto handler = std::exchange(closeHandler, nullptr);
        if (handler) {
            handler();
        }
    }

    std::vector<std::string> opened;
    bool permissionsVisible = false;
    OnClose closeHandler;
};

// Model files in memory: which are complete, what verification answers, and a download that
// the test drives by hand.
class FakeModelSource final : public ModelSource {
  public:
    std::string chosenId() override { return chosen(); }
    bool isComplete(const std::string& id) override { return complete.count(id) != 0; }
    Verification verify(const std::string& id) override {
        verified.push_back(id);
        if (verifyAnswers.empty()) {
            return {};
        }
        Verification answer = verifyAnswers.front();
        verifyAnswers.erase(verifyAnswers.begin());
        if (answer.kind == Verification::Kind::redownload) {
            complete.erase(id);
        }
        return answer;
    }
    std::filesystem::path folder() override { return "/models"; }
    void download(const std::string& id, Progress p, Completion c) override {
        downloads.push_back(id);
        progress = p;
        completion = c;
        running[id] = {std::move(p), std::move(c)};
    }
    // Ends the download: the file is there on success.
    void finish(std::optional<std::string> error = std::nullopt) {
        if (!error) {
            complete.insert({downloads.back(), true});
        }
        completion(std::move(error));
    }

    std::function<std::string()> chosen = [] { return std::string("ggml-base.en.bin"); };
    std::map<std::string, bool> complete;
    std::vector<Verification> verifyAnswers;
    std::vector<std::string> verified;
    // Ends the download of `id`, when several run.
    void finish(const std::string& id, std::optional<std::string> error = std::nullopt) {
        const Completion done = running.at(id).completion;
        running.erase(id);
        if (!error) {
            complete.insert({id, true});
        }
        done(std::move(error));
    }

    std::vector<std::string> downloads;
    // The last download's callbacks.
    Progress progress;
    Completion completion;
    // The callbacks of every download not finished with `finish(id)`, by model.
    struct Callbacks {
        Progress progress;
        Completion completion;
    };
    std::map<std::string, Callbacks> running;
};
