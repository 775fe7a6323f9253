// What the editor benchmarks that load the editor's resources share: the
// resource package beside the bench build, the particle library's memory
// and the package name set before anything is loaded, and the wall-clock
// time of a measured stretch.
#pragma once

#include <sparkweave/sparkweave.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "render/resources/resource_package.h"

namespace editor_bench {

using Clock = std::chrono::steady_clock;

// The package beside this program's build: <build>/bin/resources.pkg.
inline std::string PackagePath() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "resources.pkg";
    self[n] = 0;
    std::string path = self;
    return path.substr(0, path.rfind('/')) + "/bin/resources.pkg";
}

// The library's memory of `bytes` and the package above, as the editor sets
// them up at start.
inline void StartResources(u64 bytes) {
    fyr_InitialiseMemory(bytes);
    fyr_editor::SetResourcePackageName(PackagePath().c_str());
}

inline f64 SecondsSince(Clock::time_point start) {
    return std::chrono::duration<f64>(Clock::now() - start).count();
}

}  // namespace editor_bench
