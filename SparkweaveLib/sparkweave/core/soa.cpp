/*
 * Lays out parallel arrays in one block and moves them when the capacity changes. The layout
 * functions declare arrays and then finalise, which sizes the block, allocates it and writes the
 * array addresses into the owner. Growing and shrinking take the same path, with the live ring
 * copied between allocation and publishing, and the old block freed last. The offsets are not
 * stored: placing, publishing and copying each recompute them by one rule (capacity x element
 * size, rounded up to the alignment), so a change to that rule must be made in all three.
 */
#include "sparkweave/core/soa.h"

#include <cstddef>
#include <cstring>

#include "sparkweave/core/memory.h"

static inline u32 fyr__soa_granule(const fyr_soa_buffer *buffer) {
    // The fallback also keeps the divisor non-zero where capacities are rounded, so a zero-filled
    // buffer works without a reset.
    return buffer->capacity_granule ? buffer->capacity_granule : 4;
}

static inline u32 fyr__soa_alignment(const fyr_soa_buffer *buffer) {
    return buffer->alignment ? buffer->alignment : 4;
}

// Division rather than bit masking, so `a` need not be a power of two, but it must not be 0. With
// a = 16, 20 becomes 32 and 32 stays 32.
static inline u64 fyr__soa_round_up(u64 v, u64 a) { return (v + a - 1) / a * a; }

// Bytes of the block for `capacity` slots: each array takes capacity x its
// element size from the running offset, which is then rounded up to the
// alignment. Offsets are written to `offsets` when given.
static u64 fyr__soa_place(const fyr_soa_buffer *buffer, u32 capacity, u64 *offsets) {
    // For 5 slots and alignment 16, a 4-byte array ends at 20, so the next one starts at 32. The
    // last array is padded as well, so the result is a multiple of the alignment.
    const u64 alignment = fyr__soa_alignment(buffer);
    u64 offset = 0;
    for (u32 i = 0; i < buffer->arrays.count; ++i) {
        if (offsets) offsets[i] = offset;
        offset = fyr__soa_round_up(offset + (u64)capacity * fyr__soa_buffer_array(buffer, i)->element_size, alignment);
    }
    return offset;
}

static void *fyr__soa_allocate_block(const fyr_soa_buffer *buffer, u64 size) {
    u64 alignment = fyr__soa_alignment(buffer);
    // At least 8, so that 8-byte elements and the 64-bit words of larger records are aligned even
    // when the buffer asks for 4.
    if (alignment < 8) alignment = 8;
    if (size == 0) size = 16;  // a buffer without arrays still holds a block
    void *block = fyr__allocate_aligned(size, alignment);
    if (block) memset(block, 0, size);
    return block;
}

// Array addresses for `capacity` slots in `block`, stored in the descriptors
// and in the owner.
static void fyr__soa_publish(fyr_soa_buffer *buffer, void *block, u32 capacity) {
    const u64 alignment = fyr__soa_alignment(buffer);
    u64 offset = 0;
    for (u32 i = 0; i < buffer->arrays.count; ++i) {
        fyr_soa_array *array = fyr__soa_buffer_array(buffer, i);
        array->address = block ? (u8 *)block + offset : nullptr;
        // The owner's field is written as raw bytes at its offset, which works for a pointer to
        // any element type. Without an owner, as in a clone, just the descriptors change.
        if (buffer->owner) memcpy((u8 *)buffer->owner + array->owner_offset, &array->address, sizeof(void *));
        offset = fyr__soa_round_up(offset + (u64)capacity * array->element_size, alignment);
    }
}

// Copies exactly the live elements of every array from the current block
// (capacity slots, ring at start) to slots 0..count-1 of `block` laid out for
// `capacity_to` slots. At most two copies per array.
static void fyr__soa_copy_live(const fyr_soa_buffer *buffer, void *block, u32 capacity_to) {
    // Must run before the new addresses are published, because the descriptors are still the way
    // to find the old arrays.
    if (!buffer->data || buffer->count == 0 || buffer->capacity == 0) return;
    u32 count = buffer->count;
    if (count > buffer->capacity) count = buffer->capacity;
    if (count > capacity_to) count = capacity_to;
    const u32 start = buffer->start % buffer->capacity;
    // The part from start up to the end of the array, then the part that wrapped to slot 0. With
    // capacity 8, start 6 and count 5, first is 2 and second is 3: slots 6 and 7 go to 0 and 1,
    // slots 0 to 2 go to 2 to 4.
    const u32 first = count < buffer->capacity - start ? count : buffer->capacity - start;
    const u32 second = count - first;
    const u64 alignment = fyr__soa_alignment(buffer);
    u64 offset = 0;
    for (u32 i = 0; i < buffer->arrays.count; ++i) {
        const fyr_soa_array *array = fyr__soa_buffer_array(buffer, i);
        const u64 size = array->element_size;
        const u8 *from = (const u8 *)array->address;
        u8 *to = (u8 *)block + offset;
        if (from && size) {
            memcpy(to, from + (u64)start * size, (u64)first * size);
            if (second) memcpy(to + (u64)first * size, from, (u64)second * size);
        }
        offset = fyr__soa_round_up(offset + (u64)capacity_to * size, alignment);
    }
}

void fyr__soa_buffer_reset(fyr_soa_buffer *buffer) {
    buffer->block_size = 0;
    buffer->element_bytes = 0;
    buffer->count = 0;
    buffer->start = 0;
    buffer->capacity = 0;
    buffer->capacity_granule = 4;
    buffer->spare = 0;
    buffer->alignment = 4;
    // The declaration vector is freed before it is initialised, so it must already be valid or
    // zero-filled; a reset on uninitialised memory would free a garbage pointer.
    fyr__vector_free(&buffer->arrays);
    fyr__vector_init(&buffer->arrays);
    buffer->user_data = nullptr;
    buffer->resize_callback = nullptr;
    buffer->owner = nullptr;
    buffer->data = nullptr;
}

void fyr__soa_buffer_declare_array(fyr_soa_buffer *buffer, u64 owner_offset, u64 element_size) {
    fyr_soa_array array = {nullptr, owner_offset, element_size};
    fyr__vector_push_back<fyr_soa_array>(&buffer->arrays, array);
}

void fyr__soa_buffer_finalise(fyr_soa_buffer *buffer, void *owner, u32 capacity, u32 alignment, u32 spare) {
    // The sum is added to what is already there, so a second finalise without a reset or free in
    // between would count the arrays twice.
    for (u32 i = 0; i < buffer->arrays.count; ++i) buffer->element_bytes += fyr__soa_buffer_array(buffer, i)->element_size;
    buffer->spare = spare;
    buffer->alignment = alignment;
    const u32 granule = fyr__soa_granule(buffer);
    // Strictly above the request even when that is already a multiple: with granule 4, both 8 and
    // 10 give 12.
    const u32 n = capacity - capacity % granule + granule;
    const u64 size = fyr__soa_place(buffer, n, nullptr);
    void *block = fyr__soa_allocate_block(buffer, size);
    // Set before the failure branch, so that publishing there can also put null into the owner's
    // pointers.
    buffer->owner = owner;
    if (!block) {
        // Out of memory: no arrays (null addresses), capacity 0.
        buffer->block_size = 0;
        buffer->data = nullptr;
        buffer->capacity = 0;
        fyr__soa_publish(buffer, nullptr, 0);
        return;
    }
    buffer->block_size = size;
    buffer->data = block;
    buffer->capacity = n;
    fyr__soa_publish(buffer, block, n);
    if (buffer->resize_callback) buffer->resize_callback(buffer, 0);
}

// Both blocks exist at once while growing, so peak memory is the old size plus the new. Without
// `copy` the count is kept but the new slots are all zero, and filling them is left to the caller
// or the callback.
bool fyr__soa_buffer_grow(fyr_soa_buffer *buffer, u32 previous_capacity, u32 requested, bool copy, bool exact) {
    // From capacity 12, a request of 12 or less gives 18, which becomes 20 after rounding; a
    // request of 30 gives 32, or exactly 30 with `exact`.
    u32 n = requested > buffer->capacity ? requested : buffer->capacity + buffer->capacity / 2;
    if (!exact) {
        const u32 granule = fyr__soa_granule(buffer);
        n = n - n % granule + granule;
    }
    const u64 size = fyr__soa_place(buffer, n, nullptr);
    void *block = fyr__soa_allocate_block(buffer, size);
    if (!block) return false;  // out of memory: the buffer stays as it was
    // The order matters: copying reads the old addresses, publishing overwrites them, and the old
    // block can be freed once neither the descriptors nor the owner point into it.
    if (copy) fyr__soa_copy_live(buffer, block, n);
    void *old = buffer->data;
    buffer->block_size = size;
    buffer->data = block;
    buffer->capacity = n;
    if (buffer->count > n) buffer->count = n;
    fyr__soa_publish(buffer, block, n);
    if (old) fyr_FreeMemory(fyr__get_allocator(), old);
    // The callback sees the new capacity and addresses but still the old start, which is cleared
    // after it returns.
    if (buffer->resize_callback) buffer->resize_callback(buffer, previous_capacity);
    buffer->start = 0;
    return true;
}

void fyr__soa_buffer_shrink(fyr_soa_buffer *buffer) {
    if (buffer->count == buffer->capacity) return;
    if (buffer->count == 0) {
        // This drops the declarations and the callback too, so the buffer has to be declared and
        // finalised again before further use.
        fyr__soa_buffer_free(buffer);
        return;
    }
    // Kept a multiple of the granule so that slots still group into fours.
    const u32 granule = fyr__soa_granule(buffer);
    // Unlike growing, an exact multiple is kept: with granule 4 and spare 4, count 4 gives 8 slots
    // and count 5 gives 12.
    const u32 n = (u32)fyr__soa_round_up((u64)buffer->count + buffer->spare, granule);
    const u64 size = fyr__soa_place(buffer, n, nullptr);
    void *block = fyr__soa_allocate_block(buffer, size);
    if (!block) return;  // out of memory: keep the larger block
    fyr__soa_copy_live(buffer, block, n);
    void *old = buffer->data;
    buffer->block_size = size;
    buffer->data = block;
    buffer->capacity = n;
    fyr__soa_publish(buffer, block, n);
    if (old) fyr_FreeMemory(fyr__get_allocator(), old);
    buffer->start = 0;
}

// The owner's pointer fields are not touched and keep their old values, so they must not be
// followed until a new finalise. The callback, user data and spare are cleared with the rest.
void fyr__soa_buffer_free(fyr_soa_buffer *buffer) {
    if (buffer->data) fyr_FreeMemory(fyr__get_allocator(), buffer->data);
    fyr__vector_free(&buffer->arrays);
    memset(buffer, 0, sizeof(*buffer));
    buffer->capacity_granule = 4;
    buffer->alignment = 4;
}

void fyr__soa_buffer_copy(fyr_soa_buffer *destination, const fyr_soa_buffer *source) {
    if (destination == source) return;
    // The destination's own vector is set aside so that the raw copy does not replace its storage
    // pointer with the source's, which would leave both buffers sharing one declaration list. It
    // must therefore be valid or zero-filled on entry. The owner pointer is copied, so growing the
    // copy would write into the source's owner.
    fyr_vector arrays = destination->arrays;
    memcpy(destination, source, sizeof(*destination));
    destination->arrays = arrays;
    fyr__vector_copy<fyr_soa_array>(&destination->arrays, &source->arrays);
    fyr__vector_reserve<fyr_soa_array>(&destination->arrays, 8);
}

void fyr__soa_buffer_rebase(fyr_soa_buffer *buffer, void *block) {
    const u8 *old_block = (const u8 *)buffer->data;
    for (u32 i = 0; i < buffer->arrays.count; ++i) {
        fyr_soa_array *array = fyr__soa_buffer_array(buffer, i);
        // An array 64 bytes into the old block ends up 64 bytes into the new one; null addresses
        // stay null. The owner's fields are not updated here.
        if (array->address && old_block) array->address = (u8 *)block + ((const u8 *)array->address - old_block);
    }
    buffer->data = block;
}

bool fyr__soa_buffer_clone(fyr_soa_buffer *destination, const fyr_soa_buffer *source) {
    // Gives the copy below an empty declaration vector to fill instead of whatever the memory
    // held.
    memset(destination, 0, sizeof(*destination));
    fyr__soa_buffer_copy(destination, source);
    // Cleared so that a later grow or shrink of the clone cannot redirect the source owner's
    // pointers to the clone's block.
    destination->owner = nullptr;
    if (!source->data) return true;
    void *block = fyr__soa_allocate_block(source, source->block_size);
    // A differing count means the declarations could not be copied in full, which is treated like
    // a failed block allocation.
    if (!block || destination->arrays.count != source->arrays.count) {
        if (block) fyr_FreeMemory(fyr__get_allocator(), block);
        // At this point the field still holds the source's block, and the free below would release
        // it.
        destination->data = nullptr;
        fyr__soa_buffer_free(destination);
        return false;
    }
    // Whole block, dead slots included. Capacity, start and count are the same in both buffers, so
    // the ring stays valid without reordering.
    memcpy(block, source->data, source->block_size);
    fyr__soa_buffer_rebase(destination, block);
    return true;
}

// ---------------------------------------------------------------------------
// Layouts

#define FYR_SOA_FIELD(record, field) fyr__soa_buffer_declare_array(buffer, offsetof(record, field), 4)

// The order of these calls sets the position in the block, while offsetof picks the owner's
// pointer, so the two orders may differ. Reordering moves data within the block; a wrong element
// size makes neighbouring arrays overlap or wastes space.
void fyr__soa_layout_particle_bank(fyr_soa_buffer *buffer, fyr_particle_soa *owner, u32 capacity) {
    FYR_SOA_FIELD(fyr_particle_soa, uid);
    FYR_SOA_FIELD(fyr_particle_soa, captured_index);
    FYR_SOA_FIELD(fyr_particle_soa, age);
    FYR_SOA_FIELD(fyr_particle_soa, inverse_max_age);
    FYR_SOA_FIELD(fyr_particle_soa, position_x);
    FYR_SOA_FIELD(fyr_particle_soa, position_y);
    FYR_SOA_FIELD(fyr_particle_soa, position_z);
    FYR_SOA_FIELD(fyr_particle_soa, direction);
    FYR_SOA_FIELD(fyr_particle_soa, depth_index);
    FYR_SOA_FIELD(fyr_particle_soa, intensity);
    FYR_SOA_FIELD(fyr_particle_soa, noise_offset);
    FYR_SOA_FIELD(fyr_particle_soa, noise_resolution);
    FYR_SOA_FIELD(fyr_particle_soa, rotations);
    FYR_SOA_FIELD(fyr_particle_soa, path_position);
    FYR_SOA_FIELD(fyr_particle_soa, path_offset);
    // Declared by hand because the macro fixes the element size at 4. Four slots take 32 bytes
    // here, still a multiple of 16, so no padding is added.
    fyr__soa_buffer_declare_array(buffer, offsetof(fyr_particle_soa, quaternion), 8);
    FYR_SOA_FIELD(fyr_particle_soa, random_color);
    FYR_SOA_FIELD(fyr_particle_soa, image_frame);
    FYR_SOA_FIELD(fyr_particle_soa, flags);
    FYR_SOA_FIELD(fyr_particle_soa, base_velocity);
    FYR_SOA_FIELD(fyr_particle_soa, base_weight);
    FYR_SOA_FIELD(fyr_particle_soa, base_width);
    FYR_SOA_FIELD(fyr_particle_soa, base_height);
    FYR_SOA_FIELD(fyr_particle_soa, roll_spin);
    FYR_SOA_FIELD(fyr_particle_soa, pitch_spin);
    FYR_SOA_FIELD(fyr_particle_soa, yaw_spin);
    fyr__soa_buffer_declare_array(buffer, offsetof(fyr_particle_soa, roll_quaternion), 8);
    fyr__soa_buffer_finalise(buffer, owner, capacity, 16, 4);
}

// A capacity of 10 becomes 12 slots, so each array takes 48 bytes and the whole block 384.
void fyr__soa_layout_spawn_locations(fyr_soa_buffer *buffer, fyr_spawn_location_soa *owner, u32 capacity) {
    FYR_SOA_FIELD(fyr_spawn_location_soa, world_position_x);
    FYR_SOA_FIELD(fyr_spawn_location_soa, world_position_y);
    FYR_SOA_FIELD(fyr_spawn_location_soa, world_position_z);
    FYR_SOA_FIELD(fyr_spawn_location_soa, captured_world_position_x);
    FYR_SOA_FIELD(fyr_spawn_location_soa, captured_world_position_y);
    FYR_SOA_FIELD(fyr_spawn_location_soa, captured_world_position_z);
    FYR_SOA_FIELD(fyr_spawn_location_soa, normalised_age);
    FYR_SOA_FIELD(fyr_spawn_location_soa, link);
    fyr__soa_buffer_finalise(buffer, owner, capacity, 16, 4);
}

#undef FYR_SOA_FIELD

// Declares arrays whose owner pointers are consecutive, in order.
static void fyr__soa_declare_sequence(fyr_soa_buffer *buffer, const u64 *sizes, u32 n) {
    // On a 64-bit platform the third array's pointer is at byte 16 of the owner. The owner's
    // leading fields must be pointers in the same order as the sizes.
    for (u32 i = 0; i < n; ++i) fyr__soa_buffer_declare_array(buffer, (u64)i * sizeof(void *), sizes[i]);
}

void fyr__soa_layout_path_points(fyr_soa_buffer *buffer, void *owner, u32 capacity) {
    static const u64 sizes[] = {4, 4, 4, 4};
    fyr__soa_declare_sequence(buffer, sizes, 4);
    fyr__soa_buffer_finalise(buffer, owner, capacity, 16, 4);
}

void fyr__soa_layout_ribbons(fyr_soa_buffer *buffer, void *owner, u32 capacity) {
    // The number passed with the table must match its length, here and in the layouts below, as
    // the loop does not check it.
    static const u64 sizes[] = {64, 4, 4, 4, 4, 4, 4, 4, 4};
    fyr__soa_declare_sequence(buffer, sizes, 9);
    fyr__soa_buffer_finalise(buffer, owner, capacity, 16, 4);
}

void fyr__soa_layout_capture_buffer(fyr_soa_buffer *buffer, void *owner, u32 capacity) {
    static const u64 sizes[] = {12, 4, 48};
    fyr__soa_declare_sequence(buffer, sizes, 3);
    // With a spare of 0, shrinking leaves no headroom beyond the rounding: 5 live elements give 8
    // slots.
    fyr__soa_buffer_finalise(buffer, owner, capacity, 16, 0);
}

void fyr__soa_layout_recorded_sprites(fyr_soa_buffer *buffer, void *owner, u32 capacity) {
    // For any multiple of four slots these sizes fill whole 16-byte units (256, 48 and 16 bytes
    // per four), so the arrays follow one another without gaps.
    static const u64 sizes[] = {64, 12, 4};
    fyr__soa_declare_sequence(buffer, sizes, 3);
    fyr__soa_buffer_finalise(buffer, owner, capacity, 16, 4);
}
