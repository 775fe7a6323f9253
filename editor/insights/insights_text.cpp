// Appending report text and the shared graph tests.
#include "editor/insights/insights_text.h"

#include <cstdarg>

namespace fyr_editor {

void InsightsLine(fyr_stream *out, const char *format, ...) {
    va_list list;
    va_start(list, format);
    fyr__stream_appendv(out, format, list);
    va_end(list);
    // A line of no characters still ends with its line break.
    fyr__stream_appendf(out, "%s", "");
}

void InsightsText(fyr_stream *out, const char *format, ...) {
    va_list list;
    va_start(list, format);
    fyr__stream_appendv(out, format, list);
    va_end(list);
}

// The terminator at data[0] lets code that reads the data as a C string see empty text instead of
// the old one. A stream without storage has nothing to terminate.
void ClearInsightsText(fyr_stream *out) {
    out->size = 0;
    out->read_position = 0;
    if (out->data && out->capacity) out->data[0] = 0;
}

// The size counts the terminating zero, so "a" has size 2 and a size of 1 is empty text.
bool HasInsightsText(const fyr_stream *out) { return out->data && out->size > 1 && out->data[0] != 0; }

void WriteInsightsRules(fyr_stream *out, std::initializer_list<InsightsRule> rules) {
    for (const InsightsRule &rule : rules)
        if (rule.applies) InsightsLine(out, "%s", rule.line);
}

bool WriteInsightsSection(fyr_stream *out, const char *heading, const fyr_stream *section) {
    // Leaving before the heading is written keeps a heading from standing over nothing.
    if (!HasInsightsText(section)) return false;
    InsightsLine(out, "%s", heading);
    InsightsText(out, "%s", section->data);
    return true;
}

const fyr_graph *ItemGraphOfType(const fyr_effect_descriptor *item, u32 type) {
    if (!item || !item->library || type >= FYR_GRAPH_TYPE_COUNT) return nullptr;
    const bool transform = fyr__is_transform_graph_type(type) != 0;
    const u32 set_index = transform ? item->transform_graph_set_index : item->graph_set_index;
    if (set_index >= item->library->graph_sets.count) return nullptr;
    fyr_graph_set *set = fyr__get_graph_set(item->library, set_index);
    // A type's position depends on the kind of set, so the type itself cannot serve as the index;
    // an index past the set's graphs means it has none of this type.
    const u32 index = fyr__get_graph_set_index_of_type((u32)set->set_kind, type);
    if (index >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, index);
}

u32 GraphNodeCount(const fyr_graph *graph) { return graph ? fyr__get_graph_node_count(graph) : 0; }

f32 GraphNodeValue(const fyr_graph *graph, u32 index) {
    // A null graph counts 0 nodes, so no index passes the test and the graph is not dereferenced.
    return index < GraphNodeCount(graph) ? fyr__get_graph_node(graph, index)->value : 0.0f;
}

f32 GraphFirstValue(const fyr_graph *graph) { return GraphNodeValue(graph, 0); }

f32 GraphLastValue(const fyr_graph *graph) {
    const u32 count = GraphNodeCount(graph);
    return count ? GraphNodeValue(graph, count - 1) : 0.0f;
}

f32 GraphLastFrame(const fyr_graph *graph) {
    const u32 count = GraphNodeCount(graph);
    // The node is read directly here, so without the test a count of 0 would wrap around to a huge
    // index.
    return count ? fyr__get_graph_node(graph, count - 1)->frame : 0.0f;
}

u32 GraphNonZeroNodes(const fyr_graph *graph) {
    u32 count = 0;
    for (u32 i = 0; i < GraphNodeCount(graph); ++i)
        if (fyr__get_graph_node(graph, i)->value != 0.0f) ++count;
    return count;
}

bool GraphOscillates(const fyr_graph *graph) { return graph && (graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR); }

bool GraphVaries(const fyr_graph *graph) {
    if (!graph) return false;
    // This comes before the node count test because an oscillator can move a graph that has a
    // single node.
    if (GraphOscillates(graph) && graph->oscillator_frequency != 0.0f && graph->oscillator_amplitude != 0.0f)
        return true;
    const u32 count = GraphNodeCount(graph);
    if (count < 2) return false;
    const bool bezier = (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING) != 0;
    for (u32 i = 1; i < count; ++i) {
        const fyr_graph_node *previous = fyr__get_graph_node(graph, i - 1);
        const fyr_graph_node *node = fyr__get_graph_node(graph, i);
        if (node->value != previous->value) return true;
        // Two nodes at height 2 still vary if the handle between them sits at 3.
        if (bezier && (previous->right_y != previous->value || node->left_y != node->value)) return true;
    }
    return false;
}

bool GraphIsUsed(const fyr_graph *graph) {
    const u32 count = GraphNodeCount(graph);
    // A lone node of 0 or -1 is unused, while two nodes of 0 are used although GraphVaries is
    // false for them.
    return count > 0 && (GraphFirstValue(graph) > 0.0f || count > 1);
}

}  // namespace fyr_editor
