// Test helpers for the renderer's host allocator: a standalone allocator whose
// pools come from the process heap, and an invariant checker that walks every
// pool and every free list and compares them with each other and with the
// allocator's counters.
#pragma once

#include <vorn_vulkan/vorn.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

// An allocator owned by the test: its first region of `first_size` bytes and
// every pool that growth adds come from the process heap.
struct StandaloneAllocator {
    vorn_pool_list pools{};
    vorn_allocator *allocator = nullptr;

    StandaloneAllocator(u64 first_size, u64 pool_size, bool can_grow = true) {
        pools.pool_size = pool_size;
        allocator = vorn__create_allocator(&pools, first_size, nullptr);
        if (allocator && !can_grow) allocator->pools = nullptr;
    }
    ~StandaloneAllocator() { vorn__release_pools(&pools); }
    StandaloneAllocator(const StandaloneAllocator &) = delete;
    StandaloneAllocator &operator=(const StandaloneAllocator &) = delete;
};

namespace host_memory_checker {

inline std::string fail(const char *format, unsigned long long a = 0, unsigned long long b = 0) {
    char text[256];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

// Reads a free block's list links (they lie in poisoned memory in sanitizer builds).
inline vorn_free_block *link(const vorn_free_block *block, int which) {
    return (vorn_free_block *)(uintptr_t)vorn__peek((const u8 *)block + 24 + 8 * which, 8);
}

struct Walk {
    std::set<const vorn_block_header *> free_blocks;
    u32 used = 0;
    u64 free_bytes = 0;
    u64 pool_bytes = 0;
};

// Walks one pool; "" when its blocks are consistent.
inline std::string walk_pool(vorn_block_header *first, Walk *walk) {
    vorn_block_header *previous = nullptr;
    u64 span = 0, blocks = 0;
    vorn_block_header *block = first;
    for (;; block = vorn__block_next(block)) {
        u64 word = vorn__block_size_word(block), size = vorn__block_size(block);
        bool previous_free = previous && vorn__block_is_free(previous);
        if (((word & VORN_BLOCK_PREVIOUS_FREE) != 0) != previous_free)
            return fail("previous-free flag wrong at block %llu of a pool", blocks);
        if (previous_free && vorn__block_previous(block) != previous)
            return fail("previous-block pointer wrong at block %llu", blocks);
        if (size == 0) break;  // end marker
        if (size % 8 || size < VORN_MINIMUM_ALLOCATION) return fail("block size %llu is not a usable size", size);
        if (previous_free && vorn__block_is_free(block)) return fail("two adjacent free blocks (size %llu)", size);
        if (vorn__block_is_free(block)) {
            walk->free_blocks.insert(block);
            walk->free_bytes += size;
        } else {
            walk->used++;
        }
        span += size + (blocks ? VORN_BLOCK_HEADER_SIZE : 0);
        ++blocks;
        previous = block;
    }
    walk->pool_bytes += span;
    return "";
}

// Walks the lists; "" when every listed block is free, filed in its class,
// linked both ways, and the bitmaps say exactly which lists are non-empty.
inline std::string walk_lists(vorn_allocator *a, std::set<const vorn_block_header *> *listed) {
    vorn_free_block *null = &a->null_block;
    if (null->previous_free != null || null->next_free != null || null->header.size != 0)
        return fail("the null block was changed");
    for (u32 f = 0; f < VORN_MEMORY_ROWS; ++f) {
        if (((a->first_level_bitmap >> f) & 1) != (a->second_level_bitmaps[f] != 0))
            return fail("first-level bit %llu disagrees with its row", f);
        for (u32 s = 0; s < VORN_MEMORY_LISTS; ++s) {
            vorn_free_block *entry = a->lists[f][s];
            if (((a->second_level_bitmaps[f] >> s) & 1) != (entry != null))
                return fail("bit of list (%llu, %llu) disagrees with the list", f, s);
            vorn_free_block *previous = null;
            for (; entry != null; previous = entry, entry = link(entry, 1)) {
                if (link(entry, 0) != previous) return fail("broken back link in list (%llu, %llu)", f, s);
                if (!vorn__block_is_free(&entry->header)) return fail("used block on list (%llu, %llu)", f, s);
                u32 row, list;
                vorn__allocator_size_class(vorn__block_size(&entry->header), &row, &list);
                if (row != f || list != s) return fail("block filed in the wrong list (%llu, %llu)", f, s);
                if (!listed->insert(&entry->header).second) return fail("block listed twice in (%llu, %llu)", f, s);
            }
        }
    }
    return "";
}

// "" when the allocator's pools, lists, bitmaps and counters agree.
inline std::string check(vorn_allocator *a) {
    Walk walk;
    u32 pools = 0;
    for (vorn_block_header *pool = a->first_pool; pool; ++pools) {
        std::string problem = walk_pool(pool, &walk);
        if (!problem.empty()) return problem;
        vorn_block_header *end = pool;
        while (vorn__block_size(end)) end = vorn__block_next(end);
        pool = vorn__next_pool(end);
    }
    if (pools != a->pool_count) return fail("walked %llu pools, the allocator counts %llu", pools, a->pool_count);
    std::set<const vorn_block_header *> listed;
    std::string problem = walk_lists(a, &listed);
    if (!problem.empty()) return problem;
    if (listed != walk.free_blocks)
        return fail("%llu blocks listed, %llu free blocks in the pools", listed.size(), walk.free_blocks.size());
    if (a->free_blocks != walk.free_blocks.size())
        return fail("free-block counter %llu, walk %llu", a->free_blocks, walk.free_blocks.size());
    if (a->used_blocks != walk.used) return fail("used-block counter %llu, walk %llu", a->used_blocks, walk.used);
    if (a->free_bytes != walk.free_bytes) return fail("free-byte counter %llu, walk %llu", a->free_bytes, walk.free_bytes);
    if (a->pool_bytes != walk.pool_bytes) return fail("pool-byte counter %llu, walk %llu", a->pool_bytes, walk.pool_bytes);
    return "";
}

}  // namespace host_memory_checker
