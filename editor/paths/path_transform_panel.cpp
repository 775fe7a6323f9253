// The Transform section of the "Edit Path" window: the gizmo mode, the
// falloff type, the typed translate, rotate and scale values the path gizmos
// apply, the pivot and the flatten buttons.
#include <imgui.h>

#include <algorithm>

#include "editor/paths/path_widgets.h"
#include "editor/preview/preview_toolbar.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// Glyph codes for IconLabel, which joins a glyph with an ImGui id to make a button label.
enum TransformIcon : unsigned {
    kTranslateIcon = 0xF27F,
    kRotateIcon = 0xF24E,
    kScaleIcon = 0xF408,
    kPivotIcon = 0xF66E,
    kFlattenIcon = 0xF04E,
    kDividerIcon = 0xF3F0,
};

struct ValueField {
    const char *label;
    const char *tooltip;
};

}  // namespace

// A typed value field without bounds (a typed value that is not finite
// changes nothing); marks its axis for the gizmo while hovered or edited and
// pushes a snapshot when an edit ends.
void Editor::PathValueField(fyr_emitter_path *path, const char *label, f32 *value, f32 speed, const char *format,
                            i32 axis, const char *tooltip) {
    // Equal limits of 0 leave the field unbounded.
    fyr_widgets::DragFloatClamped(label, value, speed, 0.0f, 0.0f, format);
    PathTooltip(this, tooltip);
    // Callers pass -1 for a field that belongs to no single gizmo axis, and the hover mark is then
    // left alone. The ImGui queries here and below refer to the last item, so no other widget may
    // be placed between the field and them.
    if (axis >= 3 && (ImGui::IsItemHovered() || ImGui::IsItemActive())) path_gizmo_hover_axis = axis;
    // This is true only in the frame in which an edit ends, so a long drag becomes one undo step
    // instead of one per frame.
    if (ImGui::IsItemDeactivatedAfterEdit()) PushPathSnapshot(path);
}

void Editor::DrawTransformModeButtons() {
    static const unsigned kIcons[3] = {kTranslateIcon, kRotateIcon, kScaleIcon};
    static const char *const kIds[3] = {"##path_translate_mode", "##path_rotate_mode", "##path_scale_mode"};
    static const char *const kTips[3] = {
        "Switch to translation mode. Drag the gizmo axes or type values to move selected nodes.",
        "Switch to rotation mode. Drag the gizmo rings or type values to rotate selected nodes around the path "
        "gradient axes.",
        "Switch to scale mode. Drag the gizmo axes or type values to scale selected nodes relative to the pivot point."};
    for (i32 mode = 0; mode < 3; ++mode) {
        if (mode > 0) ImGui::SameLine();
        // The mode can change in the middle of the loop. Going from 0 to 2, the first button has
        // already been drawn as active, so both are highlighted for that one frame.
        if (PathIconButton(kIcons[mode], kIds[mode], path_gizmo_mode == mode)) path_gizmo_mode = mode;
        PathTooltip(this, kTips[mode]);
    }
}

// Moves the pivot to the average position of the selected path points. An empty or reversed
// selection, or a path without points, leaves the pivot and the typed values unchanged.
void Editor::CentrePathPivot(fyr_emitter_path *path) {
    // The loop reads the point arrays by node index, so the smaller of the two counts is the
    // bound.
    const i32 count = (i32)std::min(path->path_node_count, path->points.count);
    if (selected_node_first < 0 || selected_node_first > selected_node_last || count <= 0) return;
    const i32 last = std::min(selected_node_last, count - 1);
    const fyr_path_point_arrays &p = path->point_arrays;
    fyr_vec3 sum = {0.0f, 0.0f, 0.0f};
    for (i32 i = selected_node_first; i <= last; ++i) sum = {sum.x + p.x[i], sum.y + p.y[i], sum.z + p.z[i]};
    // Both ends of the range count: nodes 2 to 4 give 4 - 2 + 1 = 3 positions to average.
    const f32 k = 1.0f / (f32)(last - selected_node_first + 1);
    const fyr_vec3 local = {sum.x * k, sum.y * k, sum.z * k};
    // path_pivot[1] is the pivot in the path's own space and path_pivot[0] the same point in the
    // scene. They differ by effect_position, which is added only while the preview stage has
    // effects and the effect and the edited item are live.
    path_pivot[1] = path_pivot[0] = local;
    if (StageHasEffects(preview_stage) && IsLiveItem(current_effect) && PathEditItem())
        path_pivot[0] = {local.x + effect_position.x, local.y + effect_position.y, local.z + effect_position.z};
    // The pivot now belongs to no single node, so both node indices are cleared before the typed
    // values are reset.
    path_pivot_node = active_path_node = -1;
    ResetPathToolValues();
}

void Editor::DrawTransformValues(fyr_emitter_path *path) {
    // The row is the gizmo mode and the column the number stored in the type member, so reordering
    // the names changes what stored values mean. The null entries fill up rows of two and are not
    // read, since Combo gets a count of 3 for rotation only.
    static const char *const kTypes[3][3] = {{"Weighted", "Chain", nullptr},
                                             {"Whole Path", "Weighted", "Split"},
                                             {"Whole Path", "Weighted", nullptr}};
    static const char *const kTypeLabels[3] = {"Translation Type##path_node_translation_type",
                                               "Rotation Type##path_node_rotate_type", "Scale Type##path_node_scale_type"};
    i32 *types[3] = {&path_translation_type, &path_rotation_type, &path_scale_type};
    // A mode outside 0 to 2 is shown as translation, which also keeps the table lookups below in
    // bounds.
    const i32 mode = path_gizmo_mode >= 0 && path_gizmo_mode <= 2 ? path_gizmo_mode : 0;
    ImGui::PushItemWidth(200.0f);
    ImGui::Combo(kTypeLabels[mode], types[mode], kTypes[mode], mode == 1 ? 3 : 2);
    // "Weighted" is entry 0 for translation but entry 1 for rotation and scale. Mode 0 with type 1
    // is "Chain" and hides the node count, while mode 2 with type 1 shows it.
    const bool weighted = (mode == 0 && path_translation_type == 0) || (mode != 0 && *types[mode] == 1);
    if (weighted) {
        fyr_widgets::DragIntClamped("Node Count##path_node_influence_count", &path_influence_nodes, 1.0f, 1, 1024);
        PathTooltip(this, "The number of nodes outside the selection range to include in the weighted falloff.");
    }
    ImGui::PopItemWidth();
    if (mode == 0) DrawTranslateValues(path);
    else if (mode == 1) DrawRotateValues(path);
    else DrawScaleValues(path);
}

void Editor::DrawTranslateValues(fyr_emitter_path *path) {
    static const char *const kLabels[3] = {"X##path_transform_x", "Y##path_transform_y", "Z##path_transform_z"};
    static const char *const kTips[3] = {"Translate the selected path nodes along the X axis.",
                                         "Translate the selected path nodes along the Y axis.",
                                         "Translate the selected path nodes along the Z axis."};
    // Axis codes 3 to 5 mark X, Y and Z on the gizmo. The three values live in path_tool_values,
    // which the rotate and scale fields use as well.
    for (i32 i = 0; i < 3; ++i)
        PathValueField(path, kLabels[i], &path_tool_values[i], 0.001f, "%.3f", 3 + i, kTips[i]);
}

void Editor::DrawRotateValues(fyr_emitter_path *path) {
    // Type 2 is "Split", which turns the two sides of the selected node separately. It uses the
    // first two value slots as the start and end angles, and neither field marks a gizmo axis.
    if (path_rotation_type == 2) {
        PathValueField(path, "Start Side##path_rotate_start", &path_tool_values[0], 0.1f, "%.1f", -1,
                       "Rotate the nodes before the selected node around the path tangent.");
        PathValueField(path, "End Side##path_rotate_end", &path_tool_values[1], 0.1f, "%.1f", -1,
                       "Rotate the nodes after the selected node around the path tangent.");
        return;
    }
    static const char *const kLabels[3] = {"Binormal##path_rotate_binormal", "Normal##path_rotate_normal",
                                           "Tangent##path_rotate_tangent"};
    static const char *const kTips[3] = {
        "Rotate the selected nodes around the binormal axis (perpendicular to the path direction and up vector).",
        "Rotate the selected nodes around the normal axis (perpendicular to the path direction).",
        "Rotate the selected nodes around the tangent axis (along the path direction)."};
    // In rotation mode the axis codes 3, 4 and 5 stand for binormal, normal and tangent, in the
    // same order as the value slots.
    for (i32 i = 0; i < 3; ++i) PathValueField(path, kLabels[i], &path_tool_values[i], 0.1f, "%.1f", 3 + i, kTips[i]);
}

void Editor::DrawScaleValues(fyr_emitter_path *path) {
    static const char *const kLabels[3] = {"X##path_scale_x", "Y##path_scale_y", "Z##path_scale_z"};
    static const char *const kFlatten[3] = {"##path_flatten_x", "##path_flatten_y", "##path_flatten_z"};
    static const char *const kTips[3] = {
        "Scale the selected path nodes along the X axis relative to the pivot point.",
        "Scale the selected path nodes along the Y axis relative to the pivot point.",
        "Scale the selected path nodes along the Z axis relative to the pivot point."};
    for (i32 i = 0; i < 3; ++i) {
        PathValueField(path, kLabels[i], &path_tool_values[i], 0.001f, "%.3f", 3 + i, kTips[i]);
        ImGui::SameLine();
        // The three buttons share one glyph, so their ids are what keeps them apart for ImGui.
        if (PathIconButton(kFlattenIcon, kFlatten[i], false)) {
            FlattenPathAxis(path, 3 + i);
            // FlattenPathAxis stores the nodes without a snapshot, so the undo step is pushed
            // here.
            PushPathSnapshot(path);
        }
        PathTooltip(this, "Flatten all path nodes to this axis value at the current gizmo position.");
        // Hovering the flatten button marks the axis just as hovering its value field does.
        if (ImGui::IsItemHovered()) path_gizmo_hover_axis = 3 + i;
    }
    // The uniform factor has its own member and no axis of its own, hence the -1.
    PathValueField(path, "Uniform Scale##path_scale_uniform", &path_uniform_scale, 0.001f, "%.3f", -1,
                   "Scale the selected path nodes equally along all axes relative to the pivot point.");
}

void Editor::DrawPathTransformTool(fyr_emitter_path *path) {
    // Typed values belong to the selection they were entered for, so they are reset when the first
    // selected node changes. Only that index is compared; moving just the end of the range keeps
    // them.
    if (selected_node_first != path_transform_selection) {
        ResetPathToolValues();
        path_transform_selection = selected_node_first;
    }
    DrawTransformModeButtons();
    ImGui::SameLine(0.0f, 10.0f * ui_scale);
    ImGui::TextColored(ImVec4(1.0f, 1.0f, 1.0f, 0.1f), "%s", IconLabel(kDividerIcon, "").data);
    ImGui::SameLine(0.0f, 10.0f * ui_scale);
    if (PathIconButton(kPivotIcon, "##center_pivot", false)) CentrePathPivot(path);
    PathTooltip(this, "Set the pivot point to the center (average position) of all currently selected nodes. You "
                      "can also CTRL click nodes to move the pivot to a specific node.");
    // 6 is the value left when no field is hovered. It has to be set before the fields are drawn,
    // because they overwrite it with 3 to 5 and a mark from the previous frame would otherwise
    // remain.
    path_gizmo_hover_axis = 6;
    DrawTransformValues(path);
}

}  // namespace fyr_editor
