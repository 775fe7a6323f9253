// The ribbon chain of the preset preview: three pass tasks of the main frame
// graph that copy the preset stage's staged ribbon data into the graph's
// buffers, build the ribbon geometry with one compute dispatch per ribbon
// emitter, and draw it into the preset preview's target. Each takes the
// editor's PresetRibbonPassContext as its user data.
#pragma once

#include <cstddef>

#include "render/preview/render_sets.h"

namespace fyr_editor {

// The buffers of the chain, as the main frame graph names them.
constexpr const char *kPresetRibbonSegmentBufferName = "Preset Ribbin Segment Buffer";
constexpr const char *kPresetRibbonInstanceBufferName = "Preset Ribbon Instance Buffer";
constexpr const char *kPresetEmitterBufferName = "Preset Emitter Buffer";
constexpr const char *kPresetRibbonVertexBufferName = "Preset Ribbon Vertex Buffer";
constexpr const char *kPresetRibbonIndexBufferName = "Preset Ribbon Index Buffer";

// Threads of one ribbon compute group.
constexpr u32 kRibbonComputeGroupSize = 1024;

// Bytes 44 to 103 of a ribbon emitter's 104-byte push block (the particle
// library fills bytes 0 to 43): what the compute and draw passes write.
struct RibbonRendererFields {
    u32 uniform_index;     // 44 compute: "fyr uniform" of the current frame in flight
    u32 emitter_buffer;    // 48 compute: ribbon emitter records
    u32 lookup_buffer;     // 52 compute: graph lookup table of the current frame in flight
    u32 instance_buffer;   // 56 compute: ribbon instances
    u32 segment_buffer;    // 60 compute: ribbon segments
    u32 vertex_buffer;     // 64 compute: ribbon vertices written
    u32 index_buffer;      // 68 compute: 32-bit indices written
    u32 image_data_index;  // 72 draw
    u32 sampler_index;     // 76 draw
    u32 atlas_index;       // 80 draw: shape atlas
    u32 ramp_index;        // 84 draw: colour ramps
    f32 lerp;              // 88 compute: the set timer's interpolation factor
    f32 elapsed_ms;        // 92 compute: the set timer's elapsed milliseconds
    f32 offset_x;          // 96 not written here
    f32 offset_y;          // 100 not written here
};
static_assert(sizeof(RibbonRendererFields) == sizeof(fyr_ribbon_dispatch_header::renderer),
              "the renderer's part of the ribbon push block");
static_assert(offsetof(fyr_ribbon_dispatch_header, renderer) == 44, "the renderer's fields start at byte 44");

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
