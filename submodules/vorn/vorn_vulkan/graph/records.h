// The records of a frame graph: the graph, its pass and resource nodes, the
// record of a resource connected to a pass, and what compilation makes of them
// (pass groups, levels, waves with their queue batches, per-resource uses,
// transient placements and each group's rendering info). All of it lives in
// the graph's linear arena; every record is valid zero-filled.
#pragma once

#include "../device/context.h"
#include "../resources/buffer.h"
#include "../resources/image.h"
#include "graph_memory.h"

struct vorn_device;
struct vorn_swapchain;
struct vorn_execution_timeline;
struct vorn_set_layout;
struct vorn_descriptor_set;
struct vorn_pipeline_layout;
struct vorn_frame_graph_semaphores;
struct vorn_context_queue;
struct vorn_vk_barrier_set;
struct vorn_resource_node;
struct vorn_pass_node;
struct vorn_frame_graph;
struct vorn_command_list;

// --- Callbacks ---

// Records a pass's commands.
typedef void (*vorn_pass_callback)(vorn_command_list *list, void *user_data);
// Run before each execution: the buffer to use, or null after setting the
// size with vorn_SetResourceBufferSize (the graph then provides the buffer).
typedef vorn_buffer *(*vorn_resource_buffer_callback)(vorn_context *context, vorn_resource_node *node);
// Run before each execution when the node has no buffer callback: the view to
// use; may set the size with vorn_SetResourceWidth / vorn_SetResourceHeight.
typedef vorn_image_view *(*vorn_resource_image_callback)(vorn_context *context, vorn_resource_node *node);

// --- Declaration inputs ---

// Transient buffer flags.
#define VORN_BUFFER_RESOURCE_HOST_VISIBLE 0x4u  // 0x8 means the same
#define VORN_BUFFER_RESOURCE_VERTEX 0x10u
#define VORN_BUFFER_RESOURCE_INDEX 0x20u   // the vertex flag wins when both are set

struct vorn_buffer_resource_info {
    u32 flags;
    u64 size;
};

// Transient image flags.
#define VORN_IMAGE_RESOURCE_TRANSFER_SRC 0x1u
#define VORN_IMAGE_RESOURCE_TRANSFER_DST 0x2u
#define VORN_IMAGE_RESOURCE_HOST_VISIBLE 0x4u  // 0x8 means the same
#define VORN_IMAGE_RESOURCE_ARRAY_VIEW 0x40u
#define VORN_IMAGE_RESOURCE_MULTISAMPLED 0x80u
#define VORN_DEVICE_DEPTH_FORMAT 185u  // a format number standing for the device's depth format

struct vorn_image_resource_info {
    u32 format;      // a VkFormat, or VORN_DEVICE_DEPTH_FORMAT
    u8 flags;
    u32 width;       // 0: the swapchain's
    u32 height;      // 0: the swapchain's
    u32 mip_levels;  // 0 counts as 1
    u32 layer_count; // 0 counts as 1
};

// What a cached graph is found by. The graph's name enters the key, and the
// cache compares whole keys, so two graphs with equal sizes never stand for
// each other.
struct vorn_frame_graph_cache_key {
    u32 width;
    u32 height;
    u32 format;
    u32 vsync;  // 1 when the context presents in FIFO mode
    const void *user_data;
    u64 user_data_size;
    const char *name;  // the graph's name; kept, not copied
};

// --- Resource connections ---

enum vorn_usage_kind : u32 {
    VORN_USAGE_NONE = 0,
    VORN_USAGE_VERTEX_BUFFER = 1,
    VORN_USAGE_INDEX_BUFFER = 2,
    VORN_USAGE_UNIFORM_BUFFER = 3,
    VORN_USAGE_STORAGE_BUFFER_READ = 4,
    VORN_USAGE_STORAGE_BUFFER_WRITE = 5,
    VORN_USAGE_STORAGE_BUFFER_READ_WRITE = 6,
    VORN_USAGE_INDIRECT_BUFFER = 7,
    VORN_USAGE_TRANSFER_BUFFER = 8,
    VORN_USAGE_SAMPLED_IMAGE = 9,
    VORN_USAGE_STORAGE_IMAGE_READ = 10,
    VORN_USAGE_STORAGE_IMAGE_WRITE = 11,
    VORN_USAGE_STORAGE_IMAGE_READ_WRITE = 12,
    VORN_USAGE_COLOR_ATTACHMENT = 13,
    VORN_USAGE_RESOLVE_TARGET = 14,
    VORN_USAGE_COLOR_ATTACHMENT_READ = 15,
    VORN_USAGE_DEPTH_READ_ONLY = 16,
    VORN_USAGE_DEPTH_ATTACHMENT = 17,
    VORN_USAGE_DEPTH_READ_WRITE = 18,
    VORN_USAGE_INPUT_ATTACHMENT = 19,
    VORN_USAGE_TRANSFER_SOURCE = 20,
    VORN_USAGE_PRESENT = 21,
};

// The renderer's own stage bit for index-buffer input; taken off before any
// mask reaches Vulkan.
#define VORN_STAGE_INDEX_INPUT 0x20000u
#define VORN_WRITE_ACCESSES 0x1540u
#define VORN_READ_ACCESSES 0xAA7u
#define VORN_ATTACHMENT_ACCESSES 0x780u
#define VORN_NO_QUEUE_FAMILY 0xFFFFFFFFu  // -1: no ownership transfer

// One resource connected to a pass (the values of a pass's input and output maps).
struct vorn_resource_usage {
    vorn_resource_node *node;
    u32 stage;   // Vulkan pipeline stage bits
    u32 layout;  // VkImageLayout; 0 for buffers
    u32 aspect;  // VkImageAspectFlags; 0 for buffers
    u32 kind;    // vorn_usage_kind
    // The 24 bytes above enter the pass key; what follows does not.
    u32 access;
    u32 load_op;
    u32 store_op;
    u32 stencil_load_op;
    u32 stencil_store_op;
    f32 clear_value[4];  // colour, or depth in the first float
    u32 writes;          // 1: the usage writes the image (it goes among the outputs)
};
#define VORN_USAGE_KEY_BYTES 24u

// One use of a resource by a pass group, in execution order (kept on the
// resource's first version).
struct vorn_execution_usage {
    u64 group;  // index in the graph's group array
    vorn_resource_usage usage;
    u32 family;    // the group's assigned queue family
    u32 position;  // the group's execution position
    u64 released;  // 1: this use released the resource to another queue family
};

// --- Nodes ---

// Queue type bits (Vulkan queue flags) and numbers of a pass.
#define VORN_PASS_QUEUE_GRAPHICS 1u
#define VORN_PASS_QUEUE_COMPUTE 2u
#define VORN_PASS_QUEUE_TRANSFER 4u
#define VORN_PASS_TYPE_GRAPHICS 1u
#define VORN_PASS_TYPE_COMPUTE 2u
#define VORN_PASS_TYPE_TRANSFER 3u
#define VORN_PASS_TYPE_SYNC 4u

// Pass flags.
#define VORN_PASS_CULLED 0x4u
#define VORN_PASS_MULTISAMPLED 0x8u
#define VORN_PASS_SYNC 0x20u

struct vorn_pass_node {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_PASS_NODE)
    u32 id;
    const char *name;     // the caller's string
    vorn_context_queue *command_buffer;  // the group's, filled by compilation
    u32 queue_family;
    u32 stage_mask;       // first stage its queue work waits in
    u32 queue_type_bit;   // VORN_PASS_QUEUE_*
    vorn_graph_map inputs;   // name hash -> vorn_resource_usage
    vorn_graph_map outputs;  // name hash -> vorn_resource_usage
    u64 pass_key;         // passes with equal keys write the same attachments
    vorn_pass_callback task;
    void *task_user_data;
    u32 flags;            // VORN_PASS_*
    u32 queue_type;       // VORN_PASS_TYPE_*
    i32 bind_point;       // 0 graphics, 1 compute, -1 none
};

// Resource kind bits.
#define VORN_RESOURCE_IMAGE 0x1u
#define VORN_RESOURCE_BUFFER 0x2u
#define VORN_RESOURCE_VERTEX_BUFFER 0x4u
#define VORN_RESOURCE_INDEX_BUFFER 0x8u
#define VORN_RESOURCE_INDIRECT_BUFFER 0x10u
#define VORN_RESOURCE_SWAPCHAIN 0x20u
#define VORN_RESOURCE_DEPTH 0x40u
#define VORN_RESOURCE_IMAGE_KINDS 0x61u

// Resource flags.
#define VORN_RESOURCE_TRANSIENT 0x1u
#define VORN_RESOURCE_IMPORTED 0x2u
#define VORN_RESOURCE_ESSENTIAL 0x20u
#define VORN_RESOURCE_LATER_VERSION 0x80u
#define VORN_RESOURCE_WRITTEN 0x100u
#define VORN_RESOURCE_IMAGE_WRITTEN 0x200u
#define VORN_RESOURCE_IMAGE_READ 0x400u

#define VORN_NO_USE 0xFFFFFFFFu

struct vorn_resource_node {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_RESOURCE_NODE)
    const char *name;     // the caller's string, or the swapchain's name
    u32 kind;             // VORN_RESOURCE_* kind bits
    u32 id;
    u32 version;          // 0 for the declared node
    u32 root_id;          // id of the first version
    vorn_frame_graph *graph;
    vorn_resource_node *first_version;  // none on the first version itself
    vorn_swapchain *swapchain;          // swapchain resources only
    u64 buffer_size;
    vorn_buffer_info buffer_info;
    f32 clear_color[4];
    vorn_image image;                   // its info describes an image resource
    u32 *layout_location;               // where the current layout of the image in use is kept
    vorn_image_view *image_view;        // the view used this execution
    vorn_image_view_array *mip_views;   // made on demand
    vorn_buffer *buffer;                // the buffer in use
    i32 bindless[VORN_IMAGE_BINDLESS_SLOTS];                 // -1: none this execution
    vorn_vector<u32> mip_bindless[VORN_IMAGE_BINDLESS_SLOTS];  // per-mip indices, arena arrays
    // Bit b: the sampled index (bit b) or per-mip indices (bit b + 16) of
    // binding b were written for reading in the GENERAL layout.
    u32 bindless_general;
    u32 reader_count;
    u32 execution_counter;
    i32 owning_family;      // -1: none
    u32 initial_layout;
    u32 last_access;
    u32 last_stage;
    u32 alias_stage;
    u32 alias_access;
    i32 transient_index;    // -1: none
    vorn_vector<vorn_execution_usage> uses;  // in execution order
    i32 writer_group;       // -1: none
    vorn_vector<u32> reader_groups;
    u32 flags;              // VORN_RESOURCE_* flags
    u32 first_use;          // VORN_NO_USE at declaration
    u32 last_use;
    vorn_resource_buffer_callback buffer_callback;
    vorn_resource_image_callback image_callback;
    void *user_data;
};

// --- Compiled state ---

struct vorn_color_attachment {
    u32 layout;
    u32 resolve_layout;
    u32 load_op;
    u32 store_op;
    u32 format;
    vorn_image_view **view;          // the first version's view field, read when the group runs
    vorn_image_view **resolve_view;  // the resolve target's view field; none without one
    vorn_resource_node *node;        // its clear colour is the attachment's
    u32 swapchain;                   // 1 for the swapchain image
};

struct vorn_depth_attachment {
    u32 layout;
    u32 resolve_layout;
    u32 load_op;
    u32 store_op;
    u32 format;
    vorn_image_view **view;
    vorn_image_view **resolve_view;
    f32 clear_value[4];
    u32 present;  // 1 when the group has a depth attachment
};

struct vorn_rendering_info {
    vorn_vector<vorn_color_attachment> color_attachments;
    vorn_vector<u32> color_formats;
    vorn_depth_attachment depth;
    u32 depth_format;
    i32 area_x;
    i32 area_y;
    u32 *area_width;   // the first attachment's width and height, read when the group runs
    u32 *area_height;
    u32 samples;       // 1 unless the group resolves a multisampled image
    u32 view_mask;
    vorn_vk_barrier_set *barriers;  // the back end's barrier lists of the group
    u64 hash;          // compatibility hash of the attachments
    u32 attachment_flag;  // 1 when any use of the group touches an attachment
};

// Group flags beyond the pass flags.
#define VORN_GROUP_SWAPCHAIN 0x10u
#define VORN_GROUP_SYNC 0x20u

struct vorn_pass_group {
    vorn_context_queue *command_buffer;  // of the group's own queue type
    u32 queue_family;
    u32 stage_mask;
    u32 queue_type_bit;
    vorn_context_queue *assigned_command_buffer;  // as finally assigned; execution uses these
    u32 assigned_family;
    u32 assigned_stage_mask;
    u32 assigned_queue_type_bit;
    vorn_graph_map inputs;   // name hash -> vorn_resource_usage
    vorn_graph_map outputs;
    vorn_vector<vorn_resource_node *> creates;  // transients to create before the group
    vorn_vector<vorn_resource_node *> frees;    // transients whose life ends with the group
    u32 execution_position;  // wave << 16 | queue slot << 24 | place in the batch
    vorn_rendering_info rendering;
    vorn_vector<vorn_pass_node *> passes;  // declaration order
    u32 flags;
    vorn_vector<u32> dependents;  // groups that read what this one writes
    u32 unmet_dependencies;
};

struct vorn_execution_level {
    u32 number;
    u32 queue_mask;
    vorn_vector<u32> groups;
};

#define VORN_WAVE_WAIT_IMAGE_AVAILABLE 1u
#define VORN_WAVE_SIGNAL_RENDER_FINISHED 2u

struct vorn_wave_semaphore {
    u32 kind;  // VORN_WAVE_WAIT_IMAGE_AVAILABLE or VORN_WAVE_SIGNAL_RENDER_FINISHED
    u32 reserved;
    u64 value;
    void *semaphore;
};

#define VORN_QUEUE_SLOTS 3u

struct vorn_queue_batch {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_WAVE_SUBMISSION) in a used batch; 0 unused
    vorn_context_queue *command_buffer;
    u32 queue_family;
    u32 queue_type_bit;
    vorn_vector<u32> groups;
    u32 swapchain;  // 1 when a group of the batch writes the swapchain
    vorn_vector<vorn_wave_semaphore> waits;
    vorn_vector<vorn_wave_semaphore> signals;
    u32 stage_mask;
    u32 cross_queue_wait_stages;
    vorn_vector<u32> wait_stage_masks;    // parallel to waits
    vorn_vector<u32> signal_stage_masks;  // parallel to signals
    // Filled by the submission.
    vorn_vector<u64> wait_values;
    vorn_vector<u64> signal_values;
    vorn_vector<u32> wait_stages;
    vorn_vector<u32> signal_stages;
    u32 first_on_queue;  // 1 when no earlier wave used this slot
    void *backend;       // two words from the back end
};

struct vorn_wave_submission {
    u32 queue_mask;
    vorn_queue_batch batches[VORN_QUEUE_SLOTS];  // 0 graphics, 1 compute, 2 transfer
};

// Where a transient lives in one execution (filled when it is placed).
struct vorn_transient_image_slot {
    void *backend;
    vorn_image_view *view;
    u32 width;
    u32 height;
    u32 depth;
    u32 format;
    u32 mip_levels;
    u32 layer_count;
    u64 offset;
    u32 generation;
    u64 size;
    u64 alignment;
    u32 category;
    u32 valid;
};

struct vorn_transient_placement {
    vorn_resource_node *node;
    // An image's mip levels as declared (0 counts as 1); each execution
    // gives the image as many of them as its current size has.
    u32 declared_mip_levels;
    i32 category;  // -1 for an image until it is sized
    u64 size;
    u64 alignment;
    u64 offset;
    u32 first_index;
    u32 last_index;
    u32 first_wave_queue;  // wave | queue slot << 8
    u32 last_wave_queue;
    u32 first_wave;
    u32 last_wave;
    u32 placed;
    void *image_backend;   // made in this execution
    u32 refused_extent[2];  // the size last refused (logged once per size); 0 none
    vorn_buffer buffer;    // a transient buffer's view of its arena
    vorn_transient_image_slot image_slots[VORN_FRAMES_IN_FLIGHT];
};

// --- The pass context ---

// The rendering state a pass records for; the key material of pipelines.
struct vorn_render_target_info {
    u32 color_count;
    u32 color_formats[8];
    u32 depth_format;
    u32 stencil_format;
    u32 samples;
    u32 view_mask;
    u32 reserved;
    u64 key;  // the pass group's attachment description
};
static_assert(sizeof(vorn_render_target_info) == 64, "pipelines hash the 64 bytes");

struct vorn_command_list {
    vorn_object_tag tag;  // (VORN_KIND_FRAME_GRAPH_BUILDER << 16) | marker
    vorn_context *context;
    vorn_device *device;
    void *recorder;       // the back end's recording record
    vorn_frame_graph *graph;
    vorn_pass_node *current_pass;
    u32 wave_index;
    u32 queue_index;
    u32 render_pass_active;
    u32 queue_stage_mask;
    vorn_render_target_info render_target;
    void *gpu_timestamps;  // the context's query record while GPU profiling is on
};

// --- The graph ---

// Graph flags.
#define VORN_GRAPH_SWAPCHAIN_IMPORTED 0x1u
#define VORN_GRAPH_COMPILED 0x2u
#define VORN_GRAPH_EXECUTED 0x4u
#define VORN_GRAPH_PRESENTS 0x8u
#define VORN_GRAPH_CACHED 0x10u
#define VORN_GRAPH_IMMEDIATE 0x20u

// Graph status bits.
#define VORN_GRAPH_NO_PASSES 0x1u
#define VORN_GRAPH_UNORDERED 0x2u
#define VORN_GRAPH_INVALID 0x8u
#define VORN_GRAPH_PLACEMENT_FAILED 0x10u
#define VORN_GRAPH_SUBMISSION_FAILED 0x80u

#define VORN_GRAPH_BORROWED_ARENAS 8u

struct vorn_frame_graph {
    vorn_object_tag tag;  // vorn__make_tag(VORN_KIND_FRAME_GRAPH)
    u32 flags;
    u32 status;
    // The status bits the last execution set (placement or submission
    // failed): that execution's result only, taken back before the next one.
    u32 run_status;
    u32 culled_pass_count;
    u32 unused_transient_count;
    const char *name;          // the caller's string
    vorn_bucket_array passes;  // vorn_pass_node, declaration order
    vorn_graph_map pass_groups;  // pass key -> vorn_pass_group (filled by compilation)
    vorn_bucket_array resources;  // vorn_resource_node, declaration order (later versions too)
    vorn_graph_map resources_by_name;  // name hash -> vorn_resource_node *
    vorn_graph_map versions;     // first-version id -> vorn_vector<vorn_resource_node *>
    vorn_vector<vorn_resource_node *> callback_resources;
    vorn_vector<vorn_pass_group *> execution_order;
    vorn_vector<vorn_transient_placement> transients;
    vorn_vector<vorn_descriptor_set *> descriptor_sets;
    vorn_pipeline_layout *descriptor_layout;
    vorn_execution_timeline *wait_timeline;
    vorn_execution_timeline *signal_timeline;
    // At frame end, the frame in flight's own timeline when the graph signals
    // one of its own: raised too, so that what waits for the frame's work
    // (deferred destruction) sees this graph's work as well.
    vorn_execution_timeline *frame_timeline;
    vorn_frame_graph_semaphores *semaphores;
    vorn_vector<vorn_execution_level> levels;
    vorn_resource_node *swapchain_node;
    vorn_swapchain *swapchain;
    u32 next_id;
    vorn_set_layout *global_layout;
    vorn_descriptor_set *global_set;
    vorn_vector<vorn_wave_submission> waves;
    u64 signature;     // hash of the submission shape
    i32 present_wave;  // the wave whose batch writes the swapchain; -1 none
    vorn_command_list command_list;
    u64 cache_hash;
    u64 cached_bytes;  // arena bytes in use when the graph entered the cache
    vorn_frame_graph_cache_key cache_key;  // the whole key, user data copied into the arena
    vorn_release_lists *release_lists;
    void *borrowed_arenas[VORN_GRAPH_BORROWED_ARENAS];
    u32 borrowed_count;
};

// The thread's builder while a graph is declared.
struct vorn_frame_graph_builder {
    vorn_context *context;
    vorn_linear_arena *arena;  // the frame's arena, or the graph's own
    vorn_frame_graph *graph;
    vorn_pass_node *current_pass;
    u32 own_arena;  // 1: the arena record and its block belong to the builder
};
