#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Which Vulkan drivers the loader of this test process sees. Called before anything in the
// process asks ggml for its devices (ggml looks once per process), so that a test never depends
// on the drivers the machine happens to have.
namespace VulkanDrivers {

// Mesa's software device (mesa-vulkan-drivers), which runs on the CPU: correct, and slow.
inline std::filesystem::path lavapipe() {
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/vulkan/icd.d")) {
        if (entry.path().filename().string().starts_with("lvp_icd.")) {
            return entry.path();
        }
    }
    return {};
}

// The loader sees only the drivers of `icdList` (':'-separated manifest files; one that does not
// exist: none). ggml also offers a device that is a CPU, which it skips unless asked for.
inline void useOnly(const std::string& icdList) {
    ::setenv("VK_DRIVER_FILES", icdList.c_str(), 1);
    ::setenv("VK_ICD_FILENAMES", icdList.c_str(), 1);
    ::unsetenv("VK_ADD_DRIVER_FILES");
    ::unsetenv("VK_INSTANCE_LAYERS");
    ::unsetenv("VK_LOADER_LAYERS_ENABLE");
    ::setenv("GGML_VK_VISIBLE_DEVICES", "0", 1);
}

// A driver manifest whose library does not exist: the loader finds a driver it cannot start.
inline std::filesystem::path writeBrokenManifest(const std::filesystem::path& dir) {
    const auto path = dir / "broken_icd.json";
    std::ofstream(path) << R"({"file_format_version": "1.0.0", "ICD": {)"
                        << R"("library_path": ")" << (dir / "libvulkan_missing.so").string()
                        << R"(", "api_version": "1.3.0"}})"
                        << "\n";
    return path;
}

}  // namespace VulkanDrivers
