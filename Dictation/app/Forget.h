#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Dictation/platform/SecretStore.h"

// `talvex --forget`: removes every file and key-store item Talvex keeps for the user who runs
// it, while Talvex is not running.
namespace Forget {

struct Places {
    // Removed with everything in them.
    std::vector<std::filesystem::path> folders;
    // The login item; removed only when it starts talvex (a file of that name written by
    // someone else is left alone).
    std::filesystem::path autostartEntry;
    // The API keys: the item of each account under the service.
    std::string keyService;
    std::vector<std::string> keyAccounts;
    // Talvex runs while another process holds this lock or this socket takes a connection.
    std::filesystem::path lockFile;
    std::filesystem::path triggerSocket;
};

// Where this user's Talvex keeps things: the preferences, the data (models), the log, the state
// of the paste keys' grant, the autostart entry and the API keys of the cloud engines.
Places standardPlaces();

// Refuses with 1 while Talvex runs. Otherwise removes what is there, keys first (a failure of
// the key store may log, and the log's folder goes after it), writing one line on `out` for each
// thing removed and one on `err` for each failure. 0 when nothing failed, also when there was
// nothing to remove. A key never reaches either stream.
int run(const Places& places, SecretStore& secrets, std::ostream& out, std::ostream& err);

}  // namespace Forget
