#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DictationKit/PasteKeys.h"
#include "DictationKit/PasteMethod.h"

// The paste keys per application: the keys the user chose for an application, stored as a JSON
// object of application id -> paste-keys text ({"emacs": "shiftInsert"}), and the applications
// pasted into recently with the keys posted, stored as a JSON array, newest first
// ([{"app": "Emacs", "keys": "shiftInsert"}]). Application ids match without regard to case.
namespace AppPasteKeys {

// How many applications the recent list keeps.
inline constexpr std::size_t recentLimit = 10;

// The choices in `stored`, by id in lower case. Anything that is not an object holds none;
// "auto", unknown texts and values that are no text are no choice.
AppKeyChoices choices(const std::optional<nlohmann::json>& stored);

// `stored` (anything that is not an object counts as empty) with the choice for `appId` set to
// `keys` under the id in lower case; auto_ removes it. Other spellings of the id go.
nlohmann::json chosen(const std::optional<nlohmann::json>& stored, const std::string& appId,
                      PasteKeys keys);

// One application pasted into: its id as the desktop gave it and the keys posted last.
struct Recent {
    std::string appId;
    PasteMethod keys = PasteMethod::cmdV;

    friend bool operator==(const Recent&, const Recent&) = default;
};

// The recent list in `stored`, newest first; entries that are not well formed are left out, and
// so is a later entry of an id already listed.
std::vector<Recent> recent(const std::optional<nlohmann::json>& stored);

// `stored` with `appId` first, with the keys `method`, any other entry of that id removed, and at
// most `recentLimit` entries. An empty id leaves the list as it is.
nlohmann::json recorded(const std::optional<nlohmann::json>& stored, const std::string& appId,
                        PasteMethod method);

// One row of the settings' list: the application, the keys posted into it last (none for an
// application only chosen for), the keys the table gives it, and the user's choice (auto_: none).
struct Row {
    std::string appId;
    std::optional<PasteMethod> lastKeys;
    PasteMethod automatic = PasteMethod::cmdV;
    PasteKeys choice = PasteKeys::auto_;

    friend bool operator==(const Row&, const Row&) = default;
};

// The recent applications, newest first, then those with a choice that are not among them, by
// id; a chosen application that is not recent shows its id in lower case.
std::vector<Row> rows(const std::vector<Recent>& recentApps, const AppKeyChoices& chosenKeys);

// Whether a paste into `appId` by `plan` leaves the user a reason to choose its keys: the desktop
// named the application and neither the user, the paste-keys setting nor the table knew its
// keys, so the ordinary chord went to it.
bool choiceWanted(const std::optional<std::string>& appId, const PastePlan& plan);

}  // namespace AppPasteKeys
