// The pass context of a declared and compiled frame graph, with the current
// pass set by hand as execution sets it before each callback: lookups by name
// (inputs and outputs kept apart, later versions answered with the first),
// the plain accessors, and bindless indices of the graph's resources (taken
// once per node and binding, the descriptor type by binding, nothing written
// when the binding is full). Runs on lavapipe with validation on; the program
// fails at exit when any validation message was kept.
#include "support/graph_passes.h"
#include "support/shared_context_test.h"
#include "support/test_device.h"

#include <vorn_vulkan/backend/platform_table.h>
#include <vorn_vulkan/graph/declare.h>
#include <vorn_vulkan/graph/pass_context.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr u32 NONE = VORN_NO_BINDLESS_INDEX;
constexpr u32 RGBA8 = 37;  // VK_FORMAT_R8G8B8A8_UNORM

using vorn_test::compute;

// A real image for a node to stand for, as placement would give it: 8 x 8,
// three mips, usable as a sampled and a storage image.
vorn_handle storage_image(vorn_device *device) {
    vorn_image_info info = vorn_CreateImageInfo(8, 8);
    info.mip_levels = 3;
    info.flags = VORN_IMAGE_DEVICE_LOCAL | VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE;
    return vorn_CreateImage(device, &info);
}

bool group_has_pass(const vorn_pass_group *group, const vorn_pass_node *pass) {
    for (u32 i = 0; i < vorn__vector_count(group->passes); ++i)
        if (group->passes[i] == pass) return true;
    return false;
}

vorn_image *image_of(vorn_handle handle) { return (vorn_image *)vorn_GetByHandle(&handle); }

// The graph of these tests:
//   simulate: settings (imported)     -> particles
//   append:                           -> particles (a second writer)
//   shade:    particles               -> hdr (image), result (essential)
struct Declared {
    vorn_frame_graph *graph = nullptr;
    vorn_pass_node *simulate = nullptr, *append = nullptr, *shade = nullptr;
    vorn_resource_node *settings = nullptr, *particles = nullptr, *hdr = nullptr, *result = nullptr;
};

Declared declare(vorn_context *context, vorn_buffer *settings_buffer, u32 *user_data) {
    Declared d;
    if (!vorn_BeginFrameGraph(context, "pass context", nullptr)) return d;
    vorn_buffer_resource_info buffer_info = {0, 1024};
    vorn_image_resource_info image_info = {RGBA8, 0, 8, 8, 3, 1};
    d.settings = vorn_ImportBufferResource("settings", settings_buffer, nullptr);
    d.particles = vorn_AddTransientBufferResource("particles", &buffer_info);
    d.hdr = vorn_AddTransientImageResource("hdr", &image_info);
    d.result = vorn_AddTransientBufferResource("result", &buffer_info);
    vorn_FlagResourceAsEssential(d.result);
    vorn_SetResourceUserData(d.hdr, user_data);
    d.simulate = compute("simulate", {d.settings}, {d.particles});
    d.append = compute("append", {}, {d.particles});
    d.shade = compute("shade", {d.particles}, {d.hdr, d.result});
    d.graph = vorn_EndFrameGraph();
    return d;
}

// The command list as execution sets it before `pass`'s callback.
vorn_command_list *in_pass(vorn_frame_graph *graph, vorn_pass_node *pass) {
    graph->command_list.graph = graph;
    graph->command_list.current_pass = pass;
    return &graph->command_list;
}

vorn_vector<vorn_bindless_release> &release_list(vorn_frame_graph *graph) {
    return graph->release_lists[graph->command_list.context->current_fif & 1].bindless;
}

// Gives every queued index back, as the frame cycle would, and empties the lists.
void give_back_indices(vorn_frame_graph *graph) {
    vorn_context *context = graph->command_list.context;
    for (u32 fif = 0; fif < VORN_FRAMES_IN_FLIGHT; ++fif) {
        vorn_vector<vorn_bindless_release> &list = graph->release_lists[fif].bindless;
        for (u32 i = 0; i < vorn__vector_count(list); ++i)
            vorn__release_bindless_index(list[i].layout, list[i].binding, list[i].index);
        vorn__vector_release(context->allocator, &list);
    }
}

// The node stands for a real image and its view, as placement would set it.
void stand_for(vorn_resource_node *node, vorn_image *image) {
    node->image = *image;
    node->image_view = image->default_view;
}

// Destroys the per-mip views a node made.
void retire_mip_views(vorn_device *device, vorn_resource_node *node) {
    if (node->mip_views) device->platform->cleanup_image_view_array(node->mip_views);
    node->mip_views = nullptr;
}

class PassContext : public vorn_test::SharedContextTest {
  protected:
    void SetUp() override {
        SharedContextTest::SetUp();
        if (HasFatalFailure()) return;
        vorn_buffer_info info;
        settings = vorn_CreateBuffer(device, 256, vorn_CreateBufferInfo(&info, 4, 1));
        ASSERT_NE(settings, nullptr);
        d = declare(context, settings, &user_data);
        ASSERT_NE(d.graph, nullptr);
        ASSERT_EQ(d.graph->status, 0u);
    }
    void TearDown() override {
        if (d.graph) give_back_indices(d.graph);
        vorn__cleanup_frame_graph_builder();
        if (settings) vorn_FreeBufferNow(settings);
        SharedContextTest::TearDown();
    }
    vorn_buffer *settings = nullptr;
    u32 user_data = 7;
    Declared d;
};

vorn_resource_usage *output_usage(const vorn_graph_map *outputs, const char *name) {
    return vorn__find_usage(outputs, vorn__graph_name_key(name));
}

// Each pass finds exactly what it connected, inputs and outputs apart. The
// second writer writes a later version (compilation binds its group to it);
// with the pass's own record bound the same way, the lookup still answers
// with the declared node, which holds the buffer.
TEST_F(PassContext, LookupsFindConnectedResourcesAsTheirFirstVersion) {
    vorn_pass_group *group = nullptr;
    for (u32 i = 0; i < vorn__graph_map_count(&d.graph->pass_groups); ++i)
        if (group_has_pass(vorn__map_values<vorn_pass_group>(d.graph->pass_groups) + i, d.append))
            group = vorn__map_values<vorn_pass_group>(d.graph->pass_groups) + i;
    ASSERT_NE(group, nullptr);
    vorn_resource_usage *written = output_usage(&group->outputs, "particles");
    ASSERT_NE(written, nullptr);
    ASSERT_NE(written->node, d.particles) << "the second writer should write a later version";
    EXPECT_EQ(written->node->first_version, d.particles);
    output_usage(&d.append->outputs, "particles")->node = written->node;

    struct Case {
        vorn_pass_node *pass;
        const char *name;
        vorn_resource_node *input, *output;
    } cases[] = {
        {d.simulate, "settings", d.settings, nullptr},
        {d.simulate, "particles", nullptr, d.particles},
        {d.simulate, "result", nullptr, nullptr},
        {d.append, "particles", nullptr, d.particles},
        {d.append, "settings", nullptr, nullptr},
        {d.shade, "particles", d.particles, nullptr},
        {d.shade, "hdr", nullptr, d.hdr},
        {d.shade, "result", nullptr, d.result},
        {d.shade, "missing", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        vorn_command_list *list = in_pass(d.graph, c.pass);
        std::string where = std::string(c.pass->name) + " / " + c.name;
        EXPECT_EQ(vorn_GetPassInputResource(list, c.name), c.input) << where;
        EXPECT_EQ(vorn_GetPassOutputResource(list, c.name), c.output) << where;
        EXPECT_EQ(vorn_GetPassInputBuffer(list, c.name), c.input ? c.input->buffer : nullptr) << where;
        EXPECT_EQ(vorn_GetPassOutputBuffer(list, c.name), c.output ? c.output->buffer : nullptr) << where;
    }
    EXPECT_EQ(vorn_GetPassInputBuffer(in_pass(d.graph, d.simulate), "settings"), settings);
    EXPECT_EQ(vorn_GetPassInputResource(in_pass(d.graph, nullptr), "settings"), nullptr) << "no current pass";
    EXPECT_EQ(vorn_GetPassInputResource(in_pass(d.graph, d.simulate), nullptr), nullptr);

    EXPECT_EQ(vorn_GetContext(&d.graph->command_list), context);
    EXPECT_EQ(vorn_GetResourceBuffer(d.settings), settings);
    d.hdr->buffer = settings;  // an image node never answers with a buffer
    EXPECT_EQ(vorn_GetResourceBuffer(d.hdr), nullptr);
    d.hdr->buffer = nullptr;
    EXPECT_EQ(vorn_GetResourceWidth(d.hdr), 8u);
    EXPECT_EQ(vorn_GetResourceHeight(d.hdr), 8u);
    EXPECT_EQ(vorn_GetResourceMipLevels(d.hdr), 3u);
    EXPECT_EQ(vorn_GetResourceUserData(d.hdr), &user_data);
}

// Indices are taken once per node and binding in an execution: a second
// request answers the same index and queues (and writes) nothing more. The
// descriptor type follows the binding; a wrong type would leave a validation
// message, which fails the test.
TEST_F(PassContext, IndicesAreTakenOncePerNodeAndBinding) {
    vorn_handle handle = storage_image(device);
    ASSERT_NE(image_of(handle), nullptr);
    stand_for(d.hdr, image_of(handle));
    for (i32 slot : d.hdr->bindless) ASSERT_EQ(slot, -1);
    ASSERT_EQ(d.settings->bindless[0], -1);
    vorn_command_list *list = in_pass(d.graph, d.shade);
    u32 queued = vorn__vector_count(release_list(d.graph));

    u32 buffer = vorn_GetTransientBufferBindlessIndex(list, d.settings);
    ASSERT_NE(buffer, NONE);
    EXPECT_EQ(vorn_GetTransientBufferBindlessIndex(list, d.settings), buffer);
    u32 storage = vorn_GetTransientImageBindlessIndex(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES);
    ASSERT_NE(storage, NONE);
    EXPECT_EQ(vorn_GetTransientImageBindlessIndex(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES), storage);
    u32 sampled = vorn_GetTransientImageBindlessIndex(list, d.hdr, VORN_GLOBAL_SAMPLED_IMAGES);
    ASSERT_NE(sampled, NONE);
    EXPECT_EQ(vorn_GetTransientImageBindlessIndex(list, d.hdr, VORN_GLOBAL_SAMPLED_IMAGES), sampled);
    EXPECT_EQ(d.hdr->bindless[VORN_GLOBAL_STORAGE_IMAGES], (i32)storage);
    EXPECT_EQ(d.hdr->bindless[VORN_GLOBAL_SAMPLED_IMAGES], (i32)sampled);

    vorn_vector<u32> mips = vorn_GetTransientMipBindlessIndexes(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES);
    ASSERT_EQ(vorn__vector_count(mips), 3u);
    ASSERT_NE(d.hdr->mip_views, nullptr);
    EXPECT_EQ(d.hdr->mip_views->mip_count, 3u);
    EXPECT_EQ(vorn_GetTransientMipBindlessIndexes(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES), mips);
    std::set<u32> storage_indices = {storage, mips[0], mips[1], mips[2]};
    EXPECT_EQ(storage_indices.size(), 4u) << "every mip has an index of its own";

    // One entry per index taken: the buffer, the two image bindings, three mips.
    vorn_vector<vorn_bindless_release> list_now = release_list(d.graph);
    ASSERT_EQ(vorn__vector_count(list_now), queued + 6);
    std::multiset<std::pair<u32, u32>> entries, expected = {
        {VORN_GLOBAL_STORAGE_BUFFERS, buffer}, {VORN_GLOBAL_STORAGE_IMAGES, storage},
        {VORN_GLOBAL_SAMPLED_IMAGES, sampled}, {VORN_GLOBAL_STORAGE_IMAGES, mips[0]},
        {VORN_GLOBAL_STORAGE_IMAGES, mips[1]}, {VORN_GLOBAL_STORAGE_IMAGES, mips[2]}};
    for (u32 i = queued; i < vorn__vector_count(list_now); ++i) {
        EXPECT_EQ(list_now[i].layout, device->global_layout);
        entries.insert({list_now[i].binding, list_now[i].index});
    }
    EXPECT_EQ(entries, expected);

    retire_mip_views(device, d.hdr);
    vorn_FreeImageNow(handle);
}

// On a device whose storage bindings hold three indices each: with the
// bindings full, every call answers "none", queues nothing and leaves the
// node as it was. A mip request that runs out part-way keeps what it took
// and, once indices are free again, completes the array.
TEST(PassContextFullBindings, AFullBindingGivesNoIndexAndWritesNothing) {
    vorn_device_builder *builder = vorn_test::begin_device(vorn_test::kDeviceFlags);
    ASSERT_NE(builder, nullptr);
    vorn_DeviceBuilderLogPath(builder, nullptr);
    builder->storage_buffer_count = 3;
    builder->storage_image_count = 3;
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    ASSERT_NE(device, nullptr);
    vorn_context_create_info context_info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateHeadlessContext(device, &context_info);
    ASSERT_NE(context, nullptr);
    vorn_buffer_info info;
    vorn_buffer *settings = vorn_CreateBuffer(device, 256, vorn_CreateBufferInfo(&info, 4, 1));
    vorn_handle handle = storage_image(device);
    ASSERT_TRUE(settings && image_of(handle));
    u32 user_data = 0;
    Declared d = declare(context, settings, &user_data);
    ASSERT_NE(d.graph, nullptr);
    stand_for(d.hdr, image_of(handle));
    vorn_command_list *list = in_pass(d.graph, d.shade);

    std::vector<u32> held_buffers, held_images;
    for (u32 i = 0; i < 3; ++i) {
        held_buffers.push_back(vorn__acquire_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS));
        held_images.push_back(vorn__acquire_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_IMAGES));
    }
    EXPECT_EQ(vorn_GetTransientBufferBindlessIndex(list, d.settings), NONE);
    EXPECT_EQ(vorn_GetTransientImageBindlessIndex(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES), NONE);
    EXPECT_EQ(vorn_GetTransientMipBindlessIndexes(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES), nullptr);
    EXPECT_EQ(vorn__vector_count(release_list(d.graph)), 0u);
    EXPECT_EQ(d.settings->bindless[0], -1);
    EXPECT_EQ(d.hdr->bindless[VORN_GLOBAL_STORAGE_IMAGES], -1);
    EXPECT_EQ(vorn__vector_count(d.hdr->mip_bindless[VORN_GLOBAL_STORAGE_IMAGES]), 0u);

    // One index free: the three-mip request takes it and stops.
    vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_IMAGES, held_images.back());
    held_images.pop_back();
    EXPECT_EQ(vorn_GetTransientMipBindlessIndexes(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES), nullptr);
    EXPECT_EQ(vorn__vector_count(d.hdr->mip_bindless[VORN_GLOBAL_STORAGE_IMAGES]), 1u);
    EXPECT_EQ(vorn__vector_count(release_list(d.graph)), 1u);
    for (u32 index : held_images)
        vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_IMAGES, index);
    vorn_vector<u32> mips = vorn_GetTransientMipBindlessIndexes(list, d.hdr, VORN_GLOBAL_STORAGE_IMAGES);
    EXPECT_EQ(vorn__vector_count(mips), 3u);
    EXPECT_EQ(vorn__vector_count(release_list(d.graph)), 3u);

    give_back_indices(d.graph);
    for (u32 index : held_buffers)
        vorn__release_bindless_index(device->global_layout, VORN_GLOBAL_STORAGE_BUFFERS, index);
    retire_mip_views(device, d.hdr);
    vorn__cleanup_frame_graph_builder();
    vorn_FreeImageNow(handle);
    vorn_FreeBufferNow(settings);
    vorn_DestroyContext(context);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn_DestroyDevice(device);
}

}  // namespace
