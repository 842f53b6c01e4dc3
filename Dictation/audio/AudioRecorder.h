#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// What the controller and the live preview need of the recorder: 16 kHz mono clips.
class AudioRecorder {
  public:
    // Told once, from the audio thread, when the microphone goes away or fails during a capture.
    // The samples heard until then stay for stop().
    using Lost = std::function<void()>;

    virtual ~AudioRecorder() = default;
    // Clears the clip and starts capturing; throws with a description when it cannot.
    virtual void start(Lost lost) = 0;
    // Ends the capture and hands over every sample since start; the recorder keeps no copy.
    virtual std::vector<float> stop() = 0;
    // The last `count` samples of the clip (all of them when there are fewer).
    virtual std::vector<float> tail(std::size_t count) const = 0;
};
