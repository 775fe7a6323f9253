// An editor on lavapipe with the preview set, its pipelines and layers, the
// sprite-data objects and a preview library of one effect (the current one):
// what the sprite-data playback and the sprite-sheet export both draw with.
#pragma once

#include <gtest/gtest.h>

#include "render/pipelines/editor_pipelines.h"
#include "support/gpu_editor_test.h"
#include "support/preview_library.h"

namespace fyr_editor_test {

// Loads the four-emitter preview library into the editor's own render set, then builds a stage,
// pipelines, layers and sprite-data objects on top. Tests start with that library's first effect
// as the editor's current one. Tear-down waits for the device, then releases these before the base
// fixture's own tear-down.
class PlaybackEditorTest : public GpuEditorTest {
protected:
    void SetUp() override {
        GpuEditorTest::SetUp();
        if (HasFatalFailure()) return;
        fyr_editor::ParticleShaders shaders;
        LoadParticleShadersChecked(editor->device, &shaders);
        // A fatal assertion inside a called function leaves only that function, so SetUp must
        // check before using the shaders.
        if (HasFatalFailure()) return;
        MakeSet(&editor->preview_render, shaders);
        // At 60 particles a second living 1500 ms, each emitter settles at about 90 live
        // particles.
        library = LoadPreviewLibrary(editor.get(), &editor->preview_render, PreviewLibraryText(60.0f, 1500.0f, 0.3f));
        ASSERT_NE(library, nullptr);
        editor->preview_stage = MakePreviewStage(7);
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->preview_library = library;
        imgui_template = vorn_CreatePipelineTemplate(editor->device, "pipeline_imgui");
        editor->CreatePipelines(imgui_template);
        editor->CreateLayers();
        editor->CreateSpriteDataObjects();
        effect = fyr_GetLibraryEffect(library, 0);
        editor->current_effect = effect;
    }
    void TearDown() override {
        vorn__cleanup_frame_graph_builder();
        // GoogleTest runs TearDown even after SetUp stopped early, so the device may be null here.
        if (editor->device) vorn_WaitForIdleDevice(editor->device);
        fyr__free_sprite_data(&editor->animation_sprite_data);
        editor->FreeSpriteDataObjects();
        editor->FreeRenderResources();
        fyr_editor::ReleaseEditorPipelines(&editor->pipelines);
        if (imgui_template) vorn_FreePipelineTemplate(imgui_template);
        fyr_FreeAnimationManager(editor->animation_manager);
        // The stage goes before the library whose effects it can play.
        fyr_FreeStage(editor->preview_stage);
        fyr_FreeLibrary(library);
        GpuEditorTest::TearDown();
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
    vorn_pipeline_template *imgui_template = nullptr;
};

}  // namespace fyr_editor_test
