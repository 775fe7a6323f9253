// The ribbon chain's steps and the live preview's ribbon tasks
// (ribbon_passes.h). The tasks find the chain's buffers by name among the
// connections of the pass that runs them, so a cached graph finds its own.
#include "render/preview/ribbon_passes.h"

#include <algorithm>
#include <cstring>

namespace fyr_editor {

namespace {

// The node of that name connected to the current pass, as input or output.
vorn_resource_node *PassNode(vorn_command_list *list, const char *name) {
    // Inputs are tried first, so one lookup serves a pass that reads a chain buffer and one that
    // writes it.
    vorn_resource_node *node = vorn_GetPassInputResource(list, name);
    return node ? node : vorn_GetPassOutputResource(list, name);
}

// A buffer the pass isn't connected to yields VORN_NO_BINDLESS_INDEX, and that value goes into the
// push block as it is.
u32 PassBufferIndex(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = PassNode(list, name);
    return node ? vorn_GetTransientBufferBindlessIndex(list, node) : VORN_NO_BINDLESS_INDEX;
}

u32 CurrentFrameInFlight(vorn_command_list *list) {
    // The remainder keeps the result a valid subscript for the two-entry arrays of staging buffers
    // and lookup indices.
    return vorn_CurrentFIF(vorn_GetContext(list)) % VORN_FRAMES_IN_FLIGHT;
}

// The destination is looked up among the pass's outputs only, so the graph must declare the buffer
// as written by this pass.
void CopyLiveBytes(vorn_command_list *list, vorn_buffer *source, const char *name, u64 live) {
    vorn_buffer *destination = vorn_GetPassOutputBuffer(list, name);
    if (!source || !destination) return;
    const u64 size = RibbonCopyBytes(live, vorn_BufferSize(source), vorn_BufferSize(destination));
    // With no live ribbons the size is 0 and no copy is recorded.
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

// With 96000 live bytes, a 64000-byte source and an 80000-byte destination, 64000 bytes are
// copied.
u64 RibbonCopyBytes(u64 live, u64 source_size, u64 destination_size) {
    return std::min({live, source_size, destination_size});
}

// The integer division makes 0 and 1023 give 1 group, 1024 give 2 and 2500 give 3, so the result
// is never 0.
u32 RibbonGroups(u32 work_count) { return work_count / kRibbonComputeGroupSize + 1; }

void TransferRibbonData(vorn_command_list *list, const RibbonStagingBuffers *staging, const RibbonChainNames &names) {
    if (!staging) return;
    const u32 f = CurrentFrameInFlight(list);
    fyr_ribbon_data_sizes sizes = {};
    // The query takes no stage, so the live sizes are not tied to a particular one; each is
    // clamped separately when its buffer is copied.
    fyr_GetRibbonDataSizes(&sizes);
    CopyLiveBytes(list, staging->segments[f], names.segments, sizes.segment_bytes);
    CopyLiveBytes(list, staging->instances[f], names.instances, sizes.ribbon_bytes);
    CopyLiveBytes(list, staging->emitters[f], names.emitters, sizes.ribbon_record_bytes);
}

u32 DispatchRibbons(vorn_command_list *list, fyr_stage *stage, vorn_handle compute_handle,
                    const RibbonRendererFields &values, bool write_elapsed, const RibbonChainNames &names) {
    vorn_compute *compute = (vorn_compute *)vorn_GetByHandle(&compute_handle);
    // Returns before anything is bound, so a handle that resolves to no compute object records
    // nothing.
    if (!stage || !compute) return 0;
    vorn_cmd_BindComputePipeline(list, compute);
    // The chain's buffers are the same for every emitter of the pass, so their indices are looked
    // up once before the loop.
    RibbonRendererFields buffers = {};
    buffers.emitter_buffer = PassBufferIndex(list, names.emitters);
    buffers.instance_buffer = PassBufferIndex(list, names.instances);
    buffers.segment_buffer = PassBufferIndex(list, names.segments);
    buffers.vertex_buffer = PassBufferIndex(list, names.vertices);
    buffers.index_buffer = PassBufferIndex(list, names.indices);
    u32 dispatches = 0;
    fyr_ribbon_dispatch dispatch;
    fyr_InitRibbonDispatch(&dispatch);
    while (fyr_NextRibbonDispatch(stage, &dispatch)) {
        fyr_ribbon_dispatch_header *header = &dispatch.bucket->header;
        // Only the compute fields are assigned; the draw fields at bytes 72 to 84 and the offsets
        // at 96 and 100 stay as they were in the bucket.
        EditRendererFields(header, [&](RibbonRendererFields *fields) {
            fields->uniform_index = values.uniform_index;
            fields->emitter_buffer = buffers.emitter_buffer;
            fields->lookup_buffer = values.lookup_buffer;
            fields->instance_buffer = buffers.instance_buffer;
            fields->segment_buffer = buffers.segment_buffer;
            fields->vertex_buffer = buffers.vertex_buffer;
            fields->index_buffer = buffers.index_buffer;
            fields->lerp = values.lerp;
            // Without `write_elapsed`, bytes 92 to 95 keep their earlier content and
            // `values.elapsed_ms` is ignored.
            if (write_elapsed) fields->elapsed_ms = values.elapsed_ms;
        });
        // Sent again for each emitter, after its fields are edited and before its dispatch,
        // because a dispatch uses the push constants last recorded.
        vorn_cmd_SendPushConstants(list, header, sizeof *header);
        vorn_cmd_DispatchCompute(list, RibbonGroups(dispatch.segment_count), 1, 1);
        ++dispatches;
    }
    return dispatches;
}

u32 DrawRibbonGeometry(vorn_command_list *list, fyr_stage *stage, vorn_pipeline_template *pipeline_template,
                       vorn_layer *layer, const ParticleRenderResources *draw_set, const RibbonChainNames &names) {
    if (!stage || !draw_set) return 0;
    vorn_buffer *vertices = vorn_GetPassInputBuffer(list, names.vertices);
    vorn_buffer *indices = vorn_GetPassInputBuffer(list, names.indices);
    vorn_pipeline *pipeline = pipeline_template ? vorn_GetPipeline(pipeline_template, list) : nullptr;
    // Geometry and pipeline must all be present before the first bind, so a partial chain leaves
    // the command list's bindings untouched.
    if (!vertices || !indices || !pipeline) return 0;
    vorn_cmd_BindVertexBuffer(list, 0, 1, vertices);
    vorn_cmd_BindIndexBuffer(list, indices);
    vorn_cmd_BindPipeline(list, pipeline);
    if (layer) vorn_cmd_LayerViewport(list, layer);
    u32 draws = 0;
    fyr_ribbon_dispatch dispatch;
    fyr_InitRibbonDispatch(&dispatch);
    while (fyr_NextRibbonDispatch(stage, &dispatch)) {
        fyr_ribbon_dispatch_header *header = &dispatch.bucket->header;
        // Fills in the texture, sampler and image-data indices; the header is sent whole, so the
        // library's bytes 0 to 43 go along with them.
        EditRendererFields(header, [&](RibbonRendererFields *fields) {
            fields->image_data_index = draw_set->image_data_index;
            fields->sampler_index = draw_set->sampler_index;
            fields->atlas_index = draw_set->shape_atlas_texture_index;
            fields->ramp_index = draw_set->ramp_texture_index;
        });
        vorn_cmd_SendPushConstants(list, header, sizeof *header);
        // All emitters share one index buffer: `index_offset` selects this emitter's range, and
        // the vertex offset of 0 means its indices count from the start of the shared vertex
        // buffer.
        vorn_cmd_DrawIndexed(list, dispatch.index_count, 1, dispatch.index_offset, 0, 0);
        ++draws;
    }
    return draws;
}

void TransferRibbonDataTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const PreviewRibbonData *>(user_data);
    if (data) TransferRibbonData(list, data->staging, kPreviewRibbonChain);
}

void ComputeRibbonsTask(vorn_command_list *list, void *user_data) {
    const auto *data = static_cast<const PreviewRibbonData *>(user_data);
    if (!data || !data->set) return;
    const u32 f = CurrentFrameInFlight(list);
    RibbonRendererFields values = {};
    values.uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(data->set->uniform_buffer));
    // Uses the same frame in flight as the staging copy, so the table and the ribbon data belong
    // to one frame; without lookup buffers the index is VORN_NO_BINDLESS_INDEX.
    values.lookup_buffer = data->lookup ? data->lookup->indices[f] : VORN_NO_BINDLESS_INDEX;
    values.lerp = data->lerp;
    // The live chain passes false for the elapsed time, so `values.elapsed_ms`, zero here, never
    // reaches the push block.
    DispatchRibbons(list, data->stage, data->set->ribbon_compute, values, false, kPreviewRibbonChain);
}

void DrawRibbons(vorn_command_list *list, const PreviewRibbonData *data) {
    // The vertex buffer being an input tells whether this pass was built with the ribbon chain; if
    // not, nothing is recorded.
    if (!data || !data->set || !vorn_GetPassInputResource(list, kRibbonVertexBufferName)) return;
    // Pipeline and viewport layer come from `set`, while textures and image data come from
    // `draw_set`, which falls back to `set` when null.
    DrawRibbonGeometry(list, data->stage, data->set->ribbon_pipeline, vorn_GetLayer(data->set->layer),
                       data->draw_set ? data->draw_set : data->set, kPreviewRibbonChain);
}

}  // namespace fyr_editor
