// Uses, barriers and rendering info of compiled frame graphs: graphs are
// declared through the public calls and compiled with vorn_EndFrameGraph on a
// headless context, on a device with separate compute and transfer queue
// families, and (for the swapchain) on a context with a window. Nothing here
// is executed.
#include <gtest/gtest.h>

#include <vorn_vulkan/backend/vk_barriers.h>
#include <vorn_vulkan/device/device.h>
#include <vorn_vulkan/device/frame.h>
#include <vorn_vulkan/graph/frame_graph.h>

#include <cstring>
#include <vector>

#include "support/graph_passes.h"
#include "support/test_device.h"
#include "support/two_family_device.h"
#include "support/window_device.h"

namespace {

// In both family fields of a barrier this value says that the resource stays with its queue
// family, so a test that compares against it also rules out a change of owner.
constexpr u32 kIgnored = VK_QUEUE_FAMILY_IGNORED;
constexpr u32 kRgba8 = 37;  // R8G8B8A8_UNORM

using vorn_test::compute;
using vorn_test::no_commands;
using vorn_test::render;

// --- Declaring ---

vorn_resource_node *buffer(const char *name, bool essential = false) {
    vorn_buffer_resource_info info = {0, 1024};
    vorn_resource_node *node = vorn_AddTransientBufferResource(name, &info);
    // The flag stands in for a reader. A resource that no pass reads counts as unused and gets no
    // transient slot, so the tests flag the outputs at the end of a chain.
    if (essential) vorn_FlagResourceAsEssential(node);
    return node;
}

// Every image is 64 x 64, so the targets a test hands to one pass agree in size. Only the format,
// the layers and the resource flags vary between tests.
vorn_resource_node *image(const char *name, u32 format, bool essential = false, u32 layers = 1, u8 flags = 0) {
    vorn_image_resource_info info = {format, flags, 64, 64, 1, layers};
    vorn_resource_node *node = vorn_AddTransientImageResource(name, &info);
    if (essential) vorn_FlagResourceAsEssential(node);
    return node;
}

// --- Reading the compiled graph ---

vorn_pass_group *group_of(vorn_frame_graph *graph, const char *pass_name) {
    // The groups lie in the value array of a map, and the search goes through each pass of each
    // group, since one group can run several passes. The first match wins, so pass names must be
    // unique within a graph. The pointer returned leads into the graph's own storage and must not
    // be used after the builder has been cleaned up.
    vorn_pass_group *groups = vorn__map_values<vorn_pass_group>(graph->pass_groups);
    for (u32 i = 0; i < vorn__graph_map_count(&graph->pass_groups); ++i)
        for (u32 p = 0; p < vorn__vector_count(groups[i].passes); ++p)
            if (strcmp(groups[i].passes[p]->name, pass_name) == 0) return &groups[i];
    // ADD_FAILURE marks the test as failed without leaving the function, which is why a return
    // value is still needed here.
    ADD_FAILURE() << "no group runs " << pass_name;
    return nullptr;
}

vorn_queue_batch *batch_of(vorn_frame_graph *graph, const vorn_pass_group *group) {
    // The position packs the place of a group into one number: the top 8 bits hold the batch and
    // the next 8 the wave. 0x01020003, for example, gives wave 2 and batch 1; the low 16 bits are
    // not needed to find the batch.
    u32 position = group->execution_position;
    return &graph->waves[(position >> 16) & 0xFF].batches[position >> 24];
}

// The barriers of the group that concern `node`, in one of its four lists.
template <class Barrier>
std::vector<Barrier> barriers_on(vorn_vector<Barrier> list, vorn_vector<vorn_resource_node *> list_nodes,
                                 const vorn_resource_node *node) {
    // The two lists run in parallel: entry i of list_nodes names the resource of barrier i.
    // Matches are copied out in list order, so a test can check their number first and then index
    // them.
    std::vector<Barrier> found;
    for (u32 i = 0; i < vorn__vector_count(list); ++i)
        if (list_nodes[i] == node) found.push_back(list[i]);
    return found;
}
// Acquires are the barriers before a group's work and releases those after it. A dependency
// between two groups normally shows up in just one of the two lists, so the tests check that one
// holds it and the other is empty.
std::vector<VkBufferMemoryBarrier2> buffer_acquires(vorn_pass_group *g, const vorn_resource_node *node) {
    return barriers_on(g->rendering.barriers->acquire_buffers, g->rendering.barriers->acquire_buffer_nodes, node);
}
std::vector<VkBufferMemoryBarrier2> buffer_releases(vorn_pass_group *g, const vorn_resource_node *node) {
    return barriers_on(g->rendering.barriers->release_buffers, g->rendering.barriers->release_buffer_nodes, node);
}
std::vector<VkImageMemoryBarrier2> image_acquires(vorn_pass_group *g, const vorn_resource_node *node) {
    return barriers_on(g->rendering.barriers->acquire_images, g->rendering.barriers->acquire_image_nodes, node);
}
std::vector<VkImageMemoryBarrier2> image_releases(vorn_pass_group *g, const vorn_resource_node *node) {
    return barriers_on(g->rendering.barriers->release_images, g->rendering.barriers->release_image_nodes, node);
}

// The fields are filled by position, in old and new pairs. {2, 1, 0x400, 0x800, 0x100, 0x20} goes
// from layout 2 to 1, from stage 0x400 to 0x800 and from access 0x100 to 0x20. Since all six are
// plain u32, a swapped pair still compiles.
struct image_transition {
    u32 old_layout, new_layout, source_stage, destination_stage, source_access, destination_access;
};
void expect_transition(const VkImageMemoryBarrier2 &barrier, const image_transition &want) {
    EXPECT_EQ((u32)barrier.oldLayout, want.old_layout);
    EXPECT_EQ((u32)barrier.newLayout, want.new_layout);
    // Stage and access masks are 64 bits wide in this barrier structure. The casts keep the low
    // 32, which hold every value the tests expect.
    EXPECT_EQ((u32)barrier.srcStageMask, want.source_stage);
    EXPECT_EQ((u32)barrier.dstStageMask, want.destination_stage);
    EXPECT_EQ((u32)barrier.srcAccessMask, want.source_access);
    EXPECT_EQ((u32)barrier.dstAccessMask, want.destination_access);
    // The families are checked for every transition, so this helper fits only barriers that leave
    // the owner alone.
    EXPECT_EQ(barrier.srcQueueFamilyIndex, kIgnored);
    EXPECT_EQ(barrier.dstQueueFamilyIndex, kIgnored);
}

// Every test declares one graph outside a frame (an arena of its own), and
// the builder and its arena go at the end of the test.
class FrameGraphBarriers : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the context
    // without checking it again.
    void SetUp() override { ASSERT_NE(context = vorn_test::context(), nullptr); }
    // TearDown also runs after a failed assertion, so the next test does not start with the
    // builder of this one. Nodes, groups and graphs obtained in the test must not be used past
    // this point.
    void TearDown() override { vorn__cleanup_frame_graph_builder(); }
    vorn_frame_graph *begin(const char *name) {
        // This has to be EXPECT, not ASSERT: the fatal macros of GoogleTest return without a value
        // and so compile only in void functions. The same holds for end().
        EXPECT_EQ(vorn_BeginFrameGraph(context, name, nullptr), 1);
        return vorn__current_builder() ? vorn__current_builder()->graph : nullptr;
    }
    vorn_frame_graph *end() {
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        // Only a null graph fails here. A graph that did not compile cleanly still comes back, and
        // its status is for the test to check.
        EXPECT_NE(graph, nullptr);
        return graph;
    }
    vorn_context *context = nullptr;
};

// --- Transient lifetimes ---

TEST_F(FrameGraphBarriers, ATransientNobodyReadsIsNeitherCreatedNorPlaced) {
    begin("unread transient");
    vorn_resource_node *unread = buffer("unread");
    vorn_resource_node *passed = buffer("passed");
    vorn_resource_node *kept = buffer("kept", true);
    // Both buffers have the same writer, but only `passed` has a reader. Whatever differs between
    // them afterwards is therefore due to the missing read.
    render("write", {}, {unread, passed});
    render("read", {passed}, {kept});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    EXPECT_EQ(graph->unused_transient_count, 1u);
    // transient_index leads from a node into graph->transients, and -1 means that the node has no
    // entry there. It must be known to be valid before it is used as an index, as in the lines
    // below.
    EXPECT_EQ(unread->transient_index, -1);
    ASSERT_EQ(vorn__vector_count(graph->transients), 2u);
    EXPECT_EQ(graph->transients[passed->transient_index].node, passed);
    EXPECT_EQ(graph->transients[kept->transient_index].node, kept);
    vorn_pass_group *write = group_of(graph, "write"), *read = group_of(graph, "read");
    // The group writes two buffers but creates one, so the unread buffer is left out of the
    // creation list as well as the placement table.
    ASSERT_EQ(vorn__vector_count(write->creates), 1u);
    EXPECT_EQ(write->creates[0], passed);
    ASSERT_EQ(vorn__vector_count(read->frees), 2u);  // the one it reads and the one it writes
    const vorn_transient_placement &placement = graph->transients[passed->transient_index];
    EXPECT_EQ(placement.category, 0);  // device-local buffer
    EXPECT_EQ(placement.alignment, context->device->buffer_alignment);
    // The lifetime is a range of positions that includes both ends: `passed` is made at 0, by
    // "write", and last used at 1, by "read".
    EXPECT_EQ(placement.first_index, 0u);
    EXPECT_EQ(placement.last_index, 1u);
}

// A transient made after another one died in the same wave and queue may sit
// in its memory: its first barrier waits for the old one's last accesses.
TEST_F(FrameGraphBarriers, ATransientBornAfterAnotherDiedWaitsForItsAccesses) {
    begin("aliasing");
    // `between` forces the order. "make second" reads what "use first" writes, so `first` has had
    // its last use before `second` is made.
    vorn_resource_node *first = buffer("first"), *between = buffer("between"), *second = buffer("second");
    render("make first", {}, {first});
    compute("use first", {first}, {between});  // storage read-write: stage 0x800, access 0x60
    render("make second", {between}, {second});
    render("use second", {second}, {buffer("result", true)});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);
    // Reuse of memory is tracked within one wave and queue, so the expectations below would mean
    // nothing if the passes were spread over several waves.
    ASSERT_EQ(vorn__vector_count(graph->waves), 1u) << "one wave on one queue";

    // `second` takes over the stage of the last use of `first`, the compute stage. Of that use's
    // access 0x60 only the write bit 0x40 remains, because a read leaves nothing to be made
    // available; waiting for its stage is enough.
    EXPECT_EQ(second->alias_stage, 0x800u);
    EXPECT_EQ(second->alias_access, 0x40u) << "only the writes count";
    // Nothing died before `first` was made, so it has nothing to wait for.
    EXPECT_EQ(first->alias_stage, 0u);
    // This barrier exists only because of the shared memory. A new buffer with no predecessor gets
    // no acquire, as the test of a write followed by two reads shows.
    auto waits = buffer_acquires(group_of(graph, "make second"), second);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].srcStageMask, 0x800u);
    EXPECT_EQ(waits[0].srcAccessMask, 0x40u);
    EXPECT_EQ(waits[0].dstStageMask, 0x1000u);  // a render pass writes a buffer by transfer
    EXPECT_EQ(waits[0].dstAccessMask, 0x1800u);
}

// --- Barriers on one queue ---

TEST_F(FrameGraphBarriers, AWriteThenReadGetsABarrierAndTwoReadsDoNot) {
    begin("buffer reads");
    vorn_resource_node *data = buffer("data");
    render("write", {}, {data});
    render("read once", {data}, {buffer("one", true)});
    render("read twice", {data}, {buffer("two", true)});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    vorn_pass_group *write = group_of(graph, "write");
    vorn_pass_group *once = group_of(graph, "read once"), *twice = group_of(graph, "read twice");
    // The two readers have a fixed order, which is what makes the second a read after a read.
    EXPECT_LT(once->execution_position, twice->execution_position);
    auto after_write = buffer_releases(write, data);
    // One barrier serves both readers, because they read at the same stage with the same access.
    // It is recorded as a release of the writer, so the readers need no acquire of their own.
    ASSERT_EQ(after_write.size(), 1u);
    EXPECT_EQ(after_write[0].srcAccessMask, 0x1800u);
    EXPECT_EQ(after_write[0].dstAccessMask, 0x4u);  // vertex attribute read
    EXPECT_EQ(after_write[0].srcStageMask, 0x1000u);
    EXPECT_EQ(after_write[0].dstStageMask, 0x4u);
    EXPECT_EQ(after_write[0].srcQueueFamilyIndex, kIgnored);
    EXPECT_EQ(after_write[0].dstQueueFamilyIndex, kIgnored);
    EXPECT_TRUE(buffer_acquires(write, data).empty()) << "nothing was in the buffer before";
    for (vorn_pass_group *reader : {once, twice}) {
        EXPECT_TRUE(buffer_acquires(reader, data).empty());
        EXPECT_TRUE(buffer_releases(reader, data).empty());
    }
}

// A later write must not overtake an earlier read of the same content.
TEST_F(FrameGraphBarriers, AWriteAfterAReadWaitsForTheRead) {
    begin("write after read");
    vorn_resource_node *data = buffer("data", true);
    render("write", {}, {data});
    render("read", {data}, {buffer("copy", true)});
    // A second version (its writer reads the first implicitly), in a group of its own.
    render("write again", {}, {data, buffer("other", true)});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    auto after_read = buffer_releases(group_of(graph, "read"), data);
    // The reader changed nothing, so what counts is the order of the stages: the transfer write at
    // 0x1000 must not start before the vertex input read at 0x4 is done.
    ASSERT_EQ(after_read.size(), 1u);
    EXPECT_EQ(after_read[0].srcStageMask, 0x4u);
    EXPECT_EQ(after_read[0].srcAccessMask, 0x4u);
    EXPECT_EQ(after_read[0].dstStageMask, 0x1000u);
    EXPECT_EQ(after_read[0].dstAccessMask, 0x1800u);
}

// An immediate graph's transient buffer is made available to any later use of its memory.
TEST_F(FrameGraphBarriers, AnImmediateGraphMakesItsTransientBuffersAvailableAfterTheirLastUse) {
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "immediate", nullptr), 1);
    vorn_resource_node *data = buffer("data");
    render("write", {}, {data});
    render("read", {data}, {buffer("kept", true)});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    // The barrier between write and read is the same as in an ordinary graph; the immediate graph
    // only adds the one after the last use.
    EXPECT_EQ(buffer_releases(group_of(graph, "write"), data).size(), 1u);
    auto last = buffer_releases(group_of(graph, "read"), data);
    // In an ordinary graph the last reader of a buffer releases nothing. Here the memory can be
    // used again by work this graph knows nothing of, so the barrier has to name every command and
    // every kind of memory access as its destination.
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].srcStageMask, 0x4u);
    EXPECT_EQ(last[0].dstStageMask, 0x10000u);   // ALL_COMMANDS
    EXPECT_EQ(last[0].dstAccessMask, 0x18000u);  // MEMORY_READ | MEMORY_WRITE
    EXPECT_EQ(last[0].srcQueueFamilyIndex, kIgnored);
    EXPECT_EQ(last[0].dstQueueFamilyIndex, kIgnored);
}

TEST_F(FrameGraphBarriers, EveryLayoutChangeOfAnImageGetsABarrier) {
    begin("image layouts");
    vorn_resource_node *target = image("target", kRgba8);
    // Both "filter" and "show" only read the target, which would leave their order open. The
    // handover buffer makes "show" depend on "filter", so the layouts follow in a known sequence.
    vorn_resource_node *handover = buffer("handover");
    render("draw", {}, {target});
    compute("filter", {target}, {handover});
    render("show", {target, handover}, {image("shown", kRgba8, true)});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    vorn_pass_group *draw = group_of(graph, "draw"), *filter = group_of(graph, "filter");
    vorn_pass_group *show = group_of(graph, "show");
    auto first = image_acquires(draw, target);
    ASSERT_EQ(first.size(), 1u);
    // Source stage and access are 0 because no earlier work touched the image. Starting from
    // UNDEFINED lets the old content be dropped, which suits a target that is about to be cleared.
    expect_transition(first[0], {0, 2, 0, 0x400, 0, 0x100});  // UNDEFINED to COLOR_ATTACHMENT_OPTIMAL
    auto drawn = image_releases(draw, target);
    ASSERT_EQ(drawn.size(), 1u);
    expect_transition(drawn[0], {2, 1, 0x400, 0x800, 0x100, 0x20});  // to GENERAL for the compute read
    auto filtered = image_releases(filter, target);
    ASSERT_EQ(filtered.size(), 1u) << "a read followed by a read still changes the layout";
    // Access 0x20 on both sides is a shader read, and a buffer would need no barrier between the
    // two. For an image the layout change itself counts as a write, so it has to wait for the
    // compute read and finish before the fragment shader reads.
    expect_transition(filtered[0], {1, 5, 0x800, 0x80, 0x20, 0x20});  // to SHADER_READ_ONLY_OPTIMAL
    // Each change is recorded once, as a release of the earlier group. An acquire here as well
    // would repeat a transition from a layout the image has already left.
    EXPECT_TRUE(image_acquires(filter, target).empty());
    EXPECT_TRUE(image_acquires(show, target).empty());
    EXPECT_TRUE(image_releases(show, target).empty()) << "no barrier after the last use";
    EXPECT_EQ(draw->rendering.attachment_flag, 1u);
    EXPECT_EQ(filter->rendering.attachment_flag, 0u);
}

// --- Rendering info ---

TEST_F(FrameGraphBarriers, RenderingInfoDescribesColourAndDepthOfALayeredTarget) {
    begin("colour and depth");
    vorn_resource_node *colour = image("colour", kRgba8, true, 2);
    // The constant asks for whatever depth format the device has chosen, so the checks below
    // compare with context->device->depth_format and not with the constant.
    vorn_resource_node *depth = image("depth", VORN_DEVICE_DEPTH_FORMAT, true, 2);
    render("draw", {}, {colour, depth});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    vorn_rendering_info *info = &group_of(graph, "draw")->rendering;
    ASSERT_EQ(vorn__vector_count(info->color_attachments), 1u);
    const vorn_color_attachment &attachment = info->color_attachments[0];
    EXPECT_EQ(attachment.layout, 2u);
    EXPECT_EQ(attachment.load_op, 1u);  // CLEAR
    EXPECT_EQ(attachment.store_op, 0u);  // STORE
    EXPECT_EQ(attachment.format, kRgba8);
    // The attachment holds the address of the node's view field, not a copy of the handle, so it
    // follows whatever the node's view is later. The node must therefore live as long as the
    // rendering info. The depth view and the area sizes are held in the same way.
    EXPECT_EQ(attachment.view, &colour->image_view);
    EXPECT_EQ(attachment.resolve_view, nullptr);
    EXPECT_EQ(attachment.node, colour);
    ASSERT_EQ(vorn__vector_count(info->color_formats), 1u);
    EXPECT_EQ(info->color_formats[0], kRgba8);
    EXPECT_EQ(info->depth.present, 1u);
    EXPECT_EQ(info->depth.layout, 3u);
    EXPECT_EQ(info->depth.format, context->device->depth_format);
    EXPECT_EQ(info->depth_format, context->device->depth_format);
    EXPECT_EQ(info->depth.view, &depth->image_view);
    EXPECT_EQ(info->area_width, &colour->image.info.width);
    EXPECT_EQ(info->area_height, &colour->image.info.height);
    // The mask has one bit for each layer: two layers give binary 11, which is 3.
    EXPECT_EQ(info->view_mask, 0x3u);
    EXPECT_EQ(info->samples, 1u);
    EXPECT_NE(info->hash, 0u);
}

// The hash of a group that loads its target differs from one that clears it.
TEST_F(FrameGraphBarriers, TheRenderingHashFollowsTheLoadOperation) {
    u64 hashes[2] = {};
    // The first round draws into a fresh target and the second into one a compute pass has filled.
    // The draw pass is declared alike in both, so the load operation follows from the earlier
    // write alone.
    for (u32 loads = 0; loads < 2; ++loads) {
        begin(loads ? "loading" : "clearing");
        vorn_resource_node *target = image("target", kRgba8, true);
        if (loads) compute("fill", {}, {target});  // a later render pass keeps what is there
        render("draw", {}, {target});
        vorn_frame_graph *graph = end();
        ASSERT_EQ(graph->status, 0u);
        vorn_rendering_info *info = &group_of(graph, "draw")->rendering;
        ASSERT_EQ(vorn__vector_count(info->color_attachments), 1u);
        EXPECT_EQ(info->color_attachments[0].load_op, loads ? 0u : 1u);
        // The hash is copied out as a number, because the rendering info belongs to this round's
        // graph and the comparison comes after the loop.
        hashes[loads] = info->hash;
        if (!loads) continue;
        // Reading what is there and drawing over it is one use of the group:
        // the barrier before it (after the fill) covers both, none follows.
        vorn_pass_group *fill = group_of(graph, "fill"), *draw = group_of(graph, "draw");
        auto filled = image_releases(fill, target);
        ASSERT_EQ(filled.size(), 1u);
        // The destination access 0x180 joins the colour read 0x80 and the colour write 0x100. A
        // cleared target needs only 0x100, but loading also reads what the compute pass wrote with
        // access 0x40.
        expect_transition(filled[0], {1, 2, 0x800, 0x400, 0x40, 0x180});
        EXPECT_TRUE(image_acquires(draw, target).empty());
        EXPECT_TRUE(image_releases(draw, target).empty());
    }
    EXPECT_NE(hashes[0], hashes[1]);
}

TEST_F(FrameGraphBarriers, AMultisampledTargetIsResolvedIntoASingleSampleOne) {
    begin("resolve");
    vorn_resource_node *samples = image("samples", kRgba8, true, 1, VORN_IMAGE_RESOURCE_MULTISAMPLED);
    vorn_resource_node *resolved = image("resolved", kRgba8, true);
    // The sample count is set when the node is declared, so it can be checked before compiling.
    // With a count of 1 there would be nothing to resolve and the test would prove nothing.
    ASSERT_GT(samples->image.info.samples, 1u) << "the device offers multisampling";
    // The order of the outputs matters: the multisampled image comes first, so the single-sample
    // image after it can become its resolve target.
    render("draw", {}, {samples, resolved});
    vorn_frame_graph *graph = end();
    ASSERT_EQ(graph->status, 0u);

    vorn_pass_group *draw = group_of(graph, "draw");
    vorn_rendering_info *info = &draw->rendering;
    // Two outputs give one colour attachment, since the resolve target is stored inside the
    // attachment it belongs to.
    ASSERT_EQ(vorn__vector_count(info->color_attachments), 1u);
    EXPECT_EQ(info->color_attachments[0].node, samples);
    EXPECT_EQ(info->color_attachments[0].resolve_layout, 2u);
    EXPECT_EQ(info->color_attachments[0].resolve_view, &resolved->image_view);
    EXPECT_EQ(info->samples, samples->image.info.samples);
    vorn_resource_usage *outputs = vorn__map_values<vorn_resource_usage>(draw->outputs);
    // Outputs keep the order in which they were declared, so index 1 is `resolved`.
    EXPECT_EQ(outputs[1].kind, (u32)VORN_USAGE_RESOLVE_TARGET);
}

TEST_F(FrameGraphBarriers, AResolveTargetBeforeAnyColourAttachmentMakesTheGraphInvalid) {
    begin("resolve first");
    vorn_resource_node *samples = image("samples", kRgba8, true, 1, VORN_IMAGE_RESOURCE_MULTISAMPLED);
    vorn_resource_node *resolved = image("resolved", kRgba8, true);
    // These are the same two images as in the test above with the outputs swapped. When `resolved`
    // is reached, no colour attachment exists yet that it could belong to.
    render("draw", {}, {resolved, samples});
    vorn_frame_graph *graph = end();
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
}

// --- Two queue families ---

// On a device with a compute-only family, a buffer written by a graphics
// group and read by a compute group of a later level moves between the
// families: released after the write, acquired before the read.
class TwoFamilyBarriers : public ::testing::Test {
  protected:
    // The device and context are made once and shared by the tests of this suite, so each test
    // must clean up its builder for the next one.
    static void SetUpTestSuite() {
        device = vorn_test::make_two_family_device();
        context = vorn_test::make_two_family_context(device);
    }
    static void TearDownTestSuite() {
        if (context) vorn_DestroyContext(context);
        if (device) {
            // The messages are read after the context is gone, so that those from its destruction
            // count too, and before the device is, since they are asked for through it.
            EXPECT_EQ(vorn_test::validation_messages(device), "");
            vorn_DestroyDevice(device);
        }
        context = nullptr;
        device = nullptr;
    }
    void SetUp() override { ASSERT_NE(context, nullptr) << "no two-family context"; }
    void TearDown() override { vorn__cleanup_frame_graph_builder(); }

    static vorn_device *device;
    static vorn_context *context;
};
vorn_device *TwoFamilyBarriers::device = nullptr;
vorn_context *TwoFamilyBarriers::context = nullptr;

TEST_F(TwoFamilyBarriers, ABufferMovesFromTheGraphicsFamilyToTheComputeFamily) {
    ASSERT_EQ(vorn_BeginFrameGraph(context, "two families", nullptr), 1);
    vorn_resource_node *data = buffer("data"), *picture = image("picture", kRgba8);
    render("write", {}, {data, picture});
    compute("read", {data}, {buffer("sums", true)});
    // With graphics and compute work in one level the compute pass goes to its own family. The two
    // passes read different resources; had they shared one, the level would run on the graphics
    // queue, as the next test shows.
    render("draw", {picture}, {image("shown", kRgba8, true)});  // puts graphics in the reader's level too
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);

    vorn_pass_group *write = group_of(graph, "write"), *read = group_of(graph, "read");
    ASSERT_EQ(write->assigned_family, 0u);
    ASSERT_EQ(read->assigned_family, vorn_test::kComputeOnlyFamily);
    auto released = buffer_releases(write, data);
    ASSERT_EQ(released.size(), 1u);
    // A change of owner takes two barriers, a release on the old family and an acquire on the new
    // one, and both must name the same pair of families. That is why the same two values are
    // expected again in the acquire.
    EXPECT_EQ(released[0].srcQueueFamilyIndex, 0u);
    EXPECT_EQ(released[0].dstQueueFamilyIndex, vorn_test::kComputeOnlyFamily);
    EXPECT_EQ(released[0].srcStageMask, 0x1000u);
    EXPECT_EQ(released[0].dstStageMask, 0x2000u);  // BOTTOM_OF_PIPE
    // Access on the destination side has no meaning in a release to another family. Making the
    // data visible to the reader is left to the acquire.
    EXPECT_EQ(released[0].dstAccessMask, 0u);
    auto acquired = buffer_acquires(read, data);
    ASSERT_EQ(acquired.size(), 1u);
    EXPECT_EQ(acquired[0].srcQueueFamilyIndex, 0u);
    EXPECT_EQ(acquired[0].dstQueueFamilyIndex, vorn_test::kComputeOnlyFamily);
    EXPECT_EQ(acquired[0].srcStageMask, 0x1u) << "the semaphore orders it after the release";
    EXPECT_EQ(acquired[0].srcAccessMask, 0u);
    EXPECT_EQ(acquired[0].dstStageMask, 0x800u);
    EXPECT_EQ(acquired[0].dstAccessMask, 0x60u);
    EXPECT_EQ(data->uses[0].released, 1u);

    vorn_queue_batch *batch = batch_of(graph, read);
    EXPECT_EQ(batch->queue_family, vorn_test::kComputeOnlyFamily);
    // The mask 0x1800 joins the compute stage 0x800 of the reader with the transfer stage 0x1000
    // of the writer. Masking before the comparison allows further bits to be set.
    EXPECT_EQ(batch->cross_queue_wait_stages & 0x1800u, 0x1800u) << "the reader's and the writer's stages";
}

// Two groups of one level run side by side; if they read one buffer on two
// families, nothing would order the release after the one before the acquire
// by the other, so such a level runs on the graphics queue.
TEST_F(TwoFamilyBarriers, ALevelSharingAResourceAcrossFamiliesRunsOnTheGraphicsQueue) {
    ASSERT_EQ(vorn_BeginFrameGraph(context, "shared read", nullptr), 1);
    vorn_resource_node *data = buffer("data");
    render("write", {}, {data});
    compute("sum", {data}, {buffer("sums", true)});
    render("draw", {data}, {image("shown", kRgba8, true)});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);

    vorn_pass_group *sum = group_of(graph, "sum");
    EXPECT_EQ(sum->assigned_family, 0u);
    EXPECT_EQ(sum->assigned_queue_type_bit, 1u);
    // Equal families, whether both are ignored or both name the same family, mean no change of
    // owner. All three groups are checked on both sides, so a transfer cannot hide in the list of
    // a neighbour.
    for (vorn_pass_group *group : {group_of(graph, "write"), sum, group_of(graph, "draw")})
        for (auto list : {buffer_releases(group, data), buffer_acquires(group, data)})
            for (const VkBufferMemoryBarrier2 &barrier : list)
                EXPECT_EQ(barrier.srcQueueFamilyIndex, barrier.dstQueueFamilyIndex) << "no change of owner";
}

// --- The swapchain ---

// A 160 x 120 window; each test declares a graph in a frame.
class SwapchainBarriers : public vorn_test::WindowContextTest {
  protected:
    SwapchainBarriers() : WindowContextTest(160, 120) {}
    void SetUp() override {
        WindowContextTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the context is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(vorn_BeginFrame(context), 1);
        ASSERT_EQ(vorn_BeginFrameGraph(context, "swapchain", nullptr), 1);
    }
    void TearDown() override {
        // The builder goes before the base class tears down the window and context it was working
        // with.
        vorn__cleanup_frame_graph_builder();
        WindowContextTest::TearDown();
    }
};

TEST_F(SwapchainBarriers, AnUnusedSwapchainIsInvalidButStillWaitedOn) {
    ASSERT_NE(vorn_ImportSwapchainResource(), nullptr);
    render("draw", {}, {image("elsewhere", kRgba8, true)});
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
    ASSERT_GE(vorn__vector_count(graph->waves), 1u);
    // The wait is needed even though no pass draws into the swapchain. The semaphore given to an
    // image acquire must be waited on before it can be signalled again, so the first batch takes
    // it.
    vorn_queue_batch *batch = &graph->waves[0].batches[0];
    ASSERT_EQ(vorn__vector_count(batch->waits), 1u);
    EXPECT_EQ(batch->waits[0].kind, VORN_WAVE_WAIT_IMAGE_AVAILABLE);
    EXPECT_EQ(batch->wait_stage_masks[0], 0x1000u) << "TRANSFER: the family has transfer";
}

TEST_F(SwapchainBarriers, DrawingIntoTheSwapchainPresentsItFromThatWave) {
    vorn_resource_node *swapchain = vorn_ImportSwapchainResource();
    ASSERT_NE(swapchain, nullptr);
    // The pass is written out by hand because the swapchain is connected through a call of its own
    // and not passed as an output node.
    vorn_BeginRenderPass("draw");
    vorn_SetPassTask(no_commands, nullptr);
    vorn_ConnectSwapchainOutput();
    vorn_EndPass();
    vorn_frame_graph *graph = vorn_EndFrameGraph();
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->status, 0u);
    EXPECT_NE(graph->flags & VORN_GRAPH_PRESENTS, 0u);

    vorn_pass_group *draw = group_of(graph, "draw");
    ASSERT_EQ(vorn__vector_count(draw->rendering.color_attachments), 1u);
    EXPECT_EQ(draw->rendering.color_attachments[0].swapchain, 1u);
    auto first = image_acquires(draw, swapchain);
    ASSERT_EQ(first.size(), 1u);
    // The source stage 0x400 is the one at which the batch waits for the image, checked further
    // down. The two must agree: with source stage 0, as for a transient target, the layout change
    // could begin before the image is available.
    expect_transition(first[0], {0, 2, 0x400, 0x400, 0, 0x100});  // from where the acquire is waited on
    auto present = image_releases(draw, swapchain);
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ((u32)present[0].oldLayout, 2u);
    EXPECT_EQ((u32)present[0].newLayout, 1000001002u);  // PRESENT_SRC_KHR
    EXPECT_EQ(present[0].dstStageMask, 0x2000u);
    EXPECT_EQ(present[0].srcQueueFamilyIndex, present[0].dstQueueFamilyIndex);

    vorn_queue_batch *batch = batch_of(graph, draw);
    // The wave is unpacked as in batch_of. Presenting must be tied to the wave that draws, since
    // that wave's batch also signals that rendering is finished.
    ASSERT_EQ(graph->present_wave, (i32)((draw->execution_position >> 16) & 0xFF));
    ASSERT_EQ(vorn__vector_count(batch->waits), 1u);
    EXPECT_EQ(batch->waits[0].kind, VORN_WAVE_WAIT_IMAGE_AVAILABLE);
    EXPECT_EQ(batch->wait_stage_masks[0], 0x400u);
    ASSERT_EQ(vorn__vector_count(batch->signals), 1u);
    EXPECT_EQ(batch->signals[0].kind, VORN_WAVE_SIGNAL_RENDER_FINISHED);
    // This is the destination stage of the present barrier as well, so the signal comes after the
    // change to the present layout.
    EXPECT_EQ(batch->signal_stage_masks[0], 0x2000u);
}

// Graphs of their own arena, sized from too small to enough: a graph that
// compiles cleanly has the swapchain's barrier to the present layout, and
// one whose arena could not hold that barrier is invalid (it was reported
// clean, without the barrier, when the arena ran out just there).
TEST_F(SwapchainBarriers, APresentBarrierTheArenaCannotHoldLeavesTheGraphInvalid) {
    // SetUp has already begun a graph with the normal arena size. It is dropped first, so that
    // each graph below gets an arena of the size under test.
    vorn__cleanup_frame_graph_builder();
    u64 size_before = context->create_info.frame_graph_allocation_size;
    u32 compiled = 0, invalid = 0;
    size_t present_barriers = 0;
    // The capture has to be ended by the matching call after the loop. An ASSERT inside the loop
    // would return early and leave it running, so the results are counted here and checked
    // afterwards.
    testing::internal::CaptureStdout();  // a warning for each graph that does not fit
    // Steps of 16 up to 65536 give at most 3969 sizes, fine enough for the arena to run out at
    // many different points of the compile. The loop ends at the first size that compiles cleanly,
    // which is the smallest that was found to do so.
    for (u64 size = 2048; size <= 64 * 1024 && !compiled; size += 16) {
        context->create_info.frame_graph_allocation_size = size;
        // With very little memory even beginning the graph can fail. Such a size counts neither as
        // compiled nor as invalid.
        if (!vorn_BeginImmediateFrameGraph(context, "present memory", nullptr)) continue;
        vorn_resource_node *swapchain = vorn_ImportSwapchainResource();
        vorn_BeginRenderPass("draw");
        vorn_SetPassTask(no_commands, nullptr);
        vorn_ConnectSwapchainOutput();
        vorn_EndPass();
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        if (graph && graph->status == 0) {
            compiled += 1;
            // The count is taken before the cleanup below, which ends the life of the graph and
            // its nodes.
            present_barriers = image_releases(group_of(graph, "draw"), swapchain).size();
        } else if (graph) {
            invalid += 1;
        }
        vorn__cleanup_frame_graph_builder();
    }
    testing::internal::GetCapturedStdout();
    // The size is put back before any check, so the context is as it was whatever the outcome.
    context->create_info.frame_graph_allocation_size = size_before;
    // The loop condition allows at most one clean graph, so 1 means that some size in the range
    // was enough.
    EXPECT_EQ(compiled, 1u);
    EXPECT_EQ(present_barriers, 1u);
    // At least one graph was begun and then ran short, which shows that the sizes really started
    // below what the graph needs.
    EXPECT_GT(invalid, 0u);
}

}  // namespace
