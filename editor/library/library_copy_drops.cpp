// Drops on library rows that copy data onto an existing item at once: a
// graph from the graph editor onto an effect or emitter, a colour gradient
// onto an emitter (a group of properties is copied by the properties' own
// copy, CopyPropertyPayload). One entry in the item's history and a
// notification.
#include <imgui.h>

#include "editor/commands/library_edits.h"
#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/history/hue_shift.h"
#include "editor/library/library_window.h"
#include "editor/preview/preview_state.h"
#include "editor/properties/properties_window_state.h"
#include "editor/properties/property_registry.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr u32 kCopyNoticeIcon = 0xF388;

void MarkModifiedOnce(Editor *editor) {
    if (editor->library && !editor->library->modified) editor->MarkLibraryModified();
}

void RebuildRamp(Editor *editor, fyr_effect_descriptor *emitter) {
    if (emitter->library) fyr__update_color_ramp(emitter->library, emitter->graph_set_index);
    editor->UploadColorRamps();
}

// The active slot of a dragged graph selection: its graph type, or -1.
i32 DraggedGraphType(const GraphEditorSelection *payload) {
    if (!payload || payload->current_slot >= kGraphSlotCount) return -1;
    const i32 type = payload->slots[payload->current_slot].graph_type;
    return type >= 0 && type < (i32)kNoGraphType ? type : -1;
}

// The graph the payload's active slot names in the open library; null when
// its indices name none (the library changed since the drag began).
fyr_graph *DraggedGraph(Editor *editor, const GraphEditorSelection *payload) {
    if (!editor->library || DraggedGraphType(payload) < 0) return nullptr;
    const fyr_graph_id id = payload->slots[payload->current_slot].graph_id;
    if (id.graph_set_index >= editor->library->graph_sets.count) return nullptr;
    if (id.graph_index >= fyr__get_set_graph_count(fyr__get_graph_set(editor->library, id.graph_set_index)))
        return nullptr;
    return fyr__get_graph_by_id(editor->library, id);
}

// The current emitter a graph for `row` must come from: the particle
// emitter when live, else the ribbon; null when that is `row` itself or of
// another kind.
fyr_effect_descriptor *GraphSourceEmitter(Editor *editor, fyr_effect_descriptor *row) {
    fyr_effect_descriptor *source = IsLiveItem(editor->current_emitter) ? editor->current_emitter
                                  : IsLiveItem(editor->current_ribbon)  ? editor->current_ribbon
                                                                        : nullptr;
    return source && source != row && source->type == row->type ? source : nullptr;
}

}  // namespace

bool AcceptsGraphPayload(Editor *editor, fyr_effect_descriptor *row, const GraphEditorSelection *payload) {
    const i32 type = DraggedGraphType(payload);
    if (type < 0 || !IsLiveItem(row)) return false;
    if (row->type == FYR_DESCRIPTOR_EFFECT) {
        const bool effect_graph = fyr__is_global_graph_type((u32)type) || fyr__is_transform_graph_type((u32)type);
        return effect_graph && IsLiveItem(editor->current_effect) && editor->current_effect != row;
    }
    if (!fyr__is_emitter(row) || !GraphSourceEmitter(editor, row)) return false;
    return !fyr__is_global_graph_type((u32)type) && payload->item != row;
}

void CopyDraggedGraph(Editor *editor, fyr_effect_descriptor *target, const GraphEditorSelection *payload) {
    const i32 type = DraggedGraphType(payload);
    fyr_graph *source = DraggedGraph(editor, payload);
    fyr_graph *destination = ItemGraphAt(target, type, ItemGraphIndex(editor, target, type));
    if (!source || !destination || source == destination) return;
    const char *title = payload->title ? payload->title : "";
    const char *owner = IsLiveItem(payload->item) ? payload->item->name.data : "dragged graph";
    editor->BeginCollectedChange(target);
    fyr__copy_graph(source, destination, true);
    editor->CollectGraphChange(target, destination);
    editor->FinishCollectedChange(target, "%s graph copied from %s", title, owner);
    if (target->type == FYR_DESCRIPTOR_EFFECT) {
        editor->PushNotification(IconText(kCopyNoticeIcon), "Properties Copied", "%s was copied to %s", title,
                                 target->name.data);
    } else {
        MarkLookupDataDirty(editor);
        if (type == FYR_GRAPH_OVERTIME_BLENDFACTOR) RebuildRamp(editor, target);
        editor->PushNotification(IconText(kCopyNoticeIcon), "Graph Copied", "%s graph was copied to %s", title,
                                 target->name.data);
    }
    MarkModifiedOnce(editor);
}

void Editor::CopyGradientOnto(fyr_effect_descriptor *emitter, u64 source_hash) {
    fyr_effect_descriptor *source = library ? fyr__get_library_effect_by_hash(library, source_hash) : nullptr;
    fyr_graph *from[3], *to[3];
    if (!IsLiveItem(source) || !EmitterColorGraphs(ItemGraphSet(source, false), from) ||
        !EmitterColorGraphs(ItemGraphSet(emitter, false), to))
        return;
    BeginCollectedChange(emitter);
    for (u32 c = 0; c < 3; ++c) {
        fyr__copy_graph(from[c], to[c], true);
        CollectGraphChange(emitter, to[c]);
    }
    FinishCollectedChange(emitter, "color gradient copied from %s", source->name.data);
    ResetHueBase(emitter);
    RebuildRamp(this, emitter);
    PushNotification(IconText(kCopyNoticeIcon), "Colors Copied", " Color gradient was copied to %s", emitter->name.data);
    MarkModifiedOnce(this);
}

}  // namespace fyr_editor
