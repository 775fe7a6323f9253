// The emitter's spawn options: the delay before spawning, spawning by area
// size, single-shot spawning with its amount, variation, loop count and
// sprite wrapping, and the amount matched to the grid points.
#include <imgui.h>

#include "editor/core/disabled_look.h"
#include "editor/core/icons.h"
#include "editor/history/history.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/properties/row_widgets.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Shown beside the spawn amount while the effect's global amount graph peaks at anything but 1.
constexpr u32 kGlobalAmountIcon = 0xF3C6;
constexpr u32 kGlobalAmountTooltip = 446;

// The spawn amount follows the grid: grid spawning on a shape whose grid the
// particle library counts.
bool UsesGridAmount(const fyr_effect_descriptor *owner, const fyr_emitter_properties *properties) {
    // The shape matters only under grid spawning; without the option even an area emitter keeps
    // its typed amount.
    if (!(owner->option_flags & FYR_OPTION_SPAWN_ON_GRID)) return false;
    switch (properties->emission_type) {
        case EmissionType_Area:
        case EmissionType_Line:
        case EmissionType_Ellipse:
        case EmissionType_Icosphere: return true;
        // A cylinder with fill area on falls back to the typed amount, and the match checkbox goes
        // with it.
        case EmissionType_Cylinder: return !(owner->option_flags & FYR_OPTION_FILL_AREA);
        default: return false;
    }
}

// A spawn-count drag (0 to the largest unsigned count), committed with
// `refresh_kind` on release and recorded by its key.
void DrawSpawnCount(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const char *label,
                    const char *key, u32 *value, i32 refresh_kind, u32 tooltip, RowRect *rect) {
    const fyr_str64 widget = RowWidgetLabel(item, label, nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    // Bounds of 0 and 0 do not pin the value to zero; they leave the drag the whole unsigned
    // range.
    fyr_widgets::DragUIntClamped(widget.data, value, 1.0f, 0, 0);
    rect->Add();
    // Neither this commit nor the rect is told which widget it concerns, so both stay directly
    // behind the drag. The key enters the history only when the commit reports true.
    if (editor->CommitPropertyEdit(refresh_kind, kCommitOnRelease, nullptr)) RecordRowKey(editor, owner, key, nullptr, nullptr);
    editor->ShowTooltip(tooltip);
}

// The grid-matched amount, shown faded and never stored: the particle
// library derives the same amount from the grid.
void DrawGridAmount(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                    const fyr_emitter_properties *properties, RowRect *rect) {
    // A local copy, worked out anew on each draw: the drag below writes here and cannot reach the
    // stored spawn_amount.
    u32 amount = GridSpawnAmount(owner, properties);
    const fyr_str64 widget = RowWidgetLabel(item, "Spawn Amount", nullptr);
    ImGui::SetNextItemWidth(kRowValueWidth);
    // The pop must follow the drag, or later rows would be drawn faded too.
    PushDisabledLook();
    ImGui::DragScalar(widget.data, ImGuiDataType_U32, &amount, 1.0f);
    PopDisabledLook();
    rect->Add();
}

}  // namespace

// Turns the library's floating-point grid count into a u32 amount. The stored spawn amount goes in
// as an argument and is left unchanged.
u32 GridSpawnAmount(const fyr_effect_descriptor *owner, const fyr_emitter_properties *properties) {
    const f64 count = fyr__spawn_grid_point_count(properties->emission_type, owner->option_flags,
                                                  owner->property_flags, properties, (f64)properties->spawn_amount);
    // Written as a negated test so that NaN, which compares false with everything, also gives 0
    // along with zero and negative counts.
    if (!(count > 0.0)) return 0;
    // Saturates at the largest u32, since converting a larger double is undefined: 5e9 gives
    // 4294967295, while 12.9 is cut to 12.
    return count >= 4294967295.0 ? 4294967295u : (u32)count;
}

PropertyRowRect DrawDelaySpawningRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                     fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!emitter) return {};
    RowRect rect;
    // The drag stands left of the && so that the row is drawn even without an effect; only the new
    // duration estimate needs one.
    if (RowHistoryDragFloat(editor, item, emitter, "delay_spawning", "Delay Spawning (millisecs)",
                            &emitter->delay_spawning, 1.0f, 0.0f, kRowFloatLimit, "%.0f", kRefreshRestart, nullptr, 193,
                            &rect) &&
        effect) {
        editor->effect_duration_ms = fyr__estimate_effect_duration(effect, editor->tick_ms);
    }
    return rect.rect;
}

PropertyRowRect DrawUseSpawnRatioRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                     fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    ImGui::Spacing();
    const u32 type = properties->emission_type;
    // These two types spawn from another emitter, so the ratio counts particles or ribbons instead
    // of area.
    const bool source = type == EmissionType_OtherEmitter || type == EmissionType_SpawnOnRibbon;
    // Tests the runtime flag, not the FYR_OPTION_SINGLE bit that DrawSingleRow edits. Emitters
    // without a source keep the row in either state.
    if (source && (emitter->runtime_flags & FYR_RUNTIME_SINGLE)) return {};
    // All three wordings belong to one stored bit, FYR_PROPERTY_USE_SPAWN_RATIO, so changing the
    // emission type changes its label and not its value.
    const char *label = type == EmissionType_OtherEmitter ? "Multiply spawn rate by particles in source emitter"
                        : type == EmissionType_SpawnOnRibbon
                            ? "Multiply spawn rate by number of ribbons in source ribbon emitter"
                            : "Base spawn amount on area size";
    RowRect rect;
    RowHistoryFlag(editor, item, emitter, "use_spawn_ratio", label, &emitter->property_flags,
                   FYR_PROPERTY_USE_SPAWN_RATIO, kRefreshRestartIfNeeded, nullptr, 200, &rect);
    return rect.rect;
}

// Turning single spawning off also turns off the sprite wrapping that only
// single-shot emitters use.
PropertyRowRect DrawSingleRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                              fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    if (!emitter) return {};
    RowRect rect;
    // The single bit lives in option_flags, the wrap bit cleared below in property_flags; mixing
    // up the two words would change an unrelated option.
    const bool recorded = RowHistoryFlag(editor, item, emitter, "single", "Single", &emitter->option_flags,
                                         FYR_OPTION_SINGLE, kRefreshRestart, nullptr, 260, &rect);
    // Reads the flag after the checkbox has run, so it sees the new state. Switching single on, or
    // off with wrapping already clear, adds no second record.
    if (recorded && !(emitter->option_flags & FYR_OPTION_SINGLE) &&
        (emitter->property_flags & FYR_PROPERTY_WRAP_SINGLE_SPRITE)) {
        emitter->property_flags &= ~FYR_PROPERTY_WRAP_SINGLE_SPRITE;
        // The cleared bit is recorded under its own key, the one DrawWrapSingleSpriteRow uses,
        // because the record for "single" names only that property.
        RecordRowKey(editor, emitter, "wrap_single_sprite", nullptr, nullptr);
    }
    return rect.rect;
}

PropertyRowRect DrawSpawnAmountRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                   fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    // Decides whether the match checkbox is offered at all.
    const bool grid = UsesGridAmount(emitter, properties);
    if (grid) {
        RowHistoryFlag(editor, item, emitter, "match_amount_to_grid_points", "Match Amount to Grid Points",
                       &emitter->property_flags, FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS, kRefreshRestart, nullptr,
                       260, &rect);
    }
    // The grid test is repeated because the match flag may still be set after the shape or grid
    // option has changed; the amount must then be editable again. Reading the flag after the
    // checkbox lets a toggle switch the widget in the same draw.
    if (grid && (emitter->property_flags & FYR_PROPERTY_MATCH_AMOUNT_TO_GRID_POINTS)) {
        DrawGridAmount(editor, item, emitter, properties, &rect);
        if (editor->CommitPropertyEdit(kRefreshRestart, kCommitOnRelease, nullptr))
            RecordRowKey(editor, emitter, "spawn_amount", nullptr, nullptr);
    } else {
        DrawSpawnCount(editor, item, emitter, "Spawn Amount", "spawn_amount", &properties->spawn_amount,
                       kRefreshRestart, 262, &rect);
    }
    // Without an effect there is no global graph to look up, and the icon is skipped.
    fyr_graph *amount = effect ? ItemGraphAt(effect, FYR_GRAPH_GLOBAL_AMOUNT,
                                             ItemGraphIndex(editor, effect, FYR_GRAPH_GLOBAL_AMOUNT))
                               : nullptr;
    // Exactly 1 means no scaling worth pointing out, so peaks of 0.5 and 2 both show the icon. It
    // sits on the amount's line but is not added to the row's rect.
    if (amount && fyr__get_graph_max_value(amount) != 1.0f) {
        ImGui::SameLine();
        ImGui::Text("%s", IconText(kGlobalAmountIcon));
        editor->ShowTooltip(kGlobalAmountTooltip, true);
    }
    return rect.rect;
}

PropertyRowRect DrawSpawnAmountVariationRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                            fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    DrawSpawnCount(editor, item, emitter, "Spawn Amount Variation", "spawn_amount_variation",
                   &properties->spawn_amount_variation, kRefreshRestart, 263, &rect);
    return rect.rect;
}

// Unlike the two amounts above, a new limit asks for a restart only if needed.
PropertyRowRect DrawSingleShotLimitRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                       fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    fyr_emitter_properties *properties = EmitterPropertiesOf(emitter);
    if (!properties) return {};
    RowRect rect;
    DrawSpawnCount(editor, item, emitter, "Single Loop Amount", "single_shot_limit", &properties->single_shot_limit,
                   kRefreshRestartIfNeeded, 264, &rect);
    return rect.rect;
}

// The member pointer tells EmitterFlagRow which flag word holds the bit. DrawSingleRow clears the
// same bit, so its key and flag must stay in step with these.
PropertyRowRect DrawWrapSingleSpriteRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *,
                                        fyr_effect_descriptor *emitter, fyr_vector *, fyr_emitter_path *) {
    return EmitterFlagRow(editor, item, emitter, "wrap_single_sprite", "Wrap Sprite",
                          &fyr_effect_descriptor::property_flags, FYR_PROPERTY_WRAP_SINGLE_SPRITE,
                          kRefreshRestartIfNeeded, nullptr, 265);
}

}  // namespace fyr_editor
