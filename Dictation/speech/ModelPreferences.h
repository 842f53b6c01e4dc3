#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// The two preferences the model store uses: "model" (the chosen id, read only) and
// "modelStamps" (the verification stamps, read and written as a whole).
class ModelPreferences {
  public:
    virtual ~ModelPreferences() = default;
    // The "model" text; nothing when absent or not a text.
    virtual std::optional<std::string> model() const = 0;
    // Whatever "modelStamps" holds, of any type; nothing when absent.
    virtual std::optional<nlohmann::json> modelStamps() const = 0;
    // Replaces "modelStamps" with `stamps` (an object of texts).
    virtual void setModelStamps(const nlohmann::json& stamps) = 0;
};
