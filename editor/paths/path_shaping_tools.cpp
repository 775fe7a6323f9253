// The generator sections of the "Edit Path" window (Bend, Spiral, Wave),
// whose previews replace the selected range only when applied, and the
// Transform panel of the path gizmos.
#include <imgui.h>

#include <cfloat>

#include "editor/paths/path_widgets.h"
#include "editor/shell/editor.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

namespace {

// The type numbers are the ones PathEasing takes and have gaps, so entries are found by comparing
// `type`, not by indexing.
struct EasingName {
    i32 type;
    const char *name;
};

constexpr EasingName kEasings[] = {{0, "Constant"},     {4, "In Cubic"},     {5, "Out Cubic"},
                                   {6, "In Out Cubic"}, {16, "Linear"},      {17, "Smooth Step"},
                                   {18, "Out In Cubic"}};

// An unlisted type is shown as "Constant" although it is stored unchanged; no row of the combo is
// then marked as selected.
const char *EasingNameOf(i32 type) {
    for (const EasingName &e : kEasings)
        if (e.type == type) return e.name;
    return "Constant";
}

// The limits of -FLT_MAX and FLT_MAX leave the angle free to pass a full turn, which the spiral's
// revolutions need.
bool Angle(const char *label, f32 *radians) {
    return fyr_widgets::DragAngle(label, radians, 0.0f, 0.1f, -FLT_MAX, FLT_MAX, "%.1f", fyr_widgets::kAngleDialNone,
                                  0.0f, nullptr);
}

// A generator value of 0 up to `maximum` (0: unbounded), with its tooltip.
bool GeneratorDrag(Editor *editor, const char *label, f32 *value, f32 speed, f32 maximum, const char *format,
                   const char *tooltip) {
    const bool edited = fyr_widgets::DragFloatClamped(label, value, speed, 0.0f, maximum, format);
    PathTooltip(editor, tooltip);
    return edited;
}

// The value at the end of the selection (`end`) goes with an easing: shown
// only while the easing is not constant. `easing_id` scopes the combo when
// a section has more than one.
struct EasedEnd {
    const char *easing_id;
    const char *label;
    f32 speed;
    const char *format;
    const char *tooltip;
};

bool DrawEasedEnd(Editor *editor, const EasedEnd &row, i32 *easing, f32 *end) {
    // Both easing combos of the Wave section carry the same label, so without this scope they
    // would share one ImGui ID.
    if (row.easing_id) ImGui::PushID(row.easing_id);
    bool edited = editor->DrawPathEasingCombo(easing);
    if (row.easing_id) ImGui::PopID();
    // Tested after the combo has run, so that leaving or choosing Constant shows or hides the row
    // in the same frame. The end value itself is kept while hidden.
    if (*easing != 0) edited |= GeneratorDrag(editor, row.label, end, row.speed, 0.0f, row.format, row.tooltip);
    return edited;
}

// No easing_id is needed here, because the Spiral section has a single easing combo.
constexpr EasedEnd kEndRadius = {nullptr, "End Radius##spiral_end_radius", 0.001f, "%.3f",
                                 "The radius of the spiral at the end of the selection. Only available when easing "
                                 "is not constant."};
constexpr EasedEnd kEndFrequency = {"wave_freq_easing", "End Frequency##wave_end_frequency", 0.01f, "%.2f",
                                    "Frequency at the end of the selection. The easing controls how the frequency "
                                    "transitions from start to end across the selection."};
constexpr EasedEnd kEndAmplitude = {"wave_amp_easing", "End Amplitude##wave_end_amplitude", 0.001f, "%.3f",
                                    "Amplitude at the end of the selection. The easing controls how the amplitude "
                                    "transitions from start to end across the selection."};

// Ties a generator's signature to its parameter struct, so that pairing, say, the bend values with
// the wave generator does not compile.
template <class Parameters>
using PathPreview = bool (*)(const PathNodeList &, fyr_path_node, NodeRange, const Parameters &, PathNodeList *);

}  // namespace

// Returns true only when the type really changed, which callers treat as a reason to recompute the
// preview.
bool Editor::DrawPathEasingCombo(i32 *type) {
    bool picked = false;
    // EndCombo may be called only after BeginCombo returned true, hence the early return while the
    // combo is closed.
    if (!ImGui::BeginCombo("Easing##path_generation_easion", EasingNameOf(*type))) return false;
    for (const EasingName &e : kEasings) {
        // Picking the entry that is already set does not count as an edit.
        if (ImGui::Selectable(e.name, e.type == *type) && e.type != *type) {
            *type = e.type;
            picked = true;
        }
    }
    ImGui::EndCombo();
    return picked;
}

// The generators' shared end: the preview recomputed when asked for, then
// Apply. `edited` tells whether a widget changed this frame.
template <class Parameters>
bool RunPathGenerator(Editor *editor, fyr_emitter_path *path, bool edited, const char *apply_label,
                      const char *apply_tooltip, const Parameters parameters, PathPreview<Parameters> generate) {
    const NodeRange range = {editor->selected_node_first, editor->selected_node_last};
    const PathNodeList nodes = ShownNodes(path);
    // The difference must be at least 2, that is three nodes: 3 to 5 passes, 3 to 4 does not, and
    // no selection (-1, -1) gives 0. While the range is too short path_tool_changed stays set, so
    // the preview is made as soon as a long enough range is selected.
    if (range.last - range.first > 1 && (edited || editor->path_tool_changed)) {
        editor->path_tool_changed = 0;
        PathNodeList preview;
        if (!generate(nodes, PathOffsetNode(path), range, parameters, &preview)) preview.clear();
        // When the generator refuses, an empty list is stored, so no outdated preview remains.
        SetPathNodes(&editor->path_work_nodes, preview);
    }
    const bool pressed = PathActionButton(apply_label);
    PathTooltip(editor, apply_tooltip);
    if (!pressed) return false;
    // Apply what is shown now: a preview made before an undo, a gizmo drag or
    // a change of the node count is made again from the current nodes.
    PathNodeList preview;
    // The button is drawn whatever the selection is; a range that is too short is turned away
    // here, since the generator returns false, and the path stays as it was.
    if (!generate(nodes, PathOffsetNode(path), range, parameters, &preview)) return false;
    // Preview points are node plus offset, but the path stores bare nodes. Without the subtraction
    // each Apply would move the path by its offset: with offset y = 2, a point at y = 3 has to be
    // stored as 1.
    const fyr_path_node offset = PathOffsetNode(path);
    for (fyr_path_node &point : preview) point = {point.x - offset.x, point.y - offset.y, point.z - offset.z};
    // The preview has one point for each shown node, unselected ones included, so it replaces the
    // whole list and the node count stays the same.
    editor->ApplyPathNodes(path, preview, true);
    return true;
}

// Draws the two bend angles, then leaves preview and Apply to RunPathGenerator, which gets the
// values of this frame.
bool Editor::DrawBendTool(fyr_emitter_path *path) {
    ImGui::PushItemWidth(150.0f);
    bool edited = Angle("Normal##bend_normal", &bend.normal);
    PathTooltip(this, "Bend the selected nodes along the normal plane (perpendicular to the path direction). "
                      "Positive and negative values bend in opposite directions.");
    // `|=` evaluates its right side in every case, so the row is drawn even when the one above was
    // edited; with `||` it would drop out for that frame.
    edited |= Angle("Binormal##bend_binormal", &bend.binormal);
    PathTooltip(this, "Bend the selected nodes along the binormal plane (the other axis perpendicular to the path "
                      "direction). Combine with Normal to bend diagonally.");
    ImGui::PopItemWidth();
    return RunPathGenerator(this, path, edited, "Apply##apply_bend",
                            "Apply the bend to the path, replacing the current node positions.", bend, BendPreview);
}

// Each widget feeds `edited`, the checkboxes too, so that a change of any parameter refreshes the
// preview in the same frame.
bool Editor::DrawSpiralTool(fyr_emitter_path *path) {
    ImGui::PushItemWidth(150.0f);
    // The value is held in radians, not in turns: two full revolutions are about 12.57.
    bool edited = Angle("Revolutions##spiral_degrees", &spiral.revolutions);
    PathTooltip(this, "The number of full revolutions in the generated spiral.");
    edited |= GeneratorDrag(this, "Start Radius##spiral_start_radius", &spiral.start_radius, 0.001f, 0.0f, "%.3f",
                            "The radius of the spiral at the start of the selection.");
    edited |= DrawEasedEnd(this, kEndRadius, &spiral.easing, &spiral.end_radius);
    // One row edits both components, each from -1 to 1; unlike the radii they may be negative.
    edited |= fyr_widgets::DragFloatNClamped("Radius Offset##spiral_radius_offset", spiral.radius_offset, 2, 0.01f,
                                             -1.0f, 1.0f, "%.3f");
    PathTooltip(this, "Offset the spiral radius along the X and Y axes to create elliptical spirals.");
    edited |= GeneratorDrag(this, "Height##spiral_height", &spiral.height, 0.01f, 0.0f, "%.3f",
                            "The total height of the spiral along its axis.");
    edited |= ImGui::Checkbox("Spherical", &spiral.spherical);
    PathTooltip(this, "When enabled, the spiral follows the surface of a sphere. The radius traces a spherical "
                      "cross-section, starting at zero, reaching maximum at the midpoint, and returning to zero at "
                      "the end.");
    edited |= ImGui::Checkbox("Orientate Path to Spiral Ends", &spiral.orientate);
    PathTooltip(this, "When enabled, non-selected nodes are rotated to align with the spiral's exit directions, "
                      "maintaining smooth path continuity.");
    ImGui::PopItemWidth();
    return RunPathGenerator(this, path, edited, "Apply##apply_spiral",
                            "Apply the spiral to the path, replacing the current node positions.", spiral,
                            SpiralPreview);
}

// Frequency and amplitude each have a start value, an easing and an end value; the end rows appear
// only while their own easing is not Constant.
bool Editor::DrawWaveTool(fyr_emitter_path *path) {
    ImGui::PushItemWidth(150.0f);
    bool edited = GeneratorDrag(this, "Start Frequency##wave_start_frequency", &wave.start_frequency, 0.01f, 0.0f,
                                "%.2f",
                                "Number of full sine wave cycles across the selected nodes. When easing is not "
                                "constant, this is the frequency at the start of the selection.");
    // The easing combo precedes the end value it governs, and `edited` covers both.
    edited |= DrawEasedEnd(this, kEndFrequency, &wave.frequency_easing, &wave.end_frequency);
    edited |= GeneratorDrag(this, "Start Amplitude##wave_start_amplitude", &wave.start_amplitude, 0.001f, 0.0f,
                            "%.3f",
                            "Maximum displacement of the sine wave perpendicular to the line between start and end "
                            "nodes. When easing is not constant, this is the amplitude at the start.");
    edited |= DrawEasedEnd(this, kEndAmplitude, &wave.amplitude_easing, &wave.end_amplitude);
    // The maximum is 1 because zigzag is a blend factor; the 0 passed for the other wave values
    // means no upper bound.
    edited |= GeneratorDrag(this, "Zigzag##wave_zigzag", &wave.zigzag, 0.01f, 1.0f, "%.2f",
                            "Morph the wave shape from a smooth sine wave (0) to a sharp zigzag triangle wave (1).");
    ImGui::PopItemWidth();
    return RunPathGenerator(this, path, edited, "Apply##apply_wave",
                            "Apply the wave to the path, replacing the current node positions.", wave, WavePreview);
}

}  // namespace fyr_editor
