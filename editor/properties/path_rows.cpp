// Path property rows: the direction and offset of an emitter's emission
// path, the extrusion of the spawn area around it, the random rotation of
// repeated paths, the sampling of lifetime graphs by the position along the
// path, and the scale variation of path trajectories. The ribbon's path
// section shares the direction, offset and rotation rows.
#include <imgui.h>

#include <cfloat>

#include "editor/core/icons.h"
#include "editor/history/history_records.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/emitter_rows.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"
#include "editor/shell/name_tables.h"

namespace fyr_editor {

namespace {

using fyr_widgets::kAngleDialArc;
using fyr_widgets::kAngleDialNone;
using fyr_widgets::kAngleDialPointer;

// Shared by the single-value drags and the radio buttons. The offset row asks for 200 instead,
// since it fits three fields in one widget.
constexpr f32 kValueWidth = 150.0f;

// The path a row edits: the one passed, else the emitter's own.
fyr_emitter_path *RowPath(fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    // A passed path wins even when the emitter has one of its own. The index test must come before
    // the lookup, so an emitter without a path yields null. The rows answer null by drawing
    // nothing and returning an empty rectangle.
    if (path) return path;
    if (!emitter || emitter->emitter_path_index == FYR_INVALID_INDEX) return nullptr;
    return fyr__get_emitter_path(emitter);
}

// One entry holding the three offset keys.
void RecordPathHandle(Editor *editor, fyr_effect_descriptor *emitter, const fyr_emitter_path *path) {
    // The entry lives on the stack and must be begun, filled and committed in that order. The
    // description is formatted from the path's current values, so callers store the new offset
    // before they call this.
    HistoryEntry entry;
    editor->BeginValueHistoryEntry(&entry, emitter);
    for (const char *key : {"path_handle_x", "path_handle_y", "path_handle_z"}) {
        const fyr_str256 name = PropertyKey(key);
        editor->AddValueToHistoryEntry(emitter, &entry, &name);
    }
    editor->CommitValueHistoryEntry(emitter, &entry, "path handle", "%f, %f, %f", path->path_handle_x,
                                    path->path_handle_y, path->path_handle_z);
}

// A checkbox over a bit of the path's flag word, recorded in the history;
// true in the frame it was toggled.
bool PathFlagBox(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_emitter_path *path,
                 const char *key, const char *label, u32 bit, u32 tooltip, PropertyRowRect *rect) {
    // The key goes to the history and the label only to the widget. The caller's rectangle is
    // overwritten, not joined, so a row with several boxes would have to merge them itself.
    const fyr_str256 name = PropertyKey(key);
    const fyr_str256 empty = PropertyKey("");
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    // The checkbox writes straight into the flag word through the pointer, so a copy taken
    // beforehand is what reveals a toggle afterwards.
    const u32 before = path->path_flags;
    editor->HistoryCheckboxFlags(emitter, &name, widget.data, &path->path_flags, bit, 4, &empty);
    *rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    editor->ShowTooltip(tooltip);
    return path->path_flags != before;
}

// An angle drag over a path value in radians, committed on release with
// its key recorded.
PropertyRowRect PathAngle(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, f32 *value,
                          const char *key, const char *label, f32 minimum, f32 maximum,
                          fyr_widgets::AngleDialStyle dial, u32 tooltip) {
    // The width applies only to the next widget, so it is set again for every drag. The rectangle
    // is read right after the drag because ImGui reports it for the last submitted item, and a
    // tooltip may submit items of its own.
    ImGui::SetNextItemWidth(kValueWidth);
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    fyr_widgets::DragAngle(widget.data, value, editor->tick_seconds, 0.1f, minimum, maximum, "%.1f", dial, 0.0f,
                           nullptr);
    const PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // The value itself changes live during the drag. The history gets a record only when the
    // commit reports true, so one drag does not fill it with a step per frame.
    if (editor->CommitPropertyEdit(4, kCommitOnRelease, nullptr)) RecordRowKey(editor, emitter, key, nullptr, nullptr);
    editor->ShowTooltip(tooltip);
    return rect;
}

// An unsigned drag of a path count; the preview starts again while it
// changes.
PropertyRowRect PathCount(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, u32 *value,
                          const char *key, const char *label, u32 minimum, u32 maximum, u32 tooltip) {
    // Works like the angle drag, but on an integer count and with a preview restart. The bounds
    // come from the caller, which decides whether zero is allowed.
    ImGui::SetNextItemWidth(kValueWidth);
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    fyr_widgets::DragUIntClamped(widget.data, value, 1.0f, minimum, maximum);
    const PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // Captured at once, while the drag is still ImGui's last item. The restart it triggers waits
    // until the commit and the tooltip are done.
    const bool edited = ImGui::IsItemEdited();
    if (editor->CommitPropertyEdit(4, kCommitOnRelease, nullptr)) RecordRowKey(editor, emitter, key, nullptr, nullptr);
    editor->ShowTooltip(tooltip);
    if (edited) editor->RestartPreviewEffect(0.0f);
    return rect;
}

// A drag of a time value from 0 up to 9999999. The history call takes the key and does the
// recording, so there is no separate commit step here as there is in the angle and count drags.
PropertyRowRect PathTime(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, f32 *value,
                         const char *key, const char *label, u32 tooltip) {
    ImGui::SetNextItemWidth(kValueWidth);
    const fyr_str256 name = PropertyKey(key);
    const fyr_str256 empty = PropertyKey("");
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    editor->HistoryDragFloat(emitter, &name, widget.data, value, 1.0f, 0.0f, 9999999.0f, "%.3f", 4, &empty);
    const PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    editor->ShowTooltip(tooltip);
    return rect;
}

// The centre button: the offset that centres the path, applied and
// recorded.
void CenterPathButton(Editor *editor, fyr_effect_descriptor *emitter, fyr_emitter_path *path, PropertyRowRect *rect) {
    // Keeps the button on the line of the offset drag, which must be the item drawn just before.
    ImGui::SameLine();
    char label[32];
    // ImGui hides what follows the two hash signs but uses it for the widget's ID, so only the
    // icon shows and the ID does not rest on the icon alone.
    snprintf(label, sizeof(label), "%s##center_path", IconText(0xF642));
    const bool pressed = ImGui::Button(label);
    // Only the far corner moves. The near corner stays that of the offset drag, so the row's
    // rectangle spans both widgets.
    rect->max = ImGui::GetItemRectMax();
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::Text("Center path (set offset so the path is centered at the origin)");
        ImGui::EndTooltip();
    }
    if (!pressed) return;
    f32 offset[3];
    // The offset is worked out into a local array first, then stored, and only then is the path
    // rebuilt. The rebuild has to follow the store to pick up the new handle, and the history
    // record reads the stored values as well.
    CenteredPathOffset(path, offset);
    path->path_handle_x = offset[0];
    path->path_handle_y = offset[1];
    path->path_handle_z = offset[2];
    editor->RebuildPath(path);
    editor->MarkLibraryModified();
    RecordPathHandle(editor, emitter, path);
}

// One checkbox of the lifetime sampling row: its history key, its two widget labels, the bit it
// switches in the emitter's property flags and its tooltip number.
struct LifeSamplingBox {
    const char *key;
    const char *label;
    // Shows the same text as the normal label but has a different suffix after the hash signs, so
    // the two have distinct ImGui IDs.
    const char *search_label;
    u32 bit;
    u32 tooltip;
};

// Drawn in this order by the sampling row, which loops over the whole table. A further box needs
// only another entry and a larger array size.
constexpr LifeSamplingBox kLifeSampling[3] = {
    {"alt_velocity_lifetime_sampling", "Velocity Overtime##path_point", "Velocity Overtime##searchpath_point",
     FYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING, 156},
    {"alt_color_lifetime_sampling", "Color Overtime##path_point", "Color Overtime##searchpath_point",
     FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING, 157},
    {"alt_size_lifetime_sampling", "Size Overtime##path_point", "Size Overtime##searchpath_point",
     FYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING, 158},
};

// The extrusion row copies this descriptor so that it can swap the button ID in search results.
// The other graph rows pass theirs unchanged.
constexpr GraphRowDesc kExtrusionAmount = {"Path Extrusion Amount##base", "Path Extrusion Amount##basesearch",
                                           "##extrusion", 24, 0.1f, 0.0f, 99999.0f, "%.1f", 4, kCommitOnRelease, 150,
                                           0, kAngleDialNone, 151};
// Both arc graphs run from 0 to 359 and differ in their dial: the size is shown as an arc, the
// offset as a pointer.
constexpr GraphRowDesc kArcSize = {"Path Arc Size##base", "Path Arc Size##basesearch", "##arcsize", 25, 0.1f, 0.0f,
                                   359.0f, "%.1f", 4, kCommitOnRelease, 176, 1, kAngleDialArc, 39};
constexpr GraphRowDesc kArcOffset = {"Path Arc Offset##base", "Path Arc Offset##basesearch", "##arcoffset", 26, 0.1f,
                                     0.0f, 359.0f, "%.1f", 4, kCommitOnRelease, 177, 1, kAngleDialPointer, 38};
// Uses a finer step and three decimals, unlike the other graphs here. The last value is left out
// and takes its default.
constexpr GraphRowDesc kScaleVariation = {"Scale Variation##pathgraphs", "Scale Variation##pathgraphs",
                                          "##scalevariationpath", 43, 0.001f, 0.0f, 100.0f, "%.3f", 4,
                                          kCommitOnRelease, 148, 0, kAngleDialNone};

}  // namespace

// Writes the result to the output array and leaves the path untouched, so the caller must store it
// and rebuild. The middle of the sampled points is subtracted from the current handle, not from
// zero, which suits points that already include that handle. With handle x at 2 and points from 3
// to 7, the middle is 5 and the result is -3. That moves the points by -5, to the range -2 to 2.
void CenteredPathOffset(const fyr_emitter_path *path, f32 offset[3]) {
    offset[0] = path->path_handle_x;
    offset[1] = path->path_handle_y;
    offset[2] = path->path_handle_z;
    const u32 count = (u32)path->points.count;
    // Without sampled points there is nothing to measure, and the output keeps the current handle
    // copied above. The x array stands for all three here, so y and z must be allocated along with
    // it.
    if (count == 0 || !path->point_arrays.x) return;
    const f32 *axes[3] = {path->point_arrays.x, path->point_arrays.y, path->point_arrays.z};
    for (u32 a = 0; a < 3; ++a) {
        // Starting from the opposite extremes makes the first point set both bounds, whatever its
        // sign.
        f32 low = FLT_MAX, high = -FLT_MAX;
        for (u32 i = 0; i < count; ++i) {
            low = axes[a][i] < low ? axes[a][i] : low;
            high = axes[a][i] > high ? axes[a][i] : high;
        }
        // This is the middle of the extent, not the average of the points, so closely spaced
        // points do not pull it. Values 0, 1 and 8 give 4, where an average would give 3.
        offset[a] -= (high + low) * 0.5f;
    }
}

// Gives every row below the same signature. Rows cast the parameters they do not use to void, and
// a null path argument means the emitter's own path. The macro is undefined after the last row.
#define FYR_PATH_ROW_ARGS                                                                                         \
    PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,           \
        fyr_vector *pending_changes, fyr_emitter_path *path_argument

// The points are rebuilt only in the frame the flag changes, not on each draw.
PropertyRowRect DrawPathReverseDirectionRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    PropertyRowRect rect = {};
    if (PathFlagBox(editor, item, emitter, path, "path_reverse_direction", "Reverse Path Direction",
                    FYR_PATH_REVERSE_DIRECTION, 155, &rect)) {
        editor->RebuildPath(path);
    }
    return rect;
}

PropertyRowRect DrawPathOffsetRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    ImGui::SetNextItemWidth(200.0f);
    const fyr_str64 label = RowWidgetLabel(item, "Offset##paths", "Offset##pathssearch");
    // Edits three floats starting at the x handle, so the x, y and z handles must stay adjacent
    // and in that order in the path struct.
    fyr_widgets::DragFloatNClamped(label.data, &path->path_handle_x, 3, 0.01f, -1000.0f, 1000.0f, "%.3f");
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // Rebuilding in every edited frame keeps the points in step with the drag, while the history
    // record waits for the release.
    if (ImGui::IsItemEdited()) editor->RebuildPath(path);
    if (editor->CommitPropertyEdit(4, kCommitOnRelease, nullptr)) RecordPathHandle(editor, emitter, path);
    editor->ShowTooltip(147);
    // Offered from four nodes upwards. It comes last because the button becomes ImGui's last item,
    // and the checks above must still refer to the drag.
    if (path->nodes.count > 3) CenterPathButton(editor, emitter, path, &rect);
    return rect;
}

PropertyRowRect DrawPathExtrusionTypeRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    // The radio buttons write to this copy, so a difference from the stored type reveals a click.
    i32 chosen = path->path_extrusion_type;
    PropertyRowRect rect = {};
    for (i32 type = 0; type < 2; ++type) {
        if (type == 1) ImGui::SameLine();
        ImGui::SetNextItemWidth(kValueWidth);
        const char *name = type == 0 ? "Arc Extrusion" : "Linear Extrusion";
        const fyr_str64 label = RowWidgetLabel(item, name, nullptr);
        ImGui::RadioButton(label.data, &chosen, type);
        JoinRowRect(&rect, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
        // A click on the other type commits at once; one on the stored type
        // changes nothing.
        if (chosen != path->path_extrusion_type) {
            // Storing the choice at once makes the two equal again, so a click is committed once.
            // With type 1 stored and the first button clicked, the first pass stores 0 and the
            // second pass finds no difference.
            path->path_extrusion_type = chosen;
            // A radio click has no drag to release, so this commits unconditionally, unlike the
            // drags.
            editor->CommitPropertyEdit(4, kCommitAlways, nullptr);
            RecordRowKey(editor, emitter, "path_extrusion_type", "path extrusion type",
                         NameTableText(&editor->extrusion_names, chosen));
        }
        editor->ShowTooltip(type == 0 ? 149 : 150);
    }
    return rect;
}

PropertyRowRect DrawPathExtrusionAmountRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)path_argument;
    if (!emitter) return {};
    // A local copy, because the shared descriptor is constant. In search results it gets another
    // button ID, which keeps it apart from the normal row's button.
    GraphRowDesc desc = kExtrusionAmount;
    if (item && item->drawn_in_search_results) desc.button_id = "##pathextrusion";
    return DrawGraphRow(editor, item, emitter, pending_changes, desc);
}

PropertyRowRect DrawPathArcSizeRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)path_argument;
    // The graph belongs to the emitter, so no path is looked up and a null emitter is the only
    // case that draws nothing.
    return emitter ? DrawGraphRow(editor, item, emitter, pending_changes, kArcSize) : PropertyRowRect{};
}

PropertyRowRect DrawPathArcOffsetRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)path_argument;
    return emitter ? DrawGraphRow(editor, item, emitter, pending_changes, kArcOffset) : PropertyRowRect{};
}

PropertyRowRect DrawPathRotationRangeTypeRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    PropertyRowRect rect = {};
    // The toggle result is dropped here: this flag is recorded, but the row does not rebuild the
    // points.
    PathFlagBox(editor, item, emitter, path, "path_rotation_range_yaw_only", "Rotation Range on Y Axis Only",
                FYR_PATH_ROTATION_RANGE_YAW_ONLY, 168, &rect);
    return rect;
}

PropertyRowRect DrawPathRotationRangeRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    // Bounded from 0 to 360 because it is a spread, whereas pitch and yaw below take either sign
    // and may go past a full turn.
    return PathAngle(editor, item, emitter, &path->path_rotation_range, "path_rotation_range", "Rotation Range", 0.0f,
                     360.0f, kAngleDialArc, 167);
}

PropertyRowRect DrawPathRotationPitchYawRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    // Pitch and yaw are separate drags with their own history keys, so each is recorded on its
    // own. Their rectangles are joined so that the row covers both.
    PropertyRowRect rect = PathAngle(editor, item, emitter, &path->path_rotation_pitch, "path_rotation_pitch",
                                     "Rotation Pitch", -99999.0f, 99999.0f, kAngleDialPointer, 169);
    JoinRowRect(&rect, PathAngle(editor, item, emitter, &path->path_rotation_yaw, "path_rotation_yaw", "Rotation Yaw",
                                 -99999.0f, 99999.0f, kAngleDialPointer, 171));
    return rect;
}

PropertyRowRect DrawPathMaximumActivePathsRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    // The lower bound is 1, so the drag keeps at least one active path.
    return PathCount(editor, item, emitter, &path->maximum_active_paths, "maximum_active_paths",
                     "Maximum Active Paths", 1, 100, 172);
}

PropertyRowRect DrawPathMaximumPathsRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    // Unlike the active count, this one may go down to 0.
    return PathCount(editor, item, emitter, &path->maximum_path_cycles, "maximum_path_cycles", "Maximum Paths", 0,
                     99999999, 173);
}

PropertyRowRect DrawPathRotationCycleLengthRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    // The label and the history key speak of a lifetime, although the function is named for a
    // cycle length. Both refer to the same field.
    return PathTime(editor, item, emitter, &path->path_rotation_lifetime, "path_rotation_lifetime",
                    "Rotation Lifetime", 174);
}

PropertyRowRect DrawPathRotationStaggerRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_path *path = RowPath(emitter, path_argument);
    if (!path) return {};
    return PathTime(editor, item, emitter, &path->path_rotation_stagger, "path_rotation_stagger", "Rotation Stagger",
                    175);
}

// These boxes switch bits in the emitter's property flags, not in the path's flag word, so the row
// needs an emitter but no path.
PropertyRowRect DrawPathPositionDictatesLifeRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)pending_changes, (void)path_argument;
    if (!emitter) return {};
    ImGui::TextWrapped("Check below to sample lifetime graphs based on the particle's position on the path");
    PropertyRowRect rect = {};
    const fyr_str256 empty = PropertyKey("");
    for (const LifeSamplingBox &box : kLifeSampling) {
        const fyr_str256 name = PropertyKey(box.key);
        const fyr_str64 label = RowWidgetLabel(item, box.label, box.search_label);
        const bool recorded =
            editor->HistoryCheckboxFlags(emitter, &name, label.data, &emitter->property_flags, box.bit, 4, &empty);
        JoinRowRect(&rect, {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()});
        editor->ShowTooltip(box.tooltip);
        // Runs only when the history checkbox reports true, and after the rectangle and tooltip of
        // this box have been dealt with.
        if (recorded) editor->RestartPreviewEffect(0.0f);
    }
    return rect;
}

PropertyRowRect DrawPathScaleVariationRow(FYR_PATH_ROW_ARGS) {
    (void)effect, (void)path_argument;
    return emitter ? DrawGraphRow(editor, item, emitter, pending_changes, kScaleVariation) : PropertyRowRect{};
}

#undef FYR_PATH_ROW_ARGS

}  // namespace fyr_editor
