// Copying an edit into the emitter instances the preview stage plays, so
// that the particles keep flowing with the new values.
#include <cstring>

#include "editor/preview/preview_instances.h"
#include "editor/preview/preview_state.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

// The control bits a state keeps through an in-place update: the stage sets
// them itself (a single shot that is done, orientation from a paired ribbon).
constexpr u32 kStageOwnedControlFlags = FYR_EMITTER_SINGLE_DONE | FYR_EMITTER_RIBBON_ORIENTATION;
// The in-place update copies the instance block's last six words: the angle
// offsets, the derived flags (the render word), the property and option flags.
constexpr size_t kCopiedWordsOffset = offsetof(fyr_effect_descriptor, angle_offset_pitch);
// offsetof gives only the start of the last word, so its own size is added to take option_flags
// in.
constexpr size_t kCopiedWordsSize = offsetof(fyr_effect_descriptor, option_flags) + sizeof(u32) - kCopiedWordsOffset;
// Six words of four bytes make 24. A field put between the two ends of the block stops the build
// here, before the memcpy could carry it along unnoticed.
static_assert(kCopiedWordsSize == 6 * sizeof(u32), "six words of the instance block are copied");
static_assert(offsetof(fyr_emitter_state, option_flags) - offsetof(fyr_emitter_state, angle_offset_pitch) ==
                  offsetof(fyr_effect_descriptor, option_flags) - kCopiedWordsOffset,
              "a state lays the copied words out as the descriptor does");

// Render-word bits whose loss the live instances cannot show: noise, and
// emission along a path.
constexpr u32 kNoiseFlags = FYR_DERIVED_SIMPLEX_NOISE | FYR_DERIVED_CURL_NOISE;

// Only a loss counts, and the two noise kinds count as one: going from simplex to curl noise gives
// false, going from either to none gives true. Gaining noise or a path is false as well.
bool LosesRenderFlags(u32 previous, u32 now) {
    return ((previous & kNoiseFlags) && !(now & kNoiseFlags)) ||
           ((previous & FYR_DERIVED_PATH) && !(now & FYR_DERIVED_PATH));
}

// One memcpy runs across several neighbouring fields, starting at the pitch offset, and so relies
// on the layout asserts above. It overwrites the state's derived flags, so any comparison with the
// old ones has to come first.
template <class State> void CopyInstanceWords(State *state, const fyr_effect_descriptor *emitter) {
    memcpy(&state->angle_offset_pitch, &emitter->angle_offset_pitch, kCopiedWordsSize);
}

// The image animation of a state as the stage gives it when it adds one.
template <class State> void CopyImageAnimation(State *state, fyr_effect_descriptor *emitter) {
    state->image_frame_rate = fyr__state_image_frame_rate(emitter, fyr__get_emitter_properties(emitter));
    state->image_end_frame = emitter->image_end_frame;
}

// An emitter whose particles follow a line or a path takes its positions
// relative to the emitter.
void MarkRelative(fyr_effect_descriptor *emitter, u32 control_flags) {
    // This writes to the emitter's record, not to the playing state, and only ever sets the bit.
    if (control_flags & FYR_RUNTIME_EDGE_TRAVERSAL) emitter->option_flags |= FYR_OPTION_RELATIVE_POSITION;
}

}  // namespace

// The range counts only above zero, while pitch and yaw count with either sign. A null path gives
// false.
bool PathRotates(const fyr_emitter_path *path) {
    return path && (path->path_rotation_range > 0.0f || path->path_rotation_pitch != 0.0f ||
                    path->path_rotation_yaw != 0.0f);
}

// Missing records are allowed for: without settings the angle setting reads as 0, and without
// properties the emission counts as a point, so neither the line nor the path bits are set.
u32 PreviewEmitterControlFlags(const fyr_stage *stage, fyr_effect_descriptor *emitter, u32 previous) {
    const u32 p = emitter->property_flags, s = emitter->option_flags;
    const fyr_emitter_settings *settings = fyr__get_emitter_settings(emitter);
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    const u32 angle = settings ? settings->angle_setting : 0u;
    const i32 end = settings ? settings->end_behaviour : -1;
    const u32 type = properties ? properties->emission_type : (u32)EmissionType_Point;
    const bool line = type == EmissionType_Line, path_type = type == EmissionType_Path;
    const bool edge = (p & FYR_PROPERTY_EDGE_TRAVERSAL) != 0, single = (s & FYR_OPTION_SINGLE) != 0;
    // The index is checked before the lookup, and an emitter without GPU data reads as 0. The mask
    // leaves a value from 0 to 3.
    const u32 billboard = emitter->gpu_data_index < emitter->library->emitter_gpu_data.count
                              ? fyr__get_emitter_gpu_data(emitter)->billboard_option & 3u
                              : 0u;
    // Starting from the kept bits alone is what lets an option that was switched off disappear;
    // all the others must be earned again below.
    u32 flags = previous & kStageOwnedControlFlags;
    if ((p & FYR_PROPERTY_WRAP_SINGLE_SPRITE) && single && properties && properties->single_shot_limit == 0)
        flags |= FYR_RUNTIME_WRAP_SINGLE;
    // While the stage has spawning suspended, the single-shot bit is held back even if the emitter
    // has the option.
    if (single && !(fyr__load_stage_flags(stage) & FYR_STAGE_SPAWNING_SUSPENDED)) flags |= FYR_RUNTIME_SINGLE;
    // This is not the opposite of the edge traversal bit below: a line emitter with edge traversal
    // and play-once images gets both.
    if (!edge || (s & FYR_OPTION_IMAGE_PLAY_ONCE)) flags |= FYR_RUNTIME_NO_EDGE_TRAVERSAL;
    if (angle != 1 && !(p & FYR_PROPERTY_RELATIVE_ANGLE)) flags |= FYR_RUNTIME_ANGLE_FREE;
    if (angle == 1) flags |= FYR_RUNTIME_ANGLE_BIT0;
    if (edge && (line || path_type)) flags |= FYR_RUNTIME_EDGE_TRAVERSAL;
    if (end == FYR_END_BEHAVIOUR_LOOP) flags |= FYR_RUNTIME_END_LOOP;
    if (end == FYR_END_BEHAVIOUR_KILL) flags |= FYR_RUNTIME_END_KILL;
    // Reads the loop and kill bits from `flags`, so it must stay after the two lines that set
    // them. Path emission does not get this bit.
    if (line && edge && (flags & (FYR_RUNTIME_END_LOOP | FYR_RUNTIME_END_KILL))) flags |= FYR_RUNTIME_LINE_TRAVERSAL;
    if (billboard == 1 || billboard == 3) flags |= FYR_RUNTIME_BILLBOARD_3D;
    if (path_type) flags |= FYR_RUNTIME_PATH;
    if (path_type && PathRotates(fyr__get_emitter_path(emitter))) flags |= FYR_RUNTIME_PATH_ROTATION;
    return flags;
}

// Each playing state of the emitter is patched in place until one shows a loss that needs a
// restart. Emitters that are no longer live, or are of another type, are turned away first.
void Editor::SetUpPreviewForEmitter(fyr_effect_descriptor *emitter, bool restart_allowed) {
    if (!IsLiveItem(emitter) || emitter->type != FYR_DESCRIPTOR_PARTICLE_EMITTER) return;
    if (!StageHasEffects(preview_stage)) return;
    // Has to precede the walk, which compares and copies the emitter's flag words.
    fyr__update_emitter_flags(emitter);
    bool restart = false;
    ForEachPreviewEmitterState(preview_stage, [&](fyr_emitter_state *state) {
        if (!PlaysEmitter(state, emitter)) return true;
        // What the instances cannot show takes a restart.
        if (LosesRenderFlags(state->derived_flags, emitter->derived_flags)) {
            // The walk ends here even when restarts are not allowed; this state then keeps its old
            // words.
            restart = restart_allowed;
            return false;
        }
        CopyInstanceWords(state, emitter);
        // The state's old flags go in so that the bits owned by the stage come back out.
        state->runtime_flags = PreviewEmitterControlFlags(preview_stage, emitter, state->runtime_flags);
        MarkRelative(emitter, state->runtime_flags);
        CopyImageAnimation(state, emitter);
        return true;
    });
    // The restart waits until the walk is over, because it changes the effects of the stage that
    // the walk is reading.
    if (restart) {
        RestartPreviewEffect(0.0f);
        return;
    }
    // A paused preview shows the change at once: one update of no time.
    if (!paused) return;
    fyr_UpdateStage(preview_stage, 0.0);
    // The layer is filled after the update, since it takes the particles that update produced.
    RenderPreviewLayer(this);
}

// The ribbon counterpart of SetUpPreviewForEmitter: it patches every playing state of the ribbon
// and has no restart branch.
void Editor::SyncPreviewEmitter(fyr_effect_descriptor *ribbon) {
    if (!IsLiveItem(ribbon) || ribbon->type != FYR_DESCRIPTOR_RIBBON_EMITTER) return;
    if (!StageHasEffects(preview_stage)) return;
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(ribbon);
    const bool path_type = properties && properties->emission_type == EmissionType_Path;
    const fyr_ribbon_settings *settings =
        ribbon->settings_index < ribbon->library->ribbon_settings.count ? fyr__get_ribbon_settings(ribbon) : nullptr;
    ForEachPreviewRibbonState(preview_stage, [&](fyr_ribbon_emitter_state *state, fyr_ribbon_bucket *) {
        if (!PlaysEmitter(state, ribbon)) return true;
        state->option_flags = ribbon->option_flags;
        state->ribbon_flags = ribbon->ribbon_flags;
        // Shader type and fixed normal sit in the stage's own ribbon record, not in the state, so
        // they are written through its index, checked against the count first.
        if (settings && state->ribbon_record_index < preview_stage->ribbon_records.count) {
            fyr_ribbon_emitter_record *record =
                fyr__vector_at<fyr_ribbon_emitter_record>(&preview_stage->ribbon_records, state->ribbon_record_index);
            record->shader_type = settings->ribbon_shader_type;
            record->fixed_angle_normal[0] = settings->ribbon_fixed_angle_normal_x;
            record->fixed_angle_normal[1] = settings->ribbon_fixed_angle_normal_y;
            record->fixed_angle_normal[2] = settings->ribbon_fixed_angle_normal_z;
        }
        // The emitter's runtime flags are taken as they stand, and of the state's old bits only
        // the finished single shot survives. Without it, a shot already done would lose its mark
        // on each edit.
        u32 flags = ribbon->runtime_flags | (state->runtime_flags & FYR_EMITTER_SINGLE_DONE);
        if (path_type && PathRotates(fyr__get_emitter_path(ribbon))) flags |= FYR_RUNTIME_PATH_ROTATION;
        state->runtime_flags = flags;
        MarkRelative(ribbon, flags);
        CopyImageAnimation(state, ribbon);
        return true;
    });
}

// Writes the maximum life alone, with no flag update or restart, and stops at the first state that
// plays the emitter.
void Editor::SyncPreviewEmitterLife(fyr_effect_descriptor *emitter) {
    if (!IsLiveItem(emitter) || !StageHasEffects(preview_stage)) return;
    ForEachPreviewEmitterState(preview_stage, [&](fyr_emitter_state *state) {
        if (!PlaysEmitter(state, emitter)) return true;
        state->max_life = emitter->max_life;
        return false;
    });
}

// The children's flags are refreshed whether or not the preview plays; the live instances are
// touched only while it does.
void RefreshPreviewAfterEffectEdit(Editor *editor) {
    fyr__update_child_emitter_flags(editor->current_effect);
    const bool playing = editor->status_playing != 0;
    if (playing && editor->HasCurrentEmitter()) {
        fyr__update_emitter_flags(editor->current_emitter);
        // A restart is allowed only when re-simulation is off. The particle emitter takes
        // precedence, and the ribbon is synced only when there is none.
        editor->SetUpPreviewForEmitter(editor->current_emitter, !editor->resimulate_on_edit);
    } else if (playing && editor->HasCurrentRibbon()) {
        editor->SyncPreviewEmitter(editor->current_ribbon);
    }
    // Reached on both paths, so an edit made while nothing plays still marks the library.
    editor->MarkLibraryModified();
}

}  // namespace fyr_editor
