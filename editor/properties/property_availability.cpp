// The visibility predicates of the property registry. They read the current
// emitter's descriptor flags and its library records: emission type, GPU
// record (billboard option), settings (noise algorithm, ribbon generation)
// and emission path.
#include "editor/properties/property_availability.h"

#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Stands for "no emission type" when an emitter has no properties record.
constexpr u32 kNoEmissionType = 0xFFFFFFFFu;

// Without a properties record the sentinel matches none of the named types, so equality tests such
// as IsLineEmitter fail, while pure inequality tests such as HasEmissionArea pass.
u32 EmissionTypeOf(fyr_effect_descriptor *emitter) {
    const fyr_emitter_properties *properties = fyr__get_emitter_properties(emitter);
    return properties ? properties->emission_type : kNoEmissionType;
}

bool IsEmission(fyr_effect_descriptor *emitter, u32 type) { return EmissionTypeOf(emitter) == type; }

// Reads the descriptor at once, so the emitter must not be null; predicates that accept null test
// for it before calling this.
bool IsParticle(const fyr_effect_descriptor *emitter) { return emitter->type == FYR_DESCRIPTOR_PARTICLE_EMITTER; }
bool IsRibbon(const fyr_effect_descriptor *emitter) { return emitter->type == FYR_DESCRIPTOR_RIBBON_EMITTER; }

// With several bits in `flag`, one set bit is enough for true.
bool HasOption(const fyr_effect_descriptor *emitter, u32 flag) { return (emitter->option_flags & flag) != 0; }

bool IsLineOrPath(fyr_effect_descriptor *emitter) {
    const u32 type = EmissionTypeOf(emitter);
    return type == EmissionType_Line || type == EmissionType_Path;
}

// The path argument when given, else the emitter's own path (null when it
// has none).
fyr_emitter_path *PathOf(fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    // A path handed in wins without the emitter being looked at.
    if (path) return path;
    return emitter ? fyr__get_emitter_path(emitter) : nullptr;
}

// Bits 0-1 of the GPU record's billboard word; Align to Camera without one.
u32 BillboardOf(fyr_effect_descriptor *emitter) {
    // A ribbon is not asked for a GPU record and so counts as option 0, the same as a particle
    // emitter without one.
    const fyr_emitter_gpu_data *gpu = IsParticle(emitter) ? fyr__get_emitter_gpu_data(emitter) : nullptr;
    // The mask drops the higher bits of the word: 6 (binary 110) gives option 2.
    return gpu ? (gpu->billboard_option & 3u) : 0u;
}

// Only particle emitters own emitter settings (a ribbon's settings index
// names its ribbon settings).
i32 NoiseAlgorithmOf(fyr_effect_descriptor *emitter) {
    // Ribbons report FYR_NOISE_NONE, so UsesMotionRandomness is false for them.
    const fyr_emitter_settings *settings = IsParticle(emitter) ? fyr__get_emitter_settings(emitter) : nullptr;
    return settings ? settings->noise_algorithm : FYR_NOISE_NONE;
}

// A Path emitter with edge traversal moves its particles along the path,
// which keeps the noise-offset rows whatever the algorithm.
bool TraversesPathEdge(const fyr_effect_descriptor *emitter) {
    // Comparing with the whole mask demands both bits; a test for non-zero would already pass with
    // one of them.
    const u32 both = FYR_DERIVED_PATH | FYR_DERIVED_EDGE_TRAVERSAL;
    return (emitter->derived_flags & both) == both;
}

// Shared by CanSpawnOnGrid and IsGridSpawnEnabled so that both follow one rule. A cylinder
// qualifies only while its area is not filled; area, line and path emitters qualify whatever the
// fill option says; other types never do.
bool IsSpawnOnGridAvailable(fyr_effect_descriptor *emitter) {
    if (!IsParticle(emitter) || (emitter->derived_flags & FYR_DERIVED_PATH_TRAJECTORY)) return false;
    const u32 type = EmissionTypeOf(emitter);
    if (type == EmissionType_Cylinder) return !HasOption(emitter, FYR_OPTION_FILL_AREA);
    return type == EmissionType_Area || type == EmissionType_Line || type == EmissionType_Path;
}

}  // namespace

// Takes the unused arguments because every predicate in the registry has this one signature.
bool AlwaysAvailable(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_emitter_path *) { return true; }

// Asks the editor for its selection and leaves the descriptor arguments alone, as the next three
// predicates do too.
bool IsEffectSelected(Editor *editor, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_emitter_path *) {
    return editor->HasCurrentEffect();
}

bool IsParticleEmitterSelected(Editor *editor, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_emitter_path *) {
    return editor->HasCurrentEmitter();
}

bool IsEmitterOrRibbonSelected(Editor *editor, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_emitter_path *) {
    return editor->HasCurrentEmitter() || editor->HasCurrentRibbon();
}

bool HasRibbonPredicate(Editor *editor, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_emitter_path *) {
    return editor->HasCurrentRibbon();
}

// The null test must come first because IsParticle reads the emitter. Path emission alone is not
// enough: a path record has to exist as well.
bool IsPathEmitter(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    return emitter && IsParticle(emitter) && IsEmission(emitter, EmissionType_Path) && PathOf(emitter, path);
}

bool IsPathRibbon(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    return emitter && IsRibbon(emitter) && IsEmission(emitter, EmissionType_Path) && PathOf(emitter, path);
}

// A ribbon qualifies through its path alone, whatever its emission type; a particle emitter must
// also be set to Path emission.
bool HasEmissionPath(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    return emitter && (IsEmission(emitter, EmissionType_Path) || IsRibbon(emitter)) && PathOf(emitter, path);
}

// Lists the types to leave out, so a type added later would count as having an area until it is
// named here.
bool HasEmissionArea(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 type = EmissionTypeOf(emitter);
    return type != EmissionType_Point && type != EmissionType_OtherEmitter && type != EmissionType_SpawnOnRibbon;
}

bool IsAreaEllipseOrCylinder(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 type = EmissionTypeOf(emitter);
    return type == EmissionType_Area || type == EmissionType_Ellipse || type == EmissionType_Cylinder;
}

bool CanSpawnOnGrid(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsSpawnOnGridAvailable(emitter);
}

// The option bit alone does not decide, since it can be set on a type that has no grid: an ellipse
// with the bit set still gives false.
bool IsGridSpawnEnabled(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsSpawnOnGridAvailable(emitter) && HasOption(emitter, FYR_OPTION_SPAWN_ON_GRID);
}

bool IsIcosphereEmitter(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsEmission(emitter, EmissionType_Icosphere);
}

// Closed means the Area type with its fill option off.
bool IsClosedArea(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsEmission(emitter, EmissionType_Area) && !HasOption(emitter, FYR_OPTION_FILL_AREA);
}

// Ribbons have no such direction, and a point emitter is left out as well.
bool HasEmissionDirection(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsParticle(emitter) && !IsEmission(emitter, EmissionType_Point);
}

bool IsLineOrPathEmitter(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsLineOrPath(emitter) && !IsRibbon(emitter);
}

// Reads the setting in the property flags, whereas the grid rule above reads the derived
// path-trajectory bit. Ribbons are not excluded here.
bool UsesPathAsTrajectory(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsLineOrPath(emitter) && (emitter->property_flags & FYR_PROPERTY_USE_PATH_AS_TRAJECTORY);
}

// The exact opposite of UsesPathAsTrajectory, so it also holds for types that can have no
// trajectory, such as Point.
bool IsNotPathTrajectory(Editor *editor, fyr_effect_descriptor *effect, fyr_effect_descriptor *emitter,
                         fyr_emitter_path *path) {
    return !UsesPathAsTrajectory(editor, effect, emitter, path);
}

// Differs from HasEmissionArea in two types: Line has an area but no size here, and SpawnOnRibbon
// has a size but no area.
bool HasEmitterSize(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 type = EmissionTypeOf(emitter);
    return type != EmissionType_Point && type != EmissionType_Line && type != EmissionType_OtherEmitter;
}

bool IsEllipseOrCylinder(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 type = EmissionTypeOf(emitter);
    return type == EmissionType_Ellipse || type == EmissionType_Cylinder;
}

bool IsLineEmitter(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsEmission(emitter, EmissionType_Line);
}

// Unlike HasEmissionArea this keeps the two paired types, and drops Path and every ribbon.
bool HasSpawnArea(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 type = EmissionTypeOf(emitter);
    return type != EmissionType_Point && type != EmissionType_Path && !IsRibbon(emitter);
}

bool IsOtherEmitterEmission(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsEmission(emitter, EmissionType_OtherEmitter);
}

bool IsSpawnOnRibbonEmission(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return IsEmission(emitter, EmissionType_SpawnOnRibbon);
}

// These are the two types that take their spawn position from another emitter, named by the paired
// emitter hash.
bool IsPairedEmission(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 type = EmissionTypeOf(emitter);
    return type == EmissionType_OtherEmitter || type == EmissionType_SpawnOnRibbon;
}

bool IsSingleShotEmitter(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return HasOption(emitter, FYR_OPTION_SINGLE);
}

// Option 1 is free alignment. A ribbon reads as option 0 and therefore passes.
bool IsNotFreeAligned(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return BillboardOf(emitter) != 1;
}

// Together with IsFreeOrVectorAligned this splits the four options: 0 and 2 here, 1 and 3 there,
// so exactly one of the two holds.
bool IsCameraAligned(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 option = BillboardOf(emitter);
    return option == 0 || option == 2;
}

bool IsFreeOrVectorAligned(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    const u32 option = BillboardOf(emitter);
    return option == 1 || option == 3;
}

// The exact opposite of UsesNoiseOffset, so one of the two row sets shows at any time. White noise
// on a path emitter with edge traversal gives false here and true there.
bool UsesMotionRandomness(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return NoiseAlgorithmOf(emitter) == FYR_NOISE_WHITE && !TraversesPathEdge(emitter);
}

bool UsesNoiseOffset(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    return NoiseAlgorithmOf(emitter) != FYR_NOISE_WHITE || TraversesPathEdge(emitter);
}

bool IsFixedAngleRibbon(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *) {
    // The index is checked before the settings are fetched, because the next line reads the record
    // without a null test.
    if (!IsRibbon(emitter) || emitter->settings_index == FYR_INVALID_INDEX) return false;
    return fyr__get_ribbon_settings(emitter)->ribbon_shader_type == 1;
}

// Particle emitters only: a ribbon whose path has arc extrusion still gives false.
bool HasArcExtrusion(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    const fyr_emitter_path *p = PathOf(emitter, path);
    return p && p->path_extrusion_type == FYR_PATH_EXTRUSION_ARC && IsParticle(emitter);
}

bool HasLinearExtrusion(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    const fyr_emitter_path *p = PathOf(emitter, path);
    return p && p->path_extrusion_type == FYR_PATH_EXTRUSION_LINEAR && IsParticle(emitter);
}

// The range must be above zero, so 0 hides the rows that depend on it. Ribbons with a path qualify
// too.
bool HasPathRotationRange(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    const fyr_emitter_path *p = PathOf(emitter, path);
    return p && p->path_rotation_range > 0.0f;
}

// Cycles need several active paths and spawn positions that do not walk the
// grid in order: a random grid, or no grid on a particle emitter.
bool HasPathRotationCycle(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *emitter, fyr_emitter_path *path) {
    const fyr_emitter_path *p = PathOf(emitter, path);
    // One active path has nothing to cycle through; two is the smallest count that passes.
    if (!p || !(p->path_rotation_range > 0.0f) || p->maximum_active_paths <= 1) return false;
    const bool grid = HasOption(emitter, FYR_OPTION_SPAWN_ON_GRID);
    // A random grid passes for particles and ribbons alike, an ordered grid for neither. Without a
    // grid a particle emitter passes and a ribbon does not.
    return (grid && HasOption(emitter, FYR_OPTION_GRID_SPAWN_RANDOM)) || (IsParticle(emitter) && !grid);
}

}  // namespace fyr_editor
