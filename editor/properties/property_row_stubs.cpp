// Placeholder bodies of the property catalogue's callbacks (property_rows.h)
// until the rows, the history recording of their edits and the copying of
// properties are written: a row draws nothing and returns a zero
// rectangle, an after-draw callback records nothing, a copy callback copies
// nothing.
#include "editor/properties/property_rows.h"

namespace fyr_editor {

#define FYR_PROPERTY_ROW_PLACEHOLDER(name)                                                                         \
    PropertyRowRect name(PropertyItem *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_vector *, \
                         fyr_emitter_path *) {                                                                     \
        return {};                                                                                                 \
    }
#define FYR_PROPERTY_COPY_PLACEHOLDER(name)                                                                        \
    void name(const PropertyItem *, fyr_stream *, Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *,      \
              fyr_effect_descriptor *, fyr_effect_descriptor *) {}

// Effect rows: the effect's handle, loop length, warm-up, noise range, draw order and hue, its transform
// graphs and its global multipliers.
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEffectOffsetRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEffectLoopLengthRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEffectWarmupTimeRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawNoiseBaseOffsetRangeRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawDrawOrderRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEffectHueRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawGlobalParticleSizeRow)

// Particle emitter rows: emission shape, direction and spawning.
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmissionTypeRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawAreaSizeRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawFillAreaRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawSpawnOnGridRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawGridSpawnOptionsRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawGridPointsRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawIcosphereSubDivisionsRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawIcosphereSpawnRandomRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawAreaOpenEndsRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmissionDirectionRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEdgeTraversalRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawUsePathAsTrajectoryRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterOffsetRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterWidthRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterHeightRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterDepthRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawArcSizeRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawArcOffsetRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawLineLengthRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawSplatterRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmissionRangeRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmissionPitchRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmissionYawRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterTransformRollRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterTransformPitchRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterTransformYawRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterTranslateXRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterTranslateYRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterTranslateZRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawDelaySpawningRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawUseSpawnRatioRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawSingleRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawSpawnAmountRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawSpawnAmountVariationRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawSingleShotLimitRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawWrapSingleSpriteRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawBaseAmountRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawVariationAmountRow)

// Particle emitter rows: alignment, emitter options and image.
FYR_PROPERTY_ROW_PLACEHOLDER(DrawBillboardingRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawVectorAlignmentRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawCameraAlignedAngleRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawFreeAlignedAngleRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawLayerRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawEmitterLoopLengthRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawRelativePositionRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawImageRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawImageHandleRow)
FYR_PROPERTY_ROW_PLACEHOLDER(DrawAnimationOptionsRow)


#undef FYR_PROPERTY_ROW_PLACEHOLDER
#undef FYR_PROPERTY_COPY_PLACEHOLDER

}  // namespace fyr_editor
