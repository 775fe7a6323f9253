// The ribbon chain of the preset preview: three pass tasks of the main frame
// graph that copy the preset stage's staged ribbon data into the graph's
// buffers, build the ribbon geometry with one compute dispatch per ribbon
// emitter, and draw it into the preset preview's target. Each takes the
// editor's PresetRibbonPassContext as its user data.
#pragma once

#include "render/preview/render_sets.h"
#include "render/preview/ribbon_passes.h"

namespace fyr_editor {

// The buffers of the chain, as the main frame graph names them.
constexpr const char *kPresetRibbonSegmentBufferName = "Preset Ribbin Segment Buffer";
constexpr const char *kPresetRibbonInstanceBufferName = "Preset Ribbon Instance Buffer";
constexpr const char *kPresetEmitterBufferName = "Preset Emitter Buffer";
constexpr const char *kPresetRibbonVertexBufferName = "Preset Ribbon Vertex Buffer";
constexpr const char *kPresetRibbonIndexBufferName = "Preset Ribbon Index Buffer";

// The preset chain's buffers.
constexpr RibbonChainNames kPresetRibbonChain = {kPresetRibbonSegmentBufferName, kPresetRibbonInstanceBufferName,
                                                 kPresetEmitterBufferName, kPresetRibbonVertexBufferName,
                                                 kPresetRibbonIndexBufferName};

// Stores the preset stage, its staging buffers, the preset set and the graph
// lookup buffers in the context record (called while the main frame graph
// declares the chain, which then stores its five buffer nodes there).
void InitPresetRibbonPassContext(PresetRibbonPassContext *pass, fyr_stage *stage, RibbonStagingBuffers *staging,
                                 ParticleRenderResources *set, GraphLookupBuffers *lookup);

// "Transfer Ribbon Data": copies the live segments, instances and emitter
// records of this frame in flight's staging buffers into the chain's three
// data buffers, each copy no longer than either buffer; a buffer the pass
// does not have is skipped.
void TransferPresetRibbonDataTask(vorn_command_list *list, void *user_data);
// "Compute Ribbons": one dispatch of the set's ribbon compute per ribbon
// emitter of the preset stage with live ribbons.
void ComputePresetRibbonsTask(vorn_command_list *list, void *user_data);
// "Draw Ribbons Pass": one indexed draw per ribbon emitter of the preset
// stage with live ribbons, with the set's ribbon pipeline and its layer's
// viewport.
void DrawPresetRibbonsTask(vorn_command_list *list, void *user_data);

}  // namespace fyr_editor
