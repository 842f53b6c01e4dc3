#include <gtest/gtest.h>
#include <whisper.h>

#include <string>

// The speech library is built by the setup and found by the build.
TEST(WhisperLink, DefaultParametersAndSystemInformationComeFromTheLibrary) {
    const whisper_context_params params = whisper_context_default_params();
    EXPECT_TRUE(params.use_gpu);
    const std::string info = whisper_print_system_info();
    EXPECT_NE(info.find("AVX"), std::string::npos) << info;
    const whisper_full_params full = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    EXPECT_EQ(full.strategy, WHISPER_SAMPLING_GREEDY);
}
