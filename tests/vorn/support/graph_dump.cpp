#include "graph_dump.h"

#include <vorn_vulkan/backend/vk_barriers.h>
#include <vorn_vulkan/graph/compile.h>

#include <cstdarg>
#include <cstdio>

namespace vorn_test {
namespace {

void add(std::string &out, const char *format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

const char *name_of(const vorn_resource_node *node) { return node && node->name ? node->name : "?"; }

// Families print as numbers, "-" for no transfer.
std::string family(u32 value) { return value == VORN_NO_QUEUE_FAMILY ? "-" : std::to_string(value); }

void dump_usages(std::string &out, const char *label, const vorn_graph_map &map) {
    const vorn_resource_usage *usages = vorn__map_values<vorn_resource_usage>(map);
    for (u32 i = 0; i < vorn__vector_count(map.keys); ++i) {
        if (map.keys[i].index == VORN_NO_INDEX) continue;
        const vorn_resource_usage &u = usages[map.keys[i].index];
        add(out, "    %s %s v%u kind %u stage 0x%x access 0x%x layout %u\n", label, name_of(u.node),
            u.node ? u.node->version : 0, u.kind, u.stage, u.access, u.layout);
    }
}

void dump_image_barriers(std::string &out, const char *side, vorn_vector<VkImageMemoryBarrier2> barriers,
                         vorn_vector<vorn_resource_node *> nodes) {
    for (u32 i = 0; i < vorn__vector_count(barriers); ++i) {
        const VkImageMemoryBarrier2 &b = barriers[i];
        add(out, "    %s image %s: 0x%llx/0x%llx -> 0x%llx/0x%llx layout %u -> %u family %s -> %s\n", side,
            name_of(nodes[i]), (unsigned long long)b.srcStageMask, (unsigned long long)b.srcAccessMask,
            (unsigned long long)b.dstStageMask, (unsigned long long)b.dstAccessMask, (u32)b.oldLayout,
            (u32)b.newLayout, family(b.srcQueueFamilyIndex).c_str(), family(b.dstQueueFamilyIndex).c_str());
    }
}

void dump_buffer_barriers(std::string &out, const char *side, vorn_vector<VkBufferMemoryBarrier2> barriers,
                          vorn_vector<vorn_resource_node *> nodes) {
    for (u32 i = 0; i < vorn__vector_count(barriers); ++i) {
        const VkBufferMemoryBarrier2 &b = barriers[i];
        add(out, "    %s buffer %s: 0x%llx/0x%llx -> 0x%llx/0x%llx family %s -> %s\n", side, name_of(nodes[i]),
            (unsigned long long)b.srcStageMask, (unsigned long long)b.srcAccessMask,
            (unsigned long long)b.dstStageMask, (unsigned long long)b.dstAccessMask,
            family(b.srcQueueFamilyIndex).c_str(), family(b.dstQueueFamilyIndex).c_str());
    }
}

void dump_group(std::string &out, vorn_frame_graph *graph, u32 index) {
    vorn_pass_group *group = vorn__group_at(graph, index);
    add(out, "group %u:", index);
    for (u32 p = 0; p < vorn__vector_count(group->passes); ++p) add(out, " %s", group->passes[p]->name);
    add(out, "\n    queue %u family %u stage 0x%x flags 0x%x position 0x%x\n", group->assigned_queue_type_bit,
        group->assigned_family, group->assigned_stage_mask, group->flags, group->execution_position);
    dump_usages(out, "in ", group->inputs);
    dump_usages(out, "out", group->outputs);
    for (u32 i = 0; i < vorn__vector_count(group->creates); ++i) add(out, "    create %s\n", name_of(group->creates[i]));
    for (u32 i = 0; i < vorn__vector_count(group->frees); ++i) add(out, "    free %s\n", name_of(group->frees[i]));
    if (vorn_vk_barrier_set *set = group->rendering.barriers) {
        dump_image_barriers(out, "before", set->acquire_images, set->acquire_image_nodes);
        dump_buffer_barriers(out, "before", set->acquire_buffers, set->acquire_buffer_nodes);
        dump_image_barriers(out, "after ", set->release_images, set->release_image_nodes);
        dump_buffer_barriers(out, "after ", set->release_buffers, set->release_buffer_nodes);
    }
    const vorn_rendering_info &r = group->rendering;
    if (!r.attachment_flag) return;
    add(out, "    rendering: %u colour, depth %u, samples %u, view mask 0x%x\n",
        vorn__vector_count(r.color_attachments), r.depth.present ? r.depth.format : 0, r.samples, r.view_mask);
}

void dump_batch(std::string &out, const vorn_queue_batch &batch, u32 slot) {
    if (!batch.tag) return;
    add(out, "  slot %u family %u stage 0x%x cross 0x%x first %u groups", slot, batch.queue_family, batch.stage_mask,
        batch.cross_queue_wait_stages, batch.first_on_queue);
    for (u32 i = 0; i < vorn__vector_count(batch.groups); ++i) add(out, " %u", batch.groups[i]);
    for (u32 i = 0; i < vorn__vector_count(batch.waits); ++i)
        add(out, " wait %u@0x%x", batch.waits[i].kind, batch.wait_stage_masks[i]);
    for (u32 i = 0; i < vorn__vector_count(batch.signals); ++i)
        add(out, " signal %u@0x%x", batch.signals[i].kind, batch.signal_stage_masks[i]);
    add(out, "\n");
}

}  // namespace

std::string dump_frame_graph(vorn_frame_graph *graph) {
    std::string out;
    if (!graph) return "no graph\n";
    add(out, "graph %s: flags 0x%x status 0x%x culled %u unused %u\n", graph->name ? graph->name : "?", graph->flags,
        graph->status, graph->culled_pass_count, graph->unused_transient_count);
    for (u32 i = 0; i < vorn__vector_count(graph->levels); ++i) {
        const vorn_execution_level &level = graph->levels[i];
        add(out, "level %u mask %u:", level.number, level.queue_mask);
        for (u32 g = 0; g < vorn__vector_count(level.groups); ++g) add(out, " %u", level.groups[g]);
        add(out, "\n");
    }
    for (u32 w = 0; w < vorn__vector_count(graph->waves); ++w) {
        add(out, "wave %u mask %u\n", w, graph->waves[w].queue_mask);
        for (u32 slot = 0; slot < VORN_QUEUE_SLOTS; ++slot) dump_batch(out, graph->waves[w].batches[slot], slot);
    }
    for (u32 g = 0; g < vorn__graph_map_count(&graph->pass_groups); ++g) dump_group(out, graph, g);
    for (u32 t = 0; t < vorn__vector_count(graph->transients); ++t) {
        const vorn_transient_placement &p = graph->transients[t];
        add(out, "transient %s: category %d uses %u..%u waves %u..%u\n", name_of(p.node), p.category, p.first_index,
            p.last_index, p.first_wave, p.last_wave);
    }
    return out;
}

}  // namespace vorn_test
