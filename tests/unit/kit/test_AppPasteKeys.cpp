#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/AppPasteKeys.h"

namespace {

using nlohmann::json;
using std::nullopt;

TEST(AppPasteKeys, ChoicesAreReadByIdInLowerCaseAndAnythingOddIsNoChoice) {
    const struct {
        const char* name;
        std::optional<json> stored;
        AppKeyChoices choices;
    } cases[] = {
        {"nothing stored", nullopt, {}},
        {"a list", json::array({"emacs"}), {}},
        {"a text", json("emacs"), {}},
        {"choices",
         json{{"Emacs", "ctrlShift"}, {"org.kde.kate", "shiftInsert"}, {"st", "cmd"}},
         {{"emacs", PasteKeys::ctrlShift},
          {"org.kde.kate", PasteKeys::shiftInsert},
          {"st", PasteKeys::cmd}}},
        {"automatic and malformed values",
         json{{"a", "auto"}, {"b", "Ctrl"}, {"c", 2}, {"d", nullptr}, {"e", "ctrl"}},
         {{"e", PasteKeys::ctrl}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppPasteKeys::choices(c.stored), c.choices) << c.name;
    }
}

TEST(AppPasteKeys, AChoiceReplacesEverySpellingOfTheIdAndAutomaticRemovesIt) {
    const json stored{{"Emacs", "ctrl"}, {"gvim", "shiftInsert"}};
    EXPECT_EQ(AppPasteKeys::chosen(stored, "EMACS", PasteKeys::ctrlShift),
              (json{{"emacs", "ctrlShift"}, {"gvim", "shiftInsert"}}));
    EXPECT_EQ(AppPasteKeys::chosen(stored, "emacs", PasteKeys::auto_),
              (json{{"gvim", "shiftInsert"}}));
    EXPECT_EQ(AppPasteKeys::chosen(nullopt, "XTerm", PasteKeys::cmd), (json{{"xterm", "cmd"}}));
    EXPECT_EQ(AppPasteKeys::chosen(json::array(), "XTerm", PasteKeys::auto_), json::object());
    EXPECT_EQ(AppPasteKeys::chosen(stored, "", PasteKeys::ctrl), stored);
}

TEST(AppPasteKeys, TheRecentListIsNewestFirstEachApplicationOnceAndAtMostTen) {
    json list = json::array();
    list = AppPasteKeys::recorded(list, "Mousepad", PasteMethod::cmdV);
    list = AppPasteKeys::recorded(list, "XTerm", PasteMethod::shiftInsert);
    list = AppPasteKeys::recorded(list, "mousepad", PasteMethod::ctrlShiftV);
    EXPECT_EQ(list, json::parse(R"([{"app": "mousepad", "keys": "ctrlShift"},
                                    {"app": "XTerm", "keys": "shiftInsert"}])"));
    EXPECT_EQ(AppPasteKeys::recent(list),
              (std::vector<AppPasteKeys::Recent>{{"mousepad", PasteMethod::ctrlShiftV},
                                                 {"XTerm", PasteMethod::shiftInsert}}));
    EXPECT_EQ(AppPasteKeys::recorded(list, "", PasteMethod::cmdV), list);

    for (int i = 0; i < 12; ++i) {
        list = AppPasteKeys::recorded(list, "app" + std::to_string(i), PasteMethod::ctrlV);
    }
    const auto recent = AppPasteKeys::recent(list);
    ASSERT_EQ(recent.size(), AppPasteKeys::recentLimit);
    EXPECT_EQ(recent.front().appId, "app11");
    EXPECT_EQ(recent.back().appId, "app2");
}

TEST(AppPasteKeys, MalformedRecentEntriesAreLeftOut) {
    const json stored = json::parse(R"([
        {"app": "Emacs", "keys": "shiftInsert"},
        {"app": "", "keys": "ctrl"},
        {"app": "a", "keys": "auto"},
        {"app": "b", "keys": "Ctrl"},
        {"app": 3, "keys": "ctrl"},
        {"keys": "ctrl"},
        "c",
        {"app": "EMACS", "keys": "ctrl"},
        {"app": "kitty", "keys": "ctrlShift"}
    ])");
    EXPECT_EQ(AppPasteKeys::recent(stored),
              (std::vector<AppPasteKeys::Recent>{{"Emacs", PasteMethod::shiftInsert},
                                                 {"kitty", PasteMethod::ctrlShiftV}}));
    EXPECT_TRUE(AppPasteKeys::recent(json::object()).empty());
    EXPECT_TRUE(AppPasteKeys::recent(nullopt).empty());
    // Recording over a malformed list keeps only what was well formed.
    EXPECT_EQ(AppPasteKeys::recorded(json("x"), "Emacs", PasteMethod::shiftInsert),
              json::parse(R"([{"app": "Emacs", "keys": "shiftInsert"}])"));
}

TEST(AppPasteKeys, TheSettingsRowsAreTheRecentApplicationsThenTheOtherChosenOnes) {
    const std::vector<AppPasteKeys::Recent> recent{{"Emacs", PasteMethod::shiftInsert},
                                                   {"Mousepad", PasteMethod::ctrlShiftV}};
    const AppKeyChoices choices{{"mousepad", PasteKeys::ctrlShift}, {"notesterm", PasteKeys::ctrl}};
    using Row = AppPasteKeys::Row;
    EXPECT_EQ(AppPasteKeys::rows(recent, choices),
              (std::vector<Row>{
                  {"Emacs", PasteMethod::shiftInsert, PasteMethod::shiftInsert, PasteKeys::auto_},
                  {"Mousepad", PasteMethod::ctrlShiftV, PasteMethod::cmdV, PasteKeys::ctrlShift},
                  {"notesterm", nullopt, PasteMethod::cmdV, PasteKeys::ctrl},
              }));
    EXPECT_TRUE(AppPasteKeys::rows({}, {}).empty());
}

TEST(AppPasteKeys, AChoiceIsOfferedOnlyWhereNothingKnewTheKeys) {
    using From = PasteKeysFrom;
    const struct {
        std::optional<std::string> id;
        From from;
        bool wanted;
    } cases[] = {
        {"org.gnome.gedit", From::ordinary, true},
        {"org.gnome.gedit", From::user, false},
        {"org.gnome.gedit", From::setting, false},
        {"XTerm", From::table, false},
        {"", From::ordinary, false},
        {nullopt, From::ordinary, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppPasteKeys::choiceWanted(c.id, {PasteMethod::cmdV, c.from}), c.wanted)
            << c.id.value_or("<absent>");
    }
}

}  // namespace
