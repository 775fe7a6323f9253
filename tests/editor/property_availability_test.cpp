// Which property rows apply to an emitter: the visibility predicates over
// real library records (emission type, spawn flags, billboard option, noise
// algorithm, ribbon generation and emission path), with the descriptor's
// derived flags computed by the particle library as the editor leaves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/properties/property_availability.h"
#include "support/editor_test.h"

namespace fyr_editor_test {
namespace {

using namespace fyr_editor;

// Says which emission path an emitter gets. SetPath turns kNone into an invalid path index, and
// the other two into a path record with that extrusion type.
enum class PathKind { kNone, kArc, kLinear };

// One emitter as a case builds it.
struct EmitterShape {
    // Compared with kRibbon only: any other value makes a particle emitter.
    u32 descriptor_type = FYR_DESCRIPTOR_PARTICLE_EMITTER;
    u32 emission_type = EmissionType_Point;
    u32 option_flags = 0;    // FYR_OPTION_* added to the creation flags
    u32 property_flags = 0;  // FYR_PROPERTY_* added
    // Written for particle emitters only. As the case names have it, 0 is Align to Camera, 1 Free
    // Align, 2 Align to Camera and Vector and 3 Align to Vector.
    u32 billboard = 0;
    i32 noise = FYR_NOISE_NONE;
    // Written for ribbons only; the cases use 1 for Fixed Angle and 2 for Frenet Serret Frame.
    u32 ribbon_generation = 0;
    PathKind path = PathKind::kNone;
    // This and active_paths are stored in the path record, so they have no effect while path is
    // kNone.
    f32 rotation_range = 0.0f;
    u32 active_paths = 1;
};

// A row of the table: the predicate is asked about an emitter built from the shape, and `what` is
// printed when the answer differs from `expected`.
struct PredicateCase {
    const char *what;
    PropertyPredicate predicate;
    EmitterShape shape;
    bool expected;
};

// A descriptor type, compared as a whole value; the constants below it are flag bits that can be
// combined.
constexpr u32 kRibbon = FYR_DESCRIPTOR_RIBBON_EMITTER;
constexpr u32 kGrid = FYR_OPTION_SPAWN_ON_GRID;
constexpr u32 kFill = FYR_OPTION_FILL_AREA;
constexpr u32 kRandomGrid = FYR_OPTION_GRID_SPAWN_RANDOM;
// This and kEdge belong in property_flags, while the three above belong in option_flags. Both
// fields are plain u32, so the compiler does not notice a bit put in the wrong one.
constexpr u32 kTrajectory = FYR_PROPERTY_USE_PATH_AS_TRAJECTORY;
constexpr u32 kEdge = FYR_PROPERTY_EDGE_TRAVERSAL;

// Leaves the path at kNone even for EmissionType_Path. A case that needs a path wraps the result
// in WithPath, and the "without a path" case relies on this default.
EmitterShape Particle(u32 emission_type, u32 options = 0, u32 properties = 0) {
    EmitterShape shape;
    shape.emission_type = emission_type;
    shape.option_flags = options;
    shape.property_flags = properties;
    return shape;
}
// Unlike Particle, gives a linear path unless told otherwise, whatever the emission type.
// Ribbon(EmissionType_Area) is therefore an Area ribbon that has a path, and a ribbon without one
// must be asked for with kNone.
EmitterShape Ribbon(u32 emission_type, PathKind path = PathKind::kLinear) {
    EmitterShape shape;
    shape.descriptor_type = kRibbon;
    shape.emission_type = emission_type;
    shape.path = path;
    return shape;
}
// Works on its own copy of the shape, so calls can be nested. All three path fields are
// overwritten: leaving out the last two arguments sets the range back to 0 and the active paths to
// 1.
EmitterShape WithPath(EmitterShape shape, PathKind path, f32 range = 0.0f, u32 active = 1) {
    shape.path = path;
    shape.rotation_range = range;
    shape.active_paths = active;
    return shape;
}
EmitterShape Billboard(u32 option) {
    EmitterShape shape;
    shape.billboard = option;
    return shape;
}
// The algorithm comes first so that the shape can be left out, which gives a Point emitter, or be
// a nested call such as a traversed Path with an arc path.
EmitterShape Noise(i32 algorithm, EmitterShape shape = {}) {
    shape.noise = algorithm;
    return shape;
}
// The emitter is a Path ribbon with the linear path that Ribbon gives by default.
EmitterShape Generation(u32 type) {
    EmitterShape shape = Ribbon(EmissionType_Path);
    shape.ribbon_generation = type;
    return shape;
}

// Neighbouring rows often differ in one input, so that a failure points at it. The cycle rows all
// have range 0.5: one active path gives false, two give true, two with the grid on give false, and
// adding the random grid bit gives true again. The helpers only fill in plain values, so the table
// can be built before a library exists.
const PredicateCase kCases[] = {
    // Emission area, size and shape.
    {"area size on Point", HasEmissionArea, Particle(EmissionType_Point), false},
    {"area size on Area", HasEmissionArea, Particle(EmissionType_Area), true},
    {"area size on Other Emitter", HasEmissionArea, Particle(EmissionType_OtherEmitter), false},
    {"area size on Spawn on Ribbon", HasEmissionArea, Particle(EmissionType_SpawnOnRibbon), false},
    {"fill on Ellipse", IsAreaEllipseOrCylinder, Particle(EmissionType_Ellipse), true},
    {"fill on Icosphere", IsAreaEllipseOrCylinder, Particle(EmissionType_Icosphere), false},
    {"open ends on an unfilled Area", IsClosedArea, Particle(EmissionType_Area), true},
    {"open ends on a filled Area", IsClosedArea, Particle(EmissionType_Area, kFill), false},
    {"emitter size on Line", HasEmitterSize, Particle(EmissionType_Line), false},
    {"emitter size on Spawn on Ribbon", HasEmitterSize, Particle(EmissionType_SpawnOnRibbon), true},
    {"arc size on Cylinder", IsEllipseOrCylinder, Particle(EmissionType_Cylinder), true},
    {"arc size on Area", IsEllipseOrCylinder, Particle(EmissionType_Area), false},
    {"line length on Line", IsLineEmitter, Particle(EmissionType_Line), true},
    {"sub divisions on Icosphere", IsIcosphereEmitter, Particle(EmissionType_Icosphere), true},
    // Grid spawning.
    {"grid on Area", CanSpawnOnGrid, Particle(EmissionType_Area), true},
    {"grid on Ellipse", CanSpawnOnGrid, Particle(EmissionType_Ellipse), false},
    {"grid on an unfilled Cylinder", CanSpawnOnGrid, Particle(EmissionType_Cylinder), true},
    {"grid on a filled Cylinder", CanSpawnOnGrid, Particle(EmissionType_Cylinder, kFill), false},
    {"grid on a Path used as trajectory", CanSpawnOnGrid,
     WithPath(Particle(EmissionType_Path, 0, kTrajectory), PathKind::kArc), false},
    {"grid on a ribbon", CanSpawnOnGrid, Ribbon(EmissionType_Area), false},
    {"grid points with the grid off", IsGridSpawnEnabled, Particle(EmissionType_Area), false},
    {"grid points with the grid on", IsGridSpawnEnabled, Particle(EmissionType_Area, kGrid), true},
    {"grid points on a filled Cylinder with the grid on", IsGridSpawnEnabled,
     Particle(EmissionType_Cylinder, kGrid | kFill), false},
    // Direction, trajectory, spawn area.
    {"direction on Point", HasEmissionDirection, Particle(EmissionType_Point), false},
    {"direction on a ribbon", HasEmissionDirection, Ribbon(EmissionType_Area), false},
    {"traversal on Line", IsLineOrPathEmitter, Particle(EmissionType_Line), true},
    {"traversal on a Path ribbon", IsLineOrPathEmitter, Ribbon(EmissionType_Path), false},
    {"trajectory on Line", UsesPathAsTrajectory, Particle(EmissionType_Line, 0, kTrajectory), true},
    {"trajectory flag on Area", UsesPathAsTrajectory, Particle(EmissionType_Area, 0, kTrajectory), false},
    {"velocity on a Line trajectory", IsNotPathTrajectory, Particle(EmissionType_Line, 0, kTrajectory), false},
    {"velocity on Area with the trajectory flag", IsNotPathTrajectory,
     Particle(EmissionType_Area, 0, kTrajectory), true},
    {"spawn ratio on Path", HasSpawnArea, WithPath(Particle(EmissionType_Path), PathKind::kArc), false},
    {"spawn ratio on an Area ribbon", HasSpawnArea, Ribbon(EmissionType_Area), false},
    {"spawn ratio on Cylinder", HasSpawnArea, Particle(EmissionType_Cylinder), true},
    // Paired emission and single spawning.
    {"paired emitter on Other Emitter", IsOtherEmitterEmission, Particle(EmissionType_OtherEmitter), true},
    {"paired ribbon on Other Emitter", IsSpawnOnRibbonEmission, Particle(EmissionType_OtherEmitter), false},
    {"factors on Spawn on Ribbon", IsPairedEmission, Particle(EmissionType_SpawnOnRibbon), true},
    {"factors on Area", IsPairedEmission, Particle(EmissionType_Area), false},
    {"single spawn items, single off", IsSingleShotEmitter, Particle(EmissionType_Area), false},
    {"single spawn items, single on", IsSingleShotEmitter, Particle(EmissionType_Area, FYR_OPTION_SINGLE), true},
    // Billboard options.
    {"vector alignment, Align to Camera", IsNotFreeAligned, Billboard(0), true},
    {"vector alignment, Free Align", IsNotFreeAligned, Billboard(1), false},
    {"vector alignment, Align to Vector", IsNotFreeAligned, Billboard(3), true},
    {"camera angle, Align to Camera and Vector", IsCameraAligned, Billboard(2), true},
    {"camera angle, Align to Vector", IsCameraAligned, Billboard(3), false},
    {"free angle, Free Align", IsFreeOrVectorAligned, Billboard(1), true},
    {"free angle, Align to Camera and Vector", IsFreeOrVectorAligned, Billboard(2), false},
    // Noise.
    {"motion randomness, White Noise", UsesMotionRandomness, Noise(FYR_NOISE_WHITE), true},
    {"motion randomness, Simplex", UsesMotionRandomness, Noise(FYR_NOISE_SIMPLEX), false},
    {"noise offset, White Noise", UsesNoiseOffset, Noise(FYR_NOISE_WHITE), false},
    {"noise offset, Curl", UsesNoiseOffset, Noise(FYR_NOISE_CURL), true},
    {"motion randomness, White Noise on a traversed Path", UsesMotionRandomness,
     Noise(FYR_NOISE_WHITE, WithPath(Particle(EmissionType_Path, 0, kEdge), PathKind::kArc)), false},
    {"noise offset, White Noise on a traversed Path", UsesNoiseOffset,
     Noise(FYR_NOISE_WHITE, WithPath(Particle(EmissionType_Path, 0, kEdge), PathKind::kArc)), true},
    {"noise offset, White Noise on a traversed Line", UsesNoiseOffset,
     Noise(FYR_NOISE_WHITE, Particle(EmissionType_Line, 0, kEdge)), false},
    // Ribbon generation.
    {"fixed angle, Fixed Angle", IsFixedAngleRibbon, Generation(1), true},
    {"fixed angle, Frenet Serret Frame", IsFixedAngleRibbon, Generation(2), false},
    // Emission paths.
    {"path section, Path emitter with a path", IsPathEmitter, WithPath(Particle(EmissionType_Path), PathKind::kArc),
     true},
    {"path section, Path emitter without a path", IsPathEmitter, Particle(EmissionType_Path), false},
    {"path section, Path ribbon", IsPathEmitter, Ribbon(EmissionType_Path), false},
    {"ribbon path section, Path ribbon", IsPathRibbon, Ribbon(EmissionType_Path), true},
    {"ribbon path section, Area ribbon with a path", IsPathRibbon, Ribbon(EmissionType_Area), false},
    {"ribbon path section, Path ribbon without a path", IsPathRibbon, Ribbon(EmissionType_Path, PathKind::kNone),
     false},
    {"path items, Area ribbon with a path", HasEmissionPath, Ribbon(EmissionType_Area), true},
    {"path items, Area emitter with a path", HasEmissionPath, WithPath(Particle(EmissionType_Area), PathKind::kArc),
     false},
    {"arc extrusion, arc path", HasArcExtrusion, WithPath(Particle(EmissionType_Path), PathKind::kArc), true},
    {"arc extrusion, ribbon's arc path", HasArcExtrusion, Ribbon(EmissionType_Path, PathKind::kArc), false},
    {"linear extrusion, arc path", HasLinearExtrusion, WithPath(Particle(EmissionType_Path), PathKind::kArc), false},
    {"linear extrusion, linear path", HasLinearExtrusion, WithPath(Particle(EmissionType_Path), PathKind::kLinear),
     true},
    {"rotation items, range 0", HasPathRotationRange, WithPath(Particle(EmissionType_Path), PathKind::kArc), false},
    {"rotation items, range 0.5", HasPathRotationRange,
     WithPath(Particle(EmissionType_Path), PathKind::kArc, 0.5f), true},
    {"cycle, one active path", HasPathRotationCycle,
     WithPath(Particle(EmissionType_Path), PathKind::kArc, 0.5f, 1), false},
    {"cycle, two active paths, no grid", HasPathRotationCycle,
     WithPath(Particle(EmissionType_Path), PathKind::kArc, 0.5f, 2), true},
    {"cycle, grid in order", HasPathRotationCycle,
     WithPath(Particle(EmissionType_Path, kGrid), PathKind::kArc, 0.5f, 2), false},
    {"cycle, random grid", HasPathRotationCycle,
     WithPath(Particle(EmissionType_Path, kGrid | kRandomGrid), PathKind::kArc, 0.5f, 2), true},
};

// Each test starts with a new library holding one effect, and Make adds emitters to that effect.
// The predicates get the effect and emitter as arguments, or read the selection a test sets in the
// editor.
class PropertyAvailabilityTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        library = fyr_CreateLibrary();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use library and effect without checking them.
        ASSERT_NE(library, nullptr);
        effect = fyr__add_effect(library, "Effect");
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override { fyr_FreeLibrary(library); }

    // A new emitter of the effect shaped as the case says, its derived flags
    // updated.
    fyr_effect_descriptor *Make(const EmitterShape &shape) {
        // Counts up before use, so the first name is "Emitter 1" and no two emitters of a test
        // share a name.
        const std::string name = "Emitter " + std::to_string(++made);
        fyr_effect_descriptor *e = shape.descriptor_type == kRibbon ? fyr__add_emitter(effect, name.c_str())
                                                                    : fyr__add_particle_emitter(effect, name.c_str());
        fyr__get_emitter_properties(e)->emission_type = shape.emission_type;
        // Grid, fill and single are cleared first, so a shape with no options has them off
        // whatever the creation defaults are. Other creation bits stay, including the random grid
        // bit, which is not in this mask.
        e->option_flags = (e->option_flags & ~(kGrid | kFill | FYR_OPTION_SINGLE)) | shape.option_flags;
        // Nothing is cleared here: property flags set at creation remain beside those of the
        // shape.
        e->property_flags |= shape.property_flags;
        // Each kind has its own settings, so the fields meant for the other kind are ignored: a
        // billboard option in a ribbon's shape is never written.
        if (shape.descriptor_type == kRibbon) {
            fyr__get_ribbon_settings(e)->ribbon_shader_type = shape.ribbon_generation;
        } else {
            fyr__get_emitter_gpu_data(e)->billboard_option = shape.billboard;
            fyr__get_emitter_settings(e)->noise_algorithm = shape.noise;
        }
        // The path is set before the flags are updated, so that the update works on the finished
        // record.
        SetPath(e, shape);
        // Derived flags are recomputed for particle emitters only; a ribbon keeps its flags as
        // creation and the lines above left them.
        if (shape.descriptor_type != kRibbon) fyr__update_emitter_flags(e);
        return e;
    }
    void SetPath(fyr_effect_descriptor *e, const EmitterShape &shape) {
        if (shape.path == PathKind::kNone) {
            // Only the link is dropped; the shape's rotation range and active path count are not
            // used.
            e->emitter_path_index = FYR_INVALID_INDEX;
            return;
        }
        // A path the emitter already has is reused, and one is added only when the index is
        // invalid. The index must be set before the lookup below, which is given nothing but the
        // emitter.
        if (e->emitter_path_index == FYR_INVALID_INDEX) e->emitter_path_index = fyr__add_emitter_path(library);
        fyr_emitter_path *path = fyr__get_emitter_path(e);
        // kNone has already returned, so whatever is not an arc here is linear.
        path->path_extrusion_type = shape.path == PathKind::kArc ? FYR_PATH_EXTRUSION_ARC : FYR_PATH_EXTRUSION_LINEAR;
        path->path_rotation_range = shape.rotation_range;
        path->maximum_active_paths = shape.active_paths;
    }

    fyr_effect_library *library = nullptr;
    fyr_effect_descriptor *effect = nullptr;
    // Starts at 0 for each test, because the framework builds a new fixture object every time.
    u32 made = 0;
};

TEST_F(PropertyAvailabilityTest, EachPredicateAnswersForTheEmittersRecords) {
    // Every row gets a new emitter, so no flags or path carry over and the order of the rows does
    // not matter.
    for (const PredicateCase &c : kCases) {
        fyr_effect_descriptor *emitter = Make(c.shape);
        // With a null path the path predicates look at the emitter's own one. A failed expectation
        // does not end the loop, so one run reports all the wrong rows by name.
        EXPECT_EQ(c.predicate(editor.get(), effect, emitter, nullptr), c.expected) << c.what;
    }
}

// The emitter's own path is an arc with range 0 and one active path; the given one is linear with
// range 1 and three. They differ in each tested value, so the answers show which path was read.
TEST_F(PropertyAvailabilityTest, PathPredicatesTestThePathGivenInPlaceOfTheEmittersOwn) {
    fyr_effect_descriptor *emitter = Make(WithPath(Particle(EmissionType_Path), PathKind::kArc, 0.0f, 1));
    // This path lives outside the library, so the test has to initialise it and free it itself.
    fyr_emitter_path other;
    fyr__init_emitter_path(&other);
    other.path_rotation_range = 1.0f;
    other.maximum_active_paths = 3;
    other.path_extrusion_type = FYR_PATH_EXTRUSION_LINEAR;
    EXPECT_FALSE(HasPathRotationCycle(editor.get(), effect, emitter, nullptr));
    EXPECT_TRUE(HasPathRotationCycle(editor.get(), effect, emitter, &other));
    EXPECT_TRUE(HasPathRotationRange(editor.get(), effect, emitter, &other));
    EXPECT_TRUE(HasLinearExtrusion(editor.get(), effect, emitter, &other));
    // The emitter's own arc path would have given true here.
    EXPECT_FALSE(HasArcExtrusion(editor.get(), effect, emitter, &other));
    // A Path emitter without a path of its own has one when it is given.
    emitter->emitter_path_index = FYR_INVALID_INDEX;
    // The index was cleared without updating the derived flags, so this answer has to come from
    // the missing path itself.
    EXPECT_FALSE(HasEmissionPath(editor.get(), effect, emitter, nullptr));
    EXPECT_TRUE(HasEmissionPath(editor.get(), effect, emitter, &other));
    fyr__free_emitter_path(&other);
}

// These three must check for a null emitter before reading it. The other predicates that read an
// emitter are not called without one here.
TEST_F(PropertyAvailabilityTest, OnlyThePathSectionPredicatesTakeNoEmitter) {
    for (PropertyPredicate predicate : {HasEmissionPath, IsPathEmitter, IsPathRibbon})
        EXPECT_FALSE(predicate(editor.get(), effect, nullptr, nullptr));
    // Holds even with no effect.
    EXPECT_TRUE(AlwaysAvailable(editor.get(), nullptr, nullptr, nullptr));
}

// These predicates answer from the editor's current effect, emitter and ribbon; their other
// arguments are passed as null to show that they are not needed.
TEST_F(PropertyAvailabilityTest, SelectionPredicatesFollowTheLiveSelection) {
    fyr_effect_descriptor *particle = Make(Particle(EmissionType_Area));
    fyr_effect_descriptor *ribbon = Make(Ribbon(EmissionType_Path));
    Editor *e = editor.get();
    // The three pointers are copied into the editor's selection, and the four flags are the
    // answers expected for it.
    struct Expect {
        fyr_effect_descriptor *effect, *emitter, *ribbon;
        bool effect_selected, particle_selected, either_selected, ribbon_selected;
    };
    const Expect cases[] = {
        {nullptr, nullptr, nullptr, false, false, false, false},
        {effect, nullptr, nullptr, true, false, false, false},
        {effect, particle, nullptr, true, true, true, false},
        {effect, nullptr, ribbon, true, false, true, true},
        {nullptr, particle, ribbon, false, false, false, false},  // emitters count only under an effect
    };
    // All three selection fields are set on every pass, so nothing is left over from the row
    // before.
    for (const Expect &c : cases) {
        e->current_effect = c.effect;
        e->current_emitter = c.emitter;
        e->current_ribbon = c.ribbon;
        EXPECT_EQ(IsEffectSelected(e, nullptr, nullptr, nullptr), c.effect_selected);
        EXPECT_EQ(IsParticleEmitterSelected(e, nullptr, nullptr, nullptr), c.particle_selected);
        EXPECT_EQ(IsEmitterOrRibbonSelected(e, nullptr, nullptr, nullptr), c.either_selected);
        EXPECT_EQ(HasRibbonPredicate(e, nullptr, nullptr, nullptr), c.ribbon_selected);
    }
    // A ribbon whose item was freed is no longer current.
    e->current_effect = effect;
    e->current_ribbon = ribbon;
    // Clearing the tag makes the descriptor look freed while its memory stays valid, so the test
    // can still restore it.
    ribbon->tag = 0;
    EXPECT_FALSE(HasRibbonPredicate(e, nullptr, nullptr, nullptr));
    // The predicate also changes the editor: on finding the dead ribbon it resets the selection,
    // so this check must follow the call above.
    EXPECT_EQ(e->current_ribbon, nullptr);
    // The tag is put back because the ribbon is still part of the library that TearDown frees.
    ribbon->tag = FYR_TAG_EFFECT_DESCRIPTOR;
}

}  // namespace
}  // namespace fyr_editor_test
