// Beginning a frame graph: the calling thread's builder, the arena the graph
// lives in (the frame's, or one block of its own that never grows), the graph
// record, and the settings a graph carries from its beginning (descriptor
// sets, the timeline it signals, its cache key).
#include "declare.h"

#include "../backend/platform_table.h"
#include "../debug/log.h"
#include "../debug/validation.h"
#include "../device/device.h"
#include "../device/swapchain.h"

#include <string.h>
#include <xxhash.h>

namespace {

// One per thread: the builder is kept here rather than in the graph's arena,
// so that it outlives an arena block handed to the cache or emptied with its
// frame.
struct declaration_state {
    vorn_frame_graph_builder builder;
    u32 active;     // the thread has a builder
    u32 declaring;  // between a begin and vorn_EndFrameGraph
    u32 exhausted;  // the graph's arena ran out (reported once)
};

thread_local declaration_state state;

}  // namespace

vorn_frame_graph_builder *vorn__current_builder(void) { return state.active ? &state.builder : nullptr; }

vorn_frame_graph_builder *vorn__declaring_builder(void) {
    if (!state.active || !state.declaring || state.exhausted || !state.builder.graph) return nullptr;
    return &state.builder;
}

vorn_frame_graph *vorn__graph_in_progress(void) {
    return state.active && state.declaring ? state.builder.graph : nullptr;
}

u32 vorn__graph_exhausted(void) { return state.exhausted; }

void vorn__end_declaration(void) { state.declaring = 0; }

void vorn__forget_builder(void) { state = declaration_state{}; }

static void warn_out_of_memory(vorn_context *context, const char *name, u64 capacity) {
    vorn__log_warning(context->device->log_path,
                      "The frame graph \"%s\" does not fit in its memory of %llu bytes and will not run. Consider "
                      "increasing frame_graph_allocation_size in the create info of the context.\n",
                      name ? name : "", (unsigned long long)capacity);
}

void vorn__graph_out_of_memory(vorn_frame_graph_builder *builder) {
    if (!builder || !builder->graph) return;
    builder->graph->status |= VORN_GRAPH_INVALID;
    if (builder != &state.builder || state.exhausted) return;
    state.exhausted = 1;
    warn_out_of_memory(builder->context, builder->graph->name, vorn__linear_arena_capacity(builder->arena));
}

void vorn__graph_declaration_error(vorn_frame_graph_builder *builder, const char *message) {
    if (!builder || !builder->graph) return;
    vorn__report_validation_error(builder->context->device, message);
    builder->graph->status |= VORN_GRAPH_INVALID;
}

// --- Names and cache keys ---

u64 vorn__graph_name_key(const char *name) { return vorn__hash_text(name ? name : ""); }

u64 vorn__cache_key_hash(const vorn_frame_graph_cache_key *key) {
    if (!key) return 0;
    u64 hash = XXH64(key, 4 * sizeof(u32), VORN_HASH_SEED);
    if (key->user_data && key->user_data_size) hash += XXH64(key->user_data, key->user_data_size, VORN_HASH_SEED);
    if (key->name) hash += vorn__graph_name_key(key->name);
    return hash;
}

vorn_frame_graph_cache_key *vorn_InitialiseCacheKey(vorn_frame_graph_cache_key *key, vorn_context *context,
                                                    const void *user_data, u64 user_data_size, const char *name) {
    if (!key) return nullptr;
    *key = vorn_frame_graph_cache_key{};
    if (context && context->swapchain) {
        key->width = context->swapchain->extent[0];
        key->height = context->swapchain->extent[1];
        key->format = context->swapchain->surface_format;
    }
    if (context) key->vsync = (context->flags & VORN_CONTEXT_VSYNC) ? 1u : 0u;
    key->user_data = user_data;
    key->user_data_size = user_data_size;
    key->name = name;
    return key;
}

// The graph keeps its own copy of the key, user data included, so that the
// cache can compare whole keys.
static i32 keep_cache_key(vorn_linear_arena *arena, vorn_frame_graph *graph, const vorn_frame_graph_cache_key *key) {
    if (!key) return 1;
    graph->cache_hash = vorn__cache_key_hash(key);
    graph->cache_key = *key;
    graph->cache_key.user_data = nullptr;
    graph->cache_key.user_data_size = 0;
    if (!key->user_data || !key->user_data_size) return 1;
    void *copy = vorn__linear_allocate(arena, key->user_data_size);
    if (!copy) return 0;
    memcpy(copy, key->user_data, key->user_data_size);
    graph->cache_key.user_data = copy;
    graph->cache_key.user_data_size = key->user_data_size;
    return 1;
}

// --- The arena ---

// An arena of the graph's own: one block of the context's frame-graph
// allocation size (none at 16 bytes or less) and no allocator, so that it
// never grows.
static vorn_linear_arena *new_own_arena(vorn_context *context) {
    vorn_allocator *allocator = context->allocator;
    auto *arena = (vorn_linear_arena *)vorn__allocate_zeroed(allocator, sizeof(vorn_linear_arena));
    if (!arena) return nullptr;
    vorn__init_linear_arena(arena, allocator, nullptr, context->create_info.frame_graph_allocation_size);
    arena->allocator = nullptr;
    return arena;
}

// --- The graph ---

static vorn_release_lists *own_release_lists(vorn_linear_arena *arena) {
    return (vorn_release_lists *)vorn__arena_zeroed(arena, sizeof(vorn_release_lists) * VORN_FRAMES_IN_FLIGHT);
}

// The back end's parts of a graph: the semaphores of graphs of this name
// (without them the graph cannot run: status 0x8) and the command list's
// recorder. 0 when the arena cannot hold the recorder.
static i32 attach_backend(vorn_context *context, vorn_linear_arena *arena, vorn_frame_graph *graph) {
    vorn_platform *platform = context->device->platform;
    if (platform->get_frame_graph_semaphores)
        graph->semaphores = platform->get_frame_graph_semaphores(context, graph->name);
    if (!graph->semaphores) graph->status |= VORN_GRAPH_INVALID;
    if (platform->new_frame_graph_backend) {
        graph->command_list.recorder = platform->new_frame_graph_backend(arena);
        if (!graph->command_list.recorder) return 0;
    }
    return 1;
}

static vorn_frame_graph *new_graph(vorn_context *context, vorn_linear_arena *arena, const char *name,
                                   const vorn_frame_graph_cache_key *key, u32 immediate, bool frame_arena) {
    vorn_device *device = context->device;
    vorn_frame_graph *graph = vorn__arena_new<vorn_frame_graph>(arena);
    if (!graph) return nullptr;
    graph->tag = vorn__make_tag(VORN_KIND_FRAME_GRAPH);
    graph->command_list.tag = vorn__make_tag(VORN_KIND_FRAME_GRAPH_BUILDER);
    graph->command_list.context = context;
    graph->command_list.device = device;
    graph->command_list.graph = graph;
    graph->name = name;
    graph->global_layout = device->global_layout;
    graph->global_set = device->global_set;
    graph->present_wave = -1;
    if (immediate) graph->flags |= VORN_GRAPH_IMMEDIATE;
    vorn__init_bucket_array(&graph->passes, context->allocator, sizeof(vorn_pass_node));
    vorn__init_bucket_array(&graph->resources, context->allocator, sizeof(vorn_resource_node));
    if (!keep_cache_key(arena, graph, key)) return nullptr;
    graph->release_lists = frame_arena ? context->release_lists : own_release_lists(arena);
    if (!graph->release_lists || !attach_backend(context, arena, graph)) return nullptr;
    graph->flags &= ~VORN_GRAPH_SWAPCHAIN_IMPORTED;
    return graph;
}

i32 vorn__begin_frame_graph(vorn_context *context, const char *name, vorn_frame_graph_cache_key *key, u32 immediate) {
    if (!vorn__has_tag(context, VORN_KIND_CONTEXT) || !context->allocator || !context->device) return 0;
    // A builder left from an earlier graph goes first, with its arena.
    vorn__cleanup_frame_graph_builder();
    bool frame_arena = !immediate && (context->flags & VORN_CONTEXT_IN_FRAME);
    vorn_linear_arena *arena = frame_arena ? &context->frame_arenas[context->current_fif] : new_own_arena(context);
    if (!arena) {
        warn_out_of_memory(context, name, 0);
        return 0;
    }
    state.builder = vorn_frame_graph_builder{context, arena, nullptr, nullptr, frame_arena ? 0u : 1u};
    state.active = 1;
    state.declaring = 1;
    vorn_frame_graph *graph = new_graph(context, arena, name, key, immediate, frame_arena);
    if (!graph) {
        warn_out_of_memory(context, name, vorn__linear_arena_capacity(arena));
        vorn__cleanup_frame_graph_builder();
        return 0;
    }
    context->flags |= VORN_CONTEXT_GRAPH_BEGUN;
    state.builder.graph = graph;
    vorn_device *device = context->device;
    vorn_SetFrameGraphDescriptorSets(device->default_pipeline_layout, &device->global_set, 1);
    return 1;
}

i32 vorn_BeginFrameGraph(vorn_context *context, const char *name, vorn_frame_graph_cache_key *key) {
    return vorn__begin_frame_graph(context, name, key, 0);
}

i32 vorn_BeginImmediateFrameGraph(vorn_context *context, const char *name, vorn_frame_graph_cache_key *key) {
    return vorn__begin_frame_graph(context, name, key, 1);
}

// --- Graph-wide settings ---

void vorn_SetFrameGraphDescriptorSets(vorn_pipeline_layout *layout, vorn_descriptor_set **sets, u32 count) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || (count && !sets)) return;
    vorn_frame_graph *graph = builder->graph;
    if (!graph->descriptor_sets || vorn__vector_capacity(graph->descriptor_sets) < count) {
        void *grown = vorn__arena_array_reserve(builder->arena, graph->descriptor_sets, sizeof(vorn_descriptor_set *),
                                                count == 1 ? 8u : count);
        if (!grown) {
            vorn__graph_out_of_memory(builder);
            return;
        }
        graph->descriptor_sets = (vorn_vector<vorn_descriptor_set *>)grown;
    }
    vorn__vector_header(graph->descriptor_sets)->count = count;
    if (count) memcpy(graph->descriptor_sets, sets, sizeof(vorn_descriptor_set *) * count);
    graph->descriptor_layout = layout;
}

void vorn_SignalTimeline(vorn_execution_timeline *timeline) {
    if (vorn_frame_graph_builder *builder = vorn__declaring_builder()) builder->graph->signal_timeline = timeline;
}

// --- Lending ---

void vorn__lend_frame_graph_builder(vorn_context *context, vorn_frame_graph *graph) {
    if (state.active || !vorn__has_tag(context, VORN_KIND_CONTEXT)) return;
    vorn_linear_arena *arena = &context->frame_arenas[context->current_fif & 1];
    state = declaration_state{};
    state.builder = vorn_frame_graph_builder{context, arena, graph, nullptr, 0};
    state.active = 1;
}
