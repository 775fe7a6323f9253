// Queue families, their list records and the taking and giving back of
// device queues. Queues are shared: taking prefers a queue nobody holds and
// otherwise shares one, so it never waits and never fails while the family
// has queues. The per-queue submit mutex keeps Vulkan's rule that one VkQueue
// is used by one thread at a time.
#include "queues.h"

#include "../backend/platform_table.h"
#include "device.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------
// Family and list records

i32 vorn__prepare_queue_lists(vorn_queue_lists *lists, vorn_allocator *allocator, u32 family_count) {
    if (!vorn__vector_reserve_for(allocator, &lists->families, family_count ? family_count : 1)) return 0;
    memset(lists->families, 0, sizeof(vorn_queue_family *) * (family_count ? family_count : 1));
    vorn__vector_header(lists->families)->count = family_count;
    return 1;
}

static vorn_queue_list *new_queue_list(vorn_queue_lists *lists, vorn_allocator *allocator) {
    void *memory = vorn__allocate_or_grow(allocator, sizeof(vorn_queue_list));
    if (!memory) return nullptr;
    vorn_queue_list *list = new (memory) vorn_queue_list();
    if (!vorn__vector_push_value(allocator, &lists->lists, list)) {
        vorn__allocator_free(allocator, list);
        return nullptr;
    }
    return list;
}

// The list record for an exact capability mask, made when there is none yet.
// The table entry of the mask may already point at a list made for another
// mask (a single-type entry); the family then joins that list.
static vorn_queue_list *list_for_mask(vorn_queue_lists *lists, vorn_allocator *allocator, u32 mask) {
    if (lists->by_mask[mask]) return lists->by_mask[mask];
    return new_queue_list(lists, allocator);
}

vorn_queue_family *vorn__register_queue_family(vorn_queue_lists *lists, vorn_allocator *allocator, u32 family_index,
                                               u32 flags, u32 queue_count) {
    u32 mask = flags & (VORN_QUEUE_GRAPHICS | VORN_QUEUE_COMPUTE | VORN_QUEUE_TRANSFER);
    if (!mask || family_index >= vorn__vector_count(lists->families)) return nullptr;
    void *memory = vorn__allocate_or_grow(allocator, sizeof(vorn_queue_family));
    if (!memory) return nullptr;
    vorn_queue_family *family = new (memory) vorn_queue_family();
    family->family_index = family_index;
    family->capabilities = mask;
    family->queue_count = queue_count;
    family->free.store((i32)queue_count);
    vorn_queue_list *list = list_for_mask(lists, allocator, mask);
    if (!list || !vorn__vector_push_value(allocator, &list->families, family)) {
        vorn__allocator_free(allocator, family);
        return nullptr;
    }
    lists->by_mask[mask] = list;
    for (u32 bit = 1; bit <= VORN_QUEUE_TRANSFER; bit <<= 1)
        if (mask & bit) lists->by_mask[bit] = list;
    lists->families[family_index] = family;
    return family;
}

void vorn__free_queue_lists(vorn_queue_lists *lists, vorn_allocator *allocator) {
    for (u32 i = 0; i < vorn__vector_count(lists->lists); ++i) {
        vorn__vector_release(allocator, &lists->lists[i]->families);
        vorn__allocator_free(allocator, lists->lists[i]);
    }
    for (u32 i = 0; i < vorn__vector_count(lists->families); ++i)
        if (lists->families[i]) vorn__allocator_free(allocator, lists->families[i]);
    vorn__vector_release(allocator, &lists->lists);
    vorn__vector_release(allocator, &lists->families);
    memset(lists->by_mask, 0, sizeof lists->by_mask);
}

i32 vorn__make_queue_array(vorn_queue_family *family, vorn_allocator *allocator, vorn_device *device) {
    if (!family->queue_count) return 1;
    family->queues = (vorn_queue *)vorn__allocate_or_grow(allocator, sizeof(vorn_queue) * (u64)family->queue_count);
    if (!family->queues) return 0;
    for (u32 j = 0; j < family->queue_count; ++j) {
        vorn_queue *queue = new (&family->queues[j]) vorn_queue();
        queue->tag = vorn__make_tag(VORN_KIND_QUEUE);
        queue->index = j;
        queue->family_index = family->family_index;
        queue->device = device;
        queue->family = family;
        vorn__mutex_init(&queue->submit_lock);
    }
    return 1;
}

void vorn__free_queue_array(vorn_queue_family *family, vorn_allocator *allocator) {
    if (!family->queues) return;
    for (u32 j = 0; j < family->queue_count; ++j) {
        vorn__mutex_destroy(&family->queues[j].submit_lock);
        family->queues[j].tag = 0;
    }
    vorn__allocator_free(allocator, family->queues);
    family->queues = nullptr;
}

// ---------------------------------------------------------------------------
// Taking and giving back

// Picks the family's queues in turn from its rotating position, preferring the
// first one that nobody holds; when all are held, the queue at the position
// is shared.
static vorn_queue *pick_queue(vorn_queue_family *family) {
    i32 count = (i32)family->queue_count;
    i32 turn = family->next.fetch_add(1) % count;
    u32 start = (u32)(turn < 0 ? turn + count : turn);
    for (u32 k = 0; k < (u32)count; ++k) {
        vorn_queue *queue = &family->queues[(start + k) % (u32)count];
        u32 expected = 0;
        if (queue->in_use.compare_exchange_strong(expected, 1)) return queue;
    }
    vorn_queue *queue = &family->queues[start];
    queue->in_use.fetch_add(1);
    return queue;
}

static bool has_queues(const vorn_queue_family *family) {
    return family && family->queues && family->queue_count;
}

vorn_queue *vorn__acquire_family_queue(vorn_queue_family *family) {
    if (!has_queues(family)) return nullptr;
    family->free.fetch_sub(1);
    return pick_queue(family);
}

// Counts one holder on the family when it has a queue nobody holds.
static bool claim_free_queue(vorn_queue_family *family) {
    i32 free = family->free.load();
    while (free > 0)
        if (family->free.compare_exchange_weak(free, free - 1)) return true;
    return false;
}

vorn_queue *vorn__acquire_queue_from_lists(vorn_queue_lists *lists, u32 mask) {
    if (!lists || mask == 0 || mask > 7 || !lists->by_mask[mask]) return nullptr;
    vorn_vector<vorn_queue_family *> families = lists->by_mask[mask]->families;
    u32 count = vorn__vector_count(families);
    for (u32 i = 0; i < count; ++i)
        if (has_queues(families[i]) && claim_free_queue(families[i])) return pick_queue(families[i]);
    for (u32 i = 0; i < count; ++i)
        if (has_queues(families[i])) return vorn__acquire_family_queue(families[i]);
    return nullptr;
}

vorn_queue *vorn__acquire_device_queue(vorn_device *device, u32 mask) {
    return device ? vorn__acquire_queue_from_lists(&device->queue_lists, mask) : nullptr;
}

void vorn__release_queue(vorn_queue **holder) {
    vorn_queue *queue = holder ? *holder : nullptr;
    if (!queue) return;
    queue->in_use.fetch_sub(1);
    // The queue given back is the next one handed out.
    queue->family->next.store((i32)queue->index);
    queue->family->free.fetch_add(1);
    *holder = nullptr;
}

void vorn_WaitForIdleDevice(vorn_device *device) {
    if (device && device->platform && device->platform->wait_device_idle) device->platform->wait_device_idle(device);
}

void vorn__lock_queue(vorn_queue *queue) { vorn__mutex_lock(&queue->submit_lock); }
void vorn__unlock_queue(vorn_queue *queue) { vorn__mutex_unlock(&queue->submit_lock); }
