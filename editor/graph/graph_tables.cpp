// The editor's graph tables, built once at start-up and read-only afterwards
// (except the view state the graph editor keeps in its records):
// - the graph index tables: graph type to index within an item's graph set,
//   one table per item kind;
// - the graph flag table: which graphs may be copied between items of
//   different kinds;
// - the graph editor records: one GraphEditorSelection per graph type with
//   the title, plot id and axis labels the graph editor shows.
#include "editor/shell/editor.h"

#include <cstring>
#include <iterator>

namespace fyr_editor {

namespace {

// Index-table value of a graph type the kind does not own. Never read: every
// reader asks only for types its item's kind owns.
constexpr i32 kNotOwned = -1;

// A run of consecutive graph types that map to consecutive set indices.
struct IndexRun {
    u32 first_type;
    u32 last_type;
    i32 first_index;
};

// The transform graphs index the transform set, whatever the item kind.
constexpr IndexRun kEffectRuns[] = {
    {0, 16, 0},
    {89, 94, 0},
};

// Heat response (54) sits after curved alpha (59), before gradient mapper.
constexpr IndexRun kParticleEmitterRuns[] = {
    {17, 53, 0}, {55, 55, 37}, {57, 59, 38}, {54, 54, 41}, {60, 63, 42},
    {65, 74, 46}, {85, 88, 56}, {89, 94, 0},
};

// Heat response (54) sits after gradient mapper (60).
constexpr IndexRun kRibbonEmitterRuns[] = {
    {20, 28, 0},  {30, 30, 9},   {37, 37, 10}, {38, 38, 11}, {40, 40, 12}, {50, 53, 13},
    {57, 60, 17}, {54, 54, 21},  {62, 62, 22}, {64, 64, 23}, {75, 84, 24}, {89, 94, 0},
};

// Graph types that may be copied between items of different kinds: the
// transform graphs and the graphs both emitter kinds own, except path
// extrusion, arc size and arc offset (24-26).
constexpr u32 kCrossKindTypes[] = {
    20, 21, 22, 23, 27, 28, 30, 37, 38, 40, 50, 51, 52, 53, 54,
    57, 58, 59, 60, 62, 89, 90, 91, 92, 93, 94,
};

// Labels of one graph editor record. The records point at these texts and do
// not own them.
struct GraphLabels {
    const char *title;
    const char *plot_id;
    const char *value_axis_label;
};

#define FYR_GRAPH_LABELS(title, value_label) {title, "##" title, value_label}

constexpr GraphLabels kGraphLabels[kGraphEditorRecordCount] = {
    FYR_GRAPH_LABELS("Global Life", "Life Multiplier %"),
    FYR_GRAPH_LABELS("Global Amount", "Amount Multiplier %"),
    FYR_GRAPH_LABELS("Global Velocity", "Velocity Multiplier %"),
    FYR_GRAPH_LABELS("Global Noise", "Noise Multiplier %"),
    FYR_GRAPH_LABELS("Global Width", "Width Multiplier %"),
    FYR_GRAPH_LABELS("Global Height", "Height Multiplier %"),
    FYR_GRAPH_LABELS("Global Weight", "Weight Multiplier %"),
    FYR_GRAPH_LABELS("Global Roll Spin", "Spin Multiplier %"),
    FYR_GRAPH_LABELS("Global Pitch Spin", "Spin Multiplier %"),
    FYR_GRAPH_LABELS("Global Yaw Spin", "Spin Multiplier %"),
    FYR_GRAPH_LABELS("Global Stretch", "Stretch Multiplier %"),
    FYR_GRAPH_LABELS("Overal Scale", "Scale Multiplier %"),
    FYR_GRAPH_LABELS("Global Intensity", "Intensity Multiplier %"),
    FYR_GRAPH_LABELS("Global Splatter", "Splatter Multiplier %"),
    FYR_GRAPH_LABELS("Global Emitter Width", "Emitter Width Multiplier %"),
    FYR_GRAPH_LABELS("Global Emitter Height", "Emitter Height Multiplier %"),
    FYR_GRAPH_LABELS("Global Emitter Depth", "Emitter Depth Multiplier %"),
    // Emission pitch and yaw are shown together under one title.
    FYR_GRAPH_LABELS("Emission Angle", "Emission Angle (radians)"),
    FYR_GRAPH_LABELS("Emission Angle", "Emission Angle (radians)"),
    FYR_GRAPH_LABELS("Emission Range", "Emission Range (radians)"),
    FYR_GRAPH_LABELS("Splatter", "Splatter Radius"),
    FYR_GRAPH_LABELS("Emitter Width", "Emitter Width"),
    FYR_GRAPH_LABELS("Emitter Height", "Emitter Height"),
    FYR_GRAPH_LABELS("Emitter Depth", "Emitter Depth"),
    FYR_GRAPH_LABELS("Path Extrusion", "Path Extrusion Amount"),
    FYR_GRAPH_LABELS("Arc Size", "Arc Size (radians)"),
    FYR_GRAPH_LABELS("Arc Offset", "Arc Offset (radians)"),
    FYR_GRAPH_LABELS("Base Life", "Life (Milliseconds)"),
    {"Base Amount", "##BaseAmount", "Amount (per second)"},
    FYR_GRAPH_LABELS("Base Velocity", "Velocity (pixels per second)"),
    FYR_GRAPH_LABELS("Base Width", "Width (pixels)"),
    FYR_GRAPH_LABELS("Base Height", "Height (pixels)"),
    FYR_GRAPH_LABELS("Weight Velocity", "Weight (pixels per second)"),
    FYR_GRAPH_LABELS("Pitch Base Spin", "Pitch Spin (radians per second)"),
    FYR_GRAPH_LABELS("Yaw Base Spin", "Yaw Spin (radians per second)"),
    FYR_GRAPH_LABELS("Roll Base Spin", "Roll Spin (radians per second)"),
    FYR_GRAPH_LABELS("Base Noise Offset", "Noise Offset (pixels)"),
    FYR_GRAPH_LABELS("Life Variation", "Life (milliseconds)"),
    FYR_GRAPH_LABELS("Amount Variation", "Amount (per second)"),
    FYR_GRAPH_LABELS("Velocity Variation", "Velocity (pixels per second)"),
    FYR_GRAPH_LABELS("Width Variation", "Width Variation (pixels)"),
    FYR_GRAPH_LABELS("Height Variation", "Height Variation (pixels)"),
    FYR_GRAPH_LABELS("Weight Variation", "Weight"),
    FYR_GRAPH_LABELS("Path Scale Variation", "% Variation Amount"),
    FYR_GRAPH_LABELS("Pitch Spin Variation", "Pitch Spin (radians per second)"),
    FYR_GRAPH_LABELS("Yaw Spin Variation", "Yaw Spin (radians per second)"),
    FYR_GRAPH_LABELS("Roll Spin Variation", "Roll Spin (radians per second)"),
    FYR_GRAPH_LABELS("Noise Offset", "Randomness of noise offset"),
    FYR_GRAPH_LABELS("Noise Resolution", "Size of noise area"),
    FYR_GRAPH_LABELS("Motion Randomness Variation", "Amount of Randomness"),
    // The colour channels are edited together in the colour gradient editor;
    // these labels show only when one is opened on its own.
    FYR_GRAPH_LABELS("Red Overtime", "Red"),
    FYR_GRAPH_LABELS("Green Overtime", "Green"),
    FYR_GRAPH_LABELS("Blue Overtime", "Blue"),
    FYR_GRAPH_LABELS("Blendfactor Overtime", "Blendfactor"),
    FYR_GRAPH_LABELS("Heat Response Overtime", "Color Multiplier"),
    FYR_GRAPH_LABELS("Velocity Adjuster", "Velocity Multiplier"),
    // Type 56 names no graph.
    FYR_GRAPH_LABELS("No Graph", ""),
    FYR_GRAPH_LABELS("Intensity Overtime", "Intensity Multiplier"),
    FYR_GRAPH_LABELS("Alpha Sharpness Overtime", "Alpha Sharpness"),
    FYR_GRAPH_LABELS("Curved Alpha Overtime", "Curved Alpha"),
    FYR_GRAPH_LABELS("Gradient Mapper Overtime", "Point on Color Gradient"),
    FYR_GRAPH_LABELS("Velocity Overtime", "Velocity Multiplier"),
    FYR_GRAPH_LABELS("Width Overtime", "Width Multiplier"),
    FYR_GRAPH_LABELS("Height Overtime", "Height Multiplier"),
    FYR_GRAPH_LABELS("Ribbon Scale Overtime", "Scale Multiplier"),
    FYR_GRAPH_LABELS("Weight Overtime", "Weight Multiplier"),
    FYR_GRAPH_LABELS("Pitch Spin Overtime", "Pitch Spin Multiplier"),
    FYR_GRAPH_LABELS("Yaw Spin Overtime", "Yaw Spin Multiplier"),
    FYR_GRAPH_LABELS("Roll Spin Overtime", "Roll Spin Multiplier"),
    FYR_GRAPH_LABELS("Stretch Overtime", "Stretch Multiplier"),
    FYR_GRAPH_LABELS("Velocity Turbulance Overtime", "Turbulance Multiplier"),
    FYR_GRAPH_LABELS("Direction Turbulance Overtime", "Turbulance Multiplier"),
    FYR_GRAPH_LABELS("Direction Overtime", "Direction"),
    FYR_GRAPH_LABELS("Noise Resolution Overtime", "Noise Resolution Multiplier"),
    FYR_GRAPH_LABELS("Motion Randomness Overtime", "Motion Randomness Scale"),
    FYR_GRAPH_LABELS("UV Offset Y", "UV Offset Amount"),
    FYR_GRAPH_LABELS("UV Scale Y", "UV Scale Amount"),
    FYR_GRAPH_LABELS("Overlength Clip Start", "Clip Start"),
    FYR_GRAPH_LABELS("Overlength Clip End", "Clip End"),
    FYR_GRAPH_LABELS("Intensity Over Length", "Intensity Multiplier"),
    FYR_GRAPH_LABELS("Alpha Sharpness Over Length", "Alpha Sharpness"),
    FYR_GRAPH_LABELS("Curved Alpha Over Length", "Curved Alpha"),
    FYR_GRAPH_LABELS("Gradient Map Over Length", "Gradient Map"),
    FYR_GRAPH_LABELS("Width Over Length", "Base Width Scale Factor"),
    FYR_GRAPH_LABELS("Fixed Angle Overtime", "Radians"),
    FYR_GRAPH_LABELS("Life Scale Factor", "Base Life Scale Factor"),
    FYR_GRAPH_LABELS("Size Scale Factor", "Base Size Scale Factor"),
    FYR_GRAPH_LABELS("Velocity Scale Factor", "Base Velocity Scale Factor"),
    FYR_GRAPH_LABELS("Intensity Scale Factor", "Intensity Scale Factor"),
    FYR_GRAPH_LABELS("Transform Roll", "Angle (radians)"),
    FYR_GRAPH_LABELS("Transform Pitch", "Angle (radians)"),
    FYR_GRAPH_LABELS("Transform Yaw", "Angle (radians)"),
    FYR_GRAPH_LABELS("Translation X amount", "Translation amount"),
    FYR_GRAPH_LABELS("Translation Y amount", "Translation amount"),
    FYR_GRAPH_LABELS("Translation Z amount", "Translation amount"),
};

#undef FYR_GRAPH_LABELS

// The x-axis label follows the graph's time base.
const char *TimeAxisLabel(u32 type) {
    if (type == FYR_GRAPH_VARIATION_PATH_TRAJECTORY_SCALE) return "Millisecs";
    if (type == FYR_GRAPH_OVERTIME_BLENDFACTOR) return "Point on Gradient";
    if (type >= FYR_GRAPH_FACTOR_LIFE && type <= FYR_GRAPH_FACTOR_INTENSITY) return "Lifetime of Source Particle/Ribbon";
    if (type >= FYR_GRAPH_OVERLENGTH_INTENSITY && type <= FYR_GRAPH_OVERLENGTH_FIXED_ANGLE) return "Length of Ribbon";
    if (type == FYR_GRAPH_OVERTIME_OVERALL_SCALE ||
        (type >= FYR_GRAPH_OVERTIME_UV_OFFSET_Y && type <= FYR_GRAPH_OVERTIME_CLIP_END)) {
        return "Lifetime of Ribbon";
    }
    if ((type >= FYR_GRAPH_OVERTIME_RED && type <= FYR_GRAPH_OVERTIME_HEAT_RESPONSE) ||
        (type >= FYR_GRAPH_OVERTIME_INTENSITY && type <= FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS)) {
        return "Lifetime of Particle";
    }
    // The global, property, base and variation graphs, the velocity adjuster,
    // the transform graphs and type 56.
    return "Time (ms)";
}

void FillIndexTable(fyr_vector *table, const IndexRun *runs, u32 run_count) {
    if (!fyr__vector_reserve<i32>(table, kGraphTableSize) || !fyr__vector_resize<i32>(table, kGraphTableSize)) return;
    i32 *entries = fyr__vector_data<i32>(table);
    for (u32 type = 0; type < kGraphTableSize; ++type) entries[type] = kNotOwned;
    for (u32 r = 0; r < run_count; ++r) {
        for (u32 type = runs[r].first_type; type <= runs[r].last_type; ++type) {
            entries[type] = runs[r].first_index + (i32)(type - runs[r].first_type);
        }
    }
}

}  // namespace

void Editor::InitGraphLookupTables() {
    FillIndexTable(&graph_index_tables[FYR_GRAPH_SET_EFFECT], kEffectRuns, std::size(kEffectRuns));
    FillIndexTable(&graph_index_tables[FYR_GRAPH_SET_PARTICLE_EMITTER], kParticleEmitterRuns,
                   std::size(kParticleEmitterRuns));
    FillIndexTable(&graph_index_tables[FYR_GRAPH_SET_RIBBON_EMITTER], kRibbonEmitterRuns,
                   std::size(kRibbonEmitterRuns));
}

i32 Editor::InitGraphEditorRecords(fyr_vector *records) {
    for (u32 type = 0; type < kGraphEditorRecordCount; ++type) {
        GraphEditorSelection record;
        memset((void *)&record, 0, sizeof(record));
        for (GraphSlot &slot : record.slots) slot.graph_type = (i32)kNoGraphType;
        if (type == FYR_GRAPH_VARIATION_PATH_TRAJECTORY_SCALE) record.slots[0].graph_id.graph_index = 26;
        record.slot_count = 1;
        record.current_slot = 0;
        record.graph_type = (i32)type;
        // Empty graphs own nothing until the graph editor adds nodes, so the
        // byte copy into the vector below is safe.
        for (fyr_graph &snapshot : record.loop_snapshots) fyr__init_graph(&snapshot, FYR_GRAPH_NODES_PER_BUCKET);
        record.value_axis_label = kGraphLabels[type].value_axis_label;
        record.path_value_axis_label = type == FYR_GRAPH_OVERTIME_VELOCITY ? "Position Along Path" : "";
        record.time_axis_label = TimeAxisLabel(type);
        record.title = kGraphLabels[type].title;
        record.plot_id = kGraphLabels[type].plot_id;
        fyr__vector_push_back<GraphEditorSelection>(records, record);
    }
    return 0;
}

void Editor::InitGraphFlagTable() {
    if (!fyr__vector_reserve<u8>(&graph_flags, kGraphTableSize) || !fyr__vector_resize<u8>(&graph_flags, kGraphTableSize)) {
        return;
    }
    memset(graph_flags.data, 0, kGraphTableSize);
    for (u32 type : kCrossKindTypes) fyr__vector_data<u8>(&graph_flags)[type] = 1;
}

void Editor::FreeGraphTables() {
    for (u32 i = 0; i < graph_editor_records.count; ++i) {
        GraphEditorSelection *record = fyr__vector_at<GraphEditorSelection>(&graph_editor_records, i);
        for (fyr_graph &snapshot : record->loop_snapshots) fyr__free_graph_nodes(&snapshot);
    }
    fyr__vector_free(&graph_editor_records);
    current_graph_selection = nullptr;
    for (fyr_vector &table : graph_index_tables) fyr__vector_free(&table);
    fyr__vector_free(&graph_flags);
}

}  // namespace fyr_editor
