#include <gtest/gtest.h>
#include <llama.h>
#include <whisper.h>

#include <string>

// whisper.cpp and llama.cpp in one program: they link together only when they share one ggml
// (two copies clash on hundreds of symbols), and both then see the same backends.
TEST(EnginesLink, BothLibrariesRunOnTheSameGgmlBackends) {
    llama_backend_init();
    const std::string llama = llama_print_system_info();
    const std::string whisper = whisper_print_system_info();
    llama_backend_free();

    // whisper.cpp's report is its own part followed by the backends' features, which is all of
    // llama.cpp's report.
    ASSERT_NE(llama.find("CPU : "), std::string::npos) << llama;
    EXPECT_NE(llama.find("AVX2 = 1"), std::string::npos) << llama;
    ASSERT_GE(whisper.size(), llama.size()) << whisper;
    EXPECT_EQ(whisper.substr(whisper.size() - llama.size()), llama) << whisper;
    EXPECT_EQ(whisper.rfind("WHISPER : ", 0), 0U) << whisper;
}

TEST(EnginesLink, LlamaLibraryAnswersWithoutAModel) {
    EXPECT_GE(llama_max_devices(), 1U);
    EXPECT_TRUE(llama_supports_mmap());
}
