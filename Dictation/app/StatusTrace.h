#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "DictationKit/Observable.h"
#include "DictationKit/Status.h"

// Follows the controller's status line into a file, one line per status shown, so that scripts
// and the end-to-end tests can see what the menu shows without opening it. Only when the
// environment names the file in TALVEX_STATUS_FILE; main thread only.
class StatusTrace {
  public:
    // A trace of `status` into $TALVEX_STATUS_FILE, or nothing when that is unset or empty.
    static std::unique_ptr<StatusTrace> fromEnvironment(Observable<Status>& status);

    // Appends the current status's text now and every later one that differs from the last
    // written.
    StatusTrace(Observable<Status>& status, std::filesystem::path file);
    StatusTrace(const StatusTrace&) = delete;
    StatusTrace& operator=(const StatusTrace&) = delete;

  private:
    void write(const Status& status);

    std::filesystem::path file_;
    std::optional<std::string> last_;
    Observable<Status>::Subscription subscription_;
};
