// Widgets that record their own history entry: a flag checkbox and float and
// unsigned drag boxes over a property of a library item, and the queue of
// graph edits that the property rows and the graph editor record after the
// frame.
#include <imgui.h>

#include <cstring>

#include "editor/history/pending_changes.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

const fyr_str32 kNoValueLabel = {{0}, 1};

// After the box was drawn: remember the value at activation; once the box is
// released after an edit, commit and record unless the value came back to
// where it started (the commit still happens then).
bool FinishHistoryDrag(Editor *editor, fyr_effect_descriptor *item, const fyr_str256 *key, i32 refresh_kind,
                       const fyr_str256 *label) {
    if (ImGui::IsItemActivated()) editor->activation_value_text = fyr__property_value_to_text(item, key->data);
    if (!editor->CommitPropertyEdit(refresh_kind, 1, nullptr)) return false;
    const fyr_str256 value = fyr__property_value_to_text(item, key->data);
    if (strcmp(value.data, editor->activation_value_text.data) == 0) return false;
    editor->RecordPropertyChange(item, key, label, &kNoValueLabel);
    return true;
}

}  // namespace

bool Editor::HistoryCheckboxFlags(fyr_effect_descriptor *item, const fyr_str256 *key, const char *widget_label,
                                  u32 *flags, u32 flag, i32 refresh_kind, const fyr_str256 *label) {
    ImGui::CheckboxFlags(widget_label, flags, flag);
    if (!CommitPropertyEdit(refresh_kind, 1, nullptr)) return false;
    RecordPropertyChange(item, key, label, &kNoValueLabel);
    return true;
}

bool Editor::HistoryDragFloat(fyr_effect_descriptor *item, const fyr_str256 *key, const char *widget_label, f32 *value,
                              f32 speed, f32 minimum, f32 maximum, const char *format, i32 refresh_kind,
                              const fyr_str256 *label) {
    fyr_widgets::DragFloatClamped(widget_label, value, speed, minimum, maximum, format);
    return FinishHistoryDrag(this, item, key, refresh_kind, label);
}

bool Editor::HistoryDragUInt(fyr_effect_descriptor *item, const fyr_str256 *key, const char *widget_label, u32 *value,
                             f32 speed, u32 minimum, u32 maximum, i32 refresh_kind, const fyr_str256 *label) {
    fyr_widgets::DragUIntClamped(widget_label, value, speed, minimum, maximum);
    return FinishHistoryDrag(this, item, key, refresh_kind, label);
}

void QueuePendingChange(fyr_vector *list, i32 change_code, i32 graph_type, const fyr_graph_node *node, bool force,
                        bool angle) {
    if (!list || (!force && !ImGui::IsItemDeactivatedAfterEdit())) return;
    PendingChange change;
    memset(&change, 0, sizeof(change));
    change.graph_type = graph_type;
    change.change_code = change_code;
    if (node) change.node = *node;
    change.angle = angle ? 1 : 0;
    fyr__vector_push_back<PendingChange>(list, change);
}

}  // namespace fyr_editor
