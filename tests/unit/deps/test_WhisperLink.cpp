#include <gtest/gtest.h>
#include <whisper.h>

#include <cstdlib>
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

TEST(TestEnvironment, TestsUseTheirOwnXdgFolders) {
    for (const char* name : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_NE(std::string(value).find("/test-home/"), std::string::npos) << value;
    }
}
