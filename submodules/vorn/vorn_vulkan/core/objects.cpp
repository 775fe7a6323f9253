/*
 * Names object kinds and manages growable arrays whose bookkeeping sits in a 16-byte header just
 * before the first element. Callers hold only the element pointer, so the functions that can move
 * or free an array take its address and update it. A push asks for growth, which picks a new size
 * and leaves the reallocation to vorn__vector_set_capacity, the one place where headers are set
 * up.
 */
#include "objects.h"

#include <cstring>

// The shift drops the low 16 bits, so a whole tag works as well: 0x224E57 gives 0x22, "vector". A
// bare kind number becomes 0 and yields "UNKNOWN".
const char *vorn__object_kind_name(u32 kind_shifted) {
    switch (kind_shifted >> 16) {
    case VORN_KIND_IMAGE_VIEW_ARRAY: return "image_view_array";
    case VORN_KIND_IMAGE: return "image";
    case VORN_KIND_IMGUI_IMAGE: return "imgui_image";
    case VORN_KIND_IMAGE_COLLECTION: return "image_collection";
    case VORN_KIND_SAMPLER: return "sampler";
    case VORN_KIND_LAYER: return "layer";
    case VORN_KIND_PIPELINE: return "pipeline";
    case VORN_KIND_PIPELINE_TEMPLATE: return "pipeline_template";
    case VORN_KIND_SET_LAYOUT: return "set_layout";
    case VORN_KIND_DESCRIPTOR_SET: return "descriptor_set";
    case VORN_KIND_UNIFORM_BUFFER: return "uniform_buffer";
    case VORN_KIND_BUFFER_ALLOCATOR: return "buffer_allocator";
    case VORN_KIND_DESCRIPTOR_POOL: return "descriptor_pool";
    case VORN_KIND_COMPUTE: return "compute";
    case VORN_KIND_BUFFER: return "buffer";
    case VORN_KIND_DEVICE_MEMORY_POOL: return "device_memory_pool";
    case VORN_KIND_TIMER: return "timer";
    case VORN_KIND_WINDOW: return "window";
    case VORN_KIND_SHADER: return "shader";
    case VORN_KIND_IMGUI: return "imgui";
    case VORN_KIND_QUEUE: return "queue";
    case VORN_KIND_EXECUTION_TIMELINE: return "execution_timeline";
    case VORN_KIND_FRAME_GRAPH_SEMAPHORES: return "frame_graph_semaphores";
    case VORN_KIND_SWAPCHAIN: return "swapchain";
    case VORN_KIND_FRAME_GRAPH: return "frame_graph";
    case VORN_KIND_PASS_NODE: return "pass_node";
    case VORN_KIND_RESOURCE_NODE: return "resource_node";
    case VORN_KIND_WAVE_SUBMISSION: return "wave_submission";
    case VORN_KIND_DEVICE: return "device";
    case VORN_KIND_APP: return "app";
    case VORN_KIND_VECTOR: return "vector";
    case VORN_KIND_BITMAP: return "bitmap";
    case VORN_KIND_RENDER_TARGET_GROUP: return "render_target_group";
    case VORN_KIND_SLANG_INFO: return "slang_info";
    case VORN_KIND_RENDER_PASS: return "render_pass";
    case VORN_KIND_MESH: return "mesh";
    case VORN_KIND_TEXTURE_ASSET: return "texture_asset";
    case VORN_KIND_ATLAS_REGION: return "atlas_region";
    case VORN_KIND_IMAGE_VIEW: return "image_view";
    default: return "UNKNOWN";
    }
}

// --- Growable arrays ---

i32 vorn__vector_set_capacity(vorn_allocator *allocator, void **data, u32 element_size, u32 capacity) {
    if (!data) return 0;
    if (!capacity) {
        vorn__vector_free(allocator, data);
        return 1;
    }
    // Computed in 64 bits so that a large capacity cannot wrap to a small block.
    u64 bytes = sizeof(vorn_vector_header) + (u64)capacity * element_size;
    if (bytes >= VORN_MAXIMUM_ALLOCATION) return 0;
    vorn_vector_header *header = vorn__vector_header(*data);
    // Remembered before the call because header is overwritten by the result. An existing array
    // keeps its tag, id and count through the reallocation.
    bool fresh = header == nullptr;
    header = (vorn_vector_header *)vorn__reallocate_or_grow(allocator, header, bytes);
    if (!header) return 0;
    if (fresh) {
        header->tag = vorn__make_tag(VORN_KIND_VECTOR);
        // fetch_add returns the old value, so the + 1 gives this array the counter's new one.
        // Relaxed order is enough because only the uniqueness of the number matters, not the order
        // of other memory.
        header->id = allocator->vector_ids ? allocator->vector_ids->fetch_add(1, std::memory_order_relaxed) + 1 : 0;
        header->count = 0;
    }
    header->capacity = capacity;
    // Keeps count <= capacity after shrinking; the elements beyond are dropped.
    if (header->count > capacity) header->count = capacity;
    *data = header + 1;
    return 1;
}

i32 vorn__vector_reserve(vorn_allocator *allocator, void **data, u32 element_size, u32 capacity) {
    if (!data) return 0;
    if (*data && vorn__vector_capacity(*data) >= capacity) return 1;
    return vorn__vector_set_capacity(allocator, data, element_size, capacity);
}

i32 vorn__vector_grow(vorn_allocator *allocator, void **data, u32 element_size) {
    if (!data) return 0;
    if (!*data) return vorn__vector_set_capacity(allocator, data, element_size, 8);
    u32 count = vorn__vector_count(*data);
    if (count < vorn__vector_capacity(*data)) return 1;
    // Grows by half: 8, 12, 18, 27, 40. A count of 1 would stay at 1, so the next line forces at
    // least one more element.
    u64 capacity = (u64)count + count / 2;
    if (capacity <= count) capacity = (u64)count + 1;
    if (capacity > 0xFFFFFFFFull) return 0;
    return vorn__vector_set_capacity(allocator, data, element_size, (u32)capacity);
}

void *vorn__vector_push(vorn_allocator *allocator, void **data, u32 element_size, const void *element) {
    if (!vorn__vector_grow(allocator, data, element_size)) return nullptr;
    // The header is looked up only after growing, since growth may have moved the array. For the
    // same reason element addresses from earlier pushes do not survive a push that grows.
    vorn_vector_header *header = vorn__vector_header(*data);
    u8 *slot = (u8 *)*data + (u64)header->count * element_size;
    // A null element still claims a slot, whose bytes are left unset for the caller to fill.
    if (element) memcpy(slot, element, element_size);
    header->count++;
    return slot;
}

// The holder becomes null, which is a valid empty array, so a second call does nothing and a later
// push starts afresh.
void vorn__vector_free(vorn_allocator *allocator, void **data) {
    if (!data || !*data) return;
    vorn__allocator_free(allocator, vorn__vector_header(*data));
    *data = nullptr;
}
