#pragma once

#include <memory>

#include "Dictation/controller/LivePreview.h"

// The live preview on a desktop that cannot show the bubble without taking the focus: nothing
// runs and nothing shows.
class NoLivePreview final : public LivePreview {
  public:
    void start(std::shared_ptr<Transcriber>, TaskQueue&, TailProvider) override {}
    void stop() override {}
    int runs() const override { return 0; }
    int shown() const override { return 0; }
    int skipped() const override { return 0; }
    PreviewBubble& bubble() override { return bubble_; }

  private:
    class NoBubble final : public PreviewBubble {
      public:
        void show(const std::string&) override {}
        bool isVisible() const override { return false; }
        void hide() override {}
    };
    NoBubble bubble_;
};
