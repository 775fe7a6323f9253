// The main frame graph on a real window (an X server is started when none is
// named) with validation on, after the editor's own Init: one compiled graph
// per view, reused while the view stays and followed by the targets' sizes;
// the passes each view declares; the interface's images found by their
// callbacks; and the targets whose sizes the renderer must make do with (an
// emitter without an image, a preview too small for its mip chain).
#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <set>
#include <string>

#include "editor/frame/main_frame.h"
#include "editor/library/effect_records.h"
#include "editor/preview/preview_uploads.h"
#include "render/frame/main_frame_graph.h"
#include "render/preview/preview_passes.h"
#include "render/ui/image_widgets.h"
#include "render/ui/imgui_textures.h"
#include "support/init_editor_test.h"
#include "support/preview_library.h"

namespace {

using fyr_editor::Editor;

// The names of a graph's passes that survived culling.
std::set<std::string> LivePasses(vorn_frame_graph *graph) {
    std::set<std::string> names;
    for (u32 i = 0; graph && i < graph->passes.count; ++i) {
        const auto *pass = (const vorn_pass_node *)vorn__bucket_at(&graph->passes, i);
        if (!(pass->flags & VORN_PASS_CULLED)) names.insert(pass->name);
    }
    return names;
}

// The node a graph declared under that name, or null.
vorn_resource_node *Resource(vorn_frame_graph *graph, const char *name) {
    auto **found = (vorn_resource_node **)vorn__graph_map_find(&graph->resources_by_name, sizeof(vorn_resource_node *),
                                                               vorn__graph_name_key(name));
    return found ? *found : nullptr;
}

// An editor made by its own Init on the fixture's window, device and
// context, with the fixture library (one effect, four emitters with the
// default shape) loaded into the preview set.
class MainFrameGraph : public fyr_editor_test::InitEditorTest {
protected:
    MainFrameGraph() : InitEditorTest("Sparkweave main frame graph") {}
    void SetUp() override {
        InitEditorTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        StartEditor(false);
        ASSERT_NE(vorn_GetLayer(editor->preview_render.layer), nullptr);
        library = fyr_editor_test::LoadPreviewLibrary(editor.get(), &editor->preview_render,
                                                      fyr_editor_test::PreviewLibraryText(30.0f, 1000.0f, 0.3f));
        libraries.push_back(library);
        ASSERT_NE(library, nullptr);
        effect = fyr_GetLibraryEffect(library, 0);
        ASSERT_NE(effect, nullptr);
        emitter = fyr__descriptor_at(&effect->children, 0);
        editor->preview_render_size = {120.0f, 90.0f};
        DrawOneSprite();
        // Nothing shows through a region before its target has been found.
        for (vorn_atlas_region *region : {&editor->preview_image_region, &editor->preset_image_region,
                                          &editor->sprite_sheet_image_region, &editor->shape_image_region})
            region->image_index = VORN_NO_BINDLESS_INDEX;
    }
    // One frame as the main loop ends it: the interface (`ui`, none: an
    // empty frame without draw data), the texture upload, the main frame
    // graph, the end of the frame that executes it. The graph; null when
    // the frame could not begin.
    vorn_frame_graph *Frame(const std::function<void()> &ui = nullptr) {
        vorn_UpdateDevice(device);
        ImGui::SetCurrentContext(editor->imgui_renderer.imgui_context);
        ImGui::GetIO().DisplaySize = ImVec2((f32)width, (f32)height);
        ImGui::NewFrame();
        if (ui) ui();
        ImGui::Render();
        fyr_editor::UpdateImGuiTextures(&editor->imgui_renderer);
        if (!vorn_BeginFrame(context)) return nullptr;
        fyr_editor::UploadLookupData(editor.get());
        vorn_frame_graph *graph = editor->BuildMainFrameGraph();
        EXPECT_NE(graph, nullptr);
        EXPECT_EQ(graph ? graph->status : 1u, 0u);
        vorn_EndFrame(context, graph);
        return graph;
    }

    // One zeroed sprite in the preview layer, kept from frame to frame: a
    // live preview with nothing to draw does without its bloom passes.
    void DrawOneSprite() {
        vorn_layer *layer = vorn_GetLayer(editor->preview_render.layer);
        const fyr_sprite_instance sprite = {};
        vorn_StartInstanceDrawing(layer, editor->preview_render.sprite_pipeline);
        ASSERT_NE(vorn_DrawInstanceBlock(layer, &sprite, 1), 2);
    }

    void SelectEmitter() {
        editor->current_effect = effect;
        editor->current_emitter = emitter;
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *emitter = nullptr;
};

// A window of the interface showing the preset and shape targets through
// their callbacks, as the preset menu and the gradient editor do.
void ShowTargets(Editor *editor) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 150));
    ImGui::Begin("Targets");
    fyr_editor::DrawImageAspectFit(&editor->preset_image_region, 64, 64, fyr_editor::PresetTargetImageCallback, editor);
    ImGui::Dummy(ImVec2(64, 64));
    fyr_editor::DrawImageAspectFit(&editor->shape_image_region, 32, 32, fyr_editor::ShapeImageCallback, editor);
    ImGui::Dummy(ImVec2(32, 32));
    ImGui::End();
}

TEST_F(MainFrameGraph, OneGraphPerViewFollowsThePreviewSizeWithoutARebuild) {
    editor->live_preview_drawn = 1;
    vorn_frame_graph *first = Frame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Frame(), first) << "the same view reuses the compiled graph";

    editor->preview_render_size = {200.7f, 150.2f};
    EXPECT_EQ(Frame(), first) << "sizes are not part of the view";
    for (const char *name : {fyr_editor::kPreviewTargetName, fyr_editor::kBackgroundTargetName,
                             fyr_editor::kPreviewDepthName}) {
        vorn_resource_node *node = Resource(first, name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_EQ(vorn_GetResourceWidth(node), 200u) << name;
        EXPECT_EQ(vorn_GetResourceHeight(node), 150u) << name;
    }

    editor->bloom_enabled = !editor->bloom_enabled;
    vorn_frame_graph *other = Frame();
    EXPECT_NE(other, first) << "another view, another graph";
    editor->bloom_enabled = !editor->bloom_enabled;
    EXPECT_EQ(Frame(), first) << "back to the first view";
    EXPECT_NE(Frame([&] { ShowTargets(editor.get()); }), first) << "the interface draws: another view";
}

// A live preview whose layer holds no draw and whose stage has no ribbons
// is left as it was cleared: its bloom passes are left out, and come back
// with the first sprite.
TEST_F(MainFrameGraph, ALivePreviewWithNothingToDrawIsNotBloomed) {
    vorn_ResetLayer(vorn_GetLayer(editor->preview_render.layer));
    editor->live_preview_drawn = 1;
    editor->bloom_enabled = editor->tonemap_on = 1;
    const auto ui = [&] { ShowTargets(editor.get()); };
    const std::set<std::string> unbloomed = LivePasses(Frame(ui));
    EXPECT_EQ(unbloomed.count("Upsampler Pass"), 0u);
    EXPECT_EQ(unbloomed.count("Final Render"), 0u);
    EXPECT_EQ(unbloomed.count("Tonemap Pass"), 1u);
    DrawOneSprite();
    const std::set<std::string> bloomed = LivePasses(Frame(ui));
    for (const char *pass : {"Downsampler Pass", "Upsampler Pass", "Final Render", "Tonemap Pass"})
        EXPECT_EQ(bloomed.count(pass), 1u) << pass;
}

// The key's bloom mip count follows the shown effect's post-processing: the
// preview's, or the sprite sheet's while it is shown; 7 without an effect or
// without its record.
TEST_F(MainFrameGraph, TheBloomMipCountOfTheViewFollowsTheEffectsRecord) {
    editor->live_preview_drawn = 1;
    vorn_frame_graph *without_effect = Frame();
    ASSERT_NE(without_effect, nullptr);
    editor->current_effect = effect;
    EXPECT_EQ(Frame(), without_effect) << "an effect without a record uses the default 7";

    editor->SyncLibraryRecords(library);
    fyr_editor::EffectEditorRecord *record = editor->GetEffectRecord(effect->user_data);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(Frame(), without_effect) << "a new record's preview settings have 7 mips";
    record->preview_post.bloom_mip_levels = 3;
    vorn_frame_graph *three = Frame();
    EXPECT_NE(three, without_effect) << "another mip count, another graph";
    record->preview_post.bloom_mip_levels = 7;
    EXPECT_EQ(Frame(), without_effect) << "back to 7 mips";
    record->animation_post.bloom_mip_levels = 3;
    EXPECT_EQ(Frame(), without_effect) << "the sprite sheet's settings apply only while it is shown";
}

// The passes each view keeps after culling.
struct ViewCase {
    const char *name;
    std::function<void(Editor *)> set_up;
    bool interface;
    std::set<std::string> passes;
};

TEST_F(MainFrameGraph, EachViewDeclaresItsPasses) {
    const ViewCase cases[] = {
        {"nothing shown, no interface", [](Editor *) {}, false, {"Background Pass", "Draw Nothing"}},
        {"nothing shown, an interface",
         [](Editor *) {},
         true,
         {"Background Pass", "Upload ImGui Viewport", "Dear ImGui Viewport Pass"}},
        {"the live preview, bloomed and tone-mapped",
         [](Editor *e) { e->live_preview_drawn = 1; },
         true,
         {"Background Pass", "Upload FYR Pass", "Preview Pass", "Downsampler Pass", "Upsampler Pass", "Final Render",
          "Tonemap Pass", "Upload ImGui Viewport", "Dear ImGui Viewport Pass"}},
        {"the live preview without bloom",
         [](Editor *e) {
             e->live_preview_drawn = 1;
             e->bloom_enabled = 0;
         },
         true,
         {"Background Pass", "Upload FYR Pass", "Preview Pass", "Tonemap Pass", "Upload ImGui Viewport",
          "Dear ImGui Viewport Pass"}},
        {"the sprite-data preview before any bake",
         [](Editor *e) { e->sprite_data_drawn = 1; },
         true,
         {"Background Pass", "Sprite Data Pass", "Downsampler Pass", "Upsampler Pass", "Final Render", "Tonemap Pass",
          "Upload ImGui Viewport", "Dear ImGui Viewport Pass"}},
        {"the sprite sheet before any recording, bloomed and tone-mapped",
         [this](Editor *e) {
             e->current_effect = effect;
             e->sprite_sheet_drawn = 1;
         },
         true,
         {"Background Pass", "Transfer Animation Data", "Compute Sprite Data", "Compute Ribbon Geometry",
          "Sprite Data Pass", "Downsampler Pass", "Upsampler Pass", "Final Render", "Tonemap Pass",
          "Upload ImGui Viewport", "Dear ImGui Viewport Pass"}},
        {"the sprite sheet masked in magenta with tone mapping off",
         [this](Editor *e) {
             e->current_effect = effect;
             e->sprite_sheet_drawn = 1;
             e->bloom_enabled = 0;
             e->tonemap_on = 0;
             e->magenta_mask = 1;
         },
         true,
         {"Background Pass", "Transfer Animation Data", "Compute Sprite Data", "Compute Ribbon Geometry",
          "Sprite Data Pass", "Tonemap Pass", "Upload ImGui Viewport", "Dear ImGui Viewport Pass"}},
        {"an emitter and a preset",
         [this](Editor *e) {
             SelectEmitter();
             e->preset_preview_hovered = 1;
         },
         true,
         {"Background Pass", "Draw Shape Preview", "Upload Preset FYR Pass", "Preset Preview Pass",
          "Upload ImGui Viewport", "Dear ImGui Viewport Pass"}},
    };
    for (const ViewCase &view : cases) {
        SCOPED_TRACE(view.name);
        editor->live_preview_drawn = editor->sprite_data_drawn = editor->preset_preview_hovered = 0;
        editor->sprite_sheet_drawn = editor->magenta_mask = 0;
        editor->bloom_enabled = editor->tonemap_on = 1;
        editor->current_effect = editor->current_emitter = nullptr;
        view.set_up(editor.get());
        vorn_frame_graph *graph = Frame(view.interface ? std::function<void()>([&] { ShowTargets(editor.get()); })
                                                       : std::function<void()>());
        EXPECT_EQ(LivePasses(graph), view.passes);
        // The depth buffer keeps the background pass; nothing reads it.
        if (graph) {
            EXPECT_NE(Resource(graph, fyr_editor::kPreviewDepthName)->flags & VORN_RESOURCE_ESSENTIAL, 0u);
        }
    }
}

TEST_F(MainFrameGraph, TheInterfaceFindsItsTargetsThroughTheirCallbacks) {
    SelectEmitter();
    editor->preset_preview_hovered = 1;
    ASSERT_NE(Frame([&] { ShowTargets(editor.get()); }), nullptr);
    vorn_WaitForIdleDevice(device);
    EXPECT_NE(editor->preset_image_region.image_index, VORN_NO_BINDLESS_INDEX);
    EXPECT_NE(editor->shape_image_region.image_index, VORN_NO_BINDLESS_INDEX);
    EXPECT_NE(editor->preset_image_region.image_index, editor->shape_image_region.image_index);
}

// Sizes the renderer gets from the callbacks that no image may have: an
// emitter without an image gives the shape target 0 x 0; a preview smaller
// than its seven bloom mips allow. The frames still execute cleanly (the
// fixture's tear-down fails on any validation message).
TEST_F(MainFrameGraph, TargetsWithoutASizeOrTooSmallForTheirMipsStillExecute) {
    SelectEmitter();
    emitter->image = nullptr;
    editor->live_preview_drawn = 1;
    editor->bloom_enabled = 1;
    editor->preview_render_size = {12.0f, 5.0f};
    vorn_frame_graph *graph = Frame([&] { ShowTargets(editor.get()); });
    ASSERT_NE(graph, nullptr);
    EXPECT_NE(Frame([&] { ShowTargets(editor.get()); }), nullptr);
    vorn_resource_node *shape = Resource(graph, fyr_editor::kShapeTargetName);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(vorn_GetResourceWidth(shape), 1u);
    EXPECT_EQ(vorn_GetResourceHeight(shape), 1u);
    vorn_resource_node *preview = Resource(graph, fyr_editor::kPreviewTargetName);
    EXPECT_EQ(vorn_GetResourceMipLevels(preview), 4u) << "a 12-pixel side has four mip levels";
    // Grown again, the preview gets all seven.
    editor->preview_render_size = {100.0f, 80.0f};
    EXPECT_EQ(Frame([&] { ShowTargets(editor.get()); }), graph);
    EXPECT_EQ(vorn_GetResourceMipLevels(preview), 7u);
}

// A preset whose effect has a static ribbon along a five-point path.
std::string PresetRibbonText() {
    std::string text = "16776960\nname=Arc\n16776985\nname=Halo\nemission_type=6\nstatic_ribbon=2\n"
                       "ribbon_segment_count=12\nmaximum_active_paths=1\n16776964\n";
    text += fyr_editor_test::GraphLine("base_amount", 4.0f) + fyr_editor_test::GraphLine("base_life", 1500.0f) +
            fyr_editor_test::GraphLine("base_width", 0.2f);
    text += "16776965\n16776989\n-2.0,0.0,0.0\n-1.0,1.0,0.0\n0.0,1.5,0.0\n1.0,1.0,0.0\n2.0,0.0,0.0\n16776990\n"
            "16776986\n16776961\n16776972\n";
    return text;
}

TEST_F(MainFrameGraph, APresetsRibbonsGoThroughTheRibbonChainOfTheGraphThatRuns) {
    fyr_effect_library *preset = fyr_editor_test::LoadPreviewLibrary(editor.get(), &editor->preset_render,
                                                                     PresetRibbonText());
    ASSERT_NE(preset, nullptr);
    ASSERT_GE(fyr_AddEffectToStage(editor->preset_stage, fyr_GetLibraryEffect(preset, 0)), 0);
    for (int tick = 0; tick < 20; ++tick) fyr_UpdateStage(editor->preset_stage, 1000.0 / 60.0);
    ASSERT_TRUE(fyr_StageHasRibbons(editor->preset_stage));
    editor->preset_preview_hovered = 1;
    vorn_ResetLayer(vorn_GetLayer(editor->preset_render.layer));
    editor->RenderPresetParticles();

    const auto show = [&] { ShowTargets(editor.get()); };
    vorn_frame_graph *graph = Frame(show);
    ASSERT_NE(graph, nullptr);
    const std::set<std::string> passes = LivePasses(graph);
    for (const char *name : {"Upload Preset FYR Pass", "Preset Preview Pass", "Transfer Ribbon Data", "Compute Ribbons",
                             "Draw Ribbons Pass"})
        EXPECT_EQ(passes.count(name), 1u) << name;
    // Another view compiles another chain; back on the first view, the
    // chain's record names the nodes of the graph that runs again.
    editor->bloom_enabled = !editor->bloom_enabled;
    EXPECT_NE(Frame(show), graph);
    editor->bloom_enabled = !editor->bloom_enabled;
    EXPECT_EQ(Frame(show), graph);
    const fyr_editor::PresetRibbonPassContext &chain = editor->preset_ribbon_pass;
    EXPECT_EQ(chain.segment_buffer, Resource(graph, "Preset Ribbin Segment Buffer"));
    EXPECT_EQ(chain.instance_buffer, Resource(graph, "Preset Ribbon Instance Buffer"));
    EXPECT_EQ(chain.emitter_buffer, Resource(graph, "Preset Emitter Buffer"));
    EXPECT_EQ(chain.vertex_buffer, Resource(graph, "Preset Ribbon Vertex Buffer"));
    EXPECT_EQ(chain.index_buffer, Resource(graph, "Preset Ribbon Index Buffer"));

    vorn_WaitForIdleDevice(device);
    fyr_ClearParticles(editor->preset_stage, true);
    fyr_FreeLibrary(preset);
}

}  // namespace
