// Taking down a context's frame-graph semaphore records.
#include "frame_graph_semaphores.h"

#include "../backend/platform_table.h"
#include "context.h"
#include "device.h"

// Walks the context's records by index, handing each to the platform's clean-up hook before
// freeing its memory, then releases the three arrays behind the map.
void vorn__destroy_frame_graph_semaphores(vorn_context *context) {
    vorn_allocator *allocator = context->allocator;
    vorn_platform *platform = context->device->platform;
    for (u32 i = 0; i < vorn__vector_count(context->graph_semaphores); ++i) {
        vorn_frame_graph_semaphores *record = context->graph_semaphores[i];
        if (!record) continue;
        // The hook may be null; when set it receives the record itself, so it must run before the
        // free below.
        if (platform->cleanup_frame_graph_semaphores) platform->cleanup_frame_graph_semaphores(context, record);
        record->tag = 0;
        vorn__allocator_free(allocator, record);
        context->graph_semaphores[i] = nullptr;
    }
    // Released only after the loop, which reads its count and record pointers from this array.
    vorn__vector_release(allocator, &context->graph_semaphores);
    vorn__vector_release(allocator, &context->graph_semaphore_keys);
    vorn__vector_release(allocator, &context->free_graph_semaphore_indices);
}
