#pragma once

#include <memory>
#include <string>

#include <QWidget>

#include "Dictation/app/ApplicationViews.h"
#include "Dictation/controller/LivePreview.h"

// What the shell shows where the view of a window has not been plugged in: a short text and a
// Close button, so that a start-up waiting for the window to close can go on.
std::unique_ptr<QWidget> placeholderView(const std::string& text);

// A live preview that shows nothing: no partial transcripts, and a bubble that only remembers
// whether it would be up. Used while no preview is plugged in.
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
        void show(const std::string&) override { visible_ = true; }
        bool isVisible() const override { return visible_; }
        void hide() override { visible_ = false; }

      private:
        bool visible_ = false;
    };
    NoBubble bubble_;
};

// `views` with a placeholder for each factory left empty (the problem report stays empty: the
// menu entry then does nothing).
ApplicationViews withPlaceholders(ApplicationViews views);
