// Command-queue records of a context: the default record of each queue type
// and the named records a frame graph records into, found by the hash of the
// graph's name. Records and maps belong to the thread that drives the
// context's frames.
#include "queues.h"

#include "../backend/platform_table.h"
#include "context.h"
#include "device.h"

#include <cstring>
#include <xxhash.h>

#define NO_INDEX VORN_NO_INDEX

static void destroy_record(vorn_context *context, vorn_context_queue *record);

// Returns a record that no map or default slot knows yet: the caller owns it until it stores it or
// passes it to destroy_record. `family_position` is a position in the device's family list; one
// past the end, or one with a null family, gives null, as does a back end without the two
// functions needed here.
vorn_context_queue *vorn__create_context_queue(vorn_context *context, u32 family_position) {
    vorn_device *device = context->device;
    vorn_platform *platform = device->platform;
    vorn_queue_lists *lists = &device->queue_lists;
    if (family_position >= vorn__vector_count(lists->families) || !lists->families[family_position]) return nullptr;
    if (!platform->new_context_queue_backend || !platform->create_context_queue_pools) return nullptr;
    vorn_context_queue *record =
        (vorn_context_queue *)vorn__allocate_zeroed(context->allocator, sizeof(vorn_context_queue));
    // The zeroed memory matters: destroy_record may get this record half made, and a null backend
    // there tells it to skip the platform clean-up.
    if (!record) return nullptr;
    record->family = lists->families[family_position];
    record->backend = platform->new_context_queue_backend(context);
    if (!record->backend || !platform->create_context_queue_pools(context, record)) {
        destroy_record(context, record);
        return nullptr;
    }
    return record;
}

// ---------------------------------------------------------------------------
// Named records

// Puts a new record in the map under `hash`; 0 when memory cannot be had.
static i32 place_record(vorn_allocator *allocator, vorn_command_queue_map *map, u64 hash, vorn_context_queue *record) {
    vorn_map_key *entry = vorn__find_key(map->keys, hash);
    if (entry) {  // a key whose record was taken away
        entry->index = vorn__vector_count(map->records);
        return vorn__vector_push_value(allocator, &map->records, record) != nullptr;
    }
    u32 index;
    // An index on the free list names an emptied slot, which is filled again before the list
    // grows. With no free index and 3 records, the push makes 4 and the new index is 3.
    if (vorn__vector_pop_value(map->free_indices, &index)) {
        map->records[index] = record;
    } else {
        if (!vorn__vector_push_value(allocator, &map->records, record)) return 0;
        index = vorn__vector_count(map->records) - 1;
    }
    // Without a key the record could not be found again, so its slot is emptied and offered for
    // reuse. The slot must be null because the caller destroys the record on failure, and the
    // walks over map->records would otherwise touch it afterwards.
    if (!vorn__insert_key(allocator, &map->keys, hash, index)) {
        map->records[index] = nullptr;
        vorn__vector_push_value(allocator, &map->free_indices, index);
        return 0;
    }
    map->last_index = index;
    return 1;
}

// The record's command buffers start over: its pool of the current frame in
// flight is reset and the next command buffer handed out is the first.
static void start_over(vorn_context *context, vorn_context_queue *record) {
    vorn_platform *platform = context->device->platform;
    if (platform->reset_context_queue_pool) platform->reset_context_queue_pool(context, record, 0);
    record->cursor = 0;
    // The stamp marks the reset as done for this frame, so vorn__begin_frame_use leaves the record
    // alone until device_frame changes.
    record->frame_stamp = context->device_frame;
}

// Resets a record on its first use in a frame only. With a stamp of 6 and device_frame at 7 the
// record starts over and is stamped 7; a second call in frame 7 keeps what has been recorded
// since.
void vorn__begin_frame_use(vorn_context *context, vorn_context_queue *record) {
    if (record->frame_stamp != context->device_frame) start_over(context, record);
}

// Starts the records over whatever their stamps say. A graphics record that also serves as another
// type's default is met once for each slot it fills.
void vorn__restart_context_queues(vorn_context *context) {
    for (u32 type = 0; type < VORN_QUEUE_TYPE_COUNT; ++type) {
        if (context->queues[type]) start_over(context, context->queues[type]);
        vorn_command_queue_map *map = &context->command_buffer_maps[type];
        for (u32 i = 0; i < vorn__vector_count(map->records); ++i)
            if (map->records[i]) start_over(context, map->records[i]);
    }
}

// The name is used only to compute its hash, so the caller's string need not outlive the call. A
// default record for the type is required because the matching queue_family_index entry is set
// together with it.
vorn_context_queue *vorn__get_command_buffer(vorn_context *context, const char *name, u32 type_index) {
    if (!context || !name || type_index >= VORN_QUEUE_TYPE_COUNT || !context->queues[type_index]) return nullptr;
    vorn_command_queue_map *map = &context->command_buffer_maps[type_index];
    u64 hash = XXH64(name, strlen(name), VORN_HASH_SEED);
    vorn_map_key *entry = vorn__find_key(map->keys, hash);
    // A key may remain with NO_INDEX after its record was taken away; such a name gets a new
    // record below, and place_record finds the old key.
    if (entry && entry->index != NO_INDEX) {
        vorn_context_queue *record = map->records[entry->index];
        vorn__begin_frame_use(context, record);
        return record;
    }
    // For a type that borrows the graphics record, this position is the graphics family's, so the
    // named record is made in that family too.
    vorn_context_queue *record = vorn__create_context_queue(context, context->queue_family_index[type_index]);
    if (!record) return nullptr;
    // New pools have nothing to reset, so the record is stamped directly instead of going through
    // start_over.
    record->frame_stamp = context->device_frame;
    if (!place_record(context->allocator, map, hash, record)) {
        destroy_record(context, record);
        return nullptr;
    }
    return record;
}

// ---------------------------------------------------------------------------
// Default records, giving back and destruction

static void set_default_record(vorn_context *context, u32 type_index, vorn_context_queue *record, u32 position,
                               u32 source_type) {
    context->queues[type_index] = record;
    context->queue_type_index[type_index] = type_index;
    context->queue_family_index[type_index] = position;
    // Differs from queue_type_index only for a borrowed record: if type 1 uses the record of type
    // 0, queue_type_index[1] is 1 and queue_type_table[1] is 0.
    context->queue_type_table[type_index] = source_type;
}

// Walks the families in list order and gives each one the lowest type still wanted that it
// supports. If the first family can do everything and the second all but graphics, the first
// serves type 0 and the second type 1. On failure the records already made stay in
// context->queues, where vorn__destroy_context_queues finds them.
i32 vorn__create_default_context_queues(vorn_context *context) {
    vorn_queue_lists *lists = &context->device->queue_lists;
    u32 wanted = VORN_QUEUE_GRAPHICS | VORN_QUEUE_COMPUTE | VORN_QUEUE_TRANSFER;
    for (u32 position = 0; position < vorn__vector_count(lists->families) && wanted; ++position) {
        vorn_queue_family *family = lists->families[position];
        if (!family) continue;
        for (u32 type = 0; type < VORN_QUEUE_TYPE_COUNT; ++type) {
            u32 bit = 1u << type;
            if (!(wanted & bit) || !(family->capabilities & bit)) continue;
            vorn_context_queue *record = vorn__create_context_queue(context, position);
            if (!record) return 0;
            set_default_record(context, type, record, position, type);
            // Counts records made, not slots filled: types that borrow the graphics record below
            // do not raise it.
            context->queue_count += 1;
            wanted &= ~bit;
            break;  // a family serves one type
        }
    }
    // The record of type 0 is the one lent to types without a family of their own, so nothing can
    // work without it.
    if (!context->queues[0]) return 0;
    for (u32 type = 1; type < VORN_QUEUE_TYPE_COUNT; ++type)
        if (!context->queues[type]) set_default_record(context, type, context->queues[0], context->queue_family_index[0], 0);
    return 1;
}

// Gives back only the queues the records hold; the records, their pools and the maps stay usable,
// unlike after vorn__destroy_context_queues.
void vorn__release_context_queues(vorn_context *context) {
    for (u32 type = 0; type < VORN_QUEUE_TYPE_COUNT; ++type) {
        if (context->queues[type]) vorn__release_queue(&context->queues[type]->held_queue);
        vorn_command_queue_map *map = &context->command_buffer_maps[type];
        for (u32 i = 0; i < vorn__vector_count(map->records); ++i)
            if (map->records[i]) vorn__release_queue(&map->records[i]->held_queue);
    }
}

// Calls through the device's platform table, so it must run while that table and the back end
// still exist; vorn__cleanup_device destroys the contexts first for this reason.
static void destroy_record(vorn_context *context, vorn_context_queue *record) {
    vorn__release_queue(&record->held_queue);
    vorn_platform *platform = context->device->platform;
    if (record->backend && platform->cleanup_context_queue) platform->cleanup_context_queue(context, record);
    vorn__allocator_free(context->allocator, record);
}

void vorn__destroy_context_queues(vorn_context *context) {
    for (u32 type = 0; type < VORN_QUEUE_TYPE_COUNT; ++type) {
        vorn_command_queue_map *map = &context->command_buffer_maps[type];
        for (u32 i = 0; i < vorn__vector_count(map->records); ++i)
            if (map->records[i]) destroy_record(context, map->records[i]);
        vorn__vector_release(context->allocator, &map->records);
        vorn__vector_release(context->allocator, &map->keys);
        vorn__vector_release(context->allocator, &map->free_indices);
        map->last_index = 0;
    }
    // The compute and transfer defaults may be the graphics record.
    for (u32 type = 0; type < VORN_QUEUE_TYPE_COUNT; ++type) {
        vorn_context_queue *record = context->queues[type];
        if (!record) continue;
        // Each slot holding this record is cleared before the record is freed, so a shared one is
        // destroyed once. With slots A, A, B the first pass clears two slots and frees A, the
        // second finds null, and the third frees B.
        for (u32 other = type; other < VORN_QUEUE_TYPE_COUNT; ++other)
            if (context->queues[other] == record) context->queues[other] = nullptr;
        destroy_record(context, record);
    }
    context->queue_count = 0;
}
