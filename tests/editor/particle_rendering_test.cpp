// The preview's particle rendering on the shared lavapipe device with
// validation on: the preview stage's sprites copied into the preview set's
// layer one draw per sprite layer (or not at all while the stage is recorded
// or the previewed library is not live), and the preview passes of the main
// frame graph drawing the fixture effect: its particles over a transparent
// preview target and the ground grid over the background colour, both
// compared with reference images in tests/data/editor/.
//
// The references are run-length texts: "size W H", then one line per row of
// runs "<count>*<RRGGBBAA>". Setting FYR_WRITE_REFERENCE_IMAGES=1 writes them
// from what the test renders instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vorn_vulkan/graph/declare.h>

#include "../vorn/support/read_back_pass.h"
#include "editor/frame/main_frame.h"
#include "editor/preview/preview_view.h"
#include "render/frame/main_frame_graph.h"
#include "render/pipelines/editor_pipelines.h"
#include "render/preview/preview_passes.h"
#include "render/preview/render_resources.h"
#include "support/gpu_editor_test.h"
#include "support/preview_library.h"
#include "support/reference_image.h"

namespace {

using fyr_editor::ParticleRenderResources;
using fyr_editor_test::GpuEditorTest;

constexpr f64 kTickMs = 1000.0 / 60.0;
constexpr u32 kTargetSize = 64;
constexpr u32 kHalfFloatRgba = 97;
constexpr u32 kUnormRgba = 37;

// --- Reference images ---

struct Pixels {
    u32 width = 0, height = 0;
    std::vector<u32> rgba;  // 0xRRGGBBAA, top row first
};

std::string ReferencePath(const char *name) { return std::string(FYR_TEST_DATA_DIR) + "/editor/" + name; }

bool ReadReference(const std::string &path, Pixels *out) {
    std::ifstream file(path);
    std::string line, word;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line.rfind("size ", 0) == 0) {
            words >> word >> out->width >> out->height;
            continue;
        }
        u64 row = 0;
        while (words >> word) {
            const size_t star = word.find('*');
            if (star == std::string::npos) return false;
            const u32 count = (u32)std::stoul(word.substr(0, star));
            const u32 colour = (u32)std::stoul(word.substr(star + 1), nullptr, 16);
            out->rgba.insert(out->rgba.end(), count, colour);
            row += count;
        }
        if (row != out->width) return false;
    }
    return out->width && out->rgba.size() == (u64)out->width * out->height;
}

void WriteReference(const std::string &path, const Pixels &pixels, const char *comment) {
    std::ofstream file(path);
    file << "# " << comment << "\nsize " << pixels.width << " " << pixels.height << "\n";
    for (u32 y = 0; y < pixels.height; ++y) {
        const u32 *row = &pixels.rgba[(u64)y * pixels.width];
        for (u32 x = 0; x < pixels.width;) {
            u32 n = 1;
            while (x + n < pixels.width && row[x + n] == row[x]) ++n;
            char run[32];
            snprintf(run, sizeof run, "%s%u*%08X", x ? " " : "", n, row[x]);
            file << run;
            x += n;
        }
        file << "\n";
    }
}

u32 Channel(u32 rgba, u32 c) { return (rgba >> (24 - 8 * c)) & 0xFF; }

// Pixels further than `tolerance` in some channel from the reference; the
// first few are reported.
u32 CompareWithReference(const Pixels &pixels, const char *name, const char *comment, u32 tolerance) {
    const std::string path = ReferencePath(name);
    const char *write = getenv("FYR_WRITE_REFERENCE_IMAGES");
    if (write && strcmp(write, "1") == 0) {
        WriteReference(path, pixels, comment);
        return 0;
    }
    Pixels reference;
    EXPECT_TRUE(ReadReference(path, &reference)) << "cannot read " << path;
    EXPECT_EQ(reference.width, pixels.width);
    EXPECT_EQ(reference.height, pixels.height);
    if (reference.rgba.size() != pixels.rgba.size()) return (u32)pixels.rgba.size();
    u32 wrong = 0;
    for (u64 i = 0; i < pixels.rgba.size(); ++i) {
        bool near = true;
        for (u32 c = 0; c < 4; ++c) {
            const int difference = (int)Channel(pixels.rgba[i], c) - (int)Channel(reference.rgba[i], c);
            near = near && (u32)std::abs(difference) <= tolerance;
        }
        if (near) continue;
        if (++wrong <= 5) {
            char text[96];
            snprintf(text, sizeof text, "(%u, %u) is %08X, reference %08X", (u32)(i % pixels.width),
                     (u32)(i / pixels.width), pixels.rgba[i], reference.rgba[i]);
            ADD_FAILURE() << name << ": " << text;
        }
    }
    return wrong;
}

using fyr_editor_test::HalfToFloat;
using fyr_editor_test::ToByte;

// --- The fixture ---

// The preview set on the shared device with the fixture library loaded into
// it, and the preview stage playing the fixture effect for half a second.
class ParticleRendering : public GpuEditorTest {
protected:
    void SetUp() override {
        GpuEditorTest::SetUp();
        if (HasFatalFailure()) return;
        // The editor's FreeRenderResources frees the shaders with the set.
        fyr_editor::ParticleShaders shaders;
        LoadParticleShadersChecked(editor->device, &shaders);
        if (HasFatalFailure()) return;
        MakeSet(&editor->preview_render, shaders);
        ASSERT_NE(Layer(), nullptr);
        library = fyr_editor_test::LoadPreviewLibrary(editor.get(), &editor->preview_render,
                                                      fyr_editor_test::PreviewLibraryText(60.0f, 1500.0f, 0.3f));
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
        ASSERT_NE(editor->preview_render.shape_atlas_image.value, 0u);
        editor->preview_stage = fyr_editor_test::MakePreviewStage(7);
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->preview_library = library;
        ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, fyr_GetLibraryEffect(library, 0)), 0);
        for (int tick = 0; tick < 30; ++tick) fyr_UpdateStage(editor->preview_stage, kTickMs);
    }
    void TearDown() override {
        vorn__cleanup_frame_graph_builder();
        if (editor->device) vorn_WaitForIdleDevice(editor->device);
        for (vorn_handle image : read_backs)
            if (image.value) vorn_FreeImageNow(image);
        if (timeline) vorn_FreeExecutionTimeline(timeline);
        editor->FreeRenderResources();
        fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
        if (imgui_template) vorn_FreePipelineTemplate(imgui_template);
        fyr_FreeStage(editor->preview_stage);
        fyr_FreeLibrary(library);
        GpuEditorTest::TearDown();
    }

    vorn_layer *Layer() { return vorn_GetLayer(editor->preview_render.layer); }
    fyr_stage *Stage() { return editor->preview_stage; }
    u32 LayerSprites(u32 l) { return fyr_GetLayerSpriteCount(Stage(), l); }

    // The layer's draws of this frame, with the draw still open closed first
    // (as the frame graph's layer resources do when it executes).
    std::vector<vorn_layer_instruction> Draws() {
        vorn__close_layer_draw(Layer());
        std::vector<vorn_layer_instruction> draws;
        while (vorn_layer_instruction *draw = vorn_NextInstance(Layer())) draws.push_back(*draw);
        return draws;
    }

    fyr_effect_library *library = nullptr;
    vorn_pipeline_template *imgui_template = nullptr;
    vorn_execution_timeline *timeline = nullptr;
    vorn_handle read_backs[2] = {};
};

TEST_F(ParticleRendering, EachSpriteLayerBecomesADrawOfItsOwnInLayerOrder) {
    for (u32 l = 0; l < 4; ++l) ASSERT_GT(LayerSprites(l), 0u) << "sprite layer " << l;
    vorn_ResetLayer(Layer());
    editor->RenderParticles(Layer());

    const std::vector<vorn_layer_instruction> draws = Draws();
    ASSERT_EQ(draws.size(), 4u);
    u32 first = 0;
    for (u32 l = 0; l < 4; ++l) {
        EXPECT_EQ(draws[l].first_instance, first) << "draw " << l;
        EXPECT_EQ(draws[l].instance_count, LayerSprites(l)) << "draw " << l;
        EXPECT_EQ(draws[l].pipeline, editor->preview_render.sprite_pipeline);
        EXPECT_EQ(draws[l].draw_mode, 1u);
        first += LayerSprites(l);
    }
    // The instances are the stage's sprites, layer 0 first and layer 3 last.
    const vorn_layer_buffer &buffer = Layer()->buffers[Layer()->buffer_index & 1];
    ASSERT_EQ(buffer.instance_count, first);
    EXPECT_EQ(memcmp(vorn_BufferData(buffer.instances), fyr_GetStageSprites(Stage()), (u64)first * 48), 0);
}

// What keeps the preview layer empty.
struct EmptyCase {
    const char *name;
    void (*apply)(fyr_editor::Editor *editor);
};

const EmptyCase kEmptyCases[] = {
    {"the stage is recorded into sprite data",
     [](fyr_editor::Editor *e) { std::atomic_ref<u32>(e->preview_stage->flags).fetch_or(FYR_STAGE_EXCLUSIVE); }},
    {"no library is previewed", [](fyr_editor::Editor *e) { e->preview_library = nullptr; }},
    {"the previewed library is another object",
     [](fyr_editor::Editor *e) { e->preview_library = (fyr_effect_library *)e->preview_stage; }},
    {"the stage plays nothing", [](fyr_editor::Editor *e) { fyr_ClearParticles(e->preview_stage, false); }},
};

TEST_F(ParticleRendering, NothingIsCopiedWhileTheStageIsNotThePreviewsToShow) {
    fyr_effect_library *previewed = editor->preview_library;
    for (const EmptyCase &empty : kEmptyCases) {
        SCOPED_TRACE(empty.name);
        empty.apply(editor.get());
        vorn_ResetLayer(Layer());
        editor->RenderParticles(Layer());
        EXPECT_TRUE(Draws().empty());
        EXPECT_EQ(Layer()->buffers[Layer()->buffer_index & 1].instance_count, 0u);
        editor->preview_library = previewed;
        std::atomic_ref<u32>(Stage()->flags).fetch_and(~FYR_STAGE_EXCLUSIVE);
    }
}

// A click on the effect that owns the selected emitter, with only the
// selected emitter playing, plays the whole effect again and draws it once
// into the layer's other buffer at once; without that option the layer is
// left to the next frame.
TEST_F(ParticleRendering, SelectingTheOwnerOfTheSelectedEmitterDrawsTheEffectOnce) {
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(library, 0);
    ASSERT_NE(effect, nullptr);
    ASSERT_GT(effect->children.count, 0u);
    fyr_effect_descriptor *emitter = fyr__descriptor_at(&effect->children, 0);
    editor->SyncLibraryRecords(library);
    for (const bool only_selected : {true, false}) {
        SCOPED_TRACE(only_selected ? "only the selected emitter plays" : "every emitter plays");
        editor->current_effect = effect;
        editor->current_emitter = emitter;
        editor->selected_item = emitter;
        editor->only_play_selected_emitter = only_selected ? 1 : 0;
        const u32 buffer = Layer()->buffer_index;
        ASSERT_TRUE(editor->SelectLibraryItem(effect, nullptr));
        EXPECT_EQ(editor->selected_item, effect);
        EXPECT_EQ(editor->current_emitter, nullptr);
        EXPECT_EQ(Layer()->buffer_index != buffer, only_selected);
    }
    editor->current_effect = editor->selected_item = nullptr;
}

// Whether the background draws the floor, and at what height.
struct FloorCase {
    const char *name;
    bool effect;           // the fixture effect is current
    u8 camera_hide_floor;  // "Hide Floor" of its camera settings
    u8 sheet;              // the sprite sheet is shown
    u32 animation_flags;   // of its animation settings
    u8 animation_hide_floor;
    bool hidden;
};

const FloorCase kFloorCases[] = {
    {"no effect", false, 1, 0, 0, 0, false},
    {"the camera shows the floor", true, 0, 0, 0, 0, false},
    {"the camera hides the floor", true, 1, 0, 0, 0, true},
    {"a sprite sheet takes its own flag", true, 1, 1, 0, 0, false},
    {"a sprite sheet that hides the floor", true, 0, 1, 0, 1, true},
    {"a seamless sprite sheet", true, 0, 1, FYR_ANIMATION_SEAMLESS, 0, true},
};

TEST_F(ParticleRendering, TheFloorFollowsTheCameraSettingsOrTheSpriteSheets) {
    fyr_effect_descriptor *effect = fyr_GetLibraryEffect(library, 0);
    CameraSettings *camera = fyr__get_preview_camera_settings(effect);
    fyr_animation_settings *animation = fyr__get_animation_settings(effect);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(animation, nullptr);
    camera->floor_height = -1.5f;
    for (const FloorCase &floor : kFloorCases) {
        SCOPED_TRACE(floor.name);
        editor->current_effect = floor.effect ? effect : nullptr;
        camera->hide_floor = floor.camera_hide_floor;
        editor->sprite_sheet_drawn = floor.sheet;
        animation->animation_flags = floor.animation_flags;
        animation->camera_hide_floor = floor.animation_hide_floor;
        const fyr_editor::FloorSettings settings = fyr_editor::CurrentFloor(editor.get());
        EXPECT_EQ(settings.hidden, floor.hidden);
        EXPECT_EQ(settings.height, floor.effect ? -1.5f : 0.0f);
    }
}

// --- Rendering ---

vorn_resource_node *DeclaredNode(const char *name) {
    vorn_frame_graph *graph = vorn__graph_in_progress();
    auto **found = (vorn_resource_node **)vorn__graph_map_find(&graph->resources_by_name, sizeof(vorn_resource_node *),
                                                               vorn__graph_name_key(name));
    return found ? *found : nullptr;
}

class PreviewPasses : public ParticleRendering {
protected:
    void SetUp() override {
        ParticleRendering::SetUp();
        if (HasFatalFailure()) return;
        imgui_template = vorn_CreatePipelineTemplate(editor->device, "pipeline_imgui");
        editor->CreatePipelines(imgui_template);
        ASSERT_NE(editor->pipelines.templates.ground_plane, nullptr);
        editor->preview_render_size = {(f32)kTargetSize, (f32)kTargetSize};
        editor->background_color[0] = 0.2f;
        editor->background_color[1] = 0.3f;
        editor->background_color[2] = 0.4f;
        editor->grid_scale = 1.0f;
        editor->grid_fade_start = 50.0f;
        editor->grid_fade_end = 150.0f;
        // The camera a little above the floor, looking along +z at the
        // emitters, the fixture's four columns side by side.
        vorn_camera *camera = &editor->preview_camera;
        vorn_CreateCamera(camera);
        camera->position = {0.0f, 0.6f, -3.0f};
        camera->yaw = 1.5707964f;
        camera->pitch = -0.1f;
        camera->fov = 1.0471976f;
        vorn_CameraUpdateFront(camera);
        vorn_SetLayerViewport(Layer(), 0, 0, kTargetSize, kTargetSize, (f32)kTargetSize, (f32)kTargetSize);
        timeline = vorn_CreateExecutionTimeline(editor->device);
        ASSERT_NE(timeline, nullptr);
        const u32 formats[2] = {kHalfFloatRgba, kUnormRgba};
        for (u32 i = 0; i < 2; ++i) {
            read_backs[i] = vorn_test::create_read_back_image(editor->device, kTargetSize, kTargetSize, formats[i]);
            ASSERT_NE(read_backs[i].value, 0u);
        }
    }

    // The uniform the particles and the grid are drawn with: the preview
    // camera, halfway between the last two updates.
    void WriteUniform() {
        fyr_editor::FyrUniform uniform = fyr_editor::MakeFyrUniform(&editor->preview_camera, (f32)kTargetSize,
                                                                     (f32)kTargetSize, &editor->preview_render.timer);
        uniform.lerp = 0.5f;
        void *data = vorn_GetUniformBufferData(vorn_GetUniformBuffer(editor->preview_render.uniform_buffer));
        ASSERT_NE(data, nullptr);
        memcpy(data, &uniform, sizeof uniform);
    }

    // One frame: the stage's sprites into the layer, then the preview
    // passes as the main frame graph declares them for a drawn live preview,
    // and compute passes copying both targets out.
    void RenderFrame() {
        vorn_ResetLayer(Layer());
        editor->RenderParticles(Layer());
        WriteUniform();
        ASSERT_EQ(vorn_BeginImmediateFrameGraph(editor->context, "Preview passes", nullptr), 1);
        vorn_resource_node *preview = fyr_editor::DeclarePreviewPasses(editor.get(), fyr_editor::kViewLivePreview);
        vorn_resource_node *background = DeclaredNode(fyr_editor::kBackgroundTargetName);
        ASSERT_NE(preview, nullptr);
        ASSERT_NE(background, nullptr);
        vorn_test::add_read_back_pass("Read Back Preview", preview, "Preview Tab Target Read Back", read_backs[0]);
        vorn_test::add_read_back_pass("Read Back Background", background, "Background Target Read Back",
                                      read_backs[1]);
        vorn_SignalTimeline(timeline);
        vorn_frame_graph *graph = vorn_EndFrameGraph();
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(graph->status, 0u);
        ASSERT_EQ(vorn_FlushFrameGraph(graph), 0);
    }

    Pixels ReadPreview() {
        std::vector<u16> halves(kTargetSize * kTargetSize * 4);
        EXPECT_EQ(vorn_CopyImageToMemory(editor->device, read_backs[0], halves.data(), halves.size() * 2), 1);
        Pixels pixels{kTargetSize, kTargetSize, {}};
        for (u64 i = 0; i < halves.size(); i += 4) {
            u32 rgba = 0;
            for (u32 c = 0; c < 4; ++c) rgba = rgba << 8 | ToByte(HalfToFloat(halves[i + c]));
            pixels.rgba.push_back(rgba);
        }
        return pixels;
    }

    Pixels ReadBackground() {
        std::vector<u8> bytes(kTargetSize * kTargetSize * 4);
        EXPECT_EQ(vorn_CopyImageToMemory(editor->device, read_backs[1], bytes.data(), bytes.size()), 1);
        Pixels pixels{kTargetSize, kTargetSize, {}};
        for (u64 i = 0; i < bytes.size(); i += 4)
            pixels.rgba.push_back((u32)bytes[i] << 24 | (u32)bytes[i + 1] << 16 | (u32)bytes[i + 2] << 8 |
                                  bytes[i + 3]);
        return pixels;
    }
};

// Pixels of a colour family (fyr_editor_test::InColourFamily).
u32 CountDominant(const Pixels &pixels, u32 channel) {
    u32 count = 0;
    for (u32 p : pixels.rgba)
        count += fyr_editor_test::InColourFamily(Channel(p, 0), Channel(p, 1), Channel(p, 2), channel);
    return count;
}

TEST_F(PreviewPasses, ParticlesAndGroundGridMatchTheReferenceImages) {
    // Two frames, so that the second interpolates from the first's sprites.
    RenderFrame();
    if (HasFatalFailure()) return;
    fyr_UpdateStage(Stage(), kTickMs);
    RenderFrame();
    if (HasFatalFailure()) return;
    vorn_WaitForIdleDevice(editor->device);

    const Pixels preview = ReadPreview();
    // The target is cleared to transparent black; the particles light part
    // of it, each emitter in its own colour, and the two emitters with a
    // blend factor of 1 cover what is behind them (alpha), the additive two
    // do not.
    u32 lit = 0, covered = 0;
    for (u32 p : preview.rgba) {
        lit += std::max({Channel(p, 0), Channel(p, 1), Channel(p, 2)}) > 16;
        covered += Channel(p, 3) > 16;
    }
    EXPECT_GT(lit, 50u);
    EXPECT_LT(lit, kTargetSize * kTargetSize / 2);
    EXPECT_GT(covered, 20u);
    EXPECT_LT(covered, lit);
    for (u32 channel = 0; channel < 4; ++channel)
        EXPECT_GT(CountDominant(preview, channel), 3u) << "colour " << channel;
    EXPECT_EQ(CompareWithReference(preview, "preview_particles_64.txt",
                                   "The fixture effect's particles in the preview target (RGBA16F read as bytes)", 3),
              0u);

    // The background: the background colour above the horizon, the grid's
    // lines drawn darker over it below.
    const Pixels background = ReadBackground();
    EXPECT_EQ(background.rgba[0], 0x334C66FFu) << "the top left corner is the background colour";
    EXPECT_EQ(CompareWithReference(background, "preview_background_64.txt",
                                   "The background target with the ground grid under the preview camera", 3),
              0u);
}

}  // namespace
