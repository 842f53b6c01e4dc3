// The user's vocabulary, handed to the loaded transcriber, and the replacements applied to each
// transcript.
#include <utility>

#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/controller/DictationController.h"
#include "Dictation/speech/Transcriber.h"
#include "DictationKit/Replacements.h"
#include "DictationKit/Weakly.h"

void DictationController::watchVocabulary() {
    vocabularyWatch_ =
        prefs_.observe([weak = weak_from_this(), &main = main_](const std::string& key) {
            if (key == PrefKey::vocabulary) {
                asyncWeakly(main, weak, [](DictationController& s) { s.applyVocabulary(); });
            }
        });
}

void DictationController::applyVocabulary() {
    if (!whisper) {
        return;
    }
    std::vector<std::string> terms = storedVocabulary(prefs_);
    // The job runs between transcriptions on the serial queue, so the next run has the prompt.
    whisperQueue->async(
        [weak = weak_from_this(), transcriber = whisper, &main = main_, terms = std::move(terms)] {
            const std::size_t leftOut = transcriber->setVocabulary(terms);
            asyncWeakly(main, weak, [leftOut, transcriber](DictationController& s) {
                if (s.whisper == transcriber) {
                    s.vocabularyLeftOut = static_cast<std::int64_t>(leftOut);
                }
            });
        });
}

std::string DictationController::replaced(const std::string& transcript) const {
    const std::vector<Replacements::Rule> rules = storedReplacements(prefs_);
    if (rules.empty()) {
        return transcript;
    }
    std::string text = Replacements::apply(transcript, rules);
    if (text != transcript) {
        log("replacements applied");
    }
    return text;
}
