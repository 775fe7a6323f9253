// The overlays as the preview plays an effect: the emitter's shape box
// follows its size graphs over the instance's life, and the path is drawn
// where the live instance emits it (its scale and offset), or in the path's
// own size while its nodes are edited; a ribbon's path takes the ribbon
// instance's offset. Over a real library in memory and a real preview stage.
#include "../sparkweave/effect_tree.h"
#include "../sparkweave/library_text.h"
#include "editor/paths/path_edit_state.h"
#include "editor/viewport/viewport_input.h"
#include "editor/viewport/viewport_overlays.h"
#include "support/records_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::PathNodeList;

// Effect 0 with a particle emitter and a ribbon, both emitting along paths
// of six nodes, played on a single-threaded preview stage.
class ViewportOverlaysTest : public RecordsTest {
protected:
    fyr_effect_library *MakeLibrary() override {
        const std::string bytes = fyr_test::package_bytes(fyr_test::generated_library_text(1, 1, true));
        return fyr_LoadEffectLibraryFromMemory(bytes.data(), (u32)bytes.size(), nullptr, nullptr, nullptr);
    }
    void SetUp() override {
        RecordsTest::SetUp();
        effect = fyr_GetLibraryEffect(library, 0);
        ASSERT_NE(effect, nullptr);
        emitter = Child(effect, 0);
        ribbon = Child(effect, 1);
        ASSERT_EQ(ribbon->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
        fyr__get_emitter_properties(emitter)->emission_type = EmissionType_Path;
        fyr__get_or_add_emitter_path(emitter);
        fyr__get_or_add_emitter_path(ribbon);
        editor->SyncLibraryRecords(library);
        for (fyr_effect_descriptor *item : {emitter, ribbon}) {
            item->option_flags |= FYR_OPTION_ENABLED;
            fyr_emitter_path *path = fyr__get_emitter_path(item);
            ASSERT_NE(path, nullptr);
            PathNodeList nodes;
            for (i32 i = 0; i < 6; ++i) nodes.push_back({(f32)i, 0.5f * (f32)i, -1.0f});
            fyr_editor::SetPathNodes(&path->nodes, nodes);
            editor->RebuildPath(path);
        }
        // Sizes that change over the emitter's life, and global sizes.
        fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH), {{0, 1}, {1000, 3}});
        fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT), {{0, 2}, {1000, 0.5f}});
        fyr_test::set_nodes(fyr_test::graph_of(emitter, FYR_GRAPH_PROPERTY_EMITTER_DEPTH), {{0, 0.25f}});
        fyr_test::set_nodes(fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_EMITTER_WIDTH), {{0, 2}});
        fyr_test::set_nodes(fyr_test::graph_of(effect, FYR_GRAPH_GLOBAL_EMITTER_HEIGHT), {{0, 1}, {1000, 3}});
        editor->current_effect = effect;
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        editor->preview_stage = fyr_CreateStage(&info);
        editor->preview_stage->flags |= FYR_STAGE_SINGLE_THREADED;
    }
    void TearDown() override {
        fyr_editor::FreePathEditState(editor.get());
        for (fyr_soa_buffer &buffer : editor->path_scratch_points) fyr__soa_buffer_free(&buffer);
        if (editor->preview_stage) fyr_FreeStage(editor->preview_stage);
        editor->preview_stage = nullptr;
        RecordsTest::TearDown();
    }
    void Play(f64 ms) {
        ASSERT_GE(fyr_AddEffectToStage(editor->preview_stage, effect), 0);
        for (f64 t = 0.0; t < ms; t += 16.0) fyr_UpdateStage(editor->preview_stage, 16.0);
    }
    // Makes the item's path the one edited.
    fyr_emitter_path *EditPathOf(fyr_effect_descriptor *item) {
        const bool particle = item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER;
        editor->current_emitter = particle ? item : nullptr;
        editor->current_ribbon = particle ? nullptr : item;
        editor->path_edit = fyr__get_emitter_path(item);
        editor->path_index = (i32)item->emitter_path_index;
        return editor->path_edit;
    }
    // The displayed node i, relative to the effect position.
    vorn_vec3 Displayed(i32 i) { return fyr_editor::PathScratch(editor.get(), 0).At(i); }
    static f32 Curve(fyr_effect_descriptor *item, u32 type, f32 x) {
        return fyr__evaluate_graph_curve(fyr_test::graph_of(item, type), x);
    }

    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *emitter = nullptr;
    fyr_effect_descriptor *ribbon = nullptr;
};

TEST_F(ViewportOverlaysTest, TheShapeBoxFollowsTheSizeGraphsOverTheInstancesLife) {
    // Without an instance: the size graphs' first values.
    vorn_vec3 extents = fyr_editor::EmitterShapeExtents(editor.get(), emitter);
    EXPECT_EQ(extents.x, 1.0f);
    EXPECT_EQ(extents.y, 2.0f);
    EXPECT_EQ(extents.z, 0.25f);

    Play(480.0);
    const fyr_emitter_state *state = editor->FindPreviewEmitterInstance(emitter);
    ASSERT_NE(state, nullptr);
    const fyr_effect_state *played = fyr__get_effect_state(editor->preview_stage, state->effect_state_index);
    ASSERT_GT(state->age, 100.0f);
    ASSERT_GT(played->age, 100.0f);
    extents = fyr_editor::EmitterShapeExtents(editor.get(), emitter);
    EXPECT_FLOAT_EQ(extents.x, Curve(emitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH, state->age) *
                                   Curve(effect, FYR_GRAPH_GLOBAL_EMITTER_WIDTH, played->age));
    EXPECT_FLOAT_EQ(extents.y, Curve(emitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, state->age) *
                                   Curve(effect, FYR_GRAPH_GLOBAL_EMITTER_HEIGHT, played->age));
    EXPECT_GT(extents.x, 2.0f) << "the width has grown and doubled";
    EXPECT_NE(extents.y, 2.0f);
    // The global depth graph is left at its default: the depth as played.
    EXPECT_FLOAT_EQ(extents.z, 0.25f * Curve(effect, FYR_GRAPH_GLOBAL_EMITTER_DEPTH, played->age));
    // The library's own size of the instance agrees, to within the growth of
    // the tick since it was taken (before the last advance of the age).
    EXPECT_NEAR(extents.x, state->emitter_size.x, 16.0f * 2.0f * 2.0f / 1000.0f + 1e-4f);
}

TEST_F(ViewportOverlaysTest, PathsAreShownWhereTheLiveInstanceEmitsThem) {
    emitter->emitter_handle_x = 1.0f, emitter->emitter_handle_y = 2.0f, emitter->emitter_handle_z = 3.0f;
    ribbon->emitter_handle_x = -4.0f, ribbon->emitter_handle_y = 0.0f, ribbon->emitter_handle_z = 1.0f;
    // An automatically centred handle puts the instances at the emitter's
    // origin, whatever the handle values say.
    ribbon->option_flags |= FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER;
    Play(480.0);
    const fyr_emitter_state *state = editor->FindPreviewEmitterInstance(emitter);
    ASSERT_NE(state, nullptr);
    ASSERT_NE(editor->FindPreviewRibbonInstance(ribbon), nullptr);
    const vorn_vec3 size = {state->emitter_size.x, state->emitter_size.y, state->emitter_size.z};
    ASSERT_NE(size.x, 1.0f);
    struct Case {
        const char *name;
        fyr_effect_descriptor *item;
        bool editing;
        vorn_vec3 scale, offset;
    } cases[] = {
        {"a playing emitter: the instance's size and offset", emitter, false, size, {1, 2, 3}},
        {"editing its nodes: the path's own size", emitter, true, {1, 1, 1}, {1, 2, 3}},
        {"a playing ribbon: the instance's offset", ribbon, false, {1, 1, 1}, {0, 0, 0}},
        {"editing the ribbon's nodes: its own offset", ribbon, true, {1, 1, 1}, {-4, 0, 1}},
    };
    for (const Case &c : cases) {
        editor->edit_path_nodes = c.editing;
        editor->emitter_display_scale = {1, 1, 1};
        fyr_emitter_path *path = EditPathOf(c.item);
        ASSERT_EQ(editor->UpdatePathDisplayNodes(path), 6) << c.name;
        for (i32 i = 0; i < 6; ++i) {
            const vorn_vec3 shown = Displayed(i);
            EXPECT_FLOAT_EQ(shown.x, (f32)i * c.scale.x + c.offset.x) << c.name << " node " << i;
            EXPECT_FLOAT_EQ(shown.y, 0.5f * (f32)i * c.scale.y + c.offset.y) << c.name << " node " << i;
            EXPECT_FLOAT_EQ(shown.z, -c.scale.z + c.offset.z) << c.name << " node " << i;
        }
    }
    // The playing emitter's scale is kept for the frames without an instance.
    editor->edit_path_nodes = 0;
    EditPathOf(emitter);
    editor->UpdatePathDisplayNodes(fyr__get_emitter_path(emitter));
    EXPECT_EQ(editor->emitter_display_scale.x, size.x);
    EXPECT_EQ(editor->emitter_display_scale.y, size.y);
    fyr_FreeStage(editor->preview_stage);
    fyr_stage_info info;
    fyr_CreateStageInfo(&info, 0);
    editor->preview_stage = fyr_CreateStage(&info);
    editor->preview_stage->flags |= FYR_STAGE_SINGLE_THREADED;
    emitter->option_flags &= ~FYR_OPTION_ENABLED;  // the new stage plays no instance of it
    Play(32.0);
    ASSERT_EQ(editor->FindPreviewEmitterInstance(emitter), nullptr);
    editor->UpdatePathDisplayNodes(fyr__get_emitter_path(emitter));
    EXPECT_FLOAT_EQ(Displayed(5).x, 5.0f * size.x + 1.0f);
}

}  // namespace
}  // namespace fyr_editor_test
