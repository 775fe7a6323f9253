// The cache of compiled frame graphs on headless contexts of the tests' own:
// which graphs are kept and under which keys, that lookups compare whole keys,
// that a frame arena which had to grow keeps nothing, and that the memory of
// graphs not kept (and of the whole cache, with its context) goes back.
#include <gtest/gtest.h>

#include <vorn_vulkan/vorn.h>

#include <string>
#include <vector>

#include "support/graph_passes.h"
#include "support/test_device.h"

namespace {

u32 cache_entries(vorn_context *context) { return vorn__vector_count(context->graph_cache_keys); }

u32 used_blocks(vorn_context *context) { return vorn__memory_census(context->allocator).used_blocks; }

// A context of the test's own, so that its cache starts empty; destroying it
// must find no memory of its graphs still taken.
class Cache : public ::testing::Test {
  protected:
    void SetUp() override {
        device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.frame_graph_allocation_size = arena_size;
        context = vorn_CreateHeadlessContext(device, &info);
        ASSERT_NE(context, nullptr);
        vorn_buffer_info buffer_info{};
        buffer_info.buffer_usage = 0x23u;
        buffer_info.memory_properties = 1;
        buffer = vorn_CreateBuffer(device, 256, &buffer_info);
        ASSERT_NE(buffer, nullptr);
    }
    void TearDown() override {
        if (buffer) vorn_FreeBufferNow(buffer);
        testing::internal::CaptureStdout();
        if (context) vorn_DestroyContext(context);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("still used memory blocks"), std::string::npos) << out;
        EXPECT_EQ(vorn_test::validation_messages(device), "");
    }

    // Declares and ends a graph that compiles cleanly: a compute pass writing
    // the imported buffer, and `unused` transient buffers nobody reads.
    vorn_frame_graph *declare(const char *name, vorn_frame_graph_cache_key *key, u32 immediate = 0, u32 unused = 0) {
        if (!vorn__begin_frame_graph(context, name, key, immediate)) return nullptr;
        vorn_resource_node *output = vorn_ImportBufferResource("Output", buffer, nullptr);
        vorn_test::compute("Fill", {}, {output});
        names.resize(unused);
        for (u32 i = 0; i < unused; ++i) {
            names[i] = "Unused " + std::to_string(i);
            vorn_buffer_resource_info info{0, 64};
            vorn_AddTransientBufferResource(names[i].c_str(), &info);
        }
        return vorn_EndFrameGraph();
    }

    u64 arena_size = 256u << 10;
    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
    vorn_buffer *buffer = nullptr;
    std::vector<std::string> names;
};

// Pairs of keys: two entries when the keys differ anywhere, one (the second
// graph replacing the first) when they are the same key.
TEST_F(Cache, GraphsAreKeptUnderTheirWholeKey) {
    static const u32 one = 1, two = 2;
    struct Row {
        const char *what;
        const void *data[2];
        u64 size[2];
        const char *name[2];
        u32 entries;
    } rows[] = {
        {"user data differs", {&one, &two}, {4, 4}, {"Scene", "Scene"}, 2},
        {"names differ", {nullptr, nullptr}, {0, 0}, {"Left", "Right"}, 2},
        {"size 0 is no user data", {&one, nullptr}, {0, 0}, {"Scene", "Scene"}, 1},
        {"the same key", {&one, &one}, {4, 4}, {"Scene", "Scene"}, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        vorn__free_frame_graph_cache(context);
        vorn_frame_graph_cache_key keys[2];
        vorn_frame_graph *graphs[2];
        for (u32 i = 0; i < 2; ++i) {
            vorn_InitialiseCacheKey(&keys[i], context, row.data[i], row.size[i], row.name[i]);
            graphs[i] = declare(row.name[i], &keys[i]);
            ASSERT_NE(graphs[i], nullptr);
            EXPECT_EQ(graphs[i]->status, 0u);
            EXPECT_NE(graphs[i]->flags & VORN_GRAPH_CACHED, 0u);
        }
        vorn__cleanup_frame_graph_builder();
        EXPECT_EQ(cache_entries(context), row.entries);
        EXPECT_EQ(vorn_GetCachedFrameGraph(context, &keys[1]), graphs[1]);
        EXPECT_EQ(vorn_GetCachedFrameGraph(context, &keys[0]), row.entries == 2 ? graphs[0] : graphs[1]);
    }
}

TEST_F(Cache, ALookupComparesTheKeptKeyNotOnlyItsHash) {
    u32 data = 7;
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, &data, sizeof data, "Scene");
    EXPECT_EQ(key.width, 0u) << "a headless context has no swapchain to key by";
    ASSERT_EQ(vorn_BeginFrameGraph(context, "Scene", &key), 1);
    data = 9;  // the graph keeps its own copy of the user data
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    vorn__cleanup_frame_graph_builder();
    // An empty graph compiles to "no passes" and is not kept.
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &key), nullptr);

    data = 7;
    graph = declare("Scene", &key);
    vorn__cleanup_frame_graph_builder();
    u32 copy = 7;
    vorn_frame_graph_cache_key same;
    vorn_InitialiseCacheKey(&same, context, &copy, sizeof copy, "Scene");
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &same), graph) << "equal content, another pointer";
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, nullptr), nullptr);

    // Another key that hashes alike must not get this graph: with the kept
    // copy changed, the entry's hash still matches but the key does not.
    *(u32 *)graph->cache_key.user_data = 8;
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &same), nullptr);
}

TEST_F(Cache, AReplacedGraphGivesItsBlockBack) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Scene");
    declare("Scene", &key);
    vorn__cleanup_frame_graph_builder();
    u32 before = used_blocks(context);
    vorn_frame_graph *newer = declare("Scene", &key);
    vorn__cleanup_frame_graph_builder();
    EXPECT_EQ(cache_entries(context), 1u);
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &key), newer);
    EXPECT_EQ(used_blocks(context), before);
    // The kept block is cut down to the bytes the graph used.
    EXPECT_LT(newer->cached_bytes, arena_size / 2);
    u64 kept = vorn__block_size(vorn__block_of(context->graph_cache[0].block));
    EXPECT_GE(kept, newer->cached_bytes);
    EXPECT_LT(kept, arena_size / 2);
}

TEST_F(Cache, OnlyCleanGraphsWithAKeyAreKeptAndTheRestGiveTheirMemoryBack) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Export");
    declare("Export", nullptr, 1);  // the graph name's semaphores are made once
    vorn__cleanup_frame_graph_builder();
    u32 baseline = used_blocks(context);

    vorn_frame_graph *immediate = declare("Export", nullptr, 1);
    ASSERT_NE(immediate, nullptr);
    EXPECT_EQ(immediate->status, 0u);
    EXPECT_EQ(immediate->flags & VORN_GRAPH_CACHED, 0u);
    EXPECT_EQ(cache_entries(context), 0u);
    vorn__cleanup_frame_graph_builder();
    EXPECT_EQ(used_blocks(context), baseline);
    EXPECT_EQ(context->flags & VORN_CONTEXT_GRAPH_BEGUN, 0u);

    // An immediate graph under a key is kept like any other: its block stays
    // until the cache is freed.
    vorn_frame_graph *keyed = declare("Export", &key, 1);
    EXPECT_NE(keyed->flags & VORN_GRAPH_CACHED, 0u);
    vorn__cleanup_frame_graph_builder();
    EXPECT_GT(used_blocks(context), baseline);
    vorn__free_frame_graph_cache(context);
    EXPECT_EQ(used_blocks(context), baseline);
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &key), nullptr);

    // An invalid graph is never kept and clears the frame's submitted work.
    context->flags |= VORN_CONTEXT_SUBMITTED;
    ASSERT_EQ(vorn_BeginFrameGraph(context, "Export", &key), 1);
    vorn_buffer_resource_info info{0, 64};
    vorn_AddTransientBufferResource("Twice", &info);
    vorn_AddTransientBufferResource("Twice", &info);
    vorn_test::take_validation_error(device, "Error: You have tried to add a resource to the graph with the same name");
    vorn_frame_graph *invalid = vorn_EndFrameGraph();
    EXPECT_EQ(invalid->status, VORN_GRAPH_INVALID);
    EXPECT_EQ(cache_entries(context), 0u);
    EXPECT_EQ(context->flags & VORN_CONTEXT_SUBMITTED, 0u);
    vorn__cleanup_frame_graph_builder();
}

TEST_F(Cache, EndingWithoutAGraphInProgressGivesNull) {
    EXPECT_EQ(vorn_EndFrameGraph(), nullptr);
    ASSERT_NE(declare("Once", nullptr), nullptr);
    EXPECT_EQ(vorn_EndFrameGraph(), nullptr) << "a graph is ended once";
    vorn__cleanup_frame_graph_builder();
    EXPECT_EQ(vorn_EndFrameGraph(), nullptr);
}

// A frame arena that had to chain blocks keeps nothing this frame (with the
// warning naming its grown size); once that frame in flight begins again the
// arena is one block of that size and the graph is kept.
class SmallFrameArena : public Cache {
  protected:
    void SetUp() override {
        arena_size = 16u << 10;
        Cache::SetUp();
    }
};

TEST_F(SmallFrameArena, AGrownFrameArenaKeepsNothingUntilItsNextReset) {
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Frame");
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    u32 fif = context->current_fif;
    testing::internal::CaptureStdout();
    vorn_frame_graph *graph = declare("Frame", &key, 0, 200);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(graph, nullptr);
    u64 grown = vorn__linear_arena_capacity(&context->frame_arenas[fif]);
    ASSERT_GT(vorn__linear_arena_block_count(&context->frame_arenas[fif]), 1u);
    std::string warning =
        "Cannot cache the frame graph this frame as the frame graph allocator was not big enough. Consider increasing "
        "the size of the frame graph allocator by setting frame_graph_allocation_size in the create info of the "
        "context when you create it. The current capacity of the frame graph after being grown is " +
        std::to_string(grown) + " bytes.\n";
    EXPECT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(cache_entries(context), 0u);
    EXPECT_EQ(graph->flags & VORN_GRAPH_CACHED, 0u);
    vorn__cleanup_frame_graph_builder();
    vorn_EndFrame(context, nullptr);

    ASSERT_EQ(vorn_BeginFrame(context), 1);
    if (context->current_fif != fif) {
        vorn_EndFrame(context, nullptr);
        ASSERT_EQ(vorn_BeginFrame(context), 1);
    }
    ASSERT_EQ(context->current_fif, fif);
    EXPECT_EQ(vorn__linear_arena_block_count(&context->frame_arenas[fif]), 1u);
    graph = declare("Frame", &key, 0, 200);
    ASSERT_NE(graph, nullptr);
    EXPECT_NE(graph->flags & VORN_GRAPH_CACHED, 0u);
    EXPECT_EQ(vorn_GetCachedFrameGraph(context, &key), graph);
    vorn__cleanup_frame_graph_builder();
    vorn_EndFrame(context, nullptr);
}

}  // namespace
