#pragma once

// The user's replacements: a phrase the recogniser writes ("heard") and the text written in its
// place. Pure; may run on any thread.

#include <string>
#include <string_view>
#include <vector>

namespace Replacements {

struct Rule {
    std::string heard;
    std::string written;

    bool operator==(const Rule&) const = default;
};

// The form in which phrases are compared: cut at ICU word boundaries, each piece case-folded
// and in compatibility composition (NFKC casefold), every run of white space one space, none at
// either end. "Kubernetes" and "KUBERNETES" share a key; "New  York" and "new york" do too.
std::string key(std::string_view phrase);

// `text` with every occurrence of a rule's heard phrase replaced by its written text. A match
// starts and ends at ICU word boundaries (never inside a word), is compared by `key` (so case
// and runs of white space do not matter), and may span several words. At each position the
// longest heard phrase wins (of two rules with the same key, the first); the search goes on
// after the replaced words, so written text is never matched again. Text outside the matches
// keeps its bytes. No rules: `text` unchanged.
std::string apply(std::string_view text, const std::vector<Rule>& rules);

}  // namespace Replacements
