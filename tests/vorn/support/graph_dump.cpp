/*
 * Turns a compiled frame graph into readable text, for example to compare or print in tests.
 * dump_frame_graph walks the graph from the outside in: a header, the levels, the waves with their
 * queue batches, the pass groups with their usages and barriers, and last the transient
 * placements. The dump functions append to one string through add, so a line is often built by
 * several calls and their order is the order of the text. Small helpers turn enum values and
 * packed positions into short words. The graph is only read, and names, indices and masks are
 * printed instead of addresses.
 */
#include "graph_dump.h"

#include <vorn_vulkan/backend/vk_barriers.h>
#include <vorn_vulkan/device/device.h>
#include <vorn_vulkan/graph/compile.h>

#include <cstdarg>
#include <cstdio>

namespace vorn_test {
namespace {

// Formats into a fixed buffer, so one call appends at most 511 characters and cuts the rest
// without notice. Lists are therefore added item by item, not in a single call. The arguments must
// match the format as for printf; a c_str() of a temporary is fine because it lives until the call
// returns.
void add(std::string &out, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// A node's name, with "@vN" for a later version.
std::string name_of(const vorn_resource_node *node) {
    // A null node prints as "?". A node without a name does too, but keeps its version, as in
    // "?@v2"; version 0 adds no suffix.
    if (!node) return "?";
    std::string name = node->name ? node->name : "?";
    return node->version ? name + "@v" + std::to_string(node->version) : name;
}

// Takes the numeric VkImageLayout value. A layout not listed prints as "?", so one the graph
// starts to use needs a case here to be told apart.
const char *layout_name(u32 layout) {
    switch (layout) {
        case 0: return "undefined";
        case 1: return "general";
        case 2: return "colour";
        case 3: return "depth";
        case 4: return "depth-ro";
        case 5: return "shader-ro";
        case 6: return "transfer-src";
        case 7: return "transfer-dst";
        // The present layout comes from the swapchain extension, which is why its value lies far
        // from the core ones.
        case 1000001002: return "present";
        default: return "?";
    }
}

// Indexed directly by the usage kind, so the order must follow the enum: kind 0 is "none", 9 is
// "sampled" and 21 is "present". Inserting a kind in the middle shifts every later name unless the
// table changes with it; a kind of 22 or more prints "?".
const char *kind_name(u32 kind) {
    static const char *const names[] = {"none",     "vertex",      "index",         "uniform",        "storage-r",
                                        "storage-w", "storage-rw", "indirect",      "transfer",       "sampled",
                                        "image-r",  "image-w",     "image-rw",      "colour",         "resolve",
                                        "colour-r", "depth-ro",    "depth",         "depth-rw",       "input",
                                        "transfer-src", "present"};
    return kind < sizeof names / sizeof names[0] ? names[kind] : "?";
}

// Values other than 0 and 1 all print as "dont-care", so an unexpected one does not stand out.
const char *load_name(u32 op) { return op == 0 ? "load" : op == 1 ? "clear" : "dont-care"; }
const char *store_name(u32 op) { return op == 0 ? "store" : "dont-care"; }

// Formats by a short name: the device's depth format prints as "depth".
std::string format_name(vorn_frame_graph *graph, u32 format) {
    // The depth format is compared first, so the text stays the same on devices that choose
    // different ones. A graph without a device prints the plain number.
    vorn_device *device = graph->command_list.device;
    if (device && format == device->depth_format) return "depth";
    if (format == 37) return "rgba8";
    return std::to_string(format);
}

// Families print as numbers; a barrier without an ownership transfer prints none.
std::string families(u32 source, u32 destination) {
    if (source == VORN_NO_QUEUE_FAMILY && destination == VORN_NO_QUEUE_FAMILY) return "";
    // Reached when at least one side names a family; the other may still be missing, so family 0
    // to none prints ", family 0 -> -".
    auto one = [](u32 family) { return family == VORN_NO_QUEUE_FAMILY ? std::string("-") : std::to_string(family); };
    return ", family " + one(source) + " -> " + one(destination);
}

// Unpacks an execution position: bits 16 to 23 go after w, the top eight after s and the low
// sixteen after #. 0x02010003 prints as "w1 s2 #3".
std::string position(u32 value) {
    char text[32];
    snprintf(text, sizeof text, "w%u s%u #%u", (value >> 16) & 0xFFu, value >> 24, value & 0xFFFFu);
    return text;
}

// The map's values are read as a plain array, in index order, with no key lookups.
void dump_usages(std::string &out, const char *label, const vorn_graph_map &map) {
    const vorn_resource_usage *usages = vorn__map_values<vorn_resource_usage>(map);
    for (u32 i = 0; i < vorn__graph_map_count(&map); ++i) {
        const vorn_resource_usage &u = usages[i];
        add(out, "  %s %s: %s stage 0x%x access 0x%x", label, name_of(u.node).c_str(), kind_name(u.kind), u.stage,
            u.access);
        // The layout is printed for image kinds only; for a buffer the line ends after the access
        // mask.
        if (u.node && (u.node->kind & VORN_RESOURCE_IMAGE_KINDS)) add(out, " %s", layout_name(u.layout));
        add(out, "\n");
    }
}

// Barriers as "stage/access -> stage/access" with the layout change of an image.
void dump_image_barriers(std::string &out, const char *side, vorn_vector<VkImageMemoryBarrier2> barriers,
                         vorn_vector<vorn_resource_node *> nodes) {
    // Nodes run parallel to barriers: entry i names the resource of barrier i. Only the barriers
    // are counted, so the node list must be at least as long.
    for (u32 i = 0; i < vorn__vector_count(barriers); ++i) {
        const VkImageMemoryBarrier2 &b = barriers[i];
        // Synchronization2 masks are 64 bits wide, hence the casts to match %llx.
        add(out, "  %s %s: 0x%llx/0x%llx -> 0x%llx/0x%llx, %s -> %s%s\n", side, name_of(nodes[i]).c_str(),
            (unsigned long long)b.srcStageMask, (unsigned long long)b.srcAccessMask,
            (unsigned long long)b.dstStageMask, (unsigned long long)b.dstAccessMask, layout_name(b.oldLayout),
            layout_name(b.newLayout), families(b.srcQueueFamilyIndex, b.dstQueueFamilyIndex).c_str());
    }
}

// Same pairing of barriers and nodes as for images, without the layout change.
void dump_buffer_barriers(std::string &out, const char *side, vorn_vector<VkBufferMemoryBarrier2> barriers,
                          vorn_vector<vorn_resource_node *> nodes) {
    for (u32 i = 0; i < vorn__vector_count(barriers); ++i) {
        const VkBufferMemoryBarrier2 &b = barriers[i];
        add(out, "  %s %s: 0x%llx/0x%llx -> 0x%llx/0x%llx%s\n", side, name_of(nodes[i]).c_str(),
            (unsigned long long)b.srcStageMask, (unsigned long long)b.srcAccessMask,
            (unsigned long long)b.dstStageMask, (unsigned long long)b.dstAccessMask,
            families(b.srcQueueFamilyIndex, b.dstQueueFamilyIndex).c_str());
    }
}

void dump_rendering(std::string &out, vorn_frame_graph *graph, const vorn_rendering_info &r) {
    add(out, "  rendering: samples %u view mask 0x%x\n", r.samples, r.view_mask);
    for (u32 i = 0; i < vorn__vector_count(r.color_attachments); ++i) {
        const vorn_color_attachment &c = r.color_attachments[i];
        // The line stays open here, since a resolve target and the swapchain mark may still
        // follow.
        add(out, "    colour %s %s %s/%s %s", name_of(c.node).c_str(), format_name(graph, c.format).c_str(),
            load_name(c.load_op), store_name(c.store_op), layout_name(c.layout));
        if (c.resolve_view) add(out, ", resolve %s", layout_name(c.resolve_layout));
        add(out, "%s\n", c.swapchain ? ", swapchain" : "");
    }
    // Depth prints no node name, and nothing at all when absent.
    if (r.depth.present)
        add(out, "    depth %s %s/%s %s\n", format_name(graph, r.depth.format).c_str(), load_name(r.depth.load_op),
            store_name(r.depth.store_op), layout_name(r.depth.layout));
}

// The index is the group's place in the graph's pass_groups map and also the number in its
// heading.
void dump_group(std::string &out, vorn_frame_graph *graph, u32 index) {
    vorn_pass_group *group = vorn__group_at(graph, index);
    add(out, "group %u:", index);
    for (u32 p = 0; p < vorn__vector_count(group->passes); ++p) add(out, " \"%s\"", group->passes[p]->name);
    add(out, "\n  at %s queue %u family %u stages 0x%x flags 0x%x", position(group->execution_position).c_str(),
        group->assigned_queue_type_bit, group->assigned_family, group->assigned_stage_mask, group->flags);
    // Dependents are group numbers: with 1 and 2 the line ends in " then 1 2", and without any the
    // word is left out.
    if (vorn__vector_count(group->dependents)) add(out, " then");
    for (u32 d = 0; d < vorn__vector_count(group->dependents); ++d) add(out, " %u", group->dependents[d]);
    add(out, "\n");
    // The labels are padded to equal width so that inputs and outputs line up.
    dump_usages(out, "in ", group->inputs);
    dump_usages(out, "out", group->outputs);
    for (u32 i = 0; i < vorn__vector_count(group->creates); ++i)
        add(out, "  create %s\n", name_of(group->creates[i]).c_str());
    for (u32 i = 0; i < vorn__vector_count(group->frees); ++i)
        add(out, "  free %s\n", name_of(group->frees[i]).c_str());
    // The set may be null, for a group without barriers. Acquires are printed as before and
    // releases as after the group's work.
    if (vorn_vk_barrier_set *set = group->rendering.barriers) {
        dump_image_barriers(out, "before", set->acquire_images, set->acquire_image_nodes);
        dump_buffer_barriers(out, "before", set->acquire_buffers, set->acquire_buffer_nodes);
        dump_image_barriers(out, "after ", set->release_images, set->release_image_nodes);
        dump_buffer_barriers(out, "after ", set->release_buffers, set->release_buffer_nodes);
    }
    if (group->rendering.attachment_flag) dump_rendering(out, graph, group->rendering);
}

// Stages[i] belongs to entries[i], so both lists must be filled together.
void dump_semaphores(std::string &out, const char *label, vorn_vector<vorn_wave_semaphore> entries,
                     vorn_vector<u32> stages) {
    for (u32 i = 0; i < vorn__vector_count(entries); ++i) {
        const char *kind = entries[i].kind == VORN_WAVE_WAIT_IMAGE_AVAILABLE     ? "image-available"
                           : entries[i].kind == VORN_WAVE_SIGNAL_RENDER_FINISHED ? "render-finished"
                                                                                 : "?";
        add(out, " %s %s@0x%x", label, kind, stages[i]);
    }
}

void dump_batch(std::string &out, const vorn_queue_batch &batch, u32 slot) {
    // A slot with no tag prints nothing; the others keep their own slot number, so gaps remain
    // visible.
    if (!batch.tag) return;
    add(out, "  slot %u family %u stages 0x%x cross-queue wait 0x%x%s groups", slot, batch.queue_family,
        batch.stage_mask, batch.cross_queue_wait_stages, batch.first_on_queue ? " first" : "");
    for (u32 i = 0; i < vorn__vector_count(batch.groups); ++i) add(out, " %u", batch.groups[i]);
    dump_semaphores(out, "wait", batch.waits, batch.wait_stage_masks);
    dump_semaphores(out, "signal", batch.signals, batch.signal_stage_masks);
    add(out, "%s\n", batch.swapchain ? " swapchain" : "");
}

// First and last use each pack the wave in the low byte and the slot above it: 0x0201 prints as
// "w1 s2".
void dump_transient(std::string &out, const vorn_transient_placement &p) {
    add(out, "transient %s: category %d uses %u..%u at w%u s%u..w%u s%u", name_of(p.node).c_str(), p.category,
        p.first_index, p.last_index, p.first_wave_queue & 0xFFu, p.first_wave_queue >> 8, p.last_wave_queue & 0xFFu,
        p.last_wave_queue >> 8);
    // The alias masks appear as soon as either is set, so one of them may print as 0x0.
    if (p.node && (p.node->alias_stage || p.node->alias_access))
        add(out, " alias 0x%x/0x%x", p.node->alias_stage, p.node->alias_access);
    add(out, "\n");
}

}  // namespace

std::string dump_frame_graph(vorn_frame_graph *graph) {
    std::string out;
    // A null graph gives a fixed text instead of a crash, so a failed build can be dumped too.
    if (!graph) return "no graph\n";
    add(out, "graph \"%s\": flags 0x%x status 0x%x culled %u unused %u\n", graph->name ? graph->name : "?",
        graph->flags, graph->status, graph->culled_pass_count, graph->unused_transient_count);
    for (u32 i = 0; i < vorn__vector_count(graph->levels); ++i) {
        const vorn_execution_level &level = graph->levels[i];
        // A level prints its own stored number, whereas waves below are numbered by their place in
        // the list.
        add(out, "level %u queues %u: groups", level.number, level.queue_mask);
        for (u32 g = 0; g < vorn__vector_count(level.groups); ++g) add(out, " %u", level.groups[g]);
        add(out, "\n");
    }
    for (u32 w = 0; w < vorn__vector_count(graph->waves); ++w) {
        add(out, "wave %u queues %u\n", w, graph->waves[w].queue_mask);
        for (u32 slot = 0; slot < VORN_QUEUE_SLOTS; ++slot) dump_batch(out, graph->waves[w].batches[slot], slot);
    }
    for (u32 g = 0; g < vorn__graph_map_count(&graph->pass_groups); ++g) dump_group(out, graph, g);
    for (u32 t = 0; t < vorn__vector_count(graph->transients); ++t) dump_transient(out, graph->transients[t]);
    return out;
}

}  // namespace vorn_test
