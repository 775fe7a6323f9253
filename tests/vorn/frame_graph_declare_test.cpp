// Declaring frame graphs on the shared headless context (and, for the
// swapchain, on a context with a window): the records that passes, resources
// and connections leave behind, the refusals of declarations the graph cannot
// honour (each a validation error and status 0x8), and a graph whose own
// arena runs out, which must stay safe to declare into.
#include <gtest/gtest.h>

#include <vorn_vulkan/graph/declare.h>
#include <vorn_vulkan/vorn.h>

#include <string>

#include "support/shared_context_test.h"
#include "support/test_device.h"
#include "support/window_device.h"

namespace {

// Attachment operations as the usage records carry them.
constexpr u32 kLoad = 0, kClear = 1;

using vorn_test::take_validation_error;

// Returns null when the map holds no record under that name. The tests use this both ways: to
// reach a connection's record, and to show that a connection was filed under the other map of the
// pass.
vorn_resource_usage *find_usage(const vorn_graph_map &map, const char *name) {
    return vorn__find_usage(&map, vorn__graph_name_key(name));
}

// The name map stores node pointers, so a lookup yields the address of a slot and the node is one
// dereference further. The size passed has to match the stored pointer type. An unknown name gives
// null.
vorn_resource_node *find_resource(vorn_frame_graph *graph, const char *name) {
    auto *slot = (vorn_resource_node **)vorn__graph_map_find(&graph->resources_by_name, sizeof(vorn_resource_node *),
                                                             vorn__graph_name_key(name));
    return slot ? *slot : nullptr;
}

// Every test declares an immediate graph (an arena of its own) on the shared
// headless context; the builder is cleaned up afterwards.
class Declare : public vorn_test::SharedContextTest {
  protected:
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // here before the context is used. A graph that does not begin stops the test in the same way,
    // and the bodies can rely on a non-null graph.
    void SetUp() override {
        SharedContextTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Declare", nullptr), 1);
        graph = vorn__current_builder()->graph;
        ASSERT_NE(graph, nullptr);
    }
    // Declares an image of 64 by 32 unless told otherwise, with the last two fields of the
    // description left at zero. A refused declaration comes back as null, which the headless test
    // relies on.
    vorn_resource_node *transient_image(const char *name, u32 format, u32 width = 64, u32 height = 32, u8 flags = 0) {
        vorn_image_resource_info info{format, flags, width, height, 0, 0};
        return vorn_AddTransientImageResource(name, &info);
    }

    // The declaring calls take no graph argument and work on the current builder; this pointer is
    // that builder's graph, kept so the tests can inspect its records and status directly.
    vorn_frame_graph *graph = nullptr;
};

TEST_F(Declare, ABegunGraphHasItsRecordsAndTheDeviceSets) {
    EXPECT_EQ(graph->tag, vorn__make_tag(VORN_KIND_FRAME_GRAPH));
    EXPECT_EQ(graph->flags, VORN_GRAPH_IMMEDIATE);
    EXPECT_EQ(graph->status, 0u);
    EXPECT_EQ(graph->present_wave, -1);
    EXPECT_NE(graph->semaphores, nullptr);
    EXPECT_NE(graph->command_list.recorder, nullptr);
    // Compared by address: the immediate graph must not share the context's lists, whereas the
    // graph begun inside a frame, in the swapchain test, uses exactly those.
    EXPECT_NE(graph->release_lists, context->release_lists) << "an immediate graph has release lists of its own";
    // This has to be a fatal check, because the next line reads element 0.
    ASSERT_EQ(vorn__vector_count(graph->descriptor_sets), 1u);
    EXPECT_EQ(graph->descriptor_sets[0], device->global_set);
    EXPECT_EQ(graph->descriptor_layout, device->default_pipeline_layout);
    EXPECT_NE(context->flags & VORN_CONTEXT_GRAPH_BEGUN, 0u);
    EXPECT_EQ(vorn__current_builder()->own_arena, 1u);
}

// Both nodes enter the resource list, so its count is 2, but the name map keeps its first entry.
// The second node is therefore reachable only through the returned pointer, and the graph is
// marked invalid.
TEST_F(Declare, ADuplicateNameIsReportedAndTheFirstNodeKeepsTheName) {
    vorn_buffer_resource_info info{0, 256};
    vorn_resource_node *first = vorn_AddTransientBufferResource("Particles", &info);
    vorn_resource_node *second = vorn_AddTransientBufferResource("Particles", &info);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr) << "the second node still exists";
    EXPECT_TRUE(take_validation_error(
        device, "Error: You have tried to add a resource to the graph with the same name as another resource. All "
                "resources must have unique names - passes and the vorn_GetPass*Resource callbacks look resources up "
                "by name, so duplicate names silently merge resources and corrupt the dependency graph."));
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
    EXPECT_EQ(graph->resources.count, 2u);
    EXPECT_EQ(find_resource(graph, "Particles"), first);
    EXPECT_NE(first->id, second->id);
}

// Usage records are keyed by resource name, so the second connection finds the record of the first
// instead of adding one. The reader count is raised per call, which is why one record stands
// beside a count of 2.
TEST_F(Declare, ReadingTheSameBufferTwiceKeepsOneRecordAndCountsTwoReaders) {
    vorn_buffer_resource_info info{VORN_BUFFER_RESOURCE_VERTEX, 1024};
    vorn_resource_node *vertices = vorn_AddTransientBufferResource("Vertices", &info);
    vorn_pass_node *pass = vorn_BeginRenderPass("Draw");
    vorn_ConnectInput(vertices);
    vorn_ConnectInput(vertices);
    EXPECT_EQ(vorn__graph_map_count(&pass->inputs), 1u);
    EXPECT_EQ(vertices->reader_count, 2u);
    vorn_resource_usage *usage = find_usage(pass->inputs, "Vertices");
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->kind, (u32)VORN_USAGE_VERTEX_BUFFER);
    EXPECT_EQ(usage->stage, 0x4u);
    // With no output connected the key is still just the queue value. The colour writer test shows
    // an output changing it.
    EXPECT_EQ(pass->pass_key, VORN_PASS_QUEUE_GRAPHICS) << "inputs do not enter the pass key";
}

// The load operation depends on declaration order: the first pass to write the image clears it,
// and a pass declared later loads, so that it keeps what was written before. Swapping the two
// passes would swap the expectations.
TEST_F(Declare, TheFirstColourWriterClearsAndALaterOneLoads) {
    vorn_resource_node *colour = transient_image("Colour", 37);
    vorn_SetResourceClearColor(colour, 0.25f, 0.5f, 0.75f, 1.0f);
    vorn_pass_node *first = vorn_BeginRenderPass("First");
    vorn_ConnectOutput(colour);
    vorn_pass_node *second = vorn_BeginRenderPass("Second");
    vorn_ConnectOutput(colour);

    vorn_resource_usage *cleared = find_usage(first->outputs, "Colour");
    vorn_resource_usage *loaded = find_usage(second->outputs, "Colour");
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(cleared->load_op, kClear);
    EXPECT_EQ(cleared->access, 0x100u);
    // Element 2 is the third component given to vorn_SetResourceClearColor. The value 0.75 is
    // exact in binary floating point, so a plain equality check is enough.
    EXPECT_EQ(cleared->clear_value[2], 0.75f);
    EXPECT_EQ(loaded->load_op, kLoad);
    // The loading record carries the clearing record's 0x100 plus one more bit, 0x80. Apart from
    // that and the load operation, the loop below expects the two records to agree.
    EXPECT_EQ(loaded->access, 0x180u);
    for (vorn_resource_usage *usage : {cleared, loaded}) {
        EXPECT_EQ(usage->kind, (u32)VORN_USAGE_COLOR_ATTACHMENT);
        EXPECT_EQ(usage->layout, 2u);
        EXPECT_EQ(usage->aspect, 0x1u);
    }
    // Both passes write the same attachment the same way: equal keys (merged later).
    EXPECT_EQ(first->pass_key, second->pass_key);
    // Without this check the equality above would also hold if both keys were the bare queue
    // value; it shows that the output really entered the key.
    EXPECT_NE(first->pass_key, VORN_PASS_QUEUE_GRAPHICS);
    // The image was declared with flags 0, so the attachment flag comes from connecting it as an
    // output.
    EXPECT_NE(colour->image.info.flags & VORN_IMAGE_COLOR_ATTACHMENT, 0u);
}

// The third pass asks for an output but gets an input record. Write leaves the image written, Read
// leaves it read as well, and Again then attaches it read-only, so its output map has no entry for
// the image.
TEST_F(Declare, ADepthImageWrittenReadAndWrittenAgainIsAttachedReadOnlyAmongTheInputs) {
    vorn_resource_node *depth = transient_image("Depth", VORN_DEVICE_DEPTH_FORMAT);
    ASSERT_NE(depth, nullptr);
    // The declaration says nothing about depth except through its format, so the kind is derived
    // from that.
    EXPECT_EQ(depth->kind, VORN_RESOURCE_DEPTH);
    vorn_pass_node *write = vorn_BeginRenderPass("Write");
    vorn_ConnectOutput(depth);
    vorn_pass_node *read = vorn_BeginRenderPass("Read");
    vorn_ConnectInput(depth);
    vorn_pass_node *again = vorn_BeginRenderPass("Again");
    vorn_ConnectOutput(depth);

    vorn_resource_usage *written = find_usage(write->outputs, "Depth");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->kind, (u32)VORN_USAGE_DEPTH_ATTACHMENT);
    // No clear value was set on this image, so 1.0 is what a depth attachment gets by default.
    EXPECT_EQ(written->clear_value[0], 1.0f);
    ASSERT_NE(find_usage(read->inputs, "Depth"), nullptr);
    EXPECT_EQ(find_usage(again->outputs, "Depth"), nullptr);
    vorn_resource_usage *read_only = find_usage(again->inputs, "Depth");
    ASSERT_NE(read_only, nullptr);
    EXPECT_EQ(read_only->kind, (u32)VORN_USAGE_DEPTH_READ_ONLY);
    EXPECT_EQ(read_only->layout, 4u);
    EXPECT_EQ(read_only->access, 0x200u);
    // One reader is Read and the other is Again, which counts as a reader although it called
    // vorn_ConnectOutput.
    EXPECT_EQ(depth->reader_count, 2u);
    EXPECT_EQ(depth->flags & (VORN_RESOURCE_IMAGE_WRITTEN | VORN_RESOURCE_IMAGE_READ),
              VORN_RESOURCE_IMAGE_WRITTEN | VORN_RESOURCE_IMAGE_READ);
}

TEST_F(Declare, AnImportedBufferTakesItsKindFromItsUsage) {
    // The first two rows set two usage bits at once to fix the precedence: index wins over vertex,
    // and indirect wins over vertex. The third row has the vertex bit alone and gives a different
    // kind, 0x6, so the first two results cannot come from that bit.
    struct Row {
        u32 usage;
        u32 kind;
    } rows[] = {
        {0x40u | 0x80u, 0xAu},   // index and vertex: an index buffer
        {0x100u | 0x80u, 0x12u},  // indirect and vertex: an indirect buffer
        {0x80u, 0x6u},
        {0x20u, 0x2u},
    };
    u32 row_index = 0;
    for (const Row &row : rows) {
        vorn_buffer_info info{};
        // The two low bits are added to each row and must not influence the kind. The first row,
        // for example, creates its buffer with 0x40 | 0x80 | 0x3 = 0xC3 and still expects 0xA.
        info.buffer_usage = row.usage | 0x3u;
        info.memory_properties = 1;
        vorn_buffer *buffer = vorn_CreateBuffer(device, 256, &info);
        ASSERT_NE(buffer, nullptr);
        // The imports share one graph, where a repeated name is an error, so the rows become
        // "Imported 0" to "Imported 3".
        std::string name = "Imported " + std::to_string(row_index++);
        vorn_resource_node *node = vorn_ImportBufferResource(name.c_str(), buffer, nullptr);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, row.kind) << name;
        EXPECT_EQ(node->flags, VORN_RESOURCE_IMPORTED | VORN_RESOURCE_ESSENTIAL);
        EXPECT_EQ(node->buffer, buffer);
        // The node takes the size recorded in the buffer, which need not be assumed equal to the
        // 256 bytes requested.
        EXPECT_EQ(node->buffer_size, buffer->size);
        EXPECT_TRUE(vorn_ResourceHasBuffer(node));
        // The test created the buffer and frees it itself. The graph is not ended or run here, so
        // no pass uses the buffer after this.
        vorn_FreeBufferNow(buffer);
    }
}

TEST_F(Declare, ATransferPassDropsTheCurrentRenderPassAndRefusesToWriteImages) {
    vorn_resource_node *colour = transient_image("Colour", 37);
    vorn_pass_node *render = vorn_BeginRenderPass("Render");
    vorn_ConnectOutput(colour);
    vorn_pass_node *transfer = vorn_BeginTransferPass("Copy");
    ASSERT_NE(transfer, nullptr);
    // No vorn_EndPass came between the two: beginning a pass replaces the current one, and later
    // connections go to the transfer pass.
    EXPECT_EQ(vorn__current_builder()->current_pass, transfer);
    EXPECT_EQ(vorn__graph_map_count(&render->outputs), 1u) << "the render pass keeps its connections";
    EXPECT_EQ(transfer->queue_type_bit, VORN_PASS_QUEUE_TRANSFER);
    EXPECT_EQ(transfer->queue_type, VORN_PASS_TYPE_TRANSFER);
    EXPECT_EQ(transfer->stage_mask, 0x1000u);
    EXPECT_EQ(transfer->pass_key, 4u);
    EXPECT_EQ(transfer->bind_point, -1);

    vorn_ConnectInput(colour);
    EXPECT_EQ(find_usage(transfer->inputs, "Colour")->kind, (u32)VORN_USAGE_TRANSFER_SOURCE);
    // Checked before the refused output, so the invalid status below can only come from that call
    // and not from reading the image.
    EXPECT_EQ(graph->status, 0u);
    vorn_ConnectOutput(colour);
    EXPECT_TRUE(take_validation_error(device, "Error: You have tried to connect an image as an output of a transfer"));
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
    // A refused connection leaves no record behind.
    EXPECT_EQ(vorn__graph_map_count(&transfer->outputs), 0u);

    vorn_EndPass();
    EXPECT_EQ(vorn__current_builder()->current_pass, nullptr);
    vorn_ConnectInput(colour);  // no current pass: nothing happens
    // The single reader is the transfer pass's input. The render pass output, the refused output
    // and the call made without a current pass add nothing.
    EXPECT_EQ(colour->reader_count, 1u);
}

TEST_F(Declare, TransientImagesResolveTheirDescription) {
    vorn_resource_node *mips = transient_image("Mips", 37, 16, 8);
    ASSERT_NE(mips, nullptr);
    // The zeros in the description resolve to single counts, not to a full mip chain, which for 16
    // by 8 would be 5 levels.
    EXPECT_EQ(mips->image.info.mip_levels, 1u);
    EXPECT_EQ(mips->image.info.layers, 1u);
    EXPECT_EQ(mips->image.info.samples, 1u);
    // The node points into itself, so it has to stay at its address: a moved or copied node would
    // still refer to the layout of the old one.
    EXPECT_EQ(mips->layout_location, &mips->image.layout);

    vorn_resource_node *depth = transient_image("Depth", VORN_DEVICE_DEPTH_FORMAT);
    // The constant only asks for a depth format; the node ends up with the one the device chose.
    EXPECT_EQ(depth->image.info.format, device->depth_format);
    // Only the one bit is tested, because a device's depth format may bring a further aspect such
    // as stencil.
    EXPECT_NE(depth->image.info.aspect & 0x2u, 0u);

    vorn_resource_node *copied = transient_image("Copied", 37, 16, 8, VORN_IMAGE_RESOURCE_TRANSFER_SRC |
                                                                       VORN_IMAGE_RESOURCE_TRANSFER_DST);
    // An exact comparison: each transfer request maps to its image flag, and declaring the image
    // adds no other flag.
    EXPECT_EQ(copied->image.info.flags, VORN_IMAGE_TRANSFER_SRC | VORN_IMAGE_TRANSFER_DST);

    // A multisampled image has the device's sample count and marks its writer.
    vorn_resource_node *msaa = transient_image("Multisampled", 37, 16, 8, VORN_IMAGE_RESOURCE_MULTISAMPLED);
    EXPECT_EQ(msaa->image.info.samples, device->platform->get_max_sample_count(device));
    vorn_pass_node *pass = vorn_BeginRenderPass("Draw");
    vorn_ConnectOutput(msaa);
    // The sample count depends on the device. Where the maximum is 1 the image is an ordinary one,
    // and the pass must stay unmarked.
    EXPECT_EQ(pass->flags & VORN_PASS_MULTISAMPLED, msaa->image.info.samples > 1 ? VORN_PASS_MULTISAMPLED : 0u);
    EXPECT_EQ(graph->status, 0u);
}

TEST_F(Declare, AHeadlessGraphRefusesUnsizedImagesAndTheSwapchain) {
    // The refusals depend on this: with a swapchain, an image of size 0 by 0 takes the swapchain's
    // extent instead, as the last test shows.
    ASSERT_EQ(context->swapchain, nullptr);
    EXPECT_EQ(transient_image("Unsized", 37, 0, 0), nullptr);
    EXPECT_TRUE(
        take_validation_error(device, "Error: You have tried to add a transient image with a width or height of 0"));
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
    EXPECT_EQ(vorn_ImportSwapchainResource(), nullptr);
    EXPECT_TRUE(take_validation_error(device, "Error: You have tried to import the swapchain"));
    // Neither refused declaration leaves a node in the graph.
    EXPECT_EQ(graph->resources.count, 0u);
    vorn_BeginRenderPass("Draw");
    vorn_ConnectSwapchainOutput();  // no swapchain node: nothing to connect
    EXPECT_EQ(vorn__graph_map_count(&vorn__current_builder()->current_pass->outputs), 0u);
}

// Versions keep successive writers apart. The first call only marks the declared node as written
// and returns it alone; the second appends a node with version 1 and an id of its own, tied to the
// first through root_id and first_version.
TEST_F(Declare, ASecondWriterMakesANewVersion) {
    vorn_resource_node *colour = transient_image("Colour", 37);
    vorn_vector<vorn_resource_node *> versions = vorn__add_resource_version(colour);
    ASSERT_EQ(vorn__vector_count(versions), 1u) << "the first writer uses the declared node";
    EXPECT_NE(colour->flags & VORN_RESOURCE_WRITTEN, 0u);
    versions = vorn__add_resource_version(colour);
    ASSERT_EQ(vorn__vector_count(versions), 2u);
    vorn_resource_node *later = versions[1];
    EXPECT_EQ(later->version, 1u);
    EXPECT_EQ(later->root_id, colour->id);
    EXPECT_NE(later->id, colour->id);
    EXPECT_EQ(later->first_version, colour);
    // The comparison is exact: a later version starts out written, since it is made for a writer.
    EXPECT_EQ(later->flags, VORN_RESOURCE_LATER_VERSION | VORN_RESOURCE_WRITTEN);
    // The later version repeats the declared description; 64 is the default width of
    // transient_image.
    EXPECT_EQ(later->image.info.width, 64u);
    EXPECT_EQ(graph->resources.count, 2u);
    EXPECT_EQ(find_resource(graph, "Colour"), colour) << "names find the first version";
}

// Layers as the layer calls leave them: a GPU instance layer with a device
// buffer per frame in flight, and an instance layer with a pending draw.
TEST_F(Declare, LayerResourcesFollowTheLayersBuffers) {
    vorn_buffer_info info{};
    info.buffer_usage = 0x23u;
    info.memory_properties = 1;
    vorn_layer gpu{};
    gpu.tag = vorn__make_tag(VORN_KIND_LAYER);
    gpu.context = context;
    gpu.flags = VORN_LAYER_GPU_INSTANCES;
    gpu.buffer_index = 1;
    gpu.previous_buffer_index = 0;
    for (u32 i = 0; i < 2; ++i) {
        gpu.buffers[i].device_buffer = vorn_CreateBuffer(device, 256, &info);
        ASSERT_NE(gpu.buffers[i].device_buffer, nullptr);
        // Slot 0 gets index 40 and slot 1 gets 41, so the bindless checks below tell which slot a
        // node was resolved from.
        gpu.buffers[i].bindless_index = 40 + i;
    }
    // The last argument picks the slot: 0 follows buffer_index and 1 follows
    // previous_buffer_index. Here that means slot 1 with index 41 for the current node, and slot 0
    // with index 40 for the previous one.
    vorn_resource_node *current = vorn_AddTransientLayerResource("Sprites", &gpu, 0);
    vorn_resource_node *previous = vorn_AddTransientLayerResource("Sprites before", &gpu, 1);
    ASSERT_NE(current, nullptr);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(current->buffer, gpu.buffers[1].device_buffer);
    EXPECT_EQ(current->bindless[0], 41);
    EXPECT_EQ(previous->buffer, gpu.buffers[0].device_buffer);
    EXPECT_EQ(previous->bindless[0], 40);
    EXPECT_EQ(current->user_data, &gpu);
    // The layer remembers a single node, the one added last, even when that is the node for the
    // previous buffer.
    EXPECT_EQ(gpu.resource_node, previous);
    // Before each execution the callbacks follow the layer's buffer swap.
    gpu.buffer_index = 0;
    gpu.previous_buffer_index = 1;
    // The callback both returns the buffer and rewrites the node's bindless index, so it has to
    // run before the index is read. After the swap the current node moves from slot 1 to slot 0.
    EXPECT_EQ(current->buffer_callback(context, current), gpu.buffers[0].device_buffer);
    EXPECT_EQ(current->bindless[0], 40);
    EXPECT_EQ(previous->buffer_callback(context, previous), gpu.buffers[1].device_buffer);
    EXPECT_EQ(previous->bindless[0], 41);
    for (vorn_layer_buffer &buffer : gpu.buffers) vorn_FreeBufferNow(buffer.device_buffer);

    vorn_layer instances{};
    instances.tag = vorn__make_tag(VORN_KIND_LAYER);
    instances.context = context;
    instances.instance_size = 16;
    instances.buffer_index = context->current_fif;
    instances.buffers[context->current_fif].instance_count = 3;
    vorn_resource_node *staged = vorn_AddTransientLayerResource("Ribbons", &instances, 0);
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(staged->kind, VORN_RESOURCE_BUFFER | VORN_RESOURCE_VERTEX_BUFFER);
    EXPECT_EQ(staged->flags, VORN_RESOURCE_TRANSIENT);
    // 3 instances of 16 bytes each.
    EXPECT_EQ(staged->buffer_size, 48u);
    // Two more instances drawn before the graph runs: the callback closes the
    // draw and asks for a transient of everything written.
    instances.buffers[context->current_fif].instance_count = 5;
    // The open draw starts after the 3 instances already counted and covers 2, which matches the
    // new total of 5.
    instances.pending_draw.first_instance = 3;
    instances.pending_draw.instance_count = 2;
    instances.draw_open = 1;
    // This layer has no device buffer, so the callback returns null and reports the need through
    // buffer_size: 5 instances of 16 bytes make 80. The closed draw moves into the frame's draw
    // list, and the upload is marked pending.
    EXPECT_EQ(staged->buffer_callback(context, staged), nullptr);
    EXPECT_EQ(staged->buffer_size, 80u);
    EXPECT_EQ(instances.upload_pending[context->current_fif], 1u);
    EXPECT_EQ(instances.draw_open, 0u);
    ASSERT_EQ(vorn__vector_count(instances.draws[context->current_fif]), 1u);
    EXPECT_EQ(instances.draws[context->current_fif][0].instance_count, 2u);
    // Draw lists live in the device allocator.
    vorn__vector_release(device->allocator, &instances.draws[context->current_fif]);
}

// A graph of its own that outgrows its one block: one warning for the graph,
// status 0x8, and every later declaration returns null or does nothing.
TEST(DeclareMemory, AnExhaustedArenaOfItsOwnMakesTheGraphInvalidOnce) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_context_create_info info = vorn_CreateContextInfo();
    // 8 shifted left by 10 is 8192 bytes, the figure expected in the warning below.
    info.frame_graph_allocation_size = 8u << 10;
    vorn_context *context = vorn_CreateHeadlessContext(device, &info);
    ASSERT_NE(context, nullptr);

    // The capture spans the whole life of the graph, from begin to end, so a warning repeated by a
    // late declaration would be caught too.
    testing::internal::CaptureStdout();
    ASSERT_EQ(vorn_BeginImmediateFrameGraph(context, "Small", nullptr), 1);
    vorn_frame_graph *graph = vorn__current_builder()->graph;
    vorn_buffer_resource_info buffer{0, 64};
    // The strings live until the end of the test, so the name pointers handed to the graph stay
    // valid while it is used.
    std::string names[64];
    u32 added = 0;
    for (u32 i = 0; i < 64; ++i) {
        names[i] = "Buffer " + std::to_string(i);
        vorn_pass_node *pass = vorn_BeginComputePass(names[i].c_str());
        vorn_resource_node *node = vorn_AddTransientBufferResource(names[i].c_str(), &buffer);
        // Called before the null check on purpose of coverage: in the round where memory runs out,
        // the node or the pass is null and the call still has to be harmless.
        vorn_ConnectOutput(node);
        if (!pass || !node) break;
        ++added;
    }
    ASSERT_LT(added, 64u) << "the block should run out";
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
    // Everything after is refused without touching the arena.
    EXPECT_EQ(vorn_BeginRenderPass("Late"), nullptr);
    EXPECT_EQ(vorn_AddTransientBufferResource("Late", &buffer), nullptr);
    vorn_image_resource_info image{37, 0, 4, 4, 0, 0};
    EXPECT_EQ(vorn_AddTransientImageResource("Late image", &image), nullptr);
    vorn_SetPassTask(nullptr, nullptr);
    vorn_descriptor_set *sets[12] = {};
    vorn_SetFrameGraphDescriptorSets(nullptr, sets, 12);
    // The 12 sets are not taken over; the one left is the device's global set from the beginning
    // of the graph.
    EXPECT_EQ(vorn__vector_count(graph->descriptor_sets), 1u);
    // Ending an invalid graph still returns it, so its status and flags can be read below.
    EXPECT_EQ(vorn_EndFrameGraph(), graph);
    std::string out = testing::internal::GetCapturedStdout();
    const char *line = "The frame graph \"Small\" does not fit in its memory of 8192 bytes";
    size_t first = out.find(line);
    EXPECT_NE(first, std::string::npos) << out;
    // The search resumes one character after the first match, so it finds only a second warning.
    // If the first search failed, first + 1 wraps round to 0 and this check passes, leaving the
    // failure to the check above.
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << "one warning per graph";
    EXPECT_EQ(graph->status, VORN_GRAPH_INVALID);
    EXPECT_EQ(graph->flags & VORN_GRAPH_CACHED, 0u);

    vorn__cleanup_frame_graph_builder();
    EXPECT_EQ(context->flags & VORN_CONTEXT_GRAPH_BEGUN, 0u);
    vorn_DestroyContext(context);
    // Running out of memory is reported as a warning on standard output and must leave no
    // validation message on the device.
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

// The swapchain image of a frame, on a context with a window (ending the
// frame and destroying the context also clean up the builder).
using DeclareSwapchain = vorn_test::WindowContextTest;

TEST_F(DeclareSwapchain, TheSwapchainIsImportedForTheFrameAndSizesUnsizedImages) {
    ASSERT_EQ(vorn_BeginFrame(context), 1);
    ASSERT_EQ(vorn_BeginFrameGraph(context, "Frame", nullptr), 1);
    vorn_frame_graph_builder *builder = vorn__current_builder();
    // Unlike an immediate graph, which has an arena of its own, this one allocates from the
    // context's arena for the current frame in flight.
    EXPECT_EQ(builder->arena, &context->frame_arenas[context->current_fif]);
    EXPECT_EQ(builder->graph->release_lists, context->release_lists);

    vorn_resource_node *swapchain = vorn_ImportSwapchainResource();
    ASSERT_NE(swapchain, nullptr);
    vorn_swapchain *record = context->swapchain;
    EXPECT_EQ(swapchain->kind, VORN_RESOURCE_SWAPCHAIN);
    EXPECT_EQ(swapchain->flags, VORN_RESOURCE_IMPORTED | VORN_RESOURCE_ESSENTIAL);
    EXPECT_EQ(swapchain->image_view, record->views[record->image_index]);
    // The callback looks the view up through the swapchain's current image index, which has not
    // changed since the import, so both give the same view.
    EXPECT_EQ(swapchain->image_callback(context, swapchain), record->views[record->image_index]);
    EXPECT_EQ(swapchain->last_stage, 1u);
    EXPECT_EQ(swapchain->image.info.width, record->extent[0]);
    vorn_frame_graph *graph = builder->graph;
    EXPECT_EQ(graph->swapchain_node, swapchain);
    EXPECT_NE(graph->flags & VORN_GRAPH_SWAPCHAIN_IMPORTED, 0u);
    // The graph points at the context's own timeline for this frame in flight and does not hold a
    // copy.
    EXPECT_EQ(graph->wait_timeline, &context->frame_timelines[context->current_fif]);

    // The transient_image helper belongs to the other fixture, so a lambda called on the spot
    // builds the same description with width and height 0.
    vorn_resource_node *unsized = [] {
        vorn_image_resource_info info{37, 0, 0, 0, 0, 0};
        return vorn_AddTransientImageResource("Scene", &info);
    }();
    ASSERT_NE(unsized, nullptr);
    EXPECT_EQ(unsized->image.info.width, record->extent[0]);
    EXPECT_EQ(unsized->image.info.height, record->extent[1]);

    vorn_pass_node *pass = vorn_BeginRenderPass("Interface");
    vorn_ConnectSwapchainOutput();
    // The test did not choose the name of the swapchain node, so the lookup uses the one stored in
    // it.
    vorn_resource_usage *usage = find_usage(pass->outputs, swapchain->name);
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->kind, (u32)VORN_USAGE_COLOR_ATTACHMENT);
    EXPECT_EQ(usage->load_op, kClear);
    // An ordinary image gets this flag when it is connected as an output, as the depth test shows.
    EXPECT_EQ(swapchain->flags & VORN_RESOURCE_IMAGE_WRITTEN, 0u) << "the swapchain output changes no flags";
    EXPECT_EQ(graph->status, 0u);

    // The cache key of a windowed context carries the swapchain's size and format.
    vorn_frame_graph_cache_key key;
    vorn_InitialiseCacheKey(&key, context, nullptr, 0, "Frame");
    EXPECT_EQ(key.width, record->extent[0]);
    EXPECT_EQ(key.format, record->surface_format);

    // The graph is dropped without being ended, and the frame begun at the top is then closed.
    vorn__cleanup_frame_graph_builder();
    vorn_EndFrame(context, nullptr);
}

}  // namespace
