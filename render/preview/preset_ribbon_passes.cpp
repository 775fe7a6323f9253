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

namespace fyr_editor {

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
    if (pass) TransferRibbonData(list, pass->staging, kPresetRibbonChain);
}

void ComputePresetRibbonsTask(vorn_command_list *list, void *user_data) {
    const PresetRibbonPassContext *pass = (const PresetRibbonPassContext *)user_data;
    if (!pass || !pass->stage || !pass->set) return;
    ParticleRenderResources *set = pass->set;
    const u32 f = vorn_CurrentFIF(vorn_GetContext(list)) % VORN_FRAMES_IN_FLIGHT;
    RibbonRendererFields values = {};
    values.uniform_index = vorn_GetUniformBufferDescriptorIndex(vorn_GetUniformBuffer(set->uniform_buffer));
    values.lookup_buffer = pass->lookup ? pass->lookup->indices[f] : VORN_NO_BINDLESS_INDEX;
    values.lerp = (f32)vorn_TimerLerp(&set->timer);
    values.elapsed_ms = (f32)set->timer.total_milliseconds;
    DispatchRibbons(list, pass->stage, set->ribbon_compute, values, true, kPresetRibbonChain);
}

void DrawPresetRibbonsTask(vorn_command_list *list, void *user_data) {
    const PresetRibbonPassContext *pass = (const PresetRibbonPassContext *)user_data;
    if (!pass || !pass->stage || !pass->set) return;
    ParticleRenderResources *set = pass->set;
    DrawRibbonGeometry(list, pass->stage, set->ribbon_pipeline, vorn_GetLayer(set->layer), set, kPresetRibbonChain);
}

}  // namespace fyr_editor
