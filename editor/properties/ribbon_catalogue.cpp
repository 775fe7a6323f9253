// The ribbon emitter's sections of the property registry (sections 10 to
// 15). Many ribbon items draw with the particle emitter's row of the same
// id without the "r_" prefix; the row then works on the current ribbon.
#include "editor/properties/property_availability.h"
#include "editor/properties/property_catalogue.h"
#include "editor/properties/property_rows.h"

namespace fyr_editor {
namespace {

// Owner kind of the ribbon rows and of all six sections below, the path section included. On a
// section it makes the keyword search depend on a current ribbon; on an item it makes
// DrawSearchResult record edits on the emitter with a null path.
constexpr PropertyOwnerKind kRibbon = kPropertyOwnerRibbon;
// Used on items only, all of them in "Path Settings". It makes DrawSearchResult look up RibbonPath
// and pass it along when the row's edits are recorded. With kRibbon in its place, a path row
// edited from the search results would be recorded with no path.
constexpr PropertyOwnerKind kPath = kPropertyOwnerPath;
// For items not tied to one graph, such as panel markers, the hue row or the segment count. Every
// item below that copies with CopyEmitterGraph names a real graph instead, since that one function
// serves many items and the graph type is what sets them apart. Keep the two columns in step when
// adding a row.
constexpr i32 kNoGraph = kPropertyNoGraph;

// Columns of every item table: id, owner, graph type, keywords, predicate,
// reason, copy, row[, indexed].

// Section "Path Settings": the particle emitter's graphs and rotation
// panels without the extrusion, cycle and position items.
const CatalogueItem kRibbonPathSettings[] = {
    {"r_open_path_graphs", kPath, kNoGraph, "", AlwaysAvailable, kReasonPath, nullptr, DrawPanelBeginMarker, false},
    {"r_path_reverse_direction", kPath, kNoGraph, "path reverse direction", HasEmissionPath, kReasonPath,
     CopyPathItemSettings, DrawPathReverseDirectionRow},
    {"r_path_offset", kPath, kNoGraph, "path offset", HasEmissionPath, kReasonPath, nullptr, DrawPathOffsetRow},
    {"r_close_path_graphs", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelEndMarker, false},
    {"r_open_path_rotation", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelBeginMarker, false},
    {"r_path_rotation_range_type", kPath, kNoGraph, "path rotation", HasEmissionPath, kReasonNone, nullptr,
     DrawPathRotationRangeTypeRow},
    {"r_path_rotation_range", kPath, kNoGraph, "path rotation", HasEmissionPath, kReasonPath, nullptr,
     DrawPathRotationRangeRow},
    {"r_path_rotation_pitch_yaw", kPath, kNoGraph, "path rotation", HasPathRotationRange, kReasonRotationRange, nullptr,
     DrawPathRotationPitchYawRow},
    {"r_close_path_rotation", kPath, kNoGraph, "", HasEmissionPath, kReasonPath, nullptr, DrawPanelEndMarker, false},
};

// Section "Ribbon Options". `r_area_size` has no keywords: it is opened by
// id only.
const CatalogueItem kRibbonOptions[] = {
    {"r_emission_type", kRibbon, kNoGraph, "ribbon emission type", HasRibbonPredicate, kReasonNone,
     CopyRibbonEmissionType, DrawRibbonEmissionTypeRow},
    {"r_area_size", kRibbon, FYR_GRAPH_GLOBAL_EMITTER_WIDTH, "", HasEmissionArea, kReasonNotPoint, nullptr,
     DrawAreaSizeRow},
    {"r_segment_count", kRibbon, kNoGraph, "segment count segments segment amount", AlwaysAvailable, kReasonNone,
     nullptr, DrawRibbonSegmentCountRow},
    {"r_ribbon_generation_type", kRibbon, kNoGraph, "ribbon generation type", HasEmissionPath, kReasonPath, nullptr,
     DrawRibbonComputeShaderRow},
    {"r_overtime_fixed_angle", kRibbon, FYR_GRAPH_OVERLENGTH_FIXED_ANGLE, "base ribbon width", IsFixedAngleRibbon,
     kReasonFixedAngle, nullptr, DrawRibbonFixedAngleRow},
    {"r_overtime_fixed_angle_normal", kRibbon, kNoGraph, "base ribbon width", IsFixedAngleRibbon, kReasonFixedAngle,
     nullptr, DrawRibbonFixedAngleNormalRow},
    {"r_loop_length", kRibbon, kNoGraph, "ribbon loop length repeat", AlwaysAvailable, kReasonNone, nullptr,
     DrawEmitterLoopLengthRow},
    {"r_relative_position", kRibbon, kNoGraph, "relative position emitter space", AlwaysAvailable, kReasonNone, nullptr,
     DrawRibbonRelativePositionRow},
};

// Section "Spawn Options".
const CatalogueItem kRibbonSpawnOptions[] = {
    {"r_delay_spawning", kRibbon, kNoGraph, "delay spawning delay emission", AlwaysAvailable, kReasonNone,
     CopyDelaySpawning, DrawDelaySpawningRow},
    {"r_single", kRibbon, kNoGraph, "single spawn one off spawn once", AlwaysAvailable, kReasonNone, nullptr,
     DrawSingleRow},
    {"r_spawn_amount", kRibbon, kNoGraph, "single spawn amount", IsSingleShotEmitter, kReasonSingle, nullptr,
     DrawSpawnAmountRow},
    {"r_spawn_amount_variation", kRibbon, kNoGraph, "single spawn amount", IsSingleShotEmitter, kReasonSingle, nullptr,
     DrawSpawnAmountVariationRow},
    {"r_single_shot_limit", kRibbon, kNoGraph, "single spawn loop count loop amount", IsSingleShotEmitter,
     kReasonSingle, nullptr, DrawSingleShotLimitRow},
};

// Section "Ribbon Image".
const CatalogueItem kRibbonImage[] = {
    {"r_image", kRibbon, kNoGraph, "ribbon texture particle image shape", AlwaysAvailable, kReasonNone,
     CopyParticleImage, DrawImageRow},
    {"r_animation_options", kRibbon, kNoGraph, "animation options start frame play once reverse", AlwaysAvailable,
     kReasonNone, nullptr, DrawAnimationOptionsRow},
};

// Section "Ribbon Attributes Overtime".
const CatalogueItem kRibbonAreaSizeOvertime[] = {
    {"r_property_emitter_width", kRibbon, FYR_GRAPH_PROPERTY_EMITTER_WIDTH,
     "emitter width area width ribbon size area size", HasEmissionPath, kReasonPath, CopyEmitterGraph,
     DrawEmitterWidthRow},
    {"r_property_emitter_height", kRibbon, FYR_GRAPH_PROPERTY_EMITTER_HEIGHT,
     "emitter height area height ribbon size area size", HasEmissionPath, kReasonPath, CopyEmitterGraph,
     DrawEmitterHeightRow},
    {"r_property_emitter_depth", kRibbon, FYR_GRAPH_PROPERTY_EMITTER_DEPTH,
     "emitter depth area depth ribbon size area size", HasEmissionPath, kReasonPath, CopyEmitterGraph,
     DrawEmitterDepthRow},
    {"r_property_splatter", kRibbon, FYR_GRAPH_PROPERTY_SPLATTER, "splatter scatter distribution area", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawSplatterRow},
};

// The three items differ only in id, graph, keywords and row, and need no predicate of their own
// because the section already asks for a ribbon. Their keywords share a pattern: "angle transform"
// finds all three, while "transform pitch" finds the pitch row alone.
const CatalogueItem kRibbonEmitterRotation[] = {
    {"r_emitter_transform_roll", kRibbon, FYR_GRAPH_TRANSFORM_ROLL, "emitter roll angle transform roll",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTransformRollRow},
    {"r_emitter_transform_pitch", kRibbon, FYR_GRAPH_TRANSFORM_PITCH, "emitter pitch angle transform pitch",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTransformPitchRow},
    {"r_emitter_transform_yaw", kRibbon, FYR_GRAPH_TRANSFORM_YAW, "emitter yaw angle transform yaw", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawEmitterTransformYawRow},
};

// The axis letter stands in the middle of the keywords, so "emitter translate" finds all three
// rows and "translate y" just one. "translate transform" finds none, as the search wants the typed
// text in one unbroken piece. The single word "transform" brings up these rows together with the
// three rotation rows above.
const CatalogueItem kRibbonEmitterTranslation[] = {
    {"r_emitter_transform_translate_x", kRibbon, FYR_GRAPH_TRANSFORM_TRANSLATE_X, "emitter translate x transform",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTranslateXRow},
    {"r_emitter_transform_translate_y", kRibbon, FYR_GRAPH_TRANSFORM_TRANSLATE_Y, "emitter translate y transform",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTranslateYRow},
    {"r_emitter_transform_translate_z", kRibbon, FYR_GRAPH_TRANSFORM_TRANSLATE_Z, "emitter translate z transform",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawEmitterTranslateZRow},
};

// Section "Ribbon Behaviour".
const CatalogueItem kRibbonSpawnRate[] = {
    {"r_base_amount", kRibbon, FYR_GRAPH_BASE_AMOUNT, "base spawn rate spawn amount emission rate", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawBaseAmountRow},
    {"r_variation_amount", kRibbon, FYR_GRAPH_VARIATION_AMOUNT, "spawn rate variation spawn amount emission rate",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawVariationAmountRow},
};

// Word order in the keywords decides what a longer text finds. "age expire" matches both rows, but
// "lifetime age" matches only the base row, because "variation" comes between the two words in the
// other. Matches can also start inside a word: "age" on its own occurs in the "image" of r_image
// as well.
const CatalogueItem kRibbonLifetime[] = {
    {"r_base_lifetime", kRibbon, FYR_GRAPH_BASE_LIFE, "base lifetime age expire", AlwaysAvailable, kReasonNone,
     CopyEmitterGraph, DrawBaseLifetimeRow},
    {"r_variation_life", kRibbon, FYR_GRAPH_VARIATION_LIFE, "lifetime variation age expire", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawVariationLifeRow},
};

// The first two items say "size ribbon width" and the last three "ribbon size", so the text
// "ribbon size" misses the base and variation rows while it finds the other three and the area
// size rows. "ribbon width" does the reverse here, and also finds the two fixed angle rows. The
// over-length width graph is kept in this group with the other widths, not with the over-length
// items further down.
const CatalogueItem kRibbonSize[] = {
    {"r_base_ribbon_width", kRibbon, FYR_GRAPH_BASE_WIDTH, "base size ribbon width", AlwaysAvailable, kReasonNone,
     CopyEmitterGraph, DrawRibbonBaseWidthRow},
    {"r_variation_ribbon_width", kRibbon, FYR_GRAPH_VARIATION_WIDTH, "variation size ribbon width", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawRibbonWidthVariationRow},
    {"r_overtime_width", kRibbon, FYR_GRAPH_OVERTIME_WIDTH, "ribbon size width overtime", AlwaysAvailable, kReasonNone,
     CopyEmitterGraph, DrawRibbonWidthOvertimeRow},
    {"r_overtime_ribbon_scale", kRibbon, FYR_GRAPH_OVERTIME_OVERALL_SCALE, "ribbon size scale overtime",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawRibbonOvertimeScaleRow},
    {"r_width_overlength", kRibbon, FYR_GRAPH_OVERLENGTH_WIDTH, "ribbon size width over length", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawRibbonWidthOverLengthRow},
};

// The UV scale row shares the UV offset row's keywords, and the heat
// response row the blend factor row's.
const CatalogueItem kRibbonColorBlendingUv[] = {
    {"r_overtime_color", kRibbon, FYR_GRAPH_OVERTIME_RED, "particle color overtime color ramp ", AlwaysAvailable,
     kReasonNone, CopyRibbonColorOvertimeGraphs, DrawColorOvertimeRow},
    {"r_emitter_hue", kRibbon, kNoGraph, "color hue", AlwaysAvailable, kReasonNone, nullptr, DrawEmitterHueRow},
    {"r_random_color", kRibbon, kNoGraph, "random color", AlwaysAvailable, kReasonNone, nullptr, DrawRandomColorRow},
    {"r_exclude_from_global_hue", kRibbon, kNoGraph, "exclude global hue color", AlwaysAvailable, kReasonNone, nullptr,
     DrawExcludeFromGlobalHueRow},
    {"r_overtime_blendfactor", kRibbon, FYR_GRAPH_OVERTIME_BLENDFACTOR,
     "blend factor overtime alpha blend additive blend color", AlwaysAvailable, kReasonNone, CopyEmitterGraph,
     DrawBlendFactorRow},
    {"r_overtime_heat_response", kRibbon, FYR_GRAPH_OVERTIME_HEAT_RESPONSE,
     "blend factor overtime alpha blend additive blend color", AlwaysAvailable, kReasonNone, CopyEmitterGraph,
     DrawHeatResponseRow},
    {"r_overtime_gradient_mapper", kRibbon, FYR_GRAPH_OVERTIME_GRADIENT_MAPPER, "texture influence overtime",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawGradientMapperRow},
    {"r_overtime_intensity", kRibbon, FYR_GRAPH_OVERTIME_INTENSITY,
     "intensity overtime alpha overtime additive blend color", AlwaysAvailable, kReasonNone, CopyEmitterGraph,
     DrawOvertimeIntensityRow},
    {"r_overtime_alpha_sharpness", kRibbon, FYR_GRAPH_OVERTIME_ALPHA_SHARPNESS, "alpha sharpness overtime",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawAlphaSharpnessRow},
    {"r_overtime_curved_alpha", kRibbon, FYR_GRAPH_OVERTIME_CURVED_ALPHA, "curved alpha overtime", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawCurvedAlphaRow},
    {"r_overtime_uv_offset_y", kRibbon, FYR_GRAPH_OVERTIME_UV_OFFSET_Y, "uv offset", AlwaysAvailable, kReasonNone,
     CopyEmitterGraph, DrawRibbonUvOffsetRow},
    {"r_overtime_uv_scale_y", kRibbon, FYR_GRAPH_OVERTIME_UV_SCALE_Y, "uv offset", AlwaysAvailable, kReasonNone,
     CopyEmitterGraph, DrawRibbonUvScaleRow},
};

// The first four items have an overtime counterpart in the colour group, with a graph and a row of
// their own, so "alpha sharpness" finds a pair and "alpha sharpness over length" only the item
// here. The two clip items use overtime ids and graphs although their keywords say "over length".
// That text therefore finds all six items and r_width_overlength from the size group.
const CatalogueItem kRibbonChangesOverLength[] = {
    {"r_overlength_intensity", kRibbon, FYR_GRAPH_OVERLENGTH_INTENSITY, "intensity over length", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawRibbonOverlengthIntensityRow},
    {"r_overlength_alpha_sharpness", kRibbon, FYR_GRAPH_OVERLENGTH_ALPHA_SHARPNESS, "alpha sharpness over length",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawRibbonOverlengthAlphaSharpnessRow},
    {"r_overlength_curved_alpha", kRibbon, FYR_GRAPH_OVERLENGTH_CURVED_ALPHA, "curved alpha over length",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawRibbonOverlengthCurvedAlphaRow},
    {"r_overlength_gradient_map", kRibbon, FYR_GRAPH_OVERLENGTH_GRADIENT_MAP, "gradient map over length color",
     AlwaysAvailable, kReasonNone, CopyEmitterGraph, DrawRibbonOverlengthGradientMapRow},
    {"r_overtime_clip_start", kRibbon, FYR_GRAPH_OVERTIME_CLIP_START, "ribbon start over length", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawRibbonClipStartRow},
    {"r_overtime_clip_end", kRibbon, FYR_GRAPH_OVERTIME_CLIP_END, "ribbon end over length", AlwaysAvailable,
     kReasonNone, CopyEmitterGraph, DrawRibbonClipEndRow},
};

// Columns of every group table: name, predicate, reason, tree node, items.
const CatalogueGroup kRibbonPathGroups[] = {
    {"Path Settings##treenode", AlwaysAvailable, kReasonNone, false, kRibbonPathSettings},
};
// The tree node flag has no effect while this is the section's only group: DrawGroup opens a node
// only when a section has more than one, so these rows stand directly under the section header.
// Adding a second group would turn this one into a node. ImGui does not show the part of a label
// from "##" on, but it still counts towards the widget's ID.
const CatalogueGroup kRibbonOptionsGroups[] = {
    {"Ribbon Options##treenode", HasRibbonPredicate, kReasonNoRibbon, true, kRibbonOptions},
};
// The last three items share IsSingleShotEmitter, so they come and go together as its answer
// changes, while the delay and single rows stay. The text "single spawn" finds four of the five
// items. Those whose predicate fails remain in the results without drawing a row, and turn up
// there once it holds, with no new search.
const CatalogueGroup kRibbonSpawnGroups[] = {
    {"Spawn Options##treenode", HasRibbonPredicate, kReasonNoRibbon, true, kRibbonSpawnOptions},
};
// Both items are always available, so this group has rows whenever a ribbon is current. The image
// item keeps "particle image" among its keywords, which lets that text find it for a ribbon too.
// "reverse" finds the animation options here and the path direction item.
const CatalogueGroup kRibbonImageGroups[] = {
    {"Ribbon Image##treenode", HasRibbonPredicate, kReasonNoRibbon, true, kRibbonImage},
};
// With three groups the tree nodes are really drawn, each with its own open state kept under its
// name. The groups can be AlwaysAvailable because the section's predicate is tested first. In the
// area size group the width, height and depth rows need an emission path, but the splatter row
// does not, so its node is not left empty on other ribbons. Group keys are built from the position
// in this table, so a new order changes them.
const CatalogueGroup kRibbonAttributesGroups[] = {
    {"Ribbon Area Size Overtime##treenode", AlwaysAvailable, kReasonNone, true, kRibbonAreaSizeOvertime},
    {"Ribbon Emitter Rotation##treenode", AlwaysAvailable, kReasonNone, true, kRibbonEmitterRotation},
    {"Ribbon Emitter Translation##treenode", AlwaysAvailable, kReasonNone, true, kRibbonEmitterTranslation},
};
// This section carries the after-draw callback for recording emitter changes, and the four
// sections before it have none. All rows queue into the editor's one pending list, so edits made
// in those sections wait there until this callback runs. It runs even when this section is closed
// or not available, because DrawPropertySections calls it outside that test. A section placed
// after this one would need a callback of its own.
const CatalogueGroup kRibbonBehaviourGroups[] = {
    {"Spawn Rate##treenode", AlwaysAvailable, kReasonNone, true, kRibbonSpawnRate},
    {"Ribbon Lifetime##treenode", AlwaysAvailable, kReasonNone, true, kRibbonLifetime},
    {"Ribbon Size##treenode", AlwaysAvailable, kReasonNone, true, kRibbonSize},
    {"Color, Blending and UV##treenode", AlwaysAvailable, kReasonNone, true, kRibbonColorBlendingUv},
    {"Changes Over Length##treenode", AlwaysAvailable, kReasonNone, true, kRibbonChangesOverLength},
};

// Columns: name, icon, predicate, reason, owner, after-draw, groups.
const CatalogueSection kRibbonSections[] = {
    {"Path Settings", 0xF45E, IsPathRibbon, kReasonNoPathEmitter, kRibbon, RecordPathPendingChanges, kRibbonPathGroups},
    {"Ribbon Options", 0xF5D6, HasRibbonPredicate, kReasonNoRibbon, kRibbon, nullptr, kRibbonOptionsGroups},
    {"Spawn Options", 0xF60B, HasRibbonPredicate, kReasonNoEmitter, kRibbon, nullptr, kRibbonSpawnGroups},
    {"Ribbon Image", 0xF039, HasRibbonPredicate, kReasonNoRibbon, kRibbon, nullptr, kRibbonImageGroups},
    {"Ribbon Attributes Overtime", 0xF036, HasRibbonPredicate, kReasonNoRibbon, kRibbon, nullptr,
     kRibbonAttributesGroups},
    {"Ribbon Behaviour", 0xF036, HasRibbonPredicate, kReasonNoRibbon, kRibbon, RecordEmitterPendingChanges,
     kRibbonBehaviourGroups},
};

}  // namespace

// The order of the table is the order in the window, and the point at which this is called decides
// the section numbers. Requests to open a property compare those numbers through section_index and
// the group keys, so the ribbon sections start at 10 only if ten sections are registered before
// them. A section added ahead of these shifts all six.
void AddRibbonProperties(Editor *editor) { RegisterCatalogueSections(editor, kRibbonSections); }

}  // namespace fyr_editor
