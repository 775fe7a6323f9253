// Compilation of frame graphs declared through the public calls on the shared
// headless context: culling, grouping, versions with their implicit reads,
// levels and waves (with the sync pass), the status of graphs that cannot be
// compiled, the signature and the arena running out part-way.
#include <gtest/gtest.h>

#include <vorn_vulkan/graph/compile.h>
#include <vorn_vulkan/graph/declare.h>
#include <vorn_vulkan/vorn.h>

#include <xxhash.h>

#include <string>
#include <vector>

#include "support/graph_passes.h"
#include "support/test_device.h"
#include "support/window_device.h"

namespace {

using vorn_test::compute;
using vorn_test::no_commands;
using vorn_test::pass;
using vorn_test::render;

constexpr u32 kColourFormat = 37;  // R8G8B8A8_UNORM
constexpr u32 kBottomOfPipe = 0x2000;

// Opens an immediate graph before the test body, which declares passes and ends the graph itself;
// nodes and groups are then read before TearDown cleans the builder up. The static helpers are
// public because the free declare functions and the window test further down call them without an
// object of this type.
struct CompileTest : ::testing::Test {
    vorn_context *context = nullptr;

    void SetUp() override {
        context = vorn_test::context();
        ASSERT_NE(context, nullptr);
        // The null key keeps the graph out of the context's cache, so a test on the shared context
        // leaves no kept graph behind for the next one.
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "compile test", nullptr), 1);
    }
    // Runs after a failed assertion too, so a test that stops half-way does not leave its graph in
    // progress for the next test on the shared context.
    void TearDown() override { vorn__cleanup_frame_graph_builder(); }

    static vorn_resource_node *image(const char *name, u32 format = kColourFormat) {
        vorn_image_resource_info info{format, 0, 64, 64, 1, 1};
        return vorn_AddTransientImageResource(name, &info);
    }
    // Culling keeps the writer of an essential resource although nobody reads it. The node is
    // returned so that the call can stand inside a list of outputs.
    static vorn_resource_node *essential(vorn_resource_node *node) {
        vorn_FlagResourceAsEssential(node);
        return node;
    }
    // The index of the group holding `node`, or -1.
    static i32 group_of(vorn_frame_graph *graph, const vorn_pass_node *node) {
        // A culled pass is in no group and gives -1. Callers that cast the result to u32 for
        // vorn__group_at must therefore ask only for passes that survive.
        for (u32 g = 0; g < vorn__graph_map_count(&graph->pass_groups); ++g) {
            vorn_pass_group *group = vorn__group_at(graph, g);
            for (u32 p = 0; p < vorn__vector_count(group->passes); ++p)
                if (group->passes[p] == node) return (i32)g;
        }
        return -1;
    }
    // The lookup goes by the resource's name, which its versions share. Asking with the first node
    // thus finds the usage of whichever version the group touches, and null when the group does
    // not use the resource.
    static vorn_resource_usage *usage(vorn_graph_map &map, const vorn_resource_node *node) {
        return vorn__find_usage(&map, vorn__graph_name_key(node->name));
    }
    // Copies into a standard vector so that whole lists can be compared with EXPECT_EQ and printed
    // when they differ.
    static std::vector<u32> groups_of(vorn_vector<u32> list) {
        return std::vector<u32>(list, list + vorn__vector_count(list));
    }
    // Compares as signed numbers, so the -1 that group_of gives for a pass without a group matches
    // no real index and the check fails.
    static bool holds_dependent(const vorn_pass_group *group, i32 dependent) {
        for (u32 d : groups_of(group->dependents))
            if ((i32)d == dependent) return true;
        return false;
    }
    // The name has to be the one SetUp gave the graph: the tests compare this pointer with the
    // command buffer that the graph's graphics batches were given.
    vorn_context_queue *graphics_record() { return vorn__get_command_buffer(context, "compile test", 0); }
};

// --- Culling ---

TEST_F(CompileTest, UnreadChainIsCulledWhileAReadChainSurvives) {
    // Nobody reads c and it is not essential, so last goes first; that takes away the only reader
    // of b, then middle goes and with it the only reader of a, then first. In the other chain q is
    // essential, which keeps consumer and, through p, producer.
    vorn_resource_node *a = image("a"), *b = image("b"), *c = image("c");
    vorn_pass_node *first = render("first", {}, {a});
    vorn_pass_node *middle = render("middle", {a}, {b});
    vorn_pass_node *last = render("last", {b}, {c});
    vorn_resource_node *p = image("p"), *q = essential(image("q"));
    vorn_pass_node *producer = render("producer", {}, {p});
    vorn_pass_node *consumer = render("consumer", {p}, {q});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);

    for (vorn_pass_node *culled : {first, middle, last}) EXPECT_TRUE(culled->flags & VORN_PASS_CULLED) << culled->name;
    // Before culling a and b had one reader each; a culled reader no longer counts.
    for (vorn_resource_node *r : {a, b, c}) EXPECT_EQ(r->reader_count, 0u) << r->name;
    EXPECT_FALSE(producer->flags & VORN_PASS_CULLED);
    EXPECT_FALSE(consumer->flags & VORN_PASS_CULLED);
    EXPECT_EQ(p->reader_count, 1u);
    EXPECT_EQ(graph->culled_pass_count, 3u);
    // Five passes less the three culled leave producer and consumer, whose different targets put
    // them in separate groups.
    EXPECT_EQ(vorn__graph_map_count(&graph->pass_groups), 2u);
    EXPECT_EQ(graph->status, 0u);
    EXPECT_TRUE(graph->flags & VORN_GRAPH_COMPILED);
}

TEST_F(CompileTest, PassWithoutTaskIsCulledEvenWhenRead) {
    vorn_resource_node *a = image("a"), *e = essential(image("e"));
    // The last argument leaves the pass without a task, which is enough to cull it although reader
    // takes a as input.
    vorn_pass_node *idle = render("idle", {}, {a}, false);
    vorn_pass_node *reader = render("reader", {a}, {e});
    vorn_frame_graph *graph = vorn_EndFrameGraph();

    EXPECT_TRUE(idle->flags & VORN_PASS_CULLED);
    EXPECT_FALSE(reader->flags & VORN_PASS_CULLED);
    // The reader still counts: this pass was culled for its missing task, not because its output
    // had lost its readers.
    EXPECT_EQ(a->reader_count, 1u);
    EXPECT_EQ(graph->culled_pass_count, 1u);
    EXPECT_EQ(group_of(graph, idle), -1);
    // Only surviving passes are given groups, so reader gets index 0 although it was declared
    // second.
    EXPECT_EQ(group_of(graph, reader), 0);
    EXPECT_EQ(graph->status, 0u);
}

// --- Grouping ---

TEST_F(CompileTest, RenderPassesOnTheSameTargetsShareOneGroup) {
    // Both passes write the same two targets and have no inputs, which gives them equal pass keys
    // and so lets them merge.
    vorn_resource_node *colour = essential(image("colour")), *depth = essential(image("depth", VORN_DEVICE_DEPTH_FORMAT));
    vorn_pass_node *opaque = render("opaque", {}, {colour, depth});
    vorn_pass_node *blended = render("blended", {}, {colour, depth});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);

    ASSERT_EQ(vorn__graph_map_count(&graph->pass_groups), 1u);
    vorn_pass_group *group = vorn__group_at(graph, 0);
    ASSERT_EQ(vorn__vector_count(group->passes), 2u);
    EXPECT_EQ(group->passes[0], opaque);
    EXPECT_EQ(group->passes[1], blended);
    // The group keeps the first pass's outputs: it clears once.
    EXPECT_EQ(vorn__graph_map_count(&group->outputs), 2u);
    EXPECT_EQ(usage(group->outputs, colour)->load_op, 1u);
    // Merging makes no second group, so the first version of the target keeps group 0 as its
    // writer.
    EXPECT_EQ(colour->writer_group, 0);
    EXPECT_EQ(vorn__vector_count(graph->levels), 1u);
}

// --- Versions ---

struct VersionCase {
    const char *label;
    u32 queue;        // of the writers and the reader
    u32 format;       // of the twice-written image
    u32 writers;      // 2 or 3
    // The usage kind expected on the read that compilation adds to each later writer; it depends
    // on the queue and on whether the format is colour or depth.
    u32 implicit_kind;
};

struct CompileVersionTest : CompileTest, ::testing::WithParamInterface<VersionCase> {};

// Every writer after the first writes a new version and reads the one before
// it; the pass declared after them reads the last version.
TEST_P(CompileVersionTest, LaterWriterReadsTheEarlierVersion) {
    const VersionCase &c = GetParam();
    vorn_resource_node *target = image("target", c.format);
    std::vector<vorn_pass_node *> writers;
    const char *names[] = {"w0", "w1", "w2"};
    const char *extras[] = {"x0", "x1", "x2"};
    // The first writer has the target alone, while w1 and w2 add x1 and x2, so the three graphics
    // keys differ. Without the extras these passes would merge into one group and no later version
    // would arise.
    for (u32 w = 0; w < c.writers; ++w) {
        // Render passes need a further output to keep keys apart; compute passes never merge.
        std::vector<vorn_resource_node *> out{target};
        if (c.queue == VORN_PASS_QUEUE_GRAPHICS && w) out.push_back(essential(image(extras[w])));
        writers.push_back(pass(c.queue, names[w], {}, out));
    }
    vorn_resource_node *result = essential(image("result"));
    vorn_pass_node *reader = pass(c.queue, "reader", {target}, {result});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);
    ASSERT_TRUE(graph->flags & VORN_GRAPH_COMPILED);
    // One group for each writer and one for the reader shows that nothing was merged or culled.
    ASSERT_EQ(vorn__graph_map_count(&graph->pass_groups), c.writers + 1);

    // Walks the chain of versions. With three writers, w1 must write version 1 and read the first
    // node, then w2 must write version 2 and read version 1; previous moves on after each step, so
    // a writer that skipped back to the first node would fail.
    vorn_resource_node *previous = target;
    for (u32 w = 1; w < c.writers; ++w) {
        SCOPED_TRACE(names[w]);
        vorn_pass_group *group = vorn__group_at(graph, (u32)group_of(graph, writers[w]));
        vorn_resource_node *version = usage(group->outputs, target)->node;
        EXPECT_EQ(version->version, w);
        EXPECT_EQ(version->first_version, target);
        EXPECT_TRUE(version->flags & VORN_RESOURCE_LATER_VERSION);
        EXPECT_EQ(version->writer_group, group_of(graph, writers[w]));
        vorn_resource_usage *read = usage(group->inputs, target);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->kind, c.implicit_kind);
        EXPECT_EQ(read->node, previous);
        // The earlier writer runs first.
        EXPECT_EQ(vorn__group_at(graph, (u32)group_of(graph, writers[w - 1]))->dependents[0], (u32)group_of(graph, writers[w]));
        previous = version;
    }
    EXPECT_EQ(target->writer_group, group_of(graph, writers[0]));
    // Readers of later versions are counted on the first version's node: three writers give two
    // implicit reads plus the reader, so 3.
    EXPECT_EQ(target->reader_count, c.writers);  // the reader and each implicit read
    vorn_pass_group *last = vorn__group_at(graph, (u32)group_of(graph, reader));
    // After the loop previous is the newest version, the one a pass declared after the writers has
    // to get.
    EXPECT_EQ(usage(last->inputs, target)->node, previous);
    EXPECT_EQ(last->unmet_dependencies, 0u);  // counted down by the ordering
    // One queue throughout: one graphics level, in declaration order.
    ASSERT_EQ(vorn__vector_count(graph->levels), 1u);
    // Each group waits for the one before it, so the level must list them exactly as they were
    // declared; the compute case too ends up in a single graphics level.
    std::vector<u32> order;
    for (vorn_pass_node *w : writers) order.push_back((u32)group_of(graph, w));
    order.push_back((u32)group_of(graph, reader));
    EXPECT_EQ(groups_of(graph->levels[0].groups), order);
}

// Colour and depth differ in the kind of read they expect, and the third writer proves that
// versions chain rather than all reading the first. The labels become part of the test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Writers, CompileVersionTest,
    ::testing::Values(VersionCase{"graphics_colour", VORN_PASS_QUEUE_GRAPHICS, kColourFormat, 2, VORN_USAGE_COLOR_ATTACHMENT_READ},
                      VersionCase{"graphics_depth", VORN_PASS_QUEUE_GRAPHICS, VORN_DEVICE_DEPTH_FORMAT, 2, VORN_USAGE_DEPTH_READ_WRITE},
                      VersionCase{"compute", VORN_PASS_QUEUE_COMPUTE, kColourFormat, 2, VORN_USAGE_STORAGE_IMAGE_READ},
                      VersionCase{"three_writers", VORN_PASS_QUEUE_GRAPHICS, kColourFormat, 3, VORN_USAGE_COLOR_ATTACHMENT_READ}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return std::string(info.param.label); });

// A buffer written twice is read back as a buffer, with an access its
// writer's stage allows.
TEST_F(CompileTest, BufferWrittenTwiceIsReadWithABufferAccess) {
    struct Row {
        u32 queue;
        u32 kind;
        u32 access;
    };
    const Row rows[] = {{VORN_PASS_QUEUE_COMPUTE, VORN_USAGE_STORAGE_BUFFER_READ, 0x20u},
                        {VORN_PASS_QUEUE_TRANSFER, VORN_USAGE_TRANSFER_BUFFER, 0x800u}};
    const char *names[] = {"compute buffer", "transfer buffer"};
    std::vector<vorn_pass_node *> second_writers;
    std::vector<vorn_resource_node *> buffers;
    // Both rows go into one graph. Pass names may repeat between them, but each buffer needs a
    // name of its own, since usages are found by it and a repeated resource name makes the graph
    // invalid.
    for (u32 r = 0; r < 2; ++r) {
        vorn_buffer_resource_info info{0, 256};
        vorn_resource_node *buffer = essential(vorn_AddTransientBufferResource(names[r], &info));
        pass(rows[r].queue, "first", {}, {buffer});
        second_writers.push_back(pass(rows[r].queue, "second", {}, {buffer}));
        buffers.push_back(buffer);
    }
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);
    for (u32 r = 0; r < 2; ++r) {
        SCOPED_TRACE(names[r]);
        vorn_pass_group *group = vorn__group_at(graph, (u32)group_of(graph, second_writers[r]));
        vorn_resource_usage *read = usage(group->inputs, buffers[r]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->node, buffers[r]);
        EXPECT_EQ(read->kind, rows[r].kind);
        EXPECT_EQ(read->access, rows[r].access);
        // The added read belongs to the same group as the write, so it takes the stage of that
        // write instead of one of its own.
        EXPECT_EQ(read->stage, usage(group->outputs, buffers[r])->stage);
        // Image layouts mean nothing for a buffer, so the field has to be zero.
        EXPECT_EQ(read->layout, 0u);
    }
}

// --- Levels and waves ---

TEST_F(CompileTest, MultiQueueLastLevelEndsWithASyncPassWave) {
    // The two passes share no resource, so both can start at once: level 0 holds graphics and
    // compute, mask 1 | 2 = 3. No declared pass follows, and the graph must not end on a level
    // with two queues.
    vorn_pass_node *draw = render("draw", {}, {essential(image("a"))});
    vorn_pass_node *dispatch = compute("dispatch", {}, {essential(image("b"))});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);
    u32 g = (u32)group_of(graph, draw), k = (u32)group_of(graph, dispatch);

    ASSERT_EQ(vorn__vector_count(graph->levels), 2u);
    EXPECT_EQ(graph->levels[0].queue_mask, 3u);
    EXPECT_EQ(groups_of(graph->levels[0].groups), (std::vector<u32>{g, k}));
    ASSERT_EQ(vorn__vector_count(graph->waves), 2u);
    const vorn_wave_submission &both = graph->waves[0];
    EXPECT_EQ(both.queue_mask, 3u);
    EXPECT_EQ(groups_of(both.batches[0].groups), std::vector<u32>{g});
    EXPECT_EQ(groups_of(both.batches[1].groups), std::vector<u32>{k});
    EXPECT_EQ(both.batches[1].queue_type_bit, VORN_PASS_QUEUE_COMPUTE);
    // Set on the first batch a queue gets in the graph; the graphics batch of the second wave
    // below has it cleared.
    EXPECT_EQ(both.batches[0].first_on_queue, 1u);
    EXPECT_EQ(both.batches[1].first_on_queue, 1u);
    // A zero tag marks a batch slot without work, here the third queue's.
    EXPECT_EQ(both.batches[2].tag, 0u);
    // The compute batch records into a command buffer of its own, on the family of the queue that serves compute.
    EXPECT_NE(both.batches[1].command_buffer, both.batches[0].command_buffer);
    EXPECT_EQ(both.batches[1].queue_family, context->queue_family_index[1]);

    // This level was not declared: compilation adds it with one group holding one pass, on the
    // graphics queue alone, so that both queues come together before the graph ends.
    const vorn_execution_level &sync_level = graph->levels[1];
    EXPECT_EQ(sync_level.number, 1u);
    EXPECT_EQ(sync_level.queue_mask, 1u);
    ASSERT_EQ(vorn__vector_count(sync_level.groups), 1u);
    vorn_pass_group *sync = vorn__group_at(graph, sync_level.groups[0]);
    EXPECT_EQ(sync->flags, VORN_GROUP_SYNC);
    EXPECT_EQ(sync->assigned_stage_mask, kBottomOfPipe);
    EXPECT_EQ(sync->assigned_queue_type_bit, VORN_PASS_QUEUE_GRAPHICS);
    ASSERT_EQ(vorn__vector_count(sync->passes), 1u);
    EXPECT_STREQ(sync->passes[0]->name, "Sync Pass");
    EXPECT_EQ(sync->passes[0]->queue_type, VORN_PASS_TYPE_SYNC);
    EXPECT_EQ(sync->passes[0]->flags, VORN_PASS_SYNC);
    // The key is the hash of the nine characters of the name, without the terminating zero.
    EXPECT_EQ(sync->passes[0]->pass_key, XXH64("Sync Pass", 9, VORN_HASH_SEED));

    const vorn_wave_submission &last = graph->waves[1];
    EXPECT_EQ(last.queue_mask, 1u);
    EXPECT_EQ(groups_of(last.batches[0].groups), std::vector<u32>{sync_level.groups[0]});
    EXPECT_EQ(last.batches[0].stage_mask, kBottomOfPipe);
    EXPECT_EQ(last.batches[0].first_on_queue, 0u);
    // The second graphics batch goes on in the command buffer the first wave's graphics batch
    // used.
    EXPECT_EQ(last.batches[0].command_buffer, graphics_record());
    EXPECT_EQ(last.batches[1].tag, 0u);
}

TEST_F(CompileTest, MultiQueueLevelFollowedByAGraphicsLevelNeedsNoSyncPass) {
    // The last pass reads a result from each queue, so it has to wait for both and lands alone on
    // level 1. That level is graphics only and already joins the queues.
    vorn_resource_node *a = image("a"), *b = image("b");
    render("draw", {}, {a});
    compute("dispatch", {}, {b});
    vorn_pass_node *combine = render("combine", {a, b}, {essential(image("c"))});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);

    ASSERT_EQ(vorn__vector_count(graph->levels), 2u);
    EXPECT_EQ(graph->levels[1].queue_mask, 1u);
    ASSERT_EQ(vorn__vector_count(graph->waves), 2u);
    EXPECT_EQ(graph->waves[0].queue_mask, 3u);
    EXPECT_EQ(groups_of(graph->waves[1].batches[0].groups), std::vector<u32>{(u32)group_of(graph, combine)});
    EXPECT_EQ(graph->waves[1].batches[0].first_on_queue, 0u);
    // Three passes were declared; an added sync pass would make the count 4.
    EXPECT_EQ(graph->passes.count, 3u);  // no sync pass
}

// A reader of the first content and the pass that overwrites it would share
// a level (both wait only for the first writer) and run side by side, the
// writer first on the graphics queue; the writer must wait for the reader.
TEST_F(CompileTest, LaterWriterWaitsForReadersOfTheEarlierContent) {
    // Declaration order decides which content is read: reader comes before overwrite and gets the
    // first version, final comes after it and gets the second.
    vorn_resource_node *x = image("x");
    vorn_pass_node *first = render("first", {}, {x});
    vorn_pass_node *reader = compute("reader", {x}, {essential(image("seen"))});
    // A second output keeps the overwrite out of the first writer's group.
    vorn_pass_node *overwrite = render("overwrite", {}, {x, essential(image("beside"))});
    render("final", {x}, {essential(image("result"))});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);

    // Gives the position in the order of running, which can differ from the group index that
    // group_of returns.
    auto place_of = [graph](const vorn_pass_node *pass) {
        for (u32 i = 0; i < vorn__vector_count(graph->execution_order); ++i)
            for (u32 p = 0; p < vorn__vector_count(graph->execution_order[i]->passes); ++p)
                if (graph->execution_order[i]->passes[p] == pass) return (i32)i;
        return -1;
    };
    EXPECT_LT(place_of(first), place_of(reader));
    EXPECT_LT(place_of(reader), place_of(overwrite));
    // The order alone could come out right by chance, so the dependency that enforces it is
    // checked as well.
    EXPECT_TRUE(holds_dependent(vorn__group_at(graph, (u32)group_of(graph, reader)), group_of(graph, overwrite)));
}

TEST_F(CompileTest, ChainWithOneQueuePerLevelRunsOnGraphics) {
    // Each pass waits for the one before, so no two queues could ever work side by side. Moving
    // the compute pass to graphics saves the switches: three steps become one level, one wave and
    // one batch.
    vorn_resource_node *a = image("a"), *b = image("b");
    vorn_pass_node *draw = render("draw", {}, {a});
    vorn_pass_node *dispatch = compute("dispatch", {a}, {b});
    vorn_pass_node *present = render("present", {b}, {essential(image("c"))});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);
    std::vector<u32> order{(u32)group_of(graph, draw), (u32)group_of(graph, dispatch), (u32)group_of(graph, present)};

    ASSERT_EQ(vorn__vector_count(graph->levels), 1u);
    EXPECT_EQ(graph->levels[0].number, 0u);
    EXPECT_EQ(graph->levels[0].queue_mask, 1u);
    EXPECT_EQ(groups_of(graph->levels[0].groups), order);
    ASSERT_EQ(vorn__vector_count(graph->waves), 1u);
    EXPECT_EQ(graph->waves[0].queue_mask, 1u);
    EXPECT_EQ(groups_of(graph->waves[0].batches[0].groups), order);
    // One mask serves the whole batch, the moved compute group included: 0xC | 0x800 = 0x80C.
    EXPECT_EQ(graph->waves[0].batches[0].stage_mask, 0xCu | 0x800u);
    EXPECT_EQ(graph->waves[0].batches[1].tag, 0u);
    // The queue the pass was declared for is kept beside the queue it was assigned to, so code
    // that cares where the work really runs must read the assigned field.
    vorn_pass_group *moved = vorn__group_at(graph, order[1]);
    EXPECT_EQ(moved->queue_type_bit, VORN_PASS_QUEUE_COMPUTE);
    EXPECT_EQ(moved->assigned_queue_type_bit, VORN_PASS_QUEUE_GRAPHICS);
    EXPECT_EQ(moved->assigned_command_buffer, graphics_record());
    EXPECT_EQ(dispatch->command_buffer, graphics_record());
    // Nothing writes the swapchain here, so no wave is the present wave.
    EXPECT_EQ(graph->present_wave, -1);
    EXPECT_EQ(graph->passes.count, 3u);

    // The signature covers the wave count, each wave's queue mask and its batches' families.
    u32 words[] = {1, 1, context->queue_family_index[0]};
    // One wave with mask 1 and one batch give three words, 12 bytes. Names and resources are not
    // part of it, so graphs of the same shape share a signature.
    EXPECT_EQ(graph->signature, XXH64(words, sizeof(words), VORN_HASH_SEED));
}

TEST_F(CompileTest, GraphWithoutSetsBindsTheGlobalSet) {
    // A count of zero leaves the graph with no sets of its own; compilation must then fall back to
    // the device's global set.
    vorn_SetFrameGraphDescriptorSets(nullptr, nullptr, 0);
    render("draw", {}, {essential(image("a"))});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_EQ(graph->status, 0u);
    ASSERT_EQ(vorn__vector_count(graph->descriptor_sets), 1u);
    EXPECT_EQ(graph->descriptor_sets[0], context->device->global_set);
}

// --- Graphs that do not compile ---

struct StatusCase {
    // One graph that must stay uncompiled. The function declares into the graph SetUp began, so it
    // must neither begin nor end one.
    const char *label;
    void (*declare)();
    u32 status;
    u32 groups;  // made before compilation stopped
};

void declare_nothing() {}
void declare_without_tasks() {
    // Output b is essential and a is read, so the missing tasks are the only reason left for
    // culling these passes. Having all passes culled is no error: the status stays 0.
    vorn_resource_node *a = CompileTest::essential(CompileTest::image("a"));
    render("first", {}, {a}, false);
    render("second", {a}, {CompileTest::essential(CompileTest::image("b"))}, false);
}
// Each group reads what the other one writes.
void declare_cycle() {
    // Each output has a reader, so neither pass is culled and both groups are made. Each then
    // waits for the other, neither becomes ready, and the graph ends as unordered.
    vorn_resource_node *x = CompileTest::image("x"), *y = CompileTest::image("y");
    render("reads x", {x}, {y});
    render("reads y", {y}, {x});
}
// Equal pass keys with different outputs only come from a hash collision,
// which cannot be declared on purpose: the second key is copied by hand.
void declare_false_merge() {
    vorn_pass_node *first = render("first", {}, {CompileTest::essential(CompileTest::image("a"))});
    vorn_pass_node *second = render("second", {}, {CompileTest::essential(CompileTest::image("b"))});
    // Has to come after both passes are declared and before the graph ends, as grouping by key
    // happens at the end. The first pass makes its group, the second matches its key but not its
    // outputs, and compilation stops with one group.
    second->pass_key = first->pass_key;
}
// Any declaration error (they each set status 0x8) stops compilation before it starts.
void declare_invalid() {
    // A pass that would compile on its own, so the status bit alone has to be what stops it,
    // before any group is made.
    render("draw", {}, {CompileTest::essential(CompileTest::image("a"))});
    vorn__graph_in_progress()->status |= VORN_GRAPH_INVALID;
}

struct CompileStatusTest : CompileTest, ::testing::WithParamInterface<StatusCase> {};

TEST_P(CompileStatusTest, GraphIsLeftUncompiled) {
    GetParam().declare();
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    // A graph that fails is still returned, so that the caller can read its status.
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->status, GetParam().status);
    EXPECT_FALSE(graph->flags & VORN_GRAPH_COMPILED);
    EXPECT_EQ(vorn__vector_count(graph->waves), 0u);
    EXPECT_EQ(vorn__graph_map_count(&graph->pass_groups), GetParam().groups);
    // A graph without passes gives up the context's begun flag as it ends, without waiting for the
    // cleanup in TearDown.
    if (GetParam().status == VORN_GRAPH_NO_PASSES) {
        EXPECT_FALSE(context->flags & VORN_CONTEXT_GRAPH_BEGUN);
    }
}

// Declaring no pass and having no pass left are told apart: the first sets a status, the second
// leaves it 0. The group counts show how far compilation got in each case.
INSTANTIATE_TEST_SUITE_P(Graphs, CompileStatusTest,
                         ::testing::Values(StatusCase{"no_passes", declare_nothing, VORN_GRAPH_NO_PASSES, 0},
                                           StatusCase{"no_tasks", declare_without_tasks, 0, 0},
                                           StatusCase{"cycle", declare_cycle, VORN_GRAPH_UNORDERED, 2},
                                           StatusCase{"merge_of_different_outputs", declare_false_merge, VORN_GRAPH_INVALID, 1},
                                           StatusCase{"declaration_error", declare_invalid, VORN_GRAPH_INVALID, 0}),
                         [](const ::testing::TestParamInfo<StatusCase> &info) { return std::string(info.param.label); });

// --- The swapchain ---

// A 320 x 200 window with a device and context of their own.
class CompileWindowTest : public vorn_test::WindowContextTest {
  protected:
    CompileWindowTest() : WindowContextTest(320, 200, "Sparkweave compile") {}
};

// The swapchain's writer marks its wave as the present wave, and the graph
// signals the frame's own timeline.
TEST_F(CompileWindowTest, SwapchainWriterMarksThePresentWave) {
    // This fixture does not build on CompileTest, so the test begins the frame and the graph
    // itself, and must clean up the builder before it ends the frame.
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    ASSERT_EQ(vorn_BeginFrameGraph(context, "present", nullptr), 1);
    vorn_resource_node *a = CompileTest::image("a"), *b = CompileTest::image("b");
    render("draw", {}, {a});
    compute("dispatch", {}, {b});
    vorn_ImportSwapchainResource();
    // Built call by call because the swapchain is connected through a call of its own rather than
    // as a node in a list. The pass has no essential output; writing the swapchain is what keeps
    // it from being culled.
    vorn_pass_node *ui = vorn_BeginRenderPass("ui");
    vorn_ConnectInput(a);
    vorn_ConnectInput(b);
    vorn_ConnectSwapchainOutput();
    vorn_SetPassTask(no_commands, nullptr);
    vorn_EndPass();
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->status, 0u);
    EXPECT_EQ(graph->flags & (VORN_GRAPH_COMPILED | VORN_GRAPH_PRESENTS), VORN_GRAPH_COMPILED | VORN_GRAPH_PRESENTS);
    // Compares addresses: the graph must point at the timeline of the frame in flight that is
    // current now, not merely at an equal one.
    EXPECT_EQ(graph->signal_timeline, &context->frame_timelines[context->current_fif]);
    ASSERT_EQ(vorn__vector_count(graph->waves), 2u);
    // Draw and dispatch fill wave 0 on two queues; ui reads both results and so falls into wave 1,
    // the only one whose batch touches the swapchain.
    EXPECT_EQ(graph->present_wave, 1);
    EXPECT_EQ(graph->waves[0].batches[0].swapchain, 0u);
    EXPECT_EQ(graph->waves[1].batches[0].swapchain, 1u);
    EXPECT_TRUE(vorn__group_at(graph, (u32)CompileTest::group_of(graph, ui))->flags & VORN_GROUP_SWAPCHAIN);
    vorn__cleanup_frame_graph_builder();
    vorn_EndFrame(context, nullptr);
}

// --- Memory ---

u32 count_of(const std::string &text, const std::string &part) {
    // Moves on by one character after a match, so overlapping matches count too: "aa" is found
    // twice in "aaa".
    u32 count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Graphs of their own arena sized from too small to enough: each one either
// compiles or is invalid with one warning, also when the arena runs out
// during compilation rather than declaration.
TEST(CompileMemory, ArenaRunningOutLeavesAnInvalidGraphAndOneWarning) {
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    // The context is shared with other tests, so the size changed in the loop has to be put back
    // at the end.
    u64 size_before = context->create_info.frame_graph_allocation_size;
    u32 compiled = 0, out_in_compilation = 0;
    // Grows in steps of 512 bytes and stops at the first size that compiles. Small steps matter: a
    // coarse one could jump over the sizes that hold the declarations but not the compilation.
    for (u64 size = 4096; size <= 256 * 1024 && !compiled; size += 512) {
        context->create_info.frame_graph_allocation_size = size;
        // Remembering the log's length lets the text added by this one graph be cut out below, so
        // warnings from earlier sizes are not counted again.
        std::string log_before = vorn_test::read_log();
        if (!vorn_BeginImmediateFrameGraph(context, "memory test", nullptr)) continue;
        vorn_resource_node *a = CompileTest::image("a"), *b = CompileTest::image("b"), *c = CompileTest::image("c");
        render("draw", {}, {a});
        compute("dispatch", {a}, {b});
        // Writes a a second time, so compilation also needs memory for a later version and its
        // implicit read, besides groups, levels and waves on two queues.
        render("second draw", {}, {a, CompileTest::essential(CompileTest::image("d"))});
        compute("blur", {b, a}, {CompileTest::essential(c)});
        // Must be asked before the graph ends; afterwards the arena may have run out during
        // compilation, and the two cases could no longer be told apart.
        bool declared = !vorn__graph_exhausted();
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        std::string added = vorn_test::read_log().substr(log_before.size());
        if (graph && graph->status == 0) {
            EXPECT_TRUE(graph->flags & VORN_GRAPH_COMPILED);
            compiled += 1;
        } else if (graph) {
            SCOPED_TRACE(size);
            EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
            EXPECT_EQ(count_of(added, "does not fit in its memory"), 1u);
            // Adds 1 only when the declarations had fitted, which means the memory ran out in
            // compilation.
            out_in_compilation += declared;
        }
        vorn__cleanup_frame_graph_builder();
    }
    context->create_info.frame_graph_allocation_size = size_before;
    // The loop ends with the first success, so the count is 1, or 0 when even 256 KiB was too
    // small.
    EXPECT_EQ(compiled, 1u);
    // Without at least one such size the test would have checked failed declarations only.
    EXPECT_GT(out_in_compilation, 0u);
}

}  // namespace
