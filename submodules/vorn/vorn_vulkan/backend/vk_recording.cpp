// What pass callbacks record: pipeline, buffer and descriptor-set binds,
// draws and dispatches, viewport, scissor and depth-bias state, push
// constants and GPU timestamps. Each is one or two Vulkan commands into the
// command list's current command buffer.
#include "vk_recording.h"

#include "../device/swapchain.h"
#include "../resources/descriptors.h"
#include "../resources/layer.h"
#include "../resources/pipeline.h"
#include "vk_memory.h"
#include "vk_types.h"

#include <cmath>

// --- Pure helpers ---

// Truncates towards zero, with NaN as 0 and values beyond the range clamped.
static i64 truncate_side(f32 value) {
    // NaN fails both range comparisons below, and converting it to an integer is undefined
    // behaviour.
    if (std::isnan(value)) return 0;
    // As a float this constant rounds up to 2147483648, so >= catches the first value that no
    // longer fits an i32.
    if (value >= 2147483647.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return (i64)value;
}

vorn_scissor vorn__clip_scissor(f32 x, f32 y, f32 width, f32 height) {
    // The sides are held in 64 bits so that adding a large negative offset to a size cannot
    // overflow before the clamp at the end.
    i64 left = truncate_side(x), top = truncate_side(y);
    i64 w = truncate_side(width), h = truncate_side(height);
    // A part before the origin is cut off rather than passed on as a
    // negative offset, which Vulkan does not accept.
    if (left < 0) w += left, left = 0;
    // The size shrinks by the part cut off, so the far edge stays put: y = -10 with height 100
    // becomes top 0, height 90.
    if (top < 0) h += top, top = 0;
    // A rectangle wholly before the origin has a negative size by now, e.g. x = -50 with width 20
    // gives -30. It becomes 0 here, as the cast to u32 would turn it into a huge size.
    return vorn_scissor{(i32)left, (i32)top, (u32)(w > 0 ? w : 0), (u32)(h > 0 ? h : 0)};
}

// --- Binds ---

void vorn__vk_bind_pipeline(vorn_command_list *list, vorn_pipeline *pipeline) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    // The chain is tested from the outside in, so a pipeline whose Vulkan object does not exist
    // yet records nothing and the previous bind stays in force.
    if (!cb || !pipeline || !pipeline->backend || !pipeline->backend->handle) return;
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, (VkPipeline)pipeline->backend->handle);
}

void vorn__vk_bind_compute_pipeline(vorn_command_list *list, vorn_compute *compute) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !compute || !compute->backend || !compute->backend->handle) return;
    vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_COMPUTE, (VkPipeline)compute->backend->handle);
}

// Shared by the plain and the mesh vertex binds. The VkBuffer belongs to a memory pool, so the
// buffer's own offset has to go along or the draw would read from the start of the pool.
static void bind_vertex(VkCommandBuffer cb, u32 binding, vorn_buffer *buffer) {
    VkBuffer handle = vorn__vk_pool_buffer(buffer);
    if (!cb || !handle) return;
    VkDeviceSize offset = buffer->offset;
    vkCmdBindVertexBuffers(cb, binding, 1, &handle, &offset);
}

static void bind_index(VkCommandBuffer cb, vorn_buffer *buffer) {
    VkBuffer handle = vorn__vk_pool_buffer(buffer);
    if (!cb || !handle) return;
    // Indices are read as 32-bit values; a buffer filled with 16-bit indices would be misread.
    vkCmdBindIndexBuffer(cb, handle, buffer->offset, VK_INDEX_TYPE_UINT32);
}

// One buffer is bound whatever the count says: there is one offset to give.
void vorn__vk_bind_vertex_buffer(vorn_command_list *list, u32 first_binding, u32, vorn_buffer *buffer) {
    bind_vertex(vorn__vk_list_buffer(list), first_binding, buffer);
}

void vorn__vk_bind_index_buffer(vorn_command_list *list, vorn_buffer *buffer) {
    bind_index(vorn__vk_list_buffer(list), buffer);
}

void vorn__vk_bind_mesh_vertex_buffer(vorn_command_list *list, vorn_layer *layer) {
    if (layer) bind_vertex(vorn__vk_list_buffer(list), 0, layer->vertex_buffer);
}

void vorn__vk_bind_mesh_index_buffer(vorn_command_list *list, vorn_layer *layer) {
    if (layer) bind_index(vorn__vk_list_buffer(list), layer->index_buffer);
}

void vorn__vk_bind_descriptor_sets(vorn_command_list *list, u32 bind_point, vorn_pipeline_layout *layout,
                                   vorn_descriptor_set **sets, u32 count, u32 first_set) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !layout || !layout->backend || !layout->backend->handle || !sets || !count) return;
    // The handles are gathered in a fixed array on the stack, so the count must be checked before
    // the loop fills it.
    if (count > VORN_VK_MAX_BOUND_SETS) return;
    VkDescriptorSet handles[VORN_VK_MAX_BOUND_SETS];
    for (u32 i = 0; i < count; ++i) {
        // Handles are collected before anything is recorded, so one missing set means that none of
        // them is bound, not just the ones ahead of it.
        if (!sets[i] || !sets[i]->handle || !sets[i]->handle->handle) return;
        handles[i] = (VkDescriptorSet)sets[i]->handle->handle;
    }
    // No dynamic offsets are passed, so the sets must not contain dynamic buffer descriptors.
    vkCmdBindDescriptorSets(cb, (VkPipelineBindPoint)bind_point, (VkPipelineLayout)layout->backend->handle, first_set,
                            count, handles, 0, nullptr);
}

// --- Draws and dispatches ---

void vorn__vk_draw(vorn_command_list *list, u32 vertex_count, u32 instance_count, u32 first_vertex,
                   u32 first_instance) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (cb) vkCmdDraw(cb, vertex_count, instance_count, first_vertex, first_instance);
}

void vorn__vk_draw_indexed(vorn_command_list *list, u32 index_count, u32 instance_count, u32 first_index,
                           i32 vertex_offset, u32 first_instance) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (cb) vkCmdDrawIndexed(cb, index_count, instance_count, first_index, vertex_offset, first_instance);
}

void vorn__vk_draw_layer_instructions(vorn_command_list *list, u32 vertex_count,
                                      const vorn_layer_instruction *instruction) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    // Vertices start at 0; the instruction only picks the instance range. With first_instance 40
    // and instance_count 3, instances 40 to 42 are drawn.
    if (cb && instruction) vkCmdDraw(cb, vertex_count, instruction->instance_count, 0, instruction->first_instance);
}

void vorn__vk_draw_indirect(vorn_command_list *list, vorn_buffer *buffer, u32 first_draw, u32 draw_count, u32 stride) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    VkBuffer handle = vorn__vk_pool_buffer(buffer);
    // The product is widened to 64 bits first: draw 300000000 at stride 16 lies at byte
    // 4800000000, which would wrap in 32 bits.
    if (cb && handle) vkCmdDrawIndirect(cb, handle, buffer->offset + (u64)first_draw * stride, draw_count, stride);
}

void vorn__vk_draw_indexed_indirect(vorn_command_list *list, vorn_buffer *buffer, u32 first_draw, u32 draw_count,
                                    u32 stride) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    VkBuffer handle = vorn__vk_pool_buffer(buffer);
    // first_draw counts commands, not bytes: with stride 20, the size of one
    // VkDrawIndexedIndirectCommand, draw 3 starts 60 bytes after the buffer's offset.
    if (cb && handle)
        vkCmdDrawIndexedIndirect(cb, handle, buffer->offset + (u64)first_draw * stride, draw_count, stride);
}

void vorn__vk_dispatch_compute(vorn_command_list *list, u32 x, u32 y, u32 z) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (cb) vkCmdDispatch(cb, x, y, z);
}

// --- Dynamic state ---

void vorn__vk_set_viewport(vorn_command_list *list, const vorn_viewport *viewport) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !viewport) return;
    VkViewport v = {viewport->x, viewport->y, viewport->width, viewport->height, viewport->min_depth,
                    viewport->max_depth};
    vkCmdSetViewport(cb, 0, 1, &v);
}

void vorn__vk_set_scissor(vorn_command_list *list, const vorn_scissor *scissor) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !scissor) return;
    // The rectangle is passed on as it stands, so its offsets must already be non-negative. Raw
    // float rectangles go through vorn__vk_clip instead.
    VkRect2D rect = {{scissor->x, scissor->y}, {scissor->width, scissor->height}};
    vkCmdSetScissor(cb, 0, 1, &rect);
}

// Only the scissor is cut to the origin and truncated. The viewport is built from the floats as
// given, so a partly hidden rectangle keeps its scale and merely loses the pixels outside.
void vorn__vk_clip(vorn_command_list *list, f32 x, f32 y, f32 width, f32 height, f32 min_depth, f32 max_depth) {
    vorn_viewport viewport = vorn_CreateViewport(x, y, width, height, min_depth, max_depth);
    vorn_scissor scissor = vorn__clip_scissor(x, y, width, height);
    vorn__vk_set_viewport(list, &viewport);
    vorn__vk_set_scissor(list, &scissor);
}

void vorn__vk_set_screen_sized_viewport(vorn_command_list *list, f32 min_depth, f32 max_depth) {
    if (!list || !list->context) return;
    vorn_context *context = list->context;
    // The extent is read at recording time, so after a resize the next call uses the new size.
    const u32 *extent = context->swapchain ? context->swapchain->extent : context->extent;
    // Vulkan requires a viewport width above 0, so a zero extent records nothing and leaves the
    // earlier state in place.
    if (!extent[0] || !extent[1]) return;
    vorn_viewport viewport = vorn_CreateViewport(0.0f, 0.0f, (f32)extent[0], (f32)extent[1], min_depth, max_depth);
    vorn_scissor scissor = {0, 0, extent[0], extent[1]};
    vorn__vk_set_viewport(list, &viewport);
    vorn__vk_set_scissor(list, &scissor);
}

void vorn__vk_set_depth_bias(vorn_command_list *list, f32 constant_factor, f32 clamp, f32 slope_factor) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (cb) vkCmdSetDepthBias(cb, constant_factor, clamp, slope_factor);
}

// --- Push constants and timestamps ---

void vorn__vk_send_push_constants(vorn_command_list *list, const void *data, u32 size) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    if (!cb || !list->device || !data || !size) return;
    vorn_pipeline_layout *layout = list->device->default_pipeline_layout;
    // The data goes through the device's default layout, so only pipelines with a layout
    // compatible for push constants see it. A size above the declared range is refused whole
    // rather than cut short.
    if (!layout || !layout->backend || !layout->backend->handle || size > layout->push_constant_size) return;
    // Vulkan wants the stage flags to cover the stages whose range overlaps these bytes, so the
    // layout's own flags are used.
    vkCmdPushConstants(cb, (VkPipelineLayout)layout->backend->handle, layout->push_constant_stages, 0, size, data);
}

void vorn__vk_write_timestamp(vorn_command_list *list, vorn_gpu_profiler *profiler, u32 fif, u32 query, u32 end) {
    VkCommandBuffer cb = vorn__vk_list_buffer(list);
    // Both indices are checked before use: fif selects the pool in the array below, and query must
    // lie inside that pool.
    if (!cb || !profiler || !profiler->queries || fif >= VORN_FRAMES_IN_FLIGHT || query >= profiler->query_capacity)
        return;
    vorn_vk_query_record *queries = profiler->queries;
    if (!queries->backend || !queries->backend->cmd_write_timestamp2 || !queries->pools[fif]) return;
    // The bottom of the pipe is stamped once earlier commands have finished, the top without
    // waiting for them, so a begin and end pair spans the work recorded between the two.
    VkPipelineStageFlags2 stage = end ? VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT : VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT;
    queries->backend->cmd_write_timestamp2(cb, stage, queries->pools[fif], query);
}
