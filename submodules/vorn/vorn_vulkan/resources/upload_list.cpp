// Upload lists: copy regions between two buffers, gathered while a pass is
// prepared and recorded at once by vorn_cmd_UploadBuffer. The regions live in
// the calling thread's frame-graph arena and are dropped with it.
#include "buffer.h"

#include "../graph/frame_graph.h"
#include "../graph/graph_memory.h"

// A list copies between one pair of pool buffers: its offsets are offsets in
// those pools' memory.
static bool same_pools(const vorn_buffer_upload *upload, const vorn_buffer *source, const vorn_buffer *destination) {
    if (!vorn__vector_count(upload->regions)) return true;
    return upload->source && upload->destination && upload->source->memory_pool == source->memory_pool &&
           upload->destination->memory_pool == destination->memory_pool;
}

void vorn_AddCopyCommand(vorn_context *, vorn_buffer_upload *upload, vorn_buffer *source, vorn_buffer *destination,
                         u64 size) {
    if (!upload || !source || !destination || !size) return;
    if (size > source->size || size > destination->size || !same_pools(upload, source, destination)) return;
    vorn_frame_graph_builder *builder = vorn__current_builder();
    if (!builder || !builder->arena) return;
    vorn_buffer_copy_region region = {source->offset, destination->offset, size};
    if (!vorn__arena_push(builder->arena, &upload->regions, region)) return;
    upload->source = source;
    upload->destination = destination;
    upload->flags |= 1u;
}
