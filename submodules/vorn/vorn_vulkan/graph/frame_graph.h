// Frame graphs: a frame described as passes on the graphics, compute and
// transfer queues that read and write named resources (transient buffers and
// images the graph places itself, imported buffers and images, the swapchain
// image of the frame).
//
// Declaration is per thread: vorn_BeginFrameGraph makes a builder the calling
// thread's current one, and every declaration call acts on it without naming
// the graph. A graph begun inside a frame (and not immediate) lives in the
// context's arena of the current frame in flight; any other graph gets an
// arena of its own, one block of the context's frame-graph allocation size
// that does not grow. vorn_EndFrameGraph compiles the graph and keeps it in
// the context's cache when it was begun under a key and compiled cleanly.
#pragma once

#include "records.h"

struct vorn_layer;

// --- Beginning and ending ---

// Starts a graph that may be cached (begun with a key). 1 when begun; 0 when
// the context is not usable or the graph's memory cannot be had.
i32 vorn_BeginFrameGraph(vorn_context *context, const char *name, vorn_frame_graph_cache_key *key);
// Starts a graph that is executed once with vorn_FlushFrameGraph; cached only
// when begun with a key.
i32 vorn_BeginImmediateFrameGraph(vorn_context *context, const char *name, vorn_frame_graph_cache_key *key);
// Compiles the thread's graph (and caches it as above); null when the thread
// has no graph in progress.
vorn_frame_graph *vorn_EndFrameGraph(void);
// Fills a key from the context's swapchain (zeros without one), its
// vertical-sync mode, the user data and the graph's name.
vorn_frame_graph_cache_key *vorn_InitialiseCacheKey(vorn_frame_graph_cache_key *key, vorn_context *context,
                                                    const void *user_data, u64 user_data_size,
                                                    const char *name = nullptr);
// The graph cached under the key, or null.
vorn_frame_graph *vorn_GetCachedFrameGraph(vorn_context *context, const vorn_frame_graph_cache_key *key);
// Prints a notice: printing graphs is a debugging build's feature.
void vorn_PrintFrameGraph(vorn_frame_graph *graph);

// --- Passes (the new pass becomes the current one) ---

vorn_pass_node *vorn_BeginRenderPass(const char *name);  // null when the thread has no builder
vorn_pass_node *vorn_BeginComputePass(const char *name);
vorn_pass_node *vorn_BeginTransferPass(const char *name);
void vorn_EndPass(void);
void vorn_SetPassTask(vorn_pass_callback task, void *user_data);
// The graph signals the timeline when its work completes.
void vorn_SignalTimeline(vorn_execution_timeline *timeline);
// The sets (bound with `layout`) that every pass of the current graph binds.
void vorn_SetFrameGraphDescriptorSets(vorn_pipeline_layout *layout, vorn_descriptor_set **sets, u32 count);

// --- Resources ---

vorn_resource_node *vorn_AddTransientBufferResource(const char *name, const vorn_buffer_resource_info *info);
vorn_resource_node *vorn_AddTransientImageResource(const char *name, const vorn_image_resource_info *info);
// A buffer node for a layer's instance data of this frame (or of the previous
// one when `previous_frame` is 1).
vorn_resource_node *vorn_AddTransientLayerResource(const char *name, vorn_layer *layer, u32 previous_frame);
vorn_resource_node *vorn_ImportBufferResource(const char *name, vorn_buffer *buffer, vorn_resource_buffer_callback callback);
vorn_resource_node *vorn_ImportImageResource(const char *name, vorn_image *image, vorn_resource_image_callback callback);
vorn_resource_node *vorn_ImportSwapchainResource(void);

// --- Connections (to the current pass) ---

void vorn_ConnectInput(vorn_resource_node *node);
void vorn_ConnectOutput(vorn_resource_node *node);
// The swapchain image as the pass's cleared colour attachment.
void vorn_ConnectSwapchainOutput(void);

// --- Resource settings ---

void vorn_FlagResourceAsEssential(vorn_resource_node *node);
void vorn_SetResourceBufferCallback(vorn_resource_node *node, vorn_resource_buffer_callback callback);
void vorn_SetResourceImageCallback(vorn_resource_node *node, vorn_resource_image_callback callback);
void vorn_SetResourceUserData(vorn_resource_node *node, void *user_data);
void vorn_SetResourceBufferSize(vorn_resource_node *node, u64 size);
void vorn_SetResourceWidth(vorn_resource_node *node, u32 width);
void vorn_SetResourceHeight(vorn_resource_node *node, u32 height);
void vorn_SetResourceClearColor(vorn_resource_node *node, f32 r, f32 g, f32 b, f32 a);
bool vorn_ResourceHasBuffer(vorn_resource_node *node);

// --- Internal operations of declaration, used by compilation and execution ---

// The calling thread's builder (null when it has none).
vorn_frame_graph_builder *vorn__current_builder(void);
i32 vorn__begin_frame_graph(vorn_context *context, const char *name, vorn_frame_graph_cache_key *key, u32 immediate);
vorn_pass_node *vorn__add_pass_node(const char *name, u32 queue_type_bit);
// Appends a copy of a filled description to the graph and enters it in the
// name and version maps.
vorn_resource_node *vorn__add_resource_node(const vorn_resource_node *description);
void vorn__describe_imported_buffer(vorn_resource_node *description, const char *name, vorn_buffer *buffer);
void vorn__connect_buffer(vorn_pass_node *pass, vorn_resource_node *node, u32 kind, u32 stage, u32 output);
void vorn__connect_image(vorn_pass_node *pass, vorn_resource_node *node, u32 kind, u32 stage, u32 load_op,
                         u32 store_op, u32 stencil_load_op, u32 stencil_store_op, const f32 clear_value[4]);
// Fills an image usage record from the usage table and adds the kind's image
// flags to the node.
vorn_resource_usage *vorn__image_access_state(vorn_resource_usage *out, vorn_resource_node *node, u32 kind,
                                              u32 format, u32 load_op, u32 stencil_load_op, u32 stage);
// The resource's version list, after adding a version when the latest one was
// already written; marks `node` written.
vorn_vector<vorn_resource_node *> vorn__add_resource_version(vorn_resource_node *node);
// The XXH64 of a name as the graph's maps key it.
u64 vorn__graph_name_key(const char *name);
// The hash a graph begun under `key` is cached by (0 without a key).
u64 vorn__cache_key_hash(const vorn_frame_graph_cache_key *key);
vorn_image_view *vorn__swapchain_image_view_callback(vorn_context *context, vorn_resource_node *node);
// Buffer callbacks of layer resources.
vorn_buffer *vorn__layer_staging_callback(vorn_context *context, vorn_resource_node *node);
vorn_buffer *vorn__layer_device_buffer_callback(vorn_context *context, vorn_resource_node *node);
vorn_buffer *vorn__layer_previous_device_buffer_callback(vorn_context *context, vorn_resource_node *node);

// --- Cache and builder clean-up ---

// Keeps the ended graph in the context's cache when it may be kept.
void vorn__cache_frame_graph(vorn_frame_graph *graph);
// Returns an arena of the builder's own to the context and forgets the
// thread's builder; a frame arena is left to its frame's next reset.
void vorn__cleanup_frame_graph_builder(void);
// The same, when the thread's builder declares a graph of `context`.
void vorn__cleanup_context_graph_builder(vorn_context *context);
// Frees every cached graph of the context (its clean-up and swapchain changes).
void vorn__free_frame_graph_cache(vorn_context *context);

// --- Compilation ---

// Compiles the graph of the calling thread's builder and returns it.
vorn_frame_graph *vorn__compile_frame_graph(void);
