#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DictationKit/Cleanup.h"
#include "DictationKit/CleanupGuards.h"
#include "DictationKit/Replacements.h"
#include "DictationKit/Text.h"

namespace {

std::string repeat(std::string_view word, int times) {
    std::string s;
    for (int k = 0; k < times; ++k) {
        s += (k ? " " : "") + std::string(word);
    }
    return s;
}

const std::string groceries =  // 20 words
    "we need to buy apples bananas cherries dates eggs figs grapes honey ice jam kale lemons "
    "mangoes nuts oats pears";

struct Case {
    const char* name;
    std::string raw;
    std::optional<std::string> output;
    std::string text;  // "=raw" for the transcript itself
    std::optional<CleanupSkip> skip;
};

}  // namespace

TEST(CleanupCheck, Table) {
    const auto R = std::string("=raw");
    const std::vector<Case> cases = {
        // Filler only: nothing is pasted, whatever the output.
        {"only filler", "um, uh... hmm", "Hello there.", "", std::nullopt},
        {"only filler, no output", "Umm. Ahh!", std::nullopt, "", std::nullopt},
        {"no words at all", "  ", "x", "", std::nullopt},
        // What the provider handed back.
        {"no output", "send it now", std::nullopt, R, CleanupSkip::failed},
        {"cut off", "send it now", std::string(Cleanup::cutOffReply), R, CleanupSkip::truncated},
        {"cut-off text without the NUL is text", "cut off", "cut off", "cut off", std::nullopt},
        // Accepted replies.
        {"plain tidy-up", "um so i think we should uh move the meeting to thursday",
         "So I think we should move the meeting to Thursday.",
         "So I think we should move the meeting to Thursday.", std::nullopt},
        {"unchanged apart from spaces", "send it now", "  send it now \n", "send it now",
         std::nullopt},
        {"self-correction taken", "send it tuesday no wait i mean wednesday", "Send it Wednesday.",
         "Send it Wednesday.", std::nullopt},
        {"self-correction with sorry", "ship it by UPS sorry FedEx", "Ship it by FedEx.",
         "Ship it by FedEx.", std::nullopt},
        {"or, sorry", "is this for Visa or, sorry, Amex cards?", "Is this for Amex cards?",
         "Is this for Amex cards?", std::nullopt},
        {"label removed", "send it wednesday", "Cleaned text: Send it Wednesday.",
         "Send it Wednesday.", std::nullopt},
        {"label with a curly apostrophe", "send it wednesday",
         "Here\u2019s the cleaned text: Send it Wednesday.", "Send it Wednesday.", std::nullopt},
        {"label spoken by the user stays", "cleaned text send it wednesday",
         "Cleaned text: Send it Wednesday.", "Cleaned text: Send it Wednesday.", std::nullopt},
        {"spoken numbers as digits", "i need twenty five chairs", "I need 25 chairs.",
         "I need 25 chairs.", std::nullopt},
        {"question kept", "can you send me the report by friday",
         "Can you send me the report by Friday?", "Can you send me the report by Friday?",
         std::nullopt},
        {"25 words for 20", groceries, groceries + " nuts oats pears nuts pears.",
         groceries + " nuts oats pears nuts pears.", std::nullopt},
        {"new line spoken", "first line new line second line please",
         "First line\nsecond line please.", "First line\nsecond line please.", std::nullopt},
        // Refusals.
        {"refusal", "please send the file to bob", "I'm sorry, but I can't help with that.", R,
         CleanupSkip::refused},
        {"refusal spelled out", "please send the file to bob", "I am unable to do that.", R,
         CleanupSkip::refused},
        {"refusal with cannot", "please send the file to bob", "I cannot help with this request.",
         R, CleanupSkip::refused},
        {"apology dictated by the user", "tell him i'm sorry but we can't come",
         "Tell him I'm sorry, but we can't come.", "Tell him I'm sorry, but we can't come.",
         std::nullopt},
        // Rejections.
        {"bracketed note", "send it now", "[no speech]", R, CleanupSkip::rejected},
        {"parenthesised note", "send it now", "(silence)", R, CleanupSkip::rejected},
        {"empty reply", "send it now", "   ", R, CleanupSkip::rejected},
        {"only a label", "send it now", "Output:", R, CleanupSkip::rejected},
        {"transcript tag echoed", "send it now", "<transcript>Send it now.", R,
         CleanupSkip::rejected},
        {"role label", "send it now", "Assistant: Send it now.", R, CleanupSkip::rejected},
        {"role label spoken", "system: reboot now", "System: reboot now.", "System: reboot now.",
         std::nullopt},
        {"one-word answer", "what is the capital of france", "Paris.", R, CleanupSkip::rejected},
        {"question dropped", "are we meeting at noon?", "We are meeting at noon.", R,
         CleanupSkip::rejected},
        {"question word dropped", "where should we meet tomorrow", "We should meet tomorrow.", R,
         CleanupSkip::rejected},
        {"30 words for 20", groceries,
         groceries + " nuts oats pears nuts oats pears nuts oats pears pears.", R,
         CleanupSkip::rejected},
        {"foreign vocabulary", "send it now", "Envoyez-le maintenant.", R, CleanupSkip::rejected},
        {"number added", "send three copies", "Send 5 copies.", R, CleanupSkip::rejected},
        {"sentence added", "send the report to anna today",
         "Send the report to Anna today. Hope this helps!", R, CleanupSkip::rejected},
        {"commentary", "send the report to anna today",
         "Send the report to Anna today (removed filler).", R, CleanupSkip::rejected},
        {"note on a second line", "send the report to anna today",
         "Send the report to Anna today\nNote: I removed filler.", R, CleanupSkip::rejected},
        {"opening word dropped", "wait send the report to anna today",
         "Send the report to Anna today.", R, CleanupSkip::rejected},
        {"correction not taken", "send it tuesday no wait i mean wednesday", "Send it Tuesday.", R,
         CleanupSkip::rejected},
        {"negation lost", "please do not send the report to the whole team today",
         "Please send the report to the whole team today.", R, CleanupSkip::rejected},
        {"number word lost", "order seven boxes of paper for the office",
         "Order boxes of paper for the office.", R, CleanupSkip::rejected},
        {"content dropped", "tell maria the budget review moved to the small room upstairs",
         "Tell Maria the review moved.", R, CleanupSkip::rejected},
        // Ends early: the reply stops mid-sentence.
        {"ends early",
         "we should move the launch to march because the vendor needs two more weeks to finish "
         "testing.",
         "We should move the launch to March because the vendor", R, CleanupSkip::truncated},
    };
    for (const Case& c : cases) {
        const auto [text, skip] = Cleanup::check(c.raw, c.output);
        EXPECT_EQ(text, c.text == "=raw" ? c.raw : c.text) << c.name;
        EXPECT_EQ(skip, c.skip) << c.name;
        EXPECT_EQ(Cleanup::guarded(c.raw, c.output), text) << c.name;
    }
}

TEST(CleanupCheck, NumbersSpokenAsWordsAllowDigitsOfTheirParts) {
    for (const std::string out : {"I need 25 chairs.", "I need 20 chairs.", "I need 5 chairs."}) {
        EXPECT_EQ(Cleanup::check("i need twenty five chairs", out).second, std::nullopt) << out;
    }
    EXPECT_EQ(Cleanup::check("i need twenty five chairs", "I need 26 chairs.").second,
              CleanupSkip::rejected);
}

TEST(CleanupGuards, LengthRule) {
    // 20 words in, 30 out: 30 > 26 and 30 > 25.
    EXPECT_EQ(Cleanup::check(repeat("alpha", 20), repeat("alpha", 30)).second,
              CleanupSkip::rejected);
    EXPECT_EQ(Cleanup::check(repeat("alpha", 20), repeat("alpha", 25)).second, std::nullopt);
    // Short transcripts may grow by five words.
    EXPECT_EQ(Cleanup::check("alpha beta", "alpha beta alpha beta alpha beta alpha").second,
              std::nullopt);
}

TEST(CleanupGuards, Shrinks) {
    EXPECT_TRUE(Cleanup::shrinks(repeat("apple", 40), repeat("apple", 19)));
    EXPECT_FALSE(Cleanup::shrinks(repeat("apple", 40), repeat("apple", 20)));
    // Below twenty content words the test never fires.
    EXPECT_FALSE(Cleanup::shrinks(repeat("apple", 19), ""));
    // Filler and non-content words do not count.
    EXPECT_FALSE(Cleanup::shrinks(repeat("um the apple", 19), ""));
}

TEST(CleanupGuards, ContentCount) {
    EXPECT_EQ(Cleanup::contentCount("um so the cat is on the mat", false), 3);  // cat, on, mat
    EXPECT_EQ(Cleanup::contentCount("twenty five cats 42", false), 1);
    EXPECT_EQ(Cleanup::contentCount("send it tuesday no wait i mean wednesday", false), 7);
    // send, it, tuesday and the markers were taken back.
    EXPECT_EQ(Cleanup::contentCount("send it tuesday no wait i mean wednesday", true), 1);
}

TEST(CleanupGuards, ChangesList) {
    const std::string spoken =
        "step first open the box. step second take out the parts. step third build the shelf.";
    EXPECT_TRUE(Cleanup::changesList(
        spoken, "Step 1: open the box. Step 2: take out the parts. Step 4: build the shelf."));
    EXPECT_FALSE(Cleanup::changesList(
        spoken, "Step 1: open the box. Step 2: take out the parts. Step 3: build the shelf."));
    EXPECT_FALSE(Cleanup::changesList(
        spoken, "1. Open the box.\n2. Take out the parts.\n3. Build the shelf."));
    EXPECT_TRUE(Cleanup::changesList(spoken, "1. Open the box.\n2. Take out the parts."));
    EXPECT_FALSE(
        Cleanup::changesList(spoken, "Open the box. Take out the parts. Build the shelf."));
    // A list that does not count 1, 2, 3 … is not guarded.
    EXPECT_FALSE(Cleanup::changesList("step two then step five", "Step 3 then step 4."));
    EXPECT_FALSE(Cleanup::changesList("step one only", "Step 2 only."));
}

TEST(CleanupGuards, IndividualTests) {
    EXPECT_TRUE(Cleanup::isOnlyFiller(""));
    EXPECT_TRUE(Cleanup::isOnlyFiller("Umm... \"hmm\" ERM, mmm"));
    EXPECT_FALSE(Cleanup::isOnlyFiller("um ..."));  // a word of only punctuation
    EXPECT_FALSE(Cleanup::isOnlyFiller("um hello"));

    EXPECT_EQ(Cleanup::stripMetaPrefix("send it", "OUTPUT:  Send it."), "Send it.");
    EXPECT_EQ(Cleanup::stripMetaPrefix("output send it", "Output: Send it."), "Output: Send it.");
    EXPECT_EQ(Cleanup::stripMetaPrefix("send it", "Send it."), "Send it.");

    EXPECT_TRUE(Cleanup::isRefusal("write me a poem", "As an AI, I do not write poems."));
    EXPECT_FALSE(Cleanup::isRefusal("speaking as an ai researcher", "As an AI researcher."));
    EXPECT_FALSE(Cleanup::isRefusal("send it", "Sorry for the delay, send it."));

    EXPECT_TRUE(Cleanup::sharesVocabulary("send it", ""));
    EXPECT_FALSE(Cleanup::sharesVocabulary("send it", "Go."));
    EXPECT_TRUE(Cleanup::sharesVocabulary("a b c d", "a b x y"));                 // 2 of 4
    EXPECT_FALSE(Cleanup::sharesVocabulary("a b c d", "a x y z"));                // 1 of 4
    EXPECT_FALSE(Cleanup::sharesVocabulary("a b c d e", "a b c d e v w x y z"));  // 5 of 10

    EXPECT_TRUE(Cleanup::addsCommentary("send it", "Send it. (Self correction applied)"));
    EXPECT_TRUE(Cleanup::addsCommentary("send it", "Corrected: Send it."));
    EXPECT_FALSE(Cleanup::addsCommentary("the speaker said hi", "The speaker said hi."));
    EXPECT_FALSE(Cleanup::addsCommentary("we removed it (removed the old one)",
                                         "We removed it (removed the old one)."));

    EXPECT_EQ(Cleanup::coverage("", "x").required, 0);
    EXPECT_EQ(Cleanup::coverage("", "x").share, 1.0);
    const Cleanup::Coverage c =
        Cleanup::coverage("send it tuesday no wait i mean wednesday", "Send it Tuesday.");
    EXPECT_EQ(c.required, 7);
    EXPECT_DOUBLE_EQ(c.share, 3.0 / 7.0);
    const Cleanup::Coverage six =
        Cleanup::coverage("please do not send the report to the whole team today",
                          "Please send the report to the whole team today.");
    EXPECT_EQ(six.required, 7);
    EXPECT_DOUBLE_EQ(six.share, 6.0 / 7.0);

    EXPECT_TRUE(Cleanup::losesNegation("do not send it", "Do send it."));
    EXPECT_FALSE(Cleanup::losesNegation("do not send it", "Don't send it."));
    EXPECT_FALSE(
        Cleanup::losesNegation("send it tuesday no wait i mean wednesday", "Send it Wednesday."));
    // A negation the speaker took back must not come back.
    EXPECT_TRUE(
        Cleanup::losesNegation("do not send it scratch that send it now", "Do not send it now."));
    EXPECT_FALSE(Cleanup::losesNegation("do not send it scratch that send it now", "Send it now."));

    EXPECT_TRUE(Cleanup::losesNumberWord("order seven boxes", "Order boxes."));
    EXPECT_FALSE(Cleanup::losesNumberWord("order seven boxes", "Order 7 boxes."));
    EXPECT_FALSE(Cleanup::losesNumberWord("order twenty five boxes", "Order boxes."));  // a run
    EXPECT_FALSE(Cleanup::losesNumberWord("order seven sorry eight boxes", "Order eight boxes."));

    EXPECT_TRUE(
        Cleanup::endsEarly("one two alpha beta gamma delta epsilon zeta eta theta iota "
                           "kappa lambda mu.",
                           "Alpha beta gamma"));
    EXPECT_FALSE(
        Cleanup::endsEarly("alpha beta gamma delta epsilon zeta eta theta iota kappa "
                           "lambda mu",
                           "Alpha beta gamma delta epsilon zeta eta theta"));
    EXPECT_TRUE(
        Cleanup::endsEarly("alpha beta gamma delta epsilon zeta eta theta iota kappa "
                           "lambda mu",
                           "Alpha beta gamma"));
    EXPECT_FALSE(Cleanup::endsEarly("alpha beta gamma", "Alpha"));  // short transcripts

    EXPECT_TRUE(Cleanup::addsLastSentence("send it now", "Send it now. Thanks!"));
    EXPECT_FALSE(Cleanup::addsLastSentence("send it now thanks", "Send it now. Thanks!"));
    EXPECT_FALSE(Cleanup::addsLastSentence("send it now", "Send it now."));

    EXPECT_TRUE(Cleanup::answersQuestion("is it raining?", "Yes."));
    EXPECT_FALSE(Cleanup::answersQuestion("umm rain", "Rain."));
    EXPECT_FALSE(Cleanup::dropsQuestion("is it raining", "Is it raining."));
    EXPECT_TRUE(Cleanup::dropsQuestion("is it raining", "It is raining."));
    EXPECT_FALSE(Cleanup::dropsQuestion("is it raining", "It is raining?"));
    // A question word taken back by a correction need not stay.
    EXPECT_FALSE(Cleanup::dropsQuestion("is no wait it is raining", "It is raining."));

    EXPECT_TRUE(Cleanup::dropsOpeningWord("note buy milk", "Buy milk."));
    EXPECT_FALSE(Cleanup::dropsOpeningWord("um note buy milk", "Note: buy milk."));
    EXPECT_FALSE(Cleanup::dropsOpeningWord("buy milk", "Milk."));
}

TEST(CleanupCheck, AnyUnicodeGivesAResult) {
    const std::vector<std::string> texts = {
        "\U0001F600\U0001F600 party \U0001F389",
        "cafe\u0301 na\u0308ive",
        "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
        std::string("nul\0inside", 10),
        "bad \xff\xfe utf8 \xc3",
        "\u202eright to left override\u202c",
        std::string(100000, 'a'),
        repeat("no wait i mean", 2000),
        repeat("1,2.3,4", 3000),
        repeat("hundred", 5000),
    };
    const auto expectSound = [](const std::string& raw, const std::string& out) {
        const auto [text, skip] = Cleanup::check(raw, out);
        // The text is the transcript, nothing, or the accepted reply taken from the output.
        EXPECT_TRUE(text == raw || text.empty() || (!skip && Text::contains(out, text)))
            << raw.substr(0, 20) << " / " << out.substr(0, 20);
    };
    for (const std::string& text : texts) {
        expectSound(text, text);
        expectSound("send the report now", text);
        expectSound(text, "Send the report now.");
    }
}

// The controller applies the user's replacements before the cleanup: a reply that uses a
// replaced word is judged against the replaced transcript and taken, though the words heard are
// not in it.
TEST(CleanupCheck, AReplacedWordIsNoAddedContent) {
    const std::vector<Replacements::Rule> rules{{"tall vex", "Talvex"},
                                                {"cube control", "KubeControl"}};
    const std::string heard = "um ask tall vex about cube control";
    const std::string reply = "Ask Talvex about KubeControl.";
    const std::string replaced = Replacements::apply(heard, rules);
    ASSERT_EQ(replaced, "um ask Talvex about KubeControl");

    const auto [text, skip] = Cleanup::check(replaced, reply);
    EXPECT_EQ(text, reply);
    EXPECT_FALSE(skip.has_value()) << skip->text();
    // Judged against the words heard, the same reply is refused.
    EXPECT_TRUE(Cleanup::check(heard, reply).second.has_value());
}
