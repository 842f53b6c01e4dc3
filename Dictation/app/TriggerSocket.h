#pragma once

#include <sys/types.h>
#include <filesystem>
#include <string>

// Where the trigger channel lives, and the checks both of its ends make.
namespace TriggerSocket {

// "<runtime folder>/<appId>.trigger": $XDG_RUNTIME_DIR, else a folder "<appId>-<uid>" created
// (mode 0700) in the temporary folder.
std::filesystem::path defaultPath(const std::string& appId);

// The folder may hold the socket: a folder owned by `uid` that no one else can enter.
bool privateFolder(const std::filesystem::path& folder, uid_t uid);

// The user at the other end of a connected Unix socket; none when the system cannot tell.
bool peerUid(int fd, uid_t& uid);

}  // namespace TriggerSocket
