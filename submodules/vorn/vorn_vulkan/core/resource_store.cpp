/*
 * Hands out numbered slots for objects and turns handle values back into addresses. A slot is
 * reserved, filled by its creator, activated and later released, and its generation number tells
 * the present user from earlier ones. Released slots are reused before new ones are made at the
 * end. The generations, free stack and live bitmap change together under the store's mutex, while
 * the static helpers that touch them expect the caller to hold it.
 */
#include "resource_store.h"

#include <bit>
#include <cstring>

// --- Slot storage ---

// A chunk that was taken but whose slot reservation failed afterwards stays in
// the chunk list and is used by the next element.
void *vorn__bucket_array_add(vorn_bucket_array *array) {
    // A zero per_chunk would divide by zero below.
    if (!array || !array->per_chunk || !array->element_size) return nullptr;
    // With 32 elements per chunk, element 70 belongs to chunk 2 at position 6.
    u32 chunk = array->count / array->per_chunk;
    if (chunk >= vorn__vector_count(array->chunks)) {
        u64 bytes = (u64)array->element_size * array->per_chunk;
        u8 *memory = (u8 *)vorn__allocate_aligned_or_grow(array->allocator, bytes, array->alignment);
        if (!memory) return nullptr;
        // Until the list holds the chunk, nothing else points to it, so a failed push has to give
        // the memory back here.
        if (!vorn__vector_push_value(array->allocator, &array->chunks, memory)) {
            vorn__allocator_free(array->allocator, memory);
            return nullptr;
        }
    }
    void *element = vorn__bucket_array_at(array, array->count);
    memset(element, 0, array->element_size);
    array->count++;
    return element;
}

// --- Stores ---

void vorn__init_resource_store(vorn_resource_store *store, vorn_allocator *allocator, u32 held_kind,
                               u32 element_size, void *owner) {
    if (!store) return;
    memset((void *)store, 0, sizeof(*store));
    store->tag = vorn__make_tag(VORN_KIND_RESOURCE_STORE);
    store->slots.allocator = allocator;
    store->slots.per_chunk = VORN_STORE_CHUNK_ELEMENTS;
    store->slots.element_size = element_size;
    store->slots.alignment = VORN_STORE_CHUNK_ALIGNMENT;
    store->held_kind = held_kind << 16;
    store->owner = owner;
    // Comes after the memset, which would otherwise wipe the mutex built in place.
    vorn__mutex_init(&store->lock);
}

static inline void set_live(vorn_resource_store *store, u32 index, bool live) {
    // Slot 70 is bit 6 of word 1.
    u64 bit = 1ull << (index % 64);
    if (live)
        store->live[index / 64] |= bit;
    else
        store->live[index / 64] &= ~bit;
}

static inline bool is_live(const vorn_resource_store *store, u32 index) {
    return (store->live[index / 64] >> (index % 64)) & 1;
}

// A new slot at the end: room in the generation and bitmap arrays is made
// before the element is placed, so that a failure changes nothing.
static u64 add_new_slot(vorn_resource_store *store) {
    vorn_allocator *allocator = store->slots.allocator;
    u32 index = store->slots.count;
    // Refused because the slot count would wrap to 0 after this index.
    if (index == 0xFFFFFFFFu) return 0;
    if (!vorn__vector_grow(allocator, (void **)&store->generations, sizeof(u32))) return 0;
    // A new bitmap word is needed once per 64 slots: slot 64 is the first to need word 1.
    if (index / 64 >= vorn__vector_count(store->live) &&
        !vorn__vector_grow(allocator, (void **)&store->live, sizeof(u64)))
        return 0;
    if (!vorn__bucket_array_add(&store->slots)) return 0;
    // Room was made above, so the result is not checked. Generations start at 1, which keeps the
    // value of slot 0 (0x100000000) apart from the 0 that means failure.
    vorn__vector_push_value<u32>(allocator, &store->generations, 1u);
    if (index / 64 >= vorn__vector_count(store->live)) vorn__vector_push_value<u64>(allocator, &store->live, 0ull);
    return (1ull << 32) | index;
}

u64 vorn__add_store_resource(vorn_resource_store *store) {
    if (!store) return 0;
    vorn__mutex_lock(&store->lock);
    u64 value;
    u32 index;
    if (vorn__vector_pop_value(store->free_indices, &index)) {
        // The mask drops the released bit before counting up: 0x80000003 becomes 4. Slots at the
        // largest generation are never on the free stack, so the sum stays within 24 bits.
        u32 generation = (store->generations[index] & VORN_GENERATION_MASK) + 1;
        store->generations[index] = generation;
        value = ((u64)generation << 32) | index;
    } else {
        value = add_new_slot(store);
        index = (u32)value;
    }
    // On failure the index is 0 as well, so without this test slot 0 would lose its live bit, or
    // an empty bitmap would be written.
    if (value) set_live(store, index, false);
    vorn__mutex_unlock(&store->lock);
    return value;
}

void *vorn__new_store_record(vorn_resource_store *store, u64 *value) {
    *value = vorn__add_store_resource(store);
    // The checked lookup would return null here, since the slot is not live until it is activated.
    void *record = *value ? vorn__get_store_resource_unchecked(store, *value) : nullptr;
    if (record) memset(record, 0, store->slots.element_size);
    return record;
}

void vorn__activate_store_resource(vorn_resource_store *store, u32 index) {
    if (!store) return;
    vorn__mutex_lock(&store->lock);
    // Only the index is given, so no generation is compared. An index that is out of range or
    // released is ignored.
    if (index < store->slots.count && !(store->generations[index] & VORN_STORE_RELEASED_BIT)) set_live(store, index, true);
    vorn__mutex_unlock(&store->lock);
}

// Shared lookup behind both getters. For value 0x400000002 it takes slot 2 and expects generation
// 4; after a release the slot holds 0x80000004, and after reuse 5, so the old value matches
// neither. The lock covers the lookup alone, not the caller's later use of the object.
static void *resolve(vorn_resource_store *store, u64 value, bool need_live) {
    // Bits 56 and up belong to no field, and the generation mask would silently drop them, so a
    // value that has them set is rejected first.
    if (!store || !value || (value >> 56)) return nullptr;
    u32 index = vorn__handle_index(value), generation = vorn__handle_generation(value);
    vorn__mutex_lock(&store->lock);
    void *object = nullptr;
    // A released slot carries VORN_STORE_RELEASED_BIT and so never matches.
    if (index < store->slots.count && store->generations[index] == generation &&
        (!need_live || is_live(store, index)))
        object = vorn__bucket_array_at(&store->slots, index);
    vorn__mutex_unlock(&store->lock);
    return object;
}

void *vorn__get_store_resource(vorn_resource_store *store, u64 value) { return resolve(store, value, true); }

void *vorn__get_store_resource_unchecked(vorn_resource_store *store, u64 value) {
    return resolve(store, value, false);
}

// A slot whose generation has reached the largest a handle can carry is
// retired: it never goes back on the free stack, so no handle to it can match
// a wrapped generation. When the free stack cannot grow the slot is left out
// of use as well.
void vorn__remove_store_resource(vorn_resource_store *store, u32 index) {
    if (!store) return;
    vorn__mutex_lock(&store->lock);
    if (index < store->slots.count && !(store->generations[index] & VORN_STORE_RELEASED_BIT)) {
        // Makes every handle to the slot stale at once. The record's bytes stay as they are until
        // the slot is reused.
        store->generations[index] |= VORN_STORE_RELEASED_BIT;
        // Generation 0xFFFFFE may go round once more; 0xFFFFFF is not pushed.
        if ((store->generations[index] & VORN_GENERATION_MASK) < VORN_MAXIMUM_GENERATION)
            vorn__vector_push_value(store->slots.allocator, &store->free_indices, index);
        set_live(store, index, false);
    }
    vorn__mutex_unlock(&store->lock);
}

u32 vorn__store_live_count(vorn_resource_store *store) {
    if (!store) return 0;
    vorn__mutex_lock(&store->lock);
    u32 live = 0;
    // Counts set bits, so slots that are reserved but not yet activated are left out.
    for (u32 i = 0; i < vorn__vector_count(store->live); ++i) live += (u32)std::popcount(store->live[i]);
    vorn__mutex_unlock(&store->lock);
    return live;
}

// Runs without taking the lock, so no other thread may be using the store by then. The mutex is
// destroyed before the memset, while its storage still holds it.
void vorn__free_resource_store(vorn_resource_store *store) {
    if (!store || store->tag != vorn__make_tag(VORN_KIND_RESOURCE_STORE)) return;
    vorn_allocator *allocator = store->slots.allocator;
    u64 chunk_bytes = (u64)store->slots.element_size * store->slots.per_chunk;
    for (u32 i = 0; i < vorn__vector_count(store->slots.chunks); ++i) {
        memset(store->slots.chunks[i], 0, chunk_bytes);
        vorn__allocator_free(allocator, store->slots.chunks[i]);
    }
    vorn__vector_release(allocator, &store->slots.chunks);
    vorn__vector_release(allocator, &store->generations);
    vorn__vector_release(allocator, &store->free_indices);
    vorn__vector_release(allocator, &store->live);
    vorn__mutex_destroy(&store->lock);
    memset((void *)store, 0, sizeof(*store));
}

void *vorn_GetByHandle(const vorn_handle *handle) {
    if (!handle || !handle->value || !handle->store) return nullptr;
    // Reads the store's own memory, so the store must still exist when a handle is looked up.
    if (handle->store->tag != vorn__make_tag(VORN_KIND_RESOURCE_STORE)) return nullptr;
    return vorn__get_store_resource(handle->store, handle->value);
}
