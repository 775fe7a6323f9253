// Drops on library rows that copy data onto an existing item at once: a
// colour gradient onto an emitter (a group of properties is copied by the
// properties' own copy, CopyPropertyPayload). One entry in the item's
// history and a notification.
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

}  // namespace fyr_editor
