#include "Dictation/app/StatusTrace.h"

#include <cstdlib>
#include <fstream>

std::unique_ptr<StatusTrace> StatusTrace::fromEnvironment(Observable<std::string>& status) {
    const char* file = std::getenv("TALVEX_STATUS_FILE");
    if (file == nullptr || *file == '\0') {
        return nullptr;
    }
    return std::make_unique<StatusTrace>(status, file);
}

StatusTrace::StatusTrace(Observable<std::string>& status, std::filesystem::path file)
    : file_(std::move(file)) {
    write(status.get());
    subscription_ = status.subscribe([this](const std::string& s) { write(s); });
}

void StatusTrace::write(const std::string& status) {
    if (last_ == status) {
        return;
    }
    last_ = status;
    // One line per status: a line break inside a status would split it.
    std::string line = status;
    for (char& c : line) {
        c = c == '\n' ? ' ' : c;
    }
    std::ofstream(file_, std::ios::app) << line << '\n' << std::flush;
}
