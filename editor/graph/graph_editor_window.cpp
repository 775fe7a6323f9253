// The Graphs window: its title, the header of controls (reset, oscillator,
// easing, Bezier sampling, copy and paste, the axis buttons, snapping, the
// presets) and the plot of the selected graphs.
#include <cmath>
#include <cstdio>

#include "editor/commands/library_edits.h"
#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/graph/color_gradient.h"
#include "editor/graph/graph_editor.h"
#include "editor/graph/graph_editor_maths.h"
#include "editor/properties/property_row_common.h"
#include "editor/shell/editor.h"
#include "editor/shell/name_tables.h"
#include "editor/ui/plot/plot.h"

namespace fyr_editor {

namespace {

const ImVec4 kHighlight(0.86f, 0.31f, 0.02f, 0.53f);
const char *const kPlaceholderText = "Select a graph to edit in the Attributes list for an Effect or Emitter.";

void InitSamples(GraphCurveSamples *samples) {
    fyr__vector_init(&samples->xs);
    fyr__vector_init(&samples->ys);
}

// The plot context doubles as the flag that the sample lists are initialised. The lists must be
// ready before DrawGraphCurves clears and fills them, so DrawGraphsWindow calls this ahead of any
// drawing.
void EnsureGraphEditor(Editor *editor) {
    if (editor->plot_context) return;
    editor->plot_context = fyr_plot::CreateContext();
    for (u32 i = 0; i < 3; ++i) {
        InitSamples(&editor->curve_samples[i]);
        InitSamples(&editor->oscillated_curve_samples[i]);
    }
    fyr__vector_init(&editor->segment_xs);
    fyr__vector_init(&editor->segment_ys);
}

// A header icon button: a glyph, flat.
bool IconButton(u32 glyph, const char *id, ImVec2 size = ImVec2(0, 0)) {
    char label[48];
    snprintf(label, sizeof(label), "%s%s", IconText(glyph), id);
    return ImGui::Button(label, size);
}

// CommitGraphEdit gets no node here, so the history entry shows the first node of the graph as it
// stands after the reset.
void ResetButton(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    if (IconButton(0xF4D5, "##reset_graph", ImVec2(30 * editor->ui_scale, 0))) {
        fyr__reset_graph_nodes(graph, 0, (u32)graph->range_kind, true);
        CommitGraphEdit(editor, selection, graph, kGraphReset, nullptr, 3);
    }
    editor->ShowTooltip(390);
}

// Opens the popup by name only; DrawOscillatorPopup draws it later in the same header. The name
// has to match there, and both calls have to run at the same level of ImGui's id stack. A constant
// easing (type 0) disables the button.
void OscillatorButton(Editor *editor, fyr_graph *graph) {
    ImGui::SameLine();
    const bool constant = graph->easing_type == 0;
    ImGui::BeginDisabled(constant);
    if (IconButton(0xF64F, "##configure_oscillator")) ImGui::OpenPopup("oscillator_popup");
    ImGui::EndDisabled();
    editor->ShowTooltip(constant ? 393 : 392);
}

// Easing types without a name in the combo become their cubic twins.
void FixEasingType(fyr_graph *graph) {
    switch (graph->easing_type) {
        case 1: case 13: graph->easing_type = 4; break;
        case 2: case 14: graph->easing_type = 5; break;
        case 3: case 15: graph->easing_type = 6; break;
        default: break;
    }
}

// Call this once the graph already holds the new value. The value is passed as text, "on" and
// "off" for flags and a formatted number for the oscillator fields.
void RecordSetting(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph, const char *key,
                   const char *label, const char *value) {
    fyr_str256 key_text, label_text;
    fyr_str32 value_text;
    fyr__str_init(&key_text, key);
    fyr__str_init(&label_text, label);
    fyr__str_init(&value_text, value);
    editor->RecordGraphSettingChange(selection->item, graph, &key_text, &label_text, &value_text);
}

// Hovering an easing type in the combo shows its preview in a tooltip.
void EasingPreviewOnHover(Editor *editor, u32 type) {
    if (!ImGui::IsItemHovered()) return;
    ImGui::BeginTooltip();
    DrawEasingPreviewTooltip(editor, type);
    ImGui::EndTooltip();
}

void EasingCombo(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    static const u32 kOrder[] = {0, 4, 5, 6, 16, 17, 18};
    // This changes the graph itself while drawing, without a history entry. It runs before the
    // name lookup, so the combo shows the name of the replaced type and can mark it as selected in
    // the list.
    FixEasingType(graph);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(150);
    const char *preview = NameTableText(&editor->easing_names, graph->easing_type);
    // ImGui wants EndCombo only when BeginCombo returned true, so a closed combo leaves right
    // here.
    if (!ImGui::BeginCombo("Easing", preview ? preview : "")) return;
    for (u32 type : kOrder) {
        const char *name = NameTableText(&editor->easing_names, type);
        if (!name) continue;
        const bool selected = graph->easing_type == type;
        // Choosing the type that is already set does nothing, which keeps empty entries out of the
        // history.
        if (ImGui::Selectable(name, selected) && !selected) {
            graph->easing_type = type;
            const fyr_str32 library_name = fyr__get_easing_name(type);
            RecordSetting(editor, selection, graph, "easing_type", "sampling type", library_name.data);
            // The easing type has to be set before the graph is compiled, and the graph compiled
            // before the commit, so that the commit passes on the new curve.
            fyr__compile_easing_graph(graph);
            editor->CommitPropertyEdit(4, kCommitAlways, graph);
        }
        EasingPreviewOnHover(editor, type);
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
}

void BezierCheckbox(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    ImGui::SameLine();
    const bool constant = graph->easing_type == 0;
    ImGui::BeginDisabled(constant);
    // The checkbox flips the bit in the graph's flags directly. The code below therefore reads the
    // flag after the change and records the new state, not the old one.
    ImGui::CheckboxFlags("Enable Bezier", &graph->flags, FYR_GRAPH_USE_BEZIER_SAMPLING);
    ImGui::EndDisabled();
    // The history entry and the recompile hang on the result of this call, so drawing the checkbox
    // without a finished edit records nothing.
    if (editor->CommitPropertyEdit(4, kCommitOnRelease, nullptr)) {
        RecordSetting(editor, selection, graph, "use_bezier_sampling", "bezier sampling",
                      (graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING) ? "on" : "off");
        fyr__compile_easing_graph(graph);
    }
    editor->ShowTooltip(constant ? 395 : 394);
}

// Shows one button for each slot, three at most. DrawHeader leaves the buttons out when the
// selection has a single slot.
void AxisButtons(Editor *editor, GraphEditorSelection *selection) {
    static const char *const kNames[] = {"X", "Y", "Z"};
    ToolbarSeparator(editor);
    for (u32 i = 0; i < selection->slot_count && i < 3; ++i) {
        ImGui::SameLine();
        const bool current = selection->current_slot == i;
        ImGui::PushStyleColor(ImGuiCol_Button, current ? kHighlight : ImVec4(0, 0, 0, 0));
        const bool pressed = ImGui::Button(kNames[i]);
        ImGui::PopStyleColor();
        if (pressed && !current) {
            selection->current_slot = i;
            // The graph types of the axes follow one another, so the type is counted up from slot
            // 0: if slot 0 has type 10, the Z button selects type 12. After this the caller's
            // graph pointer belongs to the previous axis, which is why DrawGraphEditor looks the
            // graph up again.
            editor->SwitchSelectedGraph((u32)selection->slots[0].graph_type + i);
        }
    }
}

// The graph clipboard takes the nodes, easing, oscillator and the Bezier and
// oscillator flags; the button also drags the selection onto library items.
void CopyGraphButton(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    ToolbarSeparator(editor);
    ImGui::SameLine();
    if (IconButton(0xF4CC, "##drag_graph_copy")) {
        fyr__copy_graph(graph, &editor->graph_clipboard, false);
        // The type is kept beside the copy because CanPasteGraph compares it with the type of the
        // target graph. It means something only while graph_clipboard_full is set.
        editor->graph_clipboard_type = graph->graph_type;
        editor->graph_clipboard_full = 1;
    }
    // The drag source attaches to the copy button drawn just above, so no other item may come
    // between the two.
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoDisableHover |
                                   ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
        ImGui::Text("%s  %s graph of %s", IconText(0xF50B), selection->title ? selection->title : "",
                    selection->item->name.data);
        // ImGui copies the bytes of the selection into the payload. A drop target thus gets its
        // own struct, but pointers inside it, such as the item and the title, still refer to the
        // same objects.
        ImGui::SetDragDropPayload("dragging_graph", selection, sizeof(GraphEditorSelection));
        ImGui::EndDragDropSource();
    }
    editor->ShowTooltip(400);
}

// The clipboard may come from a different graph type of the same family, so the nodes go through
// the library's correction before anything is rebuilt or committed from them.
void PasteGraph(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    fyr__copy_graph(&editor->graph_clipboard, graph, false);
    fyr__correct_graph_nodes(graph);
    MarkLookupDirty(editor);
    if ((graph->graph_type == 53 || graph->graph_type == 54) && editor->library) {
        fyr__update_color_ramp(editor->library, selection->item->graph_set_index);
        editor->UploadColorRamps();
    }
    CommitGraphEdit(editor, selection, graph, kGraphPasted, nullptr, 4);
}

// Drawn disabled when the clipboard holds an incompatible graph; its tooltip
// still shows then.
void PasteGraphButton(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    const bool full = editor->graph_clipboard_full;
    // The type is compared only when the clipboard has been filled, since before that the stored
    // type says nothing.
    const bool allowed = full && CanPasteGraph(editor->graph_clipboard_type, graph->graph_type);
    ImGui::SameLine();
    // Only the look is changed here, not the button's input, so the press is tested against
    // allowed again below. An empty or incompatible clipboard therefore never reaches PasteGraph.
    if (!allowed) PushDisabledLook();
    const bool pressed = IconButton(0xF687, "##paste_graph");
    if (!allowed) PopDisabledLook();
    if (allowed) editor->ShowTooltip(401);
    else editor->ShowTooltipWhenDisabled(402, full);
    if (pressed && allowed) PasteGraph(editor, selection, graph);
}

void SnapAndPresetButtons(Editor *editor, GraphEditorSelection *selection) {
    ToolbarSeparator(editor);
    ImGui::SameLine();
    // The colour is chosen before the button is handled, so after a click the highlight changes on
    // the next frame. Push and pop do not depend on the flag and stay balanced even when the click
    // flips it.
    ImGui::PushStyleColor(ImGuiCol_Button, editor->graph_snap ? kHighlight : ImVec4(0, 0, 0, 0));
    if (IconButton(0xF5F5, "##graph_snap")) editor->graph_snap = !editor->graph_snap;
    ImGui::PopStyleColor();
    editor->ShowTooltip(selection->angle_display ? 419 : 418);
    ImGui::SameLine();
    if (IconButton(0xF416, "##graph_presets")) ImGui::OpenPopup("graph_preset_list");
    editor->ShowTooltip(391);
}

// Draws the controls and then the popups that they open. Button edits take effect on the graph
// straight away, so the plot drawn afterwards in the same frame already shows them.
void DrawHeader(Editor *editor, GraphEditorSelection *selection, fyr_graph *graph) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_BorderShadow, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 6));
    ResetButton(editor, selection, graph);
    OscillatorButton(editor, graph);
    ImGui::PopStyleVar();
    // The count must match the three colours pushed above. They are popped before the combo and
    // the popups, which would otherwise lose their button and border colours too.
    ImGui::PopStyleColor(3);
    // Multi-node graphs are drawn with linear timing and are always Bezier sampled, so the easing
    // combo and the Bezier checkbox would have no effect on their curves.
    if (!IsMultiNodeGraph(graph)) {
        EasingCombo(editor, selection, graph);
        BezierCheckbox(editor, selection, graph);
    }
    if (IsLiveItem(selection->item)) {
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        CopyGraphButton(editor, selection, graph);
        PasteGraphButton(editor, selection, graph);
        ImGui::PopStyleColor();
    }
    if (selection->slot_count > 1) AxisButtons(editor, selection);
    SnapAndPresetButtons(editor, selection);
    DrawGraphPresetPopup(editor, selection);
    editor->DrawOscillatorPopup(graph);
}

// The plot's range and value label: the graph's range kind, except for the
// velocity graph of a particle emitter that follows its path, which spans
// the path from start to end (0-1 on both axes).
struct PlotRange {
    fyr_graph_range range;
    const char *value_label;
};

PlotRange GraphPlotRange(Editor *editor, const GraphEditorSelection *selection, const fyr_graph *graph) {
    PlotRange plot{fyr__get_graph_range((u32)graph->range_kind), selection->value_axis_label};
    fyr_effect_descriptor *emitter = editor->current_emitter;
    // The emitter is checked with IsLiveItem before its type is read, and its properties are
    // fetched only for particle emitters. In the other cases properties stays null, which rules
    // out the path range below.
    const fyr_emitter_properties *properties =
        IsLiveItem(emitter) && emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER ? fyr__get_emitter_properties(emitter)
                                                                                : nullptr;
    // Four things must hold together: properties exist, emission is along a path, the flag to use
    // the path as trajectory is set, and the graph has one of the two velocity range kinds. Other
    // graphs of the same emitter keep their normal range.
    const bool trajectory = properties && properties->emission_type == EmissionType_Path &&
                            (emitter->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY) &&
                            (graph->range_kind == 22 || graph->range_kind == FYR_GRAPH_RANGE_PATH_TRAJECTORY_VELOCITY);
    if (!trajectory) return plot;
    plot.range = {0, 1, 0, 1};
    if (selection->path_value_axis_label) plot.value_label = selection->path_value_axis_label;
    return plot;
}

// Runs right after BeginPlot, ahead of the steps that draw. The limits are given with Cond_Once so
// that they do not undo the user's panning and zooming, while the constraints are set on each
// frame to hold the view inside the range.
void SetUpPlotAxes(GraphEditorSelection *selection, const PlotRange &plot) {
    const fyr_graph_range &range = plot.range;
    fyr_plot::SetupAxes(selection->time_axis_label ? selection->time_axis_label : "",
                        plot.value_label ? plot.value_label : "");
    fyr_plot::SetupAxesLimits(range.x_min, range.x_max, range.value_min, range.value_max, fyr_plot::Cond_Once);
    fyr_plot::SetupAxisLimitsConstraints(fyr_plot::Axis_X, range.x_min, range.x_max);
    fyr_plot::SetupAxisLimitsConstraints(fyr_plot::Axis_Y, range.value_min, range.value_max);
}

// Picks the drawing steps by graph kind. Guides come first, then curves, then handles, so that the
// parts the user drags lie on top.
void DrawCurvesByKind(Editor *editor, GraphEditorSelection *selection, const fyr_graph *graph) {
    const bool bezier = graph->flags & FYR_GRAPH_USE_BEZIER_SAMPLING;
    if (IsMultiNodeGraph(graph)) {
        DrawNodeConnectingLines(editor, selection);
        // Passes 16, for which the sampler uses t unchanged, so a multi-node graph is never bent
        // by its own easing_type.
        DrawGraphCurves(editor, selection, 16);
        DrawCurveHandles(editor, selection);
    } else if (graph->easing_type == 0) {
        // The node line shows the value.
    } else if (graph->easing_type == 16 && !bezier && !IsOscillatorActive(graph)) {
        DrawLinearEasingLines(editor, selection);
    } else {
        DrawEasingGuideLines(editor, selection);
        DrawGraphCurves(editor, selection, graph->easing_type);
        if (bezier) DrawEasingHandles(editor, selection);
    }
}

// The rectangle the first view of a graph takes in, drawn in the fitting
// frame only.
void IncludeFitRectangle(const fyr_graph *graph) {
    const FitRectangle fit = GraphFitRectangle(graph->range_kind);
    double x1 = 0, y1 = fit.y_min, x2 = fit.x_max, y2 = fit.y_max;
    fyr_plot::DragRect(-1, &x1, &y1, &x2, &y2, ImVec4(0, 0, 0, 0), fyr_plot::DragToolFlags_NoInputs);
}

}  // namespace

// Draws the graph when a selection, a current effect and a graph for the current slot all exist,
// and the placeholder text otherwise. The selection is tested first because CurrentGraph reads its
// current slot.
bool Editor::DrawGraphsWindow() {
    EnsureGraphEditor(this);
    GraphEditorSelection *selection = current_graph_selection;
    if (selection && HasCurrentEffect() && CurrentGraph(this, selection)) {
        char title[192];
        if (selection->item)
            snprintf(title, sizeof(title), "%s (%s)###graphs1", selection->title ? selection->title : "",
                     selection->item->name.data);
        else
            snprintf(title, sizeof(title), "%s###graphs1", selection->title ? selection->title : "");
        // Both branches use the same text after ###, which is the part ImGui takes as the window's
        // identity. The visible title can change with the selection while the window keeps its
        // place. EndDockedWindow is called whether or not the window is open.
        const bool open = BeginDockedWindow(title, nullptr);
        if (open) DrawGraphEditor();
        EndDockedWindow();
        return open;
    }
    const bool open = BeginDockedWindow("Graphs###graphs1", nullptr);
    if (open) {
        ImGui::Dummy(ImVec2(0, 1));
        ImGui::TextWrapped("%s", kPlaceholderText);
        ImGui::Dummy(ImVec2(0, 1));
    }
    EndDockedWindow();
    return open;
}

// Relies on DrawGraphsWindow for a selection that is not null and for the plot context. The order
// inside matters: header, new graph lookup, plot, and the context menu once the plot has ended.
bool Editor::DrawGraphEditor() {
    GraphEditorSelection *selection = current_graph_selection;
    fyr_graph *graph = CurrentGraph(this, selection);
    if (!graph) return true;
    // Has to precede the header, because the oscillator popup and the easing tooltips drawn from
    // there contain plots of their own.
    fyr_plot::SetCurrentContext(plot_context);
    DrawHeader(this, selection, graph);
    graph = CurrentGraph(this, selection);  // the axis buttons may switch it
    if (!graph) return true;
    const PlotRange plot = GraphPlotRange(this, selection, graph);
    // The fit must be requested before BeginPlot. If BeginPlot then fails, view_fitted stays 0 and
    // the fit is asked for again on the next frame.
    if (!selection->view_fitted) fyr_plot::SetNextAxesToFit();
    if (!fyr_plot::BeginPlot(selection->plot_id, ImVec2(-1, -1),
                             fyr_plot::PlotFlags_NoTitle | fyr_plot::PlotFlags_NoBoxSelect))
        return true;
    SetUpPlotAxes(selection, plot);
    // Later steps are drawn over earlier ones, so the nodes come last and stay visible on top of
    // the lines.
    if (selection->timeline) DrawLoopLengthLine(this, selection);
    DrawCurvesByKind(this, selection, graph);
    DrawLinesPastLastNode(this, selection, plot.range.x_max);
    DrawGraphNodes(this, selection);
    if (!selection->view_fitted) {
        IncludeFitRectangle(graph);
        // Set only after all the steps have run, because DrawLinesPastLastNode reads it to stay
        // out of the fitting frame.
        selection->view_fitted = 1;
    }
    // The position is in plot coordinates, so it is read while the plot is still open. The context
    // menu is drawn after EndPlot and gets it as arguments.
    const fyr_plot::Point mouse = fyr_plot::GetPlotMousePos();
    fyr_plot::EndPlot();
    DrawGraphContextMenu(selection, mouse.x, mouse.y);
    return true;
}

void Editor::DrawOscillatorPopup(fyr_graph *graph) {
    if (!ImGui::BeginPopup("oscillator_popup")) return;
    GraphEditorSelection *selection = current_graph_selection;
    ImGui::CheckboxFlags("Enable Oscillator", &graph->flags, FYR_GRAPH_ENABLE_OSCILLATOR);
    ShowTooltip(417);
    if (CommitPropertyEdit(4, kCommitOnRelease, graph))
        RecordSetting(this, selection, graph, "enable_oscillator", "oscillator",
                      (graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR) ? "on" : "off");
    // Each row points at a field of the graph, so a drag changes the graph at once. The key and
    // the label go into the history entry.
    struct Drag {
        const char *label;
        f32 *value;
        f32 minimum, maximum;
        const char *key;
    };
    const Drag drags[] = {{"Frequency", &graph->oscillator_frequency, 0, 0, "oscillator_frequency"},
                          {"Amplitude", &graph->oscillator_amplitude, -0.5f, 0.5f, "oscillator_amplitude"},
                          {"Offset X", &graph->oscillator_offset_x, 0, 0, "oscillator_offset_x"},
                          {"Offset Y", &graph->oscillator_offset_y, 0, 99999, "oscillator_offset_y"}};
    ImGui::BeginDisabled(!(graph->flags & FYR_GRAPH_ENABLE_OSCILLATOR));
    for (const Drag &drag : drags) {
        ImGui::SetNextItemWidth(150);
        fyr_widgets::DragFloatClamped(drag.label, drag.value, 0.001f, drag.minimum, drag.maximum, "%.3f");
        char value[32];
        // Formatted after the drag widget has run, so the entry records the new number, with the
        // same three decimals as the widget shows.
        snprintf(value, sizeof(value), "%.3f", *drag.value);
        if (CommitPropertyEdit(4, kCommitOnRelease, graph)) RecordSetting(this, selection, graph, drag.key, drag.label, value);
    }
    ImGui::EndDisabled();
    // Refilled on each frame the popup is open. This repeats the formula of OscillatorFactor
    // without its activity test, so the wave also shows while the oscillator is switched off. With
    // frequency 2, amplitude 0.5 and no offsets, x = 0.12 gives about 0.999.
    for (int i = 0; i < 100; ++i) {
        const f32 x = i / 100.0f;
        oscillator_preview[0][i] = x;
        oscillator_preview[1][i] = std::sin((x + graph->oscillator_offset_x) * graph->oscillator_frequency * 6.28318f) *
                                       graph->oscillator_amplitude +
                                   0.5f + graph->oscillator_offset_y;
    }
    const int quiet = fyr_plot::PlotFlags_NoTitle | fyr_plot::PlotFlags_NoLegend | fyr_plot::PlotFlags_NoMouseText |
                      fyr_plot::PlotFlags_NoMenus | fyr_plot::PlotFlags_NoBoxSelect;
    if (fyr_plot::BeginPlot("##Oscillator", ImVec2(300, 150), quiet)) {
        fyr_plot::SetupAxes("Frequency", "Amplitude", fyr_plot::AxisFlags_NoLabel | fyr_plot::AxisFlags_NoTickLabels,
                            fyr_plot::AxisFlags_NoLabel);
        fyr_plot::SetupAxisLimits(fyr_plot::Axis_X, 0, 1, fyr_plot::Cond_Always);
        fyr_plot::SetupAxisLimitsConstraints(fyr_plot::Axis_X, 0, 1);
        fyr_plot::PlotLine("##oscillator_line", oscillator_preview[0], oscillator_preview[1], 100);
        fyr_plot::EndPlot();
    }
    // Runs on each frame of the open popup, not just on a commit, so the library's oscillator data
    // follows the fields during a drag. It comes after the widgets so that it picks up their
    // latest values.
    fyr__set_graph_oscillator_data(graph);
    ImGui::EndPopup();
}

void DrawEasingPreviewTooltip(Editor *editor, u32 easing_type) {
    // A point sweeps across the curve once a second with the easing's timing.
    editor->easing_preview_time += ImGui::GetIO().DeltaTime * 1000.0f;
    while (editor->easing_preview_time > 1000.0f) editor->easing_preview_time -= 1000.0f;
    // The counter is kept in the editor and shared by all easing types, so moving from one type to
    // another continues the sweep instead of restarting it.
    const f32 t = editor->easing_preview_time / 1000.0f;
    // The eased time drives x while y stays at 0.5: after 250 ms type 4 puts the point at
    // 0.015625, so it starts slowly and then speeds up. Type 0 uses plain time, since
    // EvaluateEasing returns 0 for it and the point would never move.
    double x = easing_type != 0 ? EvaluateEasing(easing_type, t) : t, y = 0.5;
    const int quiet = fyr_plot::PlotFlags_NoTitle | fyr_plot::PlotFlags_NoLegend | fyr_plot::PlotFlags_NoMouseText |
                      fyr_plot::PlotFlags_NoMenus | fyr_plot::PlotFlags_NoBoxSelect;
    if (!fyr_plot::BeginPlot("##easing_tooltip", ImVec2(200, 100), quiet)) return;
    fyr_plot::SetupAxes("Time", "Value", fyr_plot::AxisFlags_NoDecorations, fyr_plot::AxisFlags_NoDecorations);
    fyr_plot::SetupAxesLimits(0, 1, 0, 1, fyr_plot::Cond_Always);
    // Without a stored curve the line is left out and the moving point is still drawn.
    if (const fyr_vector *curve = EasingCurve(&editor->easing_curves, easing_type)) {
        double xs[kEasingCurvePoints], ys[kEasingCurvePoints];
        // Caps the count at the size of the two stack arrays, so a longer curve cannot write past
        // their end.
        const u32 count = curve->count < kEasingCurvePoints ? curve->count : kEasingCurvePoints;
        for (u32 i = 0; i < count; ++i) {
            const EasingPoint *point = fyr__vector_at<EasingPoint>(curve, i);
            xs[i] = point->x;
            ys[i] = point->y;
        }
        fyr_plot::SetNextLineStyle(ImVec4(1, 1, 1, 0.5f), 3.0f);
        fyr_plot::PlotLine("##oscillator_line", xs, ys, (int)count);
    }
    fyr_plot::DragPoint(65535, &x, &y, ImVec4(1, 1, 1, 1), 5.0f,
                        fyr_plot::DragToolFlags_NoInputs | fyr_plot::DragToolFlags_NoFit);
    fyr_plot::EndPlot();
}

// The counterpart of EnsureGraphEditor; any list initialised there has to be freed here as well.
// Setting plot_context to null at the end makes a later EnsureGraphEditor create the context and
// initialise the lists again.
void Editor::FreeGraphEditor() {
    for (u32 i = 0; i < 3; ++i) {
        fyr__vector_free(&curve_samples[i].xs);
        fyr__vector_free(&curve_samples[i].ys);
        fyr__vector_free(&oscillated_curve_samples[i].xs);
        fyr__vector_free(&oscillated_curve_samples[i].ys);
    }
    fyr__vector_free(&segment_xs);
    fyr__vector_free(&segment_ys);
    fyr__free_graph_nodes(&graph_clipboard);
    FreeGradientEditor(this);
    if (plot_context) fyr_plot::DestroyContext(plot_context);
    plot_context = nullptr;
}

// Starts on the current line but does not end with SameLine, so the caller has to call SameLine
// before its next item, or that item drops to a new row.
void ToolbarSeparator(Editor *editor) {
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10 * editor->ui_scale, 5));
    ImGui::SameLine();
    ImGui::TextColored(ImVec4(1, 1, 1, 0.1f), "%s", IconText(0xF3F0));
    ImGui::SameLine();
    ImGui::Dummy(ImVec2(10 * editor->ui_scale, 5));
}

}  // namespace fyr_editor
