#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"
#include "tests/integration/wayland/SwayFixture.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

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

const std::string html = "<p>Hello <b>world</b> \xE2\x80\x94 caf\xC3\xA9</p>";
const std::string png = "\x89PNG\r\n\x1A\n" + randomBytes(4 << 20, 7);

class WaylandPasteboardTest : public SwayFixture {
  protected:
    WaylandPasteboardTest() {
        const auto runtime = dir.path() / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env = sway->env();
        env["XDG_RUNTIME_DIR"] = runtime.string();
    }

    // Another application copies `data` as `type` (wl-copy, kept running to serve it), to the
    // clipboard or with `primary` to the primary selection.
    void copy(const std::string& type, const std::string& data, bool primary = false) {
        const auto file = dir.path() / ("copy-" + std::to_string(copies.size()));
        std::ofstream(file, std::ios::binary) << data;
        copies.push_back(std::make_unique<Process>(
            std::vector<std::string>{"sh", "-c",
                                     std::string("exec wl-copy --foreground ") +
                                         (primary ? "--primary " : "") + "--type \"$0\" < \"$1\"",
                                     type, file.string()},
            env));
    }

    // What another application reads as `type` (wl-paste) from the clipboard, or with `primary`
    // from the primary selection; none when that fails.
    std::optional<std::string> paste(const std::string& type, bool primary = false) {
        const auto out = dir.path() / "pasted";
        std::vector<std::string> args{"wl-paste", "--no-newline", "--type", type};
        if (primary) {
            args.insert(args.begin() + 1, "--primary");
        }
        if (Process::run(args, env, out.string()) != 0) {
            return std::nullopt;
        }
        return readFile(out);
    }

    std::vector<std::string> listedTypes() {
        const auto out = dir.path() / "types";
        if (Process::run({"wl-paste", "--list-types"}, env, out.string()) != 0) {
            return {};
        }
        std::vector<std::string> types;
        std::istringstream in(readFile(out));
        for (std::string line; std::getline(in, line);) {
            types.push_back(line);
        }
        return types;
    }

    static bool waitForChange(Pasteboard& board, std::int64_t from) {
        for (int i = 0; i < 500; ++i) {
            if (board.changeCount() != from) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::unique_ptr<WaylandPasteboard> open(WaylandPasteboard::Limits limits = {}) {
        return WaylandPasteboard::open(sway->waylandDisplay(), limits);
    }

    TempDir dir;
    std::map<std::string, std::string> env;
    std::vector<std::unique_ptr<Process>> copies;
};

TEST_F(WaylandPasteboardTest, ReadsWhatAnotherApplicationCopiedByteForByte) {
    const auto board = open();
    ASSERT_TRUE(board);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"text/plain;charset=utf-8", "caf\xC3\xA9 \xF0\x9F\x99\x82 line\nnext"},
        {"text/html", html},
        {"image/png", png},
    };
    for (const auto& [type, data] : cases) {
        const auto before = board->changeCount();
        copy(type, data);
        ASSERT_TRUE(waitForChange(*board, before)) << type;
        const auto items = board->pasteboardItems();
        ASSERT_TRUE(items && items->size() == 1) << type;
        const auto& types = items->front()->types();
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
        EXPECT_EQ(items->front()->dataForType(type), data) << type;
    }
}

TEST_F(WaylandPasteboardTest, OthersReadEveryTypeWeWriteByteForByte) {
    const auto board = open();
    ASSERT_TRUE(board);
    const auto before = board->changeCount();
    PasteboardItem item;
    item.setString("caf\xC3\xA9 dictated", PasteboardTypeString);
    item.setData(html, "text/html");
    item.setData(png, "image/png");
    ASSERT_TRUE(board->writeObjects({item}));
    const auto ours = board->changeCount();
    EXPECT_NE(ours, before);
    for (const char* type : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"}) {
        EXPECT_EQ(paste(type), "caf\xC3\xA9 dictated") << type;
    }
    EXPECT_EQ(paste("STRING"), "caf\xE9 dictated");
    EXPECT_EQ(paste("text/html"), html);
    EXPECT_EQ(paste("image/png"), png);
    // Reading changes nothing: the count still identifies our write.
    EXPECT_EQ(board->changeCount(), ours);
    const auto items = board->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->front()->dataForType("image/png"), png);
}

// A reader that stops early (a pipe closed after 10 bytes) costs nothing but its transfer.
TEST_F(WaylandPasteboardTest, AReaderThatGoesEarlyLeavesTheServingIntact) {
    const auto board = open();
    ASSERT_TRUE(board);
    PasteboardItem item;
    item.setData(png, "image/png");
    ASSERT_TRUE(board->writeObjects({item}));
    const auto head = dir.path() / "head";
    ASSERT_EQ(
        Process::run({"sh", "-c", "wl-paste --type image/png | head -c 10 > \"$0\"", head.string()},
                     env),
        0);
    EXPECT_EQ(readFile(head), png.substr(0, 10));
    EXPECT_EQ(paste("image/png"), png);
}

TEST_F(WaylandPasteboardTest, MarkedTextCarriesTheClipboardManagersSecretHint) {
    const auto board = open();
    ASSERT_TRUE(board);
    PasteboardItem item;
    item.setString("hidden", PasteboardTypeString);
    item.setData("", "org.nspasteboard.ConcealedType");
    ASSERT_TRUE(board->writeObjects({item}));
    EXPECT_EQ(paste("x-kde-passwordManagerHint"), "secret");
    EXPECT_EQ(paste("org.nspasteboard.ConcealedType"), "");
    PasteboardItem plain;
    plain.setString("open", PasteboardTypeString);
    ASSERT_TRUE(board->writeObjects({plain}));
    const auto types = listedTypes();
    EXPECT_EQ(std::find(types.begin(), types.end(), "x-kde-passwordManagerHint"), types.end());
}

class CountingProvider final : public PasteboardDataProvider {
  public:
    std::optional<std::string> provideDataForType(const std::string& type) override {
        ++requests;
        return type == "text/html"
                   ? std::optional<std::string>("<i>" + std::to_string(requests) + "</i>")
                   : std::nullopt;
    }
    void pasteboardFinishedWithDataProvider() override { ++finished; }
    std::atomic<int> requests{0};
    std::atomic<int> finished{0};
};

TEST_F(WaylandPasteboardTest, PromisedDataIsMadeForEachReadAndTheProviderToldWhenReplaced) {
    const auto board = open();
    ASSERT_TRUE(board);
    const auto provider = std::make_shared<CountingProvider>();
    PasteboardItem item;
    item.setDataProvider(provider, {"text/html", "text/rtf"});
    ASSERT_TRUE(board->writeObjects({item}));
    EXPECT_EQ(paste("text/html"), "<i>1</i>");
    EXPECT_EQ(paste("text/html"), "<i>2</i>");
    EXPECT_EQ(paste("text/rtf"), "");  // refused: the reader gets nothing
    EXPECT_EQ(provider->finished, 0);
    const auto before = board->changeCount();
    copy("text/plain", "someone else");
    ASSERT_TRUE(waitForChange(*board, before));
    for (int i = 0; i < 500 && provider->finished == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(provider->finished, 1);
}

TEST_F(WaylandPasteboardTest, ReadsStopAtTheSizeCapAndAtANewerCopy) {
    WaylandPasteboard::Limits limits;
    limits.maxTypeBytes = 1000;
    const auto board = open(limits);
    ASSERT_TRUE(board);
    auto before = board->changeCount();
    copy("text/plain", std::string(1000, 'a'));
    ASSERT_TRUE(waitForChange(*board, before));
    auto items = board->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->front()->dataForType("text/plain"), std::string(1000, 'a'));
    before = board->changeCount();
    copy("text/plain", std::string(1001, 'b'));
    ASSERT_TRUE(waitForChange(*board, before));
    EXPECT_EQ(items->front()->dataForType("text/plain"), std::nullopt);  // listed before it
    items = board->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->front()->dataForType("text/plain"), std::nullopt);  // too large
    EXPECT_EQ(items->front()->dataForType("text/html"), std::nullopt);   // not offered
}

TEST_F(WaylandPasteboardTest, ClearingEmptiesTheClipboardInOneChange) {
    const auto board = open();
    ASSERT_TRUE(board);
    PasteboardItem item;
    item.setString("gone soon", PasteboardTypeString);
    ASSERT_TRUE(board->writeObjects({item}));
    const auto written = board->changeCount();
    ASSERT_TRUE(board->clearContents());
    EXPECT_NE(board->changeCount(), written);
    EXPECT_TRUE(listedTypes().empty());
    const auto items = board->pasteboardItems();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

TEST(WaylandPasteboard, NoneWithoutACompositor) {
    EXPECT_EQ(WaylandPasteboard::open("/nonexistent/wayland-9"), nullptr);
}

// The primary selection is a pasteboard of its own: what is written there is read there, and
// the clipboard is left alone, both ways.
TEST_F(WaylandPasteboardTest, ThePrimarySelectionIsAPasteboardOfItsOwn) {
    const auto clipboard = open();
    const auto primary =
        WaylandPasteboard::open(sway->waylandDisplay(), {}, WaylandPasteboard::Selection::primary);
    ASSERT_TRUE(clipboard);
    ASSERT_TRUE(primary);

    const std::int64_t first = clipboard->changeCount();
    copy("text/plain", "on the clipboard");
    ASSERT_TRUE(waitForChange(*clipboard, first));
    const std::int64_t before = primary->changeCount();
    PasteboardItem item;
    item.setString("for Shift+Insert", PasteboardTypeString);
    ASSERT_TRUE(primary->writeObjects({item}));
    EXPECT_NE(primary->changeCount(), before);
    EXPECT_EQ(paste("text/plain", true), "for Shift+Insert");
    EXPECT_EQ(paste("text/plain"), "on the clipboard");

    // Another application's selection of text reaches the primary pasteboard only.
    const std::int64_t clipboardChanges = clipboard->changeCount();
    const std::int64_t primaryChanges = primary->changeCount();
    copy("text/plain", "selected elsewhere", true);
    ASSERT_TRUE(waitForChange(*primary, primaryChanges));
    const auto items = primary->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ((*items)[0]->dataForType("text/plain"), "selected elsewhere");
    EXPECT_EQ(clipboard->changeCount(), clipboardChanges);
    EXPECT_EQ(paste("text/plain"), "on the clipboard");
}

}  // namespace
