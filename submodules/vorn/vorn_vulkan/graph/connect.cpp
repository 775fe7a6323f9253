// Connections: what it means for a pass to read or write a resource. Each
// connection becomes a usage record (stage, access, layout, load and store
// operations) filed under the resource's name among the pass's inputs or
// outputs; outputs also enter the pass key, so that render passes writing
// the same attachments can be merged. Later versions of written resources
// are added here for compilation.
#include "declare.h"

#include <string.h>
#include <xxhash.h>

// Attachment operations.
#define LOAD_OP_LOAD 0u
#define LOAD_OP_CLEAR 1u
#define LOAD_OP_DONT_CARE 2u
#define STORE_OP_STORE 0u
#define STORE_OP_DONT_CARE 1u

static const f32 no_clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
// Depth clears to 1.0 in the first component, and the remaining components stay zero.
static const f32 depth_clear[4] = {1.0f, 0.0f, 0.0f, 0.0f};
// The clear colour of the swapchain image: opaque black.
static const f32 swapchain_clear[4] = {0.0f, 0.0f, 0.0f, 1.0f};

static const char transfer_output_error[] =
    "Error: You have tried to connect an image as an output of a transfer pass. Transfer passes only read images - "
    "write images from a render pass or a compute pass.";

// Overwriting happens in place, so a resource connected twice in the same direction keeps its
// position in the map and only its latest record. Inputs and outputs are separate maps, so a pass
// can still hold one record of each for the same resource.
vorn_resource_usage *vorn__put_usage(vorn_linear_arena *arena, vorn_graph_map *map, u64 key,
                                     const vorn_resource_usage *usage) {
    vorn_resource_usage *existing = vorn__find_usage(map, key);
    if (existing) {
        *existing = *usage;
        return existing;
    }
    return (vorn_resource_usage *)vorn__graph_map_insert(arena, map, sizeof(vorn_resource_usage), key, usage);
}

// Files the record under the resource's name, over an earlier record of the
// same resource. Null when the arena ran out.
static vorn_resource_usage *file_usage(vorn_frame_graph_builder *builder, vorn_graph_map *map,
                                       const vorn_resource_usage *usage) {
    // The key comes from the resource's name, which all its versions share, so a record for a
    // later version replaces one for an earlier version in the same map.
    vorn_resource_usage *stored = vorn__put_usage(builder->arena, map, vorn__usage_key(usage), usage);
    if (!stored) vorn__graph_out_of_memory(builder);
    return stored;
}

static void file_output(vorn_frame_graph_builder *builder, vorn_pass_node *pass, const vorn_resource_usage *usage) {
    // A record that could not be stored must not reach the key, or the key would describe an
    // output the pass does not have.
    if (!file_usage(builder, &pass->outputs, usage)) return;
    // Addition makes the key independent of the order of connection: outputs A then B give the
    // same sum as B then A. Grouping still compares the written resources one by one, because
    // equal sums alone do not prove equal outputs.
    pass->pass_key += XXH64(usage, VORN_USAGE_KEY_BYTES, 0) + usage->node->id;
}

static void file_input(vorn_frame_graph_builder *builder, vorn_pass_node *pass, const vorn_resource_usage *usage) {
    // This count is what keeps the writer of the resource alive: culling asks whether a written
    // resource has readers or is essential, and gives one read back for each input record of a
    // pass it culls.
    usage->node->reader_count += 1;
    file_usage(builder, &pass->inputs, usage);
}

// --- Buffers ---

struct buffer_usage_entry {
    u32 stage;  // 0: the stage given by the caller
    u32 access;
    // Gathered on the node over all its connections, not kept in the usage record.
    u32 buffer_usage;
};

// Usage kinds 1 to 8.
static const buffer_usage_entry buffer_usages[8] = {
    {0x4u, 0x4u, 0x80u},        // vertex buffer: VERTEX_INPUT, VERTEX_ATTRIBUTE_READ
    {0x20004u, 0x6u, 0x40u},    // index buffer: the renderer's index-input bit with VERTEX_INPUT
    {0, 0x8u, 0x10u},           // uniform buffer
    {0, 0x20u, 0x20u},          // storage buffer read
    {0, 0x40u, 0x20u},          // storage buffer write
    {0, 0x60u, 0x20u},          // storage buffer read-write
    {0x2u, 0x1u, 0x100u},       // indirect buffer: DRAW_INDIRECT, INDIRECT_COMMAND_READ
    {0x1000u, 0x1800u, 0x3u},   // transfer: TRANSFER, TRANSFER_READ | TRANSFER_WRITE
};

// The caller's output flag picks the map here, not the kind: a read-write kind connected with
// output 0 is still filed as an input. An unknown kind leaves the pass and the node untouched.
void vorn__connect_buffer(vorn_pass_node *pass, vorn_resource_node *node, u32 kind, u32 stage, u32 output) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !pass || !node || kind < 1 || kind > 8) return;
    const buffer_usage_entry &entry = buffer_usages[kind - 1];
    // Bits add up over the whole declaration. A buffer written by a compute pass (0x20) and read
    // as a vertex buffer (0x80) ends with 0xa0.
    node->buffer_info.buffer_usage |= entry.buffer_usage;
    // Zeroed because the pass key hashes the leading bytes of the record, so fields left unset
    // must not carry stray values.
    vorn_resource_usage usage{};
    usage.node = node;
    usage.stage = entry.stage ? entry.stage : stage;
    usage.kind = kind;
    usage.access = entry.access;
    if (output) file_output(builder, pass, &usage);
    else file_input(builder, pass, &usage);
}

// --- Images ---

struct image_usage_entry {
    u32 kind;
    u32 stage;  // 0: the stage given by the caller
    u32 access;
    u32 layout;
    // Decides whether the record is filed among the outputs (1) or the inputs (0).
    u32 writes;
    u32 image_flags;
    u32 aspect;  // 0: the format's
};

// Rows are found by their kind, not by position, so their order does not matter.
static const image_usage_entry image_usages[] = {
    {VORN_USAGE_SAMPLED_IMAGE, 0, 0x20u, 5, 0, 0x8u, 0},
    {VORN_USAGE_STORAGE_IMAGE_READ, 0, 0x20u, 1, 0, 0x18u, 0},
    {VORN_USAGE_STORAGE_IMAGE_WRITE, 0, 0x40u, 1, 1, 0x10u, 0},
    {VORN_USAGE_STORAGE_IMAGE_READ_WRITE, 0, 0x60u, 1, 1, 0x18u, 0},
    {VORN_USAGE_COLOR_ATTACHMENT, 0x400u, 0x100u, 2, 1, 0x20u, 0x1u},
    {VORN_USAGE_COLOR_ATTACHMENT_READ, 0x400u, 0x80u, 2, 0, 0x20u, 0x1u},
    {VORN_USAGE_DEPTH_READ_ONLY, 0x300u, 0x200u, 4, 0, 0x40u, 0x2u},
    {VORN_USAGE_DEPTH_ATTACHMENT, 0x300u, 0x400u, 3, 1, 0x40u, 0x2u},
    {VORN_USAGE_DEPTH_READ_WRITE, 0x300u, 0x600u, 3, 1, 0x40u, 0x2u},
    {VORN_USAGE_INPUT_ATTACHMENT, 0, 0x10u, 5, 0, 0x200u, 0},
    {VORN_USAGE_TRANSFER_SOURCE, 0x1000u, 0x800u, 6, 0, 0x180u, 0},
    {VORN_USAGE_PRESENT, 0x2000u, 0, 1000001002u, 1, 0x20u, 0},
};

// Fills the record from the table row of the kind. A kind without a row still gets the node, the
// format's aspect and the load operations, but no stage, access or layout. The node may be null,
// in which case only the state is worked out.
vorn_resource_usage *vorn__image_access_state(vorn_resource_usage *out, vorn_resource_node *node, u32 kind,
                                              u32 format, u32 load_op, u32 stencil_load_op, u32 stage) {
    if (!out) return nullptr;
    *out = vorn_resource_usage{};
    out->node = node;
    out->aspect = vorn__format_aspect(format);
    out->load_op = load_op;
    out->stencil_load_op = stencil_load_op;
    for (const image_usage_entry &entry : image_usages) {
        if (entry.kind != kind) continue;
        out->kind = kind;
        out->stage = entry.stage ? entry.stage : stage;
        out->access = entry.access;
        out->layout = entry.layout;
        out->writes = entry.writes;
        // Narrows what the format gave: format 130 yields depth and stencil, which a sampled image
        // keeps, while a depth attachment is reduced to 0x2.
        if (entry.aspect) out->aspect = entry.aspect;
        // Loading keeps what is there: the attachment is read as well.
        if (kind == VORN_USAGE_COLOR_ATTACHMENT && load_op == LOAD_OP_LOAD) out->access = 0x180u;
        // Loading either aspect is enough to turn the table's 0x400 into 0x600, the same access as
        // the depth read-write row.
        if (kind == VORN_USAGE_DEPTH_ATTACHMENT && (load_op == LOAD_OP_LOAD || stencil_load_op == LOAD_OP_LOAD))
            out->access = 0x600u;
        // Collected over all connections of the image: an attachment (0x20) that is also sampled
        // (0x8) ends with 0x28.
        if (node) node->image.info.flags |= entry.image_flags;
        break;
    }
    return out;
}

// Unlike buffers, the table's write flag picks the map, so a read-only depth attachment is filed
// as an input even when it was connected through an output call.
void vorn__connect_image(vorn_pass_node *pass, vorn_resource_node *node, u32 kind, u32 stage, u32 load_op,
                         u32 store_op, u32 stencil_load_op, u32 stencil_store_op, const f32 clear_value[4]) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !pass || !node) return;
    vorn_resource_usage usage;
    // Must come before the assignments below, since it resets the whole record.
    vorn__image_access_state(&usage, node, kind, node->image.info.format, load_op, stencil_load_op, stage);
    usage.store_op = store_op;
    usage.stencil_store_op = stencil_store_op;
    memcpy(usage.clear_value, clear_value ? clear_value : no_clear, sizeof usage.clear_value);
    // Repeated so that a kind without a table row is still recorded.
    usage.kind = kind;
    if (usage.writes) file_output(builder, pass, &usage);
    else file_input(builder, pass, &usage);
}

// --- The connection calls ---

// The current pass when a graph is being declared and the node is given.
static vorn_pass_node *connecting_pass(vorn_resource_node *node) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    return builder && node ? builder->current_pass : nullptr;
}

static void read_image(vorn_pass_node *pass, vorn_resource_node *node) {
    u32 kind = VORN_USAGE_SAMPLED_IMAGE, stage = 0x80u;  // FRAGMENT_SHADER
    // Compute passes read images as storage images, in layout 1 instead of the sampled layout 5.
    if (pass->queue_type == VORN_PASS_TYPE_COMPUTE) kind = VORN_USAGE_STORAGE_IMAGE_READ, stage = 0x800u;
    else if (pass->queue_type == VORN_PASS_TYPE_TRANSFER) kind = VORN_USAGE_TRANSFER_SOURCE, stage = 0x1000u;
    vorn__connect_image(pass, node, kind, stage, LOAD_OP_DONT_CARE, STORE_OP_DONT_CARE, LOAD_OP_DONT_CARE,
                        STORE_OP_DONT_CARE, no_clear);
    // A later depth write looks at this flag to decide whether to attach the image read-only.
    node->flags |= VORN_RESOURCE_IMAGE_READ;
}

static void read_buffer(vorn_pass_node *pass, vorn_resource_node *node) {
    // Stage 0 is enough here because the table has a fixed stage for transfer buffers.
    u32 kind = VORN_USAGE_TRANSFER_BUFFER, stage = 0;
    if (pass->queue_type == VORN_PASS_TYPE_GRAPHICS) {
        // The index bit is tested first, so it wins when a buffer carries both the index and the
        // indirect bit.
        if (node->kind & VORN_RESOURCE_INDEX_BUFFER) kind = VORN_USAGE_INDEX_BUFFER;
        else if (node->kind & VORN_RESOURCE_INDIRECT_BUFFER) kind = VORN_USAGE_INDIRECT_BUFFER, stage = 0x2u;
        else kind = VORN_USAGE_VERTEX_BUFFER, stage = 0x4u;
    } else if (pass->queue_type == VORN_PASS_TYPE_COMPUTE) {
        // The access covers reading and writing (0x60), yet the record is filed as an input: it
        // raises the reader count and leaves the pass key alone.
        kind = VORN_USAGE_STORAGE_BUFFER_READ_WRITE, stage = 0x800u;
    }
    vorn__connect_buffer(pass, node, kind, stage, 0);
}

void vorn_ConnectInput(vorn_resource_node *node) {
    vorn_pass_node *pass = connecting_pass(node);
    if (!pass) return;
    if (vorn__is_image_resource(node)) read_image(pass, node);
    else read_buffer(pass, node);
}

// A render pass writes an attachment: the first writer clears it, later
// writers load what is there. A depth image that was written and read
// before is attached read-only.
static void write_attachment(vorn_pass_node *pass, vorn_resource_node *node) {
    // The written flag is set only after this function returns, so the first writer still sees it
    // clear. With passes A and B writing the same image in that order, A clears and B loads.
    u32 load_op = (node->flags & VORN_RESOURCE_IMAGE_WRITTEN) ? LOAD_OP_LOAD : LOAD_OP_CLEAR;
    if (vorn__image_aspect(node->image.info.format) == VORN_IMAGE_ASPECT_COLOR) {
        vorn__connect_image(pass, node, VORN_USAGE_COLOR_ATTACHMENT, 0x400u, load_op, STORE_OP_STORE,
                            LOAD_OP_DONT_CARE, STORE_OP_DONT_CARE, node->clear_color);
        return;
    }
    const u32 read_and_written = VORN_RESOURCE_IMAGE_WRITTEN | VORN_RESOURCE_IMAGE_READ;
    // Both bits are needed. An image written but not yet read is attached as a normal depth
    // attachment with loading, access 0x600. Once it has also been read, the read-only kind makes
    // this an input, so the pass needs some other output to survive culling.
    u32 kind = (node->flags & read_and_written) == read_and_written ? VORN_USAGE_DEPTH_READ_ONLY
                                                                     : VORN_USAGE_DEPTH_ATTACHMENT;
    vorn__connect_image(pass, node, kind, 0x300u, load_op, STORE_OP_STORE, LOAD_OP_DONT_CARE, STORE_OP_DONT_CARE,
                        depth_clear);
}

static void write_image(vorn_frame_graph_builder *builder, vorn_pass_node *pass, vorn_resource_node *node) {
    if (pass->queue_type == VORN_PASS_TYPE_TRANSFER) {
        // Returns before the written flag is set, so the refused write does not make a later
        // render pass load the image.
        vorn__graph_declaration_error(builder, transfer_output_error);
        return;
    }
    if (pass->queue_type == VORN_PASS_TYPE_COMPUTE)
        vorn__connect_image(pass, node, VORN_USAGE_STORAGE_IMAGE_WRITE, 0x800u, LOAD_OP_DONT_CARE, STORE_OP_DONT_CARE,
                            LOAD_OP_DONT_CARE, STORE_OP_DONT_CARE, no_clear);
    else
        write_attachment(pass, node);
    // Must follow the connection, which chooses between clear and load by this flag. Compute
    // writes set it too, so a render pass that comes after one loads the result.
    node->flags |= VORN_RESOURCE_IMAGE_WRITTEN;
}

void vorn_ConnectOutput(vorn_resource_node *node) {
    vorn_pass_node *pass = connecting_pass(node);
    if (!pass) return;
    if (node->image.info.samples > 1) pass->flags |= VORN_PASS_MULTISAMPLED;
    if (vorn__is_image_resource(node)) {
        // The builder cannot be null here, as a current pass was found through it.
        write_image(vorn__declaring_builder(), pass, node);
        return;
    }
    // Graphics passes share the transfer kind with transfer passes; only compute passes write
    // buffers as storage.
    if (pass->queue_type == VORN_PASS_TYPE_COMPUTE)
        vorn__connect_buffer(pass, node, VORN_USAGE_STORAGE_BUFFER_WRITE, 0x800u, 1);
    else
        vorn__connect_buffer(pass, node, VORN_USAGE_TRANSFER_BUFFER, 0, 1);
}

void vorn_ConnectSwapchainOutput(void) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    // Without a swapchain image in the graph the call does nothing.
    if (!builder || !builder->current_pass || !builder->graph->swapchain_node) return;
    // The load operation is a clear on each call, whatever was drawn before. Passes that write
    // only the swapchain therefore add the same amount to their keys and can be merged into one
    // rendering scope, which clears once.
    vorn__connect_image(builder->current_pass, builder->graph->swapchain_node, VORN_USAGE_COLOR_ATTACHMENT, 0x400u,
                        LOAD_OP_CLEAR, STORE_OP_STORE, LOAD_OP_DONT_CARE, STORE_OP_DONT_CARE, swapchain_clear);
}

// --- Versions ---

// A later version of a written resource: the name and kind of the latest
// version, the image and buffer description of `node`.
static vorn_resource_node *new_version(vorn_frame_graph_builder *builder, vorn_resource_node *node,
                                       vorn_vector<vorn_resource_node *> versions) {
    vorn_frame_graph *graph = builder->graph;
    // Requires a list that is not empty; the caller checks this.
    vorn_resource_node *last = versions[vorn__vector_count(versions) - 1];
    auto *version = (vorn_resource_node *)vorn__bucket_array_push(builder->arena, &graph->resources);
    if (!version) return nullptr;
    version->tag = vorn__make_tag(VORN_KIND_RESOURCE_NODE);
    version->name = last->name;
    version->kind = last->kind;
    version->image.info = node->image.info;
    version->buffer_size = node->buffer_size;
    version->buffer_info = node->buffer_info;
    // The first version holds the memory, lifetime and list of uses for all versions.
    version->first_version = versions[0];
    version->graph = graph;
    version->id = graph->next_id++;
    version->version = last->version + 1;
    // Version lists are looked up by this id, so the new node leads back to the same list.
    version->root_id = last->root_id;
    version->writer_group = -1;
    // Created as already written, so the next write of the resource adds yet another version.
    version->flags = VORN_RESOURCE_LATER_VERSION | VORN_RESOURCE_WRITTEN;
    return version;
}

// Call once per write; the last entry of the returned list is then the version being written. The
// first call only marks a fresh resource as written and the list stays at one entry; the second
// finds that mark and appends version last + 1. Null means no graph is being declared, no node was
// given or the resource has no list.
vorn_vector<vorn_resource_node *> vorn__add_resource_version(vorn_resource_node *node) {
    vorn_frame_graph_builder *builder = vorn__declaring_builder();
    if (!builder || !node) return nullptr;
    vorn_vector<vorn_resource_node *> *slot = vorn__version_list(builder->graph, node);
    if (!slot || !vorn__vector_count(*slot)) return nullptr;
    vorn_resource_node *last = (*slot)[vorn__vector_count(*slot) - 1];
    if (last->flags & VORN_RESOURCE_WRITTEN) {
        vorn_resource_node *version = new_version(builder, node, *slot);
        if (!version || !vorn__arena_push(builder->arena, slot, version)) {
            vorn__graph_out_of_memory(builder);
            // The list comes back without the new version, so the failure shows only in the
            // graph's status.
            return *slot;
        }
    }
    node->flags |= VORN_RESOURCE_WRITTEN;
    return *slot;
}
