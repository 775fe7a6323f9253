// The long-lived GPU objects the editor's previews and widgets draw from: the
// particle render-resource sets, the graph lookup buffers, the ribbon staging
// buffers, the preset preview's ribbon chain, the widget geometry buffers and
// the shape frames the particle shaders read. All of it is made once at
// start-up (render_resources.cpp) and kept until shut-down; a zero-filled
// record holds nothing.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

namespace fyr_editor {

// Frames in flight of the main window's context.
constexpr u32 kFramesInFlight = VORN_FRAMES_IN_FLIGHT;

// Instances of a set's particle layer ("Sparkweave Layer"), 48 bytes each.
constexpr u32 kParticleLayerCapacity = 50000;
// A sprite is a quad of four vertices and two triangles; one indexed draw
// takes at most this many sprites (a set's index buffer holds their
// indices, 4 s + 0, 1, 2, 1, 3, 2 for sprite s).
constexpr u32 kSpriteQuadVertices = 4;
constexpr u32 kSpriteQuadIndices = 6;
constexpr u32 kSpritesPerIndexedDraw = 16384;
// Byte sizes of the set buffers at creation: 1000 records each.
constexpr u64 kEmitterDataBufferSize = 32000;
constexpr u64 kImageDataBufferSize = 48000;
constexpr u64 kGraphLookupBufferSize = 48000;
// Bytes of "fyr uniform", one copy per frame in flight.
constexpr u64 kFyrUniformSize = 148;
// Size of a set's target when it is created without one.
constexpr u32 kDefaultTargetSize = 1024;

// One particle render-resource set: what one preview draws its particles and
// ribbons with. The preview set draws the live preview and holds the current
// library's uploads; the import library set holds the uploads of the library
// in the Import Library window and draws through the preview set's layer and
// uniform buffer; the preset preview set draws the preset thumbnail.
struct ParticleRenderResources {
    vorn_handle layer;                       // "Sparkweave Layer": GPU instance layer of 48-byte sprites
    vorn_handle sprite_fragment_shader;      // "fyr_frag.spv"
    vorn_handle sprite_vertex_shader;        // "fyr_vertex.spv"
    vorn_pipeline_template *sprite_pipeline; // "Sparkweave pipeline"
    vorn_pipeline_template *ribbon_pipeline; // "ribbon render pipeline"
    vorn_handle ribbon_vertex_shader;        // "fyr_ribbon_vert.spv"
    vorn_handle ribbon_fragment_shader;      // "fyr_ribbon_frag.spv"
    vorn_handle ribbon_compute_shader;       // "fyr_ribbon_comp.spv"
    vorn_handle ribbon_compute;              // compute object "ribbon_emitters"
    vorn_image_collection shape_collection;  // the library's shapes, packed by the shape atlas
    vorn_image_collection ramp_collection;   // the library's colour-ramp layers
    vorn_handle shape_atlas_image;
    vorn_handle ramp_image;
    u32 ramp_texture_index;         // bindless sampled-image index (texture arrays)
    u32 shape_atlas_texture_index;  // bindless sampled-image index (texture arrays)
    vorn_handle sampler;            // linear filtering and mipmaps, clamp-to-edge
    u32 image_data_index;           // storage-buffer index of `image_data_buffer`
    u32 sampler_index;
    u32 emitter_data_index;         // storage-buffer index of `emitter_data_buffer`
    vorn_handle uniform_buffer;     // "fyr uniform"
    vorn_buffer *emitter_data_buffer;  // fyr_emitter_gpu_data records, device-local
    vorn_buffer *image_data_buffer;    // GpuShapeFrame records, device-local; grown by UploadImageData
    vorn_buffer *sprite_indices;       // the six indices of each sprite quad of a draw, host-visible
    vorn_camera camera;
    vorn_timer timer;                  // 60 updates per second
    vorn_execution_timeline *timeline;
    vorn_vec4 frustum_planes[6];
    u32 target_width;
    u32 target_height;
};

// "fyr uniform" as the particle shaders read it.
struct FyrUniform {
    f32 view[16];        // look-at from the camera position along its front vector
    f32 projection[16];  // perspective, row 1 column 1 negated for Vulkan's y axis
    f32 screen_width;
    f32 screen_height;
    u32 zero;
    f32 lerp;            // the set timer's interpolation factor
    f32 step_seconds;    // the set timer's step
};
static_assert(sizeof(FyrUniform) == kFyrUniformSize, "\"fyr uniform\" is 148 bytes");

// The particle push constants at the start of each draw of a set's layer.
struct ParticlePushConstants {
    u32 shape_atlas_index;
    u32 ramp_index;
    u32 image_data_index;
    u32 emitter_data_index;
    u32 sampler_index;
    u32 previous_sprites_index;  // the layer's device buffer of the previous frame
    u32 sprites_index;           // the layer's device buffer of this frame
    u32 uniform_index;           // "fyr uniform" of the current frame in flight
};
static_assert(sizeof(ParticlePushConstants) == 32, "the particle push block is 32 bytes");

// The particle library's graph lookup table on the device, one copy per
// frame in flight.
struct GraphLookupBuffers {
    vorn_buffer *buffers[2];  // storage, device-local
    u32 indices[2];           // their bindless storage-buffer indices
    u8 flags[2];              // 1 at creation
};

// Host-visible copies of a stage's ribbon data, one per frame in flight,
// sized for every stage's ribbons together, and the geometry counts of a
// one-segment ribbon.
struct RibbonStagingBuffers {
    vorn_buffer *segments[2];   // 32-byte ribbon segments
    vorn_buffer *instances[2];  // 64-byte ribbon instances
    vorn_buffer *emitters[2];   // 80-byte ribbon emitter records
    fyr_ribbon_geometry_counts counts;
};

// What the preset preview's ribbon passes share: the preset stage and its
// buffers, and the nodes the main frame graph declared for its ribbon chain
// (those belong to the graph built last).
struct PresetRibbonPassContext {
    fyr_stage *stage;
    RibbonStagingBuffers *staging;
    ParticleRenderResources *set;
    GraphLookupBuffers *lookup;
    vorn_resource_node *segment_buffer;   // "Preset Ribbin Segment Buffer"
    vorn_resource_node *instance_buffer;  // "Preset Ribbon Instance Buffer"
    vorn_resource_node *emitter_buffer;   // "Preset Emitter Buffer"
    vorn_resource_node *vertex_buffer;    // "Preset Ribbon Vertex Buffer"
    vorn_resource_node *index_buffer;     // "Preset Ribbon Index Buffer"
};

// Capacities of the viewport widget buffers, per frame in flight.
constexpr u32 kWidgetVertexCapacity = 16384;      // 16 bytes each
constexpr u32 kWidgetIndexCapacity = 65536;       // 32-bit
constexpr u32 kWidgetInstanceCapacity = 4096;     // 28 bytes each
constexpr u32 kWidgetSegmentCapacity = 8192;      // 32 bytes each

// Host-visible buffers the viewport overlays are written into each frame,
// and what the current frame wrote.
struct WidgetGeometryBuffers {
    vorn_buffer *vertices[2];   // triangle vertices
    vorn_buffer *indices[2];    // triangle indices
    vorn_buffer *instances[2];  // widget mesh instances
    vorn_buffer *segments[2];   // line segments
    u32 vertex_count;
    u32 index_count;
    u32 instance_count;
    u32 segment_count;
    u32 uniform_index;  // the uniform buffer's bindless index sent to the widget shaders
};

// The sphere that widget mesh instances draw, in the "Widget Mesh Layer".
struct WidgetMesh {
    vorn_handle layer;
    u32 mesh_index;   // the sphere's entry in the layer
    u32 index_count;
    u32 zero;
};

// One frame of a shape as the particle shaders read it from a set's
// image-data buffer: the particle library's frame record (UV rectangle, the
// atlas region's two words, width, height, layer, frame count).
using GpuShapeFrame = fyr_shape_frame;

}  // namespace fyr_editor
