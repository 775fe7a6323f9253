// Particle emitter rows: the source choosers of the paired emission types,
// and the lifetime, size, velocity, weight and spin rows of the section
// "Particle Behaviour Overtime". The lifetime rows also serve ribbon
// emitters.
#include <imgui.h>

#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/pending_changes.h"
#include "editor/library/effect_records.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/emitter_rows.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using fyr_widgets::kAngleDialNone;
using fyr_widgets::kAngleDialSpinningPointer;

// Used by SpinLine alone in this group of rows, which sizes its angle drag itself instead of going
// through DrawGraphRow.
constexpr f32 kValueWidth = 150.0f;

// A graph drag of an emitter row.
constexpr GraphRowDesc Drag(const char *label, const char *search_label, const char *button, i32 type, f32 speed,
                            f32 minimum, f32 maximum, const char *format, i32 refresh_kind, i32 mode, u32 tooltip) {
    // The fields are filled by position, so this order has to match the members of GraphRowDesc.
    // The last two are fixed here at 0 and no dial; Spin needs other values for both and so fills
    // the struct itself.
    return {label, search_label, button, type, speed, minimum, maximum, format, refresh_kind, mode, tooltip, 0,
            kAngleDialNone};
}
// Committed on release with refresh kind 4, "%.2f" at speed 0.01.
constexpr GraphRowDesc Released(const char *label, const char *button, i32 type, f32 minimum, f32 maximum,
                                u32 tooltip) {
    // The null search label is a request: EmitterGraphRow sees it and forms the twin label from
    // the visible one.
    return Drag(label, nullptr, button, type, 0.01f, minimum, maximum, "%.2f", 4, kCommitOnRelease, tooltip);
}
// Committed live with refresh kind 1, "%.2f" at speed 0.01.
constexpr GraphRowDesc Live(const char *label, const char *button, i32 type, f32 minimum, f32 maximum, u32 tooltip) {
    return Drag(label, nullptr, button, type, 0.01f, minimum, maximum, "%.2f", 1, kCommitLive, tooltip);
}

// Draws a row with its search twin formed by appending "search".
PropertyRowRect EmitterGraphRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter,
                                fyr_vector *pending, GraphRowDesc desc) {
    if (!emitter) return {};
    // The twin text lives in this local, and desc.search_label may point into it. That is why desc
    // is taken by value, leaving the shared constants untouched, and why the twin has to stay in
    // scope until DrawGraphRow returns.
    const fyr_str64 twin = SearchTwin(desc.label);
    // A label given in the table wins. The two life rows bring their own, such as "Base
    // Life##base##search".
    if (!desc.search_label) desc.search_label = twin.data;
    return DrawGraphRow(editor, item, emitter, pending, desc);
}

// --- Lifetime --------------------------------------------------------------

constexpr GraphRowDesc kBaseLife = Drag("Base Life##base", "Base Life##base##search", "##baselife", 27, 1.0f, 0.0f,
                                        99999.0f, "%.0f", 4, kCommitOnRelease, 45);
// Lifetimes are dragged in whole units: speed 1 and "%.0f", where the factor row below moves by
// 0.01 and shows two decimals.
constexpr GraphRowDesc kVariationLife = Drag("Life Variation##variation", "Life Variation##variation##search",
                                             "##varlife", 37, 1.0f, 0.0f, 99999.0f, "%.0f", 4, kCommitOnRelease, 65);
constexpr GraphRowDesc kLifeFactor = Released("Life Factor##factor", "##lifefactor", 85, 0.0f, 999.0f, 115);

// A committed lifetime edit changes how long the effect runs.
PropertyRowRect LifetimeRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *effect,
                            fyr_effect_descriptor *emitter, fyr_vector *pending, const GraphRowDesc &desc) {
    // The row does not report an edit directly, so it is detected by the queue growing. With 3
    // changes queued before the row and 4 after, an edit was committed and the duration is
    // estimated again. A null queue leaves nothing to compare, so the duration then stays as it
    // was.
    const u32 queued = pending ? pending->count : 0;
    const PropertyRowRect rect = EmitterGraphRow(editor, item, emitter, pending, desc);
    if (pending && pending->count > queued && effect) {
        // The estimate takes the whole effect, not just the edited emitter, and is stored on the
        // editor. Without a parent effect it is skipped.
        editor->effect_duration_ms = fyr__estimate_effect_duration(effect, editor->tick_ms);
    }
    return rect;
}

// --- Size ------------------------------------------------------------------

struct SizeRowDesc {
    // Base and variation size name the same bit, FYR_PROPERTY_BASE_UNIFORM_SIZE, so the toggle on
    // either row switches both of them. Overtime size has a bit of its own.
    u32 uniform_bit;            // property_flags bit
    // In each of the three tables this has the same graph type as width (30, 40 and 62). Uniform
    // mode therefore edits the width graph, and the values in the height graph stay in place while
    // its line is not drawn.
    GraphRowDesc uniform;       // the one drag in uniform mode
    GraphRowDesc width;         // split mode
    GraphRowDesc height;
    // The ID suffix put behind the icon. The search copy of the row uses the second suffix, so
    // that the two buttons do not share an ImGui ID when both are on screen.
    const char *toggle_id;
    const char *toggle_search_id;
    // The graph type reported with the queued toggle change; it plays no part in finding the
    // graph, which goes by the width type.
    i32 toggle_graph_type;
    const char *toggle_hover;
};

// Size rows commit on release with three decimals and a fine speed of 0.001, where the overtime
// rows further down commit live with two decimals.
constexpr SizeRowDesc kBaseSize = {
    FYR_PROPERTY_BASE_UNIFORM_SIZE,
    Drag("Base Size##base", nullptr, "##basewidth", 30, 0.001f, 0.0f, 99999.0f, "%.3f", 4, kCommitOnRelease, 53),
    Drag("Base Width##base", nullptr, "##basewidth", 30, 0.001f, 0.0f, 99999.0f, "%.3f", 4, kCommitOnRelease, 54),
    Drag("Base Height##base", nullptr, "##baseheight", 31, 0.001f, 0.0f, 99999.0f, "%.3f", 4, kCommitOnRelease, 55),
    "##base", "##basesearch", 30, "Toggle uniform scaling"};
constexpr SizeRowDesc kVariationSize = {
    FYR_PROPERTY_BASE_UNIFORM_SIZE,
    Drag("Size Variation##variation", nullptr, "##varwidth", 40, 0.001f, 0.0f, 99999.0f, "%.3f", 4, kCommitOnRelease,
         67),
    Drag("Width Variation##variation", nullptr, "##varwidth", 40, 0.001f, 0.0f, 99999.0f, "%.3f", 4,
         kCommitOnRelease, 68),
    Drag("Height Variation##variation", nullptr, "##varheight", 41, 0.001f, 0.0f, 99999.0f, "%.3f", 4,
         kCommitOnRelease, 69),
    "##variation", "##variationsesearch", 30, "Toggle base/variation uniform scaling"};
constexpr SizeRowDesc kOvertimeSize = {
    FYR_PROPERTY_LIFETIME_UNIFORM_SIZE,
    Live("Size Overtime##overtime", "##widthovertime", 62, 0.0f, 999.0f, 94),
    Live("Width Overtime##overtime", "##widthovertime", 62, 0.0f, 999.0f, 94),
    Live("Height Overtime##overtime", "##heightovertime", 63, 0.0f, 999.0f, 96),
    "##overtime", "##overtimesearch", 62, "Toggle lifetime uniform scaling"};

// The toggle between one size value and separate width and height.
void SizeToggle(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                const SizeRowDesc &desc, bool uniform) {
    // A null item counts as the normal list, not as a search result.
    const char *id = item && item->drawn_in_search_results ? desc.toggle_search_id : desc.toggle_id;
    char label[64];
    // The icon shows the current mode. Text in front of "##" still counts towards the ImGui ID, so
    // the button has a different ID in each mode.
    snprintf(label, sizeof(label), "%s%s", IconText(uniform ? 0xF12A : 0xF0F7), id);
    const bool pressed = ImGui::Button(label);
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::Text("%s", desc.toggle_hover);
        ImGui::EndTooltip();
    }
    if (!pressed) return;
    // Flips the mode only after this frame's drags were chosen, or partly drawn, from the old
    // value. SizeRow passes the old mode in as uniform, and the new layout appears the next time
    // the row is drawn.
    emitter->property_flags ^= desc.uniform_bit;
    // The width graph stands for the row in both modes. It may be missing, in which case the
    // change is still queued, with a null node.
    fyr_graph *first = RowGraphOf(editor, emitter, desc.width.graph_type);
    QueuePendingChange(pending, kUniformSizeToggled, desc.toggle_graph_type,
                       first ? fyr__get_graph_first_node(first) : nullptr, true, false);
    // Done after the flip, because the label call is given the new mode read back from the flags.
    // It is skipped when no graph is selected.
    if (editor->current_graph_selection && first) {
        GraphDisplayLabel(editor, first, (emitter->property_flags & desc.uniform_bit) != 0);
    }
    // A button press has no drag to wait for, so the edit is committed unconditionally.
    editor->CommitPropertyEdit(3, kCommitAlways, nullptr);
}

PropertyRowRect SizeRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                        const SizeRowDesc &desc) {
    if (!emitter) return {};
    // A scale of zero or less falls back to 1, so the gap to the toggle keeps its size. At a scale
    // of 1.5 the extra 10 pixels become 15.
    const f32 dpi = editor->ui_scale > 0.0f ? editor->ui_scale : 1.0f;
    if (emitter->property_flags & desc.uniform_bit) {
        const PropertyRowRect rect = DrawUniformGraphRow(editor, item, emitter, pending, desc.uniform, 1);
        ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 10.0f * dpi);
        SizeToggle(editor, item, emitter, pending, desc, true);
        // The returned rectangle is that of the drag row alone; the toggle beside it is not joined
        // in, here or in split mode.
        return rect;
    }
    PropertyRowRect rect = DrawUniformGraphRow(editor, item, emitter, pending, desc.width, 0);
    ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + 10.0f * dpi);
    // Lowers the toggle so that it sits between the width and height lines, by 30 pixels at a
    // scale of 2.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 15.0f * dpi);
    SizeToggle(editor, item, emitter, pending, desc, false);
    // Takes back the same offset. Without it the height line would start that much too low. Both
    // lines must use the same amount.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 15.0f * dpi);
    JoinRowRect(&rect, DrawUniformGraphRow(editor, item, emitter, pending, desc.height, 0));
    return rect;
}

// --- Velocity and weight ------------------------------------------------------

constexpr GraphRowDesc kBaseVelocity = Released("Base Velocity##base", "##basevelocity", 29, 0.0f, 99999.0f, 56);
constexpr GraphRowDesc kVariationVelocity =
    Released("Velocity Variation##variation", "##varvelocity", 39, 0.0f, 99999.0f, 70);
constexpr GraphRowDesc kOvertimeVelocity =
    Live("Velocity Overtime##overtime", "##velocityovertime", 61, -20.0f, 20.0f, 97);
// The two position rows edit graph type 61, the same graph as overtime velocity, but limit it to 0
// to 1 instead of -20 to 20. They differ from each other only in the label.
constexpr GraphRowDesc kPathPosition =
    Live("Path Position Overtime##overtime", "##velocityovertime", 61, 0.0f, 1.0f, 98);
constexpr GraphRowDesc kLinePosition =
    Live("Line Position Overtime##overtime", "##velocityovertime", 61, 0.0f, 1.0f, 98);
constexpr GraphRowDesc kVelocityAdjuster =
    Live("Velocity Adjuster##overtime", "##velocityadjuster", 55, 0.0f, 999.0f, 106);
constexpr GraphRowDesc kVelocityFactor = Released("Velocity Factor##factor", "##velocityfactor", 87, 0.0f, 999.0f, 116);
constexpr GraphRowDesc kOvertimeStretch = Live("Stretch##overtime", "##stretchovertime", 69, 0.0f, 999.0f, 105);
constexpr GraphRowDesc kSizeFactor = Released("Size Factor##factor", "##sizefactor", 86, 0.0f, 999.0f, 117);
// The base may be negative, down to -99999, while the variation below starts at 0.
constexpr GraphRowDesc kBaseWeight = Released("Base Weight##base", "##baseweight", 32, -99999.0f, 99999.0f, 58);
constexpr GraphRowDesc kVariationWeight =
    Released("Weight Variation##variation", "##varweight", 42, 0.0f, 99999.0f, 71);
constexpr GraphRowDesc kOvertimeWeight = Released("Weight Overtime##overtime", "##weightovertime", 65, 0.0f, 999.0f, 100);

// --- Spin --------------------------------------------------------------------

// Whether particles turn on all three axes (Free Align or Align to Vector).
bool SpinsIn3D(fyr_effect_descriptor *emitter) {
    const fyr_emitter_gpu_data *gpu = fyr__get_emitter_gpu_data(emitter);
    // Only the low two bits hold the alignment, so the others are masked off first: 7 gives 3 and
    // spins in 3D, 6 gives 2 and does not. Missing GPU data counts as 0, which leads to the
    // one-line layout.
    const u32 option = gpu ? (gpu->billboard_option & 3u) : 0u;
    return option == 1 || option == 3;
}

constexpr GraphRowDesc Spin(const char *label, const char *button, i32 type, u32 tooltip) {
    // The limits are in the degrees shown, so 36000 allows 100 full turns. This fills the struct
    // directly because Drag would fix the last two fields at 0 and no dial.
    return {label, nullptr, button, type, 0.5f, 0.0f, 36000.0f, "%.1f", 4, kCommitOnRelease, tooltip, 1,
            kAngleDialSpinningPointer};
}

// Lines: roll, pitch, yaw; the one-line layout's roll label in [3].
constexpr GraphRowDesc kBaseSpin[4] = {
    Spin("Base Roll Spin##base", "##basespin", 35, 59), Spin("Base Pitch Spin##base", "##basepitchspin", 33, 60),
    Spin("Base Yaw Spin##base", "##baseyawspin", 34, 61), Spin("Base Roll Spin##base", "##basespin", 35, 59)};
// Entry [3] has the same graph type as the roll in [0], here 46, and so it is in the base and
// overtime tables. Changing the alignment therefore swaps labels and lines but keeps the roll
// values.
constexpr GraphRowDesc kVariationSpin[4] = {
    Spin("Roll Spin Variation##variation", "##varspin", 46, 72),
    Spin("Pitch Spin Variation##variation", "##varpitchspin", 44, 73),
    Spin("Yaw Spin Variation##variation", "##varyawspin", 45, 74),
    Spin("Spin Variation##variation", "##varspin", 46, 72)};
constexpr GraphRowDesc kOvertimeSpin[4] = {
    Live("Roll Spin Overtime##overtime", "##spinovertime", 68, -999.0f, 999.0f, 101),
    Live("Pitch Spin Overtime##overtime", "##spinpitchovertime", 66, -999.0f, 999.0f, 102),
    Live("Yaw Spin Overtime##overtime", "##spinyawovertime", 67, -999.0f, 999.0f, 103),
    Released("Spin Overtime##overtime", "##spinovertime", 68, -999.0f, 999.0f, 101)};

// One spin line whose dial turns at the edited rate: the graph button, then
// the angle drag with the line's own dial phase.
PropertyRowRect SpinLine(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                         const GraphRowDesc &desc, f32 *phase) {
    PropertyRowRect rect = {};
    // The button is handed the rectangle first; the lower right corner is then set from the drag
    // at the end, so the result covers the line from button to value.
    DrawGraphButton(editor, item, emitter, desc, &rect);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kValueWidth);
    const fyr_str64 twin = SearchTwin(desc.label);
    const fyr_str64 label = RowWidgetLabel(item, desc.label, twin.data);
    fyr_graph *graph = RowGraphOf(editor, emitter, desc.graph_type);
    // The drag changes the first value of the graph while the mouse moves. Commit and queue entry
    // wait for the release, so one drag yields one change however many frames it lasts.
    const GraphValueDrag drag = DragFirstGraphValue(&editor->property_drag_start, graph, [&](f32 *value) {
        // The phase belongs to the caller and is null when the emitter has no editor record.
        fyr_widgets::DragAngle(label.data, value, editor->tick_seconds, desc.speed, desc.minimum, desc.maximum,
                               desc.format, desc.dial, 0.0f, phase);
    });
    if (drag.released) {
        editor->CommitPropertyEdit(desc.refresh_kind, kCommitOnRelease, graph);
        QueuePendingChange(pending, kGraphValueEdited, desc.graph_type, fyr__get_graph_first_node(graph), true, true);
    }
    // Reads the last item drawn, which has to be the angle drag, so no other widget may come
    // between the two.
    rect.max = ImGui::GetItemRectMax();
    editor->ShowTooltip(desc.tooltip);
    return rect;
}

// Base (phases 0-2) or variation (phases 3-5) spin.
PropertyRowRect AngleSpinRow(Editor *editor, PropertyItem *item, fyr_effect_descriptor *emitter, fyr_vector *pending,
                             const GraphRowDesc (&lines)[4], u32 first_phase) {
    if (!emitter) return {};
    EffectEditorRecord *record = RowRecord(editor, emitter);
    f32 *phases = record ? record->spin_dial_phases + first_phase : nullptr;
    if (!SpinsIn3D(emitter)) return SpinLine(editor, item, emitter, pending, lines[3], phases);
    PropertyRowRect rect = {};
    // Each line gets its own phase, so dials with different rates turn independently.
    for (u32 i = 0; i < 3; ++i) JoinRowRect(&rect, SpinLine(editor, item, emitter, pending, lines[i], phases ? phases + i : nullptr));
    return rect;
}

// --- Source choosers -------------------------------------------------------------

struct ChooserDesc {
    // Serves as the ImGui popup ID, so the OpenPopup and BeginPopup calls have to be given the
    // same text.
    const char *popup;
    const char *empty_text;
    bool ribbon;
};

constexpr ChooserDesc kParticleChooser = {"Choose Emitter",
                                          "There are no other particle emitters to select in this effect", false};
constexpr ChooserDesc kRibbonChooser = {"Choose Ribbon Emitter", "There are no ribbons to select in this effect",
                                        true};

// A new source: stored, recorded, marked as a spawn source, and the preview
// started again.
void ChooseSource(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                  fyr_effect_descriptor *source) {
    fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    // Choosing the source that is already set returns here, so it records no key and does not
    // restart the preview.
    if (!properties || properties->paired_emitter_hash == source->path_hash) return;
    // Stored before the recording call, which is given only the name of the key and not the new
    // hash.
    properties->paired_emitter_hash = source->path_hash;
    RecordRowKey(editor, emitter, "paired_emitter_hash", nullptr, nullptr);
    // The marks follow the pairings: the old source loses its mark unless
    // another emitter still spawns on it.
    fyr__mark_paired_emitters(effect);
    // Set after the marking pass, since that pass can take marks away. In this order the chosen
    // source ends up marked whatever the pass decided.
    source->option_flags |= FYR_OPTION_SPAWN_LOCATION_SOURCE;
    editor->CommitPropertyEdit(3, kCommitAlways, nullptr);
}

void DrawChooserPopup(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                      const ChooserDesc &desc) {
    // ImGui requires EndPopup only when BeginPopup returned true, hence the early return while the
    // popup is closed.
    if (!ImGui::BeginPopup(desc.popup)) return;
    bool offered = false;
    // A null effect skips the loop, so the popup then shows the text for an empty list.
    for (u32 i = 0; effect && i < effect->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
        if (!IsPairingCandidate(emitter, child, desc.ribbon)) continue;
        offered = true;
        char label[128];
        // The child's index goes into the hidden part of the label, so two children with the same
        // name still get separate menu IDs.
        snprintf(label, sizeof(label), "%s##emitter_selector%u", child->name.data, i);
        if (ImGui::MenuItem(label, nullptr, false, true)) ChooseSource(editor, effect, emitter, child);
    }
    if (!offered) ImGui::TextDisabled("%s", desc.empty_text);
    ImGui::EndPopup();
}

PropertyRowRect ChooserRow(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                           const ChooserDesc &desc) {
    if (!emitter) return {};
    PropertyRowRect rect = {};
    const fyr_str64 label = MakeWidgetLabel(IconText(kGraphClosedIcon), 0, "##otheremitter");
    if (ImGui::Button(label.data)) ImGui::OpenPopup(desc.popup);
    rect.min = ImGui::GetItemRectMin();
    editor->ShowTooltip(185);
    DrawChooserPopup(editor, effect, emitter, desc);
    ImGui::SameLine();
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    // Read after the popup was drawn, so a source chosen in this frame is already named beside the
    // button. A hash of 0 means that no source is set.
    const u64 hash = properties ? properties->paired_emitter_hash : 0;
    fyr_effect_descriptor *source = nullptr;
    // The pairing is only a hash and can outlive its effect. The library is asked whether it knows
    // the hash before the lookup, and an unknown one shows the prompt text instead of a name.
    if (hash && editor->library && fyr__library_has_path_hash(editor->library, hash)) {
        source = fyr__get_library_effect_by_hash(editor->library, hash);
    }
    ImGui::Text("%s", source ? source->name.data : "Choose Emitter");
    rect.max = ImGui::GetItemRectMax();
    return rect;
}

}  // namespace

// Decides what a chooser offers. Hidden children and the emitter itself are refused for both
// kinds, before the kind is looked at.
bool IsPairingCandidate(const fyr_effect_descriptor *emitter, const fyr_effect_descriptor *child, bool ribbon) {
    if (!child || child == emitter || (child->option_flags & FYR_OPTION_HIDDEN)) return false;
    // Pairings are stored by path hash, so a separate descriptor with the emitter's own hash would
    // amount to pairing it with itself.
    if (emitter && child->path_hash == emitter->path_hash) return false;
    if (ribbon) return child->type == FYR_DESCRIPTOR_RIBBON_EMITTER;
    if (child->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return false;
    const fyr_emitter_properties *properties =
        fyr__get_emitter_properties(const_cast<fyr_effect_descriptor *>(child));
    // An emitter that itself spawns on another one is not offered, which keeps the chooser from
    // building chains. A child without properties has no emission type to object to and is
    // accepted.
    return !properties || properties->emission_type != EmissionType_OtherEmitter;
}

// The row functions have one common signature. The trailing path parameter has no name because no
// row here reads it, and the macro is undefined again at the end.
#define FYR_EMITTER_ROW_ARGS                                                                                     \
    PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,          \
        fyr_vector *pending_changes, fyr_emitter_path *

PropertyRowRect DrawPairedEmitterRow(FYR_EMITTER_ROW_ARGS) {
    (void)item, (void)pending_changes;
    // The queue is not needed: ChooseSource records and commits the new pairing at once.
    return ChooserRow(editor, effect, emitter, kParticleChooser);
}
PropertyRowRect DrawPairedRibbonEmitterRow(FYR_EMITTER_ROW_ARGS) {
    (void)item, (void)pending_changes;
    return ChooserRow(editor, effect, emitter, kRibbonChooser);
}

PropertyRowRect DrawBaseLifetimeRow(FYR_EMITTER_ROW_ARGS) {
    return LifetimeRow(editor, item, effect, emitter, pending_changes, kBaseLife);
}
PropertyRowRect DrawVariationLifeRow(FYR_EMITTER_ROW_ARGS) {
    return LifetimeRow(editor, item, effect, emitter, pending_changes, kVariationLife);
}
PropertyRowRect DrawLifeFactorRow(FYR_EMITTER_ROW_ARGS) {
    return LifetimeRow(editor, item, effect, emitter, pending_changes, kLifeFactor);
}

PropertyRowRect DrawBaseSizeRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    return SizeRow(editor, item, emitter, pending_changes, kBaseSize);
}
PropertyRowRect DrawVariationSizeRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    return SizeRow(editor, item, emitter, pending_changes, kVariationSize);
}
PropertyRowRect DrawOvertimeSizeRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    return SizeRow(editor, item, emitter, pending_changes, kOvertimeSize);
}

// For rows that need nothing beyond EmitterGraphRow. The effect is discarded, so a row that must
// refresh the duration has to go through LifetimeRow instead.
#define FYR_EMITTER_GRAPH_ROW(name, desc)                                                                      \
    PropertyRowRect name(FYR_EMITTER_ROW_ARGS) {                                                              \
        (void)effect;                                                                                         \
        return EmitterGraphRow(editor, item, emitter, pending_changes, desc);                                 \
    }

FYR_EMITTER_GRAPH_ROW(DrawOvertimeStretchRow, kOvertimeStretch)
FYR_EMITTER_GRAPH_ROW(DrawSizeFactorRow, kSizeFactor)
FYR_EMITTER_GRAPH_ROW(DrawBaseVelocityRow, kBaseVelocity)
FYR_EMITTER_GRAPH_ROW(DrawVariationVelocityRow, kVariationVelocity)
FYR_EMITTER_GRAPH_ROW(DrawOvertimeVelocityRow, kOvertimeVelocity)
FYR_EMITTER_GRAPH_ROW(DrawVelocityAdjusterRow, kVelocityAdjuster)
FYR_EMITTER_GRAPH_ROW(DrawVelocityFactorRow, kVelocityFactor)
FYR_EMITTER_GRAPH_ROW(DrawBaseWeightRow, kBaseWeight)
FYR_EMITTER_GRAPH_ROW(DrawVariationWeightRow, kVariationWeight)
FYR_EMITTER_GRAPH_ROW(DrawOvertimeWeightRow, kOvertimeWeight)

#undef FYR_EMITTER_GRAPH_ROW

// The overtime velocity graph read as the position along a path or line.
PropertyRowRect DrawOvertimePathPositionRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    // Only the label depends on this. Missing properties count as not being a path, so the row is
    // then labelled as a line position.
    const fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    const bool path = properties && properties->emission_type == EmissionType_Path;
    return EmitterGraphRow(editor, item, emitter, pending_changes, path ? kPathPosition : kLinePosition);
}

PropertyRowRect DrawBaseSpinRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    return AngleSpinRow(editor, item, emitter, pending_changes, kBaseSpin, 0);
}
PropertyRowRect DrawVariationSpinRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    return AngleSpinRow(editor, item, emitter, pending_changes, kVariationSpin, 3);
}
// The overtime roll commits live only in the three-line layout.
PropertyRowRect DrawOvertimeSpinRow(FYR_EMITTER_ROW_ARGS) {
    (void)effect;
    if (!emitter) return {};
    // The overtime lines have no dial and so need no phases; they go through the ordinary graph
    // row and not through SpinLine.
    if (!SpinsIn3D(emitter)) return EmitterGraphRow(editor, item, emitter, pending_changes, kOvertimeSpin[3]);
    PropertyRowRect rect = {};
    for (u32 i = 0; i < 3; ++i) JoinRowRect(&rect, EmitterGraphRow(editor, item, emitter, pending_changes, kOvertimeSpin[i]));
    return rect;
}

#undef FYR_EMITTER_ROW_ARGS

}  // namespace fyr_editor
