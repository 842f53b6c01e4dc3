#pragma once

#include "Dictation/base/PreferenceStore.h"
#include "Dictation/base/Preferences.h"
#include "Dictation/speech/ModelPreferences.h"

// The model store's two preferences in the user-defaults store. Header only: whoever builds the
// model store (the start-up) links the settings library; the store itself does not need it.
class StoredModelPreferences final : public ModelPreferences {
  public:
    explicit StoredModelPreferences(PreferenceStore& store) : store_(store) {}

    std::optional<std::string> model() const override { return store_.string(PrefKey::model); }
    std::optional<nlohmann::json> modelStamps() const override {
        return store_.object(PrefKey::modelStamps);
    }
    void setModelStamps(const nlohmann::json& stamps) override {
        store_.setDictionary(PrefKey::modelStamps, stamps);
    }

  private:
    PreferenceStore& store_;
};
