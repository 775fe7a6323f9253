// The library's end: registries and leftover objects freed, workers joined and
// the leak report on standard output. fyr_Shutdown ends the library for the
// process, so every case runs in a child process whose output is captured.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "sparkweave/sparkweave.h"
#include "child_process.h"

namespace {

using fyr_test::ChildResult;
using fyr_test::run_in_child;

// Threads of this process.
int thread_count() {
    int n = 0;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Addresses and offsets differ from run to run.
std::string mask(const std::string &text) {
    std::string s = std::regex_replace(text, std::regex("Allocation: 0x[0-9a-f]+"), "Allocation: P");
    return std::regex_replace(s, std::regex("offset: -?[0-9]+"), "offset: N");
}

const char *kLeakHeader =
    "There are still used memory blocks in Sparkweave, this indicates a memory leak and a possible bug!\n"
    "Current used blocks in VORN memory\n";

}  // namespace

TEST(Shutdown, UseBeforeInitialisingSaysSoAndMakesNothing) {
    ChildResult r = run_in_child([] {
        dup2(STDOUT_FILENO, STDERR_FILENO);
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        return fyr_LoadEffectLibrary("absent.fyr", nullptr, nullptr, nullptr) == nullptr &&
               fyr_CreateLibrary() == nullptr && fyr_CreateStage(&info) == nullptr;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("The particle library is not initialised: call fyr_InitialiseLibrary first.\n"),
              std::string::npos)
        << r.out;
}

TEST(Shutdown, CleanRunPrintsOnlyTheSuccessLine) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseMemory(16u << 20);
        void *p = fyr__allocate(1000);
        fyr_FreeMemory(fyr__get_allocator(), p);
        fyr_Shutdown();
        return fyr__get_allocator() == nullptr && fyr__get_global_store() == nullptr;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

TEST(Shutdown, WorkersAreStoppedAndJoined) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseLibrary(5, 16u << 20);
        fyr__stop_workers();  // the test sets its own count, whatever the machine
        if (fyr__start_workers(4) != 4) return false;
        fyr_work_queue queue = {};
        static std::atomic<u32> ran{0};
        for (int i = 0; i < 500; ++i)
            fyr__add_work_queue_entry(&queue, nullptr, [](fyr_work_queue *, void *) { ran.fetch_add(1); });
        fyr__complete_work_queue(&queue);
        fyr__release_work_queue(&queue);
        fyr_Shutdown();
        return ran.load() == 500 && thread_count() == 1;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

TEST(Shutdown, LeakedPackageIsReported) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseMemory(16u << 20);
        u32 *package = (u32 *)fyr__allocate(100);
        *package = fyr_object_tag_package;
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask(r.out), std::string(kLeakHeader) +
                               "Allocation: P, size: 104, offset: N, type: package\n"
                               "Allocation: P, size: 0, offset: N, type: Dummy Block In Allocator, ignore\n"
                               "Free blocks: 2, Used blocks: 1\n");
}

// A leaked block without a tag is UNKNOWN; a block that merely begins with a
// tag value is reported by that name but never freed or followed.
TEST(Shutdown, UntaggedAndLookalikeBlocksAreReportedNotFreed) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseMemory(16u << 20);
        u32 *plain = (u32 *)fyr__allocate(40);
        memset(plain, 0x11, 40);
        u32 *lookalike = (u32 *)fyr__allocate(64);
        memset(lookalike, 0xFF, 64);  // "data" pointers that lead nowhere
        lookalike[0] = fyr_object_tag_stream;
        u32 *shapes_lookalike = (u32 *)fyr__allocate(64);
        memset(shapes_lookalike, 0xFF, 64);
        shapes_lookalike[0] = fyr_object_tag_gpu_shapes;
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask(r.out), std::string(kLeakHeader) +
                               "Allocation: P, size: 40, offset: N, type: UNKNOWN\n"
                               "Allocation: P, size: 64, offset: N, type: stream\n"
                               "Allocation: P, size: 64, offset: N, type: gpu_shapes\n"
                               "Allocation: P, size: 0, offset: N, type: Dummy Block In Allocator, ignore\n"
                               "Free blocks: 2, Used blocks: 3\n");
}

// Heap streams and GPU shape lists still alive are freed with their data.
TEST(Shutdown, LeftoverStreamsAndShapeListsAreFreed) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseMemory(16u << 20);
        fyr_stream *stream = fyr__create_stream();
        if (!stream || !fyr__stream_set(stream, "left behind")) return false;
        fyr_gpu_shapes *shapes = fyr_CreateGpuShapes();
        if (!shapes) return false;
        fyr_shape_frame frame = {};
        fyr_AddGpuShape(shapes, &frame);
        fyr_stream *freed = fyr__create_stream();
        fyr__free_stream(freed);  // gone from the registry
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}

// A leak in a pool added by growth is not reported as a clean shut-down.
TEST(Shutdown, LeakInAGrownPoolIsReported) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseMemory(1u << 20);
        void *big = fyr__allocate(2u << 20);
        return big != nullptr && (fyr_Shutdown(), true);
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask(r.out), "\033[0mSparkweave Notice: Ran out of memory, creating a new pool of size 4194304. \n\033[0m" +
                               std::string(kLeakHeader) +
                               "Allocation: P, size: 0, offset: N, type: Dummy Block In Allocator, ignore\n"
                               "Allocation: P, size: 2097152, offset: N, type: UNKNOWN\n"
                               "Allocation: P, size: 0, offset: N, type: Dummy Block In Allocator, ignore\n"
                               "Free blocks: 2, Used blocks: 1\n");
}

// The pool list has 32 slots: growth past them is refused and the request fails.
TEST(Shutdown, AThirtyThirdPoolIsRefused) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseMemory(64u << 10);
        std::vector<void *> blocks;
        for (int i = 0; i < 40; ++i) {
            void *p = fyr__allocate(40u << 10);  // one per 64 KiB pool
            if (!p) break;
            blocks.push_back(p);
        }
        fyr_global_store *store = fyr__get_global_store();
        bool ok = store->pool_count == 32 && blocks.size() == 32;
        for (void *p : blocks) fyr_FreeMemory(fyr__get_allocator(), p);
        fyr_Shutdown();
        return ok;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.out.find("Successful shutdown of Sparkweave.\n"), std::string::npos);
    size_t notices = 0;
    for (size_t at = 0; (at = r.out.find("Ran out of memory", at)) != std::string::npos; ++at) ++notices;
    EXPECT_EQ(notices, 31u);
}

// Libraries and stages still registered are freed through their registries (a
// stage after its running update), with everything they own.
TEST(Shutdown, RegisteredObjectsAreFreedThroughTheirRegistries) {
    ChildResult r = run_in_child([] {
        fyr_InitialiseLibrary((i32)fyr_GetRecommendedWorkerCount(), 32u << 20);
        fyr_effect_library *library = fyr_CreateLibrary();
        fyr_effect_descriptor *effect = fyr__add_effect(library, "Sparks");
        if (!effect || !fyr__add_emitter(effect, "Core")) return false;
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        fyr_stage *stage = fyr_CreateStage(&info);
        if (!stage || fyr_AddEffectToStage(stage, effect) < 0) return false;
        fyr_UpdateStage(stage, 16.0);  // may still be running when the library ends
        fyr_Shutdown();
        return true;
    });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "Successful shutdown of Sparkweave.\n");
}
