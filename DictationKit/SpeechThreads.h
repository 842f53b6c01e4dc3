#pragma once

#include <string>

// How many threads whisper.cpp uses on the CPU.
namespace SpeechThreads {

// The threads of the two kinds of run. The final transcription, which the user waits for after
// key-up, uses every physical core (at most 8); the live preview runs while the user speaks and
// while the recorder and the desktop need the processor, so it leaves two cores to them.
struct Counts {
    int transcription = 1;
    int preview = 1;

    bool operator==(const Counts&) const = default;
};

// The final run: the physical cores this process may use (never more than its active cores),
// at least 1 and at most 8. The preview: the active cores minus 2, at least 1 and at most 8.
// `physicalCores` of 0 or less means unknown: the active cores stand for them.
Counts forCores(int physicalCores, int activeCores);

// The log line of a model loaded on the CPU: "speech device: cpu, 2 threads (live preview 1)".
std::string deviceLine(const Counts& counts);

}  // namespace SpeechThreads
