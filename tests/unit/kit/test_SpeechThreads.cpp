#include <gtest/gtest.h>

#include "DictationKit/SpeechThreads.h"

namespace {

struct Case {
    int physical;
    int active;
    SpeechThreads::Counts expected;
};

TEST(SpeechThreads, FinalRunsUseThePhysicalCoresAndThePreviewLeavesTwo) {
    const Case cases[] = {
        // A 2-core machine: the user waits for both cores; the preview keeps to one.
        {2, 2, {2, 1}},
        // A 4-core laptop with SMT: 4 physical cores, 8 logical ones.
        {4, 8, {4, 6}},
        {4, 4, {4, 2}},
        {1, 1, {1, 1}},
        {3, 3, {3, 1}},
        // Both stop at 8 threads.
        {16, 32, {8, 8}},
        {8, 10, {8, 8}},
        {9, 9, {8, 7}},
        {6, 12, {6, 8}},
        // Restricted to fewer cores than the machine has: never more threads than cores to run on.
        {8, 2, {2, 1}},
        {16, 4, {4, 2}},
        // Physical cores unknown: the active (logical) cores stand for them.
        {0, 4, {4, 2}},
        {-1, 12, {8, 8}},
        // No sensible core count at all still gives one thread each.
        {0, 0, {1, 1}},
        {2, -3, {1, 1}},
    };
    for (const Case& c : cases) {
        const SpeechThreads::Counts counts = SpeechThreads::forCores(c.physical, c.active);
        EXPECT_EQ(counts.transcription, c.expected.transcription)
            << c.physical << " physical, " << c.active << " active";
        EXPECT_EQ(counts.preview, c.expected.preview)
            << c.physical << " physical, " << c.active << " active";
    }
}

TEST(SpeechThreads, TheDeviceLineNamesBothCounts) {
    EXPECT_EQ(SpeechThreads::deviceLine({2, 1}), "speech device: cpu, 2 threads (live preview 1)");
    EXPECT_EQ(SpeechThreads::deviceLine({8, 6}), "speech device: cpu, 8 threads (live preview 6)");
}

}  // namespace
