// Device queues and the command-queue records of a context.
//
// The logical device creates every queue the GPU offers and groups them by
// family. Queues are shared, not held: taking a queue picks one of its
// family's queues in turn and records it in the holder, and never waits or
// fails because another holder has it. Vulkan asks that no two threads use
// one VkQueue at once, so every submission and present locks that queue's
// own mutex for the length of the call only (vorn__lock_queue). Taking and
// giving back keep their counters as bookkeeping.
//
// Each context keeps, per queue type, a default command-queue record and a
// map of named records; a frame graph records into the record named after
// it, so graphs that are cached and replayed keep their own command buffers.
#pragma once

#include "../core/objects.h"
#include "../debug/validation.h"
#include "timeline.h"

struct vorn_device;
struct vorn_context;
struct vorn_vk_queue;
struct vorn_vk_context_queue;
struct vorn_queue_family;

// Queue types: bits of a family's capability mask; the type index is the
// bit's position.
#define VORN_QUEUE_GRAPHICS 1u
#define VORN_QUEUE_COMPUTE 2u
#define VORN_QUEUE_TRANSFER 4u
#define VORN_QUEUE_TYPE_COUNT 3u

struct vorn_queue {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_QUEUE)
    vorn_vk_queue *backend;
    vorn_execution_timeline timeline;
    u32 index;         // within its family
    u32 family_index;  // the Vulkan family index
    vorn_device *device;
    vorn_queue_family *family;
    std::atomic<u32> in_use;  // holders now
    vorn_mutex submit_lock;   // held for the length of one submit or present
};

struct vorn_queue_family {
    u32 family_index;
    u32 capabilities;  // graphics 1, compute 2, transfer 4
    vorn_queue *queues;  // queue_count queues, in queue order
    u32 queue_count;
    std::atomic<i32> next;  // rotating position of the next queue handed out
    std::atomic<i32> free;  // queue_count minus the holders now (below 0 when shared)
};

// The families with exactly one capability mask, in family order.
struct vorn_queue_list {
    vorn_vector<vorn_queue_family *> families;
};

// The device's queue families grouped by capability. by_mask[m] for m in 1..7
// is the list record of the families with exactly mask m; the entries of the
// single types 1, 2 and 4 are also set, for each capability bit of a family,
// to that family's list (families register in family order, so a single type
// ends at the list of the last family that offers it).
struct vorn_queue_lists {
    vorn_queue_list *by_mask[8];
    vorn_vector<vorn_queue_list *> lists;        // every list record
    vorn_vector<vorn_queue_family *> families;   // by Vulkan family index; null for families without the three types
};

// Makes the lists' family list `family_count` entries long, every entry null
// (the lists must be empty). 1 on success, 0 when memory cannot be had.
i32 vorn__prepare_queue_lists(vorn_queue_lists *lists, vorn_allocator *allocator, u32 family_count);
// Adds a family record for Vulkan family `family_index` with `flags` (its
// Vulkan queue flags) and `queue_count` queues to the lists; families without
// graphics, compute or transfer get no record (their entry stays null). The
// records come from `allocator`. The family's entry must exist in
// `lists->families`. Returns the record, or null.
vorn_queue_family *vorn__register_queue_family(vorn_queue_lists *lists, vorn_allocator *allocator, u32 family_index,
                                               u32 flags, u32 queue_count);
// Frees every list and family record (the queues must be gone) and zeroes the lists.
void vorn__free_queue_lists(vorn_queue_lists *lists, vorn_allocator *allocator);
// Makes the family's array of queue_count queues from `allocator`: each one
// tagged, numbered, pointing at `device` and the family, with its submit mutex
// and no back end or timeline yet. 1 on success (also for a family without
// queues); 0 when memory cannot be had.
i32 vorn__make_queue_array(vorn_queue_family *family, vorn_allocator *allocator, vorn_device *device);
// Destroys every queue's submit mutex, clears its tag and frees the array (the
// back ends and timelines must be gone); nothing when the family has none.
void vorn__free_queue_array(vorn_queue_family *family, vorn_allocator *allocator);

// Takes a queue for `mask` (a capability mask): from the first family of the
// mask's list that has a free queue, else from its first family; the queues
// of a family are handed out in turn. Null only when no family offers the mask.
vorn_queue *vorn__acquire_queue_from_lists(vorn_queue_lists *lists, u32 mask);
vorn_queue *vorn__acquire_device_queue(vorn_device *device, u32 mask);
// Takes a queue of one family.
vorn_queue *vorn__acquire_family_queue(vorn_queue_family *family);
// Gives the holder's queue back and clears the holder; nothing when it holds none.
void vorn__release_queue(vorn_queue **holder);
// Waits until the device has finished all its work. Holders keep their queues.
void vorn_WaitForIdleDevice(vorn_device *device);

// Every Vulkan call that uses the queue itself goes between these.
void vorn__lock_queue(vorn_queue *queue);
void vorn__unlock_queue(vorn_queue *queue);

// --- Command-queue records of a context ---

#define VORN_FRAMES_IN_FLIGHT 2u

struct vorn_context_queue {
    void *current[VORN_FRAMES_IN_FLIGHT];  // the back end's current command buffer per frame in flight
    u32 cursor;       // command buffers handed out from the current frame's set
    u32 frame_stamp;  // the device frame in which the record was last used
    vorn_queue_family *family;
    vorn_queue *held_queue;  // the queue taken for its submissions this frame
    vorn_vk_context_queue *backend;
};

// Named records of one queue type: sorted keys (name hash, record index).
struct vorn_command_queue_map {
    vorn_vector<vorn_map_key> keys;
    vorn_vector<vorn_context_queue *> records;
    vorn_vector<u32> free_indices;
    u32 last_index;
};

// A record for the family at `family_position` of the device's family list,
// with its back-end pools and command buffers; null when it cannot be made.
vorn_context_queue *vorn__create_context_queue(vorn_context *context, u32 family_position);
// The record named `name` of queue type index `type_index`, made on first use;
// its pool is reset the first time it is used in a device frame. Null when a
// new record cannot be made.
vorn_context_queue *vorn__get_command_buffer(vorn_context *context, const char *name, u32 type_index);
// On the record's first use in this device frame, its command buffers start
// over (the pool of the current frame in flight is reset).
void vorn__begin_frame_use(vorn_context *context, vorn_context_queue *record);
// Every record of the context (defaults and named) starts over at once, for
// a context that runs no frames; the GPU must be done with all their command
// buffers of the current frame in flight.
void vorn__restart_context_queues(vorn_context *context);
// Makes the context's default records: each family in family order serves the
// first still-wanted type of graphics, compute, transfer that it offers; a
// missing compute or transfer record becomes the graphics record. 1 on success.
i32 vorn__create_default_context_queues(vorn_context *context);
// Gives back every queue the context's records hold, in the order graphics,
// compute, transfer (each: the default record, then the named ones).
void vorn__release_context_queues(vorn_context *context);
// Destroys every record of the context (defaults and named) with their pools.
void vorn__destroy_context_queues(vorn_context *context);
