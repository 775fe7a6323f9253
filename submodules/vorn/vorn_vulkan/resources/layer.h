// Layers: per-instance data written on the host during a frame, with the draw
// instructions that use it, and the buffers that carry it to the device. Each
// layer has two buffer records, one per frame in flight, so that the host can
// fill one while the device still reads the other. A GPU instance layer also
// has a device-local buffer per frame in flight that shaders read through the
// global bindless set; a mesh layer adds a vertex and an index buffer.
#pragma once

#include "../core/maths.h"
#include "../core/resource_store.h"
#include "descriptors.h"

struct vorn_context;
struct vorn_buffer;
struct vorn_pipeline_template;
struct vorn_descriptor_set;

#define VORN_LAYER_GPU_INSTANCES 0x4u
#define VORN_LAYER_INDICES_ACQUIRED 0x8u

// One draw of a layer.
struct vorn_layer_instruction {
    u8 push_constants[VORN_PUSH_CONSTANT_SIZE];  // written before each draw's push constants are sent
    u32 first_instance;
    u32 instance_count;
    vorn_pipeline_template *pipeline;
    u32 draw_mode;  // 1: instanced draw
};

// What one frame in flight of a layer writes and reads.
struct vorn_layer_buffer {
    vorn_buffer *instances;      // host-visible, coherent: instance size x capacity
    vorn_buffer *device_buffer;  // GPU instance layers: device-local copy read by shaders
    u8 *write_pointer;           // where the next instance goes
    u32 instance_count;          // written since the last reset
    u64 written_bytes;           // instance count x instance size, as of the last closed draw
    u32 bindless_index;          // the device buffer's storage-buffer index; VORN_NO_BINDLESS_INDEX until acquired
};

// One mesh copied into a mesh layer (20 bytes).
struct vorn_mesh_entry {
    u32 first_vertex;
    u32 first_index;
    u32 vertex_count;
    u32 index_count;
    u32 user_value;
};

struct vorn_layer {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_LAYER)
    vorn_handle handle;   // its own handle
    vorn_context *context;
    const char *name;     // the caller's string
    u32 buffer_index;     // 0 or 1
    u32 previous_buffer_index;
    vorn_layer_buffer buffers[2];
    u32 upload_pending[2];            // the buffer's data must be copied to the device
    vorn_descriptor_set *global_set;  // where the device buffers' descriptors were written
    // Mesh layers only.
    vorn_buffer *vertex_buffer;
    vorn_buffer *index_buffer;
    u64 vertex_bytes;
    u64 index_bytes;
    vorn_vector<vorn_mesh_entry> meshes;
    vorn_layer_instruction pending_draw;
    u64 instance_size;
    u32 color;      // packed RGBA8, 0xFFFFFFFF
    f32 intensity;  // 1.0
    i32 scissor_x;
    i32 scissor_y;
    u32 scissor_width;
    u32 scissor_height;
    vorn_viewport viewport;
    vorn_vector<vorn_layer_instruction> draws[2];
    u32 draw_cursor;
    u32 draw_open;
    void *resource_node;  // the frame-graph node made for the layer in the current graph
    u32 flags;            // VORN_LAYER_GPU_INSTANCES, VORN_LAYER_INDICES_ACQUIRED
};

// The layer's current colour, packed one byte per channel (r in the low
// byte): each channel x 255, truncated, its low 8 bits.
void vorn_SetLayerColor(vorn_layer *layer, f32 r, f32 g, f32 b, f32 a);
// The layer's current intensity.
void vorn_SetLayerIntensity(vorn_layer *layer, f32 intensity);
