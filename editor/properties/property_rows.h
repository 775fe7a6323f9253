// The callbacks that the property catalogue stores in its items: the rows
// that draw and edit each property, the sections' after-draw callbacks that
// record the rows' queued graph edits in the history, and the callbacks that
// copy a property from one emitter or effect to another. The row signature is
// PropertyDrawCallback's, the copy signature PropertyCopyCallback's (both in
// property_registry.h); the names below are declared through their function
// types, and each is defined with the full parameter list.
#pragma once

#include <type_traits>

#include "editor/properties/property_registry.h"

namespace fyr_editor {

using PropertyRowFunction = std::remove_pointer_t<PropertyDrawCallback>;
using PropertyCopyFunction = std::remove_pointer_t<PropertyCopyCallback>;

// Effect rows: the effect's handle, loop length, warm-up, noise range, draw order and hue, its transform
// graphs and its global multipliers.
PropertyRowFunction DrawEffectOffsetRow;
PropertyRowFunction DrawEffectLoopLengthRow;
PropertyRowFunction DrawEffectWarmupTimeRow;
PropertyRowFunction DrawNoiseBaseOffsetRangeRow;
PropertyRowFunction DrawDrawOrderRow;
PropertyRowFunction DrawEffectHueRow;

PropertyRowFunction DrawEffectTransformRollRow;
PropertyRowFunction DrawEffectTransformPitchRow;
PropertyRowFunction DrawEffectTransformYawRow;
PropertyRowFunction DrawEffectTranslateXRow;
PropertyRowFunction DrawEffectTranslateYRow;
PropertyRowFunction DrawEffectTranslateZRow;

PropertyRowFunction DrawGlobalLifeRow;
PropertyRowFunction DrawGlobalAmountRow;
PropertyRowFunction DrawGlobalVelocityRow;
PropertyRowFunction DrawGlobalNoiseRow;
PropertyRowFunction DrawGlobalParticleSizeRow;
PropertyRowFunction DrawGlobalWeightRow;
PropertyRowFunction DrawGlobalSpinRow;
PropertyRowFunction DrawGlobalStretchRow;
PropertyRowFunction DrawGlobalOverallScaleRow;
PropertyRowFunction DrawGlobalIntensityRow;
PropertyRowFunction DrawGlobalSplatterRow;
PropertyRowFunction DrawGlobalEmitterWidthRow;
PropertyRowFunction DrawGlobalEmitterHeightRow;
PropertyRowFunction DrawGlobalEmitterDepthRow;

// Particle emitter rows: emission shape, direction and spawning.
PropertyRowFunction DrawEmissionTypeRow;
PropertyRowFunction DrawAreaSizeRow;
PropertyRowFunction DrawFillAreaRow;
PropertyRowFunction DrawSpawnOnGridRow;
PropertyRowFunction DrawGridSpawnOptionsRow;
PropertyRowFunction DrawGridPointsRow;
PropertyRowFunction DrawIcosphereSubDivisionsRow;
PropertyRowFunction DrawIcosphereSpawnRandomRow;
PropertyRowFunction DrawAreaOpenEndsRow;
PropertyRowFunction DrawEmissionDirectionRow;
PropertyRowFunction DrawEdgeTraversalRow;
PropertyRowFunction DrawUsePathAsTrajectoryRow;
PropertyRowFunction DrawEmitterOffsetRow;

PropertyRowFunction DrawEmitterWidthRow;
PropertyRowFunction DrawEmitterHeightRow;
PropertyRowFunction DrawEmitterDepthRow;
PropertyRowFunction DrawArcSizeRow;
PropertyRowFunction DrawArcOffsetRow;
PropertyRowFunction DrawLineLengthRow;
PropertyRowFunction DrawSplatterRow;
PropertyRowFunction DrawEmissionRangeRow;
PropertyRowFunction DrawEmissionPitchRow;
PropertyRowFunction DrawEmissionYawRow;
PropertyRowFunction DrawEmitterTransformRollRow;
PropertyRowFunction DrawEmitterTransformPitchRow;
PropertyRowFunction DrawEmitterTransformYawRow;
PropertyRowFunction DrawEmitterTranslateXRow;
PropertyRowFunction DrawEmitterTranslateYRow;
PropertyRowFunction DrawEmitterTranslateZRow;

PropertyRowFunction DrawDelaySpawningRow;
PropertyRowFunction DrawUseSpawnRatioRow;
PropertyRowFunction DrawSingleRow;
PropertyRowFunction DrawSpawnAmountRow;
PropertyRowFunction DrawSpawnAmountVariationRow;
PropertyRowFunction DrawSingleShotLimitRow;
PropertyRowFunction DrawWrapSingleSpriteRow;

PropertyRowFunction DrawBaseAmountRow;
PropertyRowFunction DrawVariationAmountRow;

// Particle emitter rows: alignment, emitter options and image.
PropertyRowFunction DrawBillboardingRow;
PropertyRowFunction DrawVectorAlignmentRow;
PropertyRowFunction DrawCameraAlignedAngleRow;
PropertyRowFunction DrawFreeAlignedAngleRow;

PropertyRowFunction DrawLayerRow;
PropertyRowFunction DrawEmitterLoopLengthRow;
PropertyRowFunction DrawRelativePositionRow;

PropertyRowFunction DrawImageRow;
PropertyRowFunction DrawImageHandleRow;
PropertyRowFunction DrawAnimationOptionsRow;

// Particle emitter rows: paired emitters, lifetime, size, velocity, weight and spin.
PropertyRowFunction DrawPairedEmitterRow;
PropertyRowFunction DrawPairedRibbonEmitterRow;

PropertyRowFunction DrawBaseLifetimeRow;
PropertyRowFunction DrawVariationLifeRow;
PropertyRowFunction DrawLifeFactorRow;

PropertyRowFunction DrawBaseSizeRow;
PropertyRowFunction DrawVariationSizeRow;
PropertyRowFunction DrawOvertimeSizeRow;
PropertyRowFunction DrawOvertimeStretchRow;
PropertyRowFunction DrawSizeFactorRow;

PropertyRowFunction DrawBaseVelocityRow;
PropertyRowFunction DrawVariationVelocityRow;
PropertyRowFunction DrawOvertimeVelocityRow;
PropertyRowFunction DrawOvertimePathPositionRow;
PropertyRowFunction DrawVelocityAdjusterRow;
PropertyRowFunction DrawVelocityFactorRow;

PropertyRowFunction DrawBaseWeightRow;
PropertyRowFunction DrawVariationWeightRow;
PropertyRowFunction DrawOvertimeWeightRow;

PropertyRowFunction DrawBaseSpinRow;
PropertyRowFunction DrawVariationSpinRow;
PropertyRowFunction DrawOvertimeSpinRow;

// Particle emitter rows: noise, colour and blending.
PropertyRowFunction DrawNoiseUnavailableRow;
PropertyRowFunction DrawNoiseAlgorithmRow;
PropertyRowFunction DrawBaseNoiseOffsetRow;
PropertyRowFunction DrawVariationNoiseOffsetRow;
PropertyRowFunction DrawNoiseResolutionRow;
PropertyRowFunction DrawVelocityTurbulanceRow;
PropertyRowFunction DrawOvertimeNoiseResolutionRow;
PropertyRowFunction DrawVariationMotionRandomnessRow;
PropertyRowFunction DrawMotionRandomnessResolutionRow;
PropertyRowFunction DrawOvertimeMotionRandomnessRow;

PropertyRowFunction DrawColorOvertimeRow;
PropertyRowFunction DrawColorInterpolationRow;
PropertyRowFunction DrawEmitterHueRow;
PropertyRowFunction DrawRandomColorRow;
PropertyRowFunction DrawExcludeFromGlobalHueRow;
PropertyRowFunction DrawBlendFactorRow;
PropertyRowFunction DrawHeatResponseRow;
PropertyRowFunction DrawGradientMapperRow;
PropertyRowFunction DrawOvertimeIntensityRow;
PropertyRowFunction DrawIntensityFactorRow;
PropertyRowFunction DrawAlphaSharpnessRow;
PropertyRowFunction DrawCurvedAlphaRow;

// Path rows: direction and offset, extrusion, rotation of repeated paths, life sampling, and the scale
// variation of path trajectories.
PropertyRowFunction DrawPathReverseDirectionRow;
PropertyRowFunction DrawPathOffsetRow;

PropertyRowFunction DrawPathExtrusionTypeRow;
PropertyRowFunction DrawPathExtrusionAmountRow;
PropertyRowFunction DrawPathArcSizeRow;
PropertyRowFunction DrawPathArcOffsetRow;

PropertyRowFunction DrawPathRotationRangeTypeRow;
PropertyRowFunction DrawPathRotationRangeRow;
PropertyRowFunction DrawPathRotationPitchYawRow;
PropertyRowFunction DrawPathMaximumActivePathsRow;
PropertyRowFunction DrawPathMaximumPathsRow;
PropertyRowFunction DrawPathRotationCycleLengthRow;
PropertyRowFunction DrawPathRotationStaggerRow;

PropertyRowFunction DrawPathPositionDictatesLifeRow;
PropertyRowFunction DrawPathScaleVariationRow;

// Ribbon emitter rows, and the particle emitter's "Spawn Overlength of Ribbon" row.
PropertyRowFunction DrawRibbonEmissionTypeRow;
PropertyRowFunction DrawRibbonSegmentCountRow;
PropertyRowFunction DrawRibbonComputeShaderRow;
PropertyRowFunction DrawRibbonFixedAngleRow;
PropertyRowFunction DrawRibbonFixedAngleNormalRow;
PropertyRowFunction DrawRibbonRelativePositionRow;

PropertyRowFunction DrawRibbonBaseWidthRow;
PropertyRowFunction DrawRibbonWidthVariationRow;
PropertyRowFunction DrawRibbonWidthOvertimeRow;
PropertyRowFunction DrawRibbonOvertimeScaleRow;
PropertyRowFunction DrawRibbonWidthOverLengthRow;
PropertyRowFunction DrawRibbonUvOffsetRow;
PropertyRowFunction DrawRibbonUvScaleRow;

PropertyRowFunction DrawRibbonOverlengthIntensityRow;
PropertyRowFunction DrawRibbonOverlengthAlphaSharpnessRow;
PropertyRowFunction DrawRibbonOverlengthCurvedAlphaRow;
PropertyRowFunction DrawRibbonOverlengthGradientMapRow;
PropertyRowFunction DrawRibbonClipStartRow;
PropertyRowFunction DrawRibbonClipEndRow;

PropertyRowFunction DrawSpawnOverlengthOfRibbonRow;

// After-draw callbacks of the sections: each turns the graph edits queued in the window's
// PendingChangeList into history entries (of the effect, the emitter, or the emitter with its path) and
// empties the list. Called with a null item.
PropertyRowFunction RecordEffectPendingChanges;
PropertyRowFunction RecordEmitterPendingChanges;
PropertyRowFunction RecordPathPendingChanges;

// Copy callbacks: each copies its item's property from the source to the target, adds the changed
// keys and graphs to the editor's collected history change and appends one line per copied property to
// the text.
PropertyCopyFunction CopyEffectGraph;
PropertyCopyFunction CopyEmitterGraph;
PropertyCopyFunction CopyBaseSizeGraphs;
PropertyCopyFunction CopyVariationSizeGraphs;
PropertyCopyFunction CopyOvertimeSizeGraphs;
PropertyCopyFunction CopyColorOvertimeGraphs;
PropertyCopyFunction CopyRibbonColorOvertimeGraphs;
PropertyCopyFunction CopyEmissionType;
PropertyCopyFunction CopyRibbonEmissionType;
PropertyCopyFunction CopyEmitterHandle;
PropertyCopyFunction CopyBillboarding;
PropertyCopyFunction CopyEmitterLayer;
PropertyCopyFunction CopyDelaySpawning;
PropertyCopyFunction CopyParticleImage;
PropertyCopyFunction CopyNoiseAlgorithm;
PropertyCopyFunction CopyPathItemSettings;

}  // namespace fyr_editor
