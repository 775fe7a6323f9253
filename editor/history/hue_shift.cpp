// Hue shift of colour graphs: the per-emitter computation, the recursive
// shift and base reset over an item's subtree, and the history entry of an
// effect-wide shift.
#include "editor/history/hue_shift.h"

#include <algorithm>
#include <cstring>

#include "editor/history/descriptions.h"
#include "editor/history/history.h"
#include "editor/history/recording.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

bool EmitterColorGraphs(fyr_graph_set *set, fyr_graph *graphs[3]) {
    if (!set) return false;
    const u32 first = set->set_kind == FYR_GRAPH_SET_PARTICLE_EMITTER ? 33u : 13u;
    if (fyr__get_set_graph_count(set) < first + 3) return false;
    for (u32 c = 0; c < 3; ++c) graphs[c] = fyr__get_set_graph(set, first + c);
    return true;
}

void ApplyHueShiftToEmitter(EffectEditorRecord *record, fyr_graph_set *set, f32 hue, f32 factor) {
    fyr_graph *colours[3];
    if (!record || !EmitterColorGraphs(set, colours)) return;
    const fyr_graph *base = record->hue_base_graphs;
    // Nodes added to one graph since the base was taken have no partner in
    // the others: shift only what all six hold.
    u32 count = fyr__get_graph_node_count(&base[0]);
    for (u32 c = 0; c < 3; ++c) {
        count = std::min(count, fyr__get_graph_node_count(&base[c]));
        count = std::min(count, fyr__get_graph_node_count(colours[c]));
    }
    for (u32 i = 0; i < count; ++i) {
        const f32 r = std::min(factor * fyr__get_graph_node(&base[0], i)->value, 1.0f);
        const f32 g = std::min(factor * fyr__get_graph_node(&base[1], i)->value, 1.0f);
        const f32 b = std::min(factor * fyr__get_graph_node(&base[2], i)->value, 1.0f);
        const fyr_vec3 hsv = fyr__rgb_to_hsv(r, g, b);
        f32 h = hue + hsv.x;
        if (h > 360.0f) h -= 360.0f;
        const fyr_vec3 rgb = fyr__hsv_to_rgb(h, hsv.y, hsv.z);
        fyr__get_graph_node(colours[0], i)->value = rgb.x;
        fyr__get_graph_node(colours[1], i)->value = rgb.y;
        fyr__get_graph_node(colours[2], i)->value = rgb.z;
    }
    // Automatic curve handles follow the new values, as a load of the saved
    // nodes computes them.
    for (fyr_graph *graph : colours) fyr__reindex_graph_nodes(graph);
}

namespace {

// Shifts every emitter of the subtree that is not excluded, leaving out
// hidden (deleted) items and everything below them. An emitter that a
// restore holds hidden because it was added after the shift then keeps the
// colours it was added with, just as it had none of the shift when it was
// live, and a shift is replayed onto exactly the emitters it was made on.
void ShiftShownEmitters(Editor *editor, fyr_effect_descriptor *item, f32 hue, f32 factor) {
    if (fyr__is_emitter(item) && !(item->option_flags & FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE)) {
        EffectEditorRecord *record = editor->GetEffectRecord(item->user_data);
        fyr_graph_set *set = ItemGraphSet(item, false);
        if (record && set) {
            record->hue = hue;
            ApplyHueShiftToEmitter(record, set, hue, factor);
            // A new ramp row would need the preview effect restarted; that
            // belongs to the preview's state handling.
            fyr__update_color_ramp(item->library, item->graph_set_index);
        }
    }
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        if (!fyr__is_hidden(child)) ShiftShownEmitters(editor, child, hue, factor);
    }
}

}  // namespace

void Editor::ApplyHueShift(fyr_effect_descriptor *item, f32 hue, f32 factor) {
    if (IsLiveItem(item)) ShiftShownEmitters(this, item, hue, factor);
}

void Editor::ResetHueBase(fyr_effect_descriptor *item) {
    ForEachInSubtree(item, [this](fyr_effect_descriptor *d) {
        EffectEditorRecord *record = fyr__is_emitter(d) ? GetEffectRecord(d->user_data) : nullptr;
        fyr_graph *colours[3];
        if (!record || !EmitterColorGraphs(ItemGraphSet(d, false), colours)) return;
        record->hue = 0.0f;
        for (u32 c = 0; c < 3; ++c) fyr__copy_graph(colours[c], &record->hue_base_graphs[c], false);
    });
}

HistoryEntry *Editor::RecordHueChange(fyr_effect_descriptor *effect, f32 hue, f32 factor) {
    if (!effect || !HasCurrentEffect()) return nullptr;
    HistoryEntry entry = NewHistoryEntry(effect, kHistoryHue);
    entry.hue = hue;
    entry.hue_factor = factor;
    fyr__str_setf(&entry.description, "%s (effect): hue adjusted to %.1f.", effect->name.data, hue);
    EndDescription(&entry.description, "###");
    MarkInsightsStale(this, effect);
    return AddHistoryEntry(current_effect, &entry, false);
}

}  // namespace fyr_editor
