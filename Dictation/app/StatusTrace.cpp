#include "Dictation/app/StatusTrace.h"

#include <cstdlib>
#include <fstream>

std::unique_ptr<StatusTrace> StatusTrace::fromEnvironment(Observable<Status>& status) {
    const char* file = std::getenv("TALVEX_STATUS_FILE");
    if (file == nullptr || *file == '\0') {
        return nullptr;
    }
    return std::make_unique<StatusTrace>(status, file);
}

StatusTrace::StatusTrace(Observable<Status>& status, std::filesystem::path file)
    : file_(std::move(file)) {
    write(status.get());
    subscription_ = status.subscribe([this](const Status& s) { write(s); });
}

void StatusTrace::write(const Status& status) {
    const std::string text = statusText(status);
    if (last_ == text) {
        return;
    }
    last_ = text;
    // One line per status: a line break inside a status would split it.
    std::string line = text;
    for (char& c : line) {
        c = c == '\n' ? ' ' : c;
    }
    std::ofstream(file_, std::ios::app) << line << '\n' << std::flush;
}
