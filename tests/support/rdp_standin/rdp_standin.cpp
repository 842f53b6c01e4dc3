// A stand-in for a Remote Desktop client in tests: one focusable window whose WM_CLASS is that
// of FreeRDP's X11 client, which reads the CLIPBOARD the way such a client does when the paste
// keys reach it.
//
//   rdp_standin [--class CLASS] [--type TYPE] [--after-keys MS[,MS...]] [--on-change]
//
//   --class CLASS       WM_CLASS instance and class (default "xfreerdp")
//   --type TYPE         the clipboard type it reads (default UTF8_STRING)
//   --after-keys LIST   after each Ctrl+V that reaches the window, read once at each of these
//                       delays in milliseconds (real time)
//   --on-change         read once whenever another application takes the CLIPBOARD
//   SIGUSR1             read now
//
// It writes one line per event to standard output, flushed at once; T is milliseconds since it
// started (monotonic):
//   ready WINDOW PID        the window is mapped (WINDOW in decimal)
//   paste-keys T            Ctrl+V reached the window
//   read N T TYPE LEN DATA  read number N (from 1) got LEN bytes; DATA is printed with \\, \n,
//                           \r and \t escaped, or as "#" plus LEN when it is over 4096 bytes
//   read N T TYPE failed    read number N got nothing (refused, no owner, or no answer in 2 s)
// SIGTERM ends it.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const Clock::time_point started = Clock::now();

long long sinceStart() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
}

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string escaped(const std::string& data) {
    if (data.size() > 4096) {
        return "#" + std::to_string(data.size());
    }
    std::string out;
    for (const char c : data) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

struct Options {
    std::string className = "xfreerdp";
    std::string type = "UTF8_STRING";
    std::vector<int> afterKeysMs;
    bool onChange = false;
};

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--class" && hasValue) {
            o.className = argv[++i];
        } else if (arg == "--type" && hasValue) {
            o.type = argv[++i];
        } else if (arg == "--after-keys" && hasValue) {
            std::string list = argv[++i];
            std::size_t start = 0;
            while (start <= list.size()) {
                const auto comma = std::min(list.find(',', start), list.size());
                o.afterKeysMs.push_back(std::atoi(list.substr(start, comma - start).c_str()));
                start = comma + 1;
            }
        } else if (arg == "--on-change") {
            o.onChange = true;
        } else {
            return std::nullopt;
        }
    }
    return o;
}

class Client {
  public:
    Client(xcb_connection_t* c, Options options) : c_(c), options_(std::move(options)) {}

    bool start();
    void run(int signals);

  private:
    xcb_atom_t atom(const std::string& name);
    void setProperty(xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                     std::uint32_t length, const void* data);
    void findVKeys();
    void handle(const xcb_generic_event_t& event);
    void requestRead();
    void startRead();
    void finishRead(std::optional<std::string> data);
    std::string takeProperty(xcb_atom_t* type);
    int timeoutMs() const;

    xcb_connection_t* c_;
    Options options_;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, property_ = 0, incr_ = 0, target_ = 0;
    std::uint8_t xfixesEvent_ = 0;
    std::vector<xcb_keycode_t> vKeys_;
    bool mapped_ = false;
    Clock::time_point nextMap_ = Clock::now() + std::chrono::milliseconds(200);

    // Reads waiting their turn (one conversion at a time) and reads due later.
    int waiting_ = 0;
    std::vector<Clock::time_point> due_;
    bool reading_ = false;
    bool incremental_ = false;
    std::string data_;
    Clock::time_point readEnd_{};
    int reads_ = 0;
};

xcb_atom_t Client::atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

void Client::setProperty(xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                         std::uint32_t length, const void* data) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, property, type, format, length, data);
}

void Client::findVKeys() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const auto first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    auto* map =
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr);
    if (!map) {
        return;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const int perKey = map->keysyms_per_keycode;
    for (int k = 0; k < count; ++k) {
        for (int s = 0; s < perKey; ++s) {
            const auto sym = syms[k * perKey + s];
            if (sym == 'v' || sym == 'V') {
                vKeys_.push_back(static_cast<xcb_keycode_t>(first + k));
                break;
            }
        }
    }
    std::free(map);
}

bool Client::start() {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    clipboard_ = atom("CLIPBOARD");
    property_ = atom("_RDP_STANDIN_CLIPBOARD");
    incr_ = atom("INCR");
    target_ = atom(options_.type);
    findVKeys();

    window_ = xcb_generate_id(c_);
    const std::uint32_t values[] = {
        screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                 XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 100, 100, 320, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const std::string wmClass = options_.className + '\0' + options_.className + '\0';
    setProperty(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(wmClass.size()),
                wmClass.data());
    const std::string title = "Remote Desktop stand-in";
    setProperty(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()),
                title.data());
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    setProperty(atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    // WM_HINTS: flags = InputHint, input = true, so the window manager gives it the focus.
    const std::uint32_t hints[9] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
    setProperty(XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);

    if (options_.onChange) {
        auto* version =
            xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 5, 0), nullptr);
        const auto* xfixes = xcb_get_extension_data(c_, &xcb_xfixes_id);
        if (!version || !xfixes || !xfixes->present) {
            std::free(version);
            std::fputs("rdp_standin: no XFixes\n", stderr);
            return false;
        }
        std::free(version);
        xfixesEvent_ = xfixes->first_event;
        xcb_xfixes_select_selection_input(c_, window_, clipboard_,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    }
    xcb_map_window(c_, window_);
    xcb_flush(c_);
    return true;
}

void Client::requestRead() {
    ++waiting_;
    if (!reading_) {
        startRead();
    }
}

void Client::startRead() {
    --waiting_;
    reading_ = true;
    incremental_ = false;
    data_.clear();
    readEnd_ = Clock::now() + std::chrono::seconds(2);
    xcb_delete_property(c_, window_, property_);
    xcb_convert_selection(c_, window_, clipboard_, target_, property_, XCB_CURRENT_TIME);
    xcb_flush(c_);
}

void Client::finishRead(std::optional<std::string> data) {
    reading_ = false;
    const std::string head = "read " + std::to_string(++reads_) + " " +
                             std::to_string(sinceStart()) + " " + options_.type + " ";
    say(head + (data ? std::to_string(data->size()) + " " + escaped(*data) : "failed"));
    if (waiting_ > 0) {
        startRead();
    }
}

std::string Client::takeProperty(xcb_atom_t* type) {
    auto* r = xcb_get_property_reply(
        c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 28),
        nullptr);
    std::string bytes;
    *type = XCB_ATOM_NONE;
    if (r) {
        *type = r->type;
        bytes.assign(static_cast<const char*>(xcb_get_property_value(r)),
                     static_cast<std::size_t>(xcb_get_property_value_length(r)));
    }
    std::free(r);
    xcb_flush(c_);
    return bytes;
}

void Client::handle(const xcb_generic_event_t& event) {
    const int type = event.response_type & 0x7F;
    if (type == XCB_MAP_NOTIFY && !mapped_) {
        mapped_ = true;
        say("ready " + std::to_string(window_) + " " + std::to_string(::getpid()));
    } else if (type == XCB_KEY_PRESS) {
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        const bool isV = std::find(vKeys_.begin(), vKeys_.end(), key.detail) != vKeys_.end();
        if (isV && (key.state & XCB_MOD_MASK_CONTROL) != 0) {
            say("paste-keys " + std::to_string(sinceStart()));
            const auto now = Clock::now();
            for (const int ms : options_.afterKeysMs) {
                due_.push_back(now + std::chrono::milliseconds(ms));
            }
        }
    } else if (type == XCB_SELECTION_NOTIFY) {
        const auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
        if (!reading_ || incremental_ || n.requestor != window_ || n.target != target_) {
            return;
        }
        if (n.property == XCB_ATOM_NONE) {
            finishRead(std::nullopt);
            return;
        }
        xcb_atom_t got = XCB_ATOM_NONE;
        std::string bytes = takeProperty(&got);
        if (got == incr_) {
            incremental_ = true;  // deleting the property asked for the first chunk
            return;
        }
        finishRead(got == XCB_ATOM_NONE ? std::nullopt : std::optional(std::move(bytes)));
    } else if (type == XCB_PROPERTY_NOTIFY) {
        const auto& p = reinterpret_cast<const xcb_property_notify_event_t&>(event);
        if (!reading_ || !incremental_ || p.atom != property_ ||
            p.state != XCB_PROPERTY_NEW_VALUE) {
            return;
        }
        xcb_atom_t got = XCB_ATOM_NONE;
        const std::string chunk = takeProperty(&got);
        if (chunk.empty()) {
            finishRead(std::move(data_));
        } else {
            data_ += chunk;
            readEnd_ = Clock::now() + std::chrono::seconds(2);
        }
    } else if (xfixesEvent_ != 0 && type == xfixesEvent_ + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto& s = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(event);
        if (s.owner != XCB_WINDOW_NONE && s.owner != window_) {
            requestRead();
        }
    }
}

int Client::timeoutMs() const {
    // A window manager that is still starting may drop the first map request: ask again.
    std::optional<Clock::time_point> next;
    if (!mapped_) {
        next = Clock::now() + std::chrono::milliseconds(200);
    }
    for (const auto& t : due_) {
        next = next ? std::min(*next, t) : t;
    }
    if (reading_) {
        next = next ? std::min(*next, readEnd_) : readEnd_;
    }
    if (!next) {
        return -1;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::max<long long>(ms, 0));
}

void Client::run(int signals) {
    const int xfd = xcb_get_file_descriptor(c_);
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
            handle(*event);
            std::free(event);
        }
        if (xcb_connection_has_error(c_)) {
            return;
        }
        const auto now = Clock::now();
        if (!mapped_ && now >= nextMap_) {
            xcb_map_window(c_, window_);
            nextMap_ = now + std::chrono::milliseconds(200);
        }
        if (reading_ && now >= readEnd_) {
            finishRead(std::nullopt);
        }
        const auto ready = std::partition(due_.begin(), due_.end(),
                                          [&](const Clock::time_point& t) { return t > now; });
        for (auto it = ready; it != due_.end(); ++it) {
            requestRead();
        }
        due_.erase(ready, due_.end());
        xcb_flush(c_);

        pollfd fds[] = {{xfd, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs()) <= 0 || (fds[1].revents & POLLIN) == 0) {
            continue;
        }
        signalfd_siginfo info{};
        if (::read(signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            continue;
        }
        if (info.ssi_signo == SIGUSR1) {
            requestRead();
        } else {
            return;  // SIGTERM or SIGINT
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::fputs(
            "usage: rdp_standin [--class CLASS] [--type TYPE] [--after-keys MS[,MS...]] "
            "[--on-change]\n",
            stderr);
        return 2;
    }
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGUSR1);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signals = signalfd(-1, &mask, SFD_CLOEXEC);

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fputs("rdp_standin: no X display\n", stderr);
        return 1;
    }
    Client client(c, *options);
    if (!client.start()) {
        xcb_disconnect(c);
        return 1;
    }
    client.run(signals);
    xcb_disconnect(c);
    ::close(signals);
    return 0;
}
