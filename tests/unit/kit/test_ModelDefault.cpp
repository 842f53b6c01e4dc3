#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/ModelDefault.h"

namespace {

using Ids = std::vector<std::string>;

const Ids builtIn = {"ggml-large-v3-turbo-q5_0.bin", "ggml-small.en.bin", "ggml-base.en.bin"};

struct Case {
    std::optional<std::string> stored;
    Ids ids;
    bool gpu;
    std::string expected;
};

TEST(ModelDefault, AStoredChoiceIsKeptElseTheMachineDecides) {
    const Case cases[] = {
        // First launch: the best model only with a GPU; the fast one on a CPU.
        {std::nullopt, builtIn, true, "ggml-large-v3-turbo-q5_0.bin"},
        {std::nullopt, builtIn, false, "ggml-base.en.bin"},
        // A stored choice stays, whatever the machine.
        {"ggml-large-v3-turbo-q5_0.bin", builtIn, false, "ggml-large-v3-turbo-q5_0.bin"},
        {"ggml-small.en.bin", builtIn, false, "ggml-small.en.bin"},
        {"ggml-small.en.bin", builtIn, true, "ggml-small.en.bin"},
        {"ggml-base.en.bin", builtIn, true, "ggml-base.en.bin"},
        // A stored name the catalogue does not hold (exactly) counts as no choice.
        {"no-such-model.bin", builtIn, true, "ggml-large-v3-turbo-q5_0.bin"},
        {"no-such-model.bin", builtIn, false, "ggml-base.en.bin"},
        {"GGML-BASE.EN.BIN", builtIn, true, "ggml-large-v3-turbo-q5_0.bin"},
        {"", builtIn, false, "ggml-base.en.bin"},
        // A replacement catalogue without the fast model: its first entry.
        {std::nullopt, Ids{"m.bin", "n.bin"}, false, "m.bin"},
        {"x.bin", Ids{"m.bin", "n.bin"}, false, "m.bin"},
        {"n.bin", Ids{"m.bin", "n.bin"}, false, "n.bin"},
        // A replacement catalogue that holds it anywhere.
        {std::nullopt, Ids{"m.bin", "ggml-base.en.bin"}, false, "ggml-base.en.bin"},
        {std::nullopt, Ids{"m.bin", "ggml-base.en.bin"}, true, "m.bin"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelDefault::chosen(c.stored, c.ids, c.gpu), c.expected)
            << c.stored.value_or("(absent)") << (c.gpu ? " with a GPU" : " on the CPU");
    }
}

}  // namespace
