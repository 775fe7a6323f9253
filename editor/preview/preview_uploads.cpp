// The editor's side of the preview's device data: which records the GPU work
// of render/ fills, and when the work is due.
#include "editor/preview/preview_uploads.h"

#include "editor/shell/editor.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/color_ramps.h"
#include "render/preview/gpu_uploads.h"
#include "render/preview/lookup_upload.h"
#include "render/preview/render_resources.h"

namespace fyr_editor {

void Editor::CreatePipelines(vorn_pipeline_template *imgui_template) {
    CreateEditorPipelines(device, imgui_template, &pipelines);
    CreateGraphLookupBuffers(context, &lookup_buffers);
}

void Editor::CreateParticleBuffers() {
    CreateRibbonStagingBuffers(context, &preview_ribbon_staging);
    CreateRibbonStagingBuffers(context, &preset_ribbon_staging);
}

void Editor::UploadColorRamps() {
    CreateColorRampImage(context, preview_render.sampler_index, &preview_render.ramp_image, library,
                         &preview_render.ramp_collection, &preview_render.ramp_texture_index);
}

void Editor::UploadImageData(ParticleRenderResources *set, fyr_effect_library *library) {
    if (!set || !library || !library->gpu_shapes) return;
    fyr_gpu_shapes *shapes = library->gpu_shapes;
    fyr_ClearGpuShapes(shapes);
    // One record per frame of every image, image after image; each image
    // record gets the index of its first frame record written back.
    fyr__build_gpu_shapes(&library->images, shapes, library->shape_callback);
    UploadSetImageData(vorn_GetDevice(context), set, shapes, false);
}

void Editor::UploadSpriteImageData(vorn_context *ctx, ParticleRenderResources *set, fyr_gpu_shapes *shapes) {
    UploadSetImageData(vorn_GetDevice(ctx), set, shapes, true);
}

void Editor::UploadEmitterGpuProperties(vorn_context *ctx, ParticleRenderResources *set,
                                        fyr_effect_library *library) {
    UploadSetEmitterData(vorn_GetDevice(ctx), set, library);
}

void UploadLookupData(Editor *editor) {
    if (!editor || !editor->context) return;
    const u32 f = vorn_CurrentFIF(editor->context) % kFramesInFlight;
    if (editor->request_code.load() != 0 || editor->file_op_pending || !editor->lookup_data_dirty[f]) return;
    if (UploadLookupTable(vorn_GetDevice(editor->context), &editor->lookup_buffers, &editor->lookup_staging_buffer, f))
        editor->lookup_data_dirty[f] = 0;
}

}  // namespace fyr_editor
