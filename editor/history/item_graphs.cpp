// Finding an item's graphs: its graph sets, the index of a graph type in
// them (the editor's graph index tables, by item kind), and the graph at an
// index.
#include "editor/history/history.h"

namespace fyr_editor {

fyr_graph_set *ItemGraphSet(fyr_effect_descriptor *item, bool transform) {
    if (!item || !item->library) return nullptr;
    const u32 index = transform ? item->transform_graph_set_index : item->graph_set_index;
    if (index >= item->library->graph_sets.count) return nullptr;
    return fyr__get_graph_set(item->library, index);
}

i32 ItemGraphIndex(Editor *editor, const fyr_effect_descriptor *item, i32 graph_type) {
    if (!item || item->type >= kGraphIndexTableCount || graph_type < 0) return -1;
    const fyr_vector *table = &editor->graph_index_tables[item->type];
    if ((u32)graph_type >= table->count) return -1;
    return fyr__vector_data<i32>(table)[graph_type];
}

fyr_graph *ItemGraphAt(fyr_effect_descriptor *item, i32 graph_type, i32 index) {
    if (index < 0) return nullptr;
    fyr_graph_set *set = ItemGraphSet(item, graph_type >= 0 && fyr__is_transform_graph_type((u32)graph_type));
    if (!set || (u32)index >= fyr__get_set_graph_count(set)) return nullptr;
    return fyr__get_set_graph(set, (u32)index);
}

}  // namespace fyr_editor
