#include "DictationKit/Trigger.h"

#include <array>

namespace Trigger {
namespace {

constexpr std::array<Action, 3> actions{Action::press, Action::release, Action::toggle};

std::string actionWord(Action action) {
    switch (action) {
        case Action::press:
            return "press";
        case Action::release:
            return "release";
        case Action::toggle:
            return "toggle";
    }
    return "press";
}

}  // namespace

std::string word(const Request& request) {
    return (request.key == Key::write ? "write-" : "") + actionWord(request.action);
}

std::optional<Request> fromWord(std::string_view text) {
    Key key = Key::dictate;
    if (text.starts_with("write-")) {
        key = Key::write;
        text.remove_prefix(6);
    }
    for (const Action action : actions) {
        if (text == actionWord(action)) {
            return Request{key, action};
        }
    }
    return std::nullopt;
}

std::optional<std::string> requestLine(std::string_view received, bool ended) {
    const std::string_view head = received.substr(0, maxRequestBytes);
    if (const auto newline = head.find('\n'); newline != std::string_view::npos) {
        return std::string(head.substr(0, newline));
    }
    if (head.size() == maxRequestBytes || ended) {
        return std::string(head);
    }
    return std::nullopt;
}

std::string option(const Request& request) {
    return "--" + word(request);
}

std::optional<Request> fromOption(std::string_view arg) {
    if (!arg.starts_with("--")) {
        return std::nullopt;
    }
    arg.remove_prefix(2);
    return fromWord(arg);
}

Step step(Action action, bool held) {
    switch (action) {
        case Action::press:
            return held ? Step::none : Step::down;
        case Action::release:
            return held ? Step::up : Step::none;
        case Action::toggle:
            return held ? Step::up : Step::down;
    }
    return Step::none;
}

bool releaseFirst(Action action, bool held, bool recording) {
    return action == Action::toggle && held && !recording;
}

std::string shortcutCaption() {
    return "Any desktop shortcut can run: " + std::string("talvex ") +
           option({Key::dictate, Action::toggle}) + " (Write: talvex " +
           option({Key::write, Action::toggle}) + ")";
}

}  // namespace Trigger
