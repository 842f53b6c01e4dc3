#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A press, release or toggle of the dictation key or the Write key that comes from the talvex
// command (a desktop's own keyboard shortcut runs it) rather than from the keyboard.
namespace Trigger {

enum class Key { dictate, write };
enum class Action { press, release, toggle };

struct Request {
    Key key = Key::dictate;
    Action action = Action::press;
    bool operator==(const Request&) const = default;
};

// "--press", "--write-toggle", …: the option that asks for `request`.
std::string option(const Request& request);
// The request an option asks for; none for any other argument.
std::optional<Request> fromOption(std::string_view arg);

// The word a request travels as between the two processes ("press", "write-toggle", …), and back.
std::string word(const Request& request);
std::optional<Request> fromWord(std::string_view word);

// The longest request line the running instance takes; a longer one is cut at this length (and
// is then no request).
inline constexpr std::size_t maxRequestBytes = 64;

// The request line once it is whole in what a connection has sent so far: the text before the
// first newline, the first maxRequestBytes bytes when no newline comes within them, or all of it
// once the sender has finished (`ended`). Nothing while more may come.
std::optional<std::string> requestLine(std::string_view received, bool ended);

// What a request does to the key, given whether a hold of it is under way: a press starts one
// (nothing when it is under way already), a release ends one, a toggle does whichever applies.
enum class Step { none, down, up };
Step step(Action action, bool held);

// A toggle while the key counts as held but nothing records (the start was refused because a
// dictation was still being pasted, or the recording ended by itself) lets the key go first, so
// that the toggle starts a recording rather than ending one that is not there.
bool releaseFirst(Action action, bool held, bool recording);

// The caption under the hotkey pickers: the command lines a desktop shortcut can run.
std::string shortcutCaption();

}  // namespace Trigger
