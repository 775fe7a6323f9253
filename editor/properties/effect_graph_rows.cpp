// The effect's graph rows in the common form: its rotation and translation
// over time and its global multipliers, each a graph of the effect edited
// through its first node.
#include "editor/properties/property_row_common.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

using fyr_widgets::kAngleDialNone;
using fyr_widgets::kAngleDialPointer;

// Global multipliers: width 150, speed 0.01, "%.2f", committed on release.
constexpr GraphRowDesc Global(const char *label, const char *search_label, const char *button, i32 type, f32 minimum,
                              f32 maximum, i32 refresh_kind, u32 tooltip) {
    // The initialiser is positional, so its order has to follow the fields of GraphRowDesc. The
    // labels are kept as pointers, which is why callers pass string literals. The 0 after the
    // tooltip is the field that Angle sets to 1.
    return {label, search_label, button, type, 0.01f, minimum, maximum, "%.2f", refresh_kind, kCommitOnRelease,
            tooltip, 0, kAngleDialNone};
}

// Transform angles: radians shown in degrees, live with refresh kind 1.
constexpr GraphRowDesc Angle(const char *label, const char *search_label, const char *button, i32 type) {
    // The limits allow three full turns each way, as 1080 / 360 = 3. Of the two ones after
    // kCommitLive, the first is the tooltip, shared by all three angles, and the second is the
    // field that the other builders leave at 0.
    return {label, search_label, button, type, 0.5f, -1080.0f, 1080.0f, "%.1f", 1, kCommitLive, 1, 1,
            kAngleDialPointer};
}

// Describes one translation axis. Step and format are those of the global multipliers, but the
// change is committed live with refresh kind 1 instead of on release, and the range runs to 99999
// on both sides of zero. The tooltip is a parameter because each axis has its own.
constexpr GraphRowDesc Translation(const char *label, const char *search_label, const char *button, i32 type,
                                   u32 tooltip) {
    return {label, search_label, button, type, 0.01f, -99999.0f, 99999.0f, "%.2f", 1, kCommitLive, tooltip, 0,
            kAngleDialNone};
}

// The second label is the id used when the row is drawn among the search results. It differs from
// the first only after "##", so both copies read the same on screen while ImGui keeps them apart
// as two widgets. Life and amount take refresh kind 3; the other descriptors built by Global take
// 4.
constexpr GraphRowDesc kGlobalLife = Global("Global Life##global", "Global Life##globalseach", "##globallife",
                                            FYR_GRAPH_GLOBAL_LIFE, 0.0f, 999.0f, 3, 2);
constexpr GraphRowDesc kGlobalAmount = Global("Global Amount##global", "Global Amount##globalseach",
                                              "##globalamount", FYR_GRAPH_GLOBAL_AMOUNT, 0.0f, 999.0f, 3, 3);
// The range crosses zero, so this multiplier can be negative. Noise and the three spins allow the
// same, while life, amount, weight, stretch, scale, splatter and the emitter sizes stop at 0.
constexpr GraphRowDesc kGlobalVelocity = Global("Global Velocity##global", "Global Velocity##globalseach",
                                                "##globalvelocity", FYR_GRAPH_GLOBAL_VELOCITY, -999.0f, 999.0f, 4, 5);
constexpr GraphRowDesc kGlobalNoise = Global("Global Noise##global", "Global Noise##globalseach", "##globalnoise",
                                             FYR_GRAPH_GLOBAL_NOISE, -999.0f, 999.0f, 4, 6);
constexpr GraphRowDesc kGlobalWeight = Global("Global Weight##global", "Global Weight##globalseach",
                                              "##globalweight", FYR_GRAPH_GLOBAL_WEIGHT, 0.0f, 999.0f, 4, 7);
// The order matters: DrawGlobalSpinRow draws the entries from first to last and takes the top
// corner of its rectangle from entry 0 and the bottom corner from the last. Entry 0 is also the
// graph that the catalogue item global_spin names. The loop there runs to a literal 3, so a
// further entry needs that bound changed too.
constexpr GraphRowDesc kGlobalSpins[] = {
    Global("Global Roll Spin##global", "Global Roll Spin##globalseach", "##globalspin", FYR_GRAPH_GLOBAL_ROLL_SPIN,
           -999.0f, 999.0f, 4, 8),
    Global("Global Pitch Spin##global", "Global Pitch Spin##globalseach", "##globalpitchspin",
           FYR_GRAPH_GLOBAL_PITCH_SPIN, -999.0f, 999.0f, 4, 9),
    Global("Global Yaw Spin##global", "Global Yaw Spin##globalseach", "##globalyawspin", FYR_GRAPH_GLOBAL_YAW_SPIN,
           -999.0f, 999.0f, 4, 10),
};
constexpr GraphRowDesc kGlobalStretch = Global("Global Stretch##global", "Global Stretch##globalseach",
                                               "##globalstretch", FYR_GRAPH_GLOBAL_STRETCH, 0.0f, 999.0f, 4, 14);
// The spelling of the label is matched by the keywords of global_overall_scale in the catalogue;
// change both together, or the visible word and the searchable one drift apart.
constexpr GraphRowDesc kGlobalOverallScale = Global("Overal Scale##global", "Overal Scale##globalseach",
                                                    "##globalzoom", FYR_GRAPH_GLOBAL_OVERALL_SCALE, 0.0f, 999.0f, 4, 13);
// Spelled out in full because Global would fix the commit to release. Intensity is committed live
// with refresh kind 1, and its upper limit is 5 where the other multipliers go to 999.
constexpr GraphRowDesc kGlobalIntensity = {"Global Intensity##global", "Global Intensity##globalseach",
                                           "##globalopacity", FYR_GRAPH_GLOBAL_INTENSITY, 0.01f, 0.0f, 5.0f, "%.2f", 1,
                                           kCommitLive, 11, 0, kAngleDialNone};
constexpr GraphRowDesc kGlobalSplatter = Global("Global Splatter##global", "Global Splatter##globalseach",
                                                "##globalsplatter", FYR_GRAPH_GLOBAL_SPLATTER, 0.0f, 999.0f, 4, 12);
// Width, height and depth differ only in their texts, graph type and tooltip, which run 16, 17, 18
// in that order.
constexpr GraphRowDesc kGlobalEmitterWidth =
    Global("Global Emitter Width##global", "Global Emitter Width##globalseach", "##globalemitter_width",
           FYR_GRAPH_GLOBAL_EMITTER_WIDTH, 0.0f, 999.0f, 4, 16);
constexpr GraphRowDesc kGlobalEmitterHeight =
    Global("Global Emitter Height##global", "Global Emitter Height##globalseach", "##globalemitter_height",
           FYR_GRAPH_GLOBAL_EMITTER_HEIGHT, 0.0f, 999.0f, 4, 17);
constexpr GraphRowDesc kGlobalEmitterDepth =
    Global("Global Emitter Depth##global", "Global Emitter Depth##globalseach", "##globalemitter_depth",
           FYR_GRAPH_GLOBAL_EMITTER_DEPTH, 0.0f, 999.0f, 4, 18);

constexpr GraphRowDesc kTransformRoll = Angle("Effect Angle Roll##effect", "Effect Angle Roll##effectseach",
                                              "##globaleffectroll", FYR_GRAPH_TRANSFORM_ROLL);
constexpr GraphRowDesc kTransformPitch = Angle("Effect Angle Pitch##effect", "Effect Angle Pitch##effectseach",
                                               "##globaleffectpitch", FYR_GRAPH_TRANSFORM_PITCH);
constexpr GraphRowDesc kTransformYaw = Angle("Effect Angle Yaw##effect", "Effect Angle Yaw##effectseach",
                                             "##globaleffectyaw", FYR_GRAPH_TRANSFORM_YAW);
// The three axes use tooltips 41, 42 and 43, unlike the angles, which share one.
constexpr GraphRowDesc kTranslateX = Translation("Translate X##effect", "Translate X##effectseach",
                                                 "##keyframeeffecttranslatex", FYR_GRAPH_TRANSFORM_TRANSLATE_X, 41);
constexpr GraphRowDesc kTranslateY = Translation("Translate Y##effect", "Translate Y##effectseach",
                                                 "##keyframeeffecttranslatey", FYR_GRAPH_TRANSFORM_TRANSLATE_Y, 42);
constexpr GraphRowDesc kTranslateZ = Translation("Translate Z##effect", "Translate Z##effectseach",
                                                 "##keyframeeffecttranslatez", FYR_GRAPH_TRANSFORM_TRANSLATE_Z, 43);

// Common body of the rows made by the macro below. It adds the check for a missing effect and
// otherwise passes everything on to DrawGraphRow, whose rectangle becomes the row's own.
PropertyRowRect EffectRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect, fyr_vector *pending,
                          const GraphRowDesc &desc) {
    if (!effect) return {};
    return DrawGraphRow(editor, item, effect, pending, desc);
}

}  // namespace

// Gives each row the signature that the catalogue's draw column expects. The second descriptor and
// the emitter path are left unnamed because an effect row needs neither.
#define FYR_EFFECT_GRAPH_ROW(name, desc)                                                                       \
    PropertyRowRect name(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,                    \
                         fyr_effect_descriptor *, fyr_vector *pending_changes, fyr_emitter_path *) {           \
        return EffectRow(item, editor, effect, pending_changes, desc);                                         \
    }

// Only rows that are exactly one DrawGraphRow call belong in this list. Life and spin are written
// out below because life has work to do after a change and spin draws three graphs; the particle
// size row lives with the effect's other rows because of its toggle.
FYR_EFFECT_GRAPH_ROW(DrawEffectTransformRollRow, kTransformRoll)
FYR_EFFECT_GRAPH_ROW(DrawEffectTransformPitchRow, kTransformPitch)
FYR_EFFECT_GRAPH_ROW(DrawEffectTransformYawRow, kTransformYaw)
FYR_EFFECT_GRAPH_ROW(DrawEffectTranslateXRow, kTranslateX)
FYR_EFFECT_GRAPH_ROW(DrawEffectTranslateYRow, kTranslateY)
FYR_EFFECT_GRAPH_ROW(DrawEffectTranslateZRow, kTranslateZ)
FYR_EFFECT_GRAPH_ROW(DrawGlobalAmountRow, kGlobalAmount)
FYR_EFFECT_GRAPH_ROW(DrawGlobalVelocityRow, kGlobalVelocity)
FYR_EFFECT_GRAPH_ROW(DrawGlobalNoiseRow, kGlobalNoise)
FYR_EFFECT_GRAPH_ROW(DrawGlobalWeightRow, kGlobalWeight)
FYR_EFFECT_GRAPH_ROW(DrawGlobalStretchRow, kGlobalStretch)
FYR_EFFECT_GRAPH_ROW(DrawGlobalOverallScaleRow, kGlobalOverallScale)
FYR_EFFECT_GRAPH_ROW(DrawGlobalIntensityRow, kGlobalIntensity)
FYR_EFFECT_GRAPH_ROW(DrawGlobalSplatterRow, kGlobalSplatter)
FYR_EFFECT_GRAPH_ROW(DrawGlobalEmitterWidthRow, kGlobalEmitterWidth)
FYR_EFFECT_GRAPH_ROW(DrawGlobalEmitterHeightRow, kGlobalEmitterHeight)
FYR_EFFECT_GRAPH_ROW(DrawGlobalEmitterDepthRow, kGlobalEmitterDepth)

#undef FYR_EFFECT_GRAPH_ROW

// A committed change of the global life changes how long every emitter's
// particles can live.
PropertyRowRect DrawGlobalLifeRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                  fyr_effect_descriptor *, fyr_vector *pending_changes, fyr_emitter_path *) {
    if (!effect) return {};
    // The length of the pending list before drawing is the only sign used here that the row
    // committed something. If it goes from 2 to 3 during the draw, the emitters are updated; if it
    // stays at 2, they are not. Without a list the count is 0 and the update is skipped.
    const u32 queued = pending_changes ? pending_changes->count : 0;
    const PropertyRowRect rect = DrawGraphRow(editor, item, effect, pending_changes, kGlobalLife);
    if (pending_changes && pending_changes->count > queued) {
        // Walks the effect's direct children only and passes over those that are not particle
        // emitters, such as ribbons. An effect without children makes no pass.
        for (u32 i = 0; i < effect->children.count; ++i) {
            fyr_effect_descriptor *child = fyr__descriptor_at(&effect->children, i);
            if (child->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) fyr__update_emitter_max_life(child);
        }
    }
    return rect;
}

// The three spins are one item: the rectangle runs from the roll button to
// the yaw drag.
PropertyRowRect DrawGlobalSpinRow(PropertyItem *item, Editor *editor, fyr_effect_descriptor *effect,
                                  fyr_effect_descriptor *, fyr_vector *pending_changes, fyr_emitter_path *) {
    if (!effect) return {};
    PropertyRowRect rect = {};
    for (u32 i = 0; i < 3; ++i) {
        const PropertyRowRect row = DrawGraphRow(editor, item, effect, pending_changes, kGlobalSpins[i]);
        // The top corner is set once, by the roll row, while the bottom corner is overwritten on
        // each pass. After the loop the rectangle therefore holds roll's min and yaw's max; pitch
        // only sets a max that yaw replaces.
        if (i == 0) rect.min = row.min;
        rect.max = row.max;
    }
    return rect;
}

}  // namespace fyr_editor
