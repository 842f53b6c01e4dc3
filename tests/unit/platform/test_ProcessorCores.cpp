#include "Dictation/platform/linux/ProcessorCores.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Cpu {
    std::string folder;
    std::string file;     // the topology file written, or empty for a folder without topology
    std::string threads;  // its line
};

struct TopologyCase {
    std::string name;
    std::vector<Cpu> cpus;
    int expected;
};

TEST(ProcessorCores, PhysicalCoresFromTheTopologyAreTheDistinctThreadLists) {
    const TopologyCase cases[] = {
        {"two cores", {{"cpu0", "core_cpus_list", "0"}, {"cpu1", "core_cpus_list", "1"}}, 2},
        {"two cores with two threads each",
         {{"cpu0", "core_cpus_list", "0,2"},
          {"cpu1", "core_cpus_list", "1,3"},
          {"cpu2", "core_cpus_list", "0,2"},
          {"cpu3", "core_cpus_list", "1,3"}},
         2},
        {"an older kernel's file",
         {{"cpu0", "thread_siblings_list", "0-1"},
          {"cpu1", "thread_siblings_list", "0-1"},
          {"cpu2", "thread_siblings_list", "2-3"},
          {"cpu3", "thread_siblings_list", "2-3"},
          {"cpu4", "thread_siblings_list", "4"}},
         3},
        {"folders that are no cpuN and an offline cpu without topology",
         {{"cpu0", "core_cpus_list", "0"},
          {"cpu1", "", ""},
          {"cpufreq", "core_cpus_list", "9"},
          {"cpuidle", "core_cpus_list", "8"},
          {"cpu", "core_cpus_list", "7"}},
         1},
        {"no topology at all", {{"cpu0", "", ""}}, 0},
        {"an empty file", {{"cpu0", "core_cpus_list", ""}}, 0},
    };
    for (const TopologyCase& c : cases) {
        TempDir dir;
        for (const Cpu& cpu : c.cpus) {
            const fs::path topology = dir.path() / cpu.folder / "topology";
            fs::create_directories(topology);
            if (!cpu.file.empty()) {
                std::ofstream(topology / cpu.file)
                    << cpu.threads << (cpu.threads.empty() ? "" : "\n");
            }
        }
        EXPECT_EQ(ProcessorCores::physicalFromTopology(dir.path()), c.expected) << c.name;
    }
    TempDir missing;
    EXPECT_EQ(ProcessorCores::physicalFromTopology(missing.path() / "absent"), 0);
}

TEST(ProcessorCores, PhysicalCoresFromCpuinfoAreTheDistinctPackageAndCorePairs) {
    const std::pair<std::string, int> cases[] = {
        // One package, two cores with two threads each.
        {"processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\n\n"
         "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 3\nphysical id\t: 0\ncore id\t\t: 1\n",
         2},
        // Two packages whose cores are numbered alike.
        {"processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\n"
         "processor\t: 1\nphysical id\t: 1\ncore id\t\t: 0\n\n",
         2},
        // Without the last blank line, and other fields around.
        {"processor\t: 0\nvendor_id\t: GenuineIntel\nphysical id\t: 0\nsiblings\t: 1\n"
         "core id\t\t: 3\ncpu cores\t: 1\n",
         1},
        // An entry without core ids (as on some ARM kernels): unknown.
        {"processor\t: 0\nBogoMIPS\t: 48.00\n\nprocessor\t: 1\nBogoMIPS\t: 48.00\n", 0},
        {"processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\n\nprocessor\t: 1\nphysical id\t: 0\n",
         0},
        {"", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ProcessorCores::physicalFromCpuinfo(text), expected) << text;
    }
}

TEST(ProcessorCores, ThisMachineHasAtLeastOneCoreOfEachAndNoMorePhysicalThanLogical) {
    const int logical = static_cast<int>(std::thread::hardware_concurrency());
    EXPECT_GE(ProcessorCores::active(), 1);
    EXPECT_GE(ProcessorCores::physical(), 1);
    if (logical > 0) {
        EXPECT_LE(ProcessorCores::active(), logical);
        EXPECT_LE(ProcessorCores::physical(), logical);
    }
}

}  // namespace
