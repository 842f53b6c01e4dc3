#include "Dictation/app/Forget.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "Dictation/app/SingleInstance.h"
#include "Dictation/app/TriggerClient.h"
#include "Dictation/app/TriggerSocket.h"
#include "Dictation/base/BuildInfo.h"
#include "Dictation/base/Log.h"
#include "Dictation/base/PreferenceStore.h"
#include "Dictation/keys/APIKeyStore.h"
#include "Dictation/platform/linux/XdgAutostart.h"
#include "Dictation/platform/linux/portal/PortalKeyPoster.h"
#include "Dictation/speech/ModelStore.h"
#include "DictationKit/CleanupEngine.h"

namespace Forget {
namespace {

// The program whose autostart entry is ours.
const std::string programName = "talvex";

bool running(const Places& places) {
    return SingleInstance::heldElsewhere(places.lockFile) ||
           TriggerClient::answers(places.triggerSocket);
}

// Removes the key of each account; whether every key there is gone.
bool removeKeys(const Places& places, SecretStore& secrets, std::ostream& out, std::ostream& err) {
    bool ok = true;
    for (const std::string& account : places.keyAccounts) {
        if (!secrets.exists(places.keyService, account)) {
            continue;
        }
        secrets.delete_(places.keyService, account);
        std::string item = "the " + account;
        item += " API key (Secret Service item: service " + places.keyService;
        item += ", account " + account + ")";
        if (secrets.exists(places.keyService, account)) {
            err << "talvex: could not remove " << item << "\n";
            ok = false;
        } else {
            out << "removed " << item << "\n";
        }
    }
    return ok;
}

// Whether there is anything at `path` (a link counts, whatever it points to).
bool present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Removes `path` (a folder with all it holds, a file, a link); whether it is gone.
bool removePath(const std::filesystem::path& path, std::ostream& out, std::ostream& err) {
    if (!present(path)) {
        return true;
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) {
        err << "talvex: could not remove " << path.string() << ": " << ec.message() << "\n";
        return false;
    }
    out << "removed " << path.string() << "\n";
    return true;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Places standardPlaces() {
    Places places;
    places.folders = {
        PreferenceStore::defaultFile().parent_path(), ModelStore::defaultFolder().parent_path(),
        EventLog::defaultFile().parent_path(), PortalKeyPoster::defaultTokenFile().parent_path()};
    places.autostartEntry = XdgAutostart::defaultEntryFile();
    places.keyService = APIKeyStore::serviceName(BuildInfo::appId);
    for (const CleanupEngine engine : cloudProviders) {
        places.keyAccounts.push_back(*keyAccount(engine));
    }
    places.lockFile = SingleInstance::defaultLockFile(BuildInfo::appId);
    places.triggerSocket = TriggerSocket::defaultPath(BuildInfo::appId);
    return places;
}

int run(const Places& places, SecretStore& secrets, std::ostream& out, std::ostream& err) {
    if (running(places)) {
        err << "talvex: Talvex is running; quit it (Quit Talvex in its menu), then run "
               "talvex --forget again\n";
        return 1;
    }
    // What is there before the key store is asked: a failure there is logged, and the log makes
    // its folder again, which then goes without a line.
    std::vector<bool> there;
    for (const std::filesystem::path& folder : places.folders) {
        there.push_back(present(folder));
    }
    bool ok = removeKeys(places, secrets, out, err);
    for (std::size_t i = 0; i < places.folders.size(); ++i) {
        std::ostringstream unsaid;
        ok = removePath(places.folders[i], there[i] ? out : unsaid, err) && ok;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(places.autostartEntry, ec) &&
        XdgAutostart::startsProgram(fileText(places.autostartEntry), programName)) {
        ok = removePath(places.autostartEntry, out, err) && ok;
    }
    return ok ? 0 : 1;
}

}  // namespace Forget
