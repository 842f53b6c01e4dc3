// Moving a 20 MB image through the CLIPBOARD under a private Xvfb.
//
// BM_ReadFromXclip: xclip owns a 20 MB image/png; one iteration lists the clipboard and reads
// the image (INCR, in xclip's chunk size).
// BM_ServeToOurReader/chunk: one pasteboard owns the image, served by INCR in chunks of the
// argument's size; a second pasteboard (its own connection) lists and reads it.
// BM_ServeToXclip: the pasteboard owns the image; one iteration is `xclip -o` writing it to a
// file (includes starting xclip).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "Dictation/platform/linux/X11Pasteboard.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

constexpr std::size_t imageBytes = 20u << 20;

struct Display {
    XServer x{false};
    TempDir dir;
    std::string image;
    std::string imageFile;

    Display() {
        std::mt19937 random(7);
        image.resize(imageBytes);
        for (auto& c : image) {
            c = static_cast<char>(random());
        }
        imageFile = (dir.path() / "image.png").string();
        std::ofstream(imageFile, std::ios::binary) << image;
    }
};

Display& display() {
    static Display d;
    return d;
}

std::unique_ptr<X11Pasteboard> open(X11Pasteboard::Limits limits = {}) {
    for (int i = 0; i < 100; ++i) {
        if (auto p = X11Pasteboard::open(display().x.display(), limits)) {
            return p;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// Lists the clipboard and reads `type`; the number of bytes read (0 on failure).
std::size_t readType(Pasteboard& pasteboard, const std::string& type) {
    const auto items = pasteboard.pasteboardItems();
    if (!items || items->empty()) {
        return 0;
    }
    const auto data = (*items)[0]->dataForType(type);
    return data ? data->size() : 0;
}

bool waitForOwner(Pasteboard& pasteboard, std::int64_t before) {
    for (int i = 0; i < 1000 && pasteboard.changeCount() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pasteboard.changeCount() != before;
}

void BM_ReadFromXclip(benchmark::State& state) {
    auto reader = open();
    const auto before = reader->changeCount();
    Process xclip({"xclip", "-selection", "clipboard", "-quiet", "-t", "image/png", "-i",
                   display().imageFile},
                  display().x.env());
    if (!waitForOwner(*reader, before)) {
        state.SkipWithError("xclip did not take the clipboard");
        return;
    }
    for (auto _ : state) {
        if (readType(*reader, "image/png") != imageBytes) {
            state.SkipWithError("the image did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(imageBytes));
}
BENCHMARK(BM_ReadFromXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServeToOurReader(benchmark::State& state) {
    X11Pasteboard::Limits limits;
    limits.chunkBytes = std::size_t(state.range(0));
    auto owner = open(limits);
    auto reader = open();
    PasteboardItem item;
    item.setData(display().image, "image/png");
    const auto before = reader->changeCount();
    if (!owner->writeObjects({item}) || !waitForOwner(*reader, before)) {
        state.SkipWithError("could not take the clipboard");
        return;
    }
    for (auto _ : state) {
        if (readType(*reader, "image/png") != imageBytes) {
            state.SkipWithError("the image did not arrive whole");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(imageBytes));
}
BENCHMARK(BM_ServeToOurReader)
    ->Arg(256 << 10)
    ->Arg(1 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ServeToXclip(benchmark::State& state) {
    auto owner = open();
    PasteboardItem item;
    item.setData(display().image, "image/png");
    if (!owner->writeObjects({item})) {
        state.SkipWithError("could not take the clipboard");
        return;
    }
    const auto out = (display().dir.path() / "out.png").string();
    for (auto _ : state) {
        if (Process::run({"xclip", "-selection", "clipboard", "-o", "-t", "image/png"},
                         display().x.env(), out) != 0 ||
            std::filesystem::file_size(out) != imageBytes) {
            state.SkipWithError("xclip did not read the image whole");
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(imageBytes));
}
BENCHMARK(BM_ServeToXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
