#include "Dictation/platform/linux/X11ClipboardTargets.h"

#include <gtest/gtest.h>

namespace {

using X11ClipboardTargets::offered;
using X11ClipboardTargets::served;

TEST(X11ClipboardTargets, UTF8Validity) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"text/plain;charset=utf-8", true},
        {"gr\xC3\xBC\xC3\x9F"
         "e \xE4\xB8\x96 \xF0\x9F\x8E\x99",
         true},
        {"\xFF\xFE", false},          // never valid
        {"\xC3", false},              // cut short
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"a\x80", false},             // stray continuation
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11ClipboardTargets::isValidUTF8(c.text), c.valid) << c.text;
    }
}

TEST(X11ClipboardTargets, OfferedTypesLeaveOutMetaTargetsBadNamesAndRepeats) {
    EXPECT_EQ(offered({"TARGETS", "text/html", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE",
                       "", "bad\xFF", "UTF8_STRING", "text/html"},
                      64),
              (std::vector<std::string>{"text/html", "UTF8_STRING"}));
    EXPECT_EQ(offered({"a", "b", "c"}, 2), (std::vector<std::string>{"a", "b"}));
}

// (type, data or "<promised>") of what is served.
std::vector<std::pair<std::string, std::string>> describe(
    const std::vector<X11ClipboardTargets::Served>& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& s : list) {
        out.emplace_back(s.type, s.provider ? "<promised>" : *s.data);
    }
    return out;
}

class NoData final : public PasteboardDataProvider {
  public:
    std::optional<std::string> provideDataForType(const std::string&) override { return {}; }
    void pasteboardFinishedWithDataProvider() override {}
};

TEST(X11ClipboardTargets, PlainTextIsServedUnderItsAliases) {
    PasteboardItem item;
    item.setString("hi", PasteboardTypeString);
    item.setData("<b>hi</b>", "text/html");
    EXPECT_EQ(describe(served({item})),
              (std::vector<std::pair<std::string, std::string>>{{"UTF8_STRING", "hi"},
                                                                {"text/plain;charset=utf-8", "hi"},
                                                                {"STRING", "hi"},
                                                                {"TEXT", "hi"},
                                                                {"text/html", "<b>hi</b>"}}));
}

// STRING is Latin-1: the plain text served under it is converted when it is sent, and what
// Latin-1 lacks becomes "?". An application's own STRING data (a restored clipboard) is sent
// as it is.
TEST(X11ClipboardTargets, ThePlainTextUnderSTRINGIsSentInLatin1) {
    const struct {
        std::string utf8;
        std::string latin1;
    } cases[] = {
        {"", ""},
        {"plain\ttext\n", "plain\ttext\n"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e \xC3\xBF",
         "Gr\xFC\xDF"
         "e \xFF"},
        {"\xE4\xB8\x96 \xE2\x9C\x93 \xF0\x9F\x8E\x99", "? ? ?"},
        {"a\xFF\xC3", "a??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(X11ClipboardTargets::latin1(c.utf8), c.latin1) << c.utf8;
    }

    PasteboardItem dictated;
    dictated.setString("hi", PasteboardTypeString);
    PasteboardItem restored;
    restored.setString("hi", PasteboardTypeString);
    restored.setData("h\xEF", "STRING");
    for (const auto& [item, sentAsLatin1] : {std::pair{dictated, true}, {restored, false}}) {
        for (const auto& s : served({item})) {
            EXPECT_EQ(s.asLatin1, s.type == "STRING" && sentAsLatin1) << s.type;
        }
    }
}

// A restored clipboard keeps the bytes the application gave each type: an alias with data of
// its own is not replaced by the UTF-8 text.
TEST(X11ClipboardTargets, AnAliasWithItsOwnDataKeepsIt) {
    const std::string utf8 = "Grüße";
    const std::string latin1 = std::string("Gr\xFC\xDF") + "e";
    PasteboardItem item;
    item.setString(utf8, PasteboardTypeString);
    item.setData(latin1, "STRING");
    item.setData(latin1 + " (text)", "TEXT");
    EXPECT_EQ(describe(served({item})),
              (std::vector<std::pair<std::string, std::string>>{{"UTF8_STRING", utf8},
                                                                {"text/plain;charset=utf-8", utf8},
                                                                {"STRING", latin1},
                                                                {"TEXT", latin1 + " (text)"}}));
}

TEST(X11ClipboardTargets, MarkersBringThePasswordManagerHint) {
    for (const auto& marker : X11ClipboardTargets::markerTypes) {
        PasteboardItem item;
        item.setString("secret text", "text/x-custom");
        item.setData("", marker);
        EXPECT_EQ(describe(served({item})), (std::vector<std::pair<std::string, std::string>>{
                                                {"text/x-custom", "secret text"},
                                                {marker, ""},
                                                {"x-kde-passwordManagerHint", "secret"}}));
    }
    PasteboardItem unmarked;
    unmarked.setString("t", "text/x-custom");
    EXPECT_EQ(served({unmarked}).size(), 1u);
}

TEST(X11ClipboardTargets, ItemsMergeIntoOneFirstTypeWinningAndMetaNamesRefused) {
    auto provider = std::make_shared<NoData>();
    PasteboardItem first;
    first.setDataProvider(provider, {PasteboardTypeString});
    first.setData("x", "TARGETS");
    PasteboardItem second;
    second.setData("later", "STRING");
    second.setData("png", "image/png");
    const auto list = served({first, second});
    EXPECT_EQ(describe(list), (std::vector<std::pair<std::string, std::string>>{
                                  {"UTF8_STRING", "<promised>"},
                                  {"text/plain;charset=utf-8", "<promised>"},
                                  {"STRING", "<promised>"},
                                  {"TEXT", "<promised>"},
                                  {"image/png", "png"}}));
    EXPECT_EQ(list[0].provider, provider);
}

}  // namespace
