// Adding library items: names made unique with ".1", where the new item
// goes, what is recorded in the current effect's history and what marks the
// library modified; where the preset preview places each category; and the
// preset library read from the resources package this build made.
#include <cmath>
#include <string>
#include <vector>

#include "editor/commands/preset_library.h"
#include "render/preview/render_resources.h"
#include "support/gpu_editor_test.h"
#include "support/records_test.h"

namespace {

using fyr_editor_test::RecordsTest;

std::vector<std::string> Names(const fyr_vector *list) {
    std::vector<std::string> names;
    for (u32 i = 0; i < list->count; ++i) names.push_back(fyr__descriptor_at(list, i)->name.data);
    return names;
}

bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class AddItemsTest : public RecordsTest {
protected:
    void SetUp() override {
        RecordsTest::SetUp();
        // The preview stage is cleared on the main thread at once.
        editor->main_thread_id = (u32)fyr__platform_thread_id();
        presets = fyr_CreateLibrary();
        ASSERT_NE(presets, nullptr);
        fyr_effect_descriptor *fire = fyr__add_effect(presets, "Fire");
        flames = fyr_test::add_particle_emitter(fire, "Flames");
        ASSERT_NE(flames, nullptr);
    }
    void TearDown() override {
        fyr_FreeLibrary(presets);
        RecordsTest::TearDown();
    }
    // An effect in the library that is current, with its records and its
    // initial revision, as selecting it leaves it.
    fyr_effect_descriptor *CurrentEffect(const char *name) {
        fyr_effect_descriptor *effect = AddEffect(name);
        editor->SyncLibraryRecords(library);
        editor->AddInitialRevision(effect);
        editor->current_effect = editor->selected_item = effect;
        return effect;
    }
    std::string LastDescription(fyr_effect_descriptor *root) {
        return Entry(root, EntryCount(root) - 1)->description.data;
    }

    fyr_effect_library *presets = nullptr;
    fyr_effect_descriptor *flames = nullptr;
};

TEST_F(AddItemsTest, NewFoldersTakeFreeNamesAndAreNoModification) {
    AddEffect("New Folder");
    editor->NewFolder();
    editor->NewFolder();
    EXPECT_EQ(Names(&library->effects), (std::vector<std::string>{"New Folder", "New Folder.1", "New Folder.2"}));
    EXPECT_EQ(fyr__descriptor_at(&library->effects, 1)->type, FYR_DESCRIPTOR_FOLDER);
    EXPECT_EQ(library->modified, 0);
    EXPECT_NE(Record(fyr__descriptor_at(&library->effects, 2)), nullptr);
}

TEST_F(AddItemsTest, ARibbonWithoutACurrentEffectComesInANewEffectAndRecordsNothing) {
    AddEffect("New Ribbon Effect");
    editor->NewRibbon();
    ASSERT_EQ(library->effects.count, 2u);
    fyr_effect_descriptor *effect = fyr__descriptor_at(&library->effects, 1);
    EXPECT_STREQ(effect->name.data, "New Ribbon Effect.1");
    EXPECT_EQ(Names(&effect->children), (std::vector<std::string>{"New Ribbon"}));
    EXPECT_EQ(Child(effect, 0)->type, FYR_DESCRIPTOR_RIBBON_EMITTER);
    EXPECT_EQ(editor->selected_item, effect);
    EXPECT_EQ(library->modified, 1);
    // Only the initial revision that selecting the new effect takes.
    EXPECT_EQ(EntryCount(effect), 1u);
}

TEST_F(AddItemsTest, ARibbonInTheCurrentEffectIsRecordedAsAdded) {
    fyr_effect_descriptor *effect = CurrentEffect("Sparks");
    fyr__add_emitter(effect, "New Ribbon");
    const u32 entries = EntryCount(effect);
    editor->NewRibbon();
    EXPECT_EQ(Names(&effect->children), (std::vector<std::string>{"New Ribbon", "New Ribbon.1"}));
    EXPECT_EQ(library->effects.count, 1u);
    EXPECT_EQ(EntryCount(effect), entries + 1);
    EXPECT_TRUE(EndsWith(LastDescription(effect), "added ribbon.###")) << LastDescription(effect);
    EXPECT_EQ(editor->selected_item, effect);
    EXPECT_EQ(library->modified, 1);
}

// Where "Add Effect" puts the new effect: into the selected folder when
// asked, else at the end of the top level; the preset comes along as its
// only child, under the preset's name.
struct PresetEffectCase {
    bool into_folder;
    bool folder_selected;
    bool in_folder;
};

class PresetEffectTest : public AddItemsTest, public ::testing::WithParamInterface<PresetEffectCase> {};

TEST_P(PresetEffectTest, TheNewEffectGoesWhereItWasAskedFor) {
    const PresetEffectCase &c = GetParam();
    fyr_effect_descriptor *folder = fyr__add_folder(library, "Folder");
    AddEffect("New Effect");
    editor->SyncLibraryRecords(library);
    if (c.folder_selected) editor->selected_item = folder;
    editor->AddEffectFromPresetEmitter(flames, c.into_folder, nullptr);
    const fyr_vector *list = c.in_folder ? &folder->children : &library->effects;
    ASSERT_GT(list->count, 0u);
    fyr_effect_descriptor *added = fyr__descriptor_at(list, list->count - 1);
    EXPECT_STREQ(added->name.data, c.in_folder ? "New Effect" : "New Effect.1");
    EXPECT_EQ(added->type, FYR_DESCRIPTOR_EFFECT);
    EXPECT_EQ(added->library, library);
    EXPECT_EQ(Names(&added->children), (std::vector<std::string>{"Flames"}));
    EXPECT_EQ(Child(added, 0)->type, FYR_DESCRIPTOR_PARTICLE_EMITTER);
    EXPECT_NE(Child(added, 0), flames);
    EXPECT_EQ(editor->selected_item, added);
    EXPECT_EQ(library->modified, 1);
    EXPECT_NE(Record(added), nullptr);
    EXPECT_EQ(library->effects.count, c.in_folder ? 2u : 3u);
}

INSTANTIATE_TEST_SUITE_P(Places, PresetEffectTest,
                         ::testing::Values(PresetEffectCase{true, true, true}, PresetEffectCase{false, true, false},
                                           PresetEffectCase{true, false, false}));

TEST_F(AddItemsTest, AnEmitterFromAPresetNeedsACurrentEffect) {
    AddEffect("Sparks");
    editor->AddEmitterFromPreset(flames, nullptr);
    EXPECT_EQ(fyr__descriptor_at(&library->effects, 0)->children.count, 0u);
    EXPECT_EQ(library->modified, 0);
}

// The preset preview's places, with the preset camera at the origin looking
// down -z: the centre ray runs along -z, so a category's place is its
// distance down the axis, lowered as its table says.
struct PlaceCase {
    const char *category;
    f32 x, y, z;
};

class PresetPlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PresetPlaceTest, EachCategoryHasItsPlace) {
    const PlaceCase &c = GetParam();
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    vorn_CameraSetYaw(&camera, -90.0f);
    vorn_CameraUpdateFront(&camera);
    const vorn_mat4 view = fyr_editor::FyrViewMatrix(&camera);
    vorn_mat4 projection = fyr_editor::FyrProjectionMatrix(&camera, 256.0f, 256.0f);
    projection.m[5] *= -1.0f;
    const vorn_vec3 at = fyr_editor::PresetPreviewPosition(c.category, 0.0f, camera.position, view, projection);
    EXPECT_NEAR(at.x, c.x, 1e-3f) << c.category;
    EXPECT_NEAR(at.y, c.y, 1e-3f) << c.category;
    EXPECT_NEAR(at.z, c.z, 1e-3f) << c.category;
}

// At t = 0 the trail is at screen point (192, 0): right of the centre and
// at the top edge, five view-depth units ahead (tan 45 degrees = 1 at the
// top for the 90-degree field of view).
INSTANTIATE_TEST_SUITE_P(Categories, PresetPlaceTest,
                         ::testing::Values(PlaceCase{"Flares", 0, 0, -1.5f}, PlaceCase{"Basic", 0, 0, -3},
                                           PlaceCase{"Fire", 0, -0.6f, -1.5f}, PlaceCase{"Paths", 0, -1.5f, -5},
                                           PlaceCase{"Ribbons", 0, -4, -10}, PlaceCase{"Trail", 0, 0, -1},
                                           PlaceCase{"", 0, 0, -1}, PlaceCase{"Trails", 2.5f, 5, -5}));

TEST(PresetPlaceTest, TheTrailsLoopAsTheClockRuns) {
    vorn_camera camera;
    vorn_CreateCamera(&camera);
    const vorn_mat4 view = fyr_editor::FyrViewMatrix(&camera);
    vorn_mat4 projection = fyr_editor::FyrProjectionMatrix(&camera, 256.0f, 256.0f);
    projection.m[5] *= -1.0f;
    const auto at = [&](f32 t) {
        return fyr_editor::PresetPreviewPosition("Trails", t, camera.position, view, projection);
    };
    const vorn_vec3 start = at(0.0f), later = at(1.0f), round = at(2.0f * 3.14159265f * 4.0f);
    EXPECT_GT(std::fabs(later.y - start.y) + std::fabs(later.z - start.z), 0.1f);
    // x repeats every 2 pi seconds; y too after four rounds (7 pi).
    EXPECT_NEAR(round.x, start.x, 1e-2f);
    EXPECT_NEAR(round.z, start.z, 1e-2f);
}

// The preset library of the resources package, with its shapes and GPU
// records uploaded into the preset set.
class PresetLibraryTest : public fyr_editor_test::GpuEditorTest {
protected:
    void TearDown() override {
        fyr_FreeLibrary(editor->preset_library);
        fyr_editor::FreeParticleRenderResources(device, &editor->preset_render);
        FreeParticleShaders(&shaders);
        GpuEditorTest::TearDown();
    }
    fyr_editor::ParticleShaders shaders = {};
};

TEST_F(PresetLibraryTest, ThePresetsLoadWithTheirCategoriesAndRecords) {
    LoadParticleShadersChecked(device, &shaders);
    MakeSet(&editor->preset_render, shaders);
    ASSERT_TRUE(editor->LoadPresetLibraries());
    fyr_effect_library *presets = editor->preset_library;
    ASSERT_NE(presets, nullptr);
    EXPECT_EQ(Names(&presets->effects),
              (std::vector<std::string>{"Trails", "Flares", "Basic", "Fire", "Paths", "Ribbons"}));
    for (u32 i = 0; i < presets->effects.count; ++i)
        EXPECT_GT(fyr__descriptor_at(&presets->effects, i)->children.count, 0u) << i;
    EXPECT_STREQ(presets->file_name.data, "preset_effects.fyr");
    EXPECT_EQ(std::string(presets->file_path.data, presets->file_path.size).c_str(), std::string("preset_effects.fyr"));
    EXPECT_EQ(presets->modified, 0);
    EXPECT_NE(editor->preset_render.emitter_data_buffer, nullptr);
    EXPECT_NE(editor->preset_render.ramp_image.value, 0u);
}

// Each preset is seen through most of its life and fades out at the end, in
// colours from 0 to 1 (its alpha graph is an easing graph, which keeps only
// a start and an end value).
TEST_F(PresetLibraryTest, EveryPresetIsOpaqueThroughItsLifeAndFadesOutInColoursFromZeroToOne) {
    ASSERT_TRUE(editor->LoadPresetLibraries());
    fyr_effect_library *presets = editor->preset_library;
    u32 checked = 0;
    for (u32 i = 0; i < presets->effects.count; ++i) {
        fyr_effect_descriptor *category = fyr__descriptor_at(&presets->effects, i);
        for (u32 c = 0; c < category->children.count; ++c) {
            fyr_effect_descriptor *preset = fyr__descriptor_at(&category->children, c);
            fyr_graph *alpha = fyr__find_item_graph(preset, "overtime_curved_alpha", false);
            ASSERT_NE(alpha, nullptr) << preset->name.data;
            EXPECT_GT(fyr__evaluate_easing_graph(alpha, 0.5f), 0.5f) << preset->name.data;
            EXPECT_EQ(fyr__evaluate_easing_graph(alpha, 1.0f), 0.0f) << preset->name.data;
            for (const char *channel : {"overtime_red", "overtime_green", "overtime_blue"}) {
                fyr_graph *colour = fyr__find_item_graph(preset, channel, false);
                ASSERT_NE(colour, nullptr) << preset->name.data;
                EXPECT_LE(fyr__get_graph_max_value(colour), 1.0f) << preset->name.data << " " << channel;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 18u);
}

TEST_F(PresetLibraryTest, WithoutThePackageThereAreNoPresets) {
    fyr_editor::SetResourcePackageName("/nonexistent/resources.pkg");
    EXPECT_FALSE(editor->LoadPresetLibraries());
    EXPECT_EQ(editor->preset_library, nullptr);
}

}  // namespace
