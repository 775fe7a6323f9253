// The editor's initialisation: everything the record needs between the
// creation of the window, device and context and the first frame.
#include <unistd.h>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>

#include <cmath>
#include <cstdio>

#include "editor/platform/clock.h"
#include "editor/preview/animation_view.h"
#include "editor/shapes/shape_names.h"
#include "editor/shell/crash_reports.h"
#include "editor/shell/editor.h"
#include "editor/shell/settings.h"
#include "editor/shell/theme.h"
#include "editor/ui/dock/dock.h"
#include "render/preview/render_resources.h"

namespace fyr_editor {

namespace {

// 2^31 microseconds: no path-tool highlight is showing.
constexpr f64 kNoHighlightTime = 2147483648.0;
constexpr u32 kPreviewSpritesPerLayer = 100000;
constexpr f32 kPresetCameraFov = 60.0f;
constexpr f32 kDefaultUpdatesPerSecond = 60.0f;

// Packed RGBA (red in the lowest byte) as four floats of 0 to 1.
void UnpackColour(u32 colour, f32 *out) {
    for (u32 i = 0; i < 4; ++i) out[i] = (f32)((colour >> (8 * i)) & 0xFFu) / 255.0f;
}

// The path tools' colours and sizes, packed and as floats.
void CachePathSettings(Editor *editor) {
    editor->path_node_color = (u32)IntSetting(&editor->settings, "path_node_color");
    editor->path_line_color = (u32)IntSetting(&editor->settings, "path_line_color");
    UnpackColour(editor->path_node_color, editor->path_node_color_floats);
    UnpackColour(editor->path_line_color, editor->path_line_color_floats);
    editor->path_node_scale = FloatSetting(&editor->settings, "path_node_scale", 1.0f);
    editor->path_line_size = FloatSetting(&editor->settings, "path_line_size", 3.0f);
}

// The path tools' two scratch buffers, laid out as path points.
void LayOutPathScratchBuffers(Editor *editor) {
    for (u32 i = 0; i < 2; ++i) {
        fyr__soa_buffer_free(&editor->path_scratch_points[i]);
        fyr__soa_layout_path_points(&editor->path_scratch_points[i], &editor->path_scratch_arrays[i],
                                    kPathScratchPoints);
    }
}

// The preview stage holds more sprites per layer than the default; the
// preset stage keeps its sprite buffers at their first size.
void CreateStages(Editor *editor) {
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    info.max_sprites_per_layer = kPreviewSpritesPerLayer;
    editor->preview_stage = fyr_CreateStage(&info);
    fyr_CreateStageInfo(&info, 0);
    info.grow_sprite_buffers = 0;
    editor->preset_stage = fyr_CreateStage(&info);
}

// The three render-resource sets, all drawing with the same five shaders.
void CreateRenderSets(Editor *editor) {
    const ParticleShaders s = LoadParticleShaders(editor->device);
    for (ParticleRenderResources *set : {&editor->preview_render, &editor->animation_render, &editor->preset_render})
        CreateParticleRenderResources(editor->context, set, s.sprite_vertex, s.sprite_fragment, s.ribbon_vertex,
                                      s.ribbon_fragment, s.ribbon_compute);
}

// A background image that cannot be read any more is switched off.
void CheckBackgroundImage(Editor *editor) {
    const char *background = PathSetting(&editor->settings, "background_image");
    if (!background) return;
    FILE *file = fopen(background, "rb");
    if (file) fclose(file);
    else fyr__set_data_value_bool(&editor->settings, "use_background_image", 0);
}

// The fixed-step timer and its tick lengths. A rate that is not a positive
// number would stop the editor's clock: the default rate stands in.
void StartTickTimer(Editor *editor) {
    f32 rate = FloatSetting(&editor->settings, "updates_per_second", kDefaultUpdatesPerSecond);
    if (!std::isfinite(rate) || rate <= 0.0f) rate = kDefaultUpdatesPerSecond;
    vorn_CreateTimer(&editor->tick_timer, rate);
    editor->updates_per_second_value = rate;
    editor->tick_ms = 1000.0f / rate;
    editor->tick_us = 1000.0f / rate * 1000.0f;
    editor->tick_seconds = 1.0f / rate;
}

// The preview camera as the current library's first camera record has it.
void CreatePreviewCamera(Editor *editor) {
    vorn_camera *camera = vorn_CreateCamera(&editor->preview_camera);
    const fyr_effect_library *library = editor->library;
    if (library && library->camera_settings.count) {
        const CameraSettings &settings = *fyr__vector_at<CameraSettings>(&library->camera_settings, 0);
        camera->position = {settings.position_x, settings.position_y, settings.position_z};
        camera->pitch = settings.pitch;
        camera->yaw = settings.yaw;
        camera->fov = settings.fov;
        camera->ortho_scale = settings.isometric_scale;
        camera->projection_kind = settings.isometric ? VORN_CAMERA_ORTHOGRAPHIC : VORN_CAMERA_PERSPECTIVE;
    }
    vorn_CameraUpdateFront(camera);
}

}  // namespace

bool Editor::PostFirstLibraryLoad() {
    i32 code = 0;
    const char *path = nullptr, *message = nullptr;
    if (SettingOn(&settings, "try_autorecover") && (path = PathSetting(&settings, "autorecovery_file"))) {
        code = 4;
        message = "Trying to recover last open file...";
    } else if (SettingOn(&settings, "load_last_file") && (path = PathSetting(&settings, "load_last_file_path")) &&
               access(path, F_OK) == 0) {
        // A last file that is gone (or the first start's default name) is
        // not worth an error at every start.
        code = 1;
        message = "Loading library.";
    }
    if (!code) return false;
    if (library) MakeShapeName(&library->file_name, path);
    file_op_pending = 1;
    file_op_code = code;
    file_op_path.Set(path);
    file_op_message.Set(message);
    return true;
}

void Editor::Init() {
    CreateRenderSets(this);
    InitGraphLookupTables();
    library_busy = 0;
    close_requested = 0;
    auto_save_blocked = 0;
    recovery_done = 0;
    path_tools_highlight_time = kNoHighlightTime;
    // `default_camera_settings` holds the particle library's camera defaults
    // since the record was made.

    glfwSetWindowUserPointer(window.window, this);
    glfwSetWindowCloseCallback(window.window, OnWindowClose);
    glfwSetWindowSizeCallback(window.window, OnWindowSize);
    // The recovery copy counts its interval from here.
    last_save_time_ms.store(NowMilliseconds());

    InitNameTables();
    CachePathSettings(this);
    LayOutPathScratchBuffers(this);
    editor_tick_accumulator = 0.0f;
    animation_accumulator = 0.0f;
    editor_tick_count = 0;
    CreateStages(this);

    CreateImGuiPipeline(context, &imgui_renderer);
    // The workspace's settings section must be known before "imgui.ini" is
    // read (by the first frame, or by a layout applied before it).
    fyr_dock::Initialize();
    fyr_dock::RenameWindow(kAnimationWindowOldName, kAnimationWindow);
    ImGui_ImplGlfw_InitForVulkan(window.window, true);
    // Keys, buttons and characters go through the editor's queue, so that
    // none is lost between two frames; the back end keeps the others.
    InstallInputCallbacks(window.window);
    ApplyTheme();
    CreatePipelines(imgui_renderer.pipeline);
    CreateParticleBuffers();
    CreateLayers();
    CreateSpriteDataObjects();
    LoadPresetLibraries();
    draw_outlines = SettingOn(&settings, "draw_outlines");
    edit_path_nodes = 0;
    vorn_CreateCamera(&preset_camera);
    vorn_CameraSetFOV(&preset_camera, kPresetCameraFov);
    vorn_CameraUpdateFront(&preset_camera);
    BuildTooltipTable();
    BuildPropertyRegistry();
    BuildPropertyReasons();
    LoadWindowLayouts();
    CheckBackgroundImage(this);
    animation_zoom = 1.0f;

    NewLibrary();
    CheckForCrashReport(this);
    PostFirstLibraryLoad();
    only_play_selected_emitter = SettingOn(&settings, "only_play_selected_emitter");
    SaveSettings();

    InitGraphEditorRecords(&graph_editor_records);
    CreateGradientPresets();
    InitGraphFlagTable();
    StartTickTimer(this);
    sprite_data_tab_use_compute = IntSetting(&settings, "sprite_data_tab_use_compute", 1);
    LoadFonts();
    InitMarkdownConfig();
    BuildHelpIndex();
    preview_trail_mode = SettingOn(&settings, "preview_trail_mode");
    CreatePreviewCamera(this);
    fyr_SeedRandom(&random_state, NowMilliseconds());

    // The file keeps at most 1; the cached value stays as it was read.
    fyr__set_data_value_int(&settings, "sprite_data_tab_use_compute",
                            sprite_data_tab_use_compute <= 1 ? sprite_data_tab_use_compute : 1);
    about_open = SettingOn(&settings, "show_about_at_start");
}

}  // namespace fyr_editor
