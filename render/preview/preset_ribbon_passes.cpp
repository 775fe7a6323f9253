// The preset preview's ribbon chain. The main loop stages the preset stage's
// ribbon data in host-visible buffers; these tasks copy it into the graph's
// buffers, run the ribbon compute once per ribbon emitter to write vertices
// and indices, and draw them.
//
// The tasks find the chain's buffers by name among the connections of the
// pass that runs them, not through the node pointers the context record
// keeps: those belong to the graph built last, while a cached graph built
// earlier may be the one executing.
#include "render/preview/preset_ribbon_passes.h"

#include <algorithm>
#include <cstring>

namespace fyr_editor {

namespace {

// The node of that name connected to the current pass, as input or output.
vorn_resource_node *PassNode(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = vorn_GetPassInputResource(list, name);
    return node ? node : vorn_GetPassOutputResource(list, name);
}

u32 PassBufferIndex(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = PassNode(list, name);
    return node ? vorn_GetTransientBufferBindlessIndex(list, node) : VORN_NO_BINDLESS_INDEX;
}

u32 CurrentFrameInFlight(vorn_command_list *list) {
    return vorn_CurrentFIF(vorn_GetContext(list)) % VORN_FRAMES_IN_FLIGHT;
}

// Copies `live` bytes from the start of `source` into the start of the named
// output's buffer, never more than either buffer holds.
void CopyLiveBytes(vorn_command_list *list, vorn_buffer *source, const char *name, u64 live) {
    vorn_buffer *destination = vorn_GetPassOutputBuffer(list, name);
    if (!source || !destination) return;
    const u64 size = std::min({live, vorn_BufferSize(source), vorn_BufferSize(destination)});
    if (size > 0) vorn_cmd_CopyBuffer(list, source, destination, size);
}

// The renderer's fields of the dispatch's push block, rewritten through `edit`.
template <typename Edit>
void EditRendererFields(fyr_ribbon_dispatch_header *header, Edit edit) {
    RibbonRendererFields fields;
    memcpy(&fields, header->renderer, sizeof fields);
    edit(&fields);
    memcpy(header->renderer, &fields, sizeof fields);
}

}  // namespace

void InitPresetRibbonPassContext(PresetRibbonPassContext *pass, fyr_stage *stage, RibbonStagingBuffers *staging,
                                 ParticleRenderResources *set, GraphLookupBuffers *lookup) {
    if (!pass) return;
    pass->stage = stage;
    pass->staging = staging;
    pass->set = set;
    pass->lookup = lookup;
}

void TransferPresetRibbonDataTask(vorn_command_list *list, void *user_data) {
    const PresetRibbonPassContext *pass = (const PresetRibbonPassContext *)user_data;
    if (!pass || !pass->staging) return;
    const u32 f = CurrentFrameInFlight(list);
    fyr_ribbon_data_sizes sizes = {};
    fyr_GetRibbonDataSizes(&sizes);
    CopyLiveBytes(list, pass->staging->segments[f], kPresetRibbonSegmentBufferName, sizes.segment_bytes);
    CopyLiveBytes(list, pass->staging->instances[f], kPresetRibbonInstanceBufferName, sizes.ribbon_bytes);
    CopyLiveBytes(list, pass->staging->emitters[f], kPresetEmitterBufferName, sizes.ribbon_record_bytes);
}

void ComputePresetRibbonsTask(vorn_command_list *list, void *user_data) {
    const PresetRibbonPassContext *pass = (const PresetRibbonPassContext *)user_data;
    if (!pass || !pass->stage || !pass->set) return;
    ParticleRenderResources *set = pass->set;
    vorn_compute *compute = (vorn_compute *)vorn_GetByHandle(&set->ribbon_compute);
    if (!compute) return;
    vorn_cmd_BindComputePipeline(list, compute);
    const u32 f = CurrentFrameInFlight(list);
    RibbonRendererFields values = {};
    values.uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set->uniform_buffer));
    values.emitter_buffer = PassBufferIndex(list, kPresetEmitterBufferName);
    values.lookup_buffer = pass->lookup ? pass->lookup->indices[f] : VORN_NO_BINDLESS_INDEX;
    values.instance_buffer = PassBufferIndex(list, kPresetRibbonInstanceBufferName);
    values.segment_buffer = PassBufferIndex(list, kPresetRibbonSegmentBufferName);
    values.vertex_buffer = PassBufferIndex(list, kPresetRibbonVertexBufferName);
    values.index_buffer = PassBufferIndex(list, kPresetRibbonIndexBufferName);
    values.lerp = (f32)vorn_TimerLerp(&set->timer);
    values.elapsed_ms = (f32)set->timer.total_milliseconds;

    fyr_ribbon_dispatch dispatch;
    fyr_InitRibbonDispatch(&dispatch);
    while (fyr_NextRibbonDispatch(pass->stage, &dispatch)) {
        fyr_ribbon_dispatch_header *header = &dispatch.bucket->header;
        EditRendererFields(header, [&](RibbonRendererFields *fields) {
            fields->uniform_index = values.uniform_index;
            fields->emitter_buffer = values.emitter_buffer;
            fields->lookup_buffer = values.lookup_buffer;
            fields->instance_buffer = values.instance_buffer;
            fields->segment_buffer = values.segment_buffer;
            fields->vertex_buffer = values.vertex_buffer;
            fields->index_buffer = values.index_buffer;
            fields->lerp = values.lerp;
            fields->elapsed_ms = values.elapsed_ms;
        });
        vorn_cmd_SendPushConstants(list, header, sizeof *header);
        vorn_cmd_DispatchCompute(list, dispatch.segment_count / kRibbonComputeGroupSize + 1, 1, 1);
    }
}

void DrawPresetRibbonsTask(vorn_command_list *list, void *user_data) {
    const PresetRibbonPassContext *pass = (const PresetRibbonPassContext *)user_data;
    if (!pass || !pass->stage || !pass->set) return;
    ParticleRenderResources *set = pass->set;
    vorn_buffer *vertices = vorn_GetPassInputBuffer(list, kPresetRibbonVertexBufferName);
    vorn_buffer *indices = vorn_GetPassInputBuffer(list, kPresetRibbonIndexBufferName);
    vorn_pipeline *pipeline = set->ribbon_pipeline ? vorn_GetPipeline(set->ribbon_pipeline, list) : nullptr;
    if (!vertices || !indices || !pipeline) return;
    vorn_cmd_BindVertexBuffer(list, 0, 1, vertices);
    vorn_cmd_BindIndexBuffer(list, indices);
    vorn_cmd_BindPipeline(list, pipeline);
    if (vorn_layer *layer = vorn_GetLayer(set->layer)) vorn_cmd_LayerViewport(list, layer);

    fyr_ribbon_dispatch dispatch;
    fyr_InitRibbonDispatch(&dispatch);
    while (fyr_NextRibbonDispatch(pass->stage, &dispatch)) {
        fyr_ribbon_dispatch_header *header = &dispatch.bucket->header;
        EditRendererFields(header, [&](RibbonRendererFields *fields) {
            fields->image_data_index = set->image_data_index;
            fields->sampler_index = set->sampler_index;
            fields->atlas_index = set->shape_atlas_texture_index;
            fields->ramp_index = set->ramp_texture_index;
        });
        vorn_cmd_SendPushConstants(list, header, sizeof *header);
        vorn_cmd_DrawIndexed(list, dispatch.index_count, 1, dispatch.index_offset, 0, 0);
    }
}

}  // namespace fyr_editor
