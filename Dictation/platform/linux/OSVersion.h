#pragma once

#include <filesystem>
#include <string>

// The operating system as a report names it: the distribution's name from os-release, then the
// kernel ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64"); the kernel alone when
// there is no os-release file.
std::string osVersionString();

// The same with the os-release file given (tests).
std::string osVersionString(const std::filesystem::path& osRelease);
