#pragma once

#include "DictationKit/KeyStep.h"

// Posts synthetic key events into the focused application, in posting order. Every event carries
// PasteChord's tag, so the keyboard tap knows it as this system's own. Used from the paste queue;
// the caller sleeps each step's waitAfterMs on its clock.
class KeyPoster {
  public:
    virtual ~KeyPoster() = default;
    // Posts one step; false when the event could not be made (it is then skipped).
    virtual bool post(const KeyStep& step) = 0;
};
