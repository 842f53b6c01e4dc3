#pragma once

#include <filesystem>
#include <string>

// How many processor cores this machine has and this process may use.
namespace ProcessorCores {

// The logical cores this process may run on (its affinity mask), else all logical cores; at
// least 1.
int active();

// The machine's physical cores: from the kernel's CPU topology, else from /proc/cpuinfo, else the
// logical cores; at least 1.
int physical();

// The physical cores the topology under `cpuFolder` (/sys/devices/system/cpu) describes: one per
// distinct list of hardware threads sharing a core among the cpuN folders; 0 when none is
// readable.
int physicalFromTopology(const std::filesystem::path& cpuFolder);

// The physical cores a /proc/cpuinfo text describes: one per distinct pair of "physical id" and
// "core id"; 0 when a processor entry lacks either.
int physicalFromCpuinfo(const std::string& text);

}  // namespace ProcessorCores
