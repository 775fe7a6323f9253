// A private pool allocator for the allocator's own tests: one block from the
// C heap with the control block at its start and the rest one pool, and the
// check that such a pool is whole again.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "sparkweave/core/memory.h"

namespace fyr_test {

struct PrivatePool {
    void *memory = nullptr;
    fyr_allocator *allocator = nullptr;
    void *region = nullptr;
    u64 region_size = 0;

    explicit PrivatePool(u64 bytes = 1 << 20) {
        memory = aligned_alloc(16, bytes);
        allocator = fyr__pool_init(memory);
        region = (u8 *)memory + sizeof(fyr_allocator);
        region_size = bytes - sizeof(fyr_allocator);
        fyr__pool_add_memory(allocator, region, region_size);
    }
    ~PrivatePool() { free(memory); }
    PrivatePool(const PrivatePool &) = delete;
    PrivatePool &operator=(const PrivatePool &) = delete;

    u64 first_payload() const { return (region_size - 24) & ~7ull; }
    fyr_pool_census census() const { return fyr__pool_census(region); }

    // The pool is back to one free block holding the whole first payload, and
    // the allocator's counters agree with a walk.
    void expect_whole() const {
        fyr_pool_census c = census();
        EXPECT_EQ(c.used_blocks, 0u);
        EXPECT_EQ(c.free_blocks, 1u);
        EXPECT_EQ(c.largest_free, first_payload());
        EXPECT_EQ(allocator->used_block_count, 0u);
        EXPECT_EQ(allocator->free_block_count, 1u);
        EXPECT_EQ(allocator->total_free_size, allocator->total_pool_size);
    }
};

}  // namespace fyr_test
