// Placement of a graph's transients on a headless context of the test's own:
// graphs are declared and compiled through the public calls and then placed
// directly, as the executor does before its first wave (nothing runs on the
// GPU). Covers range sharing by wave and queue, arena backings and their
// growth, buffers supplied by callbacks, mip chains, cached images kept
// across frames, and the limit on memory categories.
#include <gtest/gtest.h>

#include <vorn_vulkan/graph/frame_graph.h>
#include <vorn_vulkan/graph/transients.h>
#include <vorn_vulkan/vorn.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/graph_passes.h"
#include "support/test_device.h"

namespace {

constexpr u32 kRgba8 = 37;  // R8G8B8A8_UNORM
constexpr u64 kMiB = 1ull << 20;

using vorn_test::compute;
using vorn_test::no_commands;
using vorn_test::render;

vorn_resource_node *image(const char *name, bool essential = false, u32 width = 64, u32 height = 64) {
    vorn_image_resource_info info = {kRgba8, 0, width, height, 1, 1};
    vorn_resource_node *node = vorn_AddTransientImageResource(name, &info);
    if (essential) vorn_FlagResourceAsEssential(node);
    return node;
}

vorn_resource_node *buffer(const char *name, bool essential = false, u64 size = 1024) {
    vorn_buffer_resource_info info = {0, size};
    vorn_resource_node *node = vorn_AddTransientBufferResource(name, &info);
    if (essential) vorn_FlagResourceAsEssential(node);
    return node;
}

vorn_transient_placement *placement(vorn_frame_graph *graph, vorn_resource_node *node) {
    if (!graph || !node || node->transient_index < 0) return nullptr;
    return &graph->transients[node->transient_index];
}

bool overlap(const vorn_transient_placement *a, const vorn_transient_placement *b) {
    return a->offset < b->offset + b->size && b->offset < a->offset + a->size;
}

// Each test has a context of its own, so that its arenas start from none;
// destroying it must give back every arena, backing and image.
class Transients : public ::testing::Test {
  protected:
    void SetUp() override {
        device = vorn_test::device();
        ASSERT_NE(device, nullptr);
        vorn_context_create_info info = vorn_CreateContextInfo();
        context = vorn_CreateHeadlessContext(device, &info);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        vorn__cleanup_frame_graph_builder();
        testing::internal::CaptureStdout();
        if (context) vorn_DestroyContext(context);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("still used memory blocks"), std::string::npos) << out;
        EXPECT_EQ(vorn_test::validation_messages(device), "");
    }

    // A graph declared outside a frame, in an arena of its own.
    void begin(const char *name) { ASSERT_EQ(vorn_BeginFrameGraph(context, name, nullptr), 1); }
    vorn_frame_graph *end() {
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        EXPECT_NE(graph, nullptr);
        if (graph) {
            EXPECT_EQ(graph->status, 0u);
        }
        return graph;
    }
    vorn_linear_arena *arena() { return vorn__current_builder()->arena; }
    // What the executor does at the end of an execution of an uncached graph.
    void retire(vorn_frame_graph *graph) {
        vorn__retire_graph_views(context, graph);
        vorn__retire_transient_arenas(context, graph);
    }
    u32 retired_images() { return vorn__vector_count(context->release_lists[context->current_fif].retired_views); }

    vorn_device *device = nullptr;
    vorn_context *context = nullptr;
};

// --- Sharing ranges ---

// A chain of render passes runs in one wave on the graphics queue: a
// transient whose life ended gives its range to the next one that starts
// later on the same queue.
TEST_F(Transients, TransientsOfOneWaveAndQueueShareRanges) {
    begin("chain");
    vorn_resource_node *first = image("first"), *second = image("second"), *third = image("third");
    vorn_resource_node *last = image("last", true);
    render("one", {}, {first});
    render("two", {first}, {second});
    render("three", {second}, {third});
    render("four", {third}, {last});
    vorn_frame_graph *graph = end();
    ASSERT_NE(graph, nullptr);
    vorn_transient_placement *a = placement(graph, first), *b = placement(graph, second);
    vorn_transient_placement *c = placement(graph, third), *d = placement(graph, last);
    ASSERT_TRUE(a && b && c && d);
    ASSERT_EQ(a->last_wave_queue, c->first_wave_queue);

    ASSERT_EQ(vorn__place_transients(context, graph, arena()), 1);
    EXPECT_EQ(c->offset, a->offset);
    EXPECT_EQ(d->offset, b->offset);
    EXPECT_FALSE(overlap(a, b));
    EXPECT_EQ(graph->borrowed_count, 1u);
    for (vorn_resource_node *node : {first, second, third, last}) {
        EXPECT_NE(node->image.backend, nullptr);
        EXPECT_NE(node->image_view, nullptr);
        EXPECT_EQ(node->layout_location, &node->image.layout);
        EXPECT_EQ(node->last_stage, 1u);
        EXPECT_EQ(node->image.info.flags & 0x10001u, 0x10001u);
    }
    retire(graph);
}

// A graphics pass and a compute pass in one level share a wave on their own
// queue slots. A range freed on the graphics queue of that wave is not for a
// transient that starts on the compute queue (nothing orders the two), but
// the ranges of an earlier wave are.
TEST_F(Transients, ATransientStartingOnAnotherQueueOfTheWaveGetsAFreshRange) {
    begin("two queues");
    vorn_resource_node *drawn = image("drawn"), *counts = buffer("counts");
    vorn_resource_node *stored = image("stored"), *shown = image("shown", true), *result = image("result", true);
    render("draw", {}, {drawn, counts});
    render("show", {drawn}, {shown});
    compute("count", {counts}, {stored});
    render("finish", {stored}, {result});
    vorn_frame_graph *graph = end();
    ASSERT_NE(graph, nullptr);
    vorn_transient_placement *a = placement(graph, drawn), *b = placement(graph, stored);
    vorn_transient_placement *s = placement(graph, shown), *r = placement(graph, result);
    ASSERT_TRUE(a && b && s && r);
    ASSERT_EQ(a->last_wave, b->first_wave);
    ASSERT_EQ(a->last_wave_queue, b->first_wave_queue & 0xFFu);
    ASSERT_EQ(b->first_wave_queue >> 8, 1u);
    ASSERT_LT(a->last_index, b->first_index);

    ASSERT_EQ(vorn__place_transients(context, graph, arena()), 1);
    EXPECT_FALSE(overlap(a, b));
    EXPECT_FALSE(overlap(s, b));
    EXPECT_TRUE(r->offset == a->offset || r->offset == s->offset);
    retire(graph);
}

// --- Backings ---

TEST_F(Transients, BackingsAreThePowerOfTwoAtOrAboveTheNeed) {
    struct Row {
        u64 need, backing;
    } rows[] = {{1, kMiB}, {kMiB, kMiB}, {3 * kMiB, 4 * kMiB}, {4 * kMiB, 4 * kMiB}};
    for (const Row &row : rows) {
        vorn_frame_graph graph{};
        vorn_transient_arena *arena = vorn__acquire_transient_arena(context, &graph, 0);
        ASSERT_NE(arena, nullptr);
        ASSERT_EQ(vorn__ensure_transient_arena_backing(context, arena, 0, row.need), 1);
        ASSERT_NE(arena->backing[0], nullptr);
        EXPECT_EQ(arena->backing[0]->size, row.backing) << row.need;
        EXPECT_EQ(arena->backing[1], nullptr);
        vorn__retire_transient_arenas(context, &graph);
    }
    // Every arena above is still lent to its frame in flight: four arenas.
    EXPECT_EQ(vorn__vector_count(context->transient_arenas), 4u);
}

// A larger need replaces the backing; the old one is destroyed when its
// frame in flight comes round again, two frames later.
TEST_F(Transients, AGrowingNeedReplacesTheBackingAndQueuesTheOldOne) {
    vorn_frame_graph graph{};
    vorn_transient_arena *arena = vorn__acquire_transient_arena(context, &graph, 1);
    ASSERT_NE(arena, nullptr);
    ASSERT_EQ(vorn__ensure_transient_arena_backing(context, arena, 0, kMiB / 2), 1);
    vorn_device_memory_pool *old = arena->backing[0];
    u32 generation = arena->generation[0];
    ASSERT_EQ(vorn__ensure_transient_arena_backing(context, arena, 0, kMiB), 1);
    EXPECT_EQ(arena->backing[0], old) << "1 MiB fits the 1 MiB backing";

    ASSERT_EQ(vorn__ensure_transient_arena_backing(context, arena, 0, 3 * kMiB), 1);
    EXPECT_NE(arena->backing[0], old);
    EXPECT_EQ(arena->backing[0]->size, 4 * kMiB);
    EXPECT_NE(arena->backing[0]->mapped, nullptr) << "host-visible arenas are mapped";
    EXPECT_EQ(arena->replacements[0], 1u);
    EXPECT_EQ(arena->high_water[0], 3 * kMiB);
    EXPECT_GT(arena->generation[0], generation);
    vorn_vector<void *> queued = context->release_lists[0].arena_backings;
    ASSERT_EQ(vorn__vector_count(queued), 1u);
    EXPECT_EQ(queued[0], old);
    vorn__retire_transient_arenas(context, &graph);

    ASSERT_EQ(vorn_BeginFrame(context), 1);  // frame in flight 1
    EXPECT_EQ(vorn__vector_count(context->release_lists[0].arena_backings), 1u);
    EXPECT_EQ(arena->borrowed, 1u);
    vorn_EndFrame(context, nullptr);
    ASSERT_EQ(vorn_BeginFrame(context), 1);  // frame in flight 0 again
    EXPECT_EQ(vorn__vector_count(context->release_lists[0].arena_backings), 0u);
    EXPECT_EQ(arena->borrowed, 0u);
    vorn_EndFrame(context, nullptr);
}

TEST_F(Transients, ABackingThatCannotBeMadeFailsWithOneLogLine) {
    vorn_frame_graph graph{};
    // Image memory of a memory type the device does not have.
    vorn_transient_arena *arena = vorn__acquire_transient_arena(context, &graph, 40);
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(vorn__ensure_transient_arena_backing(context, arena, 0, 5 * kMiB), 0);
    EXPECT_EQ(arena->backing[0], nullptr);
    EXPECT_NE(vorn_test::read_log().find("Failed to allocate a transient arena backing of 8388608 bytes for "
                                         "category 40.\n"),
              std::string::npos);
    // A need above what one allocation may hold is refused before the driver is asked.
    vorn_transient_arena *host = vorn__acquire_transient_arena(context, &graph, 1);
    ASSERT_NE(host, nullptr);
    ASSERT_GT(device->max_allocation_size, 0u);
    EXPECT_EQ(vorn__ensure_transient_arena_backing(context, host, 0, device->max_allocation_size + 1), 0);
    EXPECT_EQ(host->backing[0], nullptr);
    std::string expected = "Failed to allocate a transient arena backing of " +
                           std::to_string(device->max_allocation_size + 1) + " bytes for category 1.\n";
    EXPECT_NE(vorn_test::read_log().find(expected), std::string::npos);
    vorn__retire_transient_arenas(context, &graph);
}

// --- Buffers ---

vorn_buffer *supplied_buffer = nullptr;
vorn_buffer *supply(vorn_context *, vorn_resource_node *) { return supplied_buffer; }

// The executor runs a buffer callback before placement: a buffer it returns
// is used as it is; null asks for a transient of the size the callback set.
TEST_F(Transients, ABufferFromItsCallbackTakesNoArenaMemory) {
    vorn_buffer_info info{};
    info.buffer_usage = 0x23u;
    info.memory_properties = 1;
    vorn_buffer *own = vorn_CreateBuffer(device, 4096, &info);
    ASSERT_NE(own, nullptr);
    for (vorn_buffer *supplied : {own, (vorn_buffer *)nullptr}) {
        begin(supplied ? "supplied" : "sized");
        vorn_resource_node *fed = buffer("fed", true, 0);
        vorn_SetResourceBufferCallback(fed, supply);
        compute("fill", {}, {fed});
        vorn_frame_graph *graph = end();
        ASSERT_NE(graph, nullptr);
        supplied_buffer = supplied;
        fed->buffer = fed->buffer_callback(context, fed);
        if (!fed->buffer) vorn_SetResourceBufferSize(fed, 4000);

        ASSERT_EQ(vorn__place_transients(context, graph, arena()), 1);
        vorn_transient_placement *record = placement(graph, fed);
        if (supplied) {
            EXPECT_EQ(fed->buffer, own);
            EXPECT_EQ(record->placed, 0u);
            EXPECT_EQ(graph->borrowed_count, 0u);
        } else {
            ASSERT_EQ(graph->borrowed_count, 1u);
            auto *arena = (vorn_transient_arena *)graph->borrowed_arenas[0];
            EXPECT_EQ(fed->buffer, &record->buffer);
            EXPECT_EQ(record->buffer.size, 4096u) << "rounded up to the buffer alignment";
            EXPECT_EQ(record->buffer.memory_pool, arena->backing[0]);
            EXPECT_EQ(arena->category, 0u);
        }
        retire(graph);
        vorn__cleanup_frame_graph_builder();
    }
    vorn_FreeBufferNow(own);
}

// --- Images ---

TEST_F(Transients, AFullChainImageOf1024By512Has11Mips) {
    begin("mips");
    vorn_resource_node *chain = image("chain", true, 1024, 512);
    chain->image.info.flags |= VORN_IMAGE_FULL_MIP_CHAIN;
    render("draw", {}, {chain});
    vorn_frame_graph *graph = end();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(vorn__place_transients(context, graph, arena()), 1);
    EXPECT_EQ(chain->image.info.mip_levels, 11u);
    EXPECT_EQ(placement(graph, chain)->image_slots[0].mip_levels, 11u);
    retire(graph);
}

// A callback may size an image 0 x 0 (nothing to show yet) or below what its
// declared mips need: the image is made 1 x 1 with the mips its size has,
// and gets its declared mips back once it is large enough again.
TEST_F(Transients, ImagesTooSmallForTheirSizeOrMipsAreFittedAtEachPlacement) {
    begin("fitted");
    vorn_image_resource_info info = {kRgba8, 0, 64, 64, 7, 1};
    vorn_resource_node *mipped = vorn_AddTransientImageResource("mipped", &info);
    vorn_resource_node *empty = image("empty", true);
    vorn_FlagResourceAsEssential(mipped);
    render("draw", {}, {mipped, empty});
    vorn_frame_graph *graph = end();
    ASSERT_NE(graph, nullptr);
    struct Size {
        u32 width, height, mips;
    };
    for (Size size : {Size{12, 5, 4}, Size{0, 0, 1}, Size{100, 80, 7}}) {
        SCOPED_TRACE(size.width);
        vorn_SetResourceWidth(mipped, size.width);
        vorn_SetResourceHeight(mipped, size.height);
        vorn_SetResourceWidth(empty, 0);
        vorn_SetResourceHeight(empty, 0);
        ASSERT_EQ(vorn__place_transients(context, graph, arena()), 1);
        EXPECT_EQ(vorn_GetResourceWidth(mipped), size.width ? size.width : 1u);
        EXPECT_EQ(vorn_GetResourceMipLevels(mipped), size.mips);
        EXPECT_EQ(vorn_GetResourceWidth(empty), 1u);
        EXPECT_EQ(vorn_GetResourceHeight(empty), 1u);
        EXPECT_EQ(vorn_GetResourceMipLevels(empty), 1u);
        retire(graph);
    }
}

// A cached graph placed again in the same frame in flight, after its arena
// came back, finds its image where it left it and makes none; a new size
// makes a new image and retires the old one.
TEST_F(Transients, ACachedGraphKeepsItsImageUntilItsSizeChanges) {
    vorn_frame_graph_cache_key key = {64, 64, kRgba8, 0, nullptr, 0, "kept"};
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    u32 fif = context->current_fif;
    ASSERT_EQ(vorn_BeginFrameGraph(context, "kept", &key), 1);
    vorn_resource_node *target = image("target", true);
    render("draw", {}, {target});
    vorn_frame_graph *graph = end();
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(graph->flags & VORN_GRAPH_CACHED, 0u);
    vorn_transient_placement *record = placement(graph, target);

    void *made[2] = {};
    for (u32 frame = 0; frame < 3; ++frame) {
        if (frame) {
            ASSERT_EQ(vorn_BeginFrame(context), 1);
        }
        ASSERT_EQ(vorn__place_transients(context, graph, &context->frame_arenas[context->current_fif]), 1);
        void *backend = target->image.backend;
        if (frame < 2) {
            EXPECT_EQ(record->image_backend, backend);
            made[context->current_fif] = backend;
        } else {
            EXPECT_EQ(context->current_fif, fif);
            EXPECT_EQ(record->image_backend, nullptr) << "no new VkImage";
            EXPECT_EQ(backend, made[fif]);
            EXPECT_EQ(target->image_view, record->image_slots[fif].view);
        }
        vorn__retire_transient_arenas(context, graph);
        if (frame < 2) vorn_EndFrame(context, nullptr);
    }
    EXPECT_NE(made[0], made[1]);

    u32 before = retired_images();
    vorn_SetResourceWidth(target, 32);
    ASSERT_EQ(vorn__place_transients(context, graph, &context->frame_arenas[fif]), 1);
    EXPECT_NE(record->image_backend, nullptr);
    EXPECT_NE((void *)target->image.backend, made[fif]);
    EXPECT_EQ(record->image_slots[fif].width, 32u);
    EXPECT_EQ(retired_images(), before + 1);
    vorn__retire_transient_arenas(context, graph);
    vorn_EndFrame(context, nullptr);
}

// Executed at frame end, a cached graph settles after its first frames: each
// frame in flight gets its arena back with its image, so from then on no
// VkImage, no device memory and no new arena memory is made.
TEST_F(Transients, ACachedGraphRunFor100FramesMakesNoImagesOrMemoryAfterFrame3) {
    vorn_frame_graph_cache_key key = {64, 64, kRgba8, 0, nullptr, 0, "steady"};
    i32 live = 0;
    u32 generation = 0, arenas = 0;
    for (u32 frame = 1; frame <= 100; ++frame) {
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        vorn_frame_graph *graph = vorn_GetCachedFrameGraph(context, &key);
        if (!graph) {
            ASSERT_EQ(frame, 1u);
            ASSERT_EQ(vorn_BeginFrameGraph(context, "steady", &key), 1);
            vorn_resource_node *stored = image("stored"), *summed = buffer("summed", true);
            compute("store", {}, {stored});
            compute("sum", {stored}, {summed});
            graph = end();
            ASSERT_NE(graph, nullptr);
        }
        graph->flags &= ~VORN_GRAPH_EXECUTED;
        vorn_EndFrame(context, graph);
        ASSERT_NE(graph->flags & VORN_GRAPH_EXECUTED, 0u) << "frame " << frame;
        ASSERT_EQ(vorn__vector_count(graph->transients), 2u);
        if (frame > 3) {
            for (u32 i = 0; i < 2; ++i) EXPECT_EQ(graph->transients[i].image_backend, nullptr) << "frame " << frame;
        }
        if (frame == 3) {
            live = device->live_allocations.load();
            generation = context->transient_generation;
            arenas = vorn__vector_count(context->transient_arenas);
        }
    }
    EXPECT_EQ(device->live_allocations.load(), live);
    EXPECT_EQ(context->transient_generation, generation) << "no new backing, no new borrower";
    EXPECT_EQ(vorn__vector_count(context->transient_arenas), arenas);
}

// Lavapipe has three categories; a graph can only reach nine through cached
// slots that say so, which is what this test sets up.
TEST_F(Transients, NineCategoriesFailWithOneLogLine) {
    begin("nine categories");
    std::vector<std::string> names(9);
    std::vector<vorn_resource_node *> images;
    vorn_BeginComputePass("fill");
    vorn_SetPassTask(no_commands, nullptr);
    for (u32 i = 0; i < 9; ++i) {
        names[i] = "image " + std::to_string(i);
        images.push_back(image(names[i].c_str(), true));
        vorn_ConnectOutput(images.back());
    }
    vorn_EndPass();
    vorn_frame_graph *graph = end();
    ASSERT_NE(graph, nullptr);
    for (u32 i = 0; i < 9; ++i) {
        const vorn_image_info &info = images[i]->image.info;
        vorn_transient_image_slot &slot = placement(graph, images[i])->image_slots[context->current_fif];
        slot = vorn_transient_image_slot{nullptr, nullptr, info.width, info.height, info.depth, info.format,
                                         info.mip_levels, info.layers, 0, 0, 4096, 256, 2 + i, 1};
    }
    EXPECT_EQ(vorn__place_transients(context, graph, arena()), 0);
    EXPECT_EQ(graph->borrowed_count, 0u);
    EXPECT_NE(vorn_test::read_log().find("Failed to place the transients of the frame graph nine categories: they "
                                         "need more than 8 memory categories.\n"),
              std::string::npos);
    for (vorn_resource_node *node : images) {
        placement(graph, node)->image_slots[context->current_fif] = {};
    }
    retire(graph);
}

// --- Sizes past the device's limits ---

// What the target's callback asks this execution: a side and a layer count.
struct asked_size {
    u32 side;
    u32 layers;
};
asked_size asked = {32, 1};
u32 target_runs = 0;

// Sizes the target as the editor's callbacks size theirs (the layer count is
// written into the node's record, as a callback for an array target would).
vorn_image_view *size_target(vorn_context *, vorn_resource_node *node) {
    vorn_SetResourceWidth(node, asked.side);
    vorn_SetResourceHeight(node, asked.side);
    node->image.info.layers = asked.layers;
    return nullptr;
}

void count_run(vorn_command_list *, void *) { target_runs += 1; }

// One frame of a cached graph whose compute pass writes the sized target.
vorn_frame_graph *run_sized_frame(vorn_context *context, u32 format) {
    EXPECT_EQ(vorn_BeginFrame(context), 1);
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, &format, sizeof format, "sized");
    vorn_frame_graph *graph = vorn_GetCachedFrameGraph(context, &key);
    if (!graph && vorn_BeginFrameGraph(context, "sized", &key)) {
        vorn_image_resource_info info = {format, 0, 32, 32, 1, 1};
        vorn_resource_node *target = vorn_AddTransientImageResource("Target", &info);
        vorn_FlagResourceAsEssential(target);
        vorn_SetResourceImageCallback(target, size_target);
        vorn_BeginComputePass("fill");
        vorn_ConnectOutput(target);
        vorn_SetPassTask(count_run, nullptr);
        vorn_EndPass();
        graph = vorn_EndFrameGraph();
    }
    vorn_EndFrame(context, graph);
    return graph;
}

u32 occurrences(const std::string &text, const std::string &part) {
    u32 found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

// A callback may ask any size: one the device cannot have fails that
// execution before any Vulkan call, says so once per size, and the next
// execution at a size it can have runs.
TEST_F(Transients, ASizePastTheDevicesLimitsFailsOneExecutionWithOneLogLine) {
    constexpr u32 kRgba32f = 109;
    const u64 layer_bytes = (u64)device->max_image_size * device->max_image_size * 16;
    const u64 layers_past_allocation = device->max_allocation_size / layer_bytes + 1;
    struct Row {
        asked_size size;
        const char *why;
    } rows[] = {
        {{device->max_image_size + 1, 1}, "larger than the device allows"},
        {{32, device->max_image_layers + 1}, "more layers than the device allows"},
        {{device->max_image_size, (u32)layers_past_allocation},
         "more bytes than one allocation of the device may hold"},
    };
    for (const Row &row : rows) {
        // A device whose allocations hold more than its layers can reach
        // refuses for layers first.
        if (row.size.side != 32 && row.size.layers > device->max_image_layers) continue;
        asked = {32, 1};
        target_runs = 0;
        vorn_frame_graph *graph = run_sized_frame(context, kRgba32f);
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(target_runs, 1u);
        asked = row.size;
        testing::internal::CaptureStdout();
        for (u32 frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(run_sized_frame(context, kRgba32f), graph) << "the graph stays cached";
            EXPECT_NE(graph->status & VORN_GRAPH_PLACEMENT_FAILED, 0u) << row.why;
        }
        std::string console = testing::internal::GetCapturedStdout();
        EXPECT_EQ(target_runs, 1u) << "no pass ran at " << row.why;
        EXPECT_EQ(occurrences(console, "Transient image Target of"), 1u) << console;
        EXPECT_EQ(occurrences(console, row.why), 1u) << console;
        asked = {32, 1};
        EXPECT_EQ(run_sized_frame(context, kRgba32f), graph);
        EXPECT_EQ(graph->status, 0u) << "after " << row.why;
        EXPECT_EQ(target_runs, 2u) << "the next execution at a size the device can have runs";
        EXPECT_EQ(vorn_test::validation_messages(device), "") << row.why;
    }
    EXPECT_NE(vorn_test::read_log().find("Transient image Target of"), std::string::npos);
    vorn_WaitForIdleDevice(device);
}

}  // namespace
