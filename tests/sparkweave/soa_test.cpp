// Structure-of-arrays buffers: placement, layouts, ring-preserving grow and
// shrink, shared copies. Dead slots carry a marker so that copying more than
// the live elements shows up even inside the memory pool, where
// AddressSanitizer cannot see block boundaries.
#include <sparkweave/core/memory.h>
#include <sparkweave/core/soa.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class SoaBuffer : public ::testing::Test {
protected:
    void SetUp() override { fyr_InitialiseMemory(64ull << 20); }
};

u64 round16(u64 v) { return (v + 15) / 16 * 16; }

// Checks placement for `capacity`: arrays in declaration order, each on a
// multiple of 16 from the block, packed with only alignment padding between
// them, the block size the final offset, and every owner pointer published.
void ExpectPlacement(const fyr_soa_buffer &b, const void *owner) {
    u64 offset = 0;
    for (u32 i = 0; i < b.arrays.count; ++i) {
        const fyr_soa_array *a = fyr__soa_buffer_array(&b, i);
        SCOPED_TRACE(i);
        EXPECT_EQ((u8 *)a->address - (u8 *)b.data, (i64)offset);
        EXPECT_EQ((uintptr_t)a->address % 16, 0u);
        void *published;
        memcpy(&published, (const u8 *)owner + a->owner_offset, sizeof(void *));
        EXPECT_EQ(published, a->address);
        offset = round16(offset + (u64)b.capacity * a->element_size);
    }
    EXPECT_EQ(b.block_size, offset);
}

// Owner of up to nine consecutive array pointers (the generic layouts).
struct pointer_owner {
    void *p[9];
};

TEST_F(SoaBuffer, LayoutsPlaceArraysInDeclarationOrderOn16ByteBoundaries) {
    struct layout_case {
        const char *name;
        u32 requested, capacity, spare, arrays;
        std::vector<u64> sizes;
        void (*make)(fyr_soa_buffer *, void *, u32);
    };
    const std::vector<layout_case> cases = {
        {"particle bank", 100, 104, 4, 27,
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 8},
         [](fyr_soa_buffer *b, void *o, u32 c) { fyr__soa_layout_particle_bank(b, (fyr_particle_soa *)o, c); }},
        {"spawn locations", 100, 104, 4, 8, {4, 4, 4, 4, 4, 4, 4, 4},
         [](fyr_soa_buffer *b, void *o, u32 c) { fyr__soa_layout_spawn_locations(b, (fyr_spawn_location_soa *)o, c); }},
        {"path points", 32, 36, 4, 4, {4, 4, 4, 4}, fyr__soa_layout_path_points},
        {"ribbons", 10, 12, 4, 9, {64, 4, 4, 4, 4, 4, 4, 4, 4}, fyr__soa_layout_ribbons},
        {"capture buffer", 7, 8, 0, 3, {12, 4, 48}, fyr__soa_layout_capture_buffer},
        {"recorded sprites", 5, 8, 4, 3, {64, 12, 4}, fyr__soa_layout_recorded_sprites},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.name);
        alignas(16) u8 owner[sizeof(fyr_particle_soa) + sizeof(pointer_owner)] = {};
        fyr_soa_buffer b = {};
        fyr__soa_buffer_reset(&b);
        c.make(&b, owner, c.requested);
        EXPECT_EQ(b.capacity, c.capacity);
        EXPECT_EQ(b.spare, c.spare);
        EXPECT_EQ(b.alignment, 16u);
        ASSERT_EQ(b.arrays.count, c.arrays);
        u64 element_bytes = 0;
        for (u32 i = 0; i < c.arrays; ++i) {
            EXPECT_EQ(fyr__soa_buffer_array(&b, i)->element_size, c.sizes[i]);
            element_bytes += c.sizes[i];
        }
        EXPECT_EQ(b.element_bytes, element_bytes);
        ExpectPlacement(b, owner);
        // The whole block is zero.
        for (u64 i = 0; i < b.block_size; ++i) ASSERT_EQ(((u8 *)b.data)[i], 0) << i;
        fyr__soa_buffer_free(&b);
    }
}

TEST_F(SoaBuffer, ParticleBankPublishesEveryNamedField) {
    fyr_particle_soa soa = {};
    fyr_soa_buffer b = {};
    fyr__soa_buffer_reset(&b);
    fyr__soa_layout_particle_bank(&b, &soa, 100);
    ASSERT_EQ(b.capacity, 104u);
    // Owner fields follow their own order; the block follows the declaration
    // order: uid first, quaternion (8 bytes) 16th, roll_quaternion (8 bytes)
    // last.
    EXPECT_EQ((void *)soa.uid, b.data);
    EXPECT_EQ((u8 *)soa.captured_index - (u8 *)b.data, 416);
    EXPECT_EQ((u8 *)soa.direction - (u8 *)b.data, 7 * 416);
    EXPECT_EQ((u8 *)soa.quaternion - (u8 *)b.data, 15 * 416);
    EXPECT_EQ((u8 *)soa.random_color - (u8 *)b.data, 15 * 416 + 832);
    EXPECT_EQ((u8 *)soa.yaw_spin - (u8 *)b.data, 24 * 416 + 832);
    EXPECT_EQ((u8 *)soa.roll_quaternion - (u8 *)b.data, 25 * 416 + 832);
    EXPECT_EQ(b.block_size, 25u * 416 + 2 * 832);
    // Every array is usable for the full capacity.
    for (u32 i = 0; i < b.capacity; ++i) {
        soa.quaternion[i] = ~0ull;
        soa.yaw_spin[i] = 1.0f;
        soa.roll_quaternion[i] = ~0ull;
    }
    fyr__soa_buffer_free(&b);
}

TEST_F(SoaBuffer, FinaliseRoundsAboveAndPlacesWithPadding) {
    struct two_arrays {
        u32 *a;
        u8 *b;
    } owner = {};
    u32 callback_previous = 12345;
    fyr_soa_buffer b = {};  // zero-filled works like a reset buffer
    b.user_data = &callback_previous;
    b.resize_callback = [](fyr_soa_buffer *buffer, u32 previous) { *(u32 *)buffer->user_data = previous; };
    fyr__soa_buffer_declare_array(&b, offsetof(two_arrays, a), 4);
    fyr__soa_buffer_declare_array(&b, offsetof(two_arrays, b), 12);
    fyr__soa_buffer_finalise(&b, &owner, 8, 16, 0);  // 8 becomes 12
    EXPECT_EQ(b.capacity, 12u);
    EXPECT_EQ((u8 *)owner.a - (u8 *)b.data, 0);
    EXPECT_EQ(owner.b - (u8 *)b.data, 48);
    EXPECT_EQ(b.block_size, 192u);
    EXPECT_EQ(callback_previous, 0u);
    fyr__soa_buffer_free(&b);

    // Capacities already on the granule still move up one step.
    fyr_soa_buffer c = {};
    fyr__soa_buffer_reset(&c);
    fyr__soa_buffer_declare_array(&c, 0, 4);
    void *one[1];
    fyr__soa_buffer_finalise(&c, one, 0, 16, 0);
    EXPECT_EQ(c.capacity, 4u);
    fyr__soa_buffer_free(&c);
}

TEST_F(SoaBuffer, GrowCapacityRule) {
    struct grow_case {
        u32 capacity, requested;
        bool exact;
        u32 expected;
    };
    const grow_case cases[] = {
        {104, 50, false, 160},   // 104 + 52 = 156, then the granule step
        {104, 50, true, 156},
        {104, 300, false, 304},  // the request wins when above the capacity
        {104, 301, true, 301},
        {4, 0, false, 8},        // 4 + 2 = 6 -> 8
    };
    for (const grow_case &c : cases) {
        SCOPED_TRACE(c.requested);
        u32 *owner[1] = {};
        fyr_soa_buffer b = {};
        fyr__soa_buffer_reset(&b);
        fyr__soa_buffer_declare_array(&b, 0, 4);
        fyr__soa_buffer_finalise(&b, owner, c.capacity - 4, 16, 4);
        ASSERT_EQ(b.capacity, c.capacity);
        EXPECT_TRUE(fyr__soa_buffer_grow(&b, b.capacity, c.requested, true, c.exact));
        EXPECT_EQ(b.capacity, c.expected);
        EXPECT_EQ((void *)owner[0], b.data);
        EXPECT_GE(b.block_size, (u64)c.expected * 4);
        owner[0][c.expected - 1] = 7;  // the last slot is inside the block
        fyr__soa_buffer_free(&b);
    }
}

// A buffer of three arrays (4, 8 and 12 bytes) whose live ring holds
// element i as the value 1000 + i in every lane of every array.
struct ring_owner {
    u32 *a;
    u64 *b;
    u8 *c;  // 12-byte elements
};

// Dead slots hold a marker: a grow or shrink that copies more than the live
// elements carries it into the new block.
void FillRing(fyr_soa_buffer *b, ring_owner *o, u32 start, u32 count) {
    memset(o->a, 0xEE, b->capacity * 4u);
    memset(o->b, 0xEE, b->capacity * 8u);
    memset(o->c, 0xEE, b->capacity * 12u);
    b->start = start;
    b->count = count;
    for (u32 i = 0; i < count; ++i) {
        const u32 slot = (start + i) % b->capacity;
        o->a[slot] = 1000 + i;
        o->b[slot] = 1000 + i;
        for (int k = 0; k < 3; ++k) memcpy(o->c + slot * 12 + k * 4, &o->a[slot], 4);
    }
}

void ExpectRingAtZero(const fyr_soa_buffer &b, const ring_owner &o, u32 count) {
    EXPECT_EQ(b.start, 0u);
    EXPECT_EQ(b.count, count);
    for (u32 i = 0; i < b.capacity; ++i) {
        const u32 expect = i < count ? 1000 + i : 0;  // slots past the live ring are zero
        ASSERT_EQ(o.a[i], expect) << i;
        ASSERT_EQ(o.b[i], expect) << i;
        for (int k = 0; k < 3; ++k) {
            u32 v;
            memcpy(&v, o.c + i * 12 + k * 4, 4);
            ASSERT_EQ(v, expect) << i;
        }
    }
}

fyr_soa_buffer MakeRingBuffer(ring_owner *o, u32 capacity, u32 spare) {
    fyr_soa_buffer b = {};
    fyr__soa_buffer_reset(&b);
    fyr__soa_buffer_declare_array(&b, offsetof(ring_owner, a), 4);
    fyr__soa_buffer_declare_array(&b, offsetof(ring_owner, b), 8);
    fyr__soa_buffer_declare_array(&b, offsetof(ring_owner, c), 12);
    fyr__soa_buffer_finalise(&b, o, capacity - 4, 16, spare);
    return b;
}

TEST_F(SoaBuffer, GrowAndShrinkKeepTheLiveRingInOrder) {
    struct ring_case {
        u32 start, count;
    };
    // Capacity 104: wrapped rings, a ring ending exactly at the end, a ring
    // at slot 0, a full ring and an empty one.
    const ring_case cases[] = {{100, 8}, {97, 8}, {96, 8}, {0, 8}, {50, 104}, {103, 1}, {20, 0}};
    for (const ring_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        ring_owner o = {};
        fyr_soa_buffer b = MakeRingBuffer(&o, 104, 4);
        FillRing(&b, &o, c.start, c.count);
        u32 previous = 0;
        b.user_data = &previous;
        b.resize_callback = [](fyr_soa_buffer *buffer, u32 p) { *(u32 *)buffer->user_data = p; };
        fyr__soa_buffer_grow(&b, 104, 0, true, false);
        EXPECT_EQ(previous, 104u);
        EXPECT_EQ(b.capacity, 160u);
        ExpectRingAtZero(b, o, c.count);
        fyr__soa_buffer_free(&b);
    }
    for (const ring_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shrink start " << c.start << " count " << c.count);
        ring_owner o = {};
        fyr_soa_buffer b = MakeRingBuffer(&o, 104, 4);
        FillRing(&b, &o, c.start, c.count);
        fyr__soa_buffer_shrink(&b);
        if (c.count == 0) {
            EXPECT_EQ(b.data, nullptr);
            continue;
        }
        if (c.count == 104) {
            EXPECT_EQ(b.capacity, 104u);  // full: nothing to do
            EXPECT_EQ(b.start, c.start);
            fyr__soa_buffer_free(&b);
            continue;
        }
        // count + spare, kept a multiple of four: 8 + 4 = 12, 1 + 4 -> 8.
        EXPECT_EQ(b.capacity % 4, 0u);
        EXPECT_EQ(b.capacity, (c.count + 4 + 3) / 4 * 4);
        ExpectRingAtZero(b, o, c.count);
        fyr__soa_buffer_free(&b);
    }
}

TEST_F(SoaBuffer, ShrinkCopiesOnlyTheLiveElements) {
    // Count 10, spare 4: the new block is far smaller than the old capacity;
    // copying the old capacity into it would run past its arrays.
    ring_owner o = {};
    fyr_soa_buffer b = MakeRingBuffer(&o, 104, 4);
    FillRing(&b, &o, 98, 10);
    u32 calls = 0;
    b.user_data = &calls;
    b.resize_callback = [](fyr_soa_buffer *buffer, u32) { ++*(u32 *)buffer->user_data; };
    fyr__soa_buffer_shrink(&b);
    EXPECT_EQ(calls, 0u);  // shrinking does not run the callback
    EXPECT_EQ(b.capacity, 16u);  // 14 rounded up to the granule
    ExpectRingAtZero(b, o, 10);
    // Grow again without copying: fresh zeroed arrays, count kept.
    fyr__soa_buffer_grow(&b, 16, 40, false, false);
    EXPECT_EQ(b.capacity, 44u);
    EXPECT_EQ(o.a[0], 0u);
    fyr__soa_buffer_free(&b);
}

TEST_F(SoaBuffer, FreeLeavesABufferReadyForNewDeclarations) {
    ring_owner o = {};
    fyr_soa_buffer b = MakeRingBuffer(&o, 104, 4);
    FillRing(&b, &o, 3, 5);
    fyr__soa_buffer_free(&b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.arrays.count, 0u);
    EXPECT_EQ(b.count, 0u);
    EXPECT_EQ(b.capacity, 0u);
    EXPECT_EQ(b.capacity_granule, 4u);
    EXPECT_EQ(b.alignment, 4u);
    pointer_owner points = {};
    fyr__soa_layout_path_points(&b, &points, 5);
    EXPECT_EQ(b.capacity, 8u);
    EXPECT_EQ(points.p[0], b.data);
    EXPECT_EQ(points.p[4], nullptr);
    EXPECT_EQ(b.arrays.count, 4u);
    EXPECT_EQ(b.element_bytes, 16u);
    fyr__soa_buffer_free(&b);
}

TEST_F(SoaBuffer, CopySharesTheBlockButNotTheDeclarations) {
    ring_owner o = {};
    fyr_soa_buffer source = MakeRingBuffer(&o, 104, 4);
    FillRing(&source, &o, 0, 6);
    fyr_soa_buffer copy = {};
    fyr__soa_buffer_copy(&copy, &source);
    EXPECT_EQ(copy.data, source.data);
    EXPECT_EQ(copy.capacity, source.capacity);
    EXPECT_EQ(copy.count, 6u);
    EXPECT_EQ(copy.block_size, source.block_size);
    EXPECT_NE(copy.arrays.data, source.arrays.data);
    EXPECT_GE(copy.arrays.capacity, 8u);
    ASSERT_EQ(copy.arrays.count, 3u);
    // Changes through the source's arrays show through the copy.
    o.a[2] = 77;
    EXPECT_EQ(((u32 *)fyr__soa_buffer_array(&copy, 0)->address)[2], 77u);
    // Only one of them frees the block; the copy gives back its declarations.
    fyr__vector_free(&copy.arrays);
    fyr__soa_buffer_free(&source);
}

}  // namespace
