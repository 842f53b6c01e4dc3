// The clipboard on GNOME: our X11 pasteboard on Mutter's XWayland against a native Wayland
// application (Qt on Wayland, no data control, a focused window). What the native application
// copied is saved and put back byte for byte, and the native application pastes what we write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Dictation/paste/ClipboardRead.h"
#include "Dictation/platform/Pasteboard.h"
#include "Dictation/platform/linux/X11Pasteboard.h"
#include "tests/support/MutterSession.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/mutter/MutterKeys.h"

namespace {

std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (char& c : s) {
        c = static_cast<char>(random());
    }
    return s;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string text = "caf\xC3\xA9 \xF0\x9F\x99\x82 line\nnext";
const std::string html = "<p>Hello <b>world</b> \xE2\x80\x94 caf\xC3\xA9</p>";
// Larger than one X request: it goes through XWayland in INCR chunks.
const std::string png = "\x89PNG\r\n\x1A\n" + randomBytes(3 << 20, 11);

using Pairs = std::vector<std::pair<std::string, std::string>>;

class MutterClipboard : public ::testing::Test {
  protected:
    MutterClipboard() {
        env = session.env();
        env["QT_QPA_PLATFORM"] = "wayland";
        const auto runtime = dir.path() / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        // Qt finds the display by its absolute path; its own files go to a folder of its own.
        env["XDG_RUNTIME_DIR"] = runtime.string();
        // The peer stands for another application: under AddressSanitizer, the Wayland proxies
        // its toolkit leaves at exit are no leak of ours.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
        // Our X connection authenticates to XWayland as its clients do.
        ::setenv("XAUTHORITY", session.xAuthority().c_str(), 1);
        board = X11Pasteboard::open(session.x11Display());
    }

    // A native application copies these (type, data) pairs and keeps serving them.
    void nativeCopy(const Pairs& pairs) {
        std::vector<std::string> argv{WAYLAND_CLIP_PEER, "copy"};
        const auto ready = dir.path() / ("copied-" + std::to_string(copies.size()));
        argv.push_back(ready.string());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const auto file =
                dir.path() / ("copy-" + std::to_string(copies.size()) + "-" + std::to_string(i));
            std::ofstream(file, std::ios::binary) << pairs[i].second;
            argv.push_back(pairs[i].first + "=" + file.string());
        }
        const auto log = dir.path() / ("copy-" + std::to_string(copies.size()) + ".log");
        copies.push_back(std::make_unique<Process>(argv, env, "", log.string()));
        pressKeysUntil(*copies.back(), [&] { return std::filesystem::exists(ready); });
        ASSERT_TRUE(std::filesystem::exists(ready)) << readFile(log);
    }

    // Presses a key every 200 ms (the user's Ctrl+C or Ctrl+V) until `done` or the peer ends.
    template <typename Done>
    void pressKeysUntil(Process& peer, Done done) {
        for (int i = 0; i < 100 && !done() && peer.running(); ++i) {
            keys.type("k");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    // What a native application pastes as each of `types`; none when it could not.
    std::optional<std::vector<std::string>> nativePaste(const std::vector<std::string>& types) {
        const auto out = dir.path() / ("pasted-" + std::to_string(pastes++));
        std::filesystem::create_directory(out);
        std::vector<std::string> argv{WAYLAND_CLIP_PEER, "paste", out.string()};
        argv.insert(argv.end(), types.begin(), types.end());
        Process peer(argv, env, "", (out / "log").string());
        pressKeysUntil(peer, [] { return false; });
        if (peer.wait(30000) != 0) {
            ADD_FAILURE() << "the native paste failed: " << readFile(out / "log");
            return std::nullopt;
        }
        std::vector<std::string> pasted;
        for (std::size_t i = 0; i < types.size(); ++i) {
            pasted.push_back(readFile(out / std::to_string(i)));
        }
        return pasted;
    }

    bool waitForChange(std::int64_t from) {
        for (int i = 0; i < 1000; ++i) {
            if (board->changeCount() != from) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    MutterSession session;
    // The seat's keyboard: without one no window gets the keyboard focus, and a Wayland
    // application copies and pastes only with the focus.
    MutterKeys keys{session.busAddress()};
    TempDir dir;
    std::map<std::string, std::string> env;
    std::unique_ptr<X11Pasteboard> board;
    std::vector<std::unique_ptr<Process>> copies;
    int pastes = 0;
};

// The data of `type` in a saved item, if it has that type.
std::optional<std::string> dataOf(const ClipboardSave::Item& item, const std::string& type) {
    for (const auto& [t, data] : item) {
        if (t == type) {
            return data;
        }
    }
    return std::nullopt;
}

TEST_F(MutterClipboard, WhatANativeApplicationCopiedIsSavedAndPutBackByteForByte) {
    ASSERT_TRUE(board) << "no X11 pasteboard on XWayland " << session.x11Display();
    const std::vector<std::string> types{"text/plain;charset=utf-8", "text/html", "image/png"};
    const auto before = board->changeCount();
    nativeCopy({{types[0], text}, {types[1], html}, {types[2], png}});
    ASSERT_TRUE(waitForChange(before));

    // Saved as a paste saves it.
    ClipboardRead read(board->changeCount(), 0);
    const auto saved = readClipboard(*board, read);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1u);
    const ClipboardSave::Item& item = saved->front();
    EXPECT_EQ(dataOf(item, PasteboardTypeString), text);
    EXPECT_EQ(dataOf(item, "text/html"), html);
    EXPECT_EQ(dataOf(item, "image/png"), png);

    // Our text goes on the clipboard, and the native application pastes it.
    PasteboardItem ours;
    ours.setString("dictated \xE2\x80\x94 ok", PasteboardTypeString);
    ASSERT_TRUE(board->writeObjects({ours}));
    const auto pasted = nativePaste({"text/plain;charset=utf-8"});
    ASSERT_TRUE(pasted);
    EXPECT_EQ(pasted->front(), "dictated \xE2\x80\x94 ok");

    // The application that copied is gone by now; the saved copy comes back whole.
    copies.clear();
    ASSERT_TRUE(board->writeObjects(writableItems(*saved)));
    const auto restored = nativePaste(types);
    ASSERT_TRUE(restored);
    EXPECT_EQ((*restored)[0], text);
    EXPECT_EQ((*restored)[1], html);
    EXPECT_EQ((*restored)[2].size(), png.size());
    EXPECT_TRUE((*restored)[2] == png) << "the image differs";
}

}  // namespace
