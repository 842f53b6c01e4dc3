#pragma once

#include <cstddef>
#include <vector>

// What the controller and the live preview need of the recorder: 16 kHz mono clips.
class AudioRecorder {
  public:
    virtual ~AudioRecorder() = default;
    // Clears the clip and starts capturing; throws with a description when it cannot.
    virtual void start() = 0;
    // Ends the capture and returns every sample since start.
    virtual std::vector<float> stop() = 0;
    // The last `count` samples of the clip (all of them when there are fewer).
    virtual std::vector<float> tail(std::size_t count) const = 0;
};
