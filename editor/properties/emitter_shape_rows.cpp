// The particle emitter's emission rows: the emission type (which gives the
// emitter a path the first time it becomes a Path emitter), the area size
// with its graphs, filling and grid spawning, the emission direction, line
// and path traversal, and the emitter's offset.
#include <imgui.h>

#include <cstdio>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Draws the rows that decide where a particle emitter spawns and which way its particles leave,
// with the emission type steering which widgets, limits and tooltips the other rows use. Widgets
// mostly write straight into the emitter's flags, properties or settings, after which the row
// commits the edit and records it in the history. The area size is different: it lives in three
// graphs, so its row edits copies of their first values and carries per-graph change marks in the
// editor from the drag to its release. Rows return the rectangle they covered, empty when they do
// not apply. Item checks such as "edited" or "released" refer to the widget drawn last, so they
// must directly follow it.
constexpr u32 kEmissionTypeCount = 9;
constexpr u32 kDirectionCount = 7;
// Range kinds of the area graphs (path scale, or an area's size) and of the
// velocity graph (a speed, or the position along a path).
constexpr u32 kPathScaleRange = 0;
constexpr u32 kAreaSizeRange = 6;
constexpr u32 kVelocityRange = 22;
constexpr u32 kPathPositionRange = 33;
// The grid point rows' upper bound: the particle library's own limit.
constexpr f32 kGridPointsLimit = FYR_MAX_GRID_POINTS;

// Falls back to Point when there is no emitter or record. Rows that must tell a real Point emitter
// from a missing one test EmitterPropertiesOf themselves.
u32 TypeOf(fyr_effect_descriptor *owner) {
    const fyr_emitter_properties *properties = EmitterPropertiesOf(owner);
    return properties ? properties->emission_type : EmissionType_Point;
}

bool IsLineOrPath(u32 type) { return type == EmissionType_Line || type == EmissionType_Path; }

// The particles follow the line or path instead of leaving it.
bool FollowsLineOrPath(fyr_effect_descriptor *owner) {
    // The type has to be tested as well as the flags, because ApplyEmissionType leaves the flags
    // set when another type is chosen. It also guards the pointer: a null owner counts as Point,
    // so the flags are not read.
    return IsLineOrPath(TypeOf(owner)) &&
           (owner->property_flags & (FYR_PROPERTY_EDGE_TRAVERSAL | FYR_PROPERTY_USE_PATH_AS_TRAJECTORY));
}

fyr_graph *OwnerGraph(Editor *editor, fyr_effect_descriptor *owner, i32 graph_type) {
    // The same lookup as RowGraphOf but without its null check, so callers test the emitter first.
    return ItemGraphAt(owner, graph_type, ItemGraphIndex(editor, owner, graph_type));
}

// What changes with the emission type: a Path emitter gets its path (once;
// the path stays when another type is chosen later) and becomes the path
// being edited; the spawn sources of the effect are marked again.
void ApplyEmissionType(Editor *editor, fyr_effect_descriptor *owner, fyr_emitter_properties *properties, u32 type) {
    properties->emission_type = type;
    RecordRowKey(editor, owner, "emission_type", nullptr, nullptr);
    fyr_effect_descriptor *effect = editor->GetCurrentEffect();
    if (type == EmissionType_Path) {
        // Only an emitter that has no path yet gets one, so going from Path to Area and back to
        // Path finds the earlier path again instead of adding a second.
        if (owner->emitter_path_index == FYR_INVALID_INDEX && owner->library) {
            // The index must be stored before the next line, which finds the new path through the
            // owner alone.
            owner->emitter_path_index = fyr__add_emitter_path(owner->library);
            fyr_emitter_path *path = fyr__get_emitter_path(owner);
            path->path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
            // The nodes are rebuilt after the extrusion type is set, so that they are built with
            // it.
            fyr__rebuild_path_nodes(path);
        }
        editor->path_index = (i32)owner->emitter_path_index;
    }
    // Runs after the new type is stored, so the marking works from the new choice rather than the
    // old one.
    if (effect) fyr__mark_paired_emitters(effect);
    // These two types ask for a restart outright, while the others leave it to the refresh kind
    // whether one is needed.
    if (type == EmissionType_Path || type == EmissionType_OtherEmitter) {
        editor->CommitPropertyEdit(kRefreshRestart, kCommitAlways, nullptr);
    } else {
        editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitAlways, nullptr);
        // With -1 no path is being edited.
        editor->path_index = -1;
    }
}

// The entries of the emission type combo; an emitter that another spawns
// from offers neither Other Emitter nor Spawn on Ribbon.
i32 DrawEmissionTypeEntries(Editor *editor, fyr_effect_descriptor *owner, u32 current) {
    i32 chosen = -1;
    u32 count = 0;
    for (u32 value = 0; value < kEmissionTypeCount; ++value) {
        const char *name = RowValueName(&editor->emission_type_names, value, "Unknown");
        // The entry count doubles as the test for the last two types. At value 7 the count is 7
        // and the entry is greyed; the continue skips the increment, so value 8 still meets a
        // count of 7 and is greyed too.
        if (count == 7 && (owner->option_flags & FYR_OPTION_SPAWN_LOCATION_SOURCE)) {
            PushDisabledLook();
            ImGui::Text("%s", name);
            PopDisabledLook();
            editor->ShowTooltip(190);
            continue;
        }
        // Picking the type already in use leaves the result at -1, so it causes no restart and no
        // history entry.
        if (ImGui::Selectable(name, value == current) && value != current) chosen = (i32)value;
        // As long as no entry is greyed the count equals the value, so the tooltips run from 178
        // for type 0 to 186 for type 8.
        editor->ShowTooltip(178 + count);
        if (value == current) ImGui::SetItemDefaultFocus();
        ++count;
    }
    return chosen;
}

}  // namespace

PropertyRowRect DrawEmissionTypeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                    fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    const u32 current = properties->emission_type;
    // A stored type beyond the table is shown as the last entry, so 12 appears as type 8. The list
    // still receives the unclamped type, so no entry is marked as current and any enabled one can
    // be picked.
    const u32 shown = current < kEmissionTypeCount ? current : kEmissionTypeCount - 1;
    const fyr_str64 label = RowWidgetLabel(item, "Emission Type", nullptr);
    ImGui::SetNextItemWidth(kRowComboWidth);
    i32 chosen = -1;
    // Tall enough for all nine types: the toolkit's usual list shows eight.
    if (ImGui::BeginCombo(label.data, RowValueName(&editor->emission_type_names, shown, "Unknown"),
                          ImGuiComboFlags_HeightLarge)) {
        chosen = DrawEmissionTypeEntries(editor, emitter, current);
        ImGui::EndCombo();
    }
    rect.Add();
    editor->ShowTooltip(187);
    // The choice is applied only after the combo is closed and its rectangle and tooltip are
    // taken, so the list is drawn to its end with the old type.
    if (chosen >= 0) ApplyEmissionType(editor, emitter, properties, (u32)chosen);
    return rect.rect;
}

namespace {

// The area-size widget of each emission type: label and search twin, and
// whether it edits one value (a line's length).
struct AreaSizeWidget {
    const char *label;
    const char *search_label;
    bool single;
};

// Returns false and leaves `out` unset for types without a size of their own, so the widget may be
// read only after a true result.
bool AreaSizeWidgetOf(fyr_effect_descriptor *owner, u32 type, AreaSizeWidget *out) {
    switch (type) {
        case EmissionType_Area: *out = {"Area Size##property", "Area Size##property##search", false}; return true;
        case EmissionType_Line: *out = {"Line Length##property", "Line Length##property##search", true}; return true;
        case EmissionType_Ellipse: *out = {"Ellipse Size##property", "Ellipse Size##property##search", false}; return true;
        case EmissionType_Cylinder:
            *out = {"Cylinder Size##property", "Cylinder Size##property##search", false};
            return true;
        case EmissionType_Icosphere:
            *out = {"Icosphere Size##property", "Icosphere Size##property##search", false};
            return true;
        case EmissionType_Path:
            // On a path, a ribbon emitter's three values are the area its ribbons spawn in; for
            // other emitters they scale the path.
            if (owner->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
                *out = {"Ribbon Spawn Area##property", "Ribbon Spawn Area##propertysearch", false};
            else
                *out = {"Path Scale##property", "Path Scale##property##search", false};
            return true;
        default: return false;
    }
}

// The area graph button: opens the height graph (the graph editor shows
// the three together) and sets their range kind.
void DrawAreaSizeButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, fyr_graph **graphs,
                        u32 type, RowRect *rect) {
    char suffix[48];
    // The search copy of the row needs its own id, or the two buttons would clash when both are on
    // screen.
    snprintf(suffix, sizeof(suffix), "##emitterareasize%s", item && item->drawn_in_search_results ? "search" : "");
    const u32 glyph = IsGraphSelected(editor, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT) ? kGraphOpenIcon : kGraphClosedIcon;
    const fyr_str64 label = MakeWidgetLabel(IconText(glyph), 0, suffix);
    if (ImGui::Button(label.data)) {
        const i32 set = (i32)fyr__get_graph_set_index(owner, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT);
        editor->SelectGraph(FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, set, 0, 1);
        const u32 kind = type == EmissionType_Path ? kPathScaleRange : kAreaSizeRange;
        // All three graphs get the range kind although only the height graph is selected, because
        // they are edited side by side. Path values are scales and the other types' values are
        // sizes, so the kind follows the type.
        for (u32 i = 0; i < 3; ++i)
            if (graphs[i]) fyr__set_graph_range_kind(graphs[i], kind);
    }
    rect->Add();
}

// After the drag: values reach the graphs while it moves; its release
// records one entry per changed graph.
void FinishAreaSizeDrag(Editor *editor, fyr_effect_descriptor *owner, fyr_graph **graphs, const f32 *values,
                        bool single) {
    // The marks live in the editor because the row reads its values from the graphs again each
    // frame: by the release frame the copies and the graphs agree, and a comparison would find no
    // change.
    u8 *changed = editor->area_size_changed;
    if (ImGui::IsItemEdited()) {
        for (u32 i = 0; i < 3; ++i) {
            f32 *value = graphs[i] ? fyr__get_graph_first_value_ptr(graphs[i]) : nullptr;
            if (!value) continue;
            // A line's drag has already written to the height graph in place, so there is nothing
            // to copy or compare; only mark 1, the height, is set.
            if (single) {
                if (i == 1) changed[1] = 1;
                continue;
            }
            // The comparison must come before the write. With graphs at 1, 2, 3 and the middle
            // field dragged to 2.05, only mark 1 is set, so the release records the height alone.
            if (*value != values[i]) changed[i] = 1;
            *value = values[i];
        }
        return;
    }
    // On frames without an edit this goes on only when the drag has been released with a change;
    // otherwise the marks stay for a later frame.
    if (!editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr)) return;
    editor->MarkLibraryModified();
    for (u32 i = 0; i < 3; ++i) {
        if (!changed[i] || !graphs[i]) continue;
        PendingChange change = {};
        // Relies on the three area graph types being numbered in a row from the width: 0 gives the
        // width and 1 the height, the same order as `graphs`, `values` and the marks.
        change.graph_type = FYR_GRAPH_PROPERTY_EMITTER_WIDTH + (i32)i;
        change.change_code = kGraphValueEdited;
        // The first node is copied at release, so the entry holds the final value and not the
        // steps of the drag.
        change.node = *fyr__get_graph_first_node(graphs[i]);
        editor->RecordPendingChange(owner, &change);
    }
    // Without this reset the next drag would also record the graphs changed by this one.
    changed[0] = changed[1] = changed[2] = 0;
}

}  // namespace

PropertyRowRect DrawAreaSizeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!EmitterPropertiesOf(emitter)) return {};
    const u32 type = TypeOf(emitter);
    // A point has no extent, so not even the graph button is drawn.
    if (type == EmissionType_Point) return {};
    fyr_graph *graphs[3];
    f32 values[3];
    for (u32 i = 0; i < 3; ++i) {
        graphs[i] = OwnerGraph(editor, emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH + (i32)i);
        const f32 *value = graphs[i] ? fyr__get_graph_first_value_ptr(graphs[i]) : nullptr;
        // A missing graph shows as 0, and FinishAreaSizeDrag skips it when values are written
        // back.
        values[i] = value ? *value : 0.0f;
    }
    RowRect rect;
    DrawAreaSizeButton(editor, item, emitter, graphs, type, &rect);
    AreaSizeWidget widget;
    // Types without a size widget, such as Other Emitter, end here with the graph button alone.
    if (!AreaSizeWidgetOf(emitter, type, &widget)) return rect.rect;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kRowValueWidth);
    const fyr_str64 label = RowWidgetLabel(item, widget.label, widget.search_label);
    if (widget.single) {
        f32 *height = graphs[1] ? fyr__get_graph_first_value_ptr(graphs[1]) : nullptr;
        // The line's drag works directly on the height graph's value. Without that graph it edits
        // the local copy, which is dropped at the end of the frame.
        fyr_widgets::DragFloatClamped(label.data, height ? height : &values[1], 0.01f, 0.0f, 99999.0f, "%.2f");
    } else {
        // Here the drag changes only the local copies; FinishAreaSizeDrag moves them into the
        // graphs.
        fyr_widgets::DragFloatNClamped(label.data, values, 3, 0.01f, 0.0f, 99999.0f, "%.2f");
    }
    rect.Add();
    // Must stay behind the drag with no other widget between, since it asks for the state of the
    // last item.
    FinishAreaSizeDrag(editor, emitter, graphs, values, widget.single);
    return rect.rect;
}

PropertyRowRect DrawFillAreaRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!emitter) return {};
    // No tooltip: the tooltip table has no text for this checkbox.
    RowRect rect;
    // DrawSpawnOnGridRow reads this same flag: filling a cylinder hides its grid option.
    RowHistoryCheckbox(editor, item, emitter, "fill_area", "Fill Area", &emitter->option_flags, FYR_OPTION_FILL_AREA,
                       kRefreshRestartIfNeeded, nullptr, &rect);
    return rect.rect;
}

PropertyRowRect DrawSpawnOnGridRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                   fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!EmitterPropertiesOf(emitter)) return {};
    const u32 type = TypeOf(emitter);
    if (type == EmissionType_Ellipse || type == EmissionType_Icosphere) return {};
    if (type == EmissionType_Cylinder && (emitter->option_flags & FYR_OPTION_FILL_AREA)) return {};
    // On a path the checkbox continues the line of the row drawn before it. The call comes after
    // the early returns, so a row that is not drawn does not pull the next widget onto that line.
    if (type == EmissionType_Path) ImGui::SameLine();
    RowRect rect;
    const fyr_str64 label = RowWidgetLabel(item, "Grid Emission", nullptr);
    // The bit is switched in the emitter at once, so the commit below already works with the new
    // state.
    ImGui::CheckboxFlags(label.data, &emitter->option_flags, FYR_OPTION_SPAWN_ON_GRID);
    rect.Add();
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr))
        RecordRowKey(editor, emitter, "spawn_on_grid", nullptr, nullptr);
    editor->ShowTooltip(type == EmissionType_Path ? 195 : 194);
    return rect.rect;
}

PropertyRowRect DrawGridSpawnOptionsRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                        fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!emitter) return {};
    RowRect rect;
    // A random order has no direction to reverse, so the first checkbox is disabled while the
    // second is set. The flag is read before the second checkbox is drawn, so a click on that one
    // shows here from the next frame on.
    ImGui::BeginDisabled((emitter->option_flags & FYR_OPTION_GRID_SPAWN_RANDOM) != 0);
    RowHistoryFlag(editor, item, emitter, "grid_spawn_clockwise", "Reverse Spawn Direction", &emitter->option_flags,
                   FYR_OPTION_GRID_SPAWN_CLOCKWISE, kRefreshRestartIfNeeded, nullptr, 202, &rect);
    ImGui::EndDisabled();
    ImGui::SameLine();
    RowHistoryFlag(editor, item, emitter, "grid_spawn_random", "Spawn Randomly", &emitter->option_flags,
                   FYR_OPTION_GRID_SPAWN_RANDOM, kRefreshRestartIfNeeded, nullptr, 203, &rect);
    return rect.rect;
}

namespace {

// After a grid count widget changed a count: the counts stored again through
// the particle library's setter, which keeps them in the range its spawn
// steps take (the rows' own ranges lie inside it).
void KeepGridCounts(fyr_emitter_properties *properties) {
    // Looks at the last drawn item, so it must follow the count widget directly.
    if (!ImGui::IsItemEdited()) return;
    fyr__set_emitter_grid_counts(properties, properties->grid_rows, properties->grid_columns, properties->grid_depth);
}

// A float drag over several consecutive grid counts, one entry on release.
void DrawGridCountDrag(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                       fyr_emitter_properties *properties, u32 count, const char *label, u32 tooltip, RowRect *rect) {
    static const char *const kKeys[3] = {"grid_rows", "grid_columns", "grid_depth"};
    // Treats the record's fields as an array, so grid_rows, grid_columns and grid_depth must stay
    // adjacent and in the order of kKeys. A count of 2 covers the rows and columns only.
    f32 *values = &properties->grid_rows;
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    fyr_widgets::DragFloatNClamped(widget.data, values, (int)count, 1.0f, 1.0f, kGridPointsLimit, "%.0f");
    // Comes before the commit, so the history records the counts as the setter left them and not
    // as they were typed.
    KeepGridCounts(properties);
    rect->Add();
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr))
        RecordFloatKeys(editor, owner, "grid points", kKeys, values, count);
    editor->ShowTooltip(tooltip);
}

// One grid count: "Points", 75 pixels wide.
void DrawGridPointCount(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                        fyr_emitter_properties *properties, const char *key, f32 *value, u32 tooltip, RowRect *rect) {
    const fyr_str256 key_text = PropertyKey(key);
    // Shares the history text of the multi-value drag, so grid edits read alike for all shapes,
    // while the key still names the single field that changed.
    const fyr_str256 history = PropertyKey("grid points");
    const fyr_str64 widget = RowWidgetLabel(item, "Points", nullptr);
    ImGui::SetNextItemWidth(75.0f);
    editor->HistoryDragFloat(owner, &key_text, widget.data, value, 1.0f, 1.0f, kGridPointsLimit, "%.0f",
                             kRefreshRestartIfNeeded, &history);
    KeepGridCounts(properties);
    rect->Add();
    editor->ShowTooltip(tooltip);
}

}  // namespace

PropertyRowRect DrawGridPointsRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                  fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    // The shapes use different fields: an area takes all three counts, a cylinder rows and
    // columns, a line only columns, and an ellipse, path or ribbon only rows. Types not listed
    // draw nothing and return an empty rectangle.
    switch (properties->emission_type) {
        case EmissionType_Area:
            DrawGridCountDrag(editor, item, emitter, properties, 3, "Grid Dimensions", 207, &rect);
            break;
        case EmissionType_Line:
            DrawGridPointCount(editor, item, emitter, properties, "grid_columns", &properties->grid_columns, 207,
                               &rect);
            break;
        case EmissionType_Ellipse:
            DrawGridPointCount(editor, item, emitter, properties, "grid_rows", &properties->grid_rows, 207, &rect);
            break;
        case EmissionType_Cylinder:
            DrawGridCountDrag(editor, item, emitter, properties, 2, "Points", 207, &rect);
            break;
        case EmissionType_Path:
        case EmissionType_SpawnOnRibbon:
            DrawGridPointCount(editor, item, emitter, properties, "grid_rows", &properties->grid_rows, 208, &rect);
            break;
        default: break;
    }
    return rect.rect;
}

PropertyRowRect DrawIcosphereSubDivisionsRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                             fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    // An icosphere keeps its sub-division level, 1 to 5, in grid_rows, the field that holds row
    // counts for other shapes. Changing the type does not reset it, so the number carries over
    // between them.
    RowHistoryDragFloat(editor, item, emitter, "grid_rows", "Icosphere Sub Divisions", &properties->grid_rows, 0.0f,
                        1.0f, 5.0f, "%.0f", kRefreshRestartIfNeeded, "icoshere sub-divisions", 191, &rect);
    KeepGridCounts(properties);
    return rect.rect;
}

PropertyRowRect DrawIcosphereSpawnRandomRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                            fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    // Edits the same flag under the same key as DrawGridSpawnOptionsRow, so the choice survives a
    // change of shape; only the tooltip differs.
    return EmitterFlagRow(editor, item, emitter, "grid_spawn_random", "Spawn Randomly",
                          &fyr_effect_descriptor::option_flags, FYR_OPTION_GRID_SPAWN_RANDOM, kRefreshRestartIfNeeded,
                          nullptr, 204);
}

PropertyRowRect DrawAreaOpenEndsRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                    fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    // This flag is kept in property_flags, unlike the spawn options above, which are in
    // option_flags.
    return EmitterFlagRow(editor, item, emitter, "area_open_ends", "Open Ended Area",
                          &fyr_effect_descriptor::property_flags, FYR_PROPERTY_AREA_OPEN_ENDS, kRefreshRestartIfNeeded,
                          "open ended area", 205);
}

namespace {

// Carries the emission type through the combo's untyped data pointer to SkipDirection.
struct DirectionFilter {
    u32 type;
};

// Surface needs a shape with a surface; an emitter on another emitter has
// no path gradient.
bool SkipDirection(i32 value, void *data) {
    const u32 type = static_cast<DirectionFilter *>(data)->type;
    // True leaves the entry out. An area thus loses Surface but keeps the path gradient, an
    // ellipse keeps both, and an emitter on another emitter loses both.
    if (value == FYR_EMISSION_DIRECTION_SURFACE)
        return type != EmissionType_Ellipse && type != EmissionType_Cylinder && type != EmissionType_Icosphere;
    if (value == FYR_EMISSION_DIRECTION_PATH_GRADIENT) return type == EmissionType_OtherEmitter;
    return false;
}

}  // namespace

PropertyRowRect DrawEmissionDirectionRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                         fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_settings *settings = EmitterSettingsOf(emitter);
    if (!settings || !EmitterPropertiesOf(emitter)) return {};
    static const i32 kValues[kDirectionCount] = {0, 1, 2, 3, 4, 5, 6};
    // Particles that follow the line or path take their course from it, so the direction is shown
    // as disabled.
    const bool disabled = FollowsLineOrPath(emitter) != 0;
    DirectionFilter filter = {TypeOf(emitter)};
    // Clamps only what is shown: a stored -2 appears as entry 0 and a stored 9 as entry 6, and the
    // record keeps its value until another is picked.
    const i32 current = settings->emission_direction < 0 ? 0 : settings->emission_direction > 6 ? 6
                                                                                                : settings->emission_direction;
    const fyr_str64 label = RowWidgetLabel(item, "Emission Direction", nullptr);
    RowRect rect;
    if (disabled) PushDisabledLook();
    const i32 chosen = RowValueCombo(editor, label.data, &editor->emission_direction_names, current, kValues,
                                     kDirectionCount, SkipDirection, &filter, 211);
    if (disabled) PopDisabledLook();
    rect.Add();
    if (disabled) editor->ShowTooltip(210, true);
    else editor->ShowTooltip(209);
    // Compares with the stored value and not the clamped one, so a pick of the shown entry can
    // still replace a stored value that is out of range.
    if (chosen >= 0 && chosen != settings->emission_direction) {
        settings->emission_direction = chosen;
        RecordChosenValue(editor, emitter, "emission_direction", "emission direction", &editor->emission_direction_names,
                          chosen, kRefreshRestart);
    }
    return rect.rect;
}

namespace {

// One end-behaviour radio button over the copy, written back and recorded
// on release; faded while the particles do not traverse.
void DrawEndBehaviourButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                            fyr_emitter_settings *settings, i32 *copy, const char *label, i32 value, u32 tooltip,
                            bool faded, RowRect *rect) {
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    if (faded) PushDisabledLook();
    // The radio buttons of the row share one copy, so a click on an earlier button already shows
    // in those drawn after it in the same frame.
    ImGui::RadioButton(widget.data, copy, value);
    if (faded) PopDisabledLook();
    rect->Add();
    // Written back without a test: the copy started as the stored value, so without a click this
    // stores the same number again.
    settings->end_behaviour = *copy;
    // Each button makes its own commit test right after it is drawn, so the entry comes from the
    // button that was released.
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr))
        RecordRowKey(editor, owner, "end_behaviour", "end behaviour",
                     RowValueName(&editor->line_behaviour_names, *copy, ""));
    editor->ShowTooltip(tooltip);
}

}  // namespace

PropertyRowRect DrawEdgeTraversalRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                     fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_settings *settings = EmitterSettingsOf(emitter);
    if (!settings || !EmitterPropertiesOf(emitter)) return {};
    const bool path = TypeOf(emitter) == EmissionType_Path;
    RowRect rect;
    ImGui::Separator();
    // The two flags are handed over as a pair because a particle either traverses or uses the path
    // as its trajectory; DrawUsePathAsTrajectoryRow hands over the same pair the other way round.
    RowExclusiveFlag(editor, item, emitter, path ? "Traverse Path" : "Traverse Line", "edge_traversal",
                     &emitter->property_flags, FYR_PROPERTY_EDGE_TRAVERSAL, "use_path_as_trajectory",
                     &emitter->property_flags, FYR_PROPERTY_USE_PATH_AS_TRAJECTORY, kRefreshRestartIfNeeded, nullptr,
                     217, &rect);
    ImGui::SameLine();
    // Read after the checkbox, so the buttons fade or light up in the same frame as the click.
    const bool faded = !(emitter->property_flags & FYR_PROPERTY_EDGE_TRAVERSAL);
    i32 copy = settings->end_behaviour;
    DrawEndBehaviourButton(editor, item, emitter, settings, &copy, "Loop Around", FYR_END_BEHAVIOUR_LOOP, 218, faded,
                           &rect);
    ImGui::SameLine();
    // Let Free is offered for lines only; on a path the choice is between Loop Around and Kill.
    if (!path) {
        DrawEndBehaviourButton(editor, item, emitter, settings, &copy, "Let Free", FYR_END_BEHAVIOUR_LET_FREE, 219,
                               faded, &rect);
        ImGui::SameLine();
    }
    DrawEndBehaviourButton(editor, item, emitter, settings, &copy, "Kill", FYR_END_BEHAVIOUR_KILL, 220, faded, &rect);
    return rect.rect;
}

// With the path as trajectory the velocity graph holds the position along
// the path, so its range changes with the option.
PropertyRowRect DrawUsePathAsTrajectoryRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                           fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!emitter) return {};
    RowRect rect;
    const bool recorded = RowExclusiveFlag(editor, item, emitter, "Path is Trajectory", "use_path_as_trajectory",
                                           &emitter->property_flags, FYR_PROPERTY_USE_PATH_AS_TRAJECTORY,
                                           "edge_traversal", &emitter->property_flags, FYR_PROPERTY_EDGE_TRAVERSAL,
                                           kRefreshRestartIfNeeded, nullptr, 197, &rect);
    // The graph's range is touched only when the option was changed, not on each frame the row is
    // drawn.
    if (!recorded) return rect.rect;
    fyr_graph *velocity = OwnerGraph(editor, emitter, FYR_GRAPH_OVERTIME_VELOCITY);
    if (!velocity) return rect.rect;
    // The checkbox has already switched the flag, so this tests the new state.
    if (emitter->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY) {
        fyr__set_graph_range_kind(velocity, kPathPositionRange);
        // Nodes set as speeds may lie outside the range of a position along the path, so they are
        // corrected, after the new range kind is in place.
        fyr__correct_graph_nodes(velocity);
    } else {
        fyr__set_graph_range_kind(velocity, kVelocityRange);
    }
    return rect.rect;
}

PropertyRowRect DrawEmitterOffsetRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                     fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!emitter) return {};
    RowRect rect;
    RowHistoryFlag(editor, item, emitter, "emitter_handle_auto_center", "Center Emitter", &emitter->option_flags,
                   FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER, kRefreshRestartIfNeeded, nullptr, 221, &rect);
    // An emitter that centres itself takes no offset by hand. The flag is read after its checkbox,
    // so the offset fields come and go in the same frame as the click.
    if (emitter->option_flags & FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER) return rect.rect;
    const fyr_str64 label = RowWidgetLabel(item, "Emitter Offset", nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    // Edits the three offset fields through the address of the first, so x, y and z must stay
    // adjacent in the descriptor.
    fyr_widgets::DragFloatNClamped(label.data, &emitter->emitter_handle_x, 3, 0.01f, 0.0f, 0.0f, "%.2f");
    rect.Add();
    if (editor->CommitPropertyEdit(kRefreshRestartIfNeeded, kCommitOnRelease, nullptr)) {
        static const char *const keys[3] = {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z"};
        const f32 values[3] = {emitter->emitter_handle_x, emitter->emitter_handle_y, emitter->emitter_handle_z};
        // The keys and values are matched by position, so both lists must keep the order x, y, z;
        // the three are recorded together even if only one was dragged.
        RecordFloatKeys(editor, emitter, "emitter offset", keys, values, 3);
    }
    editor->ShowTooltip(223);
    return rect.rect;
}

}  // namespace fyr_editor
