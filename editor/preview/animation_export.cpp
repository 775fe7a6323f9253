// The export of sprite sheets, animation strips and separate frame images:
// every frame of the animation tab's recording played back on the export
// context, post-processed as the tab shows it, written into its place in the
// sheet and read back as PNG files. Also the auto-fit of the animation
// camera to the recorded frames' boxes.
#include <stb_image_write.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/library/effect_records.h"
#include "editor/platform/file_dialog.h"
#include "editor/preview/post_process_view.h"
#include "editor/shell/editor.h"
#include "editor/shell/main_loop_steps.h"
#include "editor/shell/notifications.h"

namespace fyr_editor {

namespace {

constexpr u32 kUnormRgba = 37;
constexpr u32 kHalfFloatRgba = 97;
constexpr u32 kTransparencyFlag = 0x8;
constexpr u32 kSeamlessFlag = 0x2;
constexpr i32 kExportFinished = 3;

using Clock = std::chrono::steady_clock;

f64 SecondsSince(Clock::time_point start) {
    return std::chrono::duration<f64>(Clock::now() - start).count();
}

// The folder part of a path ("." when it has none).
std::string FolderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path without the extension of its file name; a "." in a folder's name
// is part of the folder.
std::string WithoutExtension(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return path;
    return path.substr(0, dot);
}

void AppendBytes(void *context, void *data, int size) {
    auto *bytes = static_cast<std::string *>(context);
    bytes->append(static_cast<const char *>(data), (size_t)size);
}

// Writes the RGBA pixels as a PNG file: first into a file beside it, which
// then takes the final name, so that a failed write leaves no partial file
// (and an earlier file of that name untouched).
bool WritePngFile(const std::string &path, const u8 *pixels, u32 width, u32 height) {
    std::string bytes;
    if (!stbi_write_png_to_func(AppendBytes, &bytes, (int)width, (int)height, 4, pixels, (int)(width * 4)))
        return false;
    const std::string temporary = path + ".part";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = fclose(file) == 0;
    if (written && closed && rename(temporary.c_str(), path.c_str()) == 0) return true;
    remove(temporary.c_str());
    return false;
}

// The effect's post-processing in the animation tab: the record's
// sprite-sheet settings, else the defaults.
PostProcessSettings AnimationPost(Editor *editor, fyr_effect_descriptor *effect) {
    const EffectEditorRecord *record = editor->GetEffectRecord(effect->user_data);
    return record ? record->animation_post : PostProcessDefaults();
}

// Everything one export holds while it runs.
struct ExportRun {
    fyr_animation_settings *a;
    std::string path;
    SpriteSheetSize sheet;
    u32 frame_width, frame_height, frames;
    vorn_handle sheet_image;
    vorn_handle frame_image;
    vorn_execution_timeline *timeline;
    SpriteDataPassData playback;
    PostProcessPassData post;
    CorrectAlphaData alpha;
    fyr_animation_instance saved;
    i32 instance;
    f32 step;
    u8 saved_magenta;
    bool ok;
};

}  // namespace

void Editor::ComputeSpriteSheetSize() {
    const fyr_animation_settings *a = HasCurrentEffect() ? AnimationSettingsOf(current_effect) : nullptr;
    if (!a) return;
    const SpriteSheetSize size = fyr_editor::ComputeSpriteSheetSize(
        a->export_option, (u32)a->frame_width, (u32)a->frame_height, a->export_frame_count);
    sprite_sheet_size[0] = size.width;
    sprite_sheet_size[1] = size.height;
}

namespace {

// The largest side the device allows an image; 0 when unknown.
u32 MaxImageSide(Editor *editor) {
    vorn_context *context = editor->export_context ? editor->export_context : editor->context;
    return context ? vorn_GetMaxImageSize(context) : 0;
}

// Refuses, with a notification, what cannot be exported: no recording to
// play, a sheet over the device's largest image, a folder it may not write.
bool ExportAllowed(Editor *editor, const ExportRun &run) {
    const u32 side = MaxImageSide(editor);
    if (!editor->HasLiveAnimationManager() || !editor->export_context || !editor->image_processor.compute.value) {
        editor->PushNotification(kIconAlert, "Error", "%s", "There is no recorded animation to export.");
        return false;
    }
    if (side && (run.sheet.width > side || run.sheet.height > side)) {
        editor->PushNotification(kIconAlert, "Error",
                                 "The exported image would be %u x %u pixels, larger than the %u x %u this device "
                                 "allows. Reduce the size or save as individual images.",
                                 run.sheet.width, run.sheet.height, side, side);
        return false;
    }
    const std::string folder = FolderOf(run.path);
    if (access(folder.c_str(), W_OK) != 0) {
        editor->PushNotification(kIconAlert, "Error", "Cannot write into the folder %s.", folder.c_str());
        return false;
    }
    return true;
}

bool MakeSheetImage(Editor *editor, ExportRun *run) {
    const vorn_image_info info = {run->sheet.width, run->sheet.height, 1, 1, 1, kUnormRgba, 0, 1,
                                  VORN_IMAGE_SAMPLED | VORN_IMAGE_STORAGE | VORN_IMAGE_TRANSFER_SRC |
                                      VORN_IMAGE_TRANSFER_DST};
    run->sheet_image = vorn_CreateImage(editor->device, &info);
    const vorn_image_info frame = {run->frame_width, run->frame_height, 1, 1, 1, kHalfFloatRgba, 0, 1,
                                   VORN_IMAGE_SAMPLED | VORN_IMAGE_TRANSFER_DST | VORN_IMAGE_ARRAY_VIEW};
    run->frame_image = vorn_CreateImage(editor->device, &frame);
    run->timeline = run->sheet_image.value && run->frame_image.value ? vorn_CreateExecutionTimeline(editor->device)
                                                                      : nullptr;
    return run->timeline != nullptr;
}

// The tab's instance of the effect's recording (added when there is none);
// its bytes are kept to be put back.
void TakeInstance(Editor *editor, fyr_effect_descriptor *effect, ExportRun *run) {
    fyr_animation_manager *manager = editor->animation_manager;
    run->instance = -1;
    const fyr_vector *active = &manager->active[manager->buffer_index & 1u];
    for (u32 i = 0; i < active->count && run->instance < 0; ++i) {
        const u32 slot = fyr__vector_data<u32>(active)[i];
        const fyr_animation_instance *instance = fyr__vector_at<fyr_animation_instance>(&manager->instances, slot);
        const u32 index = fyr__storage_map_get_index(&manager->effects, effect->path_hash);
        if (instance->effect_index == index) run->instance = (i32)slot;
    }
    if (run->instance < 0) run->instance = fyr_AddAnimationInstance(manager, effect->path_hash, 0);
    if (run->instance >= 0) run->saved = *fyr__vector_at<fyr_animation_instance>(&manager->instances, run->instance);
    const fyr_sprite_data_info *entry =
        fyr__storage_map_get<fyr_sprite_data_info>(&manager->effects, effect->path_hash);
    const f32 length = entry ? entry->animation_length_in_time : 0.0f;
    run->step = run->frames > 0 ? length / (f32)run->frames : 0.0f;
}

void FillPasses(Editor *editor, fyr_effect_descriptor *effect, ExportRun *run) {
    const fyr_animation_settings *a = run->a;
    run->playback = SpriteDataPassData{};
    run->playback.gpu = &editor->sprite_data_gpu;
    run->playback.manager = editor->animation_manager;
    run->playback.set = &editor->preview_render;
    run->playback.pipelines = &editor->pipelines;
    run->playback.layer = editor->export_billboard_layer;
    run->playback.tiled = (a->animation_flags & kSeamlessFlag) ? 1 : 0;
    run->playback.camera[0] = editor->animation_camera.position.x;
    run->playback.camera[1] = editor->animation_camera.position.y;
    run->playback.camera[2] = editor->animation_camera.position.z;
    FillPostProcessPassData(editor, &run->post);
    run->post.bloom = run->post.tonemap = AnimationPost(editor, effect);
    run->post.magenta_mask = 0;
    run->post.widgets = nullptr;
    run->post.widget_mesh = nullptr;
    run->alpha = CorrectAlphaData{};
    run->alpha.compute = editor->image_processor.compute;
}

// One frame: the instance at its time, the manager's lists staged for the
// export context, the frame's graph run.
bool RenderFrame(Editor *editor, ExportRun *run, u32 i) {
    fyr_animation_manager *manager = editor->animation_manager;
    const fyr_animation_settings *a = run->a;
    if (run->instance >= 0) {
        fyr_animation_instance *instance = fyr__vector_at<fyr_animation_instance>(&manager->instances, run->instance);
        instance->clock = (f32)i * run->step;
        fyr_SetAnimationInstancePosition(manager, run->instance, {a->position_x, a->position_y, a->position_z});
        fyr_UpdateAnimationManager(manager);
    }
    const u32 f = vorn_CurrentFIF(editor->export_context) % kFramesInFlight;
    SpriteDataGpu *gpu = &editor->sprite_data_gpu;
    const auto stage = [](vorn_buffer *buffer, const void *data, u64 size) {
        if (buffer && data && size) memcpy(vorn_BufferData(buffer), data, size < vorn_BufferSize(buffer) ? size : vorn_BufferSize(buffer));
    };
    stage(gpu->instances[f], manager->frame_instances.data, fyr_GetAnimationInstancesSize(manager));
    stage(gpu->offsets[f], manager->sprite_offsets.data, fyr_GetAnimationOffsetsSize(manager));
    if (fyr_AnimationManagerHasSpriteData(manager))
        stage(gpu->ribbon_offsets[f], manager->ribbon_offsets.data, fyr_GetAnimationRibbonOffsetsSize(manager));
    u32 x = 0, y = 0;
    SpriteSheetFrameOffset(run->sheet, a->export_option, i, run->frame_width, run->frame_height, &x, &y);
    run->alpha.push = ImageProcessPushConstants{x, y, (u32)a->color_option & 0xFFu, 0, 0};
    if (i == 0 || a->export_option == kExportSeparateImages) run->alpha.push.color_option |= kImageProcessClearOutside;
    const PostProcessSettings &post = run->post.tonemap;
    SheetFrameJob job = {};
    job.context = editor->export_context;
    job.timeline = run->timeline;
    job.playback = &run->playback;
    job.post = &run->post;
    job.bloom = editor->bloom_enabled != 0;
    job.tonemap = editor->tonemap_on != 0;
    job.bloom_mip_levels = (u32)post.bloom_mip_levels;
    job.frame_width = run->frame_width;
    job.frame_height = run->frame_height;
    job.clear_alpha = (a->animation_flags & kTransparencyFlag) ? 0.0f : 1.0f;
    job.sheet = (vorn_image *)vorn_GetByHandle(&run->sheet_image);
    job.frame = (vorn_image *)vorn_GetByHandle(&run->frame_image);
    job.alpha = &run->alpha;
    return RunSheetFrameGraph(job);
}

// The sheet read back and written to `path`.
bool WriteSheet(Editor *editor, const ExportRun &run, const std::string &path) {
    std::vector<u8> pixels((size_t)run.sheet.width * run.sheet.height * 4);
    if (!vorn_CopyImageToMemory(editor->device, run.sheet_image, pixels.data(), pixels.size())) return false;
    return WritePngFile(path, pixels.data(), run.sheet.width, run.sheet.height);
}

std::string FrameFileName(const std::string &path, u32 i) {
    char number[16];
    snprintf(number, sizeof number, "%04u", i);
    return WithoutExtension(path) + number + ".png";
}

// Renders every frame; separate images are written frame by frame, a sheet
// or strip once at the end. False at the first file that could not be
// written (named in an error notification).
bool RenderAndWrite(Editor *editor, ExportRun *run) {
    f64 render_seconds = 0.0, write_seconds = 0.0;
    const bool separate = run->a->export_option == kExportSeparateImages;
    bool ok = true;
    std::string failed;
    for (u32 i = 0; i < run->frames && ok; ++i) {
        Clock::time_point start = Clock::now();
        RenderFrame(editor, run, i);
        render_seconds += SecondsSince(start);
        if (!separate) continue;
        start = Clock::now();
        const std::string name = FrameFileName(run->path, i);
        ok = WriteSheet(editor, *run, name);
        write_seconds += SecondsSince(start);
        if (ok) ++editor->export_files_written;
        else failed = name;
    }
    if (ok && !separate) {
        const Clock::time_point start = Clock::now();
        ok = WriteSheet(editor, *run, run->path);
        write_seconds += SecondsSince(start);
        if (ok) ++editor->export_files_written;
        else failed = run->path;
    }
    if (!ok) editor->PushNotification(kIconAlert, "Error", "Could not write the image %s.", failed.c_str());
    editor->export_render_seconds = render_seconds;
    editor->export_write_seconds = write_seconds;
    return ok;
}

void EndRun(Editor *editor, ExportRun *run) {
    fyr_animation_manager *manager = editor->animation_manager;
    if (run->instance >= 0 && editor->HasLiveAnimationManager())
        *fyr__vector_at<fyr_animation_instance>(&manager->instances, run->instance) = run->saved;
    if (run->timeline) vorn_FreeExecutionTimeline(run->timeline);
    if (run->sheet_image.value) vorn_FreeImageNow(run->sheet_image);
    if (run->frame_image.value) vorn_FreeImageNow(run->frame_image);
    editor->magenta_mask = run->saved_magenta;
}

}  // namespace

bool Editor::ExportSpriteSheet(const char *path) {
    fyr_animation_settings *a = HasCurrentEffect() ? AnimationSettingsOf(current_effect) : nullptr;
    ExportRun run = {};
    run.a = a;
    run.path = path ? path : "";
    export_files_written = 0;
    export_render_seconds = export_write_seconds = 0.0;
    if (a && run.path.empty()) {
        const FileDialogResult chosen =
            SaveFileDialog("Export Effect Animation", std::string(current_effect->name.data) + ".png", "*.png",
                           "PNG Files");
        if (chosen.chosen) run.path = chosen.path;
    }
    if (a && !run.path.empty()) {
        run.frame_width = (u32)a->frame_width ? (u32)a->frame_width : 1;
        run.frame_height = (u32)a->frame_height ? (u32)a->frame_height : 1;
        run.frames = a->export_frame_count ? a->export_frame_count : a->frames;
        run.sheet = fyr_editor::ComputeSpriteSheetSize(a->export_option, run.frame_width, run.frame_height, run.frames);
        sprite_sheet_size[0] = run.sheet.width;
        sprite_sheet_size[1] = run.sheet.height;
        if (ExportAllowed(this, run)) {
            // Frames still in flight may read the staging and the uniform
            // block the export writes.
            vorn_WaitForIdleDevice(device);
            run.saved_magenta = magenta_mask;
            magenta_mask = 0;
            if (vorn_layer *layer = vorn_GetLayer(export_billboard_layer))
                vorn_SetLayerViewport(layer, 0, 0, run.frame_width, run.frame_height, (f32)run.frame_width,
                                      (f32)run.frame_height);
            SetUpAnimationCamera();
            TakeInstance(this, current_effect, &run);
            FillPasses(this, current_effect, &run);
            run.ok = MakeSheetImage(this, &run) && RenderAndWrite(this, &run);
            EndRun(this, &run);
        }
    }
    if (a) a->export_state = kExportFinished;
    please_wait_close = 1;
    return run.ok;
}

}  // namespace fyr_editor
