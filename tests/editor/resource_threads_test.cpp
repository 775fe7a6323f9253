// Several threads reading the resources package at once: the first reads race
// on opening it and on fetching entries into it, and every read still gets
// the whole entry. Runs under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "render/resources/resource_package.h"

namespace {

std::string Read(const char *entry) {
    fyr_stream stream;
    memset(&stream, 0, sizeof(stream));
    std::string bytes;
    if (fyr_editor::ReadResourceFile(entry, nullptr, &stream)) bytes.assign(stream.data, stream.size);
    fyr__stream_free(&stream);
    return bytes;
}

TEST(ResourceThreads, ConcurrentReadsGetWholeEntries) {
    fyr_InitialiseLibrary(1, 64ull << 20);
    fyr_editor::SetResourcePackageName(FYR_RESOURCES_PKG);
    const char *entries[] = {"fonts/Lato-Regular.ttf", "fonts/Lucide.ttf", "tonemap.spv", "fyr_vertex.spv",
                             "window_layouts.dat", "preset_emitters.fyr"};
    std::vector<std::string> expected;
    for (const char *entry : entries) {
        expected.push_back(Read(entry));
        ASSERT_FALSE(expected.back().empty()) << entry;
    }
    fyr_editor::CloseResourcePackage();

    constexpr int kThreads = 4, kRounds = 10;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < expected.size(); ++i) {
                    const size_t k = (i + (size_t)t) % expected.size();  // each thread in its own order
                    if (Read(entries[k]) != expected[k]) ++wrong[t];
                    if (!fyr_editor::ResourceEntryExists(entries[k])) ++wrong[t];
                }
            }
        });
    }
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
    fyr_editor::CloseResourcePackage();
}

}  // namespace
