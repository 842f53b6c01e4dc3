// A CLIPBOARD owner for the pasteboard's tests, including owners that misbehave.
//
//   clipboard_peer [--targets-as-string | --silent-targets] TYPE=SOURCE ...
//
// SOURCE is a file whose bytes are served for TYPE, or one of:
//   @silent     never answers a request for TYPE
//   @refuse     answers with property None
//   @die:N      announces N bytes by INCR, sends one chunk and exits at once
//   @endless    sends 256 KiB chunks by INCR without end
// --targets-as-string answers TARGETS with a STRING instead of a list of atoms.
// --silent-targets never answers TARGETS (an owner that hangs).
// It owns CLIPBOARD until another owner takes over, then exits. It prints "request TARGET" for
// every request it gets, so a test can tell that a request reached it.
//
//   clipboard_peer --request-multiple TYPE ...
//
// asks the CLIPBOARD's owner for all TYPEs in one MULTIPLE request and prints one line per
// type: "TYPE=data", or "TYPE=None" for a pair the owner could not convert.
//
//   clipboard_peer --manager
//
// is a clipboard manager: it owns CLIPBOARD_MANAGER and prints "manager ready"; when asked to
// SAVE_TARGETS it reads every target of the CLIPBOARD (printing "saved TYPE" for each), answers
// the request, and from then on owns CLIPBOARD with what it read, as above.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;

xcb_atom_t atom(const std::string& name) {
    auto* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

std::string atomName(xcb_atom_t a) {
    auto* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, a), nullptr);
    std::string name = r ? std::string(xcb_get_atom_name_name(r),
                                       static_cast<std::size_t>(xcb_get_atom_name_name_length(r)))
                         : std::string();
    std::free(r);
    return name;
}

struct Target {
    std::string source;
    std::string data;
};

struct Incr {
    xcb_atom_t type;
    std::string data;  // empty for @endless
    std::size_t offset = 0;
    bool endless = false;
    bool dieAfterFirst = false;
};

void notify(const xcb_selection_request_event_t& r, xcb_atom_t property) {
    xcb_selection_notify_event_t e{};
    e.response_type = XCB_SELECTION_NOTIFY;
    e.time = r.time;
    e.requestor = r.requestor;
    e.selection = r.selection;
    e.target = r.target;
    e.property = property;
    char buffer[32] = {};
    std::memcpy(buffer, &e, sizeof e);
    xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
}

xcb_generic_event_t* waitFor(int type) {
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
        if ((ev->response_type & 0x7F) == type) {
            return ev;
        }
        std::free(ev);
    }
    return nullptr;
}

std::string property(xcb_window_t w, xcb_atom_t p) {
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 1, w, p, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    std::string s;
    if (r) {
        s.assign(static_cast<const char*>(xcb_get_property_value(r)),
                 static_cast<std::size_t>(xcb_get_property_value_length(r)));
    }
    std::free(r);
    return s;
}

int requestMultiple(const std::vector<std::string>& types) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    std::vector<xcb_atom_t> pairs;
    for (std::size_t i = 0; i < types.size(); ++i) {
        pairs.push_back(atom(types[i]));
        pairs.push_back(atom("_PEER_P" + std::to_string(i)));
    }
    const xcb_atom_t list = atom("_PEER_MULTIPLE");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, list, atom("ATOM_PAIR"), 32,
                        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    xcb_convert_selection(c, w, atom("CLIPBOARD"), atom("MULTIPLE"), list, XCB_CURRENT_TIME);
    xcb_flush(c);
    auto* ev = reinterpret_cast<xcb_selection_notify_event_t*>(waitFor(XCB_SELECTION_NOTIFY));
    const bool refused = !ev || ev->property == XCB_ATOM_NONE;
    std::free(ev);
    if (refused) {
        std::printf("refused\n");
        return 1;
    }
    const std::string answered = property(w, list);
    std::vector<xcb_atom_t> result(answered.size() / 4);
    std::memcpy(result.data(), answered.data(), result.size() * 4);
    for (std::size_t i = 0; i < types.size() && 2 * i + 1 < result.size(); ++i) {
        const xcb_atom_t p = result[2 * i + 1];
        std::printf("%s=%s\n", types[i].c_str(),
                    p == XCB_ATOM_NONE ? "None" : property(w, p).c_str());
    }
    return 0;
}

// Reads `target` of the CLIPBOARD into `w`'s property `p` (small data only: no INCR).
std::optional<std::pair<xcb_atom_t, std::string>> convert(xcb_window_t w, xcb_atom_t target,
                                                          xcb_atom_t p) {
    xcb_convert_selection(c, w, atom("CLIPBOARD"), target, p, XCB_CURRENT_TIME);
    xcb_flush(c);
    auto* ev = reinterpret_cast<xcb_selection_notify_event_t*>(waitFor(XCB_SELECTION_NOTIFY));
    const bool refused = !ev || ev->property == XCB_ATOM_NONE;
    std::free(ev);
    if (refused) {
        return std::nullopt;
    }
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 1, w, p, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
    if (!r) {
        return std::nullopt;
    }
    std::pair<xcb_atom_t, std::string> out{
        r->type, std::string(static_cast<const char*>(xcb_get_property_value(r)),
                             static_cast<std::size_t>(xcb_get_property_value_length(r)))};
    std::free(r);
    return out;
}

// Waits for SAVE_TARGETS on CLIPBOARD_MANAGER, reads the CLIPBOARD and answers the request.
std::vector<std::pair<std::string, Target>> keepClipboard() {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER"), save = atom("SAVE_TARGETS");
    xcb_set_selection_owner(c, w, manager, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("manager ready\n");
    std::fflush(stdout);
    std::vector<std::pair<std::string, Target>> kept;
    while (auto* ev =
               reinterpret_cast<xcb_selection_request_event_t*>(waitFor(XCB_SELECTION_REQUEST))) {
        const xcb_selection_request_event_t request = *ev;
        std::free(ev);
        if (request.selection != manager || request.target != save) {
            notify(request, XCB_ATOM_NONE);
            xcb_flush(c);
            continue;
        }
        const xcb_atom_t p = atom("_PEER_KEPT");
        const auto list = convert(w, atom("TARGETS"), p);
        std::vector<xcb_atom_t> targets;
        if (list && list->first == XCB_ATOM_ATOM) {
            targets.resize(list->second.size() / 4);
            std::memcpy(targets.data(), list->second.data(), targets.size() * 4);
        }
        for (const xcb_atom_t target : targets) {
            const std::string name = atomName(target);
            if (name == "TARGETS" || name == "MULTIPLE" || name == "TIMESTAMP") {
                continue;
            }
            if (const auto data = convert(w, target, p); data && data->first != atom("INCR")) {
                kept.emplace_back(name, Target{"kept", data->second});
                std::printf("saved %s\n", name.c_str());
            }
        }
        std::fflush(stdout);
        notify(request, request.property);
        xcb_flush(c);
        return kept;
    }
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--request-multiple") {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            return 1;
        }
        const int rc = requestMultiple(std::vector<std::string>(argv + 2, argv + argc));
        xcb_disconnect(c);
        return rc;
    }
    bool targetsAsString = false;
    bool silentTargets = false;
    std::vector<std::pair<std::string, Target>> targets;
    if (argc > 1 && std::string(argv[1]) == "--manager") {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            return 1;
        }
        targets = keepClipboard();
    }
    for (int i = 1; i < argc && c == nullptr; ++i) {
        const std::string arg = argv[i];
        if (arg == "--targets-as-string") {
            targetsAsString = true;
            continue;
        }
        if (arg == "--silent-targets") {
            silentTargets = true;
            continue;
        }
        const auto eq = arg.find('=');
        Target t{arg.substr(eq + 1), {}};
        if (t.source[0] != '@') {
            std::ifstream in(t.source, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            t.data = s.str();
        }
        targets.emplace_back(arg.substr(0, eq), t);
    }
    if (c == nullptr) {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            return 1;
        }
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = atom("CLIPBOARD"), targetsAtom = atom("TARGETS"),
                     incrAtom = atom("INCR");
    std::map<xcb_atom_t, Target*> byAtom;
    std::vector<xcb_atom_t> offered;  // in the order given
    for (auto& [name, t] : targets) {
        offered.push_back(atom(name));
        byAtom[offered.back()] = &t;
    }
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
    xcb_flush(c);

    std::map<std::pair<xcb_window_t, xcb_atom_t>, Incr> transfers;
    const std::string chunk(256 * 1024, 'x');
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
        const int type = ev->response_type & 0x7F;
        if (type == XCB_SELECTION_CLEAR) {
            std::free(ev);
            break;
        }
        if (type == XCB_SELECTION_REQUEST) {
            const auto& r = *reinterpret_cast<xcb_selection_request_event_t*>(ev);
            const xcb_atom_t property = r.property ? r.property : r.target;
            std::printf("request %s\n", atomName(r.target).c_str());
            std::fflush(stdout);
            if (r.target == targetsAtom && silentTargets) {
                // never answers
            } else if (r.target == targetsAtom) {
                if (targetsAsString) {
                    const char text[] = "not a list of atoms";
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property,
                                        XCB_ATOM_STRING, 8, sizeof text - 1, text);
                } else {
                    std::vector<xcb_atom_t> list{targetsAtom};
                    list.insert(list.end(), offered.begin(), offered.end());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property,
                                        XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(list.size()),
                                        list.data());
                }
                notify(r, property);
            } else if (auto it = byAtom.find(r.target); it == byAtom.end()) {
                notify(r, XCB_ATOM_NONE);
            } else if (const std::string& s = it->second->source; s == "@silent") {
                // never answers
            } else if (s == "@refuse") {
                notify(r, XCB_ATOM_NONE);
            } else if (s == "@endless" || s.rfind("@die:", 0) == 0) {
                const std::uint32_t size =
                    s == "@endless" ? 1000 : static_cast<std::uint32_t>(std::stoul(s.substr(5)));
                const std::uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
                xcb_change_window_attributes(c, r.requestor, XCB_CW_EVENT_MASK, mask);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, incrAtom, 32,
                                    1, &size);
                transfers[{r.requestor, property}] =
                    Incr{r.target, {}, 0, s == "@endless", s != "@endless"};
                notify(r, property);
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r.requestor, property, r.target, 8,
                                    static_cast<std::uint32_t>(it->second->data.size()),
                                    it->second->data.data());
                notify(r, property);
            }
        }
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto& p = *reinterpret_cast<xcb_property_notify_event_t*>(ev);
            auto it = transfers.find({p.window, p.atom});
            if (it != transfers.end() && p.state == XCB_PROPERTY_DELETE) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, p.window, p.atom, it->second.type, 8,
                                    static_cast<std::uint32_t>(chunk.size()), chunk.data());
                if (it->second.dieAfterFirst) {
                    xcb_flush(c);
                    std::_Exit(0);  // gone mid-transfer
                }
            }
        }
        std::free(ev);
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}
