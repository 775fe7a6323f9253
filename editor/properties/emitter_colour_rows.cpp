// Particle emitter rows of the groups "Particle Noise" and "Color and
// Blending". The colour rows also serve ribbon emitters (their r_ items).
#include <imgui.h>

#include "editor/commands/library_edits.h"
#include "editor/core/icons.h"
#include "editor/graph/color_gradient.h"
#include "editor/history/history.h"
#include "editor/history/hue_shift.h"
#include "editor/library/effect_records.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"
#include "editor/shell/name_tables.h"

namespace fyr_editor {

namespace {

using fyr_widgets::kAngleDialNone;

// A graph drag: "%.2f", tooltip, with the twin "search" appended to its id.
constexpr GraphRowDesc Drag(const char *label, const char *search_label, const char *button, i32 type, f32 speed,
                            f32 minimum, f32 maximum, i32 refresh_kind, i32 mode, u32 tooltip) {
    // Positional, in the field order of GraphRowDesc. Only the "%.2f" format, the 0 and the
    // missing dial are fixed here; speed, range, refresh kind and commit mode are left to each
    // row.
    return {label, search_label, button, type, speed, minimum, maximum, "%.2f", refresh_kind, mode, tooltip, 0,
            kAngleDialNone};
}

// Adds the emitter check and the search label to DrawGraphRow. The descriptor is taken by value
// because the label may be filled in; the shared constants stay as they are.
PropertyRowRect GraphRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                         GraphRowDesc desc) {
    if (!emitter) return {};
    fyr_str64 twin;
    // Derives the id for the search results from the normal label: "Base Noise Offset##base" gives
    // "Base Noise Offset##basesearch", which reads the same on screen. The descriptor may point
    // into twin, so twin has to live until DrawGraphRow has returned.
    fyr__str_setf(&twin, "%ssearch", desc.label);
    // A label given in the descriptor takes precedence. Only kMotionRandomnessResolution brings
    // one.
    if (!desc.search_label) desc.search_label = twin.data;
    return DrawGraphRow(editor, item, emitter, pending, desc);
}

// --- Noise -------------------------------------------------------------------

constexpr GraphRowDesc kBaseNoiseOffset =
    Drag("Base Noise Offset##base", nullptr, "##basenoiseoffset", 36, 0.01f, 0.0f, 20.0f, 4, kCommitOnRelease, 63);
constexpr GraphRowDesc kVariationNoiseOffset = Drag("Noise Offset Variation##variation", nullptr, "##noiseoffset", 47,
                                                    0.05f, 0.0f, 1000.0f, 4, kCommitOnRelease, 76);
// Names graph type 48, as kMotionRandomnessResolution does. Both rows edit the same graph, but
// with different texts, steps, upper limits and tooltips, so a value set in one appears in the
// other.
constexpr GraphRowDesc kNoiseResolution = Drag("Noise Resolution##variation", nullptr, "##noiseresolution", 48, 0.01f,
                                               0.0f, 10000.0f, 4, kCommitOnRelease, 77);
// Written out in full because Drag fixes the format to two decimals, and a step of 0.001 would not
// show there; 0.001 itself would read as 0.00.
constexpr GraphRowDesc kVelocityTurbulance = {"Velocity Turbulance##overtime", nullptr,
                                              "##velocity_turbulance_overtime", 70, 0.001f, 0.0f, 2000.0f, "%.3f", 4,
                                              kCommitOnRelease, 108, 0, kAngleDialNone};
constexpr GraphRowDesc kOvertimeNoiseResolution =
    Drag("Noise Resolution Overtime##overtime", nullptr, "##noise_resolution_overtime", 73, 0.01f, 0.0f, 999.0f, 4,
         kCommitOnRelease, 110);
constexpr GraphRowDesc kMotionRandomness =
    Drag("Motion Randomness Variation##variation", nullptr, "##motion_randomness_variation", 49, 0.05f, 0.0f, 1000.0f,
         4, kCommitOnRelease, 78);
// The search label is given by hand because it ends in "##overtimesearch", while the derived one
// would end in "##variationsearch".
constexpr GraphRowDesc kMotionRandomnessResolution =
    Drag("Motion Randomness Resolution##variation", "Motion Randomness Resolution##overtimesearch",
         "##motion_randomness_resolution", 48, 0.05f, 0.0f, 1000.0f, 4, kCommitOnRelease, 112);
constexpr GraphRowDesc kOvertimeMotionRandomness =
    Drag("Motion Randomness Overtime##overtime", nullptr, "##motion_randomness_overtime", 74, 0.05f, 0.0f, 1000.0f, 4,
         kCommitOnRelease, 111);

// The motion randomness rows' buttons have search ids of their own; the
// button id is chosen here, since DrawGraphRow appends "search".
PropertyRowRect MotionRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                          GraphRowDesc desc, const char *search_button) {
    // Works on the local copy of the descriptor. Outside the search results the button keeps the
    // id from the constant.
    if (item && item->drawn_in_search_results) desc.button_id = search_button;
    return GraphRow(editor, item, emitter, pending, desc);
}

// Entry tooltips of the noise algorithms (none for None).
constexpr u32 kNoiseTooltips[4] = {0, 273, 275, 276};

// The stored algorithm's name, or a marker for a value outside the table.
const char *NoiseName(Editor *editor, i32 value, char *buffer, u32 size) {
    // The text comes either from the editor's name table or from the caller's buffer, so the
    // caller must keep the buffer alive while it uses the result. A stored value of 7 with no name
    // gives "Unknown (7)".
    const char *name = NameTableText(&editor->noise_names, value);
    if (name) return name;
    snprintf(buffer, size, "Unknown (%d)", value);
    return buffer;
}

// Stores the chosen algorithm, records it under its name rather than its number, then commits with
// refresh kind 3. The setting is written first, so the refresh works with the new algorithm.
void ChooseNoise(Editor *editor, fyr_effect_descriptor *emitter, fyr_emitter_settings *settings, i32 value,
                 const char *name) {
    // Picking the entry that is already active leaves no history entry and causes no refresh.
    if (settings->noise_algorithm == value) return;
    settings->noise_algorithm = value;
    RecordRowKey(editor, emitter, "noise_algorithm", "noise algorithm", name);
    editor->CommitPropertyEdit(3, kCommitAlways, nullptr);
}

// --- Colour ------------------------------------------------------------------

// The colour ramp of the item baked again and given to the renderer; a
// ribbon's preview follows its path.
void RefreshItemRamp(Editor *editor, fyr_effect_descriptor *item, bool ribbon_lookup) {
    if (!editor->library) return;
    // The order matters: the ramp is baked, then uploaded, then the emitter's ramp index is
    // updated, and only then do the GPU records go out. Sending the records earlier would send
    // them ahead of the index update.
    fyr__update_color_ramp(editor->library, item->graph_set_index);
    editor->UploadColorRamps();
    fyr__update_emitter_color_ramp_index(item);
    UploadRowGpuRecords(editor);
    if (ribbon_lookup && item->type == FYR_DESCRIPTOR_RIBBON_EMITTER) {
        // The path's preview is rebuilt only if the ribbon has a path, but the lookup is marked
        // dirty for a ribbon emitter either way.
        if (fyr_emitter_path *path = RibbonPath(item)) editor->RefreshPreviewRibbons(path);
        MarkLookupDirty(editor);
    }
}

// The blend factor and heat response rows bake the ramp on every committed
// change (they are part of it), before the change is queued.
PropertyRowRect RampGraphRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                             GraphRowDesc desc) {
    if (!emitter) return {};
    const PropertyRowRect rect = GraphRow(editor, item, emitter, pending, desc);
    // Asks about the last ImGui item, which is whatever DrawGraphRow drew last. No widget may be
    // added between that call and this test, or edits of the drag would go unnoticed here.
    if (!ImGui::IsItemEdited()) return rect;
    fyr_graph *graph = RowGraphOf(editor, emitter, desc.graph_type);
    // The curve around the first node is smoothed before the ramp is baked, so that the ramp is
    // made from the adjusted curve. A graph without nodes skips this step, but the ramp is still
    // baked.
    if (graph && fyr__get_graph_first_node(graph)) fyr__smooth_around_graph_node(graph, fyr__get_graph_first_node(graph));
    RefreshItemRamp(editor, emitter, true);
    return rect;
}

// Has refresh kind 0 because the visible update comes from RampGraphRow, which bakes and uploads
// the ramp itself after an edit. Heat response works the same way.
constexpr GraphRowDesc kBlendFactor = Drag("Blendfactor Overtime##overtime", nullptr, "##opacityovertime", 53, 0.01f,
                                           0.0f, 1.0f, 0, kCommitLive, 86);
constexpr GraphRowDesc kHeatResponse = Drag("Heat Response##overtime", nullptr, "##heatresponseovertime", 54, 0.01f,
                                            0.0f, 10.0f, 0, kCommitLive, 92);
// Shares its step, range and refresh kind with heat response but is drawn by the plain GraphRow,
// so an edit does not bake the ramp.
constexpr GraphRowDesc kGradientMapper = Drag("Gradient Mapper##overtime", nullptr, "##gradientmapperovertime", 60,
                                              0.01f, 0.0f, 10.0f, 0, kCommitLive, 91);
constexpr GraphRowDesc kOvertimeIntensity = Drag("Intensity Overtime##overtime", nullptr, "##intensityovertime", 57,
                                                 0.01f, 0.0f, 20.0f, 1, kCommitLive, 88);
// Unlike the intensity over time, which is live with refresh kind 1, this factor is committed on
// release with refresh kind 4, and its range goes to 999 instead of 20.
constexpr GraphRowDesc kIntensityFactor = Drag("Intensity Factor##factor", nullptr, "##intensityfactor", 88, 0.01f,
                                               0.0f, 999.0f, 4, kCommitOnRelease, 118);
constexpr GraphRowDesc kAlphaSharpness = Drag("Alpha Sharpness##overtime", nullptr, "##alphasharpnessovertime", 58,
                                              0.01f, 0.0f, 1.0f, 0, kCommitLive, 89);
constexpr GraphRowDesc kCurvedAlpha = Drag("Curved Alpha##overtime", nullptr, "##curvedalphaovertime", 59, 0.01f, 0.0f,
                                           1.0f, 0, kCommitLive, 90);

// The position in this array is the value stored in color_interpolation_mode, so reordering the
// names would change the meaning of stored modes. The combo passes the count of 4 separately.
constexpr const char *kInterpolationModes[4] = {"Linear sRGB", "OKLCH", "HSL", "Linear RGB"};

// One frame of the hue slider's change: the colour graphs turned from the
// hue base, the ramp baked again and given to the renderer.
void ApplyEmitterHue(Editor *editor, fyr_effect_descriptor *item, EffectEditorRecord *record) {
    fyr_graph_set *set = ItemGraphSet(item, false);
    if (!set || !editor->library) return;
    // The shift starts from the saved hue base, not from the colours of the previous frame, so it
    // does not add up: moving the slider to 10 and then to 20 leaves a turn of 20, not 30.
    ApplyHueShiftToEmitter(record, set, record->hue, record->hue_factor);
    // The preview restarts only if the bake reports true; the upload, the index update and the GPU
    // records below follow in either case.
    if (fyr__update_color_ramp(editor->library, item->graph_set_index)) editor->RestartPreviewEffect(0.0f);
    if (fyr_emitter_path *path = RibbonPath(item)) editor->RefreshPreviewRibbons(path);
    editor->UploadColorRamps();
    fyr__update_emitter_color_ramp_index(item);
    UploadRowGpuRecords(editor);
}

// A flag checkbox recorded in the history.
PropertyRowRect FlagRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, const char *key,
                        const char *label, u32 bit, i32 refresh_kind, u32 tooltip) {
    if (!emitter) return {};
    const fyr_str256 name = PropertyKey(key);
    const fyr_str256 empty = PropertyKey("");
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    // The checkbox works on a single bit of option_flags, so the other options in the word are
    // left alone.
    editor->HistoryCheckboxFlags(emitter, &name, widget.data, &emitter->option_flags, bit, refresh_kind, &empty);
    // Taken right after the checkbox, since ImGui gives the rectangle of the last item only.
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    editor->ShowTooltip(tooltip);
    return rect;
}

}  // namespace

// Parameter list shared by the rows below, matching the catalogue's draw column. The emitter path
// is unnamed, so no body can use it; the other parameters a body does not need are cast to void to
// avoid warnings.
#define FYR_EMITTER_ROW_ARGS                                                                                     \
    PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,          \
        fyr_vector *pending_changes, fyr_emitter_path *

// A framed notice: with the path as trajectory, noise moves nothing.
PropertyRowRect DrawNoiseUnavailableRow(FYR_EMITTER_ROW_ARGS) {
    (void)item, (void)editor, (void)effect, (void)emitter, (void)pending_changes;
    fyr_widgets::BeginTitledGroupPanel(ImVec2(-1.0f, 0.0f), "%s", IconText(0xF206));
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    ImGui::TextWrapped("Noise will currently have no effect because use path as trajectory is currently selected "
                       "under Emission Type.");
    ImGui::Dummy(ImVec2(0.0f, 1.0f));
    fyr_widgets::EndTitledGroupPanel();
    // The notice edits nothing, so it reports no rectangle for a control.
    return {};
}

// Draws the combo by hand instead of from a fixed list, since the names come from the editor's
// table and each entry can have its own tooltip. Without an emitter or its settings nothing is
// drawn.
PropertyRowRect DrawNoiseAlgorithmRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_emitter_settings *settings = emitter ? fyr__get_emitter_settings(emitter) : nullptr;
    if (!settings) return {};
    char unknown[32];
    const fyr_str64 label = RowWidgetLabel(item, "Noise Algorithm", nullptr);
    ImGui::SetNextItemWidth(200.0f);
    const bool open = ImGui::BeginCombo(label.data, NoiseName(editor, settings->noise_algorithm, unknown, 32));
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // ImGui requires EndCombo only after a BeginCombo that returned true, so a closed combo leaves
    // here.
    if (!open) return rect;
    for (i32 value = 0; value < 4; ++value) {
        const char *name = NameTableText(&editor->noise_names, value);
        // A value without a name is left out of the list and cannot be picked. The loop bound of 4
        // matches the length of kNoiseTooltips, which is indexed by the same value.
        if (!name) continue;
        const bool selected = settings->noise_algorithm == value;
        if (ImGui::Selectable(name, selected)) ChooseNoise(editor, emitter, settings, value, name);
        // Puts the focus on the current entry when the list opens. A stored value outside 0 to 3
        // matches no entry, so none is highlighted.
        if (selected) ImGui::SetItemDefaultFocus();
        if (kNoiseTooltips[value]) editor->ShowTooltip(kNoiseTooltips[value]);
    }
    ImGui::EndCombo();
    return rect;
}

// The body is an expression that uses the parameter names from FYR_EMITTER_ROW_ARGS, so renaming a
// parameter there breaks the rows below.
#define FYR_COLOUR_GRAPH_ROW(name, body)                                                                       \
    PropertyRowRect name(FYR_EMITTER_ROW_ARGS) {                                                              \
        (void)effect;                                                                                         \
        return body;                                                                                          \
    }

// The helper chosen for a row matters. GraphRow is enough for a plain graph, MotionRow swaps the
// button id for the search results, and RampGraphRow also bakes the colour ramp. Drawing the blend
// factor with GraphRow would leave the baked ramp showing the old values after an edit.
FYR_COLOUR_GRAPH_ROW(DrawBaseNoiseOffsetRow, GraphRow(editor, item, emitter, pending_changes, kBaseNoiseOffset))
FYR_COLOUR_GRAPH_ROW(DrawVariationNoiseOffsetRow,
                     GraphRow(editor, item, emitter, pending_changes, kVariationNoiseOffset))
FYR_COLOUR_GRAPH_ROW(DrawNoiseResolutionRow, GraphRow(editor, item, emitter, pending_changes, kNoiseResolution))
FYR_COLOUR_GRAPH_ROW(DrawVelocityTurbulanceRow, GraphRow(editor, item, emitter, pending_changes, kVelocityTurbulance))
FYR_COLOUR_GRAPH_ROW(DrawOvertimeNoiseResolutionRow,
                     GraphRow(editor, item, emitter, pending_changes, kOvertimeNoiseResolution))
FYR_COLOUR_GRAPH_ROW(DrawVariationMotionRandomnessRow,
                     MotionRow(editor, item, emitter, pending_changes, kMotionRandomness,
                               "##motion_randomnes_variations"))
FYR_COLOUR_GRAPH_ROW(DrawMotionRandomnessResolutionRow,
                     MotionRow(editor, item, emitter, pending_changes, kMotionRandomnessResolution,
                               "##motion_randomnes_resolution"))
FYR_COLOUR_GRAPH_ROW(DrawOvertimeMotionRandomnessRow,
                     MotionRow(editor, item, emitter, pending_changes, kOvertimeMotionRandomness,
                               "##motion_randomnes_overtimes"))
FYR_COLOUR_GRAPH_ROW(DrawBlendFactorRow, RampGraphRow(editor, item, emitter, pending_changes, kBlendFactor))
FYR_COLOUR_GRAPH_ROW(DrawHeatResponseRow, RampGraphRow(editor, item, emitter, pending_changes, kHeatResponse))
FYR_COLOUR_GRAPH_ROW(DrawGradientMapperRow, GraphRow(editor, item, emitter, pending_changes, kGradientMapper))
FYR_COLOUR_GRAPH_ROW(DrawOvertimeIntensityRow, GraphRow(editor, item, emitter, pending_changes, kOvertimeIntensity))
FYR_COLOUR_GRAPH_ROW(DrawIntensityFactorRow, GraphRow(editor, item, emitter, pending_changes, kIntensityFactor))
FYR_COLOUR_GRAPH_ROW(DrawCurvedAlphaRow, GraphRow(editor, item, emitter, pending_changes, kCurvedAlpha))

#undef FYR_COLOUR_GRAPH_ROW

// Its button keeps an older search id.
PropertyRowRect DrawAlphaSharpnessRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    // A copy, because the shared constant cannot be changed and the button id differs in the
    // search results.
    GraphRowDesc desc = kAlphaSharpness;
    if (item && item->drawn_in_search_results) desc.button_id = "##hintintensityovertime";
    return GraphRow(editor, item, emitter, pending_changes, desc);
}

// The gradient bar; each of its events is one history entry, and the
// edited colours become the item's new hue base.
PropertyRowRect DrawColorOvertimeRow(FYR_EMITTER_ROW_ARGS) {
    (void)item, (void)pending_changes;
    fyr_graph *colours[3] = {};
    // The emitter is tested first, so a null one never reaches ItemGraphSet. If the three colour
    // graphs cannot be found, no bar is drawn.
    if (!emitter || !EmitterColorGraphs(ItemGraphSet(emitter, false), colours)) return {};
    // Filled in by DrawColorGradient and returned as the row's rectangle; they start at zero.
    ImVec2 corners[2] = {};
    const i32 event = editor->DrawColorGradient("color_invis_button", emitter, colours[0], colours[1], colours[2],
                                                corners);
    // Relies on the recordable events being consecutive in their enum, from kGradientColorAdjusted
    // to kGradientRampPasted. An event outside that range gets no message, and without a message
    // neither the history nor the hue base is touched. A new event that should be recorded has to
    // be placed between the two.
    const char *message = event >= kGradientColorAdjusted && event <= kGradientRampPasted
                              ? GradientEventDescription(event)
                              : nullptr;
    if (message) {
        editor->RecordColorGradientChange(emitter, message, true);
        editor->ResetHueBase(emitter);
        if (EffectEditorRecord *record = RowRecord(editor, effect)) record->hue = 0.0f;
    }
    return {corners[0], corners[1]};
}

PropertyRowRect DrawColorInterpolationRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    fyr_graph_set *set = emitter ? ItemGraphSet(emitter, false) : nullptr;
    if (!set) return {};
    // The combo edits a local copy, so the graph set is written only once a real change is known.
    // The copy is also needed because ImGui takes a signed int and the field is unsigned.
    i32 mode = (i32)set->color_interpolation_mode;
    const fyr_str64 label = RowWidgetLabel(item, "Color Interpolation", nullptr);
    ImGui::SetNextItemWidth(200.0f);
    // The combo comes first in the condition, so it is drawn on every frame. The second part drops
    // a repeated pick of the current mode: choosing OKLCH while the mode is already 1 changes
    // nothing.
    const bool changed = ImGui::Combo(label.data, &mode, kInterpolationModes, 4) &&
                         (u32)mode != set->color_interpolation_mode;
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    if (!changed) return rect;
    set->color_interpolation_mode = (u32)mode;
    // The ramp is baked with the new mode and its index updated before the commit, so the refresh
    // that the commit causes finds the new ramp. The commit names the red graph, although the mode
    // belongs to the whole set.
    if (editor->library) fyr__update_color_ramp(editor->library, emitter->graph_set_index);
    editor->UploadColorRamps();
    fyr__update_emitter_color_ramp_index(emitter);
    editor->CommitPropertyEdit(4, kCommitAlways, RowGraphOf(editor, emitter, FYR_GRAPH_OVERTIME_RED));
    // Kept in a local because name.data points into it and must stay valid during the call that
    // records it.
    const fyr_str32 name = fyr__get_color_interpolation_name((u32)mode);
    RecordRowKey(editor, emitter, "color_interpolation_mode", "color interpolation mode", name.data);
    UploadRowGpuRecords(editor);
    return rect;
}

// The slider edits the hue in the emitter's own editor record, apart from the effect's hue, which
// lives in the effect's record. Without a record there is nothing to edit and the row stays empty.
PropertyRowRect DrawEmitterHueRow(FYR_EMITTER_ROW_ARGS) {
    (void)item, (void)effect, (void)pending_changes;
    EffectEditorRecord *record = RowRecord(editor, emitter);
    if (!record) return {};
    ImGui::SetNextItemWidth(200.0f);
    fyr_widgets::SliderFloatClamped("Hue##Emitter", &record->hue, 0.0f, 360.0f, "%.1f");
    PropertyRowRect rect = {ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    // Both states are read before the tooltip and the colour work, while the slider is still the
    // last item.
    const bool edited = ImGui::IsItemEdited();
    const bool released = ImGui::IsItemDeactivatedAfterEdit();
    editor->ShowTooltip(269);
    // Runs on each frame in which the value changed, so the preview follows the slider. The
    // history entry and the modified mark wait for the release, so a drag over many frames is
    // recorded once.
    if (edited) ApplyEmitterHue(editor, emitter, record);
    if (released) {
        editor->MarkLibraryModified();
        editor->RecordColorGradientChange(emitter, "Hue was adjusted.", false);
    }
    return rect;
}

// Uses refresh kind 4, so the preview takes up the option when the box is ticked or cleared.
PropertyRowRect DrawRandomColorRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    return FlagRow(editor, item, emitter, "random_color", "Random Colour from Gradient", FYR_OPTION_RANDOM_COLOR, 4, 82);
}

// Another bit of the same option word as the random colour, recorded under its own key, but with
// refresh kind 0 instead of 4.
PropertyRowRect DrawExcludeFromGlobalHueRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect, (void)pending_changes;
    return FlagRow(editor, item, emitter, "exclude_from_global_hue", "Exclude from Global Hue Adjustments",
                   FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE, 0, 85);
}

#undef FYR_EMITTER_ROW_ARGS

}  // namespace fyr_editor
