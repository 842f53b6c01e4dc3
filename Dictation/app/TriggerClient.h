#pragma once

#include <filesystem>
#include <string>

#include "DictationKit/Trigger.h"

// The talvex command's end of the trigger channel: sends one request to the running instance and
// waits (at most three seconds) for its answer.
namespace TriggerClient {

struct Result {
    bool ok = false;
    std::string message;  // what went wrong, for standard error; empty when ok
};

Result send(const std::filesystem::path& socket, const Trigger::Request& request);

// Whether a running instance listens at `socket` (a connection is taken there).
bool answers(const std::filesystem::path& socket);

}  // namespace TriggerClient
