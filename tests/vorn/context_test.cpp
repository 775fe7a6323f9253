// Contexts without a window on lavapipe: the create-info defaults, what a new
// context holds, its uniform buffers and layer colours, the buffers a frame
// in flight releases, and a clean-up that gives back everything.
#include "support/test_device.h"

#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/resources/index_allocator.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Part of what destroying a context prints when its allocator still has used blocks. The tests
// search the captured output for it, and its absence is how they tell that a clean-up gave the
// memory back.
const char kLeakWarning[] = "There are still used memory blocks in a vorn context";

// A headless context of its own on the shared device, destroyed (with the
// console output kept) unless the test destroys it.
struct Headless {
    vorn_context *context = nullptr;
    explicit Headless(u32 flags = 0) {
        vorn_context_create_info info = vorn_CreateContextInfo();
        info.flags |= flags;
        context = vorn_CreateHeadlessContext(vorn_test::device(), &info);
    }
    // Destroys the context; what it printed.
    std::string destroy() {
        // GoogleTest allows one open capture of stdout at a time, so this must not be called while
        // a test has its own capture running. The capture is closed again before the text is
        // returned.
        testing::internal::CaptureStdout();
        vorn_DestroyContext(context);
        context = nullptr;
        return testing::internal::GetCapturedStdout();
    }
    // Also runs when an ASSERT leaves the test early. The context is null when creation failed or
    // the test has destroyed it. The printed text is dropped here, so a test that checks for leaks
    // calls destroy itself.
    ~Headless() {
        if (context) destroy();
    }
};

// Uniform-buffer indices belong to the device's global layout, not to the context, so they would
// stay taken after a context that failed to return them.
bool index_is_free(vorn_device *device, u32 index) {
    return vorn__index_allocator_is_free(&device->global_layout->allocators[VORN_GLOBAL_UNIFORM_BUFFERS], index);
}

// Compares addresses and does not follow the context pointer, so it can be asked about a context
// that has been destroyed.
bool holds(vorn_device *device, vorn_context *context) {
    for (u32 i = 0; i < vorn__vector_count(device->contexts); ++i)
        if (device->contexts[i] == context) return true;
    return false;
}

// --- Creation ---

TEST(ContextInfo, HoldsTheDefaults) {
    vorn_context_create_info info = vorn_CreateContextInfo();
    EXPECT_STREQ(info.title, "Vorn Window");
    struct Field {
        const char *name;
        u64 actual, expected;
    } fields[] = {
        {"frame_graph_allocation_size", info.frame_graph_allocation_size, 256u << 10},
        {"width", info.width, 1280},
        {"height", info.height, 768},
        {"x", (u64)info.x, 0},
        {"y", (u64)info.y, 50},
        {"fence_timeout_ms", info.fence_timeout_ms, 250},
        {"max_fence_wait_ms", info.max_fence_wait_ms, 10000},
        {"surface_format", info.surface_format, 44},
        {"flags", info.flags, 0},
        {"pool_size", info.pool_size, 8u << 20},
    };
    for (const Field &field : fields) EXPECT_EQ(field.actual, field.expected) << field.name;
}

TEST(HeadlessContext, HoldsTwoFramesInFlightAndNoSwapchain) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    Headless headless;
    vorn_context *context = headless.context;
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->tag, 0x2D4E57u);
    EXPECT_EQ(context->flags & (VORN_CONTEXT_NO_WINDOW | VORN_CONTEXT_INITIALISED),
              VORN_CONTEXT_NO_WINDOW | VORN_CONTEXT_INITIALISED);
    EXPECT_EQ(context->flags & VORN_CONTEXT_VSYNC, 0u);
    EXPECT_EQ(context->swapchain, nullptr);
    EXPECT_EQ(vorn_Window(context), nullptr);
    // The default of 250 ms, kept as nanoseconds: 250 * 1000000.
    EXPECT_EQ(context->fence_timeout_ns, 250000000ull);
    EXPECT_EQ(vorn_CurrentFIF(context), 0u);
    for (u32 f = 0; f < VORN_FRAMES_IN_FLIGHT; ++f) {
        EXPECT_NE(context->frame_arenas[f].base, nullptr) << f;
        // Each frame in flight gets the full frame_graph_allocation_size of 256 KiB, not a share
        // of it.
        EXPECT_EQ(context->frame_arenas[f].capacity, 256u << 10) << f;
        EXPECT_EQ(context->frame_timelines[f].tag, 0x184E57u) << f;
        EXPECT_NE(context->frame_timelines[f].backend, nullptr) << f;
    }
    ASSERT_GT(vorn__vector_count(device->contexts), 0u);
    // A new context is appended, so it is the last in the device's list.
    EXPECT_EQ(device->contexts[vorn__vector_count(device->contexts) - 1], context);

    EXPECT_EQ(headless.destroy().find(kLeakWarning), std::string::npos);
    EXPECT_FALSE(holds(device, context));
}

TEST(HeadlessContext, TakesVerticalSyncFromTheCreateFlags) {
    const struct {
        u32 create_flags, vsync;
    } cases[] = {{0, 0}, {VORN_CONTEXT_CREATE_VSYNC, VORN_CONTEXT_VSYNC}};
    for (const auto &c : cases) {
        Headless headless(c.create_flags);
        ASSERT_NE(headless.context, nullptr);
        EXPECT_EQ(headless.context->flags & VORN_CONTEXT_VSYNC, c.vsync) << c.create_flags;
        // Sets a request bit of its own, whether vertical sync was on or off before.
        vorn_ToggleVSync(headless.context);
        EXPECT_NE(headless.context->flags & VORN_CONTEXT_TOGGLE_VSYNC, 0u);
    }
}

TEST(WindowedContext, FailsWithoutAWindowAndLeavesNothing) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    u32 contexts = vorn__vector_count(device->contexts);
    // Both counts are taken before the attempts, so the checks at the end show that a failed
    // creation left no list entry and no memory behind.
    u32 used_blocks = vorn__memory_census(device->allocator).used_blocks;
    vorn_window_handles no_window = {};
    vorn_context_create_info info = vorn_CreateContextInfo();
    testing::internal::CaptureStdout();
    EXPECT_EQ(vorn_CreateContext(device, &no_window, &info), nullptr);
    EXPECT_EQ(vorn_CreateContext(device, nullptr, &info), nullptr);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Unable to create window surface!\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unable to initialise the renderer. Check any validation errors.\n"), std::string::npos);
    EXPECT_EQ(printed.find(kLeakWarning), std::string::npos) << printed;
    EXPECT_NE(vorn_test::read_log().find("Unable to create window surface!\n"), std::string::npos);
    EXPECT_EQ(vorn__vector_count(device->contexts), contexts);
    EXPECT_EQ(vorn__memory_census(device->allocator).used_blocks, used_blocks);
    EXPECT_EQ(info.flags, 0u);  // the caller's info is left alone
}

// Creation that fails part-way gives back what it made. The back end's slots
// are swapped for ones that fail on a given call, since lavapipe does not fail.
u32 calls_left = 0;
vorn_platform saved_platform;

i32 failing_timeline(vorn_execution_timeline *timeline) {
    // With calls_left at 2, the first call lowers it to 1 and goes on, and the second reaches 0
    // and fails. It then stays 0, so later calls succeed. Testing the value first keeps 0 from
    // wrapping round to the largest u32, and makes 0 mean that no call fails.
    if (calls_left && --calls_left == 0) return 0;
    // Must go through the saved table: the device's slot now points at this function, and calling
    // that would recurse without end.
    return saved_platform.create_timeline_semaphore(timeline);
}
i32 failing_command_buffers(vorn_context *) { return 0; }

TEST(HeadlessContext, FailsWholeWhenAPartCannotBeMade) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // In the second row one timeline has already been made when creation fails, so the clean-up
    // has to cope with a half-built context.
    const struct {
        const char *what;
        u32 failing_timeline_call;  // 0: timelines succeed
        bool command_buffers_fail;
    } cases[] = {
        {"first frame timeline", 1, false},
        {"second frame timeline", 2, false},
        {"frame command buffers", 0, true},
    };
    for (const auto &c : cases) {
        u32 contexts = vorn__vector_count(device->contexts);
        u32 used_blocks = vorn__memory_census(device->allocator).used_blocks;
        // A copy of the whole table, taken before a slot is swapped. It is put back straight after
        // the creation and before the checks, since later tests use the same device and need the
        // real slots.
        saved_platform = *device->platform;
        calls_left = c.failing_timeline_call;
        device->platform->create_timeline_semaphore = failing_timeline;
        if (c.command_buffers_fail) device->platform->create_frame_command_buffers = failing_command_buffers;
        vorn_context_create_info info = vorn_CreateContextInfo();
        testing::internal::CaptureStdout();
        vorn_context *context = vorn_CreateHeadlessContext(device, &info);
        std::string printed = testing::internal::GetCapturedStdout();
        *device->platform = saved_platform;
        EXPECT_EQ(context, nullptr) << c.what;
        EXPECT_NE(printed.find("Unable to initialise the renderer. Check any validation errors.\n"), std::string::npos)
            << c.what;
        // Two levels are checked: no leak warning from the context's own allocator, and no change
        // in the used blocks of the device's.
        EXPECT_EQ(printed.find(kLeakWarning), std::string::npos) << c.what << printed;
        EXPECT_EQ(vorn__vector_count(device->contexts), contexts) << c.what;
        EXPECT_EQ(vorn__memory_census(device->allocator).used_blocks, used_blocks) << c.what;
    }
}

TEST(Context, IsDestroyedByItsTag) {
    vorn_device *device = vorn_test::device();
    Headless headless;
    ASSERT_NE(headless.context, nullptr);
    testing::internal::CaptureStdout();
    // Finds the right clean-up from the tag in the object, so the same call also serves for a
    // uniform buffer further down.
    vorn__destroy_by_tag(device->allocator, headless.context);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(holds(device, headless.context));
    EXPECT_EQ(printed.find(kLeakWarning), std::string::npos) << printed;
    // The context is already gone; left set, the destructor of Headless would destroy it a second
    // time.
    headless.context = nullptr;
}

// --- Uniform buffers ---

TEST(UniformBuffer, HasABufferAndAnIndexPerFrameInFlight) {
    vorn_device *device = vorn_test::device();
    Headless headless;
    vorn_context *context = headless.context;
    ASSERT_NE(context, nullptr);
    vorn_handle handle = vorn_CreateUniformBuffer(context, "camera", 256);
    vorn_uniform_buffer *uniform_buffer = vorn_GetUniformBuffer(handle);
    ASSERT_NE(uniform_buffer, nullptr);
    EXPECT_STREQ(uniform_buffer->name, "camera");
    EXPECT_EQ(uniform_buffer->handle.store, &context->uniform_buffers);

    // Copied out now because the uniform buffer is gone by the time these are checked for release.
    vorn_buffer *buffers[2] = {uniform_buffer->buffers[0], uniform_buffer->buffers[1]};
    u32 indices[2] = {uniform_buffer->bindless_indices[0], uniform_buffer->bindless_indices[1]};
    void *data[2];
    for (u32 f = 0; f < 2; ++f) {
        ASSERT_NE(buffers[f], nullptr);
        EXPECT_GE(vorn_BufferSize(buffers[f]), 256u);
        EXPECT_EQ(buffers[f]->state, 0x10u);
        ASSERT_NE(indices[f], VORN_NO_BINDLESS_INDEX);
        EXPECT_FALSE(index_is_free(device, indices[f]));
        // Set by hand to play each frame in flight in turn: the data pointer and the descriptor
        // index both follow current_fif.
        context->current_fif = f;
        data[f] = vorn_GetUniformBufferData(uniform_buffer);
        EXPECT_EQ(data[f], vorn_BufferData(buffers[f]));
        EXPECT_EQ(vorn_GetUniformBufferDescriptorIndex(uniform_buffer), indices[f]);
    }
    context->current_fif = 0;
    EXPECT_NE(buffers[0], buffers[1]);
    EXPECT_NE(indices[0], indices[1]);
    ASSERT_NE(data[0], nullptr);
    ASSERT_NE(data[1], nullptr);
    EXPECT_NE(data[0], data[1]);
    memset(data[0], 0x5A, 256);  // host visible and mapped: writable end to end
    memset(data[1], 0xA5, 256);

    vorn__destroy_by_tag(context->allocator, uniform_buffer);
    EXPECT_EQ(vorn_GetUniformBuffer(handle), nullptr);
    for (u32 f = 0; f < 2; ++f) {
        EXPECT_TRUE(index_is_free(device, indices[f])) << f;
        // Both buffers are dead with no vorn_UpdateDevice call in between, so they are released at
        // once and not left for the end-of-frame list.
        EXPECT_FALSE(vorn__buffer_is_live(buffers[f])) << f;
    }
    EXPECT_EQ(headless.destroy().find(kLeakWarning), std::string::npos);
}

TEST(UniformBuffer, BadRequestsGiveTheEmptyHandle) {
    Headless headless;
    ASSERT_NE(headless.context, nullptr);
    EXPECT_EQ(vorn_CreateUniformBuffer(headless.context, "empty", 0).value, 0u);
    EXPECT_EQ(vorn_CreateUniformBuffer(nullptr, "no context", 64).value, 0u);
    // A pointer to another kind of object has to be refused too, rather than used as a context.
    EXPECT_EQ(vorn_CreateUniformBuffer((vorn_context *)vorn_test::device(), "a device", 64).value, 0u);
    EXPECT_EQ(vorn_GetUniformBuffer(vorn_handle{}), nullptr);
    EXPECT_EQ(vorn_GetUniformBufferData(nullptr), nullptr);
    // Null gives VORN_NO_BINDLESS_INDEX and not 0, since 0 is a valid index.
    EXPECT_EQ(vorn_GetUniformBufferDescriptorIndex(nullptr), VORN_NO_BINDLESS_INDEX);
    EXPECT_EQ(vorn__store_live_count(&headless.context->uniform_buffers), 0u);
}

// Binding 7 holds 64 indices: creation stops when they run out, keeping
// nothing of the failed one, and a destroyed context gives all of them back.
TEST(UniformBuffer, AContextDestroyedWithItsUniformBuffersGivesEverythingBack) {
    vorn_device *device = vorn_test::device();
    u32 capacity = device->global_layout->allocators[VORN_GLOBAL_UNIFORM_BUFFERS].capacity;
    ASSERT_EQ(capacity, 64u);
    // The second round can reach the same number of uniform buffers only if the first context
    // returned its indices.
    for (int round = 0; round < 2; ++round) {
        Headless headless;
        ASSERT_NE(headless.context, nullptr);
        std::vector<vorn_handle> handles;
        std::vector<vorn_buffer *> buffers;
        // Each uniform buffer takes two indices, one per frame in flight, so 32 fit into 64. The
        // loop allows one step more, with i going up to 32, and that 33rd creation is the one that
        // must fail.
        for (u32 i = 0; i <= capacity / 2; ++i) {
            vorn_handle handle = vorn_CreateUniformBuffer(headless.context, "constants", 100 + i);
            if (!handle.value) break;
            handles.push_back(handle);
            vorn_uniform_buffer *uniform_buffer = vorn_GetUniformBuffer(handle);
            buffers.push_back(uniform_buffer->buffers[0]);
            buffers.push_back(uniform_buffer->buffers[1]);
        }
        EXPECT_EQ(handles.size(), capacity / 2) << "round " << round;
        EXPECT_EQ(vorn__store_live_count(&headless.context->uniform_buffers), handles.size());

        std::string printed = headless.destroy();
        EXPECT_EQ(printed.find(kLeakWarning), std::string::npos) << printed;
        for (vorn_buffer *buffer : buffers) EXPECT_FALSE(vorn__buffer_is_live(buffer));
        for (u32 index = 0; index < capacity; ++index) EXPECT_TRUE(index_is_free(device, index)) << index;
    }
}

// --- Layers ---

TEST(Layer, PacksItsColourOneBytePerChannel) {
    // A channel is multiplied by 255, cut to an integer and reduced to its low byte, with no
    // clamping: 0.5 gives 127.5, so 0x7F. Red is the lowest byte and alpha the highest, so 0.2,
    // 0.4, 0.6 and 0.8 become 0x33, 0x66, 0x99 and 0xCC and pack to 0xCC996633.
    const struct {
        f32 r, g, b, a;
        u32 packed;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 1.0f, 0xFF007FFFu},
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
        {0.2f, 0.4f, 0.6f, 0.8f, 0xCC996633u},
        {2.0f, -1.0f, 1.0f, 0.0f, 0x00FF01FEu},  // 510 -> 0xFE, -255 -> 0x01
        {1e30f, NAN, 1.0f, 1.0f, 0xFFFF0000u},   // no integer: 0
    };
    vorn_layer layer = {};
    for (const auto &c : cases) {
        vorn_SetLayerColor(&layer, c.r, c.g, c.b, c.a);
        EXPECT_EQ(layer.color, c.packed) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
    vorn_SetLayerIntensity(&layer, 0.25f);
    EXPECT_EQ(layer.intensity, 0.25f);
    vorn_SetLayerColor(nullptr, 1, 1, 1, 1);
    vorn_SetLayerIntensity(nullptr, 1);
}

// --- Buffers a frame in flight released ---

VkBuffer make_buffer(vorn_context *context) {
    VkBufferCreateInfo info = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = 1024;
    info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateBuffer(context->device->backend->device, &info, &context->backend->callbacks, &buffer),
              VK_SUCCESS);
    return buffer;
}

TEST(FrameBuffers, WaitForTheirFrameInFlightAndGoWithTheContext) {
    Headless headless;
    vorn_context *context = headless.context;
    ASSERT_NE(context, nullptr);
    vorn_vk_context *backend = context->backend;
    for (u32 f = 0; f < 2; ++f) {
        context->current_fif = f;
        EXPECT_EQ(vorn__vk_release_frame_buffer(context, make_buffer(context)), 1);
        EXPECT_EQ(vorn__vk_release_frame_buffer(context, make_buffer(context)), 1);
    }
    // A null handle is refused and adds no entry: current_fif is 1 here, and the count of list 1
    // stays at 2.
    EXPECT_EQ(vorn__vk_release_frame_buffer(context, VK_NULL_HANDLE), 0);
    EXPECT_EQ(vorn__vector_count(backend->released_buffers[0]), 2u);
    EXPECT_EQ(vorn__vector_count(backend->released_buffers[1]), 2u);

    // current_fif is still 1, so the argument alone decides which frame's buffers go.
    context->device->platform->destroy_frame_buffers(context, 0);
    // The list itself is given back, not just emptied, which is why the pointer is null.
    EXPECT_EQ(backend->released_buffers[0], nullptr);
    EXPECT_EQ(vorn__vector_count(backend->released_buffers[1]), 2u);
    context->current_fif = 0;

    // The two still queued go with the context: the driver's memory for them
    // came from the context, whose clean-up would report it.
    std::string printed = headless.destroy();
    EXPECT_EQ(printed.find(kLeakWarning), std::string::npos) << printed;
}

}  // namespace
