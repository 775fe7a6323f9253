// Device memory on lavapipe: the named pool sizes, how buffer allocators size
// their pools, the Vulkan side (memory type choice, one-off blocks, transient
// arenas) and the live allocation count over a whole device lifetime.
#include <vorn_vulkan/vorn.h>
#include <vorn_vulkan/backend/vk_memory.h>
#include <vorn_vulkan/backend/vk_types.h>
#include <vorn_vulkan/resources/device_memory.h>

#include "support/test_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 KiB = 1ull << 10;
constexpr u64 MiB = 1ull << 20;

// Goes from the buffer to its pool and on to the allocator, so the buffer must have a memory pool.
vorn_buffer_allocator *allocator_of(vorn_buffer *buffer) { return buffer->memory_pool->allocator; }

// One set bit per memory type of the device: 4 types give 0xF. The shift is done in 64 bits
// because Vulkan allows 32 types, and shifting a 32-bit value by 32 is undefined.
u32 all_memory_types(vorn_device *device) {
    return (u32)((1ull << vorn__vk(device)->memory_properties.memoryTypeCount) - 1);
}

// --- Named pool sizes ---

TEST(DevicePoolSizes, TheDeviceStartsWithTheSevenNamedSizes) {
    // Each row is looked up by the hash of its key, as an allocator's key would be. The properties
    // are Vulkan memory flags: 1 is device-local, 6 is host-visible and coherent, 10 is
    // host-visible and cached.
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    struct Row {
        const char *name;
        u32 properties, category;
        u64 minimum_block, pool_size;
    };
    const Row rows[] = {
        {"Image Buffers", 1, 1, 64 * KiB, 8 * MiB},         {"Device Buffers", 1, 0, 64 * KiB, 32 * MiB},
        {"Small Device Buffers", 1, 2, 1 * KiB, 4 * MiB},   {"Host buffers", 6, 0, 64 * KiB, 32 * MiB},
        {"Small Host buffers", 6, 2, 1 * KiB, 4 * MiB},     {"GPU Read Buffers", 10, 2, 1 * KiB, 4 * MiB},
        {"GPU Read Buffers (large)", 10, 0, 64 * KiB, 32 * MiB},
    };
    for (const Row &row : rows) {
        vorn_pool_key key = {row.properties, row.category, 0};
        vorn_pool_size_entry entry = vorn_GetDevicePoolSize(device, vorn__pool_key_hash(&key));
        // A key without an entry comes back with a null name, so this must hold before the strings
        // are compared.
        ASSERT_NE(entry.name, nullptr) << row.name;
        EXPECT_STREQ(entry.name, row.name);
        EXPECT_EQ(entry.minimum_block, row.minimum_block) << row.name;
        EXPECT_EQ(entry.pool_size, row.pool_size) << row.name;
    }
    EXPECT_NE(vorn_test::read_log().find("Set device pool sizes\n"), std::string::npos);
}

// Properties 0x9 belong to none of the seven named sizes, so the key starts out unknown and the
// lookup gives a null name and size 0. Setting it twice must overwrite the one entry.
TEST(DevicePoolSizes, SettingAKeyAgainReplacesItsEntry) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_pool_key key = {0x9, 0, 0};
    u64 hash = vorn__pool_key_hash(&key);
    vorn_pool_size_entry none = vorn_GetDevicePoolSize(device, hash);
    EXPECT_EQ(none.name, nullptr);
    EXPECT_EQ(none.pool_size, 0u);

    vorn_SetDevicePoolSize(device, "First", key, 4 * KiB, 16 * MiB);
    // Counted after the first set, so that a second entry for the same key would show up as a
    // larger count.
    u32 entries = vorn__vector_count(device->pool_sizes);
    vorn_SetDevicePoolSize(device, "Second", key, 8 * KiB, 64 * MiB);
    vorn_pool_size_entry entry = vorn_GetDevicePoolSize(device, hash);
    EXPECT_STREQ(entry.name, "Second");
    EXPECT_EQ(entry.minimum_block, 8 * KiB);
    EXPECT_EQ(entry.pool_size, 64 * MiB);
    EXPECT_EQ(vorn__vector_count(device->pool_sizes), entries);
}

// --- Pools of the buffer allocators ---

struct FirstPoolCase {
    const char *label;
    u32 memory_properties;  // 3 and 7 have no named size: the pool is derived from the request
    u64 size;
    const char *name;
    // buffer_size is what the buffer reports, not what was asked for: 100 bytes become one minimum
    // block of 1 KiB, while 10 MiB is already a multiple of 64 KiB and stays as it is.
    u64 pool_size, minimum_block, buffer_size;
};

TEST(BufferAllocators, TheFirstBufferSizesTheAllocatorsPools) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // In the derived rows the pool is the next power of two above the request: 10 MiB gives 16 MiB
    // and 3 MiB gives 4 MiB. The minimum block shrinks with it, from 64 KiB to 32 KiB.
    const FirstPoolCase cases[] = {
        {"small host buffer", 0x6, 100, "Small Host buffers", 4 * MiB, 1 * KiB, 1 * KiB},
        {"derived from 10 MiB", 0x7, 10 * MiB, "Derived Pool", 16 * MiB, 64 * KiB, 10 * MiB},
        {"derived from 3 MiB", 0x3, 3 * MiB, "Derived Pool", 4 * MiB, 32 * KiB, 3 * MiB},
    };
    for (const FirstPoolCase &c : cases) {
        vorn_buffer_info info{};
        info.buffer_usage = 0x3;
        info.memory_properties = c.memory_properties;
        vorn_buffer *buffer = vorn_CreateBuffer(device, c.size, &info);
        ASSERT_NE(buffer, nullptr) << c.label;
        vorn_buffer_allocator *allocator = allocator_of(buffer);
        EXPECT_STREQ(allocator->name, c.name) << c.label;
        ASSERT_GE(vorn__vector_count(allocator->pools), 1u) << c.label;
        EXPECT_EQ(allocator->pools[0]->size, c.pool_size) << c.label;
        EXPECT_EQ(allocator->minimum_block, c.minimum_block) << c.label;
        EXPECT_EQ(allocator->alignment, device->buffer_alignment) << c.label;
        EXPECT_EQ(vorn_BufferSize(buffer), c.buffer_size) << c.label;
        // The properties 0x6, 0x7 and 0x3 share the host-visible bit 0x2, so each case must have a
        // data pointer.
        EXPECT_NE(vorn_BufferData(buffer), nullptr) << c.label << ": host-visible pools are mapped";
        // Pool buffers serve every use; device addresses only when the device enabled them.
        u32 addresses = (device->feature_bits & VORN_FEATURE_BUFFER_DEVICE_ADDRESS) ? 0x20000u : 0u;
        // The request asked for transfer use alone (0x3). 0x1F3 adds uniform 0x10, storage 0x20,
        // index 0x40, vertex 0x80 and indirect 0x100, so buffers with different uses can share a
        // pool. 0x20000 is the device address usage.
        EXPECT_EQ(allocator->pools[0]->backend->create_info.usage, 0x1F3u | addresses) << c.label;
        vorn_FreeBufferNow(buffer);
    }
    EXPECT_NE(vorn_test::read_log().find("Allocating buffer memory pool, size: 4194304 type: 0, alignment: "),
              std::string::npos);
}

// Buffers of 16 MiB fill the pools until a third one opens. Starting empty, the 32 MiB pool takes
// two and the 64 MiB pool four, so the seventh buffer opens the third pool, which stays at 64 MiB.
TEST(BufferAllocators, DeviceBufferPoolsGrowFrom32To64MiB) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info;
    vorn_CreateBufferInfo(&info, 4, 0);
    std::vector<vorn_buffer *> buffers;
    vorn_buffer_allocator *allocator = nullptr;
    while (!allocator || vorn__vector_count(allocator->pools) < 3) {
        vorn_buffer *buffer = vorn_CreateBuffer(device, 16 * MiB, &info);
        ASSERT_NE(buffer, nullptr);
        buffers.push_back(buffer);
        allocator = allocator_of(buffer);
        // Keeps the loop finite if the allocator stops adding pools.
        ASSERT_LE(buffers.size(), 10u);
    }
    EXPECT_STREQ(allocator->name, "Device Buffers");
    EXPECT_EQ(allocator->pools[0]->size, 32 * MiB);
    EXPECT_EQ(allocator->pools[1]->size, 64 * MiB);
    EXPECT_EQ(allocator->pools[2]->size, 64 * MiB);
    for (vorn_buffer *buffer : buffers) vorn_FreeBufferNow(buffer);
}

// Two blocks of 1 MiB fill the first pool of 2 MiB, so the third block opens the second pool of 10
// MiB. Neither has the 8 MiB of the named "Image Buffers" entry, though the allocator carries that
// name.
TEST(BufferAllocators, ImageMemoryPoolsStartAtTwoMiB) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    vorn_buffer_info info{};
    info.image_usage = 0x6;  // sampled, transfer destination
    info.memory_properties = 0x1;
    info.alignment = 4096;
    // No VkImage is made here, so the test supplies the type mask that an image's memory
    // requirements would normally give.
    info.memory_type_bits = all_memory_types(device);
    std::vector<vorn_buffer *> blocks;
    for (u32 i = 0; i < 3; ++i) {
        blocks.push_back(vorn_CreateBuffer(device, 1 * MiB, &info));
        ASSERT_NE(blocks.back(), nullptr);
        // The offset inside the pool must keep the requested alignment, as Vulkan demands when an
        // image is bound to memory.
        EXPECT_EQ(blocks.back()->offset % 4096, 0u);
    }
    vorn_buffer_allocator *allocator = allocator_of(blocks[0]);
    EXPECT_STREQ(allocator->name, "Image Buffers");
    EXPECT_EQ(allocator->alignment, 4096u);
    // An exact count, so it relies on this allocator having had no pools before the loop.
    ASSERT_EQ(vorn__vector_count(allocator->pools), 2u);
    EXPECT_EQ(allocator->pools[0]->size, 2 * MiB);
    EXPECT_EQ(allocator->pools[1]->size, 10 * MiB);
    EXPECT_EQ(allocator->pools[0]->backend->buffer, VK_NULL_HANDLE) << "image memory has no pool buffer";
    EXPECT_NE(allocator->pools[0]->backend->memory, VK_NULL_HANDLE);
    EXPECT_EQ(vorn_BufferData(blocks[0]), nullptr) << "device-local memory is not mapped";
    EXPECT_NE(vorn_test::read_log().find("Allocating image memory pool, size: 2097152 type: 0, alignment: 4096"),
              std::string::npos);
    for (vorn_buffer *block : blocks) vorn_FreeBufferNow(block);
}

TEST(BufferAllocators, MemoryThatNoTypeOffersFailsAndChangesNothing) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    // Counts are compared with this starting value, because the device already holds allocations
    // of its own.
    i32 live = device->live_allocations.load();
    vorn_buffer_info info{};
    info.buffer_usage = 0x3;
    info.memory_properties = VK_MEMORY_PROPERTY_PROTECTED_BIT;
    EXPECT_EQ(vorn_CreateBuffer(device, 100, &info), nullptr);
    // The first call leaves an allocator with no pool in it. The second call meets that state and
    // must fail in the same way.
    EXPECT_EQ(vorn_CreateBuffer(device, 100, &info), nullptr) << "the allocator without pools fails again";
    // The size in the message is that of the pool, 4 MiB, and not the 100 bytes requested.
    EXPECT_NE(vorn_test::read_log().find("Unable to allocate memory for buffer memory pool. Tried to allocate 4194304.\n"),
              std::string::npos);
    EXPECT_EQ(device->live_allocations.load(), live);

    vorn_CreateBufferInfo(&info, 1, 1);
    // 3 GiB. The same info with 100 bytes succeeds below, so it is the size that is refused here.
    EXPECT_EQ(vorn_CreateBuffer(device, 3ull << 30, &info), nullptr) << "beyond the largest buffer";
    EXPECT_EQ(vorn_CreateBuffer(nullptr, 100, &info), nullptr);
    vorn_buffer *buffer = vorn_CreateBuffer(device, 100, &info);
    ASSERT_NE(buffer, nullptr) << "other memory still works";
    vorn_FreeBufferNow(buffer);
}

// --- The Vulkan side ---

TEST(DeviceMemoryBackend, TheMemoryTypeIsTheLowestThatHasEveryWantedFlag) {
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = 4;
    const u32 flags[] = {0x1, 0x6, 0x7, 0xF};
    for (u32 i = 0; i < 4; ++i) properties.memoryTypes[i].propertyFlags = flags[i];
    struct Case {
        u32 type_bits, wanted, type;
    };
    const Case cases[] = {
        {0xF, 0x6, 1}, {0xD, 0x6, 2}, {0xF, 0x1, 0}, {0x8, 0x1, 3}, {0xF, 0x0, 0},
        {0xF, 0x10, VORN_NO_MEMORY_TYPE}, {0x0, 0x1, VORN_NO_MEMORY_TYPE}, {0x30, 0x0, VORN_NO_MEMORY_TYPE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vorn__choose_memory_type(&properties, c.type_bits, c.wanted), c.type)
            << "bits " << c.type_bits << " wanted " << c.wanted;
}

TEST(DeviceMemoryBackend, AOneOffBlockCountsWhileItLives) {
    vorn_device *device = vorn_test::device();
    ASSERT_NE(device, nullptr);
    i32 live = device->live_allocations.load();
    vorn_vk_memory_block block{};
    // The block needs its backend object before allocate_memory can put a Vulkan handle into it.
    block.memory = device->platform->new_image_block_backend(device);
    ASSERT_EQ(device->platform->allocate_memory(device, 256 * KiB, 0x1, all_memory_types(device), &block), 1);
    EXPECT_NE(block.memory->handle, 0u);
    EXPECT_EQ(block.size, 256 * KiB);
    EXPECT_EQ(device->live_allocations.load(), live + 1);
    device->platform->free_memory(&block);
    // Freeing clears the pointer, so the block no longer refers to the backend it was given.
    EXPECT_EQ(block.memory, nullptr);
    EXPECT_EQ(device->live_allocations.load(), live);

    vorn_vk_memory_block refused{};
    // The mask allows every type, so the protected flag alone makes this fail.
    EXPECT_EQ(device->platform->allocate_memory(device, 4 * KiB, VK_MEMORY_PROPERTY_PROTECTED_BIT, ~0u, &refused), 0);
    // This block has no backend and no memory. Freeing it must be accepted and must not lower the
    // live count.
    device->platform->free_memory(&refused);
    EXPECT_EQ(device->live_allocations.load(), live);
}

TEST(DeviceMemoryBackend, TransientArenasOfEachCategory) {
    vorn_device *device = vorn_test::device();
    vorn_context *context = vorn_test::context();
    ASSERT_TRUE(device && context);
    i32 live = device->live_allocations.load();
    struct Case {
        u32 category;
        bool buffer, mapped;
    };
    // Category 0 is a buffer the CPU can't reach, 1 a mapped buffer, 2 plain memory without a
    // buffer.
    const Case cases[] = {{0, true, false}, {1, true, true}, {2, false, false}};
    for (const Case &c : cases) {
        vorn_device_memory_pool *arena = device->platform->create_transient_arena(device, context, c.category, 2 * MiB);
        ASSERT_NE(arena, nullptr) << "category " << c.category;
        EXPECT_EQ(arena->size, 2 * MiB);
        EXPECT_EQ(arena->backend->buffer != VK_NULL_HANDLE, c.buffer) << "category " << c.category;
        EXPECT_EQ(arena->mapped != nullptr, c.mapped) << "category " << c.category;
        EXPECT_EQ(device->live_allocations.load(), live + 1);
        // Destroyed before the next case, so each arena is measured against the same starting
        // count.
        device->platform->destroy_transient_arena(device, context, arena);
        EXPECT_EQ(device->live_allocations.load(), live);
    }
    // Categories from 2 upward stand for memory types, 2 being type 0, so this is the first value
    // with no type behind it.
    u32 no_such_type = 2 + vorn__vk(device)->memory_properties.memoryTypeCount;
    EXPECT_EQ(device->platform->create_transient_arena(device, context, no_such_type, 2 * MiB), nullptr);
    EXPECT_EQ(device->live_allocations.load(), live);
    EXPECT_NE(vorn_test::read_log().find("Allocating transient buffer arena, size: "), std::string::npos);
}

// A private device: buffers of every kind, some freed, some queued, some
// forgotten. Device clean-up releases them all and the live allocation
// count comes back to zero.
TEST(DeviceMemoryLifetime, CleanUpFreesEveryAllocationEvenForgottenOnes) {
    // The test cleans the device up itself, so it can't use the one shared with the other tests.
    vorn_device *device = vorn_test::device_without_log(vorn_test::kDeviceFlags);
    ASSERT_NE(device, nullptr);
    // The device's own images (defaults, debug font) share one image pool.
    const i32 own = device->live_allocations.load();
    EXPECT_EQ(own, 1);

    vorn_buffer_info vertices, image{};
    vorn_CreateBufferInfo(&vertices, 1, 0);
    image.image_usage = 0x4;
    image.memory_properties = 0x1;
    image.alignment = 1024;
    image.memory_type_bits = all_memory_types(device);
    vorn_buffer *freed_now = vorn_CreateBuffer(device, 300 * KiB, &vertices);
    vorn_buffer *queued = vorn_CreateStagingBuffer(device, 5000, nullptr);
    vorn_buffer *forgotten = vorn_CreateBuffer(device, 100, &vertices);
    vorn_buffer *image_memory = vorn_CreateBuffer(device, 64 * KiB, &image);
    vorn_buffer *dedicated = vorn_CreateDedicatedBuffer(device, 2 * MiB, &vertices);
    ASSERT_TRUE(freed_now && queued && forgotten && image_memory && dedicated);
    EXPECT_EQ(device->dedicated_buffer_count, 1u);
    // Returned at once, while the next one is only queued: no device update follows in this test,
    // so clean-up has to deal with the queue.
    vorn_FreeBufferNow(freed_now);
    vorn_FreeBuffer(queued);

    vorn_vk_memory_block block{};
    ASSERT_EQ(device->platform->allocate_memory(device, 64 * KiB, 0x1, all_memory_types(device), &block), 1);
    vorn_context_create_info info = vorn_CreateContextInfo();
    vorn_context *context = vorn_CreateHeadlessContext(device, &info);
    ASSERT_NE(context, nullptr);
    vorn_device_memory_pool *arena = device->platform->create_transient_arena(device, context, 1, MiB);
    ASSERT_NE(arena, nullptr);
    // Taken after freed_now was returned, yet its pool still counts: freeing a buffer gives back
    // its range, not the pool's memory.
    EXPECT_EQ(device->live_allocations.load() - own, 7) << "five pools, a block and an arena";

    // The arena needs its context to be destroyed, so it goes first. The block belongs to the
    // caller and is freed by hand; forgotten, image_memory and dedicated are left to clean-up.
    device->platform->destroy_transient_arena(device, context, arena);
    vorn_DestroyContext(context);
    device->platform->free_memory(&block);
    EXPECT_EQ(vorn_test::validation_messages(device), "");
    // Clean-up releases the Vulkan side but leaves the device struct readable, so the counters can
    // be checked before vorn__release_device_memory, which must come last.
    vorn__cleanup_device(device);
    EXPECT_EQ(device->live_allocations.load(), 0);
    EXPECT_EQ(device->dedicated_buffer_count, 0u);
    EXPECT_EQ(device->dedicated_buffer_bytes, 0u);
    vorn__release_device_memory(device);
}

}  // namespace
