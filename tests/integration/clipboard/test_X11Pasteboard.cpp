#include "Dictation/platform/linux/X11Pasteboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace {

using namespace std::chrono_literals;
using Pairs = std::map<std::string, std::string>;

bool eventually(const std::function<bool()>& done, int realMs = 5000) {
    for (int waited = 0; waited < realMs; waited += 5) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string s(size, '\0');
    for (auto& c : s) {
        c = static_cast<char>(random());
    }
    return s;
}

// Type -> "N bytes #hash": failures show sizes, not megabytes of data.
std::optional<std::map<std::string, std::string>> summary(const std::optional<Pairs>& pairs) {
    if (!pairs) {
        return std::nullopt;
    }
    std::map<std::string, std::string> out;
    for (const auto& [type, data] : *pairs) {
        out[type] = std::to_string(data.size()) + " bytes #" +
                    std::to_string(std::hash<std::string>{}(data));
    }
    return out;
}

// Every type of the first item with its data (types whose data is unavailable are absent).
std::optional<Pairs> readAll(Pasteboard& pasteboard) {
    auto items = pasteboard.pasteboardItems();
    if (!items) {
        return std::nullopt;
    }
    Pairs out;
    for (const auto& item : *items) {
        for (const auto& type : item->types()) {
            if (auto data = item->dataForType(type)) {
                out[type] = std::move(*data);
            }
        }
    }
    return out;
}

// A provider that notes each request with its time.
class RecordingProvider final : public PasteboardDataProvider {
  public:
    explicit RecordingProvider(std::string text) : text_(std::move(text)) {}
    std::optional<std::string> provideDataForType(const std::string& type) override {
        std::lock_guard lock(mutex_);
        requests_.emplace_back(type, std::chrono::steady_clock::now());
        return text_;
    }
    void pasteboardFinishedWithDataProvider() override { ++finished_; }
    void pasteboardNoticedRequest(const std::string& type) override {
        std::lock_guard lock(mutex_);
        noticed_.push_back(type);
    }

    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    std::vector<std::string> noticed() {
        std::lock_guard lock(mutex_);
        return noticed_;
    }
    int finished() const { return finished_.load(); }

  private:
    std::string text_;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> requests_;
    std::vector<std::string> noticed_;
    std::atomic<int> finished_{0};
};

class X11PasteboardTest : public ::testing::Test {
  protected:
    void SetUp() override { open(X11Pasteboard::Limits{}); }

    void open(X11Pasteboard::Limits limits) {
        pasteboard_.reset();
        // The display may take a moment to accept connections after it has named itself.
        for (int i = 0; i < 100 && !pasteboard_; ++i) {
            pasteboard_ = X11Pasteboard::open(x_.display(), limits);
            if (!pasteboard_) {
                std::this_thread::sleep_for(20ms);
            }
        }
        ASSERT_NE(pasteboard_, nullptr);
    }

    std::string file(const std::string& name, const std::string& bytes) {
        const auto path = (dir_.path() / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string contentsOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Starts a CLIPBOARD owner and waits until the pasteboard has seen it take over.
    std::unique_ptr<Process> own(std::vector<std::string> argv) {
        const auto before = pasteboard_->changeCount();
        auto p = std::make_unique<Process>(std::move(argv), x_.env());
        EXPECT_TRUE(eventually([&] { return pasteboard_->changeCount() != before; }))
            << "the owner never showed up";
        return p;
    }
    // Stops an owner (if it still runs) and waits until the clipboard has no owner.
    void release(std::unique_ptr<Process>& owner) {
        owner.reset();
        EXPECT_TRUE(eventually([&] {
            const auto items = pasteboard_->pasteboardItems();
            return items && items->empty();
        })) << "the clipboard still has an owner";
    }
    std::unique_ptr<Process> xclipIn(const std::string& path, const std::string& type) {
        return own({"xclip", "-selection", "clipboard", "-quiet", "-t", type, "-i", path});
    }
    std::unique_ptr<Process> peer(std::vector<std::string> args) {
        args.insert(args.begin(), CLIPBOARD_PEER);
        return own(std::move(args));
    }
    // What `xclip -o -t type` prints; absent when it fails.
    std::optional<std::string> xclipOut(const std::string& type) {
        const auto out = (dir_.path() / "out").string();
        if (Process::run({"xclip", "-selection", "clipboard", "-o", "-t", type}, x_.env(), out) !=
            0) {
            return std::nullopt;
        }
        return contentsOf(out);
    }

    XServer x_{false};
    TempDir dir_;
    std::unique_ptr<X11Pasteboard> pasteboard_;
};

// --- reading what other applications copied

TEST_F(X11PasteboardTest, ReadsWhatXclipCopiedByteForByte) {
    const struct {
        std::string type;
        std::string bytes;
    } cases[] = {
        {"UTF8_STRING", "Grüße, 世界 — \xF0\x9F\x8E\x99 dictated\nsecond line"},
        // A 5 MB image arrives by INCR.
        {"image/png", "\x89PNG\r\n\x1A\n" + randomBytes(5 << 20, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto xclip = xclipIn(file("in", c.bytes), c.type);
        EXPECT_EQ(summary(readAll(*pasteboard_)), summary(Pairs{{c.type, c.bytes}}));
        release(xclip);
    }
}

TEST_F(X11PasteboardTest, ReadsEveryTargetOfARichClipboard) {
    const std::string html = "<meta charset=utf-8><b>bold</b> and <i>ünïcode</i>";
    const std::string text = "bold and ünïcode";
    auto owner = peer({"text/html=" + file("html", html), "UTF8_STRING=" + file("text", text)});
    const auto items = pasteboard_->pasteboardItems();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    // The meta target TARGETS is not a type of the item.
    EXPECT_EQ((*items)[0]->types().size(), 2u);
    EXPECT_EQ(readAll(*pasteboard_), (Pairs{{"text/html", html}, {"UTF8_STRING", text}}));
}

TEST_F(X11PasteboardTest, AnEmptyClipboardHasNoItems) {
    const auto items = pasteboard_->pasteboardItems();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
}

// --- owners that misbehave: the read ends with what it could get

TEST_F(X11PasteboardTest, ReadsEndWithWhatTheyCouldGetFromFaultyOwners) {
    X11Pasteboard::Limits quick;
    quick.readStep = 1000ms;
    quick.readBudget = 5000ms;
    quick.maxTypeBytes = 8 << 20;
    open(quick);
    const std::string text = "still readable";
    const auto textFile = file("text", text);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::optional<Pairs> expected;
    } cases[] = {
        {"an owner that never answers one target",
         {"image/x-silent=@silent", "UTF8_STRING=" + textFile},
         Pairs{{"UTF8_STRING", text}}},
        {"an owner that refuses one target",
         {"image/x-refused=@refuse", "UTF8_STRING=" + textFile},
         Pairs{{"UTF8_STRING", text}}},
        {"an owner that dies mid-transfer", {"image/png=@die:5000000"}, Pairs{}},
        {"an endless INCR stream over the size limit",
         {"image/x-endless=@endless", "UTF8_STRING=" + textFile},
         Pairs{{"UTF8_STRING", text}}},
        {"a target name that is not UTF-8",
         {"bad\xFF\xFEname=" + textFile, "UTF8_STRING=" + textFile},
         Pairs{{"UTF8_STRING", text}}},
        {"TARGETS answered with a string",
         {"--targets-as-string", "UTF8_STRING=" + textFile},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = peer(c.args);
        EXPECT_EQ(readAll(*pasteboard_), c.expected);
        // Whatever happened, the next owner is read normally.
        release(owner);
        auto xclip = xclipIn(textFile, "UTF8_STRING");
        EXPECT_EQ(readAll(*pasteboard_), (Pairs{{"UTF8_STRING", text}}));
        release(xclip);
    }
}

TEST_F(X11PasteboardTest, ANewOwnerMakesTheListedItemStale) {
    auto first = xclipIn(file("a", "first"), "UTF8_STRING");
    const auto items = pasteboard_->pasteboardItems();
    ASSERT_TRUE(items && items->size() == 1);
    auto second = xclipIn(file("b", "second"), "UTF8_STRING");
    EXPECT_EQ((*items)[0]->dataForType("UTF8_STRING"), std::nullopt);
    EXPECT_EQ(readAll(*pasteboard_), (Pairs{{"UTF8_STRING", "second"}}));
}

// --- writing: other applications read our items

TEST_F(X11PasteboardTest, XclipReadsEveryTypeWeWroteByteForByte) {
    const std::string text = "dictated text, ünïcode ✓";
    const std::string image = randomBytes(3 << 20, 2);  // served by INCR
    PasteboardItem item;
    item.setString(text, PasteboardTypeString);
    item.setData(image, "image/png");
    item.setData("", "org.nspasteboard.TransientType");
    item.setData("", "org.nspasteboard.ConcealedType");
    ASSERT_TRUE(pasteboard_->writeObjects({item}));

    const Pairs expected{{"UTF8_STRING", text},
                         {"text/plain;charset=utf-8", text},
                         {"STRING",
                          "dictated text, \xFC"
                          "n\xEF"
                          "code ?"},
                         {"TEXT", text},
                         {"image/png", image},
                         {"org.nspasteboard.TransientType", ""},
                         {"org.nspasteboard.ConcealedType", ""},
                         {"x-kde-passwordManagerHint", "secret"}};
    for (const auto& [type, data] : expected) {
        SCOPED_TRACE(type);
        const auto out = xclipOut(type);
        ASSERT_TRUE(out);
        EXPECT_EQ(summary(Pairs{{type, *out}}), summary(Pairs{{type, data}}));
    }
    const auto targets = xclipOut("TARGETS");
    ASSERT_TRUE(targets);
    for (const auto& name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "UTF8_STRING", "image/png",
                             "x-kde-passwordManagerHint"}) {
        EXPECT_NE(targets->find(name), std::string::npos) << name;
    }
    EXPECT_EQ(xclipOut("image/x-not-offered"), std::nullopt);
    // Our own reader sees the same.
    EXPECT_EQ(summary(readAll(*pasteboard_)), summary(expected));
}

// Our reader and our owner share one connection: serving our own large image to our reader must
// leave the reader able to follow the next owner's chunks.
TEST_F(X11PasteboardTest, AfterReadingOurOwnLargeImageAnotherOwnersLargeImageIsReadWhole) {
    const std::string ours = randomBytes(3 << 20, 3);
    PasteboardItem item;
    item.setData(ours, "image/png");
    ASSERT_TRUE(pasteboard_->writeObjects({item}));
    EXPECT_EQ(summary(readAll(*pasteboard_)), summary(Pairs{{"image/png", ours}}));

    const std::string theirs = "\x89PNG\r\n\x1A\n" + randomBytes(5 << 20, 4);
    auto xclip = xclipIn(file("in", theirs), "image/png");
    EXPECT_EQ(summary(readAll(*pasteboard_)), summary(Pairs{{"image/png", theirs}}));
}

// Our restored copy of the user's clipboard is ours: when we go, a clipboard manager is asked
// to keep it, or the clipboard would be empty.
TEST_F(X11PasteboardTest, WhenWeGoAClipboardManagerKeepsOurContents) {
    const auto output = (dir_.path() / "manager.out").string();
    Process manager({CLIPBOARD_PEER, "--manager"}, x_.env(), output);
    ASSERT_TRUE(eventually([&] { return contentsOf(output) == "manager ready\n"; }));
    const std::string text = "the user's words, ünïcode";
    const std::string html = "<b>the user's words</b>";
    PasteboardItem item;
    item.setString(text, PasteboardTypeString);
    item.setData(html, "text/html");
    ASSERT_TRUE(pasteboard_->writeObjects({item}));

    pasteboard_.reset();
    EXPECT_NE(contentsOf(output).find("saved text/html"), std::string::npos) << contentsOf(output);
    EXPECT_EQ(xclipOut("UTF8_STRING"), text);
    EXPECT_EQ(xclipOut("text/html"), html);
}

TEST_F(X11PasteboardTest, AMultipleRequestGetsEveryPairAndNoneForTheMissing) {
    PasteboardItem item;
    item.setString("abc", PasteboardTypeString);
    item.setData("<b>abc</b>", "text/html");
    ASSERT_TRUE(pasteboard_->writeObjects({item}));
    const auto out = (dir_.path() / "multiple").string();
    ASSERT_EQ(Process::run({CLIPBOARD_PEER, "--request-multiple", "text/html", "image/x-missing",
                            "UTF8_STRING"},
                           x_.env(), out),
              0);
    EXPECT_EQ(contentsOf(out), "text/html=<b>abc</b>\nimage/x-missing=None\nUTF8_STRING=abc\n");
}

TEST_F(X11PasteboardTest, APromisedTypeIsProducedForEveryReadUntilAnotherOwnerTakesOver) {
    auto provider = std::make_shared<RecordingProvider>("promised text");
    PasteboardItem item;
    item.setDataProvider(provider, {PasteboardTypeString});
    ASSERT_TRUE(pasteboard_->writeObjects({item}));
    EXPECT_TRUE(provider->requests().empty());

    const auto start = std::chrono::steady_clock::now();
    for (const auto* type : {"UTF8_STRING", "UTF8_STRING", "text/plain;charset=utf-8"}) {
        EXPECT_EQ(xclipOut(type), "promised text");
    }
    const auto requests = provider->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].first, "text/plain;charset=utf-8");
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].second, i == 0 ? start : requests[i - 1].second);
    }
    EXPECT_EQ(provider->finished(), 0);

    auto xclip = xclipIn(file("other", "someone else"), "UTF8_STRING");
    EXPECT_TRUE(eventually([&] { return provider->finished() == 1; }));
    EXPECT_EQ(provider->requests().size(), 3u);
}

// A Remote Desktop client asks for the list of types on every owner change and, when it still
// announced the previous formats, for a file list: the provider hears of both, not of the
// requests answered with its data.
TEST_F(X11PasteboardTest, APromiseHearsOfTheTypeListAndOfTypesNotOffered) {
    auto provider = std::make_shared<RecordingProvider>("promised text");
    PasteboardItem item;
    item.setDataProvider(provider, {PasteboardTypeString});
    ASSERT_TRUE(pasteboard_->writeObjects({item}));

    EXPECT_TRUE(xclipOut("TARGETS").has_value());
    EXPECT_EQ(xclipOut("text/uri-list"), std::nullopt);
    EXPECT_EQ(xclipOut("UTF8_STRING"), "promised text");
    EXPECT_EQ(provider->noticed(), (std::vector<std::string>{"TARGETS", "text/uri-list"}));
    EXPECT_EQ(provider->requests().size(), 1u);

    // Contents given now have no provider to tell.
    PasteboardItem plain;
    plain.setString("plain", PasteboardTypeString);
    ASSERT_TRUE(pasteboard_->writeObjects({plain}));
    EXPECT_TRUE(xclipOut("TARGETS").has_value());
    EXPECT_EQ(provider->noticed().size(), 2u);
}

TEST_F(X11PasteboardTest, ReplacingOrClearingOurContentsLetsTheirProviderGo) {
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear ? "clear" : "replace");
        auto provider = std::make_shared<RecordingProvider>("x");
        PasteboardItem promised;
        promised.setDataProvider(provider, {"text/x-promised"});
        ASSERT_TRUE(pasteboard_->writeObjects({promised}));
        PasteboardItem plain;
        plain.setString("plain", PasteboardTypeString);
        ASSERT_TRUE(clear ? pasteboard_->clearContents() : pasteboard_->writeObjects({plain}));
        EXPECT_EQ(provider->finished(), 1);
    }
}

// --- the change count

TEST_F(X11PasteboardTest, TheChangeCountMovesOnEveryWriteAndIdentifiesOurs) {
    const auto start = pasteboard_->changeCount();
    auto xclip = xclipIn(file("a", "from xclip"), "UTF8_STRING");  // waits for the move
    const auto afterXclip = pasteboard_->changeCount();
    EXPECT_NE(afterXclip, start);

    PasteboardItem item;
    item.setString("ours", PasteboardTypeString);
    ASSERT_TRUE(pasteboard_->writeObjects({item}));
    const auto ours = pasteboard_->changeCount();
    EXPECT_NE(ours, afterXclip);
    // The server's notice of our own change does not move the count again (the listing is a
    // round trip, so the notice has been handled by the time it answers).
    EXPECT_EQ(readAll(*pasteboard_), (Pairs{{"UTF8_STRING", "ours"},
                                            {"text/plain;charset=utf-8", "ours"},
                                            {"STRING", "ours"},
                                            {"TEXT", "ours"}}));
    EXPECT_EQ(pasteboard_->changeCount(), ours);
    EXPECT_TRUE(eventually([&] { return !xclip->running(); })) << "xclip lost the clipboard";

    ASSERT_TRUE(pasteboard_->clearContents());
    const auto cleared = pasteboard_->changeCount();
    EXPECT_NE(cleared, ours);
    const auto items = pasteboard_->pasteboardItems();
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->empty());
    EXPECT_EQ(pasteboard_->changeCount(), cleared);
    EXPECT_EQ(xclipOut("UTF8_STRING"), std::nullopt);
}

}  // namespace
