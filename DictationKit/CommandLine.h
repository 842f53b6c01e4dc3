#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "DictationKit/Trigger.h"

// What the talvex command does with its arguments: start the application, send a press, release
// or toggle to the running one, remove what it keeps for the user (forget), or print its version,
// its help or what is wrong with the arguments and end. Our options begin with "--" (and -h);
// the other arguments are Qt's (-platform xcb, -display :1 …) and are left to it.
namespace CommandLine {

struct Action {
    enum class Kind { run, print, fail, trigger, forget };
    Kind kind = Kind::run;
    std::string text;  // printed: on standard output for print, on standard error for fail
    int exitCode = 0;
    Trigger::Request request;  // for trigger: what the running instance is asked to do
    bool allowRoot = false;    // --allow-root: run may start the application as root
};

// `args` are the arguments after the program's name.
Action parse(const std::vector<std::string>& args, std::string_view version);

// The action for the user `uid` (the effective one): starting the application as root (0) is
// refused with a usage error unless --allow-root was given; every other action is left as it is.
Action forUser(Action action, uid_t uid);

}  // namespace CommandLine
