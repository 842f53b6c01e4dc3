#include "Dictation/settings/VocabularyModel.h"

#include <algorithm>
#include <utility>

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "DictationKit/VocabularyTerms.h"
#include "DictationKit/Weakly.h"

namespace {

std::string inQuotes(const std::string& text) {
    return "\u201c" + text + "\u201d";
}

}  // namespace

std::shared_ptr<VocabularyModel> VocabularyModel::create(PreferenceStore& prefs, MainQueue& main) {
    auto model = std::make_shared<VocabularyModel>(Token{}, prefs);
    model->watch_ = prefs.observe(
        [weak = std::weak_ptr<VocabularyModel>(model), &main](const std::string& key) {
            if (key == PrefKey::vocabulary || key == PrefKey::replacements) {
                asyncWeakly(main, weak, [](VocabularyModel& m) { m.load(); });
            }
        });
    return model;
}

VocabularyModel::VocabularyModel(Token, PreferenceStore& prefs) : prefs_(prefs) {
    load();
}

void VocabularyModel::load() {
    if (terms.get() != storedVocabulary(prefs_)) {
        terms = storedVocabulary(prefs_);
    }
    if (replacements.get() != storedReplacements(prefs_)) {
        replacements = storedReplacements(prefs_);
    }
}

void VocabularyModel::refuse(const std::string& why) {
    message = why;
}

bool VocabularyModel::addTerm(const std::string& text) {
    const std::string term = VocabularyTerms::normalized(text);
    if (const auto problem = VocabularyTerms::problem(term)) {
        refuse(*problem);
        return false;
    }
    const std::string key = Replacements::key(term);
    const auto& list = terms.get();
    if (std::any_of(list.begin(), list.end(),
                    [&](const std::string& t) { return Replacements::key(t) == key; })) {
        refuse(inQuotes(term) + " is in the vocabulary already.");
        return false;
    }
    std::vector<std::string> longer = list;
    longer.push_back(term);
    storeVocabulary(prefs_, longer);
    message = "";
    terms = std::move(longer);
    return true;
}

void VocabularyModel::removeTerm(std::size_t index) {
    std::vector<std::string> shorter = terms.get();
    if (index >= shorter.size()) {
        return;
    }
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(index));
    storeVocabulary(prefs_, shorter);
    terms = std::move(shorter);
}

bool VocabularyModel::addReplacement(const std::string& heard, const std::string& written) {
    Replacements::Rule rule{VocabularyTerms::normalized(heard),
                            VocabularyTerms::normalized(written)};
    if (const auto problem = VocabularyTerms::problem(rule.heard)) {
        refuse("Heard: " + *problem);
        return false;
    }
    if (const auto problem = VocabularyTerms::writtenProblem(rule.written)) {
        refuse("Written: " + *problem);
        return false;
    }
    const std::string key = Replacements::key(rule.heard);
    const auto& list = replacements.get();
    if (std::any_of(list.begin(), list.end(), [&](const Replacements::Rule& r) {
            return Replacements::key(r.heard) == key;
        })) {
        refuse(inQuotes(rule.heard) + " has a replacement already.");
        return false;
    }
    std::vector<Replacements::Rule> longer = list;
    longer.push_back(std::move(rule));
    storeReplacements(prefs_, longer);
    message = "";
    replacements = std::move(longer);
    return true;
}

void VocabularyModel::removeReplacement(std::size_t index) {
    std::vector<Replacements::Rule> shorter = replacements.get();
    if (index >= shorter.size()) {
        return;
    }
    shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(index));
    storeReplacements(prefs_, shorter);
    replacements = std::move(shorter);
}

std::string VocabularyModel::leftOutLine(std::int64_t count) {
    if (count <= 0) {
        return "";
    }
    const std::string terms = count == 1 ? "1 term is" : std::to_string(count) + " terms are";
    return terms +
           " left out: the speech model\u2019s prompt holds no more. The terms at the top "
           "of the list are kept.";
}
