// Ribbon emitter rows: emission type, segment count, compute shader, fixed
// angle and its normal, relative position, the width, scale, UV and
// over-length graphs; and the particle emitter's "Spawn Overlength of
// Ribbon" row.
#include <imgui.h>

#include <cmath>

#include "editor/history/history_records.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/emitter_rows.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"
#include "editor/shell/name_tables.h"

namespace fyr_editor {

namespace {

using fyr_widgets::kAngleDialNone;
using fyr_widgets::kAngleDialPointer;

// Draws the Dear ImGui rows that edit a ribbon emitter; a row returns the rectangle of its widget,
// or an empty one when it has no emitter to edit. Graph rows are constant descriptors handed to
// RibbonGraphRow or DrawUniformGraphRow together with the list of pending changes. The combo, drag
// and checkbox rows change the emitter in place and put the change into the history themselves or
// through a history widget. In the rows that record by key, the new value must be stored first,
// because RecordRowKey is given only the key and reads what the emitter then holds.
constexpr u32 kSegmentStep = 32;
// Both limits are multiples of kSegmentStep, so a count clamped to either one is still a whole
// number of steps.
constexpr u32 kMinSegments = 32;
constexpr u32 kMaxSegments = 1024;

// A graph drag of a ribbon row: "%.2f" at speed 0.01 unless told.
constexpr GraphRowDesc Ribbon(const char *label, const char *search_label, const char *button, i32 type, f32 maximum,
                              i32 refresh_kind, i32 mode, u32 tooltip) {
    // The values are positional, so their order must follow the fields of GraphRowDesc. The lower
    // bound is fixed at 0 here; a graph that needs negative values has to spell out its
    // descriptor, as kFixedAngle does.
    return {label, search_label, button, type, 0.01f, 0.0f, maximum, "%.2f", refresh_kind, mode, tooltip, 0,
            kAngleDialNone};
}

// Draws one graph row and settles which label and button id it uses in the search results. The
// descriptor is taken by value, so the labels filled in here never reach the shared constants.
PropertyRowRect RibbonGraphRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *ribbon, fyr_vector *pending,
                               GraphRowDesc desc, const char *search_button = nullptr) {
    if (!ribbon) return {};
    fyr_str64 twin;
    // Dear ImGui hides the text after "##" but keeps it in the widget id, so the twin looks the
    // same and has its own id: "UV Scale##overtime" becomes "UV Scale##overtimesearch". The buffer
    // must live until DrawGraphRow returns, as the descriptor only points at it.
    fyr__str_setf(&twin, "%ssearch", desc.label);
    if (!desc.search_label) desc.search_label = twin.data;
    // DrawGraphRow appends "search" to the button id; a few buttons keep
    // older search ids of their own, given whole.
    if (search_button && item && item->drawn_in_search_results) {
        desc.button_id = search_button;
        // The copy has its search mark cleared so that DrawGraphRow adds nothing to the id given
        // whole. With the mark gone the search label must be put in the place of the normal one by
        // hand, or the row would share its id with the one in the ordinary list.
        PropertyItem plain = *item;
        plain.drawn_in_search_results = 0;
        fyr_str64 label;
        fyr__str_setf(&label, "%s", desc.search_label);
        desc.label = label.data;
        return DrawGraphRow(editor, &plain, ribbon, pending, desc);
    }
    return DrawGraphRow(editor, item, ribbon, pending, desc);
}

constexpr GraphRowDesc kOvertimeWidth =
    Ribbon("Width Overtime##overtime", nullptr, "##widthovertime", 62, 999.0f, 1, kCommitLive, 94);
constexpr GraphRowDesc kOvertimeScale =
    Ribbon("Overal Scale Overtime##overtime", nullptr, "##ribbonscaleovertime", 64, 999.0f, 1, kCommitLive, 95);
// Unlike the overtime graphs, this one commits on release and with refresh kind 4, as the base
// width and width variation do.
constexpr GraphRowDesc kWidthOverLength =
    Ribbon("Width Over Length##overlength", nullptr, "##overlength", 83, 999.0f, 4, kCommitOnRelease, 123);
constexpr GraphRowDesc kUvOffset = Ribbon("UV Offset##overtime", nullptr, "##uvoffsety", 75, 999.0f, 1, kCommitLive, 113);
constexpr GraphRowDesc kUvScale = Ribbon("UV Scale##overtime", nullptr, "##uvscaley", 76, 999.0f, 1, kCommitLive, 114);
constexpr GraphRowDesc kOverlengthIntensity =
    Ribbon("Intensity##overlength", nullptr, "##overlengthintensity", 79, 20.0f, 0, kCommitLive, 119);
constexpr GraphRowDesc kOverlengthAlphaSharpness =
    Ribbon("Alpha Sharpness##overlength", nullptr, "##overlengthalpha_sharpness", 80, 1.0f, 0, kCommitLive, 120);
constexpr GraphRowDesc kOverlengthCurvedAlpha =
    Ribbon("Curved Alpha##overlength", nullptr, "##overlengthcurved_alpha", 81, 1.0f, 0, kCommitLive, 121);
constexpr GraphRowDesc kOverlengthGradientMap =
    Ribbon("Gradient Map##overlength", nullptr, "##overlengthgradientmap", 82, 10.0f, 0, kCommitLive, 122);
constexpr GraphRowDesc kClipStart =
    Ribbon("Clip Start Overtime##overlength", nullptr, "##overtimeclipoffset", 77, 1.0f, 0, kCommitLive, 125);
// The search label is given whole because its suffix is "##overtimesearch"; the one built from the
// label would end in "##overlengthsearch".
constexpr GraphRowDesc kClipEnd = Ribbon("Clip End Overtime##overlength", "Clip End Overtime##overtimesearch",
                                         "##overtimeclipsize", 78, 1.0f, 0, kCommitLive, 126);
// This row and the width variation go to DrawUniformGraphRow directly, without the step that
// builds a missing search label, so their descriptors carry one.
constexpr GraphRowDesc kBaseWidth = {"Base Width##base", "Base Width##base##search", "##basewidth", 30, 0.001f, 0.0f,
                                     99999.0f, "%.3f", 4, kCommitOnRelease, 53, 0, kAngleDialNone};
constexpr GraphRowDesc kWidthVariation = {"Width Variation##variation", "Width Variation##variation##search",
                                          "##varwidth", 40, 0.001f, 0.0f, 99999.0f, "%.3f", 4, kCommitOnRelease, 67,
                                          0, kAngleDialNone};
// Its history shows the stored radians: the queued change has no degrees
// flag.
constexpr GraphRowDesc kFixedAngle = {"Fixed Angle##overtime", nullptr, "##ribbonfixedangle", 84, 0.5f, -4320.0f,
                                      4320.0f, "%.1f", 1, kCommitLive, 124, 1, kAngleDialPointer};

// Choosing Path for a ribbon of another stored type: the type written and
// recorded, a path made when it has none, the path selected.
void ChooseRibbonPath(Editor *editor, fyr_effect_descriptor *ribbon, fyr_emitter_properties *properties) {
    properties->emission_type = EmissionType_Path;
    RecordRowKey(editor, ribbon, "emission_type", nullptr, nullptr);
    // An emitter that already has a path keeps it, with its nodes. A new one needs the library to
    // be added to.
    if (ribbon->emitter_path_index == FYR_INVALID_INDEX && ribbon->library) {
        ribbon->emitter_path_index = fyr__add_emitter_path(ribbon->library);
        // The lookup goes through the emitter, so the new index has to be stored before it. The
        // extrusion type is likewise set before the nodes are rebuilt.
        fyr_emitter_path *path = fyr__get_emitter_path(ribbon);
        path->path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
        fyr__rebuild_path_nodes(path);
    }
    editor->path_index = (i32)ribbon->emitter_path_index;
    editor->CommitPropertyEdit(3, kCommitAlways, nullptr);
}

// Returns either the table's name or the caller's buffer, so the buffer must outlive every use of
// the result. The longest text, "Unknown (4294967295)", takes 21 bytes with its terminator and
// fits the 32 the callers pass.
const char *NameOr(const char *name, u32 value, char *buffer, u32 size) {
    if (name) return name;
    snprintf(buffer, size, "Unknown (%u)", value);
    return buffer;
}

// The index of the first component that differs, else 3.
u32 FirstChanged(const f32 before[3], const f32 after[3]) {
    for (u32 i = 0; i < 3; ++i) {
        if (before[i] != after[i]) return i;
    }
    return 3;
}

}  // namespace

// Rounds down to a multiple of 32, then clamps: 100 gives 96, 20 gives 0 and then 32, and 5000
// gives 4992 and then 1024. The narrowing to 32 bits comes after the clamp, so a huge count cannot
// wrap into a small one.
u32 SnapRibbonSegmentCount(u64 count) {
    const u64 rounded = count - count % kSegmentStep;
    if (rounded < kMinSegments) return kMinSegments;
    if (rounded > kMaxSegments) return kMaxSegments;
    return (u32)rounded;
}

// Makes the vector unit length by changing only the other two components, apart from clamping the
// kept one to -1..1. Moving x of (0, 0, 1) to 0.6 gives (0.6, 0, 1) on entry; the rest is sqrt(1 -
// 0.36) = 0.8, and the result is (0.6, 0, 0.8). A plain normalization would pull the value away
// from what the user is dragging.
void NormalizeKeepComponent(f32 vector[3], u32 keep) {
    if (keep > 2) return;
    f32 kept = vector[keep];
    // Written as a negated test because every comparison with NaN is false; "kept < -1.0f" would
    // let NaN through to the square root.
    if (!(kept >= -1.0f)) kept = -1.0f;  // also NaN
    if (kept > 1.0f) kept = 1.0f;
    const u32 a = (keep + 1) % 3, b = (keep + 2) % 3;
    // The length the other two components must have together. At a kept value of 1 or -1 it is 0,
    // and both of them become 0.
    const f32 rest = std::sqrt(std::fmax(0.0f, 1.0f - kept * kept));
    const f32 length = std::sqrt(vector[a] * vector[a] + vector[b] * vector[b]);
    vector[keep] = kept;
    // Also catches a NaN length, and an infinite one from squares that overflow, before either is
    // used as a divisor.
    if (!(length > 1e-4f) || !std::isfinite(length)) {
        // No direction left in the other two: share the rest evenly.
        vector[a] = vector[b] = rest * 0.70710678f;
        return;
    }
    // Dividing by the old length and multiplying by the rest keeps the signs and the ratio of the
    // two components.
    vector[a] = vector[a] / length * rest;
    vector[b] = vector[b] / length * rest;
}

// One parameter list for all the rows here. The path parameter has no name because none of them
// uses it.
#define FYR_RIBBON_ROW_ARGS                                                                                      \
    PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,          \
        fyr_vector *pending_changes, fyr_emitter_path *

// Path is the only type offered. An emitter stored with another type shows that type's name in the
// closed combo, and no entry is marked as selected until Path is chosen.
PropertyRowRect DrawRibbonEmissionTypeRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_properties *properties = emitter ? fyr__get_emitter_properties(emitter) : nullptr;
    if (!properties) return {};
    char unknown[32];
    const char *current = NameOr(NameTableText(&editor->ribbon_emission_type_names, properties->emission_type),
                                 properties->emission_type, unknown, sizeof(unknown));
    const fyr_str64 label = RowWidgetLabel(item, "Emission Type", nullptr);
    ImGui::SetNextItemWidth(200.0f);
    const bool open = ImGui::BeginCombo(label.data, current);
    // Taken before the list is filled, so it measures the combo box and not an entry of its popup.
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    if (open) {
        const bool selected = properties->emission_type == EmissionType_Path;
        if (ImGui::Selectable("Path", selected) && !selected) ChooseRibbonPath(editor, emitter, properties);
        if (selected) ImGui::SetItemDefaultFocus();
        editor->ShowTooltip(188);
        ImGui::EndCombo();
    }
    editor->ShowTooltip(187);
    return rect;
}

PropertyRowRect DrawRibbonSegmentCountRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    // The type is checked before the ribbon settings are fetched, since other emitters reach this
    // point with the same descriptor struct.
    if (!emitter || emitter->type != FYR_DESCRIPTOR_RIBBON_EMITTER) return {};
    fyr_ribbon_settings *settings = fyr__get_ribbon_settings(emitter);
    // The drag works on a copy, so the emitter only ever receives snapped counts. The copy starts
    // again from the stored count each frame: 64 dragged to 80 snaps back to 64, which is why the
    // drag speed is a whole step of 32.
    u32 count = settings->ribbon_segment_count;
    const u32 minimum = kMinSegments, maximum = kMaxSegments;
    const fyr_str64 label = RowWidgetLabel(item, "Segment Count", nullptr);
    ImGui::SetNextItemWidth(150.0f);
    fyr_widgets::DragUIntClamped(label.data, &count, 32.0f, minimum, maximum);
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // Both questions concern the last widget drawn, so they are asked before anything else is
    // submitted.
    const bool edited = ImGui::IsItemEdited();
    const bool released = ImGui::IsItemDeactivatedAfterEdit();
    // While the drag goes on, the count is applied for the preview without a history entry; the
    // release is left to the branch below.
    if (edited && !released) {
        settings->ribbon_segment_count = SnapRibbonSegmentCount(count);
        fyr__apply_ribbon_segment_count(emitter);
        editor->CommitPropertyEdit(1, kCommitAlways, nullptr);
    }
    // On release the entry is written once for the whole drag. If the value did not change in this
    // last frame, the stored count from the earlier frames is the one to keep.
    if (editor->CommitPropertyEdit(3, kCommitOnRelease, nullptr)) {
        settings->ribbon_segment_count = SnapRibbonSegmentCount(edited ? count : settings->ribbon_segment_count);
        RecordRowKey(editor, emitter, "ribbon_segment_count", nullptr, nullptr);
        fyr__apply_ribbon_segment_count(emitter);
    }
    editor->ShowTooltip(344);
    return rect;
}

// The label does not depend on the item, so this row has no search twin.
PropertyRowRect DrawRibbonComputeShaderRow(FYR_RIBBON_ROW_ARGS) {
    (void)item, (void)effect, (void)pending_changes;
    if (!emitter || emitter->type != FYR_DESCRIPTOR_RIBBON_EMITTER) return {};
    fyr_ribbon_settings *settings = fyr__get_ribbon_settings(emitter);
    char unknown[32];
    const char *current = NameOr(NameTableText(&editor->ribbon_generation_names, settings->ribbon_shader_type),
                                 settings->ribbon_shader_type, unknown, sizeof(unknown));
    ImGui::SetNextItemWidth(200.0f);
    const bool open = ImGui::BeginCombo("Ribbon Compute Shader", current);
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // EndCombo may only follow a BeginCombo that returned true, so the closed case leaves here.
    if (!open) return rect;
    for (u32 value = 0; value < 3; ++value) {
        const char *name = NameTableText(&editor->ribbon_generation_names, value);
        // A value without a name in the table is left out of the list, though the closed combo can
        // still show it as unknown.
        if (!name) continue;
        const bool selected = settings->ribbon_shader_type == value;
        if (ImGui::Selectable(name, selected) && !selected) {
            settings->ribbon_shader_type = value;
            RecordRowKey(editor, emitter, "ribbon_shader_type", "ribbon shader type", name);
            fyr__apply_ribbon_segment_count(emitter);
            editor->CommitPropertyEdit(3, kCommitAlways, nullptr);
        }
        if (selected) ImGui::SetItemDefaultFocus();
        editor->ShowTooltip(347 + value);
    }
    ImGui::EndCombo();
    return rect;
}

PropertyRowRect DrawRibbonFixedAngleRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect;
    if (!emitter) return {};
    // Remembers the queue's length so that only the changes this row adds are altered: with 2
    // waiting before and 3 after, just index 2 is touched. Changes queued by other rows keep their
    // flag.
    const u32 queued = pending_changes ? pending_changes->count : 0;
    const PropertyRowRect rect = RibbonGraphRow(editor, item, emitter, pending_changes, kFixedAngle);
    for (u32 i = queued; pending_changes && i < pending_changes->count; ++i) {
        fyr__vector_at<PendingChange>(pending_changes, i)->angle = 0;
    }
    return rect;
}

// The normal stays unit length, keeping the component the user moved. The
// preview follows every change; the history gets one entry per drag, when
// it is released.
PropertyRowRect DrawRibbonFixedAngleNormalRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    if (!emitter || emitter->type != FYR_DESCRIPTOR_RIBBON_EMITTER) return {};
    fyr_ribbon_settings *settings = fyr__get_ribbon_settings(emitter);
    // The three components are handled as an array, which relies on y and z following x directly
    // in the settings.
    f32 *normal = &settings->ribbon_fixed_angle_normal_x;
    // The drag writes into the settings in place, so the old values must be saved first to tell
    // which component moved.
    const f32 before[3] = {normal[0], normal[1], normal[2]};
    const fyr_str64 label = RowWidgetLabel(item, "Fixed Angle Normal##overtime", "Fixed Angle Normal##overtimesearch");
    ImGui::SetNextItemWidth(150.0f);
    fyr_widgets::DragFloatNClamped(label.data, normal, 3, 0.01f, -1.0f, 1.0f, "%.2f");
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    if (ImGui::IsItemEdited()) NormalizeKeepComponent(normal, FirstChanged(before, normal));
    editor->CommitPropertyEdit(0, kCommitLive, nullptr);
    // By now the vector has been normalized, so the entry holds the final values. All three keys
    // go into one entry because moving one component changes the others too.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        HistoryEntry entry;
        editor->BeginValueHistoryEntry(&entry, emitter);
        for (const char *key : {"ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y",
                                "ribbon_fixed_angle_normal_z"}) {
            const fyr_str256 name = PropertyKey(key);
            editor->AddValueToHistoryEntry(emitter, &entry, &name);
        }
        editor->CommitValueHistoryEntry(emitter, &entry, "fixed angle normal", "%f, %f, %f", normal[0], normal[1],
                                        normal[2]);
    }
    editor->ShowTooltip(350);
    return rect;
}

PropertyRowRect DrawRibbonRelativePositionRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    if (!emitter) return {};
    const fyr_str256 name = PropertyKey("relative_position");
    const fyr_str256 empty = PropertyKey("");
    const fyr_str64 label = RowWidgetLabel(item, "Relative Position", nullptr);
    editor->HistoryCheckboxFlags(emitter, &name, label.data, &emitter->option_flags, FYR_OPTION_RELATIVE_POSITION, 3,
                                 &empty);
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    editor->ShowTooltip(257);
    // Comes after the rectangle and tooltip, and puts the next widget drawn on this row's line.
    ImGui::SameLine();
    return rect;
}

PropertyRowRect DrawRibbonBaseWidthRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect;
    if (!emitter) return {};
    const u8 uniform = (emitter->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE) ? 1 : 0;
    return DrawUniformGraphRow(editor, item, emitter, pending_changes, kBaseWidth, uniform);
}

PropertyRowRect DrawRibbonWidthVariationRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect;
    if (!emitter) return {};
    // The same flag as for the base width, so both rows switch between uniform and separate
    // handling together.
    const u8 uniform = (emitter->property_flags & FYR_PROPERTY_BASE_UNIFORM_SIZE) ? 1 : 0;
    return DrawUniformGraphRow(editor, item, emitter, pending_changes, kWidthVariation, uniform);
}

// The variable arguments let a row pass its own search button id after the descriptor; without one
// RibbonGraphRow's null default applies. That function also handles a null emitter.
#define FYR_RIBBON_GRAPH_ROW(name, ...)                                                                        \
    PropertyRowRect name(FYR_RIBBON_ROW_ARGS) {                                                               \
        (void)effect;                                                                                         \
        return RibbonGraphRow(editor, item, emitter, pending_changes, __VA_ARGS__);                           \
    }

// The last three rows give a search id with an underscore, such as
// "##overlengthgradientmap_search", where the appended form would read
// "##overlengthgradientmapsearch".
FYR_RIBBON_GRAPH_ROW(DrawRibbonWidthOvertimeRow, kOvertimeWidth)
FYR_RIBBON_GRAPH_ROW(DrawRibbonOvertimeScaleRow, kOvertimeScale)
FYR_RIBBON_GRAPH_ROW(DrawRibbonWidthOverLengthRow, kWidthOverLength)
FYR_RIBBON_GRAPH_ROW(DrawRibbonUvOffsetRow, kUvOffset)
FYR_RIBBON_GRAPH_ROW(DrawRibbonUvScaleRow, kUvScale)
FYR_RIBBON_GRAPH_ROW(DrawRibbonOverlengthIntensityRow, kOverlengthIntensity)
FYR_RIBBON_GRAPH_ROW(DrawRibbonOverlengthAlphaSharpnessRow, kOverlengthAlphaSharpness)
FYR_RIBBON_GRAPH_ROW(DrawRibbonOverlengthCurvedAlphaRow, kOverlengthCurvedAlpha)
FYR_RIBBON_GRAPH_ROW(DrawRibbonOverlengthGradientMapRow, kOverlengthGradientMap, "##overlengthgradientmap_search")
FYR_RIBBON_GRAPH_ROW(DrawRibbonClipStartRow, kClipStart, "##overtimeclipoffset_search")
FYR_RIBBON_GRAPH_ROW(DrawRibbonClipEndRow, kClipEnd, "##overtimeclipsize_search")

#undef FYR_RIBBON_GRAPH_ROW

// The particle emitter spawns along the ribbon's length: the same bit that
// spawns on a grid for the other emission types.
PropertyRowRect DrawSpawnOverlengthOfRibbonRow(FYR_RIBBON_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    if (!emitter) return {};
    // The key must name the same property as the flag toggled below, or the history would record
    // something other than the bit that changed.
    const fyr_str256 name = PropertyKey("spawn_on_grid");
    const fyr_str256 empty = PropertyKey("");
    const fyr_str64 label = RowWidgetLabel(item, "Spawn Overlength of Ribbon", nullptr);
    editor->HistoryCheckboxFlags(emitter, &name, label.data, &emitter->option_flags, FYR_OPTION_SPAWN_ON_GRID, 4,
                                 &empty);
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    editor->ShowTooltip(199);
    return rect;
}

#undef FYR_RIBBON_ROW_ARGS

}  // namespace fyr_editor
