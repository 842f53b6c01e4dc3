#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Dictation/platform/linux/wayland/WaylandPasteboard.h"
#include "tests/support/DataControlCompositor.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Process.h"
#include "tests/support/SwaySession.h"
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

bool waitForChange(Pasteboard& board, std::int64_t from) {
    for (int i = 0; i < 500; ++i) {
        if (board.changeCount() != from) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The application on the other side of the clipboard.
class OtherApplication {
  public:
    virtual ~OtherApplication() = default;
    // Copies `data` as `type`, to the clipboard or with `primary` to the primary selection.
    virtual void copy(const std::string& type, const std::string& data, bool primary = false) = 0;
    // What it reads as `type` from the clipboard or the primary selection; none when that fails.
    virtual std::optional<std::string> paste(const std::string& type, bool primary = false) = 0;
    // The types it sees on the clipboard.
    virtual std::vector<std::string> listedTypes() = 0;
    // Starts reading `type` and goes after `bytes` bytes, closing its end of the pipe.
    virtual void readTheStartAndGo(const std::string& type, std::size_t bytes) = 0;
};

// wl-clipboard (wl-copy kept running to serve what it copied, wl-paste), on sway.
class WlClipboard final : public OtherApplication {
  public:
    WlClipboard(const std::filesystem::path& dir, std::map<std::string, std::string> env)
        : dir_(dir), env_(std::move(env)) {
        const auto runtime = dir_ / "run";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env_["XDG_RUNTIME_DIR"] = runtime.string();
    }

    void copy(const std::string& type, const std::string& data, bool primary) override {
        const auto file = dir_ / ("copy-" + std::to_string(copies_.size()));
        std::ofstream(file, std::ios::binary) << data;
        copies_.push_back(std::make_unique<Process>(
            std::vector<std::string>{"sh", "-c",
                                     std::string("exec wl-copy --foreground ") +
                                         (primary ? "--primary " : "") + "--type \"$0\" < \"$1\"",
                                     type, file.string()},
            env_));
    }

    std::optional<std::string> paste(const std::string& type, bool primary) override {
        const auto out = dir_ / "pasted";
        std::vector<std::string> args{"wl-paste", "--no-newline", "--type", type};
        if (primary) {
            args.insert(args.begin() + 1, "--primary");
        }
        if (Process::run(args, env_, out.string()) != 0) {
            return std::nullopt;
        }
        return readFile(out);
    }

    std::vector<std::string> listedTypes() override {
        const auto out = dir_ / "types";
        if (Process::run({"wl-paste", "--list-types"}, env_, out.string()) != 0) {
            return {};
        }
        std::vector<std::string> types;
        std::istringstream in(readFile(out));
        for (std::string line; std::getline(in, line);) {
            types.push_back(line);
        }
        return types;
    }

    void readTheStartAndGo(const std::string& type, std::size_t bytes) override {
        const auto head = dir_ / "head";
        ASSERT_EQ(Process::run({"sh", "-c", "wl-paste --type \"$1\" | head -c \"$2\" > \"$0\"",
                                head.string(), type, std::to_string(bytes)},
                               env_),
                  0);
        EXPECT_EQ(readFile(head).size(), bytes);
    }

  private:
    std::filesystem::path dir_;
    std::map<std::string, std::string> env_;
    std::vector<std::unique_ptr<Process>> copies_;
};

// A second pasteboard on the same compositor (no wl-clipboard here speaks ext data control).
class SecondPasteboard final : public OtherApplication {
  public:
    explicit SecondPasteboard(std::string display) : display_(std::move(display)) {}

    void copy(const std::string& type, const std::string& data, bool primary) override {
        PasteboardItem item;
        item.setData(data, type);
        ASSERT_TRUE(board(primary).writeObjects({item}));
    }

    std::optional<std::string> paste(const std::string& type, bool primary) override {
        const auto items = board(primary).pasteboardItems();
        if (!items || items->empty()) {
            return std::nullopt;
        }
        return items->front()->dataForType(type);
    }

    std::vector<std::string> listedTypes() override {
        const auto items = board(false).pasteboardItems();
        return items && !items->empty() ? items->front()->types() : std::vector<std::string>{};
    }

    // A pasteboard whose size cap is `bytes`: its read stops there and closes the pipe.
    void readTheStartAndGo(const std::string& type, std::size_t bytes) override {
        WaylandPasteboard::Limits limits;
        limits.maxTypeBytes = bytes;
        const auto reader = WaylandPasteboard::open(display_, limits);
        ASSERT_TRUE(reader);
        const auto items = reader->pasteboardItems();
        ASSERT_TRUE(items && items->size() == 1);
        EXPECT_EQ(items->front()->dataForType(type), std::nullopt);
    }

  private:
    WaylandPasteboard& board(bool primary) {
        auto& board = primary ? primary_ : clipboard_;
        if (!board) {
            board = WaylandPasteboard::open(display_, {},
                                            primary ? WaylandPasteboard::Selection::primary
                                                    : WaylandPasteboard::Selection::clipboard);
        }
        if (!board) {
            throw std::runtime_error("the second pasteboard did not open");
        }
        return *board;
    }

    std::string display_;
    std::unique_ptr<WaylandPasteboard> clipboard_;
    std::unique_ptr<WaylandPasteboard> primary_;
};

// Where the pasteboard is tested: wlr data control on a real headless sway, with wl-clipboard as
// the other application; ext data control on the data control compositor, with a second
// pasteboard as the other application.
struct Setup {
    const char* name;
    bool sway;
    WaylandPasteboard::Protocol protocol;
};

void PrintTo(const Setup& setup, std::ostream* out) {
    *out << setup.name;
}

const Setup setups[] = {
    {"SwayWlr", true, WaylandPasteboard::Protocol::wlr},
    {"CompositorExt", false, WaylandPasteboard::Protocol::ext},
};

class WaylandPasteboardTest : public ::testing::TestWithParam<Setup> {
  protected:
    WaylandPasteboardTest() {
        if (GetParam().sway) {
            if (!sway) {
                sway = std::make_unique<SwaySession>();
            }
            display = sway->waylandDisplay();
            other = std::make_unique<WlClipboard>(dir.path(), sway->env());
        } else {
            if (!compositor) {
                compositor = std::make_unique<DataControlCompositor>(
                    DATA_CONTROL_COMPOSITOR, DataControlCompositor::Options{});
            }
            display = compositor->waylandDisplay();
            other = std::make_unique<SecondPasteboard>(display);
        }
    }

    static void TearDownTestSuite() {
        sway.reset();
        compositor.reset();
    }

    void copy(const std::string& type, const std::string& data, bool primary = false) {
        other->copy(type, data, primary);
    }
    std::optional<std::string> paste(const std::string& type, bool primary = false) {
        return other->paste(type, primary);
    }
    std::vector<std::string> listedTypes() { return other->listedTypes(); }

    // Our pasteboard, speaking the setup's protocol.
    std::unique_ptr<WaylandPasteboard> open(
        WaylandPasteboard::Limits limits = {},
        WaylandPasteboard::Selection selection = WaylandPasteboard::Selection::clipboard) {
        auto board = WaylandPasteboard::open(display, limits, selection);
        if (board) {
            EXPECT_EQ(board->protocol(), GetParam().protocol);
        }
        return board;
    }

    static inline std::unique_ptr<SwaySession> sway;
    static inline std::unique_ptr<DataControlCompositor> compositor;
    TempDir dir;
    std::string display;
    std::unique_ptr<OtherApplication> other;
};

TEST_P(WaylandPasteboardTest, ReadsWhatAnotherApplicationCopiedByteForByte) {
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

TEST_P(WaylandPasteboardTest, OthersReadEveryTypeWeWriteByteForByte) {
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
TEST_P(WaylandPasteboardTest, AReaderThatGoesEarlyLeavesTheServingIntact) {
    const auto board = open();
    ASSERT_TRUE(board);
    PasteboardItem item;
    item.setData(png, "image/png");
    ASSERT_TRUE(board->writeObjects({item}));
    other->readTheStartAndGo("image/png", 10);
    EXPECT_EQ(paste("image/png"), png);
}

TEST_P(WaylandPasteboardTest, MarkedTextCarriesTheClipboardManagersSecretHint) {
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

TEST_P(WaylandPasteboardTest, PromisedDataIsMadeForEachReadAndTheProviderToldWhenReplaced) {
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

TEST_P(WaylandPasteboardTest, ReadsStopAtTheSizeCapAndAtANewerCopy) {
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

TEST_P(WaylandPasteboardTest, ClearingEmptiesTheClipboardInOneChange) {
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
TEST_P(WaylandPasteboardTest, ThePrimarySelectionIsAPasteboardOfItsOwn) {
    const auto clipboard = open();
    const auto primary = open({}, WaylandPasteboard::Selection::primary);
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

// A provider that holds its pasteboard's thread until it is released (at the latest when its
// Release goes).
class SilentProvider final : public PasteboardDataProvider {
  public:
    struct Release {
        SilentProvider& provider;
        ~Release() { provider.release(); }
    };

    std::optional<std::string> provideDataForType(const std::string&) override {
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return free_; });
        return "late";
    }
    void pasteboardFinishedWithDataProvider() override {}
    void release() {
        {
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
};

// An owner that never answers costs one read step, not the whole read budget, and the reader
// gets nothing.
TEST_P(WaylandPasteboardTest, AnOwnerThatNeverAnswersCostsOneReadStep) {
    WaylandPasteboard::Limits limits;
    limits.readStep = std::chrono::milliseconds(200);
    const auto board = open(limits);
    ASSERT_TRUE(board);
    const auto owner = WaylandPasteboard::open(display);
    ASSERT_TRUE(owner);
    const auto provider = std::make_shared<SilentProvider>();
    const SilentProvider::Release release{*provider};
    PasteboardItem item;
    item.setDataProvider(provider, {"text/plain"});
    const auto before = board->changeCount();
    ASSERT_TRUE(owner->writeObjects({item}));
    ASSERT_TRUE(waitForChange(*board, before));
    LogCapture logs;
    const auto items = board->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->front()->dataForType("text/plain"), std::nullopt);
    EXPECT_TRUE(logs.contains("text/plain was not read (too slow or too large)"));
}

INSTANTIATE_TEST_SUITE_P(Setups, WaylandPasteboardTest, ::testing::ValuesIn(setups),
                         [](const auto& setup) { return std::string(setup.param.name); });

// Where a compositor offers both, ext data control is spoken; the wlr one only when asked for,
// and the two share the seat's clipboard.
TEST(WaylandPasteboardProtocols, ExtIsPreferredWhereBothAreOffered) {
    const DataControlCompositor compositor(DATA_CONTROL_COMPOSITOR, {.ext = true, .wlr = true});
    LogCapture logs;
    const auto ext = WaylandPasteboard::open(compositor.waylandDisplay());
    ASSERT_TRUE(ext);
    EXPECT_EQ(ext->protocol(), WaylandPasteboard::Protocol::ext);
    EXPECT_TRUE(logs.contains("clipboard: speaking ext-data-control-v1"));
    const auto wlr = WaylandPasteboard::open(compositor.waylandDisplay(), {},
                                             WaylandPasteboard::Selection::clipboard,
                                             WaylandPasteboard::Protocol::wlr);
    ASSERT_TRUE(wlr);
    EXPECT_EQ(wlr->protocol(), WaylandPasteboard::Protocol::wlr);
    EXPECT_TRUE(logs.contains("clipboard: speaking wlr-data-control"));

    const auto before = ext->changeCount();
    PasteboardItem item;
    item.setData(html, "text/html");
    ASSERT_TRUE(wlr->writeObjects({item}));
    ASSERT_TRUE(waitForChange(*ext, before));
    const auto items = ext->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    EXPECT_EQ(items->front()->dataForType("text/html"), html);
}

// Each protocol alone: only ext, or only wlr, is what is asked for.
TEST(WaylandPasteboardProtocols, OnlyTheProtocolAskedForIsSpoken) {
    const DataControlCompositor extOnly(DATA_CONTROL_COMPOSITOR, {.ext = true, .wlr = false});
    EXPECT_EQ(WaylandPasteboard::open(extOnly.waylandDisplay(), {},
                                      WaylandPasteboard::Selection::clipboard,
                                      WaylandPasteboard::Protocol::wlr),
              nullptr);
    const DataControlCompositor wlrOnly(DATA_CONTROL_COMPOSITOR, {.ext = false, .wlr = true});
    EXPECT_EQ(WaylandPasteboard::open(wlrOnly.waylandDisplay(), {},
                                      WaylandPasteboard::Selection::clipboard,
                                      WaylandPasteboard::Protocol::ext),
              nullptr);
    const auto fallback = WaylandPasteboard::open(wlrOnly.waylandDisplay());
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->protocol(), WaylandPasteboard::Protocol::wlr);
}

}  // namespace
