// Walks over an allocator's pools: block counts and the listing of blocks still
// in use that device and context shut-down print when something leaked.
#include "host_memory.h"
#include "objects.h"

#include <cstring>

// Identifies what occupies allocator blocks purely by peeking at their first eight bytes, since
// block headers record only size, flags and owner. One shared pool walk feeds three consumers: a
// census, a printed listing and a search for a leftover object. Each of them holds the allocator's
// spin lock for the whole walk, because a concurrent split or merge would move the headers that
// the walk steps along. A renderer object carries the marker in its first word, a driver
// allocation in its second, and the tests are built on that difference.
static const char *const command_names[] = {
    "Surface",         "Instance",        "Instance",          "Debug Messenger",      "Device Instance",
    "Semaphore",       "Command Pool",    "Command Buffer",    "Buffer",               "Allocate Memory Pool",
    "Allocate Memory Image", "Fence",     "Swapchain",         "Pipeline Cache",       "Descriptor Layout",
    "Descriptor Pool", "Pipeline Layout", "Pipelines",         "Shader Module",        "Sampler",
    "Image",           "Image View",      "Render Pass",       "Frame Buffer",         "Query Pool",
    "Compute Pipeline",
};

const char *vorn__allocation_command_name(u32 command) {
    // Commands count from 1, so 0 has to be rejected before the subtraction below would wrap it to
    // a huge index.
    if (command < 1 || command > sizeof(command_names) / sizeof(command_names[0])) return "UNKNOWN";
    return command_names[command - 1];
}

static const char *category_name(u32 category) {
    if (category == VORN_ALLOCATION_CATEGORY_RENDERER) return "Renderer";
    if (category == VORN_ALLOCATION_CATEGORY_DEVICE) return "Device";
    return "UNKNOWN";
}

// Calls `visit` for every block of the pool that begins at `first` (or of
// every pool when `all` is set), end markers excluded; returns the number of
// pools walked.
template <class Visit>
static u32 walk_pools(vorn_block_header *first, bool all, Visit visit) {
    u32 pools = 0;
    for (vorn_block_header *pool = first; pool; ++pools) {
        vorn_block_header *block = pool;
        // Size 0 marks the end marker, so the loop leaves `block` standing on it; its owner word
        // is what leads to the next pool.
        while (vorn__block_size(block) != 0) {
            visit(block);
            block = vorn__block_next(block);
        }
        pool = all ? vorn__next_pool(block) : nullptr;
    }
    return pools;
}

bool vorn__is_driver_block(const void *usable) {
    // This test must come first: the second word of a renderer object is its own data, such as a
    // vector's id, and could look like a label.
    if ((vorn__peek(usable, 4) & VORN_TAG_MARKER_MASK) == VORN_TAG_MARKER) return false;  // a renderer object
    u32 category = (u32)vorn__peek((const u8 *)usable + 6, 1);
    return vorn__peek((const u8 *)usable + 4, 2) == VORN_TAG_MARKER &&
           (category == VORN_ALLOCATION_CATEGORY_RENDERER || category == VORN_ALLOCATION_CATEGORY_DEVICE);
}

vorn_memory_census vorn__memory_census(vorn_allocator *allocator) {
    vorn_memory_census census = {};
    if (!allocator) return census;
    vorn__spin_lock(&allocator->lock);
    census.pools = walk_pools(allocator->first_pool, true, [&](vorn_block_header *block) {
        u64 size = vorn__block_size(block);
        if (vorn__block_is_free(block)) {
            census.free_blocks++;
            census.free_bytes += size;
        } else {
            census.used_blocks++;
            census.used_bytes += size;
            // Only used blocks are examined, because a free block holds its list links where the
            // label would be.
            if (vorn__is_driver_block(vorn__block_usable(block))) census.driver_blocks++;
        }
    });
    vorn__spin_unlock(&allocator->lock);
    return census;
}

void vorn__print_allocation(vorn_allocator *allocator, void *usable, vorn_block_header *block, u32 category_filter,
                            u32 command_filter, u32 kind_filter) {
    // Negative for a block in a pool that lies below the allocator record in memory.
    long offset = (long)((u8 *)usable - (u8 *)allocator);
    size_t size = (size_t)vorn__block_size(block);
    u32 tag = (u32)vorn__peek(usable, 4);
    if ((tag & VORN_TAG_MARKER_MASK) == VORN_TAG_MARKER) {
        u32 kind = tag & VORN_TAG_KIND_MASK;
        const char *name = vorn__object_kind_name(kind);
        // A marker with an unrecognised kind is not trusted as an object; the block falls through
        // to the driver label test. Recognised objects return from this branch, so the category
        // and command filters do not affect them.
        if (strcmp(name, "UNKNOWN") != 0) {
            if (kind_filter && kind_filter != kind) return;
            if (kind == (VORN_KIND_VECTOR << 16))
                printf("Allocation: %p, id: %i, size: %zu, offset: %zi, type: %s\n", usable,
                       (i32)vorn__peek((u8 *)usable + 4, 4), size, offset, name);
            else
                printf("Allocation: %p, size: %zu, offset: %zi, type: %s\n", usable, size, offset, name);
            return;
        }
    }
    if (kind_filter) return;
    u32 category = (u32)vorn__peek((u8 *)usable + 6, 1);
    u32 command = (u32)vorn__peek((u8 *)usable + 7, 1);
    if ((command_filter && command != command_filter) || (category_filter && category != category_filter)) return;
    // The label's second word 0x09014E57, for example, has the marker in its low half, category 1
    // and command 9, and prints as "Renderer" and "Buffer".
    if (vorn__peek((u8 *)usable + 4, 2) == VORN_TAG_MARKER)
        printf("Vulkan allocation: %p, Timestamp: %u, Category: %s, Command: %s\n", usable,
               (u32)vorn__peek(usable, 4), category_name(category), vorn__allocation_command_name(command));
    else if (size)
        printf("Unknown Block - size: %zu (%p) Offset from allocator: %zi\n", size, usable, offset);
}

void vorn_PrintMemoryBlocks(vorn_allocator *allocator, vorn_block_header *first_block, i32 verbose,
                            u32 category_filter, u32 command_filter, u32 kind_filter) {
    printf("Current used blocks in VORN memory\n");
    u32 free_blocks = 0, used_blocks = 0, device = 0, renderer = 0, matches = 0;
    vorn_block_header *first = first_block ? first_block : allocator ? allocator->first_pool : nullptr;
    if (allocator) vorn__spin_lock(&allocator->lock);
    // An explicit `first_block` restricts the walk to its own pool, so the totals below then cover
    // that pool alone.
    walk_pools(first, first_block == nullptr, [&](vorn_block_header *block) {
        if (vorn__block_is_free(block)) {
            free_blocks++;
            return;
        }
        used_blocks++;
        void *usable = vorn__block_usable(block);
        if (verbose) vorn__print_allocation(allocator, usable, block, category_filter, command_filter, kind_filter);
        // Reads marker, category and command in one go. The device and renderer totals ignore the
        // filters and `verbose`.
        u32 word = (u32)vorn__peek((u8 *)usable + 4, 4);
        if ((word & VORN_TAG_MARKER_MASK) != VORN_TAG_MARKER) return;
        u32 category = (word >> 16) & 0xFF, command = word >> 24;
        if (category == VORN_ALLOCATION_CATEGORY_DEVICE) device++;
        if (category == VORN_ALLOCATION_CATEGORY_RENDERER) renderer++;
        if (command == command_filter && category == category_filter) matches++;
    });
    if (allocator) vorn__spin_unlock(&allocator->lock);
    printf("Free blocks: %u, Used blocks: %u\n", free_blocks, used_blocks);
    printf("Device allocations: %u, Renderer Allocations: %u, Filter Allocations: %u\n", device, renderer, matches);
}

void *vorn__find_owned_object(vorn_allocator *allocator, u32 tag, u64 owner_offset, const void *owner, u64 size) {
    void *found = nullptr;
    vorn__spin_lock(&allocator->lock);
    walk_pools(allocator->first_pool, true, [&](vorn_block_header *block) {
        // The walk cannot stop early, so later blocks are skipped once something is found. The
        // size test also keeps the peeks inside the block, provided `size` covers `owner_offset` +
        // 8.
        if (found || vorn__block_is_free(block) || vorn__block_size(block) < size) return;
        u8 *usable = (u8 *)vorn__block_usable(block);
        if (vorn__peek(usable, 4) == tag && vorn__peek(usable + owner_offset, 8) == (u64)(uintptr_t)owner)
            found = usable;
    });
    vorn__spin_unlock(&allocator->lock);
    // The lock is already released here, so the pointer stays valid only while no other thread
    // frees the object.
    return found;
}
