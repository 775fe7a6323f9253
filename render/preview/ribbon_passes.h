// The ribbon chain of a preview: the stage's ribbon data staged in
// host-visible buffers is copied into the graph's buffers ("Transfer Ribbon
// Data"), turned into ribbon vertices and indices by one compute dispatch
// per ribbon emitter ("Compute Ribbons"), and drawn with one indexed draw
// per ribbon emitter inside the preview's render pass. The live preview and
// the preset thumbnail each run such a chain over buffers of their own names;
// the steps here are shared by both.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include <cstddef>

#include "render/preview/render_sets.h"

namespace fyr_editor {

// The live preview's chain buffers.
constexpr const char *kRibbonSegmentBufferName = "Ribbon Segment Buffer";
constexpr const char *kRibbonInstanceBufferName = "Ribbon Instance Buffer";
constexpr const char *kRibbonEmitterBufferName = "Emitter Buffer";
constexpr const char *kRibbonVertexBufferName = "Ribbon Vertex Buffer";
constexpr const char *kRibbonIndexBufferName = "Ribbon Index Buffer";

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
    f32 lerp;              // 88 compute: interpolation fraction
    f32 elapsed_ms;        // 92 compute: the preset timer's elapsed milliseconds (preset chain only)
    f32 offset_x;          // 96 not written here
    f32 offset_y;          // 100 not written here
};
static_assert(sizeof(RibbonRendererFields) == sizeof(fyr_ribbon_dispatch_header::renderer),
              "the renderer's part of the ribbon push block");
static_assert(offsetof(fyr_ribbon_dispatch_header, renderer) == 44, "the renderer's fields start at byte 44");

// The five buffer names of one chain.
struct RibbonChainNames {
    const char *segments;
    const char *instances;
    const char *emitters;
    const char *vertices;
    const char *indices;
};
constexpr RibbonChainNames kPreviewRibbonChain = {kRibbonSegmentBufferName, kRibbonInstanceBufferName,
                                                  kRibbonEmitterBufferName, kRibbonVertexBufferName,
                                                  kRibbonIndexBufferName};

// The bytes of each staging kind the copy takes: the live byte count, never
// more than the source or the destination holds.
u64 RibbonCopyBytes(u64 live, u64 source_size, u64 destination_size);
// Groups of one ribbon dispatch: work count / 1024 + 1 (an exact multiple
// of 1024 still gets the extra group).
u32 RibbonGroups(u32 work_count);

// The steps, for a pass task of either chain.
// Copies this frame in flight's staged segments, instances and emitter
// records into the chain's three data buffers (outputs of the pass); a
// buffer the pass does not have is skipped.
void TransferRibbonData(vorn_command_list *list, const RibbonStagingBuffers *staging, const RibbonChainNames &names);
// Binds `compute` and, for each ribbon emitter of the stage with live
// segments, writes the compute fields of its push block (the buffer indices
// of the pass's chain buffers, then `values`' uniform, lookup, lerp and,
// with `write_elapsed`, elapsed fields), sends the 104 bytes and dispatches.
// The number of dispatches.
u32 DispatchRibbons(vorn_command_list *list, fyr_stage *stage, vorn_handle compute, const RibbonRendererFields &values,
                    bool write_elapsed, const RibbonChainNames &names);
// Binds the chain's vertex and index buffers (inputs of the pass) and the
// pipeline of `pipeline_template`, sets `layer`'s viewport and, for each
// ribbon emitter with live segments, writes the draw fields from
// `draw_set` and draws its indices. The number of draws.
u32 DrawRibbonGeometry(vorn_command_list *list, fyr_stage *stage, vorn_pipeline_template *pipeline_template,
                       vorn_layer *layer, const ParticleRenderResources *draw_set, const RibbonChainNames &names);

// What the live preview's ribbon tasks read (a part of the preview passes'
// record).
struct PreviewRibbonData {
    fyr_stage *stage;                     // the preview stage
    const RibbonStagingBuffers *staging;  // its staged ribbon data
    const GraphLookupBuffers *lookup;
    ParticleRenderResources *set;         // the preview set: compute, pipeline, uniform, layer
    ParticleRenderResources *draw_set;    // textures and buffers the ribbons are drawn with
    f32 lerp;                             // 1 while the preview is paused, else the tick interpolation
};

// Pass tasks of the live preview's chain; the user data is a
// PreviewRibbonData.
void TransferRibbonDataTask(vorn_command_list *list, void *user_data);
void ComputeRibbonsTask(vorn_command_list *list, void *user_data);
// Records the ribbon draws into the current render pass ("Preview Pass"),
// when the pass reads the chain's geometry.
void DrawRibbons(vorn_command_list *list, const PreviewRibbonData *data);

}  // namespace fyr_editor
