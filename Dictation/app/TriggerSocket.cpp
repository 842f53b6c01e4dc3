#include "Dictation/app/TriggerSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace TriggerSocket {

std::filesystem::path defaultPath(const std::string& appId) {
    const std::string name = appId + ".trigger";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime) {
        return std::filesystem::path(runtime) / name;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / (appId + "-" + std::to_string(::getuid()));
    ::mkdir(folder.c_str(), 0700);  // an existing folder is checked by the server
    return folder / name;
}

bool privateFolder(const std::filesystem::path& folder, uid_t uid) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    return st.st_uid == uid && (st.st_mode & 077) == 0;
}

bool peerUid(int fd, uid_t& uid) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof cred) {
        return false;
    }
    uid = cred.uid;
    return true;
}

}  // namespace TriggerSocket
