#include <cstdlib>
#include <string>

namespace {

// Runs before main(): the process-wide log and every default folder point into the build folder.
struct TestEnvironment {
    TestEnvironment() {
        const std::string home = TALVEX_TEST_HOME;
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    }
};

const TestEnvironment environment;

}  // namespace
