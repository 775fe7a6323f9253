// The particle emitter's sections of the property registry (sections 2 to
// 9): emission type, path settings, rotation and alignment, emitter and
// spawn options, image, the emitter's attributes over time and the
// particles' behaviour over time.
#include "editor/properties/property_availability.h"
#include "editor/properties/property_catalogue.h"
#include "editor/properties/property_rows.h"

namespace fyr_editor {
namespace {

constexpr PropertyOwnerKind kLayout = kPropertyOwnerLayout;
constexpr PropertyOwnerKind kEmitter = kPropertyOwnerEmitter;
constexpr PropertyOwnerKind kPath = kPropertyOwnerPath;
constexpr i32 kNoGraph = kPropertyNoGraph;

// Columns of every item table: id, owner, graph type, keywords, predicate,
// reason, copy, row[, indexed].

// Section "Emitter Emission Type".
const CatalogueItem kEmissionType[] = {
    {"emission_type", kEmitter, kNoGraph, "emission type emitter type emitter shape", IsParticleEmitterSelected, 0,
     CopyEmissionType, DrawEmissionTypeRow},
    {"paired_emitter", kEmitter, kNoGraph, "emission type paired emitter other emitter", IsOtherEmitterEmission, 27,
     CopyEmissionType, DrawPairedEmitterRow},
    {"paired_ribbon_emitter", kEmitter, kNoGraph, "emission type paired ribbon emitter spawn on ribbon",
     IsSpawnOnRibbonEmission, 28, CopyEmissionType, DrawPairedRibbonEmitterRow},
    {"area_size", kEmitter, FYR_GRAPH_GLOBAL_EMITTER_WIDTH, "emitter size area size", HasEmissionArea, 15, nullptr,
     DrawAreaSizeRow},
    {"fill_area", kEmitter, kNoGraph, "fill area spawn on grid", IsAreaEllipseOrCylinder, 8, nullptr, DrawFillAreaRow},
    {"spawn_on_grid", kEmitter, kNoGraph, "grid emission spawn on grid", CanSpawnOnGrid, 9, nullptr,
     DrawSpawnOnGridRow},
    {"spawn_on_ribbon", kEmitter, kNoGraph, "ribbon grid emission spawn on grid", IsSpawnOnRibbonEmission, 9, nullptr,
     DrawSpawnOverlengthOfRibbonRow},
    {"grid_spawn_clockwise", kEmitter, kNoGraph, "grid spawn type", IsGridSpawnEnabled, 10, nullptr,
     DrawGridSpawnOptionsRow},
    {"grid_points", kEmitter, kNoGraph, "grid points rows columns", IsGridSpawnEnabled, 10, nullptr,
     DrawGridPointsRow},
    {"icosphere_sub_divisions", kEmitter, kNoGraph, "icosphere sub divisions", IsIcosphereEmitter, 11, nullptr,
     DrawIcosphereSubDivisionsRow},
    {"grid_spawn_random", kEmitter, kNoGraph, "icosphere spawn randomly", IsIcosphereEmitter, 11, nullptr,
     DrawIcosphereSpawnRandomRow},
    {"area_open_ends", kEmitter, kNoGraph, "open ended area", IsClosedArea, 7, nullptr, DrawAreaOpenEndsRow},
    {"emission_direction", kEmitter, kNoGraph, "emission direction", HasEmissionDirection, 15, nullptr,
     DrawEmissionDirectionRow},
    {"edge_traversal", kEmitter, kNoGraph, "line traversal edge", IsLineOrPathEmitter, 14, nullptr,
     DrawEdgeTraversalRow},
    {"use_path_as_trajectory", kEmitter, kNoGraph, "trajectory path line", IsLineOrPathEmitter, 14, nullptr,
     DrawUsePathAsTrajectoryRow},
    {"path_scale_variation", kEmitter, kNoGraph, "path scale variation", UsesPathAsTrajectory, 32, nullptr,
     DrawPathScaleVariationRow},
};

const CatalogueItem kEmitterOffset[] = {
    {"emitter_offset", kEmitter, kNoGraph, "emitter offset center emitter", AlwaysAvailable, 0, CopyEmitterHandle,
     DrawEmitterOffsetRow},
    {"path_separator", kLayout, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawSpacerMarker},
};

// Section "Path Settings": four framed panels (graphs, extrusion, rotation,
// position), each opened and closed by a pair of markers.
const CatalogueItem kPathSettings[] = {
    {"open_path_graphs", kLayout, kNoGraph, "", AlwaysAvailable, 22, nullptr, DrawPanelBeginMarker, false},
    {"path_reverse_direction", kPath, kNoGraph, "path reverse direction", HasEmissionPath, 22, CopyPathItemSettings,
     DrawPathReverseDirectionRow},
    {"path_offset", kPath, kNoGraph, "path offset", HasEmissionPath, 22, nullptr, DrawPathOffsetRow},
    {"close_path_graphs", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelEndMarker, false},
    {"open_path_extrusion", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelBeginMarker, false},
    {"path_extrusion_type", kPath, kNoGraph, "path extrusion type", HasEmissionPath, 0, nullptr,
     DrawPathExtrusionTypeRow},
    {"path_extrusion_amount", kPath, FYR_GRAPH_PROPERTY_EXTRUSION, "path extrusion amount", HasLinearExtrusion, 24,
     nullptr, DrawPathExtrusionAmountRow},
    {"path_arc_size", kPath, FYR_GRAPH_PROPERTY_ARC_SIZE, "path arc size", HasArcExtrusion, 23, CopyEmitterGraph,
     DrawPathArcSizeRow},
    {"path_arc_offset", kPath, FYR_GRAPH_PROPERTY_ARC_OFFSET, "path arc offset", HasArcExtrusion, 23,
     CopyEmitterGraph, DrawPathArcOffsetRow},
    {"close_path_Extrusion", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelEndMarker, false},
    {"open_path_rotation", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelBeginMarker, false},
    {"path_rotation_range_type", kPath, kNoGraph, "path rotation", HasEmissionPath, 0, nullptr,
     DrawPathRotationRangeTypeRow},
    {"path_rotation_range", kPath, kNoGraph, "path rotation", HasEmissionPath, 22, nullptr,
     DrawPathRotationRangeRow},
    {"path_rotation_pitch_yaw", kPath, kNoGraph, "path rotation", HasPathRotationRange, 25, nullptr,
     DrawPathRotationPitchYawRow},
    {"path_maximum_active_paths", kPath, kNoGraph, "path maximum active paths", HasPathRotationRange, 25, nullptr,
     DrawPathMaximumActivePathsRow},
    {"path_maximum_paths", kPath, kNoGraph, "path maximum cycles", HasPathRotationRange, 25, nullptr,
     DrawPathMaximumPathsRow},
    {"path_rotation_cycle_length", kPath, kNoGraph, "path rotation cycle length", HasPathRotationCycle, 26, nullptr,
     DrawPathRotationCycleLengthRow},
    {"path_rotation_stagger", kPath, kNoGraph, "path rotation stagger", HasPathRotationRange, 26, nullptr,
     DrawPathRotationStaggerRow},
    {"close_path_rotation", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelEndMarker, false},
    {"open_path_position", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelBeginMarker, false},
    {"path_position_dictates_life", kPath, kNoGraph, "path position life sample", HasEmissionPath, 0, nullptr,
     DrawPathPositionDictatesLifeRow},
    {"close_path_position", kPath, kNoGraph, "", HasEmissionPath, 22, nullptr, DrawPanelEndMarker, false},
};

// Section "Particle Rotation and Alignment".
const CatalogueItem kParticleRotation[] = {
    {"billboarding", kEmitter, kNoGraph, "billboarding face camera sprite", AlwaysAvailable, 0, CopyBillboarding,
     DrawBillboardingRow},
    {"vector_alignment", kEmitter, kNoGraph, "particle alignment vector billboarding face camera", IsNotFreeAligned,
     20, nullptr, DrawVectorAlignmentRow},
    {"camera_aligned_shape_angle", kEmitter, kNoGraph, "particle rotation angle", IsCameraAligned, 18, nullptr,
     DrawCameraAlignedAngleRow},
    {"free_aligned_shape_angle", kEmitter, kNoGraph, "rotation angle", IsFreeOrVectorAligned, 19, nullptr,
     DrawFreeAlignedAngleRow},
};

// Section "Emitter Options".
const CatalogueItem kEmitterOptions[] = {
    {"layer", kEmitter, kNoGraph, "draw layer", AlwaysAvailable, 0, CopyEmitterLayer, DrawLayerRow},
    {"emitter_loop_length", kEmitter, kNoGraph, "emitter loop length repeat", AlwaysAvailable, 0, nullptr,
     DrawEmitterLoopLengthRow},
    {"relative_position", kEmitter, kNoGraph, "relative position emitter space", AlwaysAvailable, 0, nullptr,
     DrawRelativePositionRow},
};

// Section "Spawn Options".
const CatalogueItem kSpawnOptions[] = {
    {"delay_spawning", kEmitter, kNoGraph, "delay spawning delay emission", AlwaysAvailable, 0, CopyDelaySpawning,
     DrawDelaySpawningRow},
    {"use_spawn_ratio", kEmitter, kNoGraph, "spawn rate area size", HasSpawnArea, 15, nullptr, DrawUseSpawnRatioRow},
    {"single", kEmitter, kNoGraph, "single spawn one off spawn once", AlwaysAvailable, 0, nullptr, DrawSingleRow},
    {"spawn_amount", kEmitter, kNoGraph, "single spawn amount", IsSingleShotEmitter, 21, nullptr, DrawSpawnAmountRow},
    {"spawn_amount_variation", kEmitter, kNoGraph, "single spawn amount", IsSingleShotEmitter, 21, nullptr,
     DrawSpawnAmountVariationRow},
    {"single_shot_limit", kEmitter, kNoGraph, "single spawn loop count loop amount", IsSingleShotEmitter, 21, nullptr,
     DrawSingleShotLimitRow},
    {"wrap_single_sprite", kEmitter, kNoGraph, "single spawn wrap animation spritesheet", IsSingleShotEmitter, 21,
     nullptr, DrawWrapSingleSpriteRow},
};

// Section "Particle Image".
const CatalogueItem kParticleImage[] = {
    {"image", kEmitter, kNoGraph, "particle image shape texture", AlwaysAvailable, 0, CopyParticleImage,
     DrawImageRow},
    {"image_handle", kEmitter, kNoGraph, "image handle image offset", AlwaysAvailable, 0, nullptr,
     DrawImageHandleRow},
    {"animation_options", kEmitter, kNoGraph, "animation options start frame play once reverse", AlwaysAvailable, 0,
     nullptr, DrawAnimationOptionsRow},
};

// Section "Emitter Attributes Overtime".
const CatalogueItem kEmitterAreaSizeOvertime[] = {
    {"property_emitter_width", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_WIDTH,
     "emitter width area width emitter size area size", HasEmitterSize, 6, CopyEmitterGraph, DrawEmitterWidthRow},
    {"property_emitter_height", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
     "emitter height area height emitter size area size", HasEmitterSize, 6, CopyEmitterGraph, DrawEmitterHeightRow},
    {"property_emitter_depth", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_DEPTH,
     "emitter depth area depth emitter size area size", HasEmitterSize, 6, CopyEmitterGraph, DrawEmitterDepthRow},
    {"property_arc_size", kEmitter, FYR_GRAPH_PROPERTY_ARC_SIZE, "cylinder arc size ellipse arc size",
     IsEllipseOrCylinder, 12, CopyEmitterGraph, DrawArcSizeRow},
    {"property_arc_offset", kEmitter, FYR_GRAPH_PROPERTY_ARC_OFFSET, "cylinder arc offset ellipse arc offset",
     IsEllipseOrCylinder, 12, CopyEmitterGraph, DrawArcOffsetRow},
    // A line's length is the emitter's height graph.
    {"property_emitter_line_length", kEmitter, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT, "emitter line length size area",
     IsLineEmitter, 13, CopyEmitterGraph, DrawLineLengthRow},
    {"property_splatter", kEmitter, FYR_GRAPH_PROPERTY_SPLATTER, "splatter scatter distribution area",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawSplatterRow},
};

const CatalogueItem kEmissionDirection[] = {
    {"property_emission_range", kEmitter, FYR_GRAPH_PROPERTY_EMISSION_RANGE, "emission range", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawEmissionRangeRow},
    {"property_emission_pitch", kEmitter, FYR_GRAPH_PROPERTY_EMISSION_PITCH, "emission pitch emission angle",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmissionPitchRow},
    {"property_emission_yaw", kEmitter, FYR_GRAPH_PROPERTY_EMISSION_YAW, "emission yaw emission angle",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmissionYawRow},
};

const CatalogueItem kEmitterRotation[] = {
    {"emitter_transform_roll", kEmitter, FYR_GRAPH_TRANSFORM_ROLL, "emitter roll angle transform roll",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmitterTransformRollRow},
    {"emitter_transform_pitch", kEmitter, FYR_GRAPH_TRANSFORM_PITCH, "emitter pitch angle transform pitch",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmitterTransformPitchRow},
    {"emitter_transform_yaw", kEmitter, FYR_GRAPH_TRANSFORM_YAW, "emitter yaw angle transform yaw", AlwaysAvailable,
     0, CopyEmitterGraph, DrawEmitterTransformYawRow},
};

const CatalogueItem kEmitterTranslation[] = {
    {"emitter_transform_translate_x", kEmitter, FYR_GRAPH_TRANSFORM_TRANSLATE_X, "emitter translate x transform",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmitterTranslateXRow},
    {"emitter_transform_translate_y", kEmitter, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, "emitter translate y transform",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmitterTranslateYRow},
    {"emitter_transform_translate_z", kEmitter, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, "emitter translate z transform",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawEmitterTranslateZRow},
};

// Section "Particle Behaviour Overtime".
const CatalogueItem kSpawnRate[] = {
    {"base_amount", kEmitter, FYR_GRAPH_BASE_AMOUNT, "base spawn rate spawn amount emission rate", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawBaseAmountRow},
    {"variation_amount", kEmitter, FYR_GRAPH_VARIATION_AMOUNT, "spawn rate variation spawn amount emission rate",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawVariationAmountRow},
};

const CatalogueItem kParticleLifetime[] = {
    {"base_lifetime", kEmitter, FYR_GRAPH_BASE_LIFE, "base lifetime age expire", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawBaseLifetimeRow},
    {"variation_life", kEmitter, FYR_GRAPH_VARIATION_LIFE, "lifetime variation age expire", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawVariationLifeRow},
    {"factor_life", kEmitter, FYR_GRAPH_FACTOR_LIFE, "particle life factor", IsPairedEmission, 27, CopyEmitterGraph,
     DrawLifeFactorRow},
};

const CatalogueItem kParticleSize[] = {
    {"base_size", kEmitter, FYR_GRAPH_BASE_WIDTH, "base size base particle size particle width particle height",
     AlwaysAvailable, 0, CopyBaseSizeGraphs, DrawBaseSizeRow},
    {"variation_size", kEmitter, FYR_GRAPH_VARIATION_WIDTH,
     "particle size variation particle width particle height", AlwaysAvailable, 0, CopyVariationSizeGraphs,
     DrawVariationSizeRow},
    {"overtime_size", kEmitter, FYR_GRAPH_OVERTIME_WIDTH, "particle size overtime particle width particle height",
     AlwaysAvailable, 0, CopyOvertimeSizeGraphs, DrawOvertimeSizeRow},
    {"overtime_stretch", kEmitter, FYR_GRAPH_OVERTIME_STRETCH,
     "particle stretch overtime size particle width particle height", AlwaysAvailable, 0, CopyEmitterGraph,
     DrawOvertimeStretchRow},
    {"factor_size", kEmitter, FYR_GRAPH_FACTOR_SIZE, "particle size factor particle width particle height",
     IsPairedEmission, 27, CopyEmitterGraph, DrawSizeFactorRow},
};

const CatalogueItem kParticleVelocity[] = {
    {"base_velocity", kEmitter, FYR_GRAPH_BASE_VELOCITY, "base particle velocity base speed movement",
     IsNotPathTrajectory, 33, CopyEmitterGraph, DrawBaseVelocityRow},
    {"variation_velocity", kEmitter, FYR_GRAPH_VARIATION_VELOCITY,
     "particle velocity variation speed variation movement", IsNotPathTrajectory, 33, CopyEmitterGraph,
     DrawVariationVelocityRow},
    {"overtime_velocity", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY,
     "particle velocity overtime speed overtime movement overtime ", IsNotPathTrajectory, 33, CopyEmitterGraph,
     DrawOvertimeVelocityRow},
    // With a path as trajectory the velocity graph holds the position along the path.
    {"overtime_path_position", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY, "path position overtime velocity overtime speed",
     UsesPathAsTrajectory, 32, CopyEmitterGraph, DrawOvertimePathPositionRow},
    {"overtime_velocity_adjuster", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY_ADJUSTER,
     "particle velocity global adjust speed multiplier", IsNotPathTrajectory, 33, CopyEmitterGraph,
     DrawVelocityAdjusterRow},
    {"factor_velocity", kEmitter, FYR_GRAPH_FACTOR_VELOCITY, "particle velocity factor", IsPairedEmission, 27,
     CopyEmitterGraph, DrawVelocityFactorRow},
};

const CatalogueItem kParticleWeight[] = {
    {"base_weight", kEmitter, FYR_GRAPH_BASE_WEIGHT, "base particle weight base weight gravity", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawBaseWeightRow},
    {"variation_weight", kEmitter, FYR_GRAPH_VARIATION_WEIGHT, "particle weight variation gravity", AlwaysAvailable,
     0, CopyEmitterGraph, DrawVariationWeightRow},
    {"overtime_weight", kEmitter, FYR_GRAPH_OVERTIME_WEIGHT, "particle weight overtime gravity", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawOvertimeWeightRow},
};

const CatalogueItem kParticleSpin[] = {
    {"base_spin", kEmitter, FYR_GRAPH_BASE_ROLL_SPIN, "base particle spin base spin rotation turn", AlwaysAvailable,
     0, CopyEmitterGraph, DrawBaseSpinRow},
    {"variation_spin", kEmitter, FYR_GRAPH_VARIATION_ROLL_SPIN, "particle spin variation spin rotation turn",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawVariationSpinRow},
    {"overtime_spin", kEmitter, FYR_GRAPH_OVERTIME_ROLL_SPIN, "particle spin overtime spin rotation turn ",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawOvertimeSpinRow},
};

// The noise-offset and motion-randomness items carry the placeholder reason
// 0: no entry of the reason table states their noise-algorithm condition.
// The noise resolution graph serves both the noise offset and the motion
// randomness.
const CatalogueItem kParticleNoise[] = {
    {"noise_unavailable", kEmitter, kNoGraph, "noise unavailable", UsesPathAsTrajectory, 34, CopyNoiseAlgorithm,
     DrawNoiseUnavailableRow},
    {"noise_algorithm", kEmitter, kNoGraph, "noise algorithm motion randomness", AlwaysAvailable, 0,
     CopyNoiseAlgorithm, DrawNoiseAlgorithmRow},
    {"base_noise_offset", kEmitter, FYR_GRAPH_BASE_NOISE_OFFSET, "base noise offset random movement", UsesNoiseOffset,
     0, CopyEmitterGraph, DrawBaseNoiseOffsetRow},
    {"variation_noise_offset", kEmitter, FYR_GRAPH_VARIATION_NOISE_OFFSET, "noise offset variation random movement",
     UsesNoiseOffset, 0, CopyEmitterGraph, DrawVariationNoiseOffsetRow},
    {"variation_noise_resolution", kEmitter, FYR_GRAPH_VARIATION_NOISE_RESOLUTION, "noise resolution random movement",
     UsesNoiseOffset, 0, CopyEmitterGraph, DrawNoiseResolutionRow},
    {"overtime_velocity_turbulance", kEmitter, FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE,
     "noise overtime random movement", UsesNoiseOffset, 0, CopyEmitterGraph, DrawVelocityTurbulanceRow},
    {"overtime_noise_resolution", kEmitter, FYR_GRAPH_OVERTIME_NOISE_RESOLUTION,
     "noise resolution overtime random movement", UsesNoiseOffset, 0, CopyEmitterGraph,
     DrawOvertimeNoiseResolutionRow},
    {"variation_motion_randomness", kEmitter, FYR_GRAPH_VARIATION_MOTION_RANDOMNESS,
     "motion randomness random movement", UsesMotionRandomness, 0, CopyEmitterGraph,
     DrawVariationMotionRandomnessRow},
    {"variation_motion_randomness_resolution", kEmitter, FYR_GRAPH_VARIATION_NOISE_RESOLUTION,
     "motion randomness resolution random movement", UsesMotionRandomness, 0, CopyEmitterGraph,
     DrawMotionRandomnessResolutionRow},
    {"overtime_motion_randomness", kEmitter, FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS,
     "motion randomness random movement", UsesMotionRandomness, 0, CopyEmitterGraph,
     DrawOvertimeMotionRandomnessRow},
};

// The colour row edits the red, green and blue graphs; the item names red.
const CatalogueItem kColorAndBlending[] = {
    {"overtime_color", kEmitter, FYR_GRAPH_OVERTIME_RED, "particle color overtime color ramp ", AlwaysAvailable, 0,
     CopyColorOvertimeGraphs, DrawColorOvertimeRow},
    {"color_interpolation_mode", kEmitter, kNoGraph, "color interpolation mode oklab hsl linear", AlwaysAvailable, 0,
     nullptr, DrawColorInterpolationRow},
    {"emitter_hue", kEmitter, kNoGraph, "color hue", AlwaysAvailable, 0, nullptr, DrawEmitterHueRow},
    {"random_color", kEmitter, kNoGraph, "random color", AlwaysAvailable, 0, nullptr, DrawRandomColorRow},
    {"exclude_from_global_hue", kEmitter, kNoGraph, "exclude global hue color", AlwaysAvailable, 0, nullptr,
     DrawExcludeFromGlobalHueRow},
    {"overtime_blendfactor", kEmitter, FYR_GRAPH_OVERTIME_BLENDFACTOR,
     "blend factor overtime alpha blend additive blend color", AlwaysAvailable, 0, CopyEmitterGraph,
     DrawBlendFactorRow},
    {"overtime_heat_response", kEmitter, FYR_GRAPH_OVERTIME_HEAT_RESPONSE, "color heat response overtime",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawHeatResponseRow},
    {"overtime_gradient_mapper", kEmitter, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER, "texture influence overtime",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawGradientMapperRow},
    {"overtime_intensity", kEmitter, FYR_GRAPH_OVERTIME_INTENSITY,
     "intensity overtime alpha overtime additive blend color", AlwaysAvailable, 0, CopyEmitterGraph,
     DrawOvertimeIntensityRow},
    {"factor_intensity", kEmitter, FYR_GRAPH_FACTOR_INTENSITY, "particle intensity factor", IsPairedEmission, 27,
     CopyEmitterGraph, DrawIntensityFactorRow},
    {"overtime_alpha_sharpness", kEmitter, FYR_GRAPH_OVERTIME_ALPHA_SHARPNESS, "alpha sharpness overtime",
     AlwaysAvailable, 0, CopyEmitterGraph, DrawAlphaSharpnessRow},
    {"overtime_curved_alpha", kEmitter, FYR_GRAPH_OVERTIME_CURVED_ALPHA, "curved alpha overtime", AlwaysAvailable, 0,
     CopyEmitterGraph, DrawCurvedAlphaRow},
};

// Columns of every group table: name, predicate, reason, tree node, items.
// The groups of "Emitter Emission Type" and "Path Settings" are no tree
// nodes: their rows follow the section header directly.
const CatalogueGroup kEmissionTypeGroups[] = {
    {"Emission Type##treenode", IsEmitterOrRibbonSelected, 2, false, kEmissionType},
    {"Emitter Offset##treenode", IsParticleEmitterSelected, 2, false, kEmitterOffset},
};
const CatalogueGroup kPathSettingsGroups[] = {
    {"Path Settings##treenode", AlwaysAvailable, 0, false, kPathSettings},
};
const CatalogueGroup kRotationGroups[] = {
    {"Particle Rotation##treenode", IsParticleEmitterSelected, 2, true, kParticleRotation},
};
const CatalogueGroup kEmitterOptionsGroups[] = {
    {"Emitter Options##treenode", IsParticleEmitterSelected, 2, true, kEmitterOptions},
};
const CatalogueGroup kSpawnOptionsGroups[] = {
    {"Spawn Options##treenode", IsParticleEmitterSelected, 2, true, kSpawnOptions},
};
const CatalogueGroup kParticleImageGroups[] = {
    {"Particle Image##treenode", IsParticleEmitterSelected, 2, true, kParticleImage},
};
const CatalogueGroup kEmitterAttributesGroups[] = {
    {"Emitter Area Size Overtime##treenode", AlwaysAvailable, 0, true, kEmitterAreaSizeOvertime},
    {"Emission Direction##treenode", AlwaysAvailable, 0, true, kEmissionDirection},
    {"Emitter Rotation##treenode", AlwaysAvailable, 0, true, kEmitterRotation},
    {"Emitter Translation##treenode", AlwaysAvailable, 0, true, kEmitterTranslation},
};
const CatalogueGroup kParticleBehaviourGroups[] = {
    {"Spawn Rate##treenode", IsParticleEmitterSelected, 2, true, kSpawnRate},
    {"Particle Lifetime##treenode", AlwaysAvailable, 0, true, kParticleLifetime},
    {"Particle Size##treenode", IsParticleEmitterSelected, 2, true, kParticleSize},
    {"Particle Velocity##treenode", IsParticleEmitterSelected, 2, true, kParticleVelocity},
    {"Particle Weight##treenode", IsParticleEmitterSelected, 2, true, kParticleWeight},
    {"Particle Spin##treenode", IsParticleEmitterSelected, 2, true, kParticleSpin},
    {"Particle Noise##treenode", IsParticleEmitterSelected, 2, true, kParticleNoise},
    {"Color and Blending##treenode", AlwaysAvailable, 0, true, kColorAndBlending},
};

// Columns: name, icon, predicate, reason, owner, after-draw, groups. The
// graph edits queued by section 8's rows are recorded by section 9's
// after-draw callback in the same drawing of the window.
const CatalogueSection kEmitterSections[] = {
    {"Emitter Emission Type", 0xF409, IsParticleEmitterSelected, 2, kEmitter, nullptr, kEmissionTypeGroups},
    {"Path Settings", 0xF45E, IsPathEmitter, 3, kEmitter, RecordPathPendingChanges, kPathSettingsGroups},
    {"Particle Rotation and Alignment", 0xF091, IsParticleEmitterSelected, 2, kEmitter, nullptr, kRotationGroups},
    {"Emitter Options", 0xF5D6, IsParticleEmitterSelected, 2, kEmitter, nullptr, kEmitterOptionsGroups},
    {"Spawn Options", 0xF60B, IsParticleEmitterSelected, 2, kEmitter, nullptr, kSpawnOptionsGroups},
    {"Particle Image", 0xF039, IsParticleEmitterSelected, 2, kEmitter, nullptr, kParticleImageGroups},
    {"Emitter Attributes Overtime", 0xF036, IsParticleEmitterSelected, 2, kEmitter, nullptr,
     kEmitterAttributesGroups},
    {"Particle Behaviour Overtime", 0xF036, IsParticleEmitterSelected, 2, kEmitter, RecordEmitterPendingChanges,
     kParticleBehaviourGroups},
};

}  // namespace

void AddEmitterProperties(Editor *editor) { RegisterCatalogueSections(editor, kEmitterSections); }

}  // namespace fyr_editor
