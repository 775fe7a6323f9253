// Layers: per-instance data written on the host during a frame, with the draw
// instructions that use it, and the buffers that carry it to the device. Each
// layer has two buffer records, one per frame in flight, so that the host can
// fill one while the device still reads the other. A GPU instance layer also
// has a device-local buffer per frame in flight that shaders read through the
// global bindless set; a mesh layer adds a vertex and an index buffer.
//
// Threads: a layer belongs to its context and is made, filled and destroyed
// on the frame thread (context.h).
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

struct vorn_mesh;
struct vorn_command_list;

// --- Creation and destruction ---

// An instance layer: two host-visible buffers of instance size x capacity
// bytes, one per frame in flight. The empty handle when the context is not
// one, the instance size or capacity is 0, the buffers would pass 2 GiB, or
// a buffer cannot be made (nothing is kept then).
vorn_handle vorn_CreateInstanceLayer(vorn_context *context, const char *name, u64 instance_size, u32 capacity);
// The same, with a device-local buffer per frame in flight that the written
// instances are copied into and shaders read (give it bindless indices with
// vorn_AcquireInstanceLayerBufferIndex).
vorn_handle vorn_CreateGPUInstanceLayer(vorn_context *context, const char *name, u64 instance_size, u32 capacity);
// An instance layer of 1000 instances with device-local vertex and index
// buffers of the given byte sizes, filled by vorn_AddMeshToLayer.
vorn_handle vorn_CreateMeshLayer(vorn_context *context, const char *name, u64 instance_size, u64 vertex_bytes,
                                 u64 index_bytes);
// The layer behind a handle, or null for an empty or stale handle or another kind.
vorn_layer *vorn_GetLayer(vorn_handle handle);
// Reserves a slot of the context's layer store and gives its zeroed record a
// tag, the context and its handle; null when no slot can be had. The slot
// is live only once the creator activates it.
vorn_layer *vorn__new_layer(vorn_context *context);
// Makes both instance buffers and sets the defaults (colour, intensity,
// scissor and viewport over the swapchain, or 1 x 1 without one). 0 when a
// buffer cannot be made.
i32 vorn__init_layer_buffers(vorn_context *context, vorn_layer *layer, u64 instance_size, u32 capacity);
// Frees the layer's buffers at the end of the frame, gives its bindless
// indices back, frees its lists and releases its store slot.
void vorn__destroy_layer(vorn_layer *layer);

// --- Meshes ---

// Copies the mesh's vertices and 32-bit indices behind those already in the
// mesh layer (one transfer, waited for) and appends an entry with the user
// value. The new entry's index, or -1 when the layer has no mesh buffers,
// the mesh is empty, it does not fit in what is left of either buffer, or
// the copy fails (nothing is counted then).
i32 vorn_AddMeshToLayer(vorn_layer *layer, vorn_mesh *mesh, u32 user_value);

// --- Drawing ---

// Closes the pending draw and opens one for the template at the current
// instance count. The number of draws already in the current buffer's list.
u32 vorn_StartInstanceDrawing(vorn_layer *layer, vorn_pipeline_template *pipeline);
// Copies `count` instances into the current buffer, growing the buffers
// first when the block would reach their end. 0 copied, 1 copied after
// growing, 2 not copied (growth failed, or no layer or data); 0 for count 0.
i32 vorn_DrawInstanceBlock(vorn_layer *layer, const void *instances, u32 count);
// The next draw of the current buffer's list; null at the end, after which
// the walk starts again from the first draw.
vorn_layer_instruction *vorn_NextInstance(vorn_layer *layer);
// Switches to the other buffer, marks it for upload and empties it.
void vorn_ResetLayer(vorn_layer *layer);
void vorn_SetLayerViewport(vorn_layer *layer, i32 x, i32 y, u32 width, u32 height, f32 viewport_width,
                           f32 viewport_height);
// Whether the current buffer holds a draw of at least one instance, closed
// or still open: what the next walk of its draws would draw.
bool vorn_LayerHasDraws(const vorn_layer *layer);
// The device buffer of the current buffer index (GPU instance layers; null otherwise).
vorn_buffer *vorn_GetLayerVertexBuffer(vorn_layer *layer);
// The bindless index of the device buffer of the current buffer index, or of
// the previous one when `previous` is non-zero.
u32 vorn_GetLayerVertexDescriptorIndex(vorn_layer *layer, u32 previous);
// Closes the pending draw: an instance layer first follows the context's
// frame in flight (the buffers it leaves and enters are emptied), a pending
// draw with instances joins the draw list, and the written byte count is
// brought up to date.
void vorn__close_layer_draw(vorn_layer *layer);
// Grows the current instance buffer (and device buffer) to hold `needed`
// bytes, by half again at least. 1 when grown, 0 when nothing was needed or
// growth failed.
i32 vorn__grow_layer_buffers(vorn_layer *layer, u64 instance_size, u64 needed);
// Empties the current buffer: no draws, no pending draw, nothing written.
void vorn__reset_layer_draws(vorn_layer *layer);

// --- Upload ---

// Pass task (user data: the layer) of a transfer pass: copies the bytes
// written into the current buffer to the layer's device buffer, or to the
// buffer the graph gave the layer's resource, when an upload is pending.
void vorn_UploadInstanceLayerData(vorn_command_list *list, void *user_data);
