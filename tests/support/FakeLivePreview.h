#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Dictation/controller/LivePreview.h"

// A bubble double: remembers every text shown and whether it is up.
class FakePreviewBubble final : public PreviewBubble {
  public:
    void show(const std::string& text) override {
        shown.push_back(text);
        visible = true;
    }
    bool isVisible() const override { return visible; }
    void hide() override {
        visible = false;
        ++hides;
    }
    std::string last() const { return shown.empty() ? std::string() : shown.back(); }

    std::vector<std::string> shown;
    bool visible = false;
    int hides = 0;
};

// A live preview double: counts starts and stops; the test sets the counters it reports.
class FakeLivePreview final : public LivePreview {
  public:
    void start(std::shared_ptr<Transcriber> whisper, TaskQueue&, TailProvider tail) override {
        ++starts;
        running = true;
        transcriber = std::move(whisper);
        tailProvider = std::move(tail);
    }
    void stop() override {
        ++stops;
        running = false;
    }
    int runs() const override { return runCount; }
    int shown() const override { return shownCount; }
    int skipped() const override { return skippedCount; }
    PreviewBubble& bubble() override { return bubbleWindow; }

    FakePreviewBubble bubbleWindow;
    int starts = 0;
    int stops = 0;
    bool running = false;
    std::shared_ptr<Transcriber> transcriber;
    TailProvider tailProvider;
    int runCount = 0;
    int shownCount = 0;
    int skippedCount = 0;
};
