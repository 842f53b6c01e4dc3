#include "Dictation/platform/linux/XEventReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

XEventReader::XEventReader(xcb_connection_t* conn, EventHandler onEvent,
                           std::function<void()> onBroken)
    : conn_(conn),
      onEvent_(std::move(onEvent)),
      onBroken_(std::move(onBroken)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      thread_([this] { run(); }) {}

XEventReader::~XEventReader() {
    stopping_.store(true);
    wake();
    thread_.join();
    ::close(wakeFd_);
}

void XEventReader::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
}

void XEventReader::run() {
    while (!stopping_.load()) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            onEvent_(XReply<xcb_generic_event_t>(event));
        }
        if (xcb_connection_has_error(conn_) != 0) {
            onBroken_();
            return;
        }
        pollfd fds[2] = {{xcb_get_file_descriptor(conn_), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(wakeFd_, &count, sizeof count);
        }
    }
}
