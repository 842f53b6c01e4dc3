#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/FocusTarget.h"
#include "DictationKit/KeyStep.h"
#include "DictationKit/PasteChord.h"
#include "DictationKit/PasteFocus.h"
#include "DictationKit/PasteKeys.h"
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
    EXPECT_EQ(allCases<PasteKeys>,
              (std::vector{PasteKeys::auto_, PasteKeys::cmd, PasteKeys::ctrl}));
    EXPECT_EQ(rawValue(PasteKeys::auto_), "auto");
    EXPECT_EQ(rawValue(PasteKeys::cmd), "cmd");
    EXPECT_EQ(rawValue(PasteKeys::ctrl), "ctrl");
    for (PasteKeys keys : allCases<PasteKeys>) {
        EXPECT_EQ(fromRaw<PasteKeys>(rawValue(keys)), keys);
    }
    for (const char* text : {"", "Auto", "CTRL", "ctrl ", "auto_", "command"}) {
        EXPECT_EQ(fromRaw<PasteKeys>(text), nullopt) << text;
    }
}

TEST(PasteKeys, OnlyRemoteDesktopClientsGetControlUnlessTheSettingSaysCmd) {
    struct Case {
        optional<string> id;
        PasteKeys setting;
        bool ctrl;
    };
    const std::vector<Case> cases{
        {"com.microsoft.rdc.macos", PasteKeys::auto_, true},
        {"com.microsoft.rdc.macos", PasteKeys::ctrl, true},
        {"com.microsoft.rdc.macos", PasteKeys::cmd, false},
        {"xfreerdp", PasteKeys::auto_, true},
        {"org.gnome.gedit", PasteKeys::ctrl, false},
        {"org.gnome.gedit", PasteKeys::auto_, false},
        {nullopt, PasteKeys::ctrl, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("<absent>") + " " + rawValue(c.setting));
        EXPECT_EQ(useCtrl(c.id, c.setting), c.ctrl);
    }
}

TEST(PasteChord, TagSpellsDICT) {
    EXPECT_EQ(PasteChord::tag, 0x44494354);
    EXPECT_EQ(PasteChord::tag, ('D' << 24) | ('I' << 16) | ('C' << 8) | 'T');
}

TEST(PasteChord, CommandAndControlChords) {
    EXPECT_EQ(PasteChord::steps(false), (std::vector<KeyStep>{
                                            {55, true, 0x100008, 15},
                                            {9, true, 0x100008, 0},
                                            {9, false, 0x100008, 15},
                                            {55, false, 0, 0},
                                        }));
    EXPECT_EQ(PasteChord::steps(true), (std::vector<KeyStep>{
                                           {59, true, 0x40001, 15},
                                           {9, true, 0x40001, 0},
                                           {9, false, 0x40001, 15},
                                           {59, false, 0, 0},
                                       }));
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
