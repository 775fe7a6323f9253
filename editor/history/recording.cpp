// Recording of edits: every operation here builds a history entry describing
// a change the caller has already made to a library item and appends it with
// Editor::AddHistoryEntry, which drops it when the effect's state did not
// change. Entries go to the current effect's history unless a root effect is
// given.
#include "editor/history/recording.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "editor/history/descriptions.h"
#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Values formatted by the callers are cut to this many characters.
constexpr u32 kFormattedValueSize = 256;

const char *TextOf(const fyr_str256 *text) { return text ? text->data : nullptr; }
const char *TextOf(const fyr_str32 *text) { return text ? text->data : nullptr; }

// Key of the uniform-size flag that a toggle on a width graph stands for.
const char *UniformSizeKey(i32 graph_type) {
    switch (graph_type) {
        case FYR_GRAPH_GLOBAL_WIDTH: return "global_uniform_size";
        case FYR_GRAPH_BASE_WIDTH: return "base_uniform_size";
        case FYR_GRAPH_OVERTIME_WIDTH: return "lifetime_uniform_size";
        default: return nullptr;
    }
}

constexpr i32 kUniformSizeToggle = 104;

// Appends the named node lines of the red, green and blue colour graphs that
// start at `index`; false (nothing appended) when the item lacks one of them.
// An entry about the red graph stands for the whole colour gradient: its
// replay empties all three graphs, so all three must be in its text.
bool AppendColourGraphLines(fyr_stream *text, fyr_effect_descriptor *item, i32 index) {
    fyr_graph *colours[3];
    for (i32 c = 0; c < 3; ++c) {
        colours[c] = ItemGraphAt(item, FYR_GRAPH_OVERTIME_RED, index + c);
        if (!colours[c]) return false;
    }
    for (const fyr_graph *graph : colours) fyr__write_graph_nodes_text(text, graph, true);
    return true;
}

}  // namespace

void MarkInsightsStale(Editor *editor, fyr_effect_descriptor *item) {
    if (!item) return;
    if (EffectEditorRecord *record = editor->GetEffectRecord(item->user_data)) record->insights_stale = 1;
}

fyr_str256 AppendValueLine(fyr_stream *text, fyr_effect_descriptor *item, const char *key) {
    const fyr_str256 value = fyr__property_value_to_text(item, key);
    fyr__stream_appendf(text, "%s=%s", key, value.data);
    return value;
}

bool IsEmptyChangeText(const fyr_stream *text) { return !text->data || text->size <= 1 || text->data[0] == 0; }

// --- One property --------------------------------------------------------

HistoryEntry *Editor::RecordPropertyChange(fyr_effect_descriptor *item, const fyr_str256 *key,
                                           const fyr_str256 *label, const fyr_str32 *value_label) {
    if (!HasCurrentEffect()) return nullptr;
    return RecordPropertyChangeInEffect(current_effect, item, key, label, value_label);
}

HistoryEntry *Editor::RecordPropertyChangeInEffect(fyr_effect_descriptor *root, fyr_effect_descriptor *item,
                                                   const fyr_str256 *key, const fyr_str256 *label,
                                                   const fyr_str32 *value_label) {
    if (!root || !item || !key) return nullptr;
    HistoryEntry entry = NewHistoryEntry(item, kHistoryValues);
    const fyr_str256 value = AppendValueLine(&entry.change_text, item, key->data);
    DescribePropertyChange(&entry.description, item, key->data, TextOf(label), TextOf(value_label), value.data);
    MarkInsightsStale(this, item);
    return AddHistoryEntry(root, &entry, false);
}

// --- Several values or graphs in one entry ---------------------------------

HistoryEntry *Editor::BeginValueHistoryEntry(HistoryEntry *entry, fyr_effect_descriptor *item) {
    *entry = NewHistoryEntry(item, kHistoryValues);
    entry->graph_type = 0;
    return entry;
}

void Editor::AddValueToHistoryEntry(fyr_effect_descriptor *item, HistoryEntry *entry, const fyr_str256 *key) {
    if (!item || !key) return;
    AppendValueLine(&entry->change_text, item, key->data);
}

HistoryEntry *Editor::CommitValueHistoryEntry(fyr_effect_descriptor *item, HistoryEntry *entry, const char *label,
                                              const char *format, ...) {
    if (!HasCurrentEffect()) {
        FreeHistoryEntryBuffers(entry);
        return nullptr;
    }
    char value[kFormattedValueSize + 1];
    va_list list;
    va_start(list, format);
    vsnprintf(value, sizeof(value), format, list);
    va_end(list);
    fyr__str_init(&entry->description, "");
    AppendItemPrefix(&entry->description, item);
    fyr__str_appendf(&entry->description, "%s changed to %s.", label ? label : "", value);
    EndDescription(&entry->description, "###");
    MarkInsightsStale(this, item);
    return AddHistoryEntry(current_effect, entry, false);
}

HistoryEntry *Editor::BeginGraphHistoryEntry(HistoryEntry *entry, fyr_effect_descriptor *item) {
    *entry = NewHistoryEntry(item, kHistoryGraphs);
    entry->graph_type = 0;
    return entry;
}

void Editor::AddGraphToHistoryEntry(HistoryEntry *entry, fyr_graph *graph) {
    if (graph) fyr__write_graph_nodes_text(&entry->change_text, graph, true);
}

void Editor::CommitHistoryEntryText(HistoryEntry *entry, const char *text) {
    if (!HasCurrentEffect()) {
        FreeHistoryEntryBuffers(entry);
        return;
    }
    fyr__str_init(&entry->description, "");
    AppendItemPrefix(&entry->description, entry->item);
    fyr__str_appendf(&entry->description, "%s", text ? text : "");
    EndDescription(&entry->description, "##");
    MarkInsightsStale(this, entry->item);
    AddHistoryEntry(current_effect, entry, false);
}

// --- Graphs ------------------------------------------------------------------

void Editor::RecordPendingChange(fyr_effect_descriptor *item, const PendingChange *change) {
    if (!item || !change || !HasCurrentEffect()) return;
    if (change->change_code == kUniformSizeToggle) {
        if (const char *key = UniformSizeKey(change->graph_type)) {
            fyr_str256 key_text, label;
            fyr__str_init(&key_text, key);
            fyr__str_init(&label, "uniform size");
            fyr_str32 no_value_label;
            fyr__str_init(&no_value_label, "");
            RecordPropertyChange(item, &key_text, &label, &no_value_label);
            return;
        }
    }
    const i32 index = ItemGraphIndex(this, item, change->graph_type);
    fyr_graph *graph = ItemGraphAt(item, change->graph_type, index);
    if (!graph) return;
    HistoryEntry entry = NewHistoryEntry(item, kHistoryGraphs);
    entry.graph_type = change->graph_type;
    entry.graph_index = index;
    if (change->graph_type == FYR_GRAPH_OVERTIME_RED) {
        if (!AppendColourGraphLines(&entry.change_text, item, index)) {
            FreeHistoryEntryBuffers(&entry);
            return;
        }
    } else {
        fyr__graph_nodes_to_text(&entry.change_text, item, graph, true);
    }
    DescribeGraphNodeChange(item, change, &entry.description);
    MarkInsightsStale(this, item);
    AddHistoryEntry(current_effect, &entry, false);
}

void Editor::RecordGraphSettingChange(fyr_effect_descriptor *item, fyr_graph *graph, const fyr_str256 *key,
                                      const fyr_str256 *label, const fyr_str32 *value_label) {
    if (!item || !graph || !key || !HasCurrentEffect()) return;
    HistoryEntry entry = NewHistoryEntry(item, kHistoryGraphSetting);
    entry.graph_type = (i32)graph->graph_type;
    entry.graph_index = ItemGraphIndex(this, item, entry.graph_type);
    const fyr_str64 name = fyr__get_graph_name(graph->graph_type);
    const fyr_str256 value = fyr__graph_attribute_to_text(graph, key->data);
    fyr__stream_appendf(&entry.change_text, "%s,%s=%s", name.data, key->data, value.data);
    DescribeGraphSettingChange(&entry.description, item, name.data, key->data, TextOf(label), TextOf(value_label),
                               value.data);
    MarkInsightsStale(this, item);
    AddHistoryEntry(current_effect, &entry, false);
}

void Editor::RecordColorGradientChange(fyr_effect_descriptor *item, const char *text, bool colours_changed) {
    if (!item || !HasCurrentEffect()) return;
    const i32 index = ItemGraphIndex(this, item, FYR_GRAPH_OVERTIME_RED);
    HistoryEntry entry = NewHistoryEntry(item, kHistoryGraphs);
    entry.graph_type = FYR_GRAPH_OVERTIME_RED;
    entry.graph_index = index;
    if (!AppendColourGraphLines(&entry.change_text, item, index)) {
        FreeHistoryEntryBuffers(&entry);
        return;
    }
    fyr__str_setf(&entry.description, "%s", text ? text : "");
    EndDescription(&entry.description, "###");
    entry.colours_changed = colours_changed ? 1 : 0;
    MarkInsightsStale(this, item);
    AddHistoryEntry(current_effect, &entry, false);
}

// --- Paths and moves -----------------------------------------------------------
//
// Both append an entry without the data and then store the data in the entry
// the history returns. When nothing was appended that is an older entry: its
// vector is freed before it is overwritten, and only an entry of the same kind
// about the same item is overwritten at all (an unchanged state means it
// already holds the same nodes or order, while another entry's data must not
// be replaced by this item's).

HistoryEntry *Editor::RecordPathChange(fyr_effect_descriptor *item, fyr_emitter_path *path) {
    if (!item || !path || !HasCurrentEffect()) return nullptr;
    HistoryEntry entry = NewHistoryEntry(item, kHistoryPath);
    fyr__str_init(&entry.description, "");
    if (fyr__is_emitter(item)) AppendItemPrefix(&entry.description, item);
    fyr__str_appendf(&entry.description, "Recorded all path changes.");
    EndDescription(&entry.description, "##");
    HistoryEntry *stored = AddHistoryEntry(current_effect, &entry, false);
    if (stored && stored->kind == kHistoryPath && stored->item == item) {
        fyr__vector_free(&stored->path_nodes);
        fyr__vector_copy<fyr_path_node>(&stored->path_nodes, &path->nodes);
    }
    return stored;
}

HistoryEntry *Editor::RecordItemMoved(fyr_effect_descriptor *item) {
    if (!item || !HasCurrentEffect()) return nullptr;
    HistoryEntry entry = NewHistoryEntry(item, kHistoryMove);
    fyr__str_setf(&entry.description, "%s: was moved.", item->name.data);
    EndDescription(&entry.description, "###");
    MarkInsightsStale(this, item);
    HistoryEntry *stored = AddHistoryEntry(current_effect, &entry, false);
    if (stored && stored->kind == kHistoryMove && stored->item == item && item->parent) {
        fyr__vector_free(&stored->item_order);
        fyr__vector_copy<fyr_effect_descriptor *>(&stored->item_order, &item->parent->children);
    }
    return stored;
}

}  // namespace fyr_editor
