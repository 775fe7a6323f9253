// The effect's sections of the property registry: "Effect Properties" and
// "Effect Attributes Overtime" (sections 0 and 1).
#include "editor/properties/property_availability.h"
#include "editor/properties/property_catalogue.h"
#include "editor/properties/property_rows.h"

namespace fyr_editor {
namespace {

// Builds the constant tables that describe the effect's property rows and passes them to
// RegisterCatalogueSections. The tables nest: items sit in groups and groups in sections, and each
// of the three levels carries its own availability predicate and reason. An item ties an id and
// its search keywords to the function that draws the row, so the tables hold no drawing code
// themselves. Everything but AddEffectProperties is private to this source. The tables are static
// and constant, so pointers into them stay valid for the whole run.
constexpr PropertyOwnerKind kEffect = kPropertyOwnerEffect;
// Marks an item with no graph behind it. Such items also carry a null copy function, while the
// items that name a graph type pair it with CopyEffectGraph; keep the two columns in step when
// adding a row.
constexpr i32 kNoGraph = kPropertyNoGraph;

// Columns: id, owner, graph type, keywords, predicate, reason, copy, row.
const CatalogueItem k3DEffect[] = {
    {"effect_offset", kEffect, kNoGraph, "offset handle", AlwaysAvailable, kReasonNone, nullptr, DrawEffectOffsetRow},
    {"effect_loop_length", kEffect, kNoGraph, "loop length repeat", AlwaysAvailable, kReasonNone, nullptr,
     DrawEffectLoopLengthRow},
    {"effect_warmup_time", kEffect, kNoGraph, "warmup time", AlwaysAvailable, kReasonNone, nullptr,
     DrawEffectWarmupTimeRow},
    {"noise_base_offset_range", kEffect, kNoGraph, "base noise random movement", AlwaysAvailable, kReasonNone, nullptr,
     DrawNoiseBaseOffsetRangeRow},
    {"draw_order", kEffect, kNoGraph, "draw ordering", AlwaysAvailable, kReasonNone, nullptr, DrawDrawOrderRow},
    {"effect_hue", kEffect, kNoGraph, "global hue", AlwaysAvailable, kReasonNone, nullptr, DrawEffectHueRow},
};

// The graph type stands here and again in the GraphRowDesc that the draw function uses, such as
// kTransformRoll. Both must name the same graph, or the item would refer to one graph and its row
// edit another.
const CatalogueItem kEffectRotation[] = {
    {"effect_transform_roll", kEffect, FYR_GRAPH_TRANSFORM_ROLL, "transform effect angle effect roll", AlwaysAvailable,
     kReasonNone, CopyEffectGraph, DrawEffectTransformRollRow},
    {"effect_transform_pitch", kEffect, FYR_GRAPH_TRANSFORM_PITCH, "transform effect angle effect pitch",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawEffectTransformPitchRow},
    {"effect_transform_yaw", kEffect, FYR_GRAPH_TRANSFORM_YAW, "transform effect angle effect yaw", AlwaysAvailable,
     kReasonNone, CopyEffectGraph, DrawEffectTransformYawRow},
};

// The three axes share every keyword but the last letter, so the words "transform effect
// translation" describe the whole set and x, y or z picks out one item. As with the rotations,
// each graph type has to agree with the one in the row's own descriptor.
const CatalogueItem kEffectTranslation[] = {
    {"effect_transform_translate_x", kEffect, FYR_GRAPH_TRANSFORM_TRANSLATE_X, "transform effect translation x",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawEffectTranslateXRow},
    {"effect_transform_translate_y", kEffect, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, "transform effect translation y",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawEffectTranslateYRow},
    {"effect_transform_translate_z", kEffect, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, "transform effect translation z",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawEffectTranslateZRow},
};

// The size and spin rows edit two and three graphs; the item names the first.
const CatalogueItem kEffectGlobalMultipliers[] = {
    {"global_life", kEffect, FYR_GRAPH_GLOBAL_LIFE, "global life", AlwaysAvailable, kReasonNone, CopyEffectGraph,
     DrawGlobalLifeRow},
    {"global_amount", kEffect, FYR_GRAPH_GLOBAL_AMOUNT, "global amount global spawn rate", AlwaysAvailable, kReasonNone,
     CopyEffectGraph, DrawGlobalAmountRow},
    {"global_velocity", kEffect, FYR_GRAPH_GLOBAL_VELOCITY, "global velocity global speed movement", AlwaysAvailable,
     kReasonNone, CopyEffectGraph, DrawGlobalVelocityRow},
    {"global_noise", kEffect, FYR_GRAPH_GLOBAL_NOISE, "global noise", AlwaysAvailable, kReasonNone, CopyEffectGraph,
     DrawGlobalNoiseRow},
    {"global_particle_size", kEffect, FYR_GRAPH_GLOBAL_WIDTH, "global particle size width height", AlwaysAvailable,
     kReasonNone, CopyEffectGraph, DrawGlobalParticleSizeRow},
    {"global_weight", kEffect, FYR_GRAPH_GLOBAL_WEIGHT, "global weight force gravity", AlwaysAvailable, kReasonNone,
     CopyEffectGraph, DrawGlobalWeightRow},
    {"global_spin", kEffect, FYR_GRAPH_GLOBAL_ROLL_SPIN, "global spin rotation", AlwaysAvailable, kReasonNone,
     CopyEffectGraph, DrawGlobalSpinRow},
    {"global_stretch", kEffect, FYR_GRAPH_GLOBAL_STRETCH, "global stretch motion blur", AlwaysAvailable, kReasonNone,
     CopyEffectGraph, DrawGlobalStretchRow},
    // "overal" as the row's label spells it: search finds "overal" and "scale".
    {"global_overall_scale", kEffect, FYR_GRAPH_GLOBAL_OVERALL_SCALE, "overal scale", AlwaysAvailable, kReasonNone,
     CopyEffectGraph, DrawGlobalOverallScaleRow},
    {"global_intensity", kEffect, FYR_GRAPH_GLOBAL_INTENSITY, "global intensity alpha", AlwaysAvailable, kReasonNone,
     CopyEffectGraph, DrawGlobalIntensityRow},
    {"global_splatter", kEffect, FYR_GRAPH_GLOBAL_SPLATTER, "global splatter scatter distribution", AlwaysAvailable,
     kReasonNone, CopyEffectGraph, DrawGlobalSplatterRow},
    {"global_emitter_width", kEffect, FYR_GRAPH_GLOBAL_EMITTER_WIDTH, "global emitter width emitter size area",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawGlobalEmitterWidthRow},
    {"global_emitter_height", kEffect, FYR_GRAPH_GLOBAL_EMITTER_HEIGHT, "global emitter height emitter size area",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawGlobalEmitterHeightRow},
    {"global_emitter_depth", kEffect, FYR_GRAPH_GLOBAL_EMITTER_DEPTH, "global emitter depth emitter size area",
     AlwaysAvailable, kReasonNone, CopyEffectGraph, DrawGlobalEmitterDepthRow},
};

// Columns: name, predicate, reason, tree node, items.
const CatalogueGroup kEffectPropertiesGroups[] = {
    {"3D Effect##treenode", AlwaysAvailable, kReasonNone, true, k3DEffect},
};

// The section that holds these groups already carries IsEffectSelected; the rotation group repeats
// the test and its reason at group level, while the other two leave it to the section. In the
// names, ImGui shows only the text before "##"; the rest goes into the widget id.
const CatalogueGroup kEffectAttributesGroups[] = {
    {"Effect Rotation##treenode", IsEffectSelected, kReasonNoEffect, true, kEffectRotation},
    {"Effect Translation##treenode", AlwaysAvailable, kReasonNone, true, kEffectTranslation},
    {"Effect Global Multipliers##treenode", AlwaysAvailable, kReasonNone, true, kEffectGlobalMultipliers},
};

// Columns: name, icon, predicate, reason, owner, after-draw, groups.
const CatalogueSection kEffectSections[] = {
    {"Effect Properties", 0xF2AF, IsEffectSelected, kReasonNoEffect, kEffect, nullptr, kEffectPropertiesGroups},
    {"Effect Attributes Overtime", 0xF036, IsEffectSelected, kReasonNoEffect, kEffect, RecordEffectPendingChanges,
     kEffectAttributesGroups},
};

}  // namespace

// Being an ordinary definition, this one wins at link time over the weak empty function of the
// same name, so callers need no test for whether the catalogue is present. The section table goes
// in without a separate count, so there is no number here to update when a section is added.
void AddEffectProperties(Editor *editor) { RegisterCatalogueSections(editor, kEffectSections); }

}  // namespace fyr_editor
