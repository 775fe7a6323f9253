// What the declaration files share: the calling thread's declaration state
// (its builder, whether a graph is being declared, whether that graph's arena
// ran out) and the two ways a declaration call marks its graph invalid; and,
// shared with compilation and the pass context, the tests on resource nodes,
// their version lists and the usage maps connections are filed in.
#pragma once

#include "frame_graph.h"

// The thread's builder while it declares a graph whose memory has not run
// out; null otherwise. Every declaration call starts here, so that after an
// exhausted arena the calls return null or do nothing.
vorn_frame_graph_builder *vorn__declaring_builder(void);
// The graph the thread is declaring (also when its arena ran out), or null.
vorn_frame_graph *vorn__graph_in_progress(void);
// 1 when the arena of the graph being declared ran out.
u32 vorn__graph_exhausted(void);
// The graph is no longer being declared; the builder stays current until its
// clean-up.
void vorn__end_declaration(void);
// Forgets the thread's builder (its arena is the caller's to free first).
void vorn__forget_builder(void);

// The builder's arena could not give what the graph needs: status 0x8, and
// one warning (console and log) for the graph.
void vorn__graph_out_of_memory(vorn_frame_graph_builder *builder);
// A declaration the graph cannot honour: the validation error `message` and
// status 0x8.
void vorn__graph_declaration_error(vorn_frame_graph_builder *builder, const char *message);

// --- Resource nodes ---

// Colour and depth images and the swapchain image (every other node is a buffer).
inline bool vorn__is_image_resource(const vorn_resource_node *node) {
    return (node->kind & VORN_RESOURCE_IMAGE_KINDS) != 0;
}
// The node that holds a resource's memory, lifetime and list of uses.
inline vorn_resource_node *vorn__first_version(vorn_resource_node *node) {
    return node->first_version ? node->first_version : node;
}
inline bool vorn__is_first_version(const vorn_resource_node *node) {
    return !node->first_version || node->first_version == node;
}
// A resource is used while a pass that has not been culled reads it, or when it is essential.
inline bool vorn__resource_used(const vorn_resource_node *node) {
    return node->reader_count || (node->flags & VORN_RESOURCE_ESSENTIAL);
}
// Where the graph keeps the resource's version list, first version first
// (found by the id of its first version); null when it has none.
inline vorn_vector<vorn_resource_node *> *vorn__version_list(vorn_frame_graph *graph, const vorn_resource_node *node) {
    return (vorn_vector<vorn_resource_node *> *)vorn__graph_map_find(&graph->versions,
                                                                     sizeof(vorn_vector<vorn_resource_node *>),
                                                                     node->root_id);
}

// --- Usage maps (a pass's or a group's inputs and outputs) ---

// The usage records of a usage map, in the order they were entered.
inline vorn_resource_usage *vorn__usages(const vorn_graph_map &map) {
    return vorn__map_values<vorn_resource_usage>(map);
}
inline u32 vorn__usage_count(const vorn_graph_map &map) { return vorn__graph_map_count(&map); }

// Usage maps are keyed by the name of the resource; every version of a
// resource carries the name of the first one.
inline u64 vorn__usage_key(const vorn_resource_usage *usage) { return vorn__graph_name_key(usage->node->name); }
// The record filed under `key` (a name key), or null.
inline vorn_resource_usage *vorn__find_usage(const vorn_graph_map *map, u64 key) {
    return (vorn_resource_usage *)vorn__graph_map_find(map, sizeof(vorn_resource_usage), key);
}

// Stores a copy of `usage` under `key`, over the record already filed under
// that key when there is one (so the map never holds a record twice). The
// stored record, or null when the arena is exhausted.
vorn_resource_usage *vorn__put_usage(vorn_linear_arena *arena, vorn_graph_map *map, u64 key,
                                     const vorn_resource_usage *usage);

// The aspect a graph's views and barriers of a format cover: the image's
// aspect, with STENCIL added for the combined depth-stencil formats
// (D16_UNORM_S8_UINT, D24_UNORM_S8_UINT, D32_SFLOAT_S8_UINT).
inline u32 vorn__format_aspect(u32 format) {
    u32 aspect = vorn__image_aspect(format);
    return format >= 128 && format <= 130 ? aspect | VORN_IMAGE_ASPECT_STENCIL : aspect;
}
