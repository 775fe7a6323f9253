// Descriptor set layouts, their pools, the device's global bindless set,
// pipeline layouts and single descriptor writes. Device tests run on
// lavapipe with validation on; the program fails at exit when any validation
// message was kept.
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_descriptors.h>
#include <vorn_vulkan/backend/vk_memory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Partially bound lets a slot of the set stay unwritten, or name something already destroyed, as
// long as no shader uses it. Update after bind lets a slot be written while the set is already
// bound. The expectations below combine these two flags.
constexpr VkDescriptorBindingFlags PARTIAL = VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT;
constexpr VkDescriptorBindingFlags AFTER_BIND = VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT;

// --- Pure rules ---

VkDescriptorSetLayoutBinding binding(u32 number, VkDescriptorType type, u32 count) {
    // Every stage may see the binding and no immutable samplers are attached; a case that needs
    // them sets pImmutableSamplers on its own copy afterwards.
    return VkDescriptorSetLayoutBinding{number, type, count, VORN_STAGE_ALL, nullptr};
}

struct PoolCase {
    const char *what;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    u32 max_sets;
    // When set, max_sets is ignored and the sizes are counted for a single set.
    u32 bindless;
    // Compared entry by entry with the result, so it must be listed in ascending VkDescriptorType
    // value, not in the order of the bindings.
    std::vector<VkDescriptorPoolSize> expected;
};

TEST(DescriptorPoolSizes, SumPerTypeInAscendingTypeOrder) {
    // A made-up handle. The function under test takes no device, so the value never reaches
    // Vulkan; the binding only needs a non-null sampler pointer to count as immutable.
    static const VkSampler immutable = (VkSampler)0x1234;
    VkDescriptorSetLayoutBinding fixed_sampler = binding(3, VK_DESCRIPTOR_TYPE_SAMPLER, 2);
    fixed_sampler.pImmutableSamplers = &immutable;
    const auto SAMPLED = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, STORAGE = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    // Two bindings share a type so that summing shows: storage is 4 + 8 = 12 per set and sampled
    // is 2. Three sets give 36 and 6, bindless gives 12 and 2. The storage bindings come first
    // here, yet the sampled size comes first in the result because its enum value is lower.
    const std::vector<VkDescriptorSetLayoutBinding> example = {binding(0, STORAGE, 4), binding(1, STORAGE, 8),
                                                               binding(2, SAMPLED, 2)};
    // A result of 0 stands for both "nothing to size" and "cannot be sized". In the last case
    // 0x80000000 descriptors times 2 sets is 2^32, which would wrap to 0 in a u32 descriptorCount,
    // so the whole result is dropped instead of a wrapped size being returned.
    const PoolCase cases[] = {
        {"three sets", example, 3, 0, {{SAMPLED, 6}, {STORAGE, 36}}},
        {"bindless: one set whatever the maximum", example, 3, 1, {{SAMPLED, 2}, {STORAGE, 12}}},
        {"immutable samplers need no pool room",
         {fixed_sampler, binding(0, VK_DESCRIPTOR_TYPE_SAMPLER, 5), binding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1)},
         1,
         0,
         {{VK_DESCRIPTOR_TYPE_SAMPLER, 5}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}}},
        {"no bindings: no sizes", {}, 1, 0, {}},
        {"only immutable samplers: no sizes", {fixed_sampler}, 1, 0, {}},
        {"unknown types are left out", {binding(0, VK_DESCRIPTOR_TYPE_MAX_ENUM, 9)}, 1, 0, {}},
        {"a size beyond 32 bits: no pool", {binding(0, STORAGE, 0x80000000u)}, 2, 0, {}},
    };
    for (const PoolCase &c : cases) {
        VkDescriptorPoolSize sizes[8] = {};
        u32 count = vorn__vk_descriptor_pool_sizes(c.bindings.data(), (u32)c.bindings.size(), c.max_sets, c.bindless,
                                                   sizes, 8);
        // Must stop the test on a mismatch, because the loop below indexes `expected` with the
        // returned count.
        ASSERT_EQ(count, c.expected.size()) << c.what;
        for (u32 i = 0; i < count; ++i) {
            EXPECT_EQ(sizes[i].type, c.expected[i].type) << c.what << ", size " << i;
            EXPECT_EQ(sizes[i].descriptorCount, c.expected[i].descriptorCount) << c.what << ", size " << i;
        }
    }
}

TEST(DescriptorRules, BindlessFlagsLeaveUniformBuffersBoundUnlessTheDeviceAllows) {
    const VkDescriptorType types[] = {VK_DESCRIPTOR_TYPE_SAMPLER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
                                      VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER};
    // Runs with the device feature off (0) and on (1). The four types of the inner loop must give
    // the same flags both times; only the uniform buffer may change.
    for (u32 allowed = 0; allowed < 2; ++allowed) {
        for (VkDescriptorType type : types)
            EXPECT_EQ(vorn__vk_bindless_binding_flags(type, allowed), PARTIAL | AFTER_BIND) << "type " << type;
        // Vulkan forbids update after bind on a uniform-buffer binding unless
        // descriptorBindingUniformBufferUpdateAfterBind is enabled, so without it the binding
        // keeps only the partially bound flag.
        EXPECT_EQ(vorn__vk_bindless_binding_flags(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, allowed),
                  allowed ? PARTIAL | AFTER_BIND : PARTIAL);
    }
}

TEST(DescriptorRules, ImageDescriptorsNameTheLayoutShadersUse) {
    struct Case {
        u32 kind;
        VkFormat format;
        VkImageLayout expected;
    };
    // For sampled images the format decides: a depth format, with or without stencil, is read in
    // the depth-stencil read-only layout, a colour format in the shader read-only one. Storage
    // images use the general layout, which Vulkan requires for shader writes. A sampler has no
    // image, so its layout stays undefined whatever the format.
    const Case cases[] = {
        {VORN_BINDING_SAMPLED_IMAGE, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VORN_BINDING_SAMPLED_IMAGE, VK_FORMAT_D32_SFLOAT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {VORN_BINDING_SAMPLED_IMAGE, VK_FORMAT_D24_UNORM_S8_UINT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {VORN_BINDING_STORAGE_IMAGE, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_LAYOUT_GENERAL},
        {VORN_BINDING_SAMPLER, VK_FORMAT_UNDEFINED, VK_IMAGE_LAYOUT_UNDEFINED},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorn__vk_descriptor_image_layout(c.kind, c.format), c.expected)
            << "kind " << c.kind << ", format " << c.format;
}

// --- The global bindless set ---

struct GlobalBinding {
    u32 count;
    VkDescriptorType type;
};

// The binding kinds of the global set, with the counts each device gives them.
std::vector<GlobalBinding> global_bindings(const u32 (&counts)[9]) {
    // The position in this array is the binding number, and `counts` uses the same positions.
    // Shaders and the VORN_GLOBAL_ constants rely on these numbers, so reordering the entries
    // changes what each binding means.
    const VkDescriptorType types[9] = {
        VK_DESCRIPTOR_TYPE_SAMPLER,       VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,  VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
        VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,  VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
        VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE};
    std::vector<GlobalBinding> out;
    for (u32 i = 0; i < 9; ++i) out.push_back({counts[i], types[i]});
    return out;
}

// Checks what the back end kept of a device's global layout: the bindings in
// order with their types, counts and stages, and the bindless flags.
void expect_global_layout(vorn_device *device, const std::vector<GlobalBinding> &expected) {
    // A failed ASSERT in here returns from this helper only; the calling test carries on with its
    // next line.
    vorn_set_layout *layout = device->global_layout;
    ASSERT_TRUE(vorn__has_tag(layout, VORN_KIND_SET_LAYOUT));
    EXPECT_STREQ(layout->name, "Vorn Global Descriptor Layout");
    // Masked, so other flags on the layout do not matter to this check.
    EXPECT_EQ(layout->flags & VORN_SET_LAYOUT_CREATED, VORN_SET_LAYOUT_CREATED);
    const vorn_vk_set_layout *backend = layout->backend;
    ASSERT_NE(backend, nullptr);
    EXPECT_NE(backend->layout, VK_NULL_HANDLE);
    // Vulkan demands this flag on a layout as soon as one of its bindings has the
    // update-after-bind flag.
    EXPECT_EQ(backend->create_flags, (VkDescriptorSetLayoutCreateFlags)VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT);
    // These three counts guard the loop below, which reads bindings, flags and allocators by the
    // same index.
    ASSERT_EQ(vorn__vector_count(backend->bindings), 9u);
    ASSERT_EQ(vorn__vector_count(backend->binding_flags), 9u);
    ASSERT_EQ(layout->allocator_count, 9u);
    // Taken from the device's own features, so the expected flags follow the driver the test runs
    // on instead of assuming that uniform buffers can be updated after bind.
    const bool uniform_after_bind = device->backend->features12.descriptorBindingUniformBufferUpdateAfterBind;
    for (u32 i = 0; i < 9; ++i) {
        const VkDescriptorSetLayoutBinding &b = backend->bindings[i];
        EXPECT_EQ(b.binding, i);
        EXPECT_EQ(b.descriptorType, expected[i].type) << "binding " << i;
        EXPECT_EQ(b.descriptorCount, expected[i].count) << "binding " << i;
        EXPECT_EQ(b.stageFlags, VORN_STAGE_ALL) << "binding " << i;
        EXPECT_EQ(b.pImmutableSamplers, nullptr);
        bool uniform = expected[i].type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        VkDescriptorBindingFlags flags = uniform && !uniform_after_bind ? PARTIAL : PARTIAL | AFTER_BIND;
        EXPECT_EQ(backend->binding_flags[i], flags) << "binding " << i;
        // The index allocator must cover exactly the descriptors of its binding: a larger capacity
        // could hand out an index past the end of the array, a smaller one would leave slots out
        // of reach.
        EXPECT_EQ(layout->allocators[i].capacity, expected[i].count) << "binding " << i;
        EXPECT_EQ(layout->bindings[i].count, expected[i].count) << "binding " << i;
    }
}

TEST(GlobalDescriptors, DefaultDeviceHasTheNineBindingsWithBindlessFlags) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // In binding order: binding 0 has 64 samplers, 1 to 3 have 1024 sampled images each, 4 has
    // 256, 5 has 1024 storage buffers, 6 has 1024 storage images, 7 has 64 uniform buffers and 8
    // has 256 sampled images.
    const u32 counts[9] = {64, 1024, 1024, 1024, 256, 1024, 1024, 64, 256};
    expect_global_layout(device, global_bindings(counts));
    // lavapipe offers update-after-bind for uniform buffers, so every binding has both flags.
    EXPECT_TRUE(device->backend->features12.descriptorBindingUniformBufferUpdateAfterBind);

    // One pool of one set, sized per type.
    const vorn_descriptor_pool *pool = device->global_layout->pool;
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(vorn__has_tag(pool, VORN_KIND_DESCRIPTOR_POOL));
    EXPECT_EQ(pool->max_sets, 1u);
    ASSERT_NE(pool->backend, nullptr);
    EXPECT_NE(pool->backend->pool, VK_NULL_HANDLE);
    // The nine bindings fold into five types. Bindings 1, 2, 3, 4 and 8 are all sampled images,
    // which gives 3 * 1024 + 2 * 256 = 3584. Storage buffers come last although they are binding
    // 5, since the order is that of the enum values.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLER, 64},
                                          {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 3 * 1024 + 2 * 256},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1024},
                                          {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 64},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1024}};
    ASSERT_EQ(vorn__vector_count(pool->backend->sizes), 5u);
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_EQ(pool->backend->sizes[i].type, sizes[i].type);
        EXPECT_EQ(pool->backend->sizes[i].descriptorCount, sizes[i].descriptorCount);
    }

    // The one set, and the default pipeline layout built on it.
    const vorn_descriptor_set *set = device->global_set;
    ASSERT_TRUE(vorn__has_tag(set, VORN_KIND_DESCRIPTOR_SET));
    EXPECT_EQ(set->layout, device->global_layout);
    ASSERT_NE(set->handle, nullptr);
    EXPECT_NE(set->handle->handle, 0u);
    const vorn_pipeline_layout *pipeline_layout = device->default_pipeline_layout;
    ASSERT_TRUE(vorn__has_tag(pipeline_layout, VORN_KIND_PIPELINE_LAYOUT));
    // 128 bytes is the push-constant size that every Vulkan device has to support.
    EXPECT_EQ(pipeline_layout->push_constant_size, 128u);
    EXPECT_EQ(pipeline_layout->push_constant_stages, 0x31u);
    ASSERT_NE(pipeline_layout->backend, nullptr);
    EXPECT_NE(pipeline_layout->backend->handle, 0u);
}

TEST(GlobalDescriptors, CountsComeFromTheDeviceBuilder) {
    std::string folder = vorn_test::make_temp_folder("descriptors_counts");
    // The shared device keeps its default counts, so this test builds a device of its own and has
    // to destroy it.
    vorn_device_builder *builder = vorn_test::begin_device(vorn_test::kDeviceFlags);
    vorn_DeviceBuilderLogPath(builder, folder.c_str());
    // All nine values differ, so a count that lands on the wrong binding shows up; with the
    // defaults, where five bindings have 1024, a swap could pass unseen. The counts must be set
    // before vorn_EndDeviceBuilder, which makes the global layout.
    builder->sampler_count = 16;
    builder->image_count_1 = 128;
    builder->image_count_2 = 32;
    builder->image_count_3 = 96;
    builder->image_count_4 = 8;
    builder->storage_buffer_count = 200;
    builder->storage_image_count = 64;
    builder->uniform_buffer_count = 12;
    builder->image_count_8 = 24;
    vorn_device *device = vorn_EndDeviceBuilder(builder);
    ASSERT_NE(device, nullptr);
    const u32 counts[9] = {16, 128, 32, 96, 8, 200, 64, 12, 24};
    expect_global_layout(device, global_bindings(counts));
    // The messages are asked of the device, so this comes before it is destroyed. The folder goes
    // last because the device's log path lies in it.
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    vorn_DestroyDevice(device);
    std::filesystem::remove_all(folder);
}

// --- Set layouts of a builder ---

// The device allocator's used blocks, to see that a failed call leaves
// nothing behind.
u32 used_blocks(vorn_device *device) { return vorn_test::own_used_blocks(device->allocator); }

vorn_set_layout_builder builder_of(vorn_device *device, const std::vector<vorn_layout_binding> &bindings) {
    // The list grows in the device allocator and belongs to the builder until
    // vorn_EndSetLayoutBuilder succeeds. After a refusal, or when the builder is passed straight
    // to the platform call, the caller has to release it.
    vorn_set_layout_builder builder{device->allocator, nullptr};
    for (const vorn_layout_binding &b : bindings) EXPECT_TRUE(vorn_AddLayoutBuilderBinding(&builder, b));
    return builder;
}

TEST(SetLayouts, TakeTheBuilderBindingsWithAPoolAndAnIndexAllocatorPerBinding) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    const std::vector<vorn_layout_binding> bindings = {
        {0, VORN_BINDING_STORAGE_BUFFER, 4, VORN_STAGE_COMPUTE},
        {1, VORN_BINDING_STORAGE_BUFFER, 8, VORN_STAGE_COMPUTE},
        {2, VORN_BINDING_SAMPLED_IMAGE, 2, VORN_STAGE_ALL},
        {3, VORN_BINDING_SAMPLER, 1, VORN_STAGE_FRAGMENT},
        {4, VORN_BINDING_STORAGE_IMAGE, 65, VORN_STAGE_COMPUTE},
    };
    // Counted before the builder exists, so its binding list is part of what has to go back by the
    // end.
    u32 before = used_blocks(device);
    vorn_set_layout_builder builder = builder_of(device, bindings);
    vorn_set_layout *layout = vorn_EndSetLayoutBuilder(device, &builder, "test layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(builder.bindings, nullptr) << "the layout took the binding list over";
    ASSERT_EQ(vorn__vector_count(layout->bindings), 5u);
    EXPECT_STREQ(layout->name, "test layout");
    EXPECT_EQ(layout->context, nullptr);
    EXPECT_EQ(layout->device, device);

    // Not bindless: no flags; the pool holds one set.
    const vorn_vk_set_layout *backend = layout->backend;
    // Unlike the global layout, an ordinary one asks for neither partially bound nor
    // update-after-bind descriptors.
    EXPECT_EQ(backend->create_flags, 0u);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(backend->binding_flags[i], 0u) << "binding " << i;
    // Sized for one set: storage is 4 + 8 = 12 from two bindings, the other types have one binding
    // each. Five bindings therefore give four sizes.
    const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_SAMPLER, 1},
                                          {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 2},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 65},
                                          {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 12}};
    ASSERT_NE(layout->pool, nullptr);
    ASSERT_EQ(vorn__vector_count(layout->pool->backend->sizes), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(layout->pool->backend->sizes[i].type, sizes[i].type);
        EXPECT_EQ(layout->pool->backend->sizes[i].descriptorCount, sizes[i].descriptorCount);
    }

    // Free lists hold the whole binding (8 for a single descriptor); one
    // bitmap bit per descriptor.
    struct Expected {
        u32 stack;
        u32 words;
    };
    // The bitmap words hold 64 bits, so 65 descriptors is the smallest count that needs a second
    // word, while 8 fit in one. The free list reserves as many entries as there are descriptors,
    // except for the sampler binding, where a count of 1 still reserves 8.
    const Expected expected[] = {{4, 1}, {8, 1}, {2, 1}, {8, 1}, {65, 2}};
    ASSERT_EQ(layout->allocator_count, 5u);
    for (u32 i = 0; i < 5; ++i) {
        const vorn_index_allocator &a = layout->allocators[i];
        EXPECT_EQ(a.capacity, bindings[i].count) << "binding " << i;
        EXPECT_EQ(a.type, bindings[i].type) << "binding " << i;
        EXPECT_EQ(vorn__vector_capacity(a.free_stack), expected[i].stack) << "binding " << i;
        EXPECT_EQ(vorn__vector_capacity(a.available), expected[i].words) << "binding " << i;
        // Room is reserved but nothing is on the free list and the fresh counter is at 0, as no
        // index has been handed out or returned yet.
        EXPECT_EQ(vorn__vector_count(a.free_stack), 0u) << "binding " << i;
        EXPECT_EQ(a.next_fresh.load(), 0u) << "binding " << i;
    }

    // Also frees the pool, the index allocators and the binding list taken over from the builder,
    // so the test releases nothing else.
    vorn__cleanup_set_layout(layout);
    EXPECT_EQ(used_blocks(device), before) << "the layout and everything it held went back";
}

TEST(SetLayouts, RefusedBuildersLeaveNothingBehind) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    struct Case {
        const char *what;
        std::vector<vorn_layout_binding> bindings;
    };
    const Case cases[] = {
        {"a binding of an unknown kind",
         {{0, VORN_BINDING_STORAGE_BUFFER, 4, VORN_STAGE_ALL}, {1, 9, 4, VORN_STAGE_ALL}}},
        // Vulkan accepts an empty layout, but its pool would have no sizes.
        {"no bindings: the layout cannot have a pool", {}},
    };
    for (const Case &c : cases) {
        // Counted anew for each case, so a leak is reported under the case that caused it.
        u32 before = used_blocks(device);
        vorn_set_layout_builder builder = builder_of(device, c.bindings);
        EXPECT_EQ(vorn_EndSetLayoutBuilder(device, &builder, "refused"), nullptr) << c.what;
        // Ownership moves only on success. A refused call leaves the list as it was, with two
        // bindings in the first case and none in the second, and the release below is then the
        // caller's duty.
        EXPECT_EQ(vorn__vector_count(builder.bindings), c.bindings.size()) << c.what << ": the builder keeps its list";
        vorn__vector_release(builder.allocator, &builder.bindings);
        EXPECT_EQ(used_blocks(device), before) << c.what;
    }
}

TEST(SetLayouts, AContextLayoutAndItsPoolLiveInTheContextMemory) {
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_NE(context, nullptr);
    // Both allocators are watched: the layout and pool must raise only the context's count for
    // good, while the builder's list comes from the device.
    u32 device_before = used_blocks(device);
    u32 context_before = vorn__memory_census(context->allocator).used_blocks;
    vorn_set_layout_builder builder = builder_of(device, {{0, VORN_BINDING_STORAGE_BUFFER, 4, VORN_STAGE_ALL},
                                                          {1, VORN_BINDING_STORAGE_BUFFER, 8, VORN_STAGE_ALL},
                                                          {2, VORN_BINDING_SAMPLED_IMAGE, 2, VORN_STAGE_ALL}});
    vorn_set_layout *layout = vorn__new_set_layout(device, context, "context layout");
    ASSERT_NE(layout, nullptr);
    // The platform calls are made directly here so that a context and a maximum of three sets can
    // be given; vorn_EndSetLayoutBuilder as used above yields a device layout whose pool holds one
    // set.
    ASSERT_TRUE(device->platform->create_set_layout(device, context, &builder, layout, 0));
    // The pool object needs its tag and its backend before create_descriptor_pool fills it in. It
    // comes from the context allocator, which is where the cleanup has to return it.
    auto *pool = (vorn_descriptor_pool *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_descriptor_pool));
    pool->tag = vorn__make_tag(VORN_KIND_DESCRIPTOR_POOL);
    pool->backend = device->platform->new_descriptor_pool_backend(device, context);
    ASSERT_TRUE(device->platform->create_descriptor_pool(device, context, pool, layout, 3, 0));
    // Creating the pool also attaches it to the layout, which is why cleaning up the layout below
    // is enough to free both.
    EXPECT_EQ(layout->pool, pool);
    ASSERT_EQ(vorn__vector_count(pool->backend->sizes), 2u);
    // Three sets: 2 sampled images * 3 = 6, and (4 + 8) storage buffers * 3 = 36.
    EXPECT_EQ(pool->backend->sizes[0].descriptorCount, 6u);
    EXPECT_EQ(pool->backend->sizes[1].descriptorCount, 36u);
    EXPECT_GT(vorn__memory_census(context->allocator).used_blocks, context_before);
    vorn__cleanup_set_layout(layout);
    // The platform call does not take the list over, so it is still the builder's and goes back to
    // the device allocator it came from.
    vorn__vector_release(builder.allocator, &builder.bindings);
    EXPECT_EQ(vorn__memory_census(context->allocator).used_blocks, context_before);
    EXPECT_EQ(used_blocks(device), device_before);
}

TEST(SetLayouts, AddingABindingNeedsAnAllocator) {
    // A zeroed builder has no allocator to grow its list with. The call must return 0 and leave
    // the list null rather than half made.
    vorn_set_layout_builder builder{};
    EXPECT_EQ(vorn_AddLayoutBuilderBinding(&builder, {0, VORN_BINDING_SAMPLER, 1, VORN_STAGE_ALL}), 0);
    EXPECT_EQ(builder.bindings, nullptr);
}

// --- Pipeline layouts ---

TEST(PipelineLayouts, ABuilderStartsWithTheGlobalSetAndPushConstants) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_pipeline_layout_builder builder;
    // The builder is deliberately passed in uninitialised: the call fills in every field used
    // below and returns the same pointer.
    EXPECT_EQ(vorn_NewPipelineLayoutBuilder(&builder, device), &builder);
    EXPECT_EQ(builder.device, device);
    ASSERT_EQ(vorn__vector_count(builder.set_layouts), 1u);
    // The place in this list is the set number, so the global set is set 0 in every layout started
    // this way and shaders can count on finding it there.
    EXPECT_EQ(builder.set_layouts[0], device->global_layout);
    EXPECT_EQ(builder.push_constant_stages, 0x31u);
    EXPECT_EQ(builder.push_constant_size, 128u);

    vorn_pipeline_layout *layout = vorn_CreatePipelineLayout(&builder);
    ASSERT_NE(layout, nullptr);
    // In contrast to a set layout, the pipeline layout does not keep the list; the builder must be
    // set up again before another use.
    EXPECT_EQ(builder.set_layouts, nullptr) << "the builder's list is freed";
    EXPECT_EQ(layout->device, device);
    EXPECT_EQ(layout->push_constant_size, 128u);
    EXPECT_EQ(layout->push_constant_stages, 0x31u);
    EXPECT_NE(layout->backend->handle, 0u);
    vorn__destroy_pipeline_layout(layout);
}

TEST(PipelineLayouts, FurtherSetsFollowTheGlobalSet) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    u32 before = used_blocks(device);
    vorn_set_layout_builder set_builder = builder_of(device, {{0, VORN_BINDING_STORAGE_BUFFER, 2, VORN_STAGE_COMPUTE}});
    vorn_set_layout *extra = vorn_EndSetLayoutBuilder(device, &set_builder, "extra");
    ASSERT_NE(extra, nullptr);
    vorn_pipeline_layout_builder builder;
    vorn_NewPipelineLayoutBuilder(&builder, device);
    vorn_AddSetLayout(&builder, extra);
    ASSERT_EQ(vorn__vector_count(builder.set_layouts), 2u);
    // Appended after the global set, so shaders reach this layout as set 1.
    EXPECT_EQ(builder.set_layouts[1], extra);
    // Vulkan does not allow a push-constant range of size 0, so this size has to mean that no
    // range is passed at all.
    builder.push_constant_size = 0;  // no push-constant range
    vorn_pipeline_layout *layout = vorn_CreatePipelineLayout(&builder);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->push_constant_size, 0u);
    vorn__destroy_pipeline_layout(layout);
    vorn__cleanup_set_layout(extra);
    // Holds without releasing either builder's list here: the set layout took over the first, and
    // vorn_CreatePipelineLayout freed the second.
    EXPECT_EQ(used_blocks(device), before);
}

TEST(PipelineLayouts, AFailedLayoutWarnsAndStillFreesTheBuilderList) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    u32 before = used_blocks(device);
    vorn_pipeline_layout_builder builder;
    vorn_NewPipelineLayoutBuilder(&builder, device);
    // The null entry is accepted into the list, so the failure comes only when the layout is
    // created.
    vorn_AddSetLayout(&builder, nullptr);  // no such set: the layout cannot be made
    // The warning goes to standard output. The capture covers just the one call and is ended
    // before the checks, so their own messages are not swallowed.
    testing::internal::CaptureStdout();
    vorn_pipeline_layout *layout = vorn_CreatePipelineLayout(&builder);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(builder.set_layouts, nullptr);
    EXPECT_NE(out.find("Error: Could not create a pipeline layout. Check for validation errors."), std::string::npos)
        << out;
    EXPECT_EQ(used_blocks(device), before);
}

// --- Descriptor writes into the global set ---

vorn_buffer *make_buffer(vorn_device *device, u64 size, u32 usage_kind) {
    // The test below passes 3 for a buffer written to uniform slots only and 4 for one written to
    // storage and uniform slots alike.
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, usage_kind, 1);
    return vorn_CreateBuffer(device, size, &info);
}

TEST(DescriptorWrites, BufferRangesStayWithinTheDeviceLimits) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_platform *platform = device->platform;
    // A uniform buffer larger than a uniform-buffer descriptor may cover: the
    // descriptor covers its start (validation would report a larger range).
    vorn_buffer *large = make_buffer(device, device->max_uniform_buffer_range * 2, 3);
    vorn_buffer *small = make_buffer(device, 256, 4);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    // Slot 63 is the last of the 64 uniform buffers, and 1023 below the last of the 1024 storage
    // buffers. As an example of the clamp, with a limit of 65536 bytes the buffer has 131072 and
    // the descriptor covers the first 65536.
    platform->update_uniform_buffer_descriptor(device, VORN_GLOBAL_UNIFORM_BUFFERS, 63, large, device->global_set);
    platform->update_storage_buffer_descriptor(device, VORN_GLOBAL_STORAGE_BUFFERS, 1023, small, device->global_set);
    // At 256 bytes this buffer is far below the limit, so the clamp leaves its range alone.
    platform->update_uniform_buffer_descriptor(device, VORN_GLOBAL_UNIFORM_BUFFERS, 62, small, device->global_set);
    // Writes that name nothing are not made.
    platform->update_storage_buffer_descriptor(device, VORN_GLOBAL_STORAGE_BUFFERS, 1022, nullptr, device->global_set);
    // Neither an image nor a sampler is named, so both calls must return without touching the set;
    // the last call below does name a buffer but has no set to write to.
    platform->update_image_descriptor(device, VORN_GLOBAL_TEXTURES, 1023, VORN_BINDING_SAMPLED_IMAGE, nullptr, nullptr,
                                      nullptr, device->global_set);
    platform->update_image_descriptor(device, VORN_GLOBAL_SAMPLERS, 63, VORN_BINDING_SAMPLER, nullptr, nullptr, nullptr,
                                      device->global_set);
    platform->update_storage_buffer_descriptor(device, VORN_GLOBAL_STORAGE_BUFFERS, 1021, small, nullptr);
    // Freed at once instead of deferred, as this test submits no GPU work that could read them.
    // The slots written above keep naming the freed buffers, which partially bound bindings permit
    // while no shader uses those slots.
    vorn_FreeBufferNow(large);
    vorn_FreeBufferNow(small);
    // The descriptor writes report nothing back, so the absence of validation messages is what
    // decides this test.
    EXPECT_EQ(vorn_test::validation_messages(device), "");
}

}  // namespace
