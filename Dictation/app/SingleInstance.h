#pragma once

#include <filesystem>
#include <string>

// Holds the lock that makes this process the one running instance of the user's session: an
// exclusive lock on a file in the session's runtime folder, released by the system when the
// process ends however it ends.
class SingleInstance {
  public:
    // Tries to take the lock at `lockFile`.
    explicit SingleInstance(const std::filesystem::path& lockFile);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // This process holds the lock; false when another instance does.
    bool acquired() const { return fd_ >= 0; }

    // Whether another process holds the lock at `lockFile`; a missing file is no one's lock
    // (and is not created).
    static bool heldElsewhere(const std::filesystem::path& lockFile);

    // "<runtime folder>/<appId>.lock": $XDG_RUNTIME_DIR, else the temporary folder with the
    // user id in the name.
    static std::filesystem::path defaultLockFile(const std::string& appId);

  private:
    int fd_ = -1;
};
