#pragma once

#include <optional>
#include <string>

#include "DictationKit/PasteKeys.h"

// The keys that paste into the target. Command+V is the ordinary paste (Ctrl+V on Linux, where
// the Command key stands for Control); Control+V is what a Remote Desktop client gets, so that
// the remote system sees Control; terminals paste the clipboard with Ctrl+Shift+V, and those
// without a clipboard paste key paste the PRIMARY selection with Shift+Insert.
enum class PasteMethod { cmdV, ctrlV, ctrlShiftV, shiftInsert };

// The method for the focused application `appId` under the paste-keys setting: auto chooses by
// the target (Remote Desktop clients Control+V, known terminals their own paste key, everything
// else Command+V); any other setting applies to every target.
PasteMethod pasteMethod(const std::optional<std::string>& appId, PasteKeys setting);

// Whether the method pastes the PRIMARY selection rather than the clipboard.
bool pastesPrimary(PasteMethod method);
