// The particle emitter's rotation and alignment rows (billboarding, vector
// alignment, the roll of camera-facing particles and the three angles of
// free ones) and its options (layer, loop length, relative position).
#include <imgui.h>

#include "editor/core/disabled_look.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using fyr_widgets::AngleDialStyle;
using fyr_widgets::kAngleDialArc;
using fyr_widgets::kAngleDialPointer;

// Bits of angle_setting. The roll entry of kAxes uses the same 2 and 4, so the camera-facing row
// and the free-aligned row share one roll choice, as they share angle_offset.
constexpr u32 kRandomRoll = 2;
constexpr u32 kSpecifyRoll = 4;
constexpr u32 kLayerCount = 4;

// An angle drag of a model value (radians shown in degrees), 150 pixels
// wide, recorded on release with its history label.
void DrawAngleValue(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *label,
                    const char *key, f32 *value, AngleDialStyle dial, const char *history_label, u32 tooltip,
                    RowRect *rect) {
    // No search label is passed, only null, unlike in the graph rows, which form a twin first.
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    fyr_widgets::DragAngle(widget.data, value, editor->tick_seconds, 0.5f, 0.0f, 360.0f, "%.1f", dial, 0.0f, nullptr);
    rect->Add();
    // The value itself changes during the drag, but the key is recorded only when the commit on
    // release succeeds, so a drag leaves one history entry and not one per frame.
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr))
        RecordRowKey(editor, owner, key, history_label, nullptr);
    editor->ShowTooltip(tooltip);
}

// One radio button over the masked copy of the angle setting; true when it
// changed the copy this frame.
bool DrawAngleRadio(Editor *editor, const PropertyItem *item, const char *label, i32 *copy, u32 bit, u32 tooltip,
                    RowRect *rect) {
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    // ImGui lights the button when the copy equals its bit exactly, which is why the caller masks
    // the setting first. A full setting of 50 (16 + 32 + 2) would match no button; masked with the
    // pitch bits 16 and 64 it becomes 16 and lights "Random Pitch".
    ImGui::RadioButton(widget.data, copy, (i32)bit);
    rect->Add();
    // Asked right after the button, while that is still the last item, and kept until the tooltip
    // has been handled.
    const bool edited = ImGui::IsItemEdited();
    editor->ShowTooltip(tooltip);
    return edited;
}

// The axes of free-aligned particles, in the order drawn.
struct AngleAxis {
    // Each axis brings two sets of texts. The random or the specify set is picked by the current
    // choice, while both write to the same value under the same key.
    const char *random_label;
    u32 random_bit;
    u32 random_tooltip;
    const char *specify_label;
    u32 specify_bit;
    u32 specify_tooltip;
    const char *random_drag;
    const char *specify_drag;
    const char *key;
    const char *random_history;
    const char *specify_history;
    const char *setting_label;
};

// The index of an entry is also the axis number given to AxisValue, so the two must keep the same
// order: pitch, yaw, roll.
constexpr AngleAxis kAxes[3] = {
    {"Random Pitch", 16, 251, "Specify Pitch", 64, 248, "Pitch Amount", "Pitch Offset", "angle_offset_pitch",
     "pitch amount", "pitch offset", "pitch setting"},
    {"Random Yaw", 32, 252, "Specify Yaw", 128, 249, "Yaw Amount", "Yaw Offset", "angle_offset_yaw", "yaw amount",
     "yaw offset", "yaw setting"},
    {"Random Roll", 2, 253, "Specify Roll", 4, 250, "Roll Amount", "Roll Offset", "angle_offset", "roll amount",
     "roll offset", "roll setting"},
};

f32 *AxisValue(fyr_effect_descriptor *owner, u32 axis) {
    return axis == 0 ? &owner->angle_offset_pitch : axis == 1 ? &owner->angle_offset_yaw : &owner->angle_offset;
}

}  // namespace

PropertyRowRect DrawBillboardingRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                    fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_gpu_data *gpu = EmitterGpuOf(emitter);
    if (!gpu) return {};
    static const i32 kValues[4] = {0, 1, 2, 3};
    RowRect rect;
    const fyr_str64 label = RowWidgetLabel(item, "Alignment", nullptr);
    // The alignment is the low two bits of the option, so the index is always within the four
    // values offered.
    const i32 current = (i32)(gpu->billboard_option & 3u);
    const i32 chosen = RowValueCombo(editor, label.data, &editor->billboard_names, current, kValues, 4, nullptr,
                                     nullptr, 0);
    rect.Add();
    editor->ShowTooltip(242);
    // A negative result means that nothing was chosen in this frame, so nothing is written or
    // recorded.
    if (chosen < 0) return rect.rect;
    // Replaces the low two bits and keeps the rest. An option of 5 shows entry 1; choosing 2
    // stores 4 + 2 = 6. SpinsIn3D reads the same two bits to pick the spin layout.
    gpu->billboard_option = (gpu->billboard_option & ~3u) | (u32)chosen;
    RecordChosenValue(editor, emitter, "billboard_option", "billboard option", &editor->billboard_names, chosen,
                      kRefreshRestartIfNeeded);
    // The option lives in the emitter's GPU data, so the records are uploaded once the new value
    // is in place.
    UploadRowGpuRecords(editor);
    return rect.rect;
}

PropertyRowRect DrawVectorAlignmentRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                       fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_settings *settings = EmitterSettingsOf(emitter);
    if (!settings) return {};
    static const i32 kValues[4] = {0, 1, 2, 3};
    RowRect rect;
    const fyr_str64 label = RowWidgetLabel(item, "Vector Align Type", nullptr);
    const i32 type = settings->vector_align_type;
    // Clamped for display only, so that a stored value outside 0 to 3 still gives the combo a
    // valid entry.
    const i32 current = type < 0 ? 0 : type > 3 ? 3 : type;
    const i32 chosen = RowValueCombo(editor, label.data, &editor->vector_mode_names, current, kValues, 4, nullptr,
                                     nullptr, 0);
    rect.Add();
    editor->ShowTooltip(243);
    // Compares with the stored type and not the clamped one. If 7 is stored, the combo shows 3,
    // and a reported choice of 3 is still written because it differs from 7.
    if (chosen < 0 || chosen == type) return rect.rect;
    settings->vector_align_type = chosen;
    RecordChosenValue(editor, emitter, "vector_align_type", "vector align type", &editor->vector_mode_names, chosen,
                      kRefreshRestartIfNeeded);
    return rect.rect;
}

// The roll of camera-facing particles: random within a range, or a set
// angle.
PropertyRowRect DrawCameraAlignedAngleRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                          fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_settings *settings = EmitterSettingsOf(emitter);
    if (!settings) return {};
    RowRect rect;
    // Reduced to the two roll bits, so the radio buttons can compare exactly and the pitch and yaw
    // bits do not disturb them.
    i32 copy = (i32)(settings->angle_setting & (kRandomRoll | kSpecifyRoll));
    const struct {
        const char *label;
        u32 bit, other, tooltip;
    } buttons[2] = {{"Random", kRandomRoll, kSpecifyRoll, 246}, {"Specify", kSpecifyRoll, kRandomRoll, 247}};
    for (u32 i = 0; i < 2; ++i) {
        const fyr_str64 widget = RowWidgetLabel(item, buttons[i].label, nullptr);
        ImGui::RadioButton(widget.data, &copy, (i32)buttons[i].bit);
        rect.Add();
        if (i == 0) ImGui::SameLine();
        editor->ShowTooltip(buttons[i].tooltip);
        // Without a commit for this button the loop moves on, leaving the setting and the history
        // alone.
        if (!editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr)) continue;
        // Clears the opposite bit and adds the chosen one, so the pair stays exclusive while pitch
        // and yaw bits survive. From 36 (32 + 4), choosing "Random" gives 32 + 2 = 34.
        settings->angle_setting = (settings->angle_setting & ~buttons[i].other) | (u32)copy;
        RecordRowKey(editor, emitter, "angle_setting", "angle setting",
                     RowValueName(&editor->angle_setting_names, buttons[i].bit, ""));
    }
    // Read after the loop, so a choice committed in this frame already swaps the drag. If neither
    // roll bit is set, the offset drag is shown.
    if (settings->angle_setting & kRandomRoll)
        DrawAngleValue(editor, item, emitter, "Angle Range", "angle_offset", &emitter->angle_offset, kAngleDialArc,
                       "angle range", 246, &rect);
    else
        DrawAngleValue(editor, item, emitter, "Angle Offset", "angle_offset", &emitter->angle_offset,
                       kAngleDialPointer, "angle offset", 254, &rect);
    return rect.rect;
}

// Particles that do not face the camera: a random or set pitch, yaw and
// roll. Only the first axis whose choice changed in a frame is applied.
PropertyRowRect DrawFreeAlignedAngleRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                        fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_settings *settings = EmitterSettingsOf(emitter);
    if (!settings) return {};
    RowRect rect;
    i32 changed_axis = -1;
    i32 changed_copy = 0;
    for (u32 axis = 0; axis < 3; ++axis) {
        const AngleAxis &a = kAxes[axis];
        i32 copy = (i32)(settings->angle_setting & (a.random_bit | a.specify_bit));
        bool edited = DrawAngleRadio(editor, item, a.random_label, &copy, a.random_bit, a.random_tooltip, &rect);
        ImGui::SameLine();
        // The button call stands on the left of the "or", so it is drawn even when the first
        // button was edited. The other way round it would vanish for that frame.
        edited = DrawAngleRadio(editor, item, a.specify_label, &copy, a.specify_bit, a.specify_tooltip, &rect) || edited;
        // The setting is not written inside the loop, so the remaining axes are still drawn from
        // the unchanged value.
        if (edited && changed_axis < 0) {
            changed_axis = (i32)axis;
            changed_copy = copy;
        }
        // Taken from the copy, not the stored setting, so the matching drag appears in the same
        // frame as the click.
        const bool random = (copy & (i32)a.random_bit) != 0;
        DrawAngleValue(editor, item, emitter, random ? a.random_drag : a.specify_drag, a.key, AxisValue(emitter, axis),
                       random ? kAngleDialArc : kAngleDialPointer, random ? a.random_history : a.specify_history, 254,
                       &rect);
    }
    if (changed_axis < 0) return rect.rect;
    const AngleAxis &a = kAxes[changed_axis];
    // Replaces only the two bits of the changed axis. From 50 (16 + 32 + 2), choosing "Specify
    // Pitch" clears 16 and sets 64, giving 98, with yaw and roll as before.
    settings->angle_setting = (settings->angle_setting & ~(a.random_bit | a.specify_bit)) | (u32)changed_copy;
    RecordChosenValue(editor, emitter, "angle_setting", a.setting_label, &editor->angle_setting_names, changed_copy,
                      kRefreshRestart);
    return rect.rect;
}

// Only layers 0 to 3 are taken; anything else typed is refused and records
// nothing.
PropertyRowRect DrawLayerRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                             fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    // Typing goes into this local, so a refused value is dropped and the field is loaded from the
    // stored layer again on the next draw.
    i32 copy = (i32)properties->layer;
    const fyr_str64 label = RowWidgetLabel(item, "Layer", nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    ImGui::InputInt(label.data, &copy, 1, 100);
    rect.Add();
    // One unsigned comparison covers both ends: -1 becomes 4294967295 and fails the limit just as
    // 4 does. The result is kept because the layers are equal once the new one is stored.
    const bool stores = (u32)copy != properties->layer && (u32)copy < kLayerCount;
    if (stores) {
        // The preview's running update has to finish before the layer changes under it. Without a
        // preview stage there is nothing to wait for.
        if (editor->preview_stage) fyr_WaitForStageUpdate(editor->preview_stage);
        properties->layer = (u32)copy;
    }
    // The commit is attempted only for a stored layer, so a refused entry neither restarts the
    // preview nor leaves a history key.
    if (stores && editor->CommitPropertyEdit(kRefreshRestart, kCommitLive, nullptr))
        RecordRowKey(editor, emitter, "layer", nullptr, nullptr);
    editor->ShowTooltip(256);
    return rect.rect;
}

PropertyRowRect DrawEmitterLoopLengthRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                         fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    // The check has to come first, because the drag is given the address of a field inside the
    // emitter.
    if (!emitter) return {};
    RowRect rect;
    RowHistoryDragFloat(editor, item, emitter, "loop_length", "Loop Length (millisecs)", &emitter->loop_length, 1.0f,
                        0.0f, kRowFloatLimit, "%.0f", kRefreshRestartIfNeeded, nullptr, 192, &rect);
    return rect.rect;
}

// Line and path emitters whose particles follow them are relative anyway.
PropertyRowRect DrawRelativePositionRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                        fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    const fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    const u32 type = properties->emission_type;
    // Either flag is enough, but only for line and path emission. An emitter of another type keeps
    // the normal look even if one of the flags is set.
    const bool relative_anyway =
        (type == EmissionType_Line || type == EmissionType_Path) &&
        (emitter->property_flags & (FYR_PROPERTY_EDGE_TRAVERSAL | FYR_PROPERTY_USE_PATH_AS_TRAJECTORY));
    RowRect rect;
    // The pushed look has to be popped under the same condition, which is why the result is held
    // in a constant.
    if (relative_anyway) PushDisabledLook();
    RowHistoryCheckbox(editor, item, emitter, "relative_position", "Relative Position", &emitter->option_flags,
                       FYR_OPTION_RELATIVE_POSITION, kRefreshRestart, nullptr, &rect);
    if (relative_anyway) {
        PopDisabledLook();
        // The disabled look comes with a tooltip text of its own, shown after the look has been
        // popped.
        editor->ShowTooltipWhenDisabled(258, true);
    } else {
        editor->ShowTooltip(257);
    }
    return rect.rect;
}

}  // namespace fyr_editor
