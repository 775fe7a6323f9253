// Which post-processing applies this frame (post_process_view.h).
#include "editor/preview/post_process_view.h"

#include <cstring>

#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"

namespace fyr_editor {

namespace {

constexpr i32 kAnimationPreviewMode = 1;

// Both record lookups below go through here, so bloom and tone mapping read the same effect's
// record. The check comes first because `current_effect` is dereferenced for its `user_data`.
EffectEditorRecord *CurrentRecord(Editor *editor) {
    return editor->HasCurrentEffect() ? editor->GetEffectRecord(editor->current_effect->user_data) : nullptr;
}

FyrUniform PreviewUniform(Editor *editor) {
    FyrUniform uniform = {};
    // Without buffer data the uniform stays all zero instead of being copied from null.
    if (const void *bytes = vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer)))
        memcpy(&uniform, bytes, sizeof uniform);
    return uniform;
}

// The tone mapping's settings with the blur centre resolved: on the effect
// in the preview, on the sheet's effect position in its frame while the
// sprite sheet is shown.
PostProcessSettings TonemapSettings(Editor *editor) {
    const PostProcessSettings *record = TonemapSettingsRecord(editor);
    // A copy, because the resolved centre overwrites `blur_center`: the record keeps the centre
    // set by hand for when "Use Effect Position" is switched off again.
    PostProcessSettings settings = record ? *record : PostProcessDefaults();
    // Leaving here also keeps `current_effect` from being used below when there may be none.
    if (!record) return settings;
    const FyrUniform uniform = PreviewUniform(editor);
    // The same switch as in TonemapSettingsRecord, so the settings and the position they are
    // centred on belong to the same view.
    const fyr_animation_settings *animation =
        editor->sprite_sheet_drawn ? AnimationSettingsOf(editor->current_effect) : nullptr;
    if (animation)
        ResolveBlurCenter(&settings, {animation->position_x, animation->position_y, animation->position_z},
                          animation->frame_width, animation->frame_height, uniform);
    else
        ResolveBlurCenter(&settings, editor->effect_position, editor->preview_render_size.x,
                          editor->preview_render_size.y, uniform);
    return settings;
}

}  // namespace

const PostProcessSettings *BloomSettingsRecord(Editor *editor) {
    const EffectEditorRecord *record = CurrentRecord(editor);
    if (!record) return nullptr;
    // Chosen by the mode, while the tone mapping goes by `sprite_sheet_drawn`: in mode 1 with no
    // sheet drawn, bloom takes `animation_post` and tone mapping `preview_post`.
    return editor->preview_mode == kAnimationPreviewMode ? &record->animation_post : &record->preview_post;
}

const PostProcessSettings *TonemapSettingsRecord(Editor *editor) {
    const EffectEditorRecord *record = CurrentRecord(editor);
    if (!record) return nullptr;
    return editor->sprite_sheet_drawn ? &record->animation_post : &record->preview_post;
}

void ResolveBlurCenter(PostProcessSettings *settings, fyr_vec3 position, f32 width, f32 height,
                       const FyrUniform &uniform) {
    if (!settings->use_effect_position || !(settings->radial_blur > 0.0f)) return;
    // Sides below 1 count as 1, which keeps the divisions below away from zero.
    const f32 w = width >= 1.0f ? width : 1.0f, h = height >= 1.0f ? height : 1.0f;
    const vorn_vec2 screen = WorldToScreenPoint({position.x, position.y, position.z}, w, h, uniform);
    // Pixels to a fraction of the image: x = 128 on a 512 wide image gives 0.25. Nothing is
    // clamped here.
    settings->blur_center[0] = screen.x / w;
    settings->blur_center[1] = screen.y / h;
}

void FillPostProcessPassData(Editor *editor, PostProcessPassData *data) {
    const PostProcessSettings *bloom = BloomSettingsRecord(editor);
    // The two settings are copied, but the computes, pipelines and widget data below are pointers
    // into the editor, which must outlive the use of `data`.
    data->bloom = bloom ? *bloom : PostProcessDefaults();
    data->tonemap = TonemapSettings(editor);
    data->sampler_index = editor->preview_render.sampler_index;
    data->magenta_mask = editor->magenta_mask && editor->preview_mode == kAnimationPreviewMode ? 1u : 0u;
    data->computes = &editor->bloom_computes;
    data->pipelines = &editor->pipelines;
    data->widgets = &editor->widget_geometry;
    data->widget_mesh = &editor->widget_mesh;
    data->uniform_buffer = editor->preview_render.uniform_buffer;
    data->widget_layer = editor->preview_render.layer;
}

}  // namespace fyr_editor
