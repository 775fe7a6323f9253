// Which rows of the property registry show for a selection: the
// catalogue's sections, groups and items with their predicates, over real
// library records. Each case names the rows one group shows, in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/properties/property_availability.h"
#include "support/editor_test.h"

namespace {

using namespace fyr_editor;
using Ids = std::vector<std::string>;

// A particle emitter as a case sets it up; everything else as the library
// makes a new emitter, without a path.
struct EmitterSetup {
    // No default here, so a case has to name the emission type. The members after it may be left
    // off: {EmissionType_Point} alone means no extra options or property flags, billboard 0 and
    // Simplex noise.
    u32 emission_type;
    u32 options = 0;     // FYR_OPTION_* of the flag word
    u32 properties = 0;  // FYR_PROPERTY_* of the property flag word
    u32 billboard = 0;
    i32 noise = FYR_NOISE_SIMPLEX;
};

// One row of the table. Section and group are positions in the registry's vectors, not names, so a
// section or group inserted ahead of others in the catalogue shifts the numbers these cases must
// use.
struct GroupCase {
    const char *what;
    i32 section;
    i32 group;
    EmitterSetup emitter;
    // Item ids in registry order. The test compares whole vectors, so a row that is missing, extra
    // or out of order fails the case.
    Ids shown;
};

// The fill and grid bits also serve SelectEmitter as part of the mask it clears, so a case has
// these options only when it asks for them.
constexpr u32 kFill = FYR_OPTION_FILL_AREA;
constexpr u32 kGrid = FYR_OPTION_SPAWN_ON_GRID;
constexpr u32 kTrajectory = FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;

// Sections: 2 "Emitter Emission Type", 4 "Particle Rotation and Alignment",
// 9 "Particle Behaviour Overtime" (groups 1 lifetime, 3 velocity, 6 noise).
const GroupCase kGroupCases[] = {
    {"a Point emitter's emission type", 2, 0, {EmissionType_Point},
     {"emission_type"}},
    {"a Point emitter's offset", 2, 1, {EmissionType_Point},
     {"emitter_offset"}},
    {"an Area emitter", 2, 0, {EmissionType_Area},
     {"emission_type", "area_size", "fill_area", "spawn_on_grid", "area_open_ends", "emission_direction"}},
    {"a filled Area emitter has no open ends", 2, 0, {EmissionType_Area, kFill},
     {"emission_type", "area_size", "fill_area", "spawn_on_grid", "emission_direction"}},
    {"an Area emitter spawning on a grid", 2, 0, {EmissionType_Area, kGrid},
     {"emission_type", "area_size", "fill_area", "spawn_on_grid", "grid_spawn_clockwise", "grid_points",
      "area_open_ends", "emission_direction"}},
    {"a filled Cylinder cannot spawn on a grid", 2, 0, {EmissionType_Cylinder, kFill | kGrid},
     {"emission_type", "area_size", "fill_area", "emission_direction"}},
    {"an Icosphere emitter", 2, 0, {EmissionType_Icosphere},
     {"emission_type", "area_size", "icosphere_sub_divisions", "grid_spawn_random", "emission_direction"}},
    {"a Line used as trajectory", 2, 0, {EmissionType_Line, 0, kTrajectory},
     {"emission_type", "area_size", "emission_direction", "edge_traversal", "use_path_as_trajectory",
      "path_scale_variation"}},
    {"an Other Emitter emitter", 2, 0, {EmissionType_OtherEmitter},
     {"emission_type", "paired_emitter", "emission_direction"}},
    {"a Spawn on Ribbon emitter", 2, 0, {EmissionType_SpawnOnRibbon},
     {"emission_type", "paired_ribbon_emitter", "spawn_on_ribbon", "emission_direction"}},
    {"Align to Camera", 4, 0, {EmissionType_Point, 0, 0, 0},
     {"billboarding", "vector_alignment", "camera_aligned_shape_angle"}},
    {"Free Align", 4, 0, {EmissionType_Point, 0, 0, 1},
     {"billboarding", "free_aligned_shape_angle"}},
    {"Align to Camera and Vector", 4, 0, {EmissionType_Point, 0, 0, 2},
     {"billboarding", "vector_alignment", "camera_aligned_shape_angle"}},
    {"Align to Vector", 4, 0, {EmissionType_Point, 0, 0, 3},
     {"billboarding", "vector_alignment", "free_aligned_shape_angle"}},
    {"an Area emitter's lifetime", 9, 1, {EmissionType_Area},
     {"base_lifetime", "variation_life"}},
    {"an Other Emitter emitter's lifetime", 9, 1, {EmissionType_OtherEmitter},
     {"base_lifetime", "variation_life", "factor_life"}},
    {"a Line's velocity", 9, 3, {EmissionType_Line},
     {"base_velocity", "variation_velocity", "overtime_velocity", "overtime_velocity_adjuster"}},
    {"a Line used as trajectory has a path position in place of velocity", 9, 3, {EmissionType_Line, 0, kTrajectory},
     {"overtime_path_position"}},
    {"a Spawn on Ribbon emitter's velocity", 9, 3, {EmissionType_SpawnOnRibbon},
     {"base_velocity", "variation_velocity", "overtime_velocity", "overtime_velocity_adjuster", "factor_velocity"}},
    {"White Noise", 9, 6, {EmissionType_Area, 0, 0, 0, FYR_NOISE_WHITE},
     {"noise_algorithm", "variation_motion_randomness", "variation_motion_randomness_resolution",
      "overtime_motion_randomness"}},
    {"Simplex noise", 9, 6, {EmissionType_Area, 0, 0, 0, FYR_NOISE_SIMPLEX},
     {"noise_algorithm", "base_noise_offset", "variation_noise_offset", "variation_noise_resolution",
      "overtime_velocity_turbulance", "overtime_noise_resolution"}},
    {"noise under a Line used as trajectory", 9, 6, {EmissionType_Line, 0, kTrajectory, 0, FYR_NOISE_NONE},
     {"noise_unavailable", "noise_algorithm", "base_noise_offset", "variation_noise_offset",
      "variation_noise_resolution", "overtime_velocity_turbulance", "overtime_noise_resolution"}},
};

class PropertyVisibilityTest : public fyr_editor_test::EditorTest {
protected:
    // The base set-up comes first because the rest works on editor. The registry has to be built
    // before Section reads it, and a failed ASSERT here keeps the test body from running with a
    // null library or effect.
    void SetUp() override {
        EditorTest::SetUp();
        editor->BuildPropertyRegistry();
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        effect = fyr__add_effect(library, "Effect");
        ASSERT_NE(effect, nullptr);
        editor->current_effect = effect;
    }
    void TearDown() override {
        fyr_FreeLibrary(library);
        editor->FreePropertyTables();
    }

    // Each call adds a new emitter to the one shared effect and leaves the earlier ones there, so
    // no flag set for one case carries over into the next.
    fyr_effect_descriptor *SelectEmitter(const EmitterSetup &setup) {
        fyr_effect_descriptor *emitter = fyr__add_particle_emitter(effect, "Emitter");
        fyr__get_emitter_properties(emitter)->emission_type = setup.emission_type;
        // The library may turn some options on for a new emitter. Fill, grid and single are
        // cleared before the case's own bits go in, while the other default options stay. With
        // options = kFill the result has fill set, and grid and single clear.
        emitter->option_flags = (emitter->option_flags & ~(kFill | kGrid | FYR_OPTION_SINGLE)) | setup.options;
        // Property flags are only added to: whatever a new emitter starts with remains set.
        emitter->property_flags |= setup.properties;
        emitter->emitter_path_index = FYR_INVALID_INDEX;
        fyr__get_emitter_gpu_data(emitter)->billboard_option = setup.billboard;
        fyr__get_emitter_settings(emitter)->noise_algorithm = setup.noise;
        // Runs after the type, flags, path and settings are written, so that it works from the
        // case's values and not from those of a new emitter.
        fyr__update_emitter_flags(emitter);
        // Exactly one of the two current pointers is set after a selection; clearing the ribbon
        // keeps an earlier SelectRibbonWithoutPath from showing through.
        editor->current_emitter = emitter;
        editor->current_ribbon = nullptr;
        return emitter;
    }

    // The ribbon counterpart of SelectEmitter. It clears the current emitter in turn, and sets the
    // shader type itself so that the expected rows do not hang on the library's default.
    fyr_effect_descriptor *SelectRibbonWithoutPath() {
        fyr_effect_descriptor *ribbon = fyr__add_emitter(effect, "Ribbon");
        ribbon->emitter_path_index = FYR_INVALID_INDEX;
        fyr__get_ribbon_settings(ribbon)->ribbon_shader_type = 0;
        editor->current_emitter = nullptr;
        editor->current_ribbon = ribbon;
        return ribbon;
    }

    // The reference points into the registry's own storage, so it must not be kept past a rebuild
    // or FreePropertyTables. The index is not checked here, and a negative one would turn into a
    // huge unsigned position.
    PropertySection &Section(i32 index) const {
        return *fyr__vector_at<PropertySection>(&editor->property_sections, (u32)index);
    }
    // The predicate is called without a null check, so each section, group and item that a case
    // reaches needs one. The last argument is null in all cases.
    bool Holds(PropertyPredicate predicate, fyr_effect_descriptor *emitter) const {
        return predicate(editor.get(), effect, emitter, nullptr);
    }

    // The sections the window draws for the selection.
    std::vector<i32> ShownSections(fyr_effect_descriptor *emitter) const {
        std::vector<i32> shown;
        for (i32 s = 0; s < (i32)editor->property_sections.count; ++s)
            if (Holds(Section(s).predicate, emitter)) shown.push_back(s);
        return shown;
    }

    // The rows of a group the window draws: its section, the group and the
    // item hold.
    Ids ShownItems(fyr_effect_descriptor *emitter, i32 section_index, i32 group_index) const {
        // Section and group are looked up before their predicates are asked, so both indices must
        // exist even for a hidden group. A hidden section or group gives an empty list, which
        // reads the same as a group whose items are all hidden.
        const PropertySection &section = Section(section_index);
        const PropertyGroup &group = *fyr__vector_at<PropertyGroup>(&section.groups, (u32)group_index);
        Ids shown;
        if (!Holds(section.predicate, emitter) || !Holds(group.predicate, emitter)) return shown;
        for (u32 i = 0; i < group.items.count; ++i) {
            const PropertyItem &item = *fyr__vector_at<PropertyItem>(&group.items, i);
            if (Holds(item.predicate, emitter)) shown.push_back(item.id.data);
        }
        return shown;
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
};

TEST_F(PropertyVisibilityTest, EachGroupShowsTheRowsThatApplyToTheEmitter) {
    // EXPECT lets the loop go on after a mismatch, so one run reports all failing cases, each by
    // its description.
    for (const GroupCase &c : kGroupCases) {
        fyr_effect_descriptor *emitter = SelectEmitter(c.emitter);
        EXPECT_EQ(ShownItems(emitter, c.section, c.group), c.shown) << c.what;
    }
}

TEST_F(PropertyVisibilityTest, SectionsFollowTheKindOfSelection) {
    // Asked before anything is selected. Sections 0 and 1 hold without an emitter and stay in both
    // lists below; the emitter adds sections from 2 to 9, the ribbon 11 to 15, with no overlap.
    EXPECT_EQ(ShownSections(nullptr), (std::vector<i32>{0, 1}));
    fyr_effect_descriptor *emitter = SelectEmitter({EmissionType_Area});
    EXPECT_EQ(ShownSections(emitter), (std::vector<i32>{0, 1, 2, 4, 5, 6, 7, 8, 9}));
    // A ribbon without a path shows neither its path section nor the rows
    // that need the path.
    fyr_effect_descriptor *ribbon = SelectRibbonWithoutPath();
    // The emitter selected above is still in the effect, yet its sections are gone: what counts is
    // the selection, not what the effect contains.
    EXPECT_EQ(ShownSections(ribbon), (std::vector<i32>{0, 1, 11, 12, 13, 14, 15}));
    EXPECT_EQ(ShownItems(ribbon, 11, 0),
              (Ids{"r_emission_type", "r_area_size", "r_segment_count", "r_loop_length", "r_relative_position"}));
    EXPECT_EQ(ShownItems(ribbon, 14, 0), (Ids{"r_property_splatter"}));
}

}  // namespace
