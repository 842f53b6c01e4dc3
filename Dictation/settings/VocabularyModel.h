#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DictationKit/Dispatch.h"
#include "DictationKit/Observable.h"
#include "DictationKit/Replacements.h"
#include "DictationKit/Subscription.h"

class PreferenceStore;

// The vocabulary and the replacements of the settings and of "Add to Vocabulary…": the lists as
// stored, and every change checked, stored at once and published. A change stored elsewhere
// (another window) is read again. Main thread only.
class VocabularyModel : public std::enable_shared_from_this<VocabularyModel> {
  public:
    // Reads both lists and watches the store for changes to them.
    static std::shared_ptr<VocabularyModel> create(PreferenceStore& prefs, MainQueue& main);
    VocabularyModel(const VocabularyModel&) = delete;
    VocabularyModel& operator=(const VocabularyModel&) = delete;

    Observable<std::vector<std::string>> terms;
    Observable<std::vector<Replacements::Rule>> replacements;
    // Why the last addition was refused; empty after one that was taken.
    Observable<std::string> message{""};

    // Adds the term (normalised) at the end; refused with `message` when it is no valid term or
    // is in the list already (compared as replacements compare, whatever the case).
    bool addTerm(const std::string& text);
    void removeTerm(std::size_t index);
    // Adds the replacement (both sides normalised) at the end; refused with `message` when
    // either side is not valid or the heard phrase has a replacement already.
    bool addReplacement(const std::string& heard, const std::string& written);
    void removeReplacement(std::size_t index);

    // The settings line for terms the speech model's prompt could not hold; empty for none.
    static std::string leftOutLine(std::int64_t count);

  private:
    struct Token {};

  public:
    VocabularyModel(Token, PreferenceStore& prefs);

  private:
    void load();
    void refuse(const std::string& why);

    PreferenceStore& prefs_;
    Subscription watch_;
};
