// Structure-of-arrays buffers: a set of parallel arrays laid out one after
// another in a single aligned block, grown and shrunk together, with their
// live elements kept as a ring. Each array's address is written into a
// pointer field of an owner record, so the code working on the data uses
// plain array pointers.
//
// Life cycle: reset (or zero-fill), declare the arrays, finalise once; then
// grow, shrink and finally free. After a free the buffer can be declared and
// finalised again.
//
// Live element i lives in slot (start + i) mod capacity. Every array starts on
// a multiple of the alignment (16 for every layout below) and the capacities
// the buffer chooses are multiples of the granule (4), so four consecutive
// slots form one aligned lane group.
#pragma once

#include "sparkweave/core/containers.h"
#include "sparkweave/core/platform.h"

struct fyr_soa_buffer;

// Run after the arrays were laid out or moved (finalise: previous capacity 0;
// grow: the argument the caller passed, normally the previous capacity).
typedef void (*fyr_soa_resize_callback)(fyr_soa_buffer *buffer, u32 previous_capacity);

// One declared array.
struct fyr_soa_array {
    void *address;      // set when the block is laid out
    u64 owner_offset;   // where in the owner the array's address is written
    u64 element_size;   // bytes per element
};

struct fyr_soa_buffer {
    u64 block_size;       // bytes of the data block as last laid out
    u64 element_bytes;    // sum of the element sizes of all declared arrays
    u32 count;            // live elements
    u32 start;            // slot of the first live element
    u32 capacity;         // slots in every array
    u32 capacity_granule; // capacities chosen by the buffer are multiples of it (4; 0 is read as 4)
    u32 spare;            // headroom owners keep below the capacity; shrinking leaves it
    u32 alignment;        // each array starts on a multiple of it (0 is read as 4)
    fyr_vector arrays;    // fyr_soa_array, in declaration order
    void *user_data;      // for the resize callback
    fyr_soa_resize_callback resize_callback;
    void *owner;          // the record whose pointer fields receive the array addresses
    void *data;           // the block
};

// The particle arrays of a particle bank, one pointer per attribute (the block
// itself follows the declaration order of fyr__soa_layout_particle_bank).
struct fyr_particle_soa {
    u32 *uid;
    u32 *captured_index;   // layer << 28 | sprite index in the last frame's sprite buffer
    f32 *age;              // milliseconds lived
    f32 *inverse_max_age;  // 1 / life in milliseconds
    f32 *position_x;
    f32 *position_y;
    f32 *position_z;
    union {
        f32 *rotations;          // roll in radians (2D billboards)
        u32 *rotations_packed;   // 3D: roll bits 0-9, yaw 10-19, pitch 20-29
    };
    u32 *direction;        // unit direction 10:10:10, z bits 0-9, y 10-19, x 20-29
    u64 *quaternion;       // four snorm16: x, y in the low word, z, w in the high word
    u32 *depth_index;
    f32 *path_position;
    f32 *path_offset;
    u32 *flags;            // bits 0-7 loop count; 0x100 jumped; 0x200 dead
    f32 *base_velocity;
    f32 *base_weight;
    f32 *base_width;
    f32 *base_height;
    f32 *noise_offset;
    f32 *noise_resolution;
    f32 *roll_spin;
    f32 *pitch_spin;
    f32 *yaw_spin;
    u64 *roll_quaternion;  // the sprite's quaternion words for the stored roll alone (xy low, zw high)
    f32 *intensity;
    f32 *random_color;
    f32 *image_frame;
};

// The arrays of a spawn-location bank.
struct fyr_spawn_location_soa {
    f32 *world_position_x;
    f32 *world_position_y;
    f32 *world_position_z;
    f32 *captured_world_position_x;
    f32 *captured_world_position_y;
    f32 *captured_world_position_z;
    f32 *normalised_age;
    u32 *link;
};

// Empty buffer ready for declarations (a block it held is not freed).
void fyr__soa_buffer_reset(fyr_soa_buffer *buffer);
// Appends an array {address not yet set, owner field offset, element size}.
void fyr__soa_buffer_declare_array(fyr_soa_buffer *buffer, u64 owner_offset, u64 element_size);
// Capacity becomes the next multiple of the granule above `capacity`; the
// block is allocated (aligned to `alignment`), zero-filled and published to
// `owner`; the resize callback runs with previous capacity 0.
void fyr__soa_buffer_finalise(fyr_soa_buffer *buffer, void *owner, u32 capacity, u32 alignment, u32 spare);
// New capacity: `requested` when above the capacity, else capacity + half,
// then (unless `exact`) the next multiple of the granule above. With `copy`
// the live ring moves to slots 0..count-1 in order. Start becomes 0. The
// resize callback runs with `previous_capacity`. True, unless the pool cannot
// provide the block: then false and the buffer is left as it was.
bool fyr__soa_buffer_grow(fyr_soa_buffer *buffer, u32 previous_capacity, u32 requested, bool copy, bool exact);
// Re-lays the block for count + spare slots (rounded up to the granule) with
// the live ring at slot 0; a count of 0 frees the buffer; nothing when the
// count equals the capacity. The resize callback is not run.
void fyr__soa_buffer_shrink(fyr_soa_buffer *buffer);
// Frees the block and the declarations; the buffer is ready for new ones.
void fyr__soa_buffer_free(fyr_soa_buffer *buffer);
// Copies every field; the destination gets its own copy of the declarations
// but shares the source's block (only one of the two may free it).
void fyr__soa_buffer_copy(fyr_soa_buffer *destination, const fyr_soa_buffer *source);
// Makes `block`, laid out as the buffer's own block, the buffer's block: each
// array's address moves to the same offset in it. The old block is not freed.
void fyr__soa_buffer_rebase(fyr_soa_buffer *buffer, void *block);
// A deep copy into `destination` (whose old contents are not freed): every
// field, the declarations and a block of its own holding the source's bytes;
// the copy publishes into no owner. False when memory ran out; the
// destination is then an empty buffer.
bool fyr__soa_buffer_clone(fyr_soa_buffer *destination, const fyr_soa_buffer *source);

// Slot of live element i.
inline u32 fyr__soa_buffer_slot(const fyr_soa_buffer *buffer, u32 i) {
    return buffer->capacity ? (buffer->start + i) % buffer->capacity : 0;
}
// Declared array `index` (declaration order).
inline fyr_soa_array *fyr__soa_buffer_array(const fyr_soa_buffer *buffer, u32 index) {
    return (fyr_soa_array *)buffer->arrays.data + index;
}

// The six layouts: each declares its arrays in order on a reset buffer and
// finalises with alignment 16.
//
// Particle bank (spare 4): the 26 arrays of fyr_particle_soa, declared uid,
// captured_index, age, inverse_max_age, position_x, position_y, position_z,
// direction, depth_index, intensity, noise_offset, noise_resolution,
// rotations, path_position, path_offset, quaternion (8 bytes), random_color,
// image_frame, flags, base_velocity, base_weight, base_width, base_height,
// roll_spin, pitch_spin, yaw_spin, roll_quaternion (8 bytes) (4 bytes each
// otherwise).
void fyr__soa_layout_particle_bank(fyr_soa_buffer *buffer, fyr_particle_soa *owner, u32 capacity);
// Spawn-location bank (spare 4): the eight 4-byte arrays of
// fyr_spawn_location_soa in its field order.
void fyr__soa_layout_spawn_locations(fyr_soa_buffer *buffer, fyr_spawn_location_soa *owner, u32 capacity);

// The remaining layouts write into an owner whose array pointers are
// consecutive pointer fields in declaration order, starting at `owner`.
//
// Path points (spare 4): x, y, z (f32) and a fourth 32-bit array.
void fyr__soa_layout_path_points(fyr_soa_buffer *buffer, void *owner, u32 capacity);
// Ribbons (spare 4): ribbon instances (64 bytes); age, life, random colour,
// image frame (f32); two unused 4-byte arrays; loop count, ribbon id (u32):
// nine pointers.
void fyr__soa_layout_ribbons(fyr_soa_buffer *buffer, void *owner, u32 capacity);
// Sprite capture (spare 0): sprite uid records (12 bytes), f32 interpolation
// factors, sprite instances (48 bytes).
void fyr__soa_layout_capture_buffer(fyr_soa_buffer *buffer, void *owner, u32 capacity);
// Ribbon capture (spare 4): ribbon instances (64 bytes), sprite uid records
// (12 bytes), f32 interpolation factors.
void fyr__soa_layout_recorded_sprites(fyr_soa_buffer *buffer, void *owner, u32 capacity);
