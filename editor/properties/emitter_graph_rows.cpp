// The emitter's graph rows of the common form: its area size, arcs, line
// length and splatter over time, the emission direction's range and angles,
// its rotation and translation over time, and its spawn rate (with the
// single-shot amount in place of the rate).
#include <imgui.h>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/history/history.h"
#include "editor/history/pending_changes.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using fyr_widgets::AngleDialStyle;
using fyr_widgets::kAngleDialArc;
using fyr_widgets::kAngleDialNone;
using fyr_widgets::kAngleDialPointer;

// A value graph of the emitter: committed on release with refresh kind 4.
constexpr GraphRowDesc Value(const char *label, const char *search_label, const char *button, i32 type, f32 speed,
                             f32 minimum, f32 maximum, const char *format, u32 tooltip) {
    // The fields are filled by position, so the order must match GraphRowDesc. The 0 and
    // kAngleDialNone at the end mark a plain number, where Angle passes 1 and a dial.
    return {label, search_label, button, type, speed, minimum, maximum, format, kRefreshRestartIfNeeded,
            kCommitOnRelease, tooltip, 0, kAngleDialNone};
}

// An angle graph of the emitter (radians shown in degrees).
constexpr GraphRowDesc Angle(const char *label, const char *search_label, const char *button, i32 type, f32 speed,
                             f32 minimum, f32 maximum, AngleDialStyle dial, u32 tooltip) {
    // The text format is fixed at one decimal, so callers give only the limits, in degrees, and
    // the kind of dial.
    return {label, search_label, button, type, speed, minimum, maximum, "%.1f", kRefreshRestartIfNeeded,
            kCommitOnRelease, tooltip, 1, dial};
}

// Sizes start at 0 because the emitter's area can't be negative; the translations further down
// allow both signs.
constexpr GraphRowDesc kEmitterWidth = Value("Emitter Width##base", "Emitter Width##base##search", "##emitterwidth",
                                             FYR_GRAPH_PROPERTY_EMITTER_WIDTH, 0.01f, 0.0f, 99999.0f, "%.2f", 25);
constexpr GraphRowDesc kEmitterHeight =
    Value("Emitter Height##base", "Emitter Height##base##search", "##emitterheight", FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
          0.01f, 0.0f, 99999.0f, "%.2f", 27);
constexpr GraphRowDesc kEmitterDepth = Value("Emitter Depth##base", "Emitter Depth##base##search", "##emitterdepth",
                                             FYR_GRAPH_PROPERTY_EMITTER_DEPTH, 0.01f, 0.0f, 99999.0f, "%.2f", 26);
// Edits the same graph as Emitter Height, so a line's length is stored as the emitter's height,
// and a change made through one row shows in the other.
constexpr GraphRowDesc kLineLength = Value("Line Length##base", "Line Length##base##search", "##emitterheight",
                                           FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, 0.01f, 0.0f, 99999.0f, "%.2f", 24);
constexpr GraphRowDesc kSplatter = Value("Splatter##base", "Splatter##basesearch", "##propertysplatter",
                                         FYR_GRAPH_PROPERTY_SPLATTER, 0.01f, 0.0f, 99999.0f, "%.2f", 40);
// The limits of 1080 degrees let the angle wind three whole turns either way (3 * 360) instead of
// wrapping at one.
constexpr GraphRowDesc kEmissionPitch = Angle("Emission Pitch##base", "Emission Pitch##base##search",
                                              "##emissionpitch", FYR_GRAPH_PROPERTY_EMISSION_PITCH, 0.5f, -1080.0f,
                                              1080.0f, kAngleDialPointer, 23);
constexpr GraphRowDesc kEmissionYaw = Angle("Emission Yaw##base", "Emission Yaw##base##search", "##emissionyaw",
                                            FYR_GRAPH_PROPERTY_EMISSION_YAW, 0.5f, -1080.0f, 1080.0f,
                                            kAngleDialPointer, 23);
// A width of spread rather than a direction, so it runs from 0 to one whole turn and uses the arc
// dial. DrawEmissionRangeRow draws it, because its dial also needs a turn offset.
constexpr GraphRowDesc kEmissionRange = Angle("Emission Range##base", "Emission Range##base##search",
                                              "##emissionrange", FYR_GRAPH_PROPERTY_EMISSION_RANGE, 0.5f, 0.0f, 360.0f,
                                              kAngleDialArc, 22);
// This graph is also read by DrawEmissionRangeRow, which turns the range's arc by its first value.
constexpr GraphRowDesc kTransformRoll = Angle("Emitter Angle Roll##emitter", "Emitter Angle Roll##emitter##search",
                                              "##emitterroll", FYR_GRAPH_TRANSFORM_ROLL, 0.5f, -1080.0f, 1080.0f,
                                              kAngleDialPointer, 21);
constexpr GraphRowDesc kTransformPitch =
    Angle("Emitter Angle Pitch##emitter", "Emitter Angle Pitch##emitter##search", "##emitterpitch",
          FYR_GRAPH_TRANSFORM_PITCH, 0.5f, -1080.0f, 1080.0f, kAngleDialPointer, 21);
constexpr GraphRowDesc kTransformYaw = Angle("Emitter Angle Yaw##emitter", "Emitter Angle Yaw##emitter##search",
                                             "##emitteryaw", FYR_GRAPH_TRANSFORM_YAW, 0.5f, -1080.0f, 1080.0f,
                                             kAngleDialPointer, 21);
constexpr GraphRowDesc kTranslateX =
    Value("Translate X##emitter", "Translate X##emitter##search", "##keyframeemittertranslatex",
          FYR_GRAPH_TRANSFORM_TRANSLATE_X, 0.01f, -99999.0f, 99999.0f, "%.2f", 41);
constexpr GraphRowDesc kTranslateY =
    Value("Translate Y##emitter", "Translate Y##emitter##search", "##keyframeemittertranslatey",
          FYR_GRAPH_TRANSFORM_TRANSLATE_Y, 0.01f, -99999.0f, 99999.0f, "%.2f", 42);
constexpr GraphRowDesc kTranslateZ =
    Value("Translate Z##emitter", "Translate Z##emitter##search", "##keyframeemittertranslatez",
          FYR_GRAPH_TRANSFORM_TRANSLATE_Z, 0.01f, -99999.0f, 99999.0f, "%.2f", 43);
// Used only while the emitter is not single-shot; DrawBaseAmountRow makes that choice on each
// draw. The drag speed is 1, against 0.01 for the sizes, to suit the far larger range.
constexpr GraphRowDesc kBaseAmount = Value("Base Spawn Rate##base", "Base Spawn Rate##base##search",
                                           "##basespawnrate", FYR_GRAPH_BASE_AMOUNT, 1.0f, 0.0f, 9999999.0f, "%.2f", 46);
constexpr GraphRowDesc kVariationAmount =
    Value("Spawn Rate Variation##variation", "Spawn Rate Variation##variation##search", "##varamount",
          FYR_GRAPH_VARIATION_AMOUNT, 1.0f, 0.0f, 9999999.0f, "%.0f", 66);

// A null owner or one without emitter properties counts as a point emitter, so ArcRow then takes
// its 359 degree limit.
u32 EmissionTypeOf(fyr_effect_descriptor *owner) {
    const fyr_emitter_properties *properties = owner ? fyr__get_emitter_properties(owner) : nullptr;
    return properties ? properties->emission_type : EmissionType_Point;
}

// The shared body of the rows made by the macro below. With no emitter it draws nothing and
// returns an empty rect, so DrawGraphRow is not called with a null emitter from here.
PropertyRowRect EmitterRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *emitter, fyr_vector *pending,
                           const GraphRowDesc &desc) {
    if (!emitter) return {};
    return DrawGraphRow(editor, item, emitter, pending, desc);
}

// The arcs span half a turn on an ellipse, else a whole one.
PropertyRowRect ArcRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *emitter, fyr_vector *pending,
                       GraphRowDesc desc) {
    if (!emitter) return {};
    // The descriptor was taken by value, so this changes only the copy for this draw. It replaces
    // whatever maximum the caller passed, and follows the emission type as soon as that changes.
    desc.maximum = EmissionTypeOf(emitter) == EmissionType_Ellipse ? 180.0f : 359.0f;
    return DrawGraphRow(editor, item, emitter, pending, desc);
}

// The first value of the graph that ItemGraphIndex selects for the owner. A null owner, a missing
// graph or a graph without a value gives 0, which adds nothing to a sum.
f32 FirstValue(Editor *editor, fyr_effect_descriptor *owner, i32 graph_type) {
    fyr_graph *graph = owner ? ItemGraphAt(owner, graph_type, ItemGraphIndex(editor, owner, graph_type)) : nullptr;
    const f32 *value = graph ? fyr__get_graph_first_value_ptr(graph) : nullptr;
    return value ? *value : 0.0f;
}

}  // namespace

// Each use defines one row function with the signature the property rows share, leaving the effect
// and the path unnamed because these rows don't need them. Rows that need the effect, a limit
// worked out per draw or a second form are written out by hand below.
#define FYR_EMITTER_GRAPH_ROW(name, desc)                                                                     \
    PropertyRowRect name(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,                         \
                         fyr_effect_descriptor *emitter, fyr_vector *pending_changes, fyr_emitter_path *) {   \
        return EmitterRow(item, editor, emitter, pending_changes, desc);                                      \
    }

FYR_EMITTER_GRAPH_ROW(DrawEmitterWidthRow, kEmitterWidth)
FYR_EMITTER_GRAPH_ROW(DrawEmitterHeightRow, kEmitterHeight)
FYR_EMITTER_GRAPH_ROW(DrawEmitterDepthRow, kEmitterDepth)
FYR_EMITTER_GRAPH_ROW(DrawLineLengthRow, kLineLength)
FYR_EMITTER_GRAPH_ROW(DrawSplatterRow, kSplatter)
FYR_EMITTER_GRAPH_ROW(DrawEmissionPitchRow, kEmissionPitch)
FYR_EMITTER_GRAPH_ROW(DrawEmissionYawRow, kEmissionYaw)
FYR_EMITTER_GRAPH_ROW(DrawEmitterTransformRollRow, kTransformRoll)
FYR_EMITTER_GRAPH_ROW(DrawEmitterTransformPitchRow, kTransformPitch)
FYR_EMITTER_GRAPH_ROW(DrawEmitterTransformYawRow, kTransformYaw)
FYR_EMITTER_GRAPH_ROW(DrawEmitterTranslateXRow, kTranslateX)
FYR_EMITTER_GRAPH_ROW(DrawEmitterTranslateYRow, kTranslateY)
FYR_EMITTER_GRAPH_ROW(DrawEmitterTranslateZRow, kTranslateZ)
FYR_EMITTER_GRAPH_ROW(DrawVariationAmountRow, kVariationAmount)

#undef FYR_EMITTER_GRAPH_ROW

PropertyRowRect DrawArcSizeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *, fyr_effect_descriptor *emitter,
                               fyr_vector *pending_changes, fyr_emitter_path *) {
    // The descriptor is built here rather than kept as a constant, since ArcRow sets its maximum
    // anyway; the 359 is only a starting value.
    return ArcRow(item, editor, emitter, pending_changes,
                  Angle("Arc Size##property", "Arc Size##propertysearch", "##arcsize", FYR_GRAPH_PROPERTY_ARC_SIZE, 0.1f,
                        0.0f, 359.0f, kAngleDialArc, 39));
}

PropertyRowRect DrawArcOffsetRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                 fyr_effect_descriptor *emitter, fyr_vector *pending_changes, fyr_emitter_path *) {
    // Same limits as the arc's size, but this is where the arc begins, a single direction, so the
    // dial is a pointer and not an arc.
    return ArcRow(item, editor, emitter, pending_changes,
                  Angle("Arc Offset##property", "Arc Offset##propertysearch", "##arcoffset",
                        FYR_GRAPH_PROPERTY_ARC_OFFSET, 0.1f, 0.0f, 359.0f, kAngleDialPointer, 38));
}

// The range's arc is drawn turned by the emitter's and the effect's roll.
PropertyRowRect DrawEmissionRangeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                     fyr_effect_descriptor *emitter, fyr_vector *pending_changes, fyr_emitter_path *) {
    if (!emitter) return {};
    const GraphRowDesc &desc = kEmissionRange;
    PropertyRowRect rect = {};
    // Gives the rect its first corner; only the far corner is set below, once the drag widget is
    // drawn, so that the rect spans both.
    DrawGraphButton(editor, item, emitter, desc, &rect);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(kRowValueWidth);
    // The value pointer leads straight into the graph, so dragging changes the graph in place
    // before anything is committed.
    fyr_graph *graph = ItemGraphAt(emitter, desc.graph_type, ItemGraphIndex(editor, emitter, desc.graph_type));
    f32 *value = graph ? fyr__get_graph_first_value_ptr(graph) : nullptr;
    // Stands in when the graph has no value: the widget still needs something to point at, and
    // whatever is dragged into it is dropped at the end of the call.
    f32 none = 0.0f;
    // Both rolls are graph values in radians and simply add up: an emitter roll of 0.5 and an
    // effect roll of 0.25 turn the arc by 0.75. A null effect adds 0.
    const f32 offset = FirstValue(editor, emitter, FYR_GRAPH_TRANSFORM_ROLL) +
                       FirstValue(editor, effect, FYR_GRAPH_TRANSFORM_ROLL);
    const fyr_str64 label = RowWidgetLabel(item, desc.label, desc.search_label);
    // The push and the pop test the same pointer, which doesn't change between them, so the style
    // stack stays balanced.
    if (!value) PushDisabledLook();
    fyr_widgets::DragAngle(label.data, value ? value : &none, editor->tick_seconds, desc.speed, desc.minimum,
                           desc.maximum, desc.format, desc.dial, offset, nullptr);
    if (!value) PopDisabledLook();
    // ImGui's item queries refer to the last widget, so this has to follow the drag widget before
    // another is drawn. The value at the start of the drag is kept for the comparison on release.
    if (ImGui::IsItemActivated() && value) editor->property_drag_start = *value;
    // A click without movement, or a drag that ends where it began (0.5 to 0.8 and back to 0.5),
    // leaves no commit and no pending change.
    if (value && ReleasedAfterEdit() && *value != editor->property_drag_start) {
        editor->CommitPropertyEdit(desc.refresh_kind, kCommitOnRelease, graph);
        // The change names the graph's first node, the one whose value the widget edits.
        QueuePendingChange(pending_changes, kGraphValueEdited, desc.graph_type, fyr__get_graph_first_node(graph), true,
                           true);
    }
    rect.max = ImGui::GetItemRectMax();
    editor->ShowTooltip(desc.tooltip);
    return rect;
}

// A single-shot emitter shows how many particles it spawns at once in place
// of the rate; its graph button is faded and does nothing.
PropertyRowRect DrawBaseAmountRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                  fyr_effect_descriptor *emitter, fyr_vector *pending_changes, fyr_emitter_path *) {
    if (!emitter) return {};
    // The choice is made on every draw, so setting or clearing the single-shot option swaps the
    // row at once.
    if (!(emitter->option_flags & FYR_OPTION_SINGLE))
        return DrawGraphRow(editor, item, emitter, pending_changes, kBaseAmount);
    fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    if (!properties) return {};
    RowRect rect;
    // The button gets another id in the search results, so the same row drawn in both places
    // doesn't share one ImGui id.
    const fyr_str64 button = MakeWidgetLabel(IconText(kGraphClosedIcon), 0,
                                             item && item->drawn_in_search_results ? "##singleamountsearch"
                                                                                   : "##singleamount");
    PushDisabledLook();
    ImGui::Button(button.data);
    PopDisabledLook();
    rect.Add();
    editor->ShowTooltip(48, true);
    ImGui::SameLine();
    // The amount is an unsigned whole number in the emitter's properties, not a graph, so it has
    // one value for all time. The upper limit is the largest 32-bit value, and an edit asks for a
    // full restart where the graph rows ask for one only if needed.
    RowHistoryDragUInt(editor, item, emitter, "spawn_amount", "Single Spawn Amount##base", &properties->spawn_amount,
                       1.0f, 0, 4294967295u, kRefreshRestart, nullptr, 47, &rect);
    return rect.rect;
}

}  // namespace fyr_editor
