// The pass context: name lookups of a pass's connected resources, the plain
// resource accessors, and the bindless indices a pass callback takes for the
// graph's resources during one execution.
//
// Lookups always answer with the first version of a resource: compilation
// rebinds connections to later versions, while the memory, views and buffers
// belong to the first one.
//
// Every index taken here is entered on the graph's release list of the
// current frame in flight, and the node keeps it for the rest of the
// execution, so a second request for the same node and binding writes no
// descriptor.
#include "pass_context.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "../resources/bindless.h"
#include "declare.h"
#include "execute.h"

// Vulkan image view types of per-mip views.
#define VIEW_TYPE_2D 1u
#define VIEW_TYPE_2D_ARRAY 5u

vorn_context *vorn_GetContext(vorn_command_list *list) { return list ? list->context : nullptr; }

// --- Lookups by name ---

// The node itself, or its first version when it is a later one.
static vorn_resource_node *first_version_of(vorn_resource_node *node) {
    if (node && vorn__has_tag(node->first_version, VORN_KIND_RESOURCE_NODE)) return node->first_version;
    return node;
}

static vorn_resource_node *find_connected(vorn_command_list *list, const char *name, u32 outputs) {
    if (!list || !list->current_pass || !name) return nullptr;
    const vorn_graph_map *map = outputs ? &list->current_pass->outputs : &list->current_pass->inputs;
    const vorn_resource_usage *usage = vorn__find_usage(map, vorn__graph_name_key(name));
    return usage ? first_version_of(usage->node) : nullptr;
}

vorn_resource_node *vorn_GetPassInputResource(vorn_command_list *list, const char *name) {
    return find_connected(list, name, 0);
}

vorn_resource_node *vorn_GetPassOutputResource(vorn_command_list *list, const char *name) {
    return find_connected(list, name, 1);
}

vorn_buffer *vorn_GetPassInputBuffer(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = find_connected(list, name, 0);
    return node ? node->buffer : nullptr;
}

vorn_buffer *vorn_GetPassOutputBuffer(vorn_command_list *list, const char *name) {
    vorn_resource_node *node = find_connected(list, name, 1);
    return node ? node->buffer : nullptr;
}

// --- Plain accessors ---

vorn_buffer *vorn_GetResourceBuffer(vorn_resource_node *node) {
    return node && (node->kind & VORN_RESOURCE_BUFFER) ? node->buffer : nullptr;
}

u32 vorn_GetResourceWidth(vorn_resource_node *node) { return node ? node->image.info.width : 0; }
u32 vorn_GetResourceHeight(vorn_resource_node *node) { return node ? node->image.info.height : 0; }
u32 vorn_GetResourceMipLevels(vorn_resource_node *node) { return node ? node->image.info.mip_levels : 0; }
void *vorn_GetResourceUserData(vorn_resource_node *node) { return node ? node->user_data : nullptr; }

// --- Bindless indices ---

// What every index call needs: the graph with its global set, the device
// with its descriptor writers, and the release lists of the graph.
struct index_target {
    vorn_frame_graph *graph;
    vorn_context *context;
    vorn_device *device;
};

static bool index_target_of(vorn_command_list *list, vorn_resource_node *node, index_target *out) {
    if (!list || !vorn__has_tag(node, VORN_KIND_RESOURCE_NODE)) return false;
    out->graph = list->graph ? list->graph : node->graph;
    out->context = list->context;
    out->device = list->device;
    return out->graph && out->context && out->device && out->device->platform && out->graph->global_layout &&
           out->graph->global_set && out->graph->release_lists;
}

// Queues the index for release when the current frame in flight comes round
// again (or when the graph's own lists are drained); the graph's lists hold
// one record per frame in flight. Done before the descriptor is written: an
// index that cannot be queued could never come back, so it is given back at
// once, unwritten, and the caller answers "none".
static bool queue_release(const index_target *target, u32 binding, u32 index) {
    vorn_release_lists *lists = &target->graph->release_lists[target->context->current_fif & 1];
    vorn_bindless_release entry = {target->graph->global_layout, index, binding};
    if (vorn__vector_push_value(target->context->allocator, &lists->bindless, entry)) return true;
    vorn__release_bindless_index(target->graph->global_layout, binding, index);
    return false;
}

// An index of `binding` with its release queued; VORN_NO_BINDLESS_INDEX when
// the binding is full or the release list cannot grow.
static u32 take_index(const index_target *target, u32 binding) {
    u32 index = vorn__acquire_bindless_index(target->graph->global_layout, binding);
    if (index == VORN_NO_BINDLESS_INDEX || !queue_release(target, binding, index)) return VORN_NO_BINDLESS_INDEX;
    return index;
}

u32 vorn_GetTransientBufferBindlessIndex(vorn_command_list *list, vorn_resource_node *node) {
    if (!vorn__has_tag(node, VORN_KIND_RESOURCE_NODE)) return VORN_NO_BINDLESS_INDEX;
    if (node->bindless[0] != -1) return (u32)node->bindless[0];
    index_target target;
    if (!index_target_of(list, node, &target)) return VORN_NO_BINDLESS_INDEX;
    // Without a buffer there is nothing to describe; take no index.
    if (!node->buffer || !target.device->platform->update_storage_buffer_descriptor) return VORN_NO_BINDLESS_INDEX;
    u32 index = take_index(&target, VORN_GLOBAL_STORAGE_BUFFERS);
    if (index == VORN_NO_BINDLESS_INDEX) return VORN_NO_BINDLESS_INDEX;
    target.device->platform->update_storage_buffer_descriptor(target.device, VORN_GLOBAL_STORAGE_BUFFERS, index,
                                                              node->buffer, target.graph->global_set);
    node->bindless[0] = (i32)index;
    return index;
}

// A sampled image is described in the layout the current pass reads it in:
// a compute pass keeps its images in GENERAL, other passes in the read-only
// layout. Storage images are always GENERAL.
static bool read_in_general(vorn_command_list *list, vorn_resource_node *node, u32 binding) {
    if (binding == VORN_GLOBAL_STORAGE_IMAGES || !list->current_pass || !node->name) return false;
    u64 key = vorn__graph_name_key(node->name);
    for (const vorn_graph_map *map : {&list->current_pass->inputs, &list->current_pass->outputs})
        if (const vorn_resource_usage *usage = vorn__find_usage(map, key)) return usage->layout == 1;  // GENERAL
    return false;
}

static u32 image_descriptor_type(u32 binding, bool general) {
    if (binding == VORN_GLOBAL_STORAGE_IMAGES) return VORN_BINDING_STORAGE_IMAGE;
    return VORN_BINDING_SAMPLED_IMAGE | (general ? VORN_DESCRIPTOR_GENERAL_LAYOUT : 0u);
}

// Whether the node's index (or per-mip indices, `bit` shifted by 16) of the
// binding was written for the layout wanted now.
static bool written_for(const vorn_resource_node *node, u32 bit, bool general) {
    return ((node->bindless_general & bit) != 0) == general;
}
static void note_layout(vorn_resource_node *node, u32 bit, bool general) {
    node->bindless_general = general ? node->bindless_general | bit : node->bindless_general & ~bit;
}

// Takes an index of `binding` and writes the image descriptor of `view`
// there. VORN_NO_BINDLESS_INDEX when the binding is full.
static u32 take_image_index(const index_target *target, vorn_resource_node *node, u32 binding,
                            vorn_image_view *view, bool general) {
    u32 index = take_index(target, binding);
    if (index == VORN_NO_BINDLESS_INDEX) return VORN_NO_BINDLESS_INDEX;
    // The node's own record describes a placed transient; otherwise the view knows its image.
    vorn_image *image = node->image.backend || !view->image ? &node->image : view->image;
    target->device->platform->update_image_descriptor(target->device, binding, index,
                                                      image_descriptor_type(binding, general), image, view, nullptr,
                                                      target->graph->global_set);
    return index;
}

static bool can_index_image(vorn_command_list *list, vorn_resource_node *node, u32 binding, index_target *target) {
    return binding < VORN_IMAGE_BINDLESS_SLOTS && index_target_of(list, node, target) &&
           target->device->platform->update_image_descriptor;
}

u32 vorn_GetTransientImageBindlessIndex(vorn_command_list *list, vorn_resource_node *node, u32 binding) {
    if (!vorn__has_tag(node, VORN_KIND_RESOURCE_NODE) || binding >= VORN_IMAGE_BINDLESS_SLOTS)
        return VORN_NO_BINDLESS_INDEX;
    bool general = list && read_in_general(list, node, binding);
    // An index written for another layout stays valid for the pass that took
    // it; this pass gets one of its own.
    if (node->bindless[binding] != -1 && written_for(node, 1u << binding, general)) return (u32)node->bindless[binding];
    index_target target;
    if (!can_index_image(list, node, binding, &target)) return VORN_NO_BINDLESS_INDEX;
    if (!node->image_view) return VORN_NO_BINDLESS_INDEX;
    u32 index = take_image_index(&target, node, binding, node->image_view, general);
    if (index == VORN_NO_BINDLESS_INDEX) return index;
    node->bindless[binding] = (i32)index;
    note_layout(node, 1u << binding, general);
    return index;
}

// Per-execution records (vorn__execution_arena): a cached graph executed
// frame after frame therefore never fills the fixed block it was compiled in,
// and the records live until the views they hold are retired with that frame
// in flight.
static vorn_linear_arena *execution_arena(const index_target *target) {
    return vorn__execution_arena(target->context, target->graph);
}

// The node's per-mip views, made on first use. A layered image gets 2D-array
// views (a 2D view holds exactly one layer).
static vorn_image_view_array *mip_views_of(const index_target *target, vorn_resource_node *node) {
    if (node->mip_views) return node->mip_views;
    if (!target->device->platform->create_image_views_per_mip) return nullptr;
    u32 layers = vorn__image_layer_count(&node->image);
    u32 view_type = layers > 1 ? VIEW_TYPE_2D_ARRAY : VIEW_TYPE_2D;
    node->mip_views = target->device->platform->create_image_views_per_mip(target->device, &node->image, view_type, 0,
                                                                           layers, execution_arena(target));
    return node->mip_views;
}

// One index per mip level. A call that found the binding full part-way keeps
// the indices it took; the next call goes on from there, so the array handed
// out always has one index for every mip level.
vorn_vector<u32> vorn_GetTransientMipBindlessIndexes(vorn_command_list *list, vorn_resource_node *node, u32 binding) {
    index_target target;
    if (!can_index_image(list, node, binding, &target)) return nullptr;
    vorn_vector<u32> *indices = &node->mip_bindless[binding];
    bool general = read_in_general(list, node, binding);
    u32 bit = 1u << (binding + 16);
    // Indices written for another layout stay with the pass that took them.
    if (*indices && !written_for(node, bit, general)) *indices = nullptr;
    note_layout(node, bit, general);
    vorn_image_view_array *views = mip_views_of(&target, node);
    if (!views) return nullptr;
    vorn_linear_arena *arena = execution_arena(&target);
    for (u32 mip = vorn__vector_count(*indices); mip < views->mip_count; ++mip) {
        // An index the array has no room for stays queued and comes back with the others.
        u32 index = take_index(&target, binding);
        if (index == VORN_NO_BINDLESS_INDEX || !vorn__arena_push(arena, indices, index)) return nullptr;
        target.device->platform->update_image_descriptor(target.device, binding, index,
                                                         image_descriptor_type(binding, general), &node->image,
                                                         (vorn_image_view *)&views->entries[mip], nullptr,
                                                         target.graph->global_set);
    }
    return *indices;
}
