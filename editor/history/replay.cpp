// Replaying the recorded changes of a root effect's history onto its items,
// entry after entry. Change texts are read line by line in place, and one
// split buffer serves every line of the replay.
#include <cstring>

#include "editor/history/history.h"
#include "editor/history/recording.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using DescriptorPtr = fyr_effect_descriptor *;

// What one replay carries from entry to entry.
struct Replay {
    fyr_vector pieces;            // fyr_str256: the pieces of the line being applied
    fyr_graph_line_cache cache;   // the graph the last node line named
    fyr_vector effects;           // effects whose emitters' lifetimes are recomputed at the end
};

// Calls `visit` on every non-empty line of a change text, read in place
// from a copy of the stream's record (the entry's own read position stays).
template <class Visit> void ForEachLine(const fyr_stream *text, Visit &&visit) {
    fyr_stream view = *text;
    view.read_position = 0;
    for (fyr_stream_line line = fyr__stream_read_line(&view); line.start; line = fyr__stream_read_line(&view))
        if (line.length > 0) visit(line);
}

bool HasEquals(const fyr_stream_line &line) { return memchr(line.start, '=', line.length) != nullptr; }

// Splits a line into the replay's buffer; returns the piece count.
u32 Split(Replay *replay, const fyr_stream_line &line, char delimiter) {
    replay->pieces.count = 0;
    fyr__split_string(line.start, line.length, &replay->pieces, delimiter);
    return replay->pieces.count;
}

const fyr_str256 *Pieces(const Replay *replay) { return fyr__vector_data<fyr_str256>(&replay->pieces); }

// Removes every node of the graph.
void EmptyGraph(fyr_graph *graph) {
    if (graph) fyr__clear_graph_nodes(graph);
}

// Empties every graph that a node line of the text names (lines without
// '='; the name is the line's first comma-separated piece).
void EmptyNamedGraphs(fyr_effect_descriptor *item, const fyr_stream *text) {
    char name[256] = {};
    char last[256] = {};
    ForEachLine(text, [&](const fyr_stream_line &line) {
        if (HasEquals(line)) return;
        const char *comma = (const char *)memchr(line.start, ',', line.length);
        const u32 length = (u32)(comma ? comma - line.start : line.length);
        if (length == 0 || length >= sizeof(name)) return;
        memcpy(name, line.start, length);
        name[length] = 0;
        // Lines of one graph come in a run: look the graph up once.
        if (strcmp(name, last) == 0) return;
        memcpy(last, name, length + 1);
        EmptyGraph(fyr__find_item_graph(item, name, false));
    });
}

// What the lines of a change text are applied as.
enum LineUse : u32 {
    kValueLines = 1,  // "key=value" lines assigned as properties
    kNodeLines = 2,   // the other lines (all lines, without kValueLines) add graph nodes
};

void ApplyLines(Replay *replay, fyr_effect_descriptor *item, const fyr_stream *text, u32 use) {
    ForEachLine(text, [&](const fyr_stream_line &line) {
        if ((use & kValueLines) && HasEquals(line)) {
            const u32 count = Split(replay, line, '=');
            fyr__assign_property_line(item, Pieces(replay), count);
        } else if (use & kNodeLines) {
            const u32 count = Split(replay, line, ',');
            fyr__read_graph_node_line(item, Pieces(replay), count, false, &replay->cache);
        }
    });
}

// Applies every "graph,key=value" line as a graph setting.
void AssignGraphSettingLines(Replay *replay, fyr_effect_descriptor *item, const fyr_stream *text) {
    ForEachLine(text, [&](const fyr_stream_line &line) {
        const u32 count = Split(replay, line, ',');
        fyr__assign_graph_property(item, Pieces(replay), count);
    });
}

// Empties the graph an entry names: the transform graph at its index for
// transform types, the red, green and blue graphs for a colour gradient,
// else the attribute graph at its index.
void EmptyEntryGraph(fyr_effect_descriptor *item, const HistoryEntry *entry) {
    const i32 count = entry->graph_type == (i32)FYR_GRAPH_OVERTIME_RED ? 3 : 1;
    for (i32 i = 0; i < count; ++i) EmptyGraph(ItemGraphAt(item, entry->graph_type, entry->graph_index + i));
}

// Copies recorded path nodes into the item's path (none: an empty path) and
// rebuilds its points.
void ReplacePathNodes(fyr_effect_descriptor *item, const fyr_vector *nodes) {
    fyr_emitter_path *path = fyr__get_emitter_path(item);
    if (!path) return;
    if (nodes->count == 0)
        path->nodes.count = 0;
    else
        fyr__vector_copy<fyr_path_node>(&path->nodes, nodes);
    fyr__rebuild_path_nodes(path);
}

void RememberEffect(Replay *replay, fyr_effect_descriptor *effect) {
    if (!ListHasDescriptor(&replay->effects, effect)) fyr__push_descriptor(&replay->effects, effect);
}

// Lifetime and colour follow-up shared by value, graph and collected entries.
void FinishItemChange(Editor *editor, Replay *replay, fyr_effect_descriptor *item, const HistoryEntry *entry,
                      bool lifetime_changed) {
    if (entry->image_changed) RelinkImage(item);
    if (fyr__is_emitter(item) && lifetime_changed) fyr__update_emitter_max_life(item);
    if (item->type == FYR_DESCRIPTOR_EFFECT) RememberEffect(replay, item);
    if (entry->colours_changed) editor->ResetHueBase(item);
}

void ReplayCollectedChange(Editor *editor, Replay *replay, fyr_effect_descriptor *item, const HistoryEntry *entry) {
    EmptyNamedGraphs(item, &entry->change_text);
    ApplyLines(replay, item, &entry->change_text, kValueLines | kNodeLines);
    if (entry->path_nodes.count > 0) ReplacePathNodes(item, &entry->path_nodes);
    FinishItemChange(editor, replay, item, entry, true);
}

void ReplayEntry(Editor *editor, Replay *replay, const HistoryEntry *entry) {
    fyr_effect_descriptor *item = entry->item;
    if (!IsLiveItem(item) || !fyr__is_library(item->library)) return;
    // A graph pointer found for an earlier entry is not trusted across entries.
    memset(&replay->cache, 0, sizeof(replay->cache));
    switch (entry->kind) {
    case kHistoryHue:
        editor->ApplyHueShift(item, entry->hue, entry->hue_factor);
        if (EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item))) {
            record->hue = entry->hue;
            record->hue_factor = entry->hue_factor;
        }
        return;
    case kHistoryMove:
        if (IsLiveItem(item->parent) && entry->item_order.count > 0)
            editor->ReorderChildren(item->parent, fyr__vector_data<DescriptorPtr>(&entry->item_order),
                                    entry->item_order.count);
        return;
    case kHistoryCollected:
        ReplayCollectedChange(editor, replay, item, entry);
        return;
    case kHistoryPath:
        ReplacePathNodes(item, &entry->path_nodes);
        return;
    case kHistoryValues:
    case kHistoryGraphs:
    case kHistoryGraphSetting:
        break;
    default:
        return;
    }
    if (IsEmptyChangeText(&entry->change_text)) return;
    if (entry->kind == kHistoryGraphs) {
        if (entry->graph_index != -1)
            EmptyEntryGraph(item, entry);
        else
            EmptyNamedGraphs(item, &entry->change_text);
        ApplyLines(replay, item, &entry->change_text, kNodeLines);
    } else if (entry->kind == kHistoryGraphSetting) {
        AssignGraphSettingLines(replay, item, &entry->change_text);
    } else {
        ApplyLines(replay, item, &entry->change_text, kValueLines);
    }
    const bool lifetime =
        entry->graph_type == (i32)FYR_GRAPH_BASE_LIFE || entry->graph_type == (i32)FYR_GRAPH_VARIATION_LIFE;
    FinishItemChange(editor, replay, item, entry, lifetime);
}

// The largest particle life of every visible emitter child of the effects
// whose own entries were replayed.
void UpdateEffectLifetimes(Replay *replay) {
    for (u32 e = 0; e < replay->effects.count; ++e) {
        fyr_effect_descriptor *effect = fyr__descriptor_at(&replay->effects, e);
        if (!IsLiveItem(effect)) continue;
        for (u32 i = 0; i < effect->children.count; ++i) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
            if (fyr__is_emitter(child) && !fyr__is_hidden(child)) fyr__update_emitter_max_life(child);
        }
    }
}

}  // namespace

void RelinkImage(fyr_effect_descriptor *item) {
    fyr_emitter_properties *properties = fyr__get_emitter_properties(item);
    if (!properties) return;
    if (fyr_image_record *image = fyr__get_library_image(item->library, properties->image_hash)) item->image = image;
}

void Editor::ReplayHistoryEntries(const HistoryEntry *target, EffectEditorRecord *record) {
    if (!target || !record || record->history.count == 0) return;
    const HistoryEntry *entries = fyr__vector_data<HistoryEntry>(&record->history);
    // The target's place in the history; its stored index when it is not one
    // of the record's own entries, never past the last entry.
    u32 last = target->entry_index;
    if (target >= entries && target < entries + record->history.count) last = (u32)(target - entries);
    if (last >= record->history.count) last = record->history.count - 1;
    Replay replay = {};
    for (u32 i = 1; i <= last; ++i) ReplayEntry(this, &replay, entries + i);
    UpdateEffectLifetimes(&replay);
    fyr__vector_free(&replay.pieces);
    fyr__vector_free(&replay.effects);
}

}  // namespace fyr_editor
