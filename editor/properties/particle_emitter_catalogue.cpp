// The particle emitter's sections of the property registry (sections 2 to
// 9): emission type, path settings, rotation and alignment, emitter and
// spawn options, image, the emitter's attributes over time and the
// particles' behaviour over time.
#include "editor/properties/property_availability.h"
#include "editor/properties/property_catalogue.h"
#include "editor/properties/property_rows.h"

namespace fyr_editor {
namespace {

// Owner of items that belong to the layout and edit nothing. Only the path separator and the first
// panel's opening marker use it; the other panel markers in "Path Settings" are owned by the path.
// The owner column therefore does not tell a marker from a real row: the draw function does, and,
// for the panel markers, the false in the last column.
constexpr PropertyOwnerKind kLayout = kPropertyOwnerLayout;
// Owner of every row that edits the emitter itself. It is also the owner given to all eight
// sections at the end, "Path Settings" included, although the rows of that section belong to the
// path. An item's owner can thus differ from that of the section around it, and the two columns
// have to be filled in separately.
constexpr PropertyOwnerKind kEmitter = kPropertyOwnerEmitter;
// Owner of the rows that edit the emission path; it appears only in the "Path Settings" items. A
// row about paths that is stored on the emitter stays with kEmitter, as "edge_traversal" and
// "use_path_as_trajectory" do in the emission type table, so the owner follows where the value
// belongs and not the word in the id.
constexpr PropertyOwnerKind kPath = kPropertyOwnerPath;
// Marks a row that names no graph, such as a flag, a choice, a plain number or a marker.
// CopyEmitterGraph appears only beside a named graph, while rows with this value have a copy
// function of their own or none. Keep that pairing when adding a row. Naming a graph does not call
// for a copy function, though: "area_size" and "path_extrusion_amount" name one and leave the copy
// column null.
constexpr i32 kNoGraph = kPropertyNoGraph;

// Columns of every item table: id, owner, graph type, keywords, predicate,
// reason, copy, row[, indexed].

// Section "Emitter Emission Type".
const CatalogueItem kEmissionType[] = {
    {"emission_type", kEmitter, kNoGraph, "emission type emitter type emitter shape", IsParticleEmitterSelected,
     kReasonNone, CopyEmissionType, DrawEmissionTypeRow},
    {"paired_emitter", kEmitter, kNoGraph, "emission type paired emitter other emitter", IsOtherEmitterEmission,
     kReasonOtherEmitter, CopyEmissionType, DrawPairedEmitterRow},
    {"paired_ribbon_emitter", kEmitter, kNoGraph, "emission type paired ribbon emitter spawn on ribbon",
     IsSpawnOnRibbonEmission, kReasonSpawnOnRibbon, CopyEmissionType, DrawPairedRibbonEmitterRow},
    {"area_size", kEmitter, FYR_GRAPH_GLOBAL_EMITTER_WIDTH, "emitter size area size", HasEmissionArea, kReasonNotPoint,
     nullptr, DrawAreaSizeRow},
    {"fill_area", kEmitter, kNoGraph, "fill area spawn on grid", IsAreaEllipseOrCylinder, kReasonFillArea, nullptr,
     DrawFillAreaRow},
    {"spawn_on_grid", kEmitter, kNoGraph, "grid emission spawn on grid", CanSpawnOnGrid, kReasonSpawnOnGrid, nullptr,
     DrawSpawnOnGridRow},
    {"spawn_on_ribbon", kEmitter, kNoGraph, "ribbon grid emission spawn on grid", IsSpawnOnRibbonEmission,
     kReasonSpawnOnGrid, nullptr, DrawSpawnOverlengthOfRibbonRow},
    {"grid_spawn_clockwise", kEmitter, kNoGraph, "grid spawn type", IsGridSpawnEnabled, kReasonGridSpawnOff, nullptr,
     DrawGridSpawnOptionsRow},
    {"grid_points", kEmitter, kNoGraph, "grid points rows columns", IsGridSpawnEnabled, kReasonGridSpawnOff, nullptr,
     DrawGridPointsRow},
    {"icosphere_sub_divisions", kEmitter, kNoGraph, "icosphere sub divisions", IsIcosphereEmitter, kReasonIcosphere,
     nullptr, DrawIcosphereSubDivisionsRow},
    {"grid_spawn_random", kEmitter, kNoGraph, "icosphere spawn randomly", IsIcosphereEmitter, kReasonIcosphere, nullptr,
     DrawIcosphereSpawnRandomRow},
    {"area_open_ends", kEmitter, kNoGraph, "open ended area", IsClosedArea, kReasonOpenEnds, nullptr,
     DrawAreaOpenEndsRow},
    {"emission_direction", kEmitter, kNoGraph, "emission direction", HasEmissionDirection, kReasonNotPoint, nullptr,
     DrawEmissionDirectionRow},
    {"edge_traversal", kEmitter, kNoGraph, "line traversal edge", IsLineOrPathEmitter, kReasonLineOrPath, nullptr,
     DrawEdgeTraversalRow},
    {"use_path_as_trajectory", kEmitter, kNoGraph, "trajectory path line", IsLineOrPathEmitter, kReasonLineOrPath,
     nullptr, DrawUsePathAsTrajectoryRow},
    {"path_scale_variation", kEmitter, kNoGraph, "path scale variation", UsesPathAsTrajectory, kReasonPathTrajectory,
     nullptr, DrawPathScaleVariationRow},
};

// A table of its own because its group asks for a particle emitter, while the emission type group
// also accepts a ribbon. The offset row is always available once that group passes. The separator
// after it has no keywords and appears only with an emission path, where it leaves a gap ahead of
// "Path Settings", the next section in the table at the end.
const CatalogueItem kEmitterOffset[] = {
    {"emitter_offset", kEmitter, kNoGraph, "emitter offset center emitter", AlwaysAvailable, kReasonNone,
     CopyEmitterHandle, DrawEmitterOffsetRow},
    {"path_separator", kLayout, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawSpacerMarker},
};

// Section "Path Settings": four framed panels (graphs, extrusion, rotation,
// position), each opened and closed by a pair of markers.
const CatalogueItem kPathSettings[] = {
    {"open_path_graphs", kLayout, kNoGraph, "", AlwaysAvailable, kReasonPath, nullptr, DrawPanelBeginMarker, false},
    {"path_reverse_direction", kPath, kNoGraph, "path reverse direction", HasEmissionPath, kReasonPath,
     CopyPathItemSettings, DrawPathReverseDirectionRow},
    {"path_offset", kPath, kNoGraph, "path offset", HasEmissionPath, kReasonPath, nullptr, DrawPathOffsetRow},
    {"close_path_graphs", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelEndMarker, false},
    {"open_path_extrusion", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelBeginMarker, false},
    {"path_extrusion_type", kPath, kNoGraph, "path extrusion type", HasEmissionPath, kReasonNone, nullptr,
     DrawPathExtrusionTypeRow},
    {"path_extrusion_amount", kPath, FYR_GRAPH_PROPERTY_EXTRUSION, "path extrusion amount", HasLinearExtrusion,
     kReasonLinearExtrusion, nullptr, DrawPathExtrusionAmountRow},
    {"path_arc_size", kPath, FYR_GRAPH_PROPERTY_ARC_SIZE, "path arc size", HasArcExtrusion, kReasonArcExtrusion,
     CopyEmitterGraph, DrawPathArcSizeRow},
    {"path_arc_offset", kPath, FYR_GRAPH_PROPERTY_ARC_OFFSET, "path arc offset", HasArcExtrusion, kReasonArcExtrusion,
     CopyEmitterGraph, DrawPathArcOffsetRow},
    {"close_path_Extrusion", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelEndMarker, false},
    {"open_path_rotation", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelBeginMarker, false},
    {"path_rotation_range_type", kPath, kNoGraph, "path rotation", HasEmissionPath, kReasonNone, nullptr,
     DrawPathRotationRangeTypeRow},
    {"path_rotation_range", kPath, kNoGraph, "path rotation", HasEmissionPath, kReasonPath, nullptr,
     DrawPathRotationRangeRow},
    {"path_rotation_pitch_yaw", kPath, kNoGraph, "path rotation", HasPathRotationRange, kReasonRotationRange, nullptr,
     DrawPathRotationPitchYawRow},
    {"path_maximum_active_paths", kPath, kNoGraph, "path maximum active paths", HasPathRotationRange,
     kReasonRotationRange, nullptr, DrawPathMaximumActivePathsRow},
    {"path_maximum_paths", kPath, kNoGraph, "path maximum cycles", HasPathRotationRange, kReasonRotationRange, nullptr,
     DrawPathMaximumPathsRow},
    {"path_rotation_cycle_length", kPath, kNoGraph, "path rotation cycle length", HasPathRotationCycle,
     kReasonRotationCycle, nullptr, DrawPathRotationCycleLengthRow},
    {"path_rotation_stagger", kPath, kNoGraph, "path rotation stagger", HasPathRotationRange, kReasonRotationCycle,
     nullptr, DrawPathRotationStaggerRow},
    {"close_path_rotation", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelEndMarker, false},
    {"open_path_position", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelBeginMarker, false},
    {"path_position_dictates_life", kPath, kNoGraph, "path position life sample", HasEmissionPath, kReasonNone, nullptr,
     DrawPathPositionDictatesLifeRow},
    {"close_path_position", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelEndMarker, false},
};

// Section "Particle Rotation and Alignment".
const CatalogueItem kParticleRotation[] = {
    {"billboarding", kEmitter, kNoGraph, "billboarding face camera sprite", AlwaysAvailable, kReasonNone,
     CopyBillboarding, DrawBillboardingRow},
    {"vector_alignment", kEmitter, kNoGraph, "particle alignment vector billboarding face camera", IsNotFreeAligned,
     kReasonVectorAlignment, nullptr, DrawVectorAlignmentRow},
    {"camera_aligned_shape_angle", kEmitter, kNoGraph, "particle rotation angle", IsCameraAligned, kReasonCameraAligned,
     nullptr, DrawCameraAlignedAngleRow},
    {"free_aligned_shape_angle", kEmitter, kNoGraph, "rotation angle", IsFreeOrVectorAligned, kReasonFreeAligned,
     nullptr, DrawFreeAlignedAngleRow},
};

// Section "Emitter Options".
const CatalogueItem kEmitterOptions[] = {
    {"layer", kEmitter, kNoGraph, "draw layer", AlwaysAvailable, kReasonNone, CopyEmitterLayer, DrawLayerRow},
    {"emitter_loop_length", kEmitter, kNoGraph, "emitter loop length repeat", AlwaysAvailable, kReasonNone, nullptr,
     DrawEmitterLoopLengthRow},
    {"relative_position", kEmitter, kNoGraph, "relative position emitter space", AlwaysAvailable, kReasonNone, nullptr,
     DrawRelativePositionRow},
};

// Section "Spawn Options".
const CatalogueItem kSpawnOptions[] = {
    {"delay_spawning", kEmitter, kNoGraph, "delay spawning delay emission", AlwaysAvailable, kReasonNone,
     CopyDelaySpawning, DrawDelaySpawningRow},
    {"use_spawn_ratio", kEmitter, kNoGraph, "spawn rate area size", HasSpawnArea, kReasonNotPoint, nullptr,
     DrawUseSpawnRatioRow},
    {"single", kEmitter, kNoGraph, "single spawn one off spawn once", AlwaysAvailable, kReasonNone, nullptr,
     DrawSingleRow},
    {"spawn_amount", kEmitter, kNoGraph, "single spawn amount", IsSingleShotEmitter, kReasonSingle, nullptr,
     DrawSpawnAmountRow},
    {"spawn_amount_variation", kEmitter, kNoGraph, "single spawn amount", IsSingleShotEmitter, kReasonSingle, nullptr,
     DrawSpawnAmountVariationRow},
    {"single_shot_limit", kEmitter, kNoGraph, "single spawn loop count loop amount", IsSingleShotEmitter, kReasonSingle,
     nullptr, DrawSingleShotLimitRow},
    {"wrap_single_sprite", kEmitter, kNoGraph, "single spawn wrap animation spritesheet", IsSingleShotEmitter,
     kReasonSingle, nullptr, DrawWrapSingleSpriteRow},
};

// Section "Particle Image".
const CatalogueItem kParticleImage[] = {
    {"image", kEmitter, kNoGraph, "particle image shape texture", AlwaysAvailable, kReasonNone, CopyParticleImage,
     DrawImageRow},
    {"image_handle", kEmitter, kNoGraph, "image handle image offset", AlwaysAvailable, kReasonNone, nullptr,
     DrawImageHandleRow},
    {"animation_options", kEmitter, kNoGraph, "animation options start frame play once reverse", AlwaysAvailable,
     kReasonNone, nullptr, DrawAnimationOptionsRow},
};

// Section "Emitter Attributes Overtime".
const CatalogueItem kEmitterAreaSizeOvertime[] = {
    {"property_emitter_width", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH,
     "emitter width area width emitter size area size", HasEmitterSize, kReasonEmitterSize, CopyEmitterGraph,
     DrawEmitterWidthRow},
    {"property_emitter_height", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
     "emitter height area height emitter size area size", HasEmitterSize, kReasonEmitterSize, CopyEmitterGraph,
     DrawEmitterHeightRow},
    {"property_emitter_depth", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_DEPTH,
     "emitter depth area depth emitter size area size", HasEmitterSize, kReasonEmitterSize, CopyEmitterGraph,
     DrawEmitterDepthRow},
    {"property_arc_size", kEmitter, FYR_GRAPH_PROPERTY_ARC_SIZE, "cylinder arc size ellipse arc size",
     IsEllipseOrCylinder, kReasonEllipseOrCylinder, CopyEmitterGraph, DrawArcSizeRow},
    {"property_arc_offset", kEmitter, FYR_GRAPH_PROPERTY_ARC_OFFSET, "cylinder arc offset ellipse arc offset",
     IsEllipseOrCylinder, kReasonEllipseOrCylinder, CopyEmitterGraph, DrawArcOffsetRow},
    // A line's length is the emitter's height graph.
    {"property_emitter_line_length", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, "emitter line length size area",
     IsLineEmitter, kReasonLine, CopyEmitterGraph, DrawLineLengthRow},
    {"property_splatter", kEmitter, FYR_GRAPH_PROPERTY_SPLATTER, "splatter scatter distribution area", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawSplatterRow},
};

// These rows hold the direction's graphs over time; the "emission_direction" choice in the
// emission type table is a separate item with a condition of its own. Nothing checks that the
// graph, id and row function of one line belong together: all graph types share one column type,
// so a line copied for a new row compiles even if it still names the pitch graph. Change all three
// at once.
const CatalogueItem kEmissionDirection[] = {
    {"property_emission_range", kEmitter, FYR_GRAPH_PROPERTY_EMISSION_RANGE, "emission range", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawEmissionRangeRow},
    {"property_emission_pitch", kEmitter, FYR_GRAPH_PROPERTY_EMISSION_PITCH, "emission pitch emission angle",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmissionPitchRow},
    {"property_emission_yaw", kEmitter, FYR_GRAPH_PROPERTY_EMISSION_YAW, "emission yaw emission angle", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawEmissionYawRow},
};

// Turns the emitter as a whole, through the transform graphs, and has nothing to do with the
// section "Particle Rotation and Alignment", whose rows name no graphs at all. Each angle has its
// own graph and can be copied alone through CopyEmitterGraph. The emission pitch and yaw in the
// table above are different graphs again, so the long ids and the words "transform roll" or
// "transform pitch" in the keywords help keep them apart.
const CatalogueItem kEmitterRotation[] = {
    {"emitter_transform_roll", kEmitter, FYR_GRAPH_TRANSFORM_ROLL, "emitter roll angle transform roll", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawEmitterTransformRollRow},
    {"emitter_transform_pitch", kEmitter, FYR_GRAPH_TRANSFORM_PITCH, "emitter pitch angle transform pitch",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTransformPitchRow},
    {"emitter_transform_yaw", kEmitter, FYR_GRAPH_TRANSFORM_YAW, "emitter yaw angle transform yaw", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawEmitterTransformYawRow},
};

// One transform graph for each axis, each with its own row and copy, so an axis can be changed
// without touching the other two. The rows set no condition and give no reason. That is enough
// because a reason is read only after a predicate has failed, and the section has already asked
// for a particle emitter before these items are reached.
const CatalogueItem kEmitterTranslation[] = {
    {"emitter_transform_translate_x", kEmitter, FYR_GRAPH_TRANSFORM_TRANSLATE_X, "emitter translate x transform",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTranslateXRow},
    {"emitter_transform_translate_y", kEmitter, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, "emitter translate y transform",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTranslateYRow},
    {"emitter_transform_translate_z", kEmitter, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, "emitter translate z transform",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTranslateZRow},
};

// Section "Particle Behaviour Overtime".
const CatalogueItem kSpawnRate[] = {
    {"base_amount", kEmitter, FYR_GRAPH_BASE_AMOUNT, "base spawn rate spawn amount emission rate", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawBaseAmountRow},
    {"variation_amount", kEmitter, FYR_GRAPH_VARIATION_AMOUNT, "spawn rate variation spawn amount emission rate",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawVariationAmountRow},
};

// Base and variation are always there, while the life factor needs an emission type paired with
// another emitter. Size, velocity and intensity each have a factor row with the same predicate and
// reason. For example, opening "factor_life" on an unpaired emitter passes the section and the
// group, fails at the item, and ends in a notification built from the kReasonOtherEmitter entry;
// no open request is stored. A new factor row should use the same pair.
const CatalogueItem kParticleLifetime[] = {
    {"base_lifetime", kEmitter, FYR_GRAPH_BASE_LIFE, "base lifetime age expire", AlwaysAvailable, kReasonNone,
     CopyEmitterGraph, DrawBaseLifetimeRow},
    {"variation_life", kEmitter, FYR_GRAPH_VARIATION_LIFE, "lifetime variation age expire", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawVariationLifeRow},
    {"factor_life", kEmitter, FYR_GRAPH_FACTOR_LIFE, "particle life factor", IsPairedEmission, kReasonOtherEmitter,
     CopyEmitterGraph, DrawLifeFactorRow},
};

// The first three rows cover width and height, as their keywords say, but the graph column has
// room for one type, so each names its width graph. Their copy functions are therefore special
// ones for size graphs. Replacing one with CopyEmitterGraph would leave only the named width graph
// to go by. Stretch and the size factor have a single graph each and use the general copy.
const CatalogueItem kParticleSize[] = {
    {"base_size", kEmitter, FYR_GRAPH_BASE_WIDTH, "base size base particle size particle width particle height",
     AlwaysAvailable, kReasonNone, CopyBaseSizeGraphs, DrawBaseSizeRow},
    {"variation_size", kEmitter, FYR_GRAPH_VARIATION_WIDTH, "particle size variation particle width particle height",
     AlwaysAvailable, kReasonNone, CopyVariationSizeGraphs, DrawVariationSizeRow},
    {"overtime_size", kEmitter, FYR_GRAPH_OVERTIME_WIDTH, "particle size overtime particle width particle height",
     AlwaysAvailable, kReasonNone, CopyOvertimeSizeGraphs, DrawOvertimeSizeRow},
    {"overtime_stretch", kEmitter, FYR_GRAPH_OVERTIME_STRETCH,
     "particle stretch overtime size particle width particle height", AlwaysAvailable, kReasonNone, CopyEmitterGraph,
     DrawOvertimeStretchRow},
    {"factor_size", kEmitter, FYR_GRAPH_FACTOR_SIZE, "particle size factor particle width particle height",
     IsPairedEmission, kReasonOtherEmitter, CopyEmitterGraph, DrawSizeFactorRow},
};

// Two rows share the overtime velocity graph under opposite conditions: "overtime_velocity"
// without a path trajectory, "overtime_path_position" with one. A graph type therefore does not
// identify a row; the id does. The height graph is shared in the same way by the emitter height
// and line length rows. The velocity factor depends on paired emission alone, so it can stay
// available when the path trajectory hides the base, variation, overtime and adjuster rows.
const CatalogueItem kParticleVelocity[] = {
    {"base_velocity", kEmitter, FYR_GRAPH_BASE_VELOCITY, "base particle velocity base speed movement",
     IsNotPathTrajectory, kReasonNotPathTrajectory, CopyEmitterGraph, DrawBaseVelocityRow},
    {"variation_velocity", kEmitter, FYR_GRAPH_VARIATION_VELOCITY,
     "particle velocity variation speed variation movement", IsNotPathTrajectory, kReasonNotPathTrajectory,
     CopyEmitterGraph, DrawVariationVelocityRow},
    {"overtime_velocity", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY,
     "particle velocity overtime speed overtime movement overtime ", IsNotPathTrajectory, kReasonNotPathTrajectory,
     CopyEmitterGraph, DrawOvertimeVelocityRow},
    // With a path as trajectory the velocity graph holds the position along the path.
    {"overtime_path_position", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY, "path position overtime velocity overtime speed",
     UsesPathAsTrajectory, kReasonPathTrajectory, CopyEmitterGraph, DrawOvertimePathPositionRow},
    {"overtime_velocity_adjuster", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY_ADJUSTER,
     "particle velocity global adjust speed multiplier", IsNotPathTrajectory, kReasonNotPathTrajectory,
     CopyEmitterGraph, DrawVelocityAdjusterRow},
    {"factor_velocity", kEmitter, FYR_GRAPH_FACTOR_VELOCITY, "particle velocity factor", IsPairedEmission,
     kReasonOtherEmitter, CopyEmitterGraph, DrawVelocityFactorRow},
};

// The plain pattern of base, variation and overtime graphs, with no factor row, so a paired
// emission adds nothing here. No row has a condition of its own; the group and the section both
// ask for a particle emitter. Each line carries the keyword "gravity", a word found in neither the
// ids nor the graph names, so it has to be repeated in any row added here.
const CatalogueItem kParticleWeight[] = {
    {"base_weight", kEmitter, FYR_GRAPH_BASE_WEIGHT, "base particle weight base weight gravity", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawBaseWeightRow},
    {"variation_weight", kEmitter, FYR_GRAPH_VARIATION_WEIGHT, "particle weight variation gravity", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawVariationWeightRow},
    {"overtime_weight", kEmitter, FYR_GRAPH_OVERTIME_WEIGHT, "particle weight overtime gravity", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawOvertimeWeightRow},
};

// All three rows use the roll spin graphs, so this group covers spin about one axis only. The ids
// say just "spin", and the graph column is where the axis shows. The starting angle is not set
// here: the angle rows are in "Particle Rotation and Alignment", and both places list "rotation"
// among their keywords.
const CatalogueItem kParticleSpin[] = {
    {"base_spin", kEmitter, FYR_GRAPH_BASE_ROLL_SPIN, "base particle spin base spin rotation turn", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawBaseSpinRow},
    {"variation_spin", kEmitter, FYR_GRAPH_VARIATION_ROLL_SPIN, "particle spin variation spin rotation turn",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawVariationSpinRow},
    {"overtime_spin", kEmitter, FYR_GRAPH_OVERTIME_ROLL_SPIN, "particle spin overtime spin rotation turn ",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawOvertimeSpinRow},
};

// The noise-offset and motion-randomness items carry the placeholder reason
// 0: no entry of the reason table states their noise-algorithm condition.
// The noise resolution graph serves both the noise offset and the motion
// randomness.
const CatalogueItem kParticleNoise[] = {
    {"noise_unavailable", kEmitter, kNoGraph, "noise unavailable", UsesPathAsTrajectory, kReasonNoiseUnavailable,
     CopyNoiseAlgorithm, DrawNoiseUnavailableRow},
    {"noise_algorithm", kEmitter, kNoGraph, "noise algorithm motion randomness", AlwaysAvailable, kReasonNone,
     CopyNoiseAlgorithm, DrawNoiseAlgorithmRow},
    {"base_noise_offset", kEmitter, FYR_GRAPH_BASE_NOISE_OFFSET, "base noise offset random movement", UsesNoiseOffset,
     kReasonNone, CopyEmitterGraph, DrawBaseNoiseOffsetRow},
    {"variation_noise_offset", kEmitter, FYR_GRAPH_VARIATION_NOISE_OFFSET, "noise offset variation random movement",
     UsesNoiseOffset, kReasonNone, CopyEmitterGraph, DrawVariationNoiseOffsetRow},
    {"variation_noise_resolution", kEmitter, FYR_GRAPH_VARIATION_NOISE_RESOLUTION, "noise resolution random movement",
     UsesNoiseOffset, kReasonNone, CopyEmitterGraph, DrawNoiseResolutionRow},
    {"overtime_velocity_turbulance", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE, "noise overtime random movement",
     UsesNoiseOffset, kReasonNone, CopyEmitterGraph, DrawVelocityTurbulanceRow},
    {"overtime_noise_resolution", kEmitter, FYR_GRAPH_OVERTIME_NOISE_RESOLUTION,
     "noise resolution overtime random movement", UsesNoiseOffset, kReasonNone, CopyEmitterGraph,
     DrawOvertimeNoiseResolutionRow},
    {"variation_motion_randomness", kEmitter, FYR_GRAPH_VARIATION_MOTION_RANDOMNESS,
     "motion randomness random movement", UsesMotionRandomness, kReasonNone, CopyEmitterGraph,
     DrawVariationMotionRandomnessRow},
    {"variation_motion_randomness_resolution", kEmitter, FYR_GRAPH_VARIATION_NOISE_RESOLUTION,
     "motion randomness resolution random movement", UsesMotionRandomness, kReasonNone, CopyEmitterGraph,
     DrawMotionRandomnessResolutionRow},
    {"overtime_motion_randomness", kEmitter, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS, "motion randomness random movement",
     UsesMotionRandomness, kReasonNone, CopyEmitterGraph, DrawOvertimeMotionRandomnessRow},
};

// The colour row edits the red, green and blue graphs; the item names red.
const CatalogueItem kColorAndBlending[] = {
    {"overtime_color", kEmitter, FYR_GRAPH_OVERTIME_RED, "particle color overtime color ramp ", AlwaysAvailable,
     kReasonNone, CopyColorOvertimeGraphs, DrawColorOvertimeRow},
    {"color_interpolation_mode", kEmitter, kNoGraph, "color interpolation mode oklab hsl linear", AlwaysAvailable,
     kReasonNone, nullptr, DrawColorInterpolationRow},
    {"emitter_hue", kEmitter, kNoGraph, "color hue", AlwaysAvailable, kReasonNone, nullptr, DrawEmitterHueRow},
    {"random_color", kEmitter, kNoGraph, "random color", AlwaysAvailable, kReasonNone, nullptr, DrawRandomColorRow},
    {"exclude_from_global_hue", kEmitter, kNoGraph, "exclude global hue color", AlwaysAvailable, kReasonNone, nullptr,
     DrawExcludeFromGlobalHueRow},
    {"overtime_blendfactor", kEmitter, FYR_GRAPH_OVERTIME_BLENDFACTOR,
     "blend factor overtime alpha blend additive blend color", AlwaysAvailable, kReasonNone, CopyEmitterGraph,
     DrawBlendFactorRow},
    {"overtime_heat_response", kEmitter, FYR_GRAPH_OVERTIME_HEAT_RESPONSE, "color heat response overtime",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawHeatResponseRow},
    {"overtime_gradient_mapper", kEmitter, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER, "texture influence overtime",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawGradientMapperRow},
    {"overtime_intensity", kEmitter, FYR_GRAPH_OVERTIME_INTENSITY,
     "intensity overtime alpha overtime additive blend color", AlwaysAvailable, kReasonNone, CopyEmitterGraph,
     DrawOvertimeIntensityRow},
    {"factor_intensity", kEmitter, FYR_GRAPH_FACTOR_INTENSITY, "particle intensity factor", IsPairedEmission,
     kReasonOtherEmitter, CopyEmitterGraph, DrawIntensityFactorRow},
    {"overtime_alpha_sharpness", kEmitter, FYR_GRAPH_OVERTIME_ALPHA_SHARPNESS, "alpha sharpness overtime",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawAlphaSharpnessRow},
    {"overtime_curved_alpha", kEmitter, FYR_GRAPH_OVERTIME_CURVED_ALPHA, "curved alpha overtime", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawCurvedAlphaRow},
};

// Columns of every group table: name, predicate, reason, tree node, items.
// The groups of "Emitter Emission Type" and "Path Settings" are no tree
// nodes: their rows follow the section header directly.
const CatalogueGroup kEmissionTypeGroups[] = {
    {"Emission Type##treenode", IsEmitterOrRibbonSelected, kReasonNoEmitter, false, kEmissionType},
    {"Emitter Offset##treenode", IsParticleEmitterSelected, kReasonNoEmitter, false, kEmitterOffset},
};
// The group is always available because the section already demands a path emitter. Opening
// "path_offset" on an emitter without a path therefore stops at the section, with the text of
// kReasonNoPathEmitter; the item's own kReasonPath is not reached. All four panels share this one
// group, since their frames come from marker items and not from groups. Splitting the table would
// risk parting an opening marker from its closing one.
const CatalogueGroup kPathSettingsGroups[] = {
    {"Path Settings##treenode", AlwaysAvailable, kReasonNone, false, kPathSettings},
};
// The first group shown as a tree node that can be folded. In ImGui the text from "##" on is not
// displayed but still counts towards the widget's identity, so the user reads "Particle Rotation"
// while the node keeps an identity distinct from a widget labelled with the same plain words.
// Changing the hidden part changes that identity as well, and with it the open or closed state
// ImGui remembers for the node.
const CatalogueGroup kRotationGroups[] = {
    {"Particle Rotation##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleRotation},
};
// The group repeats the predicate and reason of its section. OpenProperty tests the section first,
// then the group, then the item, so a missing emitter is reported by the section and this check
// does not come into play there. An item is found by its position within the group, the group by
// its position within the section, so the order of lines in these tables is part of how a row is
// reached.
const CatalogueGroup kEmitterOptionsGroups[] = {
    {"Emitter Options##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kEmitterOptions},
};
// Of the seven rows, the last four need a single-shot emitter and share kReasonSingle, so one
// explanation serves the amount, its variation, the loop amount and the sprite wrapping. The
// "single" row that governs them has no condition and must keep none, or there would be no way to
// switch them on from here. DrawSingleRow also clears the wrap flag when single is turned off,
// since the wrap row is then no longer available to do it.
const CatalogueGroup kSpawnOptionsGroups[] = {
    {"Spawn Options##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kSpawnOptions},
};
// The three image rows name no graph and set no condition, so the group's predicate is the only
// gate below the section. Only the "image" row has a copy function, CopyParticleImage; the handle
// and the animation options leave that column null. A copy for either of them would need a
// function written for it, because CopyEmitterGraph is meant for rows that name a graph.
const CatalogueGroup kParticleImageGroups[] = {
    {"Particle Image##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleImage},
};
// The groups of section 8, counting from 2 for "Emitter Emission Type". They are always available
// because the section has already asked for a particle emitter, and narrower limits, such as a
// line or a cylinder, sit on the items. Every row in the four groups names a graph, yet the
// section has no after-draw callback: its edits wait for section 9 to record them. It must
// therefore stay ahead of section 9 in the table below.
const CatalogueGroup kEmitterAttributesGroups[] = {
    {"Emitter Area Size Overtime##treenode", AlwaysAvailable, kReasonNone, true, kEmitterAreaSizeOvertime},
    {"Emission Direction##treenode", AlwaysAvailable, kReasonNone, true, kEmissionDirection},
    {"Emitter Rotation##treenode", AlwaysAvailable, kReasonNone, true, kEmitterRotation},
    {"Emitter Translation##treenode", AlwaysAvailable, kReasonNone, true, kEmitterTranslation},
};
// The groups of section 9, whose after-draw callback records the pending graph edits of this
// section and of section 8. Moving this section in front of section 8 would run the callback
// before that section's rows had queued anything in the same drawing. "Particle Lifetime" and
// "Color and Blending" are always available while the other six ask for a particle emitter; the
// section's own predicate makes the outcome the same for all eight.
const CatalogueGroup kParticleBehaviourGroups[] = {
    {"Spawn Rate##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kSpawnRate},
    {"Particle Lifetime##treenode", AlwaysAvailable, kReasonNone, true, kParticleLifetime},
    {"Particle Size##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleSize},
    {"Particle Velocity##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleVelocity},
    {"Particle Weight##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleWeight},
    {"Particle Spin##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleSpin},
    {"Particle Noise##treenode", IsParticleEmitterSelected, kReasonNoEmitter, true, kParticleNoise},
    {"Color and Blending##treenode", AlwaysAvailable, kReasonNone, true, kColorAndBlending},
};

// Columns: name, icon, predicate, reason, owner, after-draw, groups. The
// graph edits queued by section 8's rows are recorded by section 9's
// after-draw callback in the same drawing of the window.
const CatalogueSection kEmitterSections[] = {
    {"Emitter Emission Type", 0xF409, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter, nullptr,
     kEmissionTypeGroups},
    {"Path Settings", 0xF45E, IsPathEmitter, kReasonNoPathEmitter, kEmitter, RecordPathPendingChanges,
     kPathSettingsGroups},
    {"Particle Rotation and Alignment", 0xF091, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter, nullptr,
     kRotationGroups},
    {"Emitter Options", 0xF5D6, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter, nullptr, kEmitterOptionsGroups},
    {"Spawn Options", 0xF60B, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter, nullptr, kSpawnOptionsGroups},
    {"Particle Image", 0xF039, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter, nullptr, kParticleImageGroups},
    {"Emitter Attributes Overtime", 0xF036, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter, nullptr,
     kEmitterAttributesGroups},
    {"Particle Behaviour Overtime", 0xF036, IsParticleEmitterSelected, kReasonNoEmitter, kEmitter,
     RecordEmitterPendingChanges, kParticleBehaviourGroups},
};

}  // namespace

// Hands over the whole table in one call, with no count beside it, so a new section needs only a
// new line in the table. The section numbers 2 to 9 hold only if two sections are registered
// before this call; they follow from the order of registration and are not written in the table.
// Calling it earlier or later shifts the numbers of all eight sections but keeps their order, on
// which the recording of section 8's edits depends.
void AddEmitterProperties(Editor *editor) { RegisterCatalogueSections(editor, kEmitterSections); }

}  // namespace fyr_editor
