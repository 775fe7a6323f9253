// The Preview window on the shared lavapipe device (validation on): the
// fixture effect playing in the preview stage, the window drawn in headless
// toolkit frames, the right button held over its image while the cursor
// moves for a few frames. The camera turns by the mouse sensitivity, "fyr
// uniform" holds the turned camera's view, and the preview target drawn
// with it differs from the one drawn before. An effect added from the
// preset library is drawn too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../vorn/support/read_back_pass.h"
#include "editor/frame/main_frame.h"
#include "editor/preview/preview_camera.h"
#include "render/frame/main_frame_graph.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/preview_passes.h"
#include "support/gpu_editor_test.h"
#include "support/headless_toolkit.h"
#include "support/preview_library.h"

namespace {

using fyr_editor_test::GpuEditorTest;

constexpr f64 kTickMs = 1000.0 / 60.0;
constexpr u32 kHalfFloatRgba = 97;
constexpr f32 kHalfPi = 1.5707964f;
constexpr u16 kHalfOneThousand = 0x63D0;  // 1000.0 as a half float
// The Preview window's place in the 800 x 600 display.
const ImVec2 kWindowPos(20.0f, 20.0f), kWindowSize(240.0f, 180.0f);

class PreviewTab : public GpuEditorTest {
protected:
    void SetUp() override {
        GpuEditorTest::SetUp();
        if (HasFatalFailure()) return;
        fyr_editor::ParticleShaders shaders;
        LoadParticleShadersChecked(editor->device, &shaders);
        if (HasFatalFailure()) return;
        MakeSet(&editor->preview_render, shaders);
        library = fyr_editor_test::LoadPreviewLibrary(editor.get(), &editor->preview_render,
                                                      fyr_editor_test::PreviewLibraryText(60.0f, 1500.0f, 0.3f));
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
        imgui_template = vorn_CreatePipelineTemplate(editor->device, "pipeline_imgui");
        editor->CreatePipelines(imgui_template);
        editor->preview_stage = fyr_editor_test::MakePreviewStage(7);
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->preview_library = library;
        effect = fyr_GetLibraryEffect(library, 0);
        editor->current_effect = effect;
        ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, effect), 0);
        for (int tick = 0; tick < 30; ++tick) fyr_UpdateStage(editor->preview_stage, kTickMs);
        // The effect's camera a little above the floor, looking along +z at
        // the emitters.
        settings = fyr__get_preview_camera_settings(effect);
        ASSERT_NE(settings, nullptr);
        settings->view_mode = fyr_editor::kViewModePerspective;
        settings->position_x = 0.0f;
        settings->position_y = 0.6f;
        settings->position_z = -3.0f;
        settings->yaw = kHalfPi;
        settings->pitch = -0.1f;
        settings->fov = 1.0471976f;
        settings->hide_floor = 1;
        vorn_CreateCamera(&editor->preview_camera);
        fyr_editor::ApplyCameraSettings(settings, &editor->preview_camera);
        editor->camera_mouse_sensitivity = fyr_editor::kDefaultMouseSensitivity;
        editor->preview_texture_scale = 1;
        timeline = vorn_CreateExecutionTimeline(editor->device);
        ASSERT_NE(timeline, nullptr);
        toolkit = fyr_editor_test::CreateHeadlessToolkit();
    }
    void TearDown() override {
        if (toolkit) ImGui::DestroyContext(toolkit);
        vorn__cleanup_frame_graph_builder();
        if (editor->device) vorn_WaitForIdleDevice(editor->device);
        if (read_back.value) vorn_FreeImageNow(read_back);
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        editor->FreeRenderResources();
        fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
        if (imgui_template) vorn_FreePipelineTemplate(imgui_template);
        fyr_FreeStage(editor->preview_stage);
        editor->current_effect = nullptr;
        editor->library = nullptr;
        fyr_FreeLibrary(editor->preset_library);
        editor->preset_library = nullptr;
        fyr_FreeLibrary(library);
        GpuEditorTest::TearDown();
    }

    // One displayed frame as the main loop runs it: mouse look before the
    // interface, the Preview window in a toolkit frame, then the camera's
    // uniform.
    void Frame() {
        editor->UpdateMouseMode(&editor->mouse_look, &editor->preview_camera);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(kWindowPos);
        ImGui::SetNextWindowSize(kWindowSize);
        editor->DrawPreviewTab();
        ImGui::Render();
        editor->UploadPreviewCameraUniforms();
    }

    fyr_editor::FyrUniform Uniform() {
        fyr_editor::FyrUniform uniform = {};
        const void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer));
        EXPECT_NE(data, nullptr);
        if (data) memcpy(&uniform, data, sizeof uniform);
        return uniform;
    }

    // The stage's sprites drawn into the preview target with the uniform
    // the frame wrote, read back as half floats.
    std::vector<u16> RenderPreview() {
        const u32 width = (u32)editor->preview_render_size.x, height = (u32)editor->preview_render_size.y;
        if (!read_back.value) read_back = vorn_test::create_read_back_image(editor->device, width, height, kHalfFloatRgba);
        EXPECT_NE(read_back.value, 0u);
        vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer);
        vorn_ResetLayer(layer);
        editor->RenderParticles(layer);
        EXPECT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Preview tab", nullptr), 1);
        vorn_resource_node *preview = fyr_editor::DeclarePreviewPasses(editor.get(), fyr_editor::kViewLivePreview);
        EXPECT_NE(preview, nullptr);
        vorn_test::add_read_back_pass("Read Back Preview", preview, "Preview Read Back", read_back);
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        EXPECT_NE(graph, nullptr);
        if (graph) {
            EXPECT_EQ(vorn_FlushFrameGraph(graph), 0);
        }
        vorn_WaitForIdleDevice(editor->device);
        std::vector<u16> halves((u64)width * height * 4);
        EXPECT_EQ(vorn_CopyImageToMemory(editor->device, read_back, halves.data(), halves.size() * 2), 1);
        return halves;
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
    CameraSettings *settings = nullptr;
    vorn_pipeline_template *imgui_template = nullptr;
    vorn_execution_timeline *timeline = nullptr;
    vorn_handle read_back = {};
    ImGuiContext *toolkit = nullptr;
};

u32 LitPixels(const std::vector<u16> &halves) {
    u32 lit = 0;
    for (u64 i = 3; i < halves.size(); i += 4) lit += halves[i] != 0;  // alpha above 0
    return lit;
}

// Pixels with any light in them: additive sprites leave the alpha at 0.
u32 LightPixels(const std::vector<u16> &halves) {
    u32 lit = 0;
    for (u64 i = 0; i + 3 < halves.size(); i += 4) lit += (halves[i] | halves[i + 1] | halves[i + 2]) != 0;
    return lit;
}

// The preset `name` of category `category`, or null.
fyr_effect_descriptor *FindPreset(fyr_effect_library *presets, const char *category, const char *name) {
    for (u32 i = 0; presets && i < presets->effects.count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(&presets->effects, i);
        if (strcmp(item->name.data, category) != 0) continue;
        for (u32 c = 0; c < item->children.count; ++c) {
            fyr_effect_descriptor *preset = fyr__descriptor_at(&item->children, c);
            if (strcmp(preset->name.data, name) == 0) return preset;
        }
    }
    return nullptr;
}

u32 DifferentPixels(const std::vector<u16> &a, const std::vector<u16> &b) {
    u32 different = 0;
    for (u64 i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) different += memcmp(&a[i], &b[i], 8) != 0;
    return different;
}


TEST_F(PreviewTab, RightDraggingTurnsTheCameraAndThePreviewFollows) {
    ImGuiIO &io = ImGui::GetIO();
    const ImVec2 centre(kWindowPos.x + kWindowSize.x * 0.5f, kWindowPos.y + kWindowSize.y * 0.6f);
    io.MousePos = centre;
    for (int frame = 0; frame < 3; ++frame) Frame();
    ASSERT_EQ(editor->preview_hovered, 1);
    EXPECT_EQ(editor->live_preview_drawn, 1);
    ASSERT_GE(editor->preview_size.x, 100.0f);
    ASSERT_GE(editor->preview_size.y, 50.0f);
    EXPECT_EQ(editor->preview_render_size.x, std::floor(editor->preview_size.x));
    const fyr_editor::FyrUniform before = Uniform();
    const std::vector<u16> first = RenderPreview();
    if (HasFatalFailure()) return;
    EXPECT_GT(LitPixels(first), 20u);
    const f32 yaw = editor->preview_camera.yaw;

    // Five frames with the right button held, the cursor 40 pixels further
    // left each time: the yaw goes down 2 degrees a frame.
    io.MouseDown[ImGuiMouseButton_Right] = true;
    for (int frame = 1; frame <= 5; ++frame) {
        io.MousePos = ImVec2(centre.x - 40.0f * (f32)frame, centre.y);
        Frame();
        EXPECT_EQ(editor->mouse_looking, 1) << "frame " << frame;
        EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NoMouse) << "frame " << frame;
    }
    EXPECT_EQ(editor->preview_hovered, 1);  // held by the button while the cursor left the image
    EXPECT_NEAR(editor->preview_camera.yaw - yaw, -10.0f * VORN_DEGREES_TO_RADIANS, 1e-5f);
    EXPECT_EQ(editor->preview_camera.position.z, -3.0f);

    // The uniform block holds the turned camera's view.
    const fyr_editor::FyrUniform after = Uniform();
    const vorn_mat4 view = fyr_editor::PreviewViewMatrix(&editor->preview_camera, fyr_editor::kViewModePerspective);
    EXPECT_EQ(memcmp(after.view, view.m, sizeof view.m), 0);
    EXPECT_NE(memcmp(after.view, before.view, sizeof view.m), 0);
    EXPECT_EQ(memcmp(after.projection, before.projection, sizeof after.projection), 0);
    EXPECT_EQ(after.screen_width, editor->preview_render_size.x);
    EXPECT_EQ(after.screen_height, editor->preview_render_size.y);

    const std::vector<u16> second = RenderPreview();
    if (HasFatalFailure()) return;
    EXPECT_GT(LitPixels(second), 0u);
    EXPECT_GT(DifferentPixels(first, second), 20u);

    // Released: the toolkit has the mouse again.
    io.MouseDown[ImGuiMouseButton_Right] = false;
    Frame();
    EXPECT_EQ(editor->mouse_looking, 0);
    EXPECT_FALSE(io.ConfigFlags & ImGuiConfigFlags_NoMouse);
}

TEST_F(PreviewTab, TheRayThroughTheEffectComesFromTheUniformBlock) {
    ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    Frame();
    const fyr_vec3 point = {0.3f, 0.2f, 0.5f};
    const fyr_vec3 ray = editor->RayToWorldPoint(point, editor->preview_size.x, editor->preview_size.y,
                                                 &editor->preview_camera, false);
    EXPECT_EQ(memcmp(&ray, &editor->pick_ray, sizeof ray), 0);
    const vorn_vec3 eye = editor->preview_camera.position;
    const vorn_vec3 to_point = {point.x - eye.x, point.y - eye.y, point.z - eye.z};
    const vorn_vec3 cross = vorn_CrossProduct(vorn_NormalizeVec3({ray.x, ray.y, ray.z}), vorn_NormalizeVec3(to_point));
    EXPECT_LT(vorn_LengthVec3(cross), 1e-3f);
}

TEST_F(PreviewTab, TheRenderSizeIsTheDisplaySizeOverTheTextureScale) {
    ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    editor->preview_texture_scale = 2;
    Frame();
    EXPECT_EQ(editor->preview_half_size.x, editor->preview_size.x * 0.5f);
    EXPECT_EQ(editor->preview_render_size.x, std::max(1.0f, editor->preview_size.x / 2.0f));
    EXPECT_EQ(editor->preview_render_size.y, std::max(1.0f, editor->preview_size.y / 2.0f));
    EXPECT_EQ(editor->preview_hovered, 0);
    // Without an effect the window still shows the image, and the uniform
    // is left as it was.
    editor->current_effect = nullptr;
    editor->preview_library = nullptr;
    const fyr_editor::FyrUniform before = Uniform();
    editor->preview_camera.yaw += 1.0f;
    vorn_CameraUpdateFront(&editor->preview_camera);
    Frame();
    EXPECT_EQ(editor->live_preview_drawn, 1);
    const fyr_editor::FyrUniform after = Uniform();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}

// An effect added from the preset library draws its particles like any
// other (a preset whose alpha never rose above 0 was simulated but never
// seen), in colours from 0 to 1.
TEST_F(PreviewTab, AnEffectAddedFromAPresetIsDrawn) {
    fyr_editor::ParticleShaders shaders;
    LoadParticleShadersChecked(editor->device, &shaders);
    if (HasFatalFailure()) return;
    MakeSet(&editor->preset_render, shaders);
    ASSERT_TRUE(editor->LoadPresetLibraries());
    editor->main_thread_id = (u32)fyr__platform_thread_id();
    editor->library = library;
    editor->default_shape_key = fyr_editor::DefaultShapeKey();
    fyr_effect_descriptor *fountain = FindPreset(editor->preset_library, "Basic", "Fountain");
    ASSERT_NE(fountain, nullptr);
    editor->AddEffectFromPresetEmitter(fountain, false, nullptr);
    editor->UploadColorRamps();
    ASSERT_EQ(library->effects.count, 2u);
    fyr_effect_descriptor *added = fyr__descriptor_at(&library->effects, 1);
    fyr_RemoveEffectFromStage(editor->preview_stage, effect);
    ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, added), 0);
    for (int tick = 0; tick < 30; ++tick) fyr_UpdateStage(editor->preview_stage, kTickMs);
    editor->current_effect = added;
    ImGui::GetIO().MousePos = ImVec2(-1.0f, -1.0f);
    Frame();
    const std::vector<u16> pixels = RenderPreview();
    if (HasFatalFailure()) return;
    EXPECT_GT(LightPixels(pixels), 5u);
    // Even the additive sprites piled up in the fountain's stream stay far
    // below what colours of 0 to 255 give (non-negative halves compare as
    // their bits do).
    u16 brightest = 0;
    for (u64 i = 0; i + 3 < pixels.size(); i += 4)
        for (u64 c = 0; c < 3; ++c) brightest = std::max(brightest, pixels[i + c]);
    EXPECT_LT(brightest, kHalfOneThousand);
    FreeParticleShaders(&shaders);
}

}  // namespace
