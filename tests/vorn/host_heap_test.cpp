// The C heap settings of a process that drives the CPU Vulkan driver: the
// tunables text handed to the X servers we start, the settings a private
// test server really runs with, and large blocks served from the heap once
// the settings are in force.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <vorn_vulkan/core/host_heap.h>

#include "support/xvfb.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedHeap = true;
#else
constexpr bool kSanitizedHeap = false;
#endif
#else
constexpr bool kSanitizedHeap = false;
#endif

const char *const kOurs =
    "glibc.malloc.mmap_threshold=33554432:glibc.malloc.top_pad=67108864:glibc.malloc.trim_threshold=2147483647";

TEST(HostHeap, TunablesPutOursAfterTheInheritedSettings) {
    struct Case {
        const char *inherited;
        std::string expected;
    };
    const Case cases[] = {
        {nullptr, std::string("GLIBC_TUNABLES=") + kOurs},
        {"", std::string("GLIBC_TUNABLES=") + kOurs},
        {"glibc.malloc.tcache_count=0", std::string("GLIBC_TUNABLES=glibc.malloc.tcache_count=0:") + kOurs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorn_HostHeapTunables(c.inherited), c.expected) << (c.inherited ? c.inherited : "(unset)");
}

// The environment of process `pid`, its variables (and, as the C library
// of the process may have rewritten them in place, the settings of its
// GLIBC_TUNABLES) each between colons.
std::string EnvironmentOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string text = ":" + std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    for (char &c : text)
        if (c == '\0') c = ':';
    return text;
}

TEST(HostHeap, APrivateXServerRunsWithTheHeapSettings) {
    vorn_test::PrivateServer server = vorn_test::start_private_server();
    if (!server.pid) GTEST_SKIP() << "no Xvfb";
    const std::string environment = EnvironmentOf(server.pid);
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);
    const std::string expected = vorn_HostHeapTunables(getenv("GLIBC_TUNABLES"));
    EXPECT_NE(environment.find(":" + expected + ":"), std::string::npos) << "the server's environment lacks "
                                                                           << expected;
    EXPECT_EQ(environment.find("GLIBC_TUNABLES="), environment.rfind("GLIBC_TUNABLES=")) << "one variable only";
}

#if defined(__GLIBC__)
TEST(HostHeap, LargeBlocksComeFromTheHeapOnceTheSettingsHold) {
    if (kSanitizedHeap) GTEST_SKIP() << "the sanitizer's allocator replaces the C library's";
    vorn_KeepHostHeapResident();
    vorn_KeepHostHeapResident();  // a second call changes nothing
    const size_t mapped_before = mallinfo2().hblks;
    // Far above the library's default mapping threshold (128 KiB), below
    // ours (32 MiB).
    void *block = malloc(8u << 20);
    ASSERT_NE(block, nullptr);
    static_cast<volatile char *>(block)[0] = 1;  // the block is used: no compiler may drop it
    EXPECT_EQ(mallinfo2().hblks, mapped_before) << "an 8 MiB block was mapped on its own";
    free(block);
}
#endif

}  // namespace
