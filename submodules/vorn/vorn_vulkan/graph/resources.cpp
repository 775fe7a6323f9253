// Resources of a frame graph: transient buffers and images the graph places
// itself, buffers and images imported from outside, and the swapchain image
// of the frame. Each becomes a node in the graph's resource list, found by
// its name, with a version list that compilation extends for later writers.
#include "declare.h"

#include "../backend/platform_table.h"
#include "../device/device.h"
#include "../device/swapchain.h"

// The name the swapchain's node is found by.
static const char swapchain_name[] = "Swapchain";

static const char duplicate_name_error[] =
    "Error: You have tried to add a resource to the graph with the same name as another resource. All resources "
    "must have unique names - passes and the vorn_GetPass*Resource callbacks look resources up by name, so duplicate "
    "names silently merge resources and corrupt the dependency graph.";
static const char unsized_image_error[] =
    "Error: You have tried to add a transient image with a width or height of 0 to a frame graph of a context "
    "without a swapchain. A size of 0 stands for the swapchain's size, so give every transient image of a context "
    "without a window its width and height.";
static const char no_swapchain_error[] =
    "Error: You have tried to import the swapchain into a frame graph of a context without a swapchain. Only a "
    "context made for a window has a swapchain image to draw into.";

// A zeroed description with what every kind of node starts with; the id is
// the graph's next one.
static void describe(vorn_resource_node *description, vorn_frame_graph *graph, const char *name, u32 kind,
                     u32 flags) {
    *description = vorn_resource_node{};
    description->tag = vorn__make_tag(VORN_KIND_RESOURCE_NODE);
    description->name = name;
    description->kind = kind;
    // The id is used up here, before the node is stored, so a description that is dropped
    // afterwards leaves a gap in the numbering.
    description->id = graph->next_id++;
    description->graph = graph;
    // The zeroing above would leave 0 here, which is a valid queue family index in Vulkan, so
    // having no owner needs a value of its own. The next two fields follow the same pattern.
    description->owning_family = -1;
    description->writer_group = -1;
    description->transient_index = -1;
    description->first_use = VORN_NO_USE;
    description->flags = flags;
}

// Enters the node in the name map, unless the name is taken (validation
// error, status 0x8: the first node keeps the name). 0 when the arena ran out.
static i32 enter_name(vorn_frame_graph_builder *builder, vorn_resource_node *node) {
    vorn_frame_graph *graph = builder->graph;
    u64 key = vorn__graph_name_key(node->name);
    if (vorn__map_index(graph->resources_by_name.keys, key) >= 0) {
        vorn__graph_declaration_error(builder, duplicate_name_error);
        // A taken name does not count as a failure, because 0 is kept for lack of memory. The
        // caller goes on to give the second node its version list and returns it, while lookups by
        // this name keep finding the first.
        return 1;
    }
    // The map stores the node's address, not the record, hence the size of a pointer and the
    // address of the local variable.
    return vorn__graph_map_insert(builder->arena, &graph->resources_by_name, sizeof(node), key, &node) != nullptr;
}

// The node's version list, with the node as its only version, under its id.
static i32 enter_versions(vorn_frame_graph_builder *builder, vorn_resource_node *node) {
    auto versions = (vorn_vector<vorn_resource_node *>)vorn__arena_array_reserve(
        builder->arena, nullptr, sizeof(vorn_resource_node *), 16);
    if (!versions) return 0;
    versions[0] = node;
    // The slot was written directly instead of being pushed, so the count must be set by hand or
    // the list would read as empty.
    vorn__vector_header(versions)->count = 1;
    return vorn__graph_map_insert(builder->arena, &builder->graph->versions, sizeof(versions), node->id, &versions) !=
           nullptr;
}

// Copies the description into the graph's own storage, then enters that copy by name and by id.
// The description may therefore be a local of the caller, but a pointer into the node itself can
// only be set on the returned node. Null comes back when no graph is being declared, when the
// description is null, or when the arena runs out, which is also reported to the builder.
vorn_resource_node *vorn__add_resource_node(const vorn_resource_node *description) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !description) return nullptr;
    auto *node = (vorn_resource_node *)vorn__bucket_array_push(builder->arena, &builder->graph->resources);
    if (!node) {
        vorn__graph_out_of_memory(builder);
        return nullptr;
    }
    *node = *description;
    if (!enter_name(builder, node)) {
        vorn__graph_out_of_memory(builder);
        return nullptr;
    }
    for (i32 &index : node->bindless) index = -1;
    // Set from the stored node whatever the description says: a node with id 5 gets root 5 and
    // version 0, and its version list is entered under key 5.
    node->root_id = node->id;
    node->version = 0;
    if (!enter_versions(builder, node)) {
        vorn__graph_out_of_memory(builder);
        return nullptr;
    }
    return node;
}

// --- Transients ---

vorn_resource_node *vorn_AddTransientBufferResource(const char *name, const vorn_buffer_resource_info *info) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !info) return nullptr;
    u32 kind = VORN_RESOURCE_BUFFER;
    u32 usage = 0x23u;  // STORAGE_BUFFER | TRANSFER_SRC | TRANSFER_DST
    // Vertex is tested first, so a buffer with both flags becomes a vertex buffer only. Either
    // flag replaces the storage usage instead of adding to it: 0x23 turns into 0x83 or 0x43.
    if (info->flags & VORN_BUFFER_RESOURCE_VERTEX) {
        kind |= VORN_RESOURCE_VERTEX_BUFFER;
        usage = 0x83u;  // VERTEX_BUFFER | TRANSFER_SRC | TRANSFER_DST
    } else if (info->flags & VORN_BUFFER_RESOURCE_INDEX) {
        kind |= VORN_RESOURCE_INDEX_BUFFER;
        usage = 0x43u;  // INDEX_BUFFER | TRANSFER_SRC | TRANSFER_DST
    }
    vorn_resource_node description;
    // This clears the whole description, so it has to run before any other field is filled in.
    describe(&description, builder->graph, name, kind, VORN_RESOURCE_TRANSIENT);
    description.buffer_info.buffer_usage = usage;
    // HOST_VISIBLE | HOST_COHERENT, else DEVICE_LOCAL.
    description.buffer_info.memory_properties = (info->flags & 0xCu) ? 6u : 1u;
    // A size of 0 is accepted. Placement skips such a buffer and gives it no memory, unless a size
    // is set on the node before then.
    description.buffer_size = info->size;
    return vorn__add_resource_node(&description);
}

static u32 transient_image_flags(u8 info_flags) {
    u32 flags = 0;
    if (info_flags & VORN_IMAGE_RESOURCE_TRANSFER_DST) flags |= VORN_IMAGE_TRANSFER_DST;
    if (info_flags & VORN_IMAGE_RESOURCE_TRANSFER_SRC) flags |= VORN_IMAGE_TRANSFER_SRC;
    if (info_flags & 0xCu) flags |= 0x186u;  // host visible and coherent, transfer source and destination
    if (info_flags & VORN_IMAGE_RESOURCE_ARRAY_VIEW) flags |= VORN_IMAGE_ARRAY_VIEW;
    return flags;
}

// The image info of a transient: a size of 0 is the swapchain's (a context
// without one cannot have it: 0), mips and layers at least 1, the device's
// sample count when multisampled and its depth format for the stand-in.
static i32 transient_image_info(vorn_context *context, const vorn_image_resource_info *info, vorn_image_info *out) {
    vorn_device *device = context->device;
    *out = vorn_image_info{info->width, info->height, 0, info->mip_levels ? info->mip_levels : 1u,
                           info->layer_count ? info->layer_count : 1u, info->format, 0, 1, 0};
    // Each side is filled in separately: 1920 x 0 with a swapchain of 1280 x 720 gives 1920 x 720.
    // The extent is copied now, so the node does not follow a later change of the swapchain's
    // size. With both sides given, no swapchain is needed.
    if (!out->width || !out->height) {
        if (!context->swapchain) return 0;
        if (!out->width) out->width = context->swapchain->extent[0];
        if (!out->height) out->height = context->swapchain->extent[1];
    }
    // A back end without this query leaves the image at one sample.
    if ((info->flags & VORN_IMAGE_RESOURCE_MULTISAMPLED) && device->platform->get_max_sample_count)
        out->samples = device->platform->get_max_sample_count(device);
    // The real format has to be in place before the aspect is derived from it, and before the
    // caller compares it to choose the kind of node.
    if (out->format == VORN_DEVICE_DEPTH_FORMAT) out->format = device->depth_format;
    out->aspect = vorn__format_aspect(out->format);
    return 1;
}

vorn_resource_node *vorn_AddTransientImageResource(const char *name, const vorn_image_resource_info *info) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !info) return nullptr;
    vorn_image_info image_info;
    if (!transient_image_info(builder->context, info, &image_info)) {
        vorn__graph_declaration_error(builder, unsized_image_error);
        return nullptr;
    }
    u32 depth_format = builder->context->device->depth_format;
    // The comparison uses the resolved format, so naming the device's depth format directly gives
    // a depth node as well.
    u32 kind = image_info.format == depth_format ? VORN_RESOURCE_DEPTH : VORN_RESOURCE_IMAGE;
    vorn_resource_node description;
    describe(&description, builder->graph, name, kind, VORN_RESOURCE_TRANSIENT);
    description.image.info = image_info;
    vorn_resource_node *node = vorn__add_resource_node(&description);
    if (!node) return nullptr;
    node->initial_layout = 0;
    // This points into the stored node, so it can only be set after the add; taken from the local
    // description it would dangle on return. Placement sets it again whenever it binds an image.
    node->layout_location = &node->image.layout;
    node->image.info.flags |= transient_image_flags(info->flags);
    return node;
}

// --- Imports ---

void vorn__describe_imported_buffer(vorn_resource_node *description, const char *name, vorn_buffer *buffer) {
    if (!description) return;
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    // The description is cleared even when no graph is being declared, so the caller does not read
    // uninitialised fields.
    if (!builder) {
        *description = vorn_resource_node{};
        return;
    }
    // The usage bits share a word with the pending-free mark, which is masked out here. A null
    // buffer is allowed and gives a plain buffer node of size 0.
    u32 usage = buffer ? buffer->state & ~VORN_BUFFER_FREE_PENDING : 0;
    u32 kind = VORN_RESOURCE_BUFFER;
    // The first match wins, in the order index, indirect, vertex: a usage of 0xC0 (index and
    // vertex) gives an index buffer.
    if (usage & 0x40u) kind |= VORN_RESOURCE_INDEX_BUFFER;          // INDEX_BUFFER
    else if (usage & 0x100u) kind |= VORN_RESOURCE_INDIRECT_BUFFER;  // INDIRECT_BUFFER
    else if (usage & 0x80u) kind |= VORN_RESOURCE_VERTEX_BUFFER;     // VERTEX_BUFFER
    describe(description, builder->graph, name, kind, VORN_RESOURCE_IMPORTED | VORN_RESOURCE_ESSENTIAL);
    description->buffer_size = buffer ? buffer->size : 0;
    // The node keeps the caller's pointer, not a copy, so the buffer must outlive the graph's use
    // of it.
    description->buffer = buffer;
}

vorn_resource_node *vorn_ImportBufferResource(const char *name, vorn_buffer *buffer,
                                              vorn_resource_buffer_callback callback) {
    if (!vorn__declaring_builder()) return nullptr;
    vorn_resource_node description;
    vorn__describe_imported_buffer(&description, name, buffer);
    // Set after the describing call, which would otherwise clear it.
    description.buffer_callback = callback;
    return vorn__add_resource_node(&description);
}

vorn_resource_node *vorn_ImportImageResource(const char *name, vorn_image *image, vorn_resource_image_callback callback) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !image) return nullptr;
    vorn_resource_node description;
    describe(&description, builder->graph, name, VORN_RESOURCE_IMAGE,
             VORN_RESOURCE_IMPORTED | VORN_RESOURCE_ESSENTIAL);
    // A copy taken at import: later changes to the caller's image record do not reach the node's
    // own record.
    description.image = *image;
    description.image_view = image->default_view;
    description.image_callback = callback;
    vorn_resource_node *node = vorn__add_resource_node(&description);
    if (!node) return nullptr;
    node->initial_layout = image->layout;
    // Unlike the copy above, this points at the caller's image, so a layout written through it
    // lands in the image itself and a later import starts from it. The image must stay alive as
    // long as the node is used.
    node->layout_location = &image->layout;
    return node;
}

// The view of the swapchain image acquired this frame (null when there is none).
static vorn_image_view *acquired_view(vorn_swapchain *swapchain) {
    // The index is checked against the views, not the images: with three views, an index of 3
    // gives null.
    if (!swapchain || swapchain->image_index >= vorn__vector_count(swapchain->views)) return nullptr;
    return swapchain->views[swapchain->image_index];
}

vorn_image_view *vorn__swapchain_image_view_callback(vorn_context *context, vorn_resource_node *node) {
    // The swapchain recorded in the node comes first, the context's is the fallback. The view is
    // looked up on each call, so it follows the current image index and not the one seen at
    // import.
    vorn_swapchain *swapchain = node && node->swapchain ? node->swapchain : context ? context->swapchain : nullptr;
    return acquired_view(swapchain);
}

vorn_resource_node *vorn_ImportSwapchainResource(void) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder) return nullptr;
    vorn_context *context = builder->context;
    vorn_swapchain *swapchain = context->swapchain;
    // A swapchain without images is refused too, which is what makes the fallback to image 0 below
    // valid.
    if (!swapchain || !vorn__vector_count(swapchain->images)) {
        vorn__graph_declaration_error(builder, no_swapchain_error);
        return nullptr;
    }
    vorn_frame_graph *graph = builder->graph;
    graph->swapchain = swapchain;
    vorn_resource_node description;
    describe(&description, graph, swapchain_name, VORN_RESOURCE_SWAPCHAIN,
             VORN_RESOURCE_IMPORTED | VORN_RESOURCE_ESSENTIAL);
    description.swapchain = swapchain;
    // Only the image's description is needed here, so an index out of range falls back to image 0.
    u32 image = swapchain->image_index < vorn__vector_count(swapchain->images) ? swapchain->image_index : 0;
    description.image.info = swapchain->images[image].info;
    description.image_view = acquired_view(swapchain);
    description.image_callback = vorn__swapchain_image_view_callback;
    vorn_resource_node *node = vorn__add_resource_node(&description);
    if (!node) return nullptr;
    graph->swapchain_node = node;
    // Layout 0 is UNDEFINED: a transition from it need not preserve what the image held before.
    node->initial_layout = 0;
    node->layout_location = &node->image.layout;
    node->last_stage = 0x1u;  // TOP_OF_PIPE
    graph->flags |= VORN_GRAPH_SWAPCHAIN_IMPORTED;
    // A timeline that is already set is kept; otherwise the graph takes that of the current frame
    // in flight.
    if (!graph->wait_timeline) graph->wait_timeline = &context->frame_timelines[context->current_fif];
    return node;
}

// --- Settings ---

void vorn_FlagResourceAsEssential(vorn_resource_node *node) {
    // This only adds the flag, which imported nodes carry from the start.
    if (node) node->flags |= VORN_RESOURCE_ESSENTIAL;
}

void vorn_SetResourceBufferCallback(vorn_resource_node *node, vorn_resource_buffer_callback callback) {
    if (node) node->buffer_callback = callback;
}

void vorn_SetResourceImageCallback(vorn_resource_node *node, vorn_resource_image_callback callback) {
    if (node) node->image_callback = callback;
}

void vorn_SetResourceUserData(vorn_resource_node *node, void *user_data) {
    if (node) node->user_data = user_data;
}

void vorn_SetResourceBufferSize(vorn_resource_node *node, u64 size) {
    // Placement reads this value on every execution, so a transient gets its new size the next
    // time it is placed. For an imported buffer only the recorded number changes.
    if (node) node->buffer_size = size;
}

void vorn_SetResourceWidth(vorn_resource_node *node, u32 width) {
    // A 0 set here no longer stands for the swapchain's width: placement makes it 1. Any width
    // that differs from the cached image's makes placement create a new image.
    if (node) node->image.info.width = width;
}

void vorn_SetResourceHeight(vorn_resource_node *node, u32 height) {
    if (node) node->image.info.height = height;
}

void vorn_SetResourceClearColor(vorn_resource_node *node, f32 r, f32 g, f32 b, f32 a) {
    if (!node) return;
    node->clear_color[0] = r;
    node->clear_color[1] = g;
    node->clear_color[2] = b;
    node->clear_color[3] = a;
}

bool vorn_ResourceHasBuffer(vorn_resource_node *node) {
    // A transient buffer has no buffer until placement binds one, so this is false for it before
    // then, as it is for an import of a null buffer.
    return node && (node->kind & VORN_RESOURCE_BUFFER) && node->buffer;
}
