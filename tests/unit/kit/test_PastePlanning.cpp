#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/FocusTarget.h"
#include "DictationKit/KeyStep.h"
#include "DictationKit/PasteApps.h"
#include "DictationKit/PasteChord.h"
#include "DictationKit/PasteFocus.h"
#include "DictationKit/PasteKeys.h"
#include "DictationKit/PasteMethod.h"
#include "DictationKit/PasteSteps.h"
#include "DictationKit/PasteTiming.h"

using std::nullopt;
using std::optional;
using std::string;

TEST(PasteTiming, ClampsOnlyRaiseToTheirFloors) {
    struct Case {
        PasteTiming in;
        PasteTiming local;
        PasteTiming rdp;
    };
    const std::vector<Case> cases{
        {{10, 100}, {20, 100}, {250, 1000}},
        {{251, 999}, {251, 999}, {251, 1000}},
        {{0, 0}, {20, 100}, {250, 1000}},
        {{-5, -1}, {20, 100}, {250, 1000}},
        {{20, 100}, {20, 100}, {250, 1000}},
        {{21, 101}, {21, 101}, {250, 1000}},
        {{100000, 900000}, {100000, 900000}, {100000, 900000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.pasteMs) + "/" + std::to_string(c.in.restoreMs));
        EXPECT_EQ(c.in.clampedForLocal(), c.local);
        EXPECT_EQ(c.in.clampedForRDP(), c.rdp);
    }
    EXPECT_EQ(PasteTiming::localDefault, (PasteTiming{50, 300}));
    EXPECT_EQ(PasteTiming::rdpDefault, (PasteTiming{400, 1500}));
}

TEST(PasteTiming, RecognisesRemoteDesktopClientsExactly) {
    const std::vector<std::pair<optional<string>, bool>> cases{
        {nullopt, false},
        {"com.microsoft.rdc.macos", true},
        {"com.microsoft.rdc.mac", true},
        {"com.microsoft.rdc.osx.beta", true},
        {"com.microsoft.rdc.macos.beta", true},
        {"xfreerdp", true},
        {"Org.remmina.Remmina", true},
        {"org.remmina.Remmina", true},
        {"wlfreerdp", true},
        {"org.remmina.remmina", true},
        {"org.kde.krdc", true},
        {"krdc", true},
        {"org.kde.krdc.desktop", false},
        {"KRDC", false},
        {"WLFreeRDP", false},
        {"COM.MICROSOFT.RDC.MACOS", false},
        {"com.microsoft.rdc.macos ", false},
        {"XFreeRDP", false},
        {"", false},
        {"org.gnome.Terminal", false},
    };
    for (const auto& [id, rdp] : cases) {
        SCOPED_TRACE(id.value_or("<absent>"));
        EXPECT_EQ(PasteTiming::isRDP(id), rdp);
    }
}

TEST(PasteKeys, StoredTextsRoundTripAndUnknownTextsGiveNothing) {
    EXPECT_EQ(allCases<PasteKeys>, (std::vector{PasteKeys::auto_, PasteKeys::cmd, PasteKeys::ctrl,
                                                PasteKeys::ctrlShift, PasteKeys::shiftInsert}));
    const std::vector<std::pair<PasteKeys, string>> stored{
        {PasteKeys::auto_, "auto"},
        {PasteKeys::cmd, "cmd"},
        {PasteKeys::ctrl, "ctrl"},
        {PasteKeys::ctrlShift, "ctrlShift"},
        {PasteKeys::shiftInsert, "shiftInsert"},
    };
    for (const auto& [keys, text] : stored) {
        EXPECT_EQ(rawValue(keys), text);
        EXPECT_EQ(fromRaw<PasteKeys>(text), keys) << text;
    }
    for (const char* text :
         {"", "Auto", "CTRL", "ctrl ", "auto_", "command", "ctrlshift", "shift-insert"}) {
        EXPECT_EQ(fromRaw<PasteKeys>(text), nullopt) << text;
    }
}

TEST(PasteApps, KnownTerminalsAndEditorsByClassOrAppIdInAnyCase) {
    const std::vector<std::pair<optional<string>, optional<PasteMethod>>> cases{
        {"Xfce4-terminal", PasteMethod::ctrlShiftV},
        {"Gnome-terminal", PasteMethod::ctrlShiftV},
        {"org.gnome.Terminal", PasteMethod::ctrlShiftV},
        {"org.kde.konsole", PasteMethod::ctrlShiftV},
        {"konsole", PasteMethod::ctrlShiftV},
        {"com.gexperts.Tilix", PasteMethod::ctrlShiftV},
        {"Terminator", PasteMethod::ctrlShiftV},
        {"Mate-terminal", PasteMethod::ctrlShiftV},
        {"Lxterminal", PasteMethod::ctrlShiftV},
        {"Guake", PasteMethod::ctrlShiftV},
        {"Sakura", PasteMethod::ctrlShiftV},
        {"Alacritty", PasteMethod::ctrlShiftV},
        {"kitty", PasteMethod::ctrlShiftV},
        {"org.wezfurlong.wezterm", PasteMethod::ctrlShiftV},
        {"foot", PasteMethod::ctrlShiftV},
        {"footclient", PasteMethod::ctrlShiftV},
        {"st-256color", PasteMethod::ctrlShiftV},
        {"qterminal", PasteMethod::ctrlShiftV},
        {"kgx", PasteMethod::ctrlShiftV},
        {"org.gnome.Console", PasteMethod::ctrlShiftV},
        {"XTerm", PasteMethod::shiftInsert},
        {"UXTerm", PasteMethod::shiftInsert},
        {"URxvt", PasteMethod::shiftInsert},
        {"rxvt", PasteMethod::shiftInsert},
        // X11 classes and Wayland app ids of GNU Emacs and Vim's GUI
        {"Emacs", PasteMethod::shiftInsert},
        {"emacs", PasteMethod::shiftInsert},
        {"Gvim", PasteMethod::shiftInsert},
        {"gvim", PasteMethod::shiftInsert},
        {"GVIM", PasteMethod::shiftInsert},
        {"vim", nullopt},
        {"emacsclient", nullopt},
        {"org.gnu.emacs", nullopt},
        {"Emacs ", nullopt},
        {"Mousepad", nullopt},
        {"org.gnome.TextEditor", nullopt},
        {"xfce4-terminal ", nullopt},
        {"term", nullopt},
        {"", nullopt},
        {nullopt, nullopt},
    };
    for (const auto& [id, method] : cases) {
        EXPECT_EQ(PasteApps::pasteMethod(id), method) << id.value_or("<absent>");
    }
}

TEST(PasteMethod, AutoChoosesByTargetAndAnyOtherSettingAppliesEverywhere) {
    const optional<string> editor = "org.gnome.gedit";
    const optional<string> rdp = "xfreerdp";
    const optional<string> vte = "Xfce4-terminal";
    const optional<string> xterm = "XTerm";
    const optional<string> none = nullopt;
    const struct {
        optional<string> id;
        PasteKeys setting;
        PasteMethod method;
    } cases[] = {
        {editor, PasteKeys::auto_, PasteMethod::cmdV},
        {none, PasteKeys::auto_, PasteMethod::cmdV},
        {rdp, PasteKeys::auto_, PasteMethod::ctrlV},
        {"com.microsoft.rdc.macos", PasteKeys::auto_, PasteMethod::ctrlV},
        {vte, PasteKeys::auto_, PasteMethod::ctrlShiftV},
        {xterm, PasteKeys::auto_, PasteMethod::shiftInsert},
        {"Emacs", PasteKeys::auto_, PasteMethod::shiftInsert},
        {"gvim", PasteKeys::auto_, PasteMethod::shiftInsert},
        {"Emacs", PasteKeys::ctrl, PasteMethod::ctrlV},
        {editor, PasteKeys::cmd, PasteMethod::cmdV},
        {rdp, PasteKeys::cmd, PasteMethod::cmdV},
        {vte, PasteKeys::cmd, PasteMethod::cmdV},
        {xterm, PasteKeys::cmd, PasteMethod::cmdV},
        {editor, PasteKeys::ctrl, PasteMethod::ctrlV},
        {rdp, PasteKeys::ctrl, PasteMethod::ctrlV},
        {xterm, PasteKeys::ctrl, PasteMethod::ctrlV},
        {editor, PasteKeys::ctrlShift, PasteMethod::ctrlShiftV},
        {xterm, PasteKeys::ctrlShift, PasteMethod::ctrlShiftV},
        {none, PasteKeys::ctrlShift, PasteMethod::ctrlShiftV},
        {editor, PasteKeys::shiftInsert, PasteMethod::shiftInsert},
        {vte, PasteKeys::shiftInsert, PasteMethod::shiftInsert},
        {rdp, PasteKeys::shiftInsert, PasteMethod::shiftInsert},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("<absent>") + " " + rawValue(c.setting));
        EXPECT_EQ(pasteMethod(c.id, c.setting), c.method);
        EXPECT_EQ(pastesPrimary(pasteMethod(c.id, c.setting)),
                  c.method == PasteMethod::shiftInsert);
    }
}

// The user's choice for the focused application comes first, then a paste-keys setting other
// than auto, then the table; only an application none of them knows gets the ordinary chord
// "from nowhere".
TEST(PastePlan, TheUsersChoiceComesBeforeTheSettingAndTheTable) {
    const AppKeyChoices choices{{"xterm", PasteKeys::ctrlShift},
                                {"org.gnome.gedit", PasteKeys::shiftInsert},
                                {"xfreerdp", PasteKeys::cmd},
                                {"mousepad", PasteKeys::ctrl},
                                {"kitty", PasteKeys::auto_}};
    using From = PasteKeysFrom;
    const struct {
        optional<string> id;
        PasteKeys setting;
        PastePlan plan;
    } cases[] = {
        {"XTerm", PasteKeys::auto_, {PasteMethod::ctrlShiftV, From::user}},
        {"xterm", PasteKeys::shiftInsert, {PasteMethod::ctrlShiftV, From::user}},
        {"org.gnome.gedit", PasteKeys::auto_, {PasteMethod::shiftInsert, From::user}},
        {"Org.Gnome.Gedit", PasteKeys::ctrl, {PasteMethod::shiftInsert, From::user}},
        {"xfreerdp", PasteKeys::auto_, {PasteMethod::cmdV, From::user}},
        {"Mousepad", PasteKeys::auto_, {PasteMethod::ctrlV, From::user}},
        // An auto entry is no choice: the table answers.
        {"kitty", PasteKeys::auto_, {PasteMethod::ctrlShiftV, From::table}},
        {"Emacs", PasteKeys::auto_, {PasteMethod::shiftInsert, From::table}},
        {"Emacs", PasteKeys::ctrlShift, {PasteMethod::ctrlShiftV, From::setting}},
        {"org.remmina.Remmina", PasteKeys::auto_, {PasteMethod::ctrlV, From::table}},
        {"org.kde.kate", PasteKeys::auto_, {PasteMethod::cmdV, From::ordinary}},
        {"org.kde.kate", PasteKeys::cmd, {PasteMethod::cmdV, From::setting}},
        {nullopt, PasteKeys::auto_, {PasteMethod::cmdV, From::ordinary}},
        {"", PasteKeys::auto_, {PasteMethod::cmdV, From::ordinary}},
        {"xterm ", PasteKeys::auto_, {PasteMethod::cmdV, From::ordinary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("<absent>") + " " + rawValue(c.setting));
        EXPECT_EQ(pastePlan(c.id, c.setting, choices), c.plan);
        // Without choices, the same as the method of the setting and the table.
        EXPECT_EQ(pastePlan(c.id, c.setting, {}).method, pasteMethod(c.id, c.setting));
    }
}

TEST(PastePlan, EverySettingButAutoStandsForOneMethodAndBack) {
    EXPECT_EQ(methodOf(PasteKeys::auto_), nullopt);
    for (const PasteKeys keys : allCases<PasteKeys>) {
        if (const auto method = methodOf(keys)) {
            EXPECT_EQ(keysOf(*method), keys) << rawValue(keys);
        }
    }
    for (const PasteMethod method : {PasteMethod::cmdV, PasteMethod::ctrlV, PasteMethod::ctrlShiftV,
                                     PasteMethod::shiftInsert}) {
        EXPECT_EQ(methodOf(keysOf(method)), method);
    }
}

TEST(PasteChord, TagSpellsDICT) {
    EXPECT_EQ(PasteChord::tag, 0x44494354);
    EXPECT_EQ(PasteChord::tag, ('D' << 24) | ('I' << 16) | ('C' << 8) | 'T');
}

TEST(PasteChord, StepsOfEachMethod) {
    const std::vector<std::pair<PasteMethod, std::vector<KeyStep>>> chords{
        {PasteMethod::cmdV,
         {{55, true, 0x100008, 15},
          {9, true, 0x100008, 0},
          {9, false, 0x100008, 15},
          {55, false, 0, 0}}},
        {PasteMethod::ctrlV,
         {{59, true, 0x40001, 15},
          {9, true, 0x40001, 0},
          {9, false, 0x40001, 15},
          {59, false, 0, 0}}},
        {PasteMethod::ctrlShiftV,
         {{59, true, 0x40001, 0},
          {56, true, 0x60003, 15},
          {9, true, 0x60003, 0},
          {9, false, 0x60003, 15},
          {56, false, 0x40001, 0},
          {59, false, 0, 0}}},
        {PasteMethod::shiftInsert,
         {{56, true, 0x20002, 15},
          {114, true, 0x20002, 0},
          {114, false, 0x20002, 15},
          {56, false, 0, 0}}},
    };
    for (const auto& [method, steps] : chords) {
        EXPECT_EQ(PasteChord::steps(method), steps) << static_cast<int>(method);
    }
}

TEST(PasteFocus, SameNeedsBothTargetsWithEqualPidAndIdentifier) {
    const FocusTarget editor{42, "org.gnome.gedit"};
    const FocusTarget noId{42, nullopt};
    struct Case {
        optional<FocusTarget> recorded;
        optional<FocusTarget> now;
        bool same;
    };
    const std::vector<Case> cases{
        {nullopt, nullopt, false},
        {editor, nullopt, false},
        {nullopt, editor, false},
        {editor, editor, true},
        {noId, noId, true},
        {noId, editor, false},
        {editor, noId, false},
        {editor, FocusTarget{43, "org.gnome.gedit"}, false},
        {editor, FocusTarget{42, "org.gnome.Gedit"}, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(PasteFocus::same(cases[i].recorded, cases[i].now), cases[i].same) << "case " << i;
    }
}

TEST(PasteFocus, UnchangedIsSameWhereTheDesktopTellsTheFocusElseNothingSaysItMoved) {
    const FocusTarget editor{42, "org.gnome.gedit"};
    struct Case {
        optional<FocusTarget> recorded;
        optional<FocusTarget> now;
        bool focusKnown;
        bool unchanged;
    };
    const std::vector<Case> cases{
        {editor, editor, true, true},
        {editor, FocusTarget{43, "org.gnome.gedit"}, true, false},
        {nullopt, nullopt, true, false},
        {nullopt, nullopt, false, true},
        // A desktop that cannot tell says nothing, whatever it answered.
        {editor, nullopt, false, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(PasteFocus::unchanged(c.recorded, c.now, c.focusKnown), c.unchanged)
            << "case " << i;
    }
}

TEST(PasteFocus, RouteIsRemoteDesktopForItsClientsOnlyWhereTheFocusIsKnown) {
    const std::string client = *PasteTiming::rdpAppIds.begin();
    struct Case {
        optional<std::string> appId;
        bool focusKnown;
        PasteFocus::Route route;
    };
    const PasteFocus::Route local{false, std::nullopt};
    const PasteFocus::Route unknown{false, std::string(PasteFocus::unknownFocusNote)};
    const std::vector<Case> cases{
        {client, true, {true, std::nullopt}},
        {"org.gnome.gedit", true, local},
        {nullopt, true, local},
        {nullopt, false, unknown},
        {client, false, unknown},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(PasteFocus::route(cases[i].appId, cases[i].focusKnown), cases[i].route)
            << "case " << i;
    }
    EXPECT_EQ(std::string(PasteFocus::unknownFocusNote),
              "paste focus unknown: this desktop does not tell which application has the focus; "
              "the local paste, not the Remote Desktop one");
}

TEST(PasteSteps, StepsLine) {
    using PasteSteps::Step;
    EXPECT_EQ(PasteSteps::line({{"pre", 3, 0}, {"save", 1, 0}, {"chord", 31, 0}}),
              "steps pre=3 save=1 chord=31 total=35ms");
    EXPECT_EQ(PasteSteps::line({}), "steps  total=0ms");
    EXPECT_EQ(PasteSteps::line({{"delay", 50, 50}}), "steps delay=50 total=50ms");
}

TEST(PasteSteps, SlowStepLine) {
    using PasteSteps::Step;
    struct Case {
        std::vector<Step> steps;
        optional<string> note;
        optional<string> line;
    };
    const std::vector<Case> cases{
        {{{"delay", 1210, 50}, {"chord", 700, 0}},
         nullopt,
         "paste slow step: delay=1210ms (expected 50ms), chord=700ms (over 500ms)"},
        {{{"delay", 550, 50}}, nullopt, nullopt},
        {{{"delay", 551, 50}},
         nullopt,
         "paste slow step: delay=551ms (expected 50ms) (over 500ms)"},
        {{{"chord", 500, 0}}, nullopt, nullopt},
        {{{"chord", 501, 0}}, nullopt, "paste slow step: chord=501ms (over 500ms)"},
        {{}, nullopt, nullopt},
        {{{"pre", 3, 0}}, "prev didn't answer", "paste slow step: prev didn't answer"},
        {{{"save", 900, 0}, {"pre", 3, 0}},
         "note",
         "paste slow step: save=900ms (over 500ms); note"},
        {{{"hotkey", 100, 300}}, nullopt, nullopt},
        {{{"x", INT64_MAX, INT64_MIN}},
         nullopt,
         "paste slow step: x=" + std::to_string(INT64_MAX) + "ms (over 500ms)"},
        {{{"x", INT64_MIN, INT64_MAX}}, nullopt, nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(PasteSteps::slow(cases[i].steps, cases[i].note), cases[i].line) << "case " << i;
    }
}
