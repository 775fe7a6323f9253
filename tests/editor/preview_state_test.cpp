// The preview following edits, over a real library and a preview stage that
// updates on its own thread with the particle library's workers: restarts
// (re-simulated with a seed), refresh kinds, in-place copies into the live
// instances, graph commits, the ribbon refresh, the end of a free-draw stroke
// and the idle test of the automatic replay.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../sparkweave/library_text.h"
#include "editor/preview/preview_instances.h"
#include "editor/preview/preview_state.h"
#include "support/editor_test.h"
#include "support/headless_toolkit.h"

namespace {

using fyr_editor::Editor;

constexpr f32 kTickMs = 1000.0f / 60.0f;

std::string GraphLine(const char *key, f32 value, f32 frame = 0.0f) {
    char line[128];
    snprintf(line, sizeof line, "%s,%f,%f,0,0.000000,0.000000,0.000000,0.000000\n", key, frame, value);
    return line;
}

// One particle emitter: `amount` particles a second living `life_ms`,
// spread over a cone so that the seed decides where each one goes.
// With `amount_end_ms` above 0 the amount falls to 0 by then.
std::string EmitterText(const char *name, f32 amount, f32 life_ms, f32 amount_end_ms = 0.0f) {
    std::string text = "16776962\nname=" + std::string(name) + "\nemission_type=0\n16776964\n";
    if (amount_end_ms > 0.0f) text += GraphLine("base_amount", 0.0f, amount_end_ms);
    text += GraphLine("property_arc_size", 6.283185f) + GraphLine("base_amount", amount) +
            GraphLine("base_life", life_ms) + GraphLine("variation_life", life_ms / 2.0f) +
            GraphLine("base_velocity", 0.5f) + GraphLine("variation_velocity", 0.5f) +
            GraphLine("property_emission_range", 1.0f) + GraphLine("base_width", 0.1f) +
            GraphLine("base_height", 0.1f);
    return text + "16776965\n16776963\n";
}

// Effect "Fire" (two endless emitters), effect "Ribbon" (a ribbon along a
// path) and effect "Burst" (two emitters that stop spawning after 300 ms).
std::string FixtureText() {
    std::string text = "16776960\nname=Fire\n" + EmitterText("Sparks", 60.0f, 800.0f) +
                       EmitterText("Smoke", 30.0f, 1500.0f) + "16776961\n";
    text += "16776960\nname=Ribbon\n16776985\nname=Arc\nemission_type=6\nstatic_ribbon=2\n"
            "ribbon_segment_count=12\nmaximum_active_paths=1\n16776964\n" +
            GraphLine("base_amount", 1.0f) + GraphLine("base_life", 5000.0f) + GraphLine("base_width", 0.2f) +
            "16776965\n16776989\n-2.0,0.0,0.0\n-1.0,1.0,0.0\n0.0,1.5,0.0\n1.0,1.0,0.0\n2.0,0.0,0.0\n16776990\n"
            "16776986\n16776961\n";
    text += "16776960\nname=Burst\n" + EmitterText("Flash", 60.0f, 300.0f, 300.0f) +
            EmitterText("Embers", 60.0f, 400.0f, 300.0f) + "16776961\n";
    return text + "16776972\n";
}

class PreviewStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fyr_InitialiseLibrary(2, 64ull << 20);
        editor = std::make_unique<Editor>();
        const std::string bytes = fyr_test::package_bytes(FixtureText());
        library = fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
        ASSERT_NE(library, nullptr);
        ASSERT_EQ(fyr_GetLibraryLoadStatus(library), 0u);
        editor->library = library;
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        info.grow_sprite_buffers = 1;
        editor->preview_stage = fyr_CreateStage(&info);
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->tick_ms = kTickMs;
        editor->preview_effect_index = 0;
    }
    void TearDown() override {
        editor.reset();
        // Frees the stage and the library, and stops the workers.
        fyr_Shutdown();
    }

    fyr_effect_descriptor *Effect(u32 i) { return fyr_GetLibraryEffect(library, i); }
    fyr_effect_descriptor *Child(fyr_effect_descriptor *effect, u32 i) {
        return fyr__descriptor_at(&effect->children, i);
    }
    // Selects the effect (and emitter) and starts it in the preview.
    void Preview(fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter = nullptr) {
        editor->current_effect = effect;
        editor->current_emitter = emitter && emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER ? emitter : nullptr;
        editor->current_ribbon = emitter && emitter->type == FYR_DESCRIPTOR_RIBBON_EMITTER ? emitter : nullptr;
        editor->RestartPreviewEffect(0.0f);
    }
    void Play(u32 ticks) {
        for (u32 i = 0; i < ticks; ++i) fyr_UpdateStage(editor->preview_stage, kTickMs);
        fyr_WaitForStageUpdate(editor->preview_stage);
    }
    fyr_effect_state *Instance() {
        return fyr_editor::PreviewEffectState(editor->preview_stage, editor->preview_effect_index);
    }
    std::vector<u8> Sprites() {
        const fyr_sprite_instance *sprites = fyr_GetStageSprites(editor->preview_stage);
        const u32 count = fyr_GetStageSpriteCount(editor->preview_stage);
        const u8 *bytes = reinterpret_cast<const u8 *>(sprites);
        return std::vector<u8>(bytes, bytes + (size_t)count * sizeof(fyr_sprite_instance));
    }
    // Restarts through a refresh that re-simulates, runs one tick and
    // returns the sprites.
    std::vector<u8> ResimulatedSprites(u32 seed) {
        editor->preview_seed = seed;
        editor->RefreshPreview(fyr_editor::kRefreshRestart);
        Play(1);
        return Sprites();
    }

    std::unique_ptr<Editor> editor;
    fyr_effect_library *library = nullptr;
};

TEST_F(PreviewStateTest, ResimulatedRestartsWithTheSameSeedGiveTheSameSprites) {
    editor->resimulate_on_edit = 1;
    editor->preview_seed = 77;
    Preview(Effect(0));
    Play(150);  // 2500 ms
    const f32 watched = Instance()->time_alive;
    ASSERT_NEAR(watched, 2500.0f, 0.5f);
    const f32 warmup = Effect(0)->warmup_time;

    const std::vector<u8> first = ResimulatedSprites(77);
    // The effect continues where it was watched, and keeps its own warm-up.
    EXPECT_NEAR(Instance()->time_alive, watched, 0.5f);
    EXPECT_EQ(Effect(0)->warmup_time, warmup);
    EXPECT_EQ(editor->preview_advanced_restart, 1);
    ASSERT_GT(first.size(), 0u);

    // Re-simulating to the same time again, after a different number of
    // updates, gives the same bytes.
    Play(3);
    Instance()->time_alive = watched;
    const std::vector<u8> second = ResimulatedSprites(77);
    EXPECT_EQ(first, second);

    // Another seed sends the particles elsewhere.
    Instance()->time_alive = watched;
    EXPECT_NE(ResimulatedSprites(78), first);
}

TEST_F(PreviewStateTest, ARestartWithoutAdvanceKeepsTheEffectsWarmUp) {
    Effect(0)->warmup_time = 500.0f;
    Preview(Effect(0));
    Play(1);
    // Warm-up ticks up to 500 ms, then the update's own tick.
    EXPECT_GE(Instance()->time_alive, 500.0f + kTickMs - 0.5f);
    EXPECT_LE(Instance()->time_alive, 500.0f + 2.0f * kTickMs + 0.5f);
    EXPECT_EQ(editor->preview_advanced_restart, 0);
    EXPECT_EQ(editor->preview_library, library);
    EXPECT_EQ(editor->preview_descriptor_count, fyr__count_effects_recursive(Effect(0), 0));
}

TEST_F(PreviewStateTest, RefreshKindsUpdateInPlaceOrRestart) {
    fyr_effect_descriptor *sparks = Child(Effect(0), 0);
    // Nothing plays: a refresh changes nothing.
    editor->zero_time_updates = 7;
    editor->paused = 1;
    editor->RefreshPreview(fyr_editor::kRefreshInPlaceShown);
    EXPECT_EQ(editor->zero_time_updates, 7);

    Preview(Effect(0), sparks);
    Play(30);
    fyr_emitter_state *state = editor->FindPreviewEmitterInstance(sparks);
    ASSERT_NE(state, nullptr);
    const f32 watched = Instance()->time_alive;
    struct Case {
        i32 kind;
        u8 paused;
        u32 option_flags;    // added to the emitter's
        bool restarts;
        bool copies;         // the edit reaches the live instance
        i32 zero_time_updates;
    };
    const Case cases[] = {
        {fyr_editor::kRefreshInPlace, 0, 0, false, true, 7},
        {fyr_editor::kRefreshInPlaceShown, 1, 0, false, true, 3},
        {fyr_editor::kRefreshInPlaceShown, 0, 0, false, true, 0},
        {fyr_editor::kRefreshInPlaceOther, 0, 0, false, true, 7},
        {fyr_editor::kRefreshRestart, 0, 0, true, true, 7},
        {fyr_editor::kRefreshRestartIfNeeded, 0, 0, false, true, 7},
        {fyr_editor::kRefreshRestartIfNeeded, 1, 0, true, true, 7},
        {fyr_editor::kRefreshRestartIfNeeded, 0, FYR_OPTION_SINGLE, true, true, 7},
        {99, 0, 0, false, false, 7},
    };
    const u32 options = sparks->option_flags;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.paused);
        editor->RestartPreviewEffect(0.0f);
        editor->paused = 0;
        Play(30);
        state = editor->FindPreviewEmitterInstance(sparks);
        sparks->option_flags = options | c.option_flags;
        sparks->property_flags ^= FYR_PROPERTY_USE_SPAWN_RATIO;
        editor->paused = c.paused;
        editor->zero_time_updates = 7;
        const f32 before = Instance()->time_alive;
        editor->RefreshPreview(c.kind);
        fyr_WaitForStageUpdate(editor->preview_stage);
        EXPECT_EQ(Instance()->time_alive < before, c.restarts);
        state = editor->FindPreviewEmitterInstance(sparks);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->property_flags == sparks->property_flags, c.copies);
        EXPECT_EQ(editor->zero_time_updates, c.zero_time_updates);
    }
    sparks->option_flags = options;
    (void)watched;
}

TEST_F(PreviewStateTest, AnInPlaceUpdateThatCannotShowTheChangeRestartsWhenAllowed) {
    fyr_effect_descriptor *sparks = Child(Effect(0), 0);
    Preview(Effect(0), sparks);
    for (bool allowed : {false, true}) {
        Play(30);
        fyr_emitter_state *state = editor->FindPreviewEmitterInstance(sparks);
        ASSERT_NE(state, nullptr);
        // The instance still shows noise that the emitter no longer has.
        state->derived_flags |= FYR_DERIVED_SIMPLEX_NOISE;
        sparks->property_flags ^= FYR_PROPERTY_USE_SPAWN_RATIO;
        const f32 before = Instance()->time_alive;
        editor->SetUpPreviewForEmitter(sparks, allowed);
        state = editor->FindPreviewEmitterInstance(sparks);
        EXPECT_EQ(Instance()->time_alive < before, allowed);
        // Without a restart the instance is left as it was.
        if (!allowed) {
            EXPECT_NE(state->property_flags, sparks->property_flags);
        }
    }
}

// An effect attached to the camera sits at the camera and is marked so that
// its motion is not interpolated; turning the setting off clears the mark
// at the next frame.
TEST_F(PreviewStateTest, AnEffectAttachedToTheCameraFollowsItUninterpolated) {
    fyr_effect_descriptor *fire = Effect(0);
    CameraSettings *camera = fyr__get_preview_camera_settings(fire);
    ASSERT_NE(camera, nullptr);
    camera->attach_effect_to_camera = 1;
    Preview(fire);
    ASSERT_NE(Instance(), nullptr);
    EXPECT_NE(Instance()->state_flags & FYR_EFFECT_STATE_NO_INTERPOLATION, 0u);
    ImGuiContext *toolkit = fyr_editor_test::CreateHeadlessToolkit();
    editor->preview_camera.position = {1.0f, 2.0f, 3.0f};
    editor->UpdatePreviewInteraction();
    EXPECT_EQ(editor->effect_position.x, 1.0f);
    EXPECT_EQ(editor->effect_position.z, 3.0f);
    EXPECT_NE(Instance()->state_flags & FYR_EFFECT_STATE_NO_INTERPOLATION, 0u);
    camera->attach_effect_to_camera = 0;
    editor->UpdatePreviewInteraction();
    EXPECT_EQ(Instance()->state_flags & FYR_EFFECT_STATE_NO_INTERPOLATION, 0u);
    ImGui::DestroyContext(toolkit);
}

TEST_F(PreviewStateTest, ControlFlagRule) {
    fyr_effect_descriptor *sparks = Child(Effect(0), 0);
    fyr_emitter_settings *settings = fyr__get_emitter_settings(sparks);
    fyr_emitter_properties *properties = fyr__get_emitter_properties(sparks);
    ASSERT_TRUE(settings && properties);
    struct Case {
        u32 p, s, angle;
        i32 end;
        u32 type, billboard;
        bool suspended;
        u32 previous, expected;
    };
    const u32 free_angle = FYR_RUNTIME_ANGLE_FREE, no_edge = FYR_RUNTIME_NO_EDGE_TRAVERSAL;
    const Case cases[] = {
        {0, 0, 0, 2, EmissionType_Point, 0, false, 0, no_edge | free_angle},
        {FYR_PROPERTY_EDGE_TRAVERSAL, 0, 0, 0, EmissionType_Line, 0, false, 0,
         FYR_RUNTIME_EDGE_TRAVERSAL | FYR_RUNTIME_END_LOOP | FYR_RUNTIME_LINE_TRAVERSAL | free_angle},
        {FYR_PROPERTY_EDGE_TRAVERSAL, 0, 0, 1, EmissionType_Path, 0, false, 0,
         FYR_RUNTIME_EDGE_TRAVERSAL | FYR_RUNTIME_END_KILL | FYR_RUNTIME_PATH | free_angle},
        {FYR_PROPERTY_WRAP_SINGLE_SPRITE, FYR_OPTION_SINGLE, 0, 2, EmissionType_Point, 0, false, 0,
         FYR_RUNTIME_WRAP_SINGLE | FYR_RUNTIME_SINGLE | no_edge | free_angle},
        {FYR_PROPERTY_WRAP_SINGLE_SPRITE, FYR_OPTION_SINGLE, 0, 2, EmissionType_Point, 0, true, 0,
         FYR_RUNTIME_WRAP_SINGLE | no_edge | free_angle},
        {0, 0, 1, 2, EmissionType_Point, 0, false, 0, no_edge | FYR_RUNTIME_ANGLE_BIT0},
        {FYR_PROPERTY_RELATIVE_ANGLE, 0, 0, 2, EmissionType_Point, 3, false, 0, no_edge | FYR_RUNTIME_BILLBOARD_3D},
        {FYR_PROPERTY_EDGE_TRAVERSAL, FYR_OPTION_IMAGE_PLAY_ONCE, 0, 2, EmissionType_Point, 0, false, 0,
         no_edge | free_angle},
        {0, 0, 0, 2, EmissionType_Point, 0, false, 0x80020001u, 0x80020000u | no_edge | free_angle},
    };
    fyr_emitter_gpu_data *gpu = fyr__get_emitter_gpu_data(sparks);
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        sparks->property_flags = c.p;
        sparks->option_flags = c.s;
        settings->angle_setting = c.angle;
        settings->end_behaviour = c.end;
        properties->emission_type = c.type;
        gpu->billboard_option = c.billboard;
        fyr_SetStageFlag(editor->preview_stage, c.suspended);
        EXPECT_EQ(fyr_editor::PreviewEmitterControlFlags(editor->preview_stage, sparks, c.previous), c.expected);
    }
}

TEST_F(PreviewStateTest, LifeAndGraphEditsReachTheLiveInstance) {
    fyr_effect_descriptor *sparks = Child(Effect(0), 0);
    const u32 index = fyr__get_graph_set_index_of_type(FYR_GRAPH_SET_PARTICLE_EMITTER, FYR_GRAPH_BASE_LIFE);
    fyr_graph *life = fyr__get_descriptor_graph(sparks, index);
    // Without a current emitter an edit only recompiles the graph.
    editor->current_effect = Effect(0);
    editor->CommitGraphEdit(life);
    EXPECT_EQ(editor->lookup_data_dirty[0] | editor->lookup_data_dirty[1], 0);

    Preview(Effect(0), sparks);
    Play(10);
    fyr__get_graph_node(life, 0)->value = 3000.0f;
    editor->CommitGraphEdit(life);
    fyr_emitter_state *state = editor->FindPreviewEmitterInstance(sparks);
    ASSERT_NE(state, nullptr);
    EXPECT_GE(sparks->max_life, 3000.0f);
    EXPECT_EQ(state->max_life, sparks->max_life);
    EXPECT_EQ(editor->lookup_data_dirty[0] & editor->lookup_data_dirty[1], 1);

    sparks->max_life = 1234.0f;
    editor->SyncPreviewEmitterLife(sparks);
    EXPECT_EQ(editor->FindPreviewEmitterInstance(sparks)->max_life, 1234.0f);
}

TEST_F(PreviewStateTest, PathEditsReshapeTheLiveRibbon) {
    fyr_effect_descriptor *arc = Child(Effect(1), 0);
    ASSERT_EQ(arc->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
    Preview(Effect(1), arc);
    Play(10);
    fyr_ribbon_emitter_state *state = editor->FindPreviewRibbonInstance(arc);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(state->segment_block_start, FYR_INVALID_INDEX);
    fyr_ribbon_bucket *bucket = fyr__get_ribbon_bucket(editor->preview_stage, state->ribbon_key);
    ASSERT_NE(bucket, nullptr);
    auto segment = [&](u32 i) {
        return fyr__vector_at<fyr_ribbon_segment>(&bucket->segments, state->segment_block_start + i);
    };
    const u32 middle = state->segment_count / 2;
    const f32 before = segment(middle)->position[1];

    fyr_emitter_path *path = fyr__get_emitter_path(arc);
    fyr__vector_data<fyr_path_node>(&path->nodes)[2].y = 3.0f;
    editor->RebuildPath(path);
    EXPECT_GT(segment(middle)->position[1], before + 0.5f);
    for (u32 i = 0; i < state->segment_count; ++i)
        for (f32 v : segment(i)->position) EXPECT_TRUE(std::isfinite(v));

    // A ribbon of one segment sits at the start of the curve.
    fyr_ribbon_segment one = {};
    ASSERT_TRUE(fyr__sample_ribbon_segments(state, path, 1, &one));
    EXPECT_FLOAT_EQ(one.position[0], -1.0f);
    EXPECT_FLOAT_EQ(one.position[1], 1.0f);

    // Option flags of the ribbon reach its live instance.
    arc->option_flags ^= FYR_OPTION_IMAGE_REVERSE_ANIMATION;
    editor->SyncPreviewEmitter(arc);
    EXPECT_EQ(editor->FindPreviewRibbonInstance(arc)->option_flags, arc->option_flags);
}

TEST_F(PreviewStateTest, AShortFreeDrawStrokeEndsWithFourNodes) {
    fyr_emitter_path *path = fyr__get_emitter_path(Child(Effect(1), 0));
    ASSERT_NE(path, nullptr);
    ASSERT_TRUE(fyr__vector_resize<fyr_path_node>(&path->nodes, 2));
    fyr_path_node *nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    nodes[0] = {0.0f, 0.0f, 0.0f};
    nodes[1] = {1.0f, 2.0f, 3.0f};
    editor->free_draw_active = 1;
    editor->free_draw_stroke_has_nodes = 1;
    editor->FinishFreeDraw(path);
    ASSERT_EQ(path->nodes.count, 4u);
    EXPECT_EQ(path->path_node_count, 4u);
    nodes = fyr__vector_data<fyr_path_node>(&path->nodes);
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(std::memcmp(&nodes[i], &nodes[1], sizeof(fyr_path_node)), 0);
    EXPECT_EQ(path->point_arrays.y[3], 2.0f);
    EXPECT_EQ(editor->free_draw_active, 0);
    EXPECT_EQ(editor->free_draw_stroke_has_nodes, 0);
    // Without a path only the stroke ends.
    editor->free_draw_active = 1;
    editor->FinishFreeDraw(nullptr);
    EXPECT_EQ(editor->free_draw_active, 0);
}

TEST_F(PreviewStateTest, ClearingTheSelectionEmptiesTheStage) {
    fyr_effect_descriptor *arc = Child(Effect(1), 0);
    Preview(Effect(1), arc);
    editor->selected_item = arc;
    EXPECT_TRUE(editor->HasCurrentRibbon());
    editor->ClearSelection();
    EXPECT_EQ(editor->current_effect, nullptr);
    EXPECT_EQ(editor->current_ribbon, nullptr);
    EXPECT_EQ(editor->selected_item, nullptr);
    u32 count = 0;
    EXPECT_EQ(fyr_editor::PreviewEffectList(editor->preview_stage, &count), nullptr);
    // A ribbon pointer that names no library item is cleared by the test;
    // without a current effect it is not even looked at.
    editor->current_ribbon = reinterpret_cast<fyr_effect_descriptor *>(library);
    EXPECT_FALSE(editor->HasCurrentRibbon());
    EXPECT_NE(editor->current_ribbon, nullptr);
    editor->current_effect = Effect(1);
    EXPECT_FALSE(editor->HasCurrentRibbon());
    EXPECT_EQ(editor->current_ribbon, nullptr);
}

// Ages of the previewed effect (ms) at which the idle test first holds, or
// -1 when it never does within `limit_ms`.
f32 FirstIdleAge(Editor *editor, fyr_effect_state *(*instance)(Editor *), f32 limit_ms) {
    for (f32 t = 0.0f; t < limit_ms; t += kTickMs) {
        fyr_UpdateStage(editor->preview_stage, kTickMs);
        if (fyr_editor::PreviewStageIsIdle(editor->preview_stage, (u32)editor->preview_effect_index))
            return instance(editor)->age;
    }
    return -1.0f;
}

fyr_effect_state *InstanceOf(Editor *editor) {
    return fyr_editor::PreviewEffectState(editor->preview_stage, editor->preview_effect_index);
}

TEST_F(PreviewStateTest, IdleOnlyOnceAFiniteEffectHasFinished) {
    // Endless emitters never finish.
    Preview(Effect(0));
    EXPECT_EQ(FirstIdleAge(editor.get(), InstanceOf, 4000.0f), -1.0f);
    // Emitters that stop spawning: idle once the last particle is gone
    // (within 300 + 600 ms), but never in the first second.
    fyr_effect_descriptor *burst = Effect(2);
    Preview(burst);
    const f32 idle = FirstIdleAge(editor.get(), InstanceOf, 6000.0f);
    EXPECT_GT(idle, 1000.0f);
    EXPECT_LT(idle, 1000.0f + 2.0f * kTickMs);
    // A later start delays the end past the delay and its margin.
    Child(burst, 1)->delay_spawning = 2500.0f;
    editor->RestartPreviewEffect(0.0f);
    EXPECT_GT(FirstIdleAge(editor.get(), InstanceOf, 8000.0f), 2600.0f);
    // No instance: not idle.
    EXPECT_FALSE(fyr_editor::PreviewStageIsIdle(editor->preview_stage, 40));
    EXPECT_FALSE(fyr_editor::PreviewStageIsIdle(nullptr, 0));
}

// Plays the preview frame by frame as the main loop does; the play time (ms)
// at which the previewed instance was restarted, or -1.
f32 FirstRestart(Editor *editor, f32 limit_ms) {
    for (f32 t = 0.0f; t < limit_ms; t += kTickMs) {
        const f32 before = InstanceOf(editor)->time_alive;
        fyr_editor::RunAutomaticRestarts(editor, kTickMs);
        if (InstanceOf(editor)->time_alive < before) return t;
        fyr_UpdateStage(editor->preview_stage, kTickMs);
        fyr_WaitForStageUpdate(editor->preview_stage);
    }
    return -1.0f;
}

TEST_F(PreviewStateTest, AutomaticRestarts) {
    struct Case {
        u32 effect;
        i32 autoplay;
        u8 resimulate;
        u8 paused;
        f32 from_ms, to_ms;  // -1: no restart within the limit
    };
    const Case cases[] = {
        {2, -1, 0, 0, 1000.0f, 1100.0f},  // replay once the burst has finished
        {0, -1, 0, 0, -1.0f, -1.0f},      // an endless effect never finishes
        {0, 2, 0, 0, 1950.0f, 2050.0f},   // every two seconds
        {0, 0, 0, 0, -1.0f, -1.0f},       // disabled
        {0, 0, 1, 0, 4950.0f, 5050.0f},   // re-simulating an endless effect: after 5 s
        {0, 2, 0, 1, -1.0f, -1.0f},       // nothing while paused
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(&c - cases);
        editor->autoplay_effect = c.autoplay;
        editor->resimulate_on_edit = c.resimulate;
        editor->paused = c.paused;
        editor->autoplay_counter = 0.0f;
        editor->second_accumulator = 0.0f;
        Preview(Effect(c.effect));
        const f32 restart = FirstRestart(editor.get(), 6000.0f);
        if (c.from_ms < 0.0f) {
            EXPECT_EQ(restart, -1.0f);
        } else {
            EXPECT_GE(restart, c.from_ms);
            EXPECT_LE(restart, c.to_ms);
        }
    }
}

}  // namespace
