// The property clipboard: "Copy Properties" remembers an emitter, "Paste
// Properties" copies its spawning, emission, image, angle, billboard and
// ribbon settings and its loop length (not its graphs) onto the selected
// emitter, in one history entry that lists every value that changed.
#include <cmath>

#include "editor/history/history.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Floats differ when they are unequal or unordered.
bool Differs(f32 a, f32 b) { return !(a == b); }
// Serves the integer and enum fields. For two f32 arguments overload resolution prefers the plain
// function above, so inside Take a NaN counts as changed even against another NaN.
template <class T> bool Differs(T a, T b) { return a != b; }

// Appends the "key=value" line of the target's value when `changed`.
struct PastedLines {
    Editor *editor;
    fyr_effect_descriptor *target;
    HistoryEntry *entry;
    // Reads the value from the target, not from an argument, so the new value has to be stored
    // before the call. Take used as the `changed` argument meets this, since arguments are
    // evaluated before the body runs.
    void Add(const char *key, bool changed) const {
        if (!changed) return;
        fyr_str256 text;
        fyr__str_set(&text, key);
        editor->AddValueToHistoryEntry(target, entry, &text);
    }
};

// Copies `from` into `to` and says whether the value changed.
template <class T> bool Take(T *to, T from) {
    // Compared before the assignment; afterwards both sides would be equal and no change would be
    // reported.
    const bool changed = Differs(*to, from);
    *to = from;
    return changed;
}

// Copies the whole properties block at once and finds the changes against a saved copy. Both items
// need a properties block, which the caller checks with HasProperties.
void PasteCommonValues(const PastedLines &lines, fyr_effect_descriptor *t, fyr_effect_descriptor *s) {
    fyr_emitter_properties *tp = fyr__get_emitter_properties(t);
    const fyr_emitter_properties old = *tp;
    *tp = *fyr__get_emitter_properties(s);
    // This value and image_end_frame sit on the descriptor itself, outside the copied block, so
    // Take copies each of them.
    lines.Add("delay_spawning", Take(&t->delay_spawning, s->delay_spawning));
    lines.Add("emission_type", Differs(old.emission_type, tp->emission_type));
    lines.Add("image_end_frame", Take(&t->image_end_frame, s->image_end_frame));
    lines.Add("image_frame_rate", Differs(old.image_frame_rate, tp->image_frame_rate));
    lines.Add("grid_rows", Differs(old.grid_rows, tp->grid_rows));
    lines.Add("grid_columns", Differs(old.grid_columns, tp->grid_columns));
    lines.Add("grid_depth", Differs(old.grid_depth, tp->grid_depth));
    lines.Add("image_hash", Differs(old.image_hash, tp->image_hash));
    lines.Add("layer", Differs(old.layer, tp->layer));
    lines.Add("single_shot_limit", Differs(old.single_shot_limit, tp->single_shot_limit));
    lines.Add("spawn_amount", Differs(old.spawn_amount, tp->spawn_amount));
    lines.Add("spawn_amount_variation", Differs(old.spawn_amount_variation, tp->spawn_amount_variation));
    lines.Add("image_start_frame", Differs(old.image_start_frame, tp->image_start_frame));
    lines.Add("paired_emitter_hash", t->parent == s->parent && Differs(old.paired_emitter_hash, tp->paired_emitter_hash));
    // The image follows the copied image hash.
    RelinkImage(t);
}

void PasteParticleValues(const PastedLines &lines, fyr_effect_descriptor *t, fyr_effect_descriptor *s) {
    fyr_emitter_settings *ts = fyr__get_emitter_settings(t);
    const fyr_emitter_settings *ss = fyr__get_emitter_settings(s);
    fyr_emitter_gpu_data *tg = fyr__get_emitter_gpu_data(t);
    const fyr_emitter_gpu_data *sg = fyr__get_emitter_gpu_data(s);
    lines.Add("angle_offset", Take(&t->angle_offset, s->angle_offset));
    lines.Add("angle_offset_pitch", Take(&t->angle_offset_pitch, s->angle_offset_pitch));
    lines.Add("angle_offset_yaw", Take(&t->angle_offset_yaw, s->angle_offset_yaw));
    // The three angle offsets above belong to the descriptors and are pasted even when one of
    // these blocks is absent.
    if (!ts || !ss || !tg || !sg) return;
    const fyr_emitter_settings old = *ts;
    // The animation manager slot belongs to the target.
    *ts = *ss;
    ts->animation_manager_slot = old.animation_manager_slot;
    lines.Add("angle_setting", Differs(old.angle_setting, ts->angle_setting));
    // The GPU data is not copied as a whole: only the billboard option and the two image handles
    // are taken, and the target's other GPU values stay.
    lines.Add("billboard_option", Take(&tg->billboard_option, sg->billboard_option));
    lines.Add("emission_direction", Differs(old.emission_direction, ts->emission_direction));
    lines.Add("end_behaviour", Differs(old.end_behaviour, ts->end_behaviour));
    lines.Add("image_handle_x", Take(&tg->image_handle_x, sg->image_handle_x));
    lines.Add("image_handle_y", Take(&tg->image_handle_y, sg->image_handle_y));
    lines.Add("vector_align_type", Differs(old.vector_align_type, ts->vector_align_type));
}

void PasteRibbonValues(const PastedLines &lines, fyr_effect_descriptor *t, fyr_effect_descriptor *s) {
    fyr_ribbon_settings *tr = fyr__get_ribbon_settings(t);
    const fyr_ribbon_settings *sr = fyr__get_ribbon_settings(s);
    if (!tr || !sr) return;
    const fyr_ribbon_settings old = *tr;
    *tr = *sr;
    // The block copy has just overwritten the slot, so the target's own is put back, as for
    // particle settings.
    tr->animation_manager_slot = old.animation_manager_slot;
    lines.Add("ribbon_fixed_angle_normal_x", Differs(old.ribbon_fixed_angle_normal_x, tr->ribbon_fixed_angle_normal_x));
    lines.Add("ribbon_fixed_angle_normal_y", Differs(old.ribbon_fixed_angle_normal_y, tr->ribbon_fixed_angle_normal_y));
    lines.Add("ribbon_fixed_angle_normal_z", Differs(old.ribbon_fixed_angle_normal_z, tr->ribbon_fixed_angle_normal_z));
    lines.Add("ribbon_segment_count", Differs(old.ribbon_segment_count, tr->ribbon_segment_count));
    lines.Add("ribbon_shader_type", Differs(old.ribbon_shader_type, tr->ribbon_shader_type));
}

// The live check comes first, so the later calls are reached only for a live item.
bool HasProperties(fyr_effect_descriptor *item) {
    return IsLiveItem(item) && fyr__is_emitter(item) && fyr__get_emitter_properties(item);
}

}  // namespace

// Remembers the item, not its values: a paste reads what the source holds at that moment,
// including edits made after the copy.
void Editor::CopyProperties() {
    if (command_latch || !HasSelectedItem()) return;
    SetPropertyClipboard();
    property_clipboard_filled = 1;
}

// With nothing selected the item remembered earlier stays.
void Editor::SetPropertyClipboard() {
    if (selected_item) property_clipboard_item = selected_item;
}

void Editor::PasteProperties() {
    if (!property_clipboard_filled || !HasSelectedItem() || !HasCurrentEffect()) return;
    ApplyCopiedProperties();
    RestartPreviewEffect(0.0f);
    MarkLibraryModified();
}

void Editor::ApplyCopiedProperties() {
    fyr_effect_descriptor *target = selected_item;
    fyr_effect_descriptor *source = property_clipboard_item;
    if (!HasProperties(target) || !HasProperties(source) || target == source) return;
    // Waits before the first write, so that a stage update still running does not meet half-copied
    // settings.
    if (preview_stage) fyr_WaitForStageUpdate(preview_stage);
    HistoryEntry entry = NewHistoryEntry(target, kHistoryValues);
    const PastedLines lines = {this, target, &entry};
    PasteCommonValues(lines, target, source);
    // Type-specific settings need the same type on both sides. A particle emitter pasted onto a
    // ribbon emitter passes on just the common values and the loop length.
    if (target->type == source->type && target->type == FYR_DESCRIPTOR_PARTICLE_EMITTER)
        PasteParticleValues(lines, target, source);
    if (target->type == source->type && target->type == FYR_DESCRIPTOR_RIBBON_EMITTER)
        PasteRibbonValues(lines, target, source);
    // With 0 in the target and 1.5 in the source, Take stores 1.5 and returns true, so the entry
    // gets a loop_length line holding 1.5.
    lines.Add("loop_length", Take(&target->loop_length, source->loop_length));
    fyr__str_setf(&entry.description, "%s %s.###", "properties pasted from", source->name.data);
    if (EffectEditorRecord *record = GetEffectRecord(fyr__get_descriptor_user_data(target))) record->insights_stale = 1;
    // Runs after the paste, so the flags are worked out from the new settings.
    if (target->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) fyr__update_emitter_flags(target);
    // The entry goes to the effect being edited; the target's root effect stands in when there is
    // none.
    fyr_effect_descriptor *root = HasCurrentEffect() ? current_effect : fyr__get_root_effect(target);
    AddHistoryEntry(root, &entry, false);
}

}  // namespace fyr_editor
