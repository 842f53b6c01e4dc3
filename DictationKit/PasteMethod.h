#pragma once

#include <map>
#include <optional>
#include <string>

#include "DictationKit/PasteKeys.h"

// The keys that paste into the target. Command+V is the ordinary paste (Ctrl+V on Linux, where
// the Command key stands for Control); Control+V is what a Remote Desktop client gets, so that
// the remote system sees Control; terminals paste the clipboard with Ctrl+Shift+V, and those
// without a clipboard paste key paste the PRIMARY selection with Shift+Insert.
enum class PasteMethod { cmdV, ctrlV, ctrlShiftV, shiftInsert };

// Where the keys of a paste came from: the user's choice for the application, the paste-keys
// setting (any value but auto), the application table (Remote Desktop clients, terminals,
// editors), or none of them: the ordinary chord into an application whose keys nobody knows.
enum class PasteKeysFrom { user, setting, table, ordinary };

struct PastePlan {
    PasteMethod method = PasteMethod::cmdV;
    PasteKeysFrom from = PasteKeysFrom::ordinary;

    friend bool operator==(const PastePlan&, const PastePlan&) = default;
};

// The keys the user chose per application, by application id in lower case; "automatic" is no
// entry (auto_ never appears).
using AppKeyChoices = std::map<std::string, PasteKeys>;

// The keys for a paste into the focused application `appId`: the user's choice for that
// application first, then a paste-keys setting other than auto (which applies to every target),
// then the target (Remote Desktop clients Control+V, known terminals and editors their own paste
// key, everything else Command+V).
PastePlan pastePlan(const std::optional<std::string>& appId, PasteKeys setting,
                    const AppKeyChoices& choices);
// The method of the plan without any choice per application.
PasteMethod pasteMethod(const std::optional<std::string>& appId, PasteKeys setting);

// The method a setting other than auto stands for; nothing for auto.
std::optional<PasteMethod> methodOf(PasteKeys keys);
// The setting that stands for `method` (the inverse of methodOf).
PasteKeys keysOf(PasteMethod method);

// Whether the method pastes the PRIMARY selection rather than the clipboard.
bool pastesPrimary(PasteMethod method);
