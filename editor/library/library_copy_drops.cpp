// Drops on library rows that copy data onto an existing item at once: a
// colour gradient onto an emitter, a group of properties onto an effect or
// emitter. Each is one entry in the item's history and a notification.
#include <imgui.h>

#include "editor/commands/library_edits.h"
#include "editor/core/icons.h"
#include "editor/history/history.h"
#include "editor/history/hue_shift.h"
#include "editor/properties/properties_window_state.h"
#include "editor/properties/property_registry.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

constexpr u32 kCopyNoticeIcon = 0xF388;
constexpr i32 kHeatResponseGraph = 54;

void MarkModifiedOnce(Editor *editor) {
    if (editor->library && !editor->library->modified) editor->MarkLibraryModified();
}

void RebuildRamp(Editor *editor, fyr_effect_descriptor *emitter) {
    if (emitter->library) fyr__update_color_ramp(emitter->library, emitter->graph_set_index);
    editor->UploadColorRamps();
}

}  // namespace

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

void Editor::CopyPropertyGroupOnto(fyr_effect_descriptor *target, const PropertyGroupPayload *group) {
    const bool effect = target->type == FYR_DESCRIPTOR_EFFECT;
    fyr_effect_descriptor *source = effect ? nullptr : IsLiveItem(current_emitter) ? current_emitter : current_ribbon;
    fyr_stream text = {};
    BeginCollectedChange(target);
    for (u32 i = 0; i < group->items.count; ++i) {
        const PropertyItem *item = fyr__vector_at<PropertyItem>(&group->items, i);
        if (!item->copy) continue;
        item->copy(item, &text, this, current_effect, source, effect ? target : nullptr, effect ? nullptr : target);
        if (!effect && item->graph_type == kHeatResponseGraph) {
            RebuildRamp(this, target);
            fyr__update_emitter_color_ramp_index(target);
        }
    }
    const char *from = effect ? (IsLiveItem(current_effect) ? current_effect->name.data : "")
                              : (IsLiveItem(source) ? source->name.data : "");
    FinishCollectedChange(target, "properties copied from %s", from);
    PushNotification(IconText(kCopyNoticeIcon), "Properties Copied", "The following properties were copied to %s:\n%s",
                     target->name.data, text.data ? (const char *)text.data : "");
    MarkModifiedOnce(this);
    if (!effect) MarkLookupDirty(this);
    fyr__stream_free(&text);
}

}  // namespace fyr_editor
