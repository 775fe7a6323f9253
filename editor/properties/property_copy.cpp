// Copying properties between effects and emitters: the copy-collect
// callbacks that fill a dragged header's payload, the copy callbacks of the
// property items, and the drop that runs them on a target in one collected
// history change.
#include <imgui.h>

#include "editor/commands/library_edits.h"
#include "editor/core/icons.h"
#include "editor/graph/graph_selection.h"
#include "editor/history/history.h"
#include "editor/properties/emitter_row_support.h"
#include "editor/properties/emitter_rows.h"
#include "editor/properties/properties_window_state.h"
#include "editor/properties/property_rows.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Null counts as neither kind, so the callbacks can test a descriptor without checking it first.
bool IsParticle(const fyr_effect_descriptor *d) { return d && d->type == FYR_DESCRIPTOR_PARTICLE_EMITTER; }
bool IsRibbon(const fyr_effect_descriptor *d) { return d && d->type == FYR_DESCRIPTOR_RIBBON_EMITTER; }

// Notes one field, by its key, in the history change being collected. The copy code writes the new
// value into the target first and calls this afterwards.
void Collect(Editor *editor, fyr_effect_descriptor *target, const char *key) {
    const fyr_str256 name = PropertyKey(key);
    editor->CollectValueChange(target, &name);
}

// The graph editor's title of a graph type.
const char *GraphTitle(Editor *editor, i32 type) {
    // Falls back to the plain word "Graph" when the type has no record or the record has no title,
    // so the text never receives a null string.
    const GraphEditorSelection *record = GraphSelectionRecord(editor, type);
    return record && record->title ? record->title : "Graph";
}

// Copies one graph from the source to the target and collects it; false
// when either lacks it.
bool CopyGraph(Editor *editor, fyr_effect_descriptor *source, fyr_effect_descriptor *target, i32 type) {
    // Both graphs are looked up before anything is written, so a missing one leaves the target as
    // it was. Callers use the result to name only those graphs that were really copied.
    fyr_graph *from = RowGraphOf(editor, source, type);
    fyr_graph *to = RowGraphOf(editor, target, type);
    if (!from || !to) return false;
    fyr__copy_graph(from, to, false);
    // Collected after the copy, and for the target's graph, since that is the one that changed.
    editor->CollectGraphChange(target, to);
    return true;
}

// As CopyGraph, with the line naming the graph.
void CopyTitledGraph(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source, fyr_effect_descriptor *target,
                     i32 type) {
    if (CopyGraph(editor, source, target, type)) fyr__stream_appendf(text, "%s", GraphTitle(editor, type));
}

// The graphs a row shows together with its item's graph: a multi-line row
// copies all of them, so that what the user sees is what is copied.
struct GraphCompanions {
    // `type` is the graph of the registry item; `others` are the further graphs drawn in its row,
    // with -1 for an unused slot.
    i32 type;
    i32 others[2];
};
// Only the first graph of a row is a key. Copying the global roll spin thus takes pitch and yaw
// along, while the global width takes only the height.
constexpr GraphCompanions kCompanions[] = {
    {FYR_GRAPH_GLOBAL_WIDTH, {FYR_GRAPH_GLOBAL_HEIGHT, -1}},
    {FYR_GRAPH_GLOBAL_ROLL_SPIN, {FYR_GRAPH_GLOBAL_PITCH_SPIN, FYR_GRAPH_GLOBAL_YAW_SPIN}},
    {FYR_GRAPH_BASE_ROLL_SPIN, {FYR_GRAPH_BASE_PITCH_SPIN, FYR_GRAPH_BASE_YAW_SPIN}},
    {FYR_GRAPH_VARIATION_ROLL_SPIN, {FYR_GRAPH_VARIATION_PITCH_SPIN, FYR_GRAPH_VARIATION_YAW_SPIN}},
    {FYR_GRAPH_OVERTIME_ROLL_SPIN, {FYR_GRAPH_OVERTIME_PITCH_SPIN, FYR_GRAPH_OVERTIME_YAW_SPIN}},
};

// Copies the item's own graph first, then its companions. A type that is no key in the table is
// copied alone.
void CopyGraphWithCompanions(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source,
                             fyr_effect_descriptor *target, i32 type) {
    CopyTitledGraph(editor, text, source, target, type);
    for (const GraphCompanions &row : kCompanions) {
        if (row.type != type) continue;
        for (i32 other : row.others) {
            // Type 0 is a real graph, so the test is for non-negative rather than non-zero. Each
            // companion is copied and named on its own, so one that is missing does not stop the
            // next.
            if (other >= 0) CopyTitledGraph(editor, text, source, target, other);
        }
    }
}

// A bit of a flag word set as in the source's.
void CopyBit(u32 *target, u32 source, u32 bit) { *target = (*target & ~bit) | (source & bit); }

// The colour ramp of the target baked again and given to the renderer.
void RefreshTargetRamp(Editor *editor, fyr_effect_descriptor *target) {
    // The ramp is baked through the library, so a target without one is left alone.
    if (!target->library) return;
    // The order matters: the ramp is baked first, then uploaded, so that the renderer gets the new
    // colours, and only then is the emitter's ramp index updated.
    fyr__update_color_ramp(target->library, target->graph_set_index);
    editor->UploadColorRamps();
    fyr__update_emitter_color_ramp_index(target);
}

// Shared by the base, variation and overtime size callbacks. The uniform bit of the source decides
// what is copied; the target's own bit is neither read nor changed here.
void CopySizeGraphs(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source, fyr_effect_descriptor *target,
                    u32 uniform_bit, i32 width, const char *uniform_line, const char *width_line,
                    const char *height_line) {
    if (!source || !target || source == target) return;
    // With uniform size the width graph stands for both dimensions, so the height graph is not
    // copied and the text speaks of size instead of width.
    if (source->property_flags & uniform_bit) {
        if (CopyGraph(editor, source, target, width)) fyr__stream_appendf(text, "%s", uniform_line);
        return;
    }
    if (CopyGraph(editor, source, target, width)) fyr__stream_appendf(text, "%s", width_line);
    // Relies on each height graph type following directly after its width type. Changing that
    // order in the graph types would copy a wrong graph here.
    if (CopyGraph(editor, source, target, width + 1)) fyr__stream_appendf(text, "%s", height_line);
}

// Copies the colour graphs as a set instead of one by one, then the colour options, and finally
// brings the baked ramp and the GPU records up to date.
void CopyColorGraphs(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source, fyr_effect_descriptor *target) {
    fyr_graph_set *from = ItemGraphSet(source, false);
    fyr_graph_set *to = ItemGraphSet(target, false);
    // Nothing has been touched yet at this point, so an item without a graph set leaves the target
    // unchanged and adds no text.
    if (!from || !to) return;
    // Both descriptor types are passed because source and target may be of different kinds, for
    // example a particle emitter dropped on a ribbon.
    fyr__copy_emitter_graphs(from, to, (i32)source->type, (i32)target->type);
    editor->ResetHueBase(target);
    // The loop counts through the graph types, so the colour channels must stay next to each
    // other, with red first and blue last.
    for (i32 type = (i32)FYR_GRAPH_OVERTIME_RED; type <= (i32)FYR_GRAPH_OVERTIME_BLUE; ++type) {
        editor->CollectGraphChange(target, RowGraphOf(editor, target, type));
    }
    fyr__stream_appendf(text, "Color Overtime Graph");
    CopyBit(&target->option_flags, source->option_flags, FYR_OPTION_RANDOM_COLOR);
    CopyBit(&target->option_flags, source->option_flags, FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE);
    Collect(editor, target, "random_color");
    Collect(editor, target, "exclude_from_global_hue");
    fyr__stream_appendf(text, "Random Color Property");
    fyr__stream_appendf(text, "Exclude From Global Hue Adjustments Property");
    // Has to follow the graph copy, because the ramp is baked from the target's graphs. The GPU
    // records are uploaded after it, once the ramp index has been updated.
    RefreshTargetRamp(editor, target);
    UploadRowGpuRecords(editor);
}

// A path for an emitter that has none (a new default path).
fyr_emitter_path *EnsurePath(fyr_effect_descriptor *target) {
    // A path the target already owns is reused, so repeated copies do not add further paths to the
    // library.
    if (target->emitter_path_index != FYR_INVALID_INDEX) return fyr__get_emitter_path(target);
    if (!target->library) return nullptr;
    // The index is stored first because the lookup on the next line finds the path through it.
    target->emitter_path_index = fyr__add_emitter_path(target->library);
    return fyr__get_emitter_path(target);
}

// The source's path copied into the target's (made when missing) and
// rebuilt; false when the source has none.
bool CopyPathRecord(Editor *editor, fyr_effect_descriptor *source, fyr_effect_descriptor *target) {
    fyr_emitter_path *from = fyr__get_emitter_path(source);
    if (!from) return false;
    fyr_emitter_path *to = EnsurePath(target);
    // A target without a library cannot be given a path; the copy then counts as not done.
    if (!to) return false;
    fyr__copy_emitter_path(from, to);
    // Rebuilding comes after the copy so that the nodes and the built path match the copied
    // settings.
    fyr__rebuild_path_nodes(to);
    editor->RebuildPath(to);
    return true;
}

// The emission type's graphs: none for a point, the line length for a
// line, the three area sizes otherwise.
void CopyEmissionShapeGraphs(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source,
                             fyr_effect_descriptor *target, u32 type) {
    // Chooses by the emission type of the source, which the caller has already written to the
    // target.
    if (type == EmissionType_Point) return;
    if (type == EmissionType_Line) {
        // Type 22 is the graph that the loop below calls the emitter height; for a line the same
        // graph holds its length.
        if (CopyGraph(editor, source, target, 22)) fyr__stream_appendf(text, "Line Length Graph");
        return;
    }
    const char *lines[3] = {"Emitter Width Graph", "Emitter Height Graph", "Emitter Depth Graph"};
    // The three sizes are consecutive graph types: 21 is the width, 22 the height and 23 the
    // depth. `lines` has the same order.
    for (i32 i = 0; i < 3; ++i) {
        if (CopyGraph(editor, source, target, 21 + i)) fyr__stream_appendf(text, "%s", lines[i]);
    }
}

// A copied type that needs more than its number: a path for Path, the
// source emitter for the paired types (the marks follow the pairings).
void CopyEmissionTypeNeeds(Editor *editor, fyr_effect_descriptor *source, fyr_effect_descriptor *target, u32 type) {
    // The path is copied only for a target that has none, so an existing path survives a change of
    // emission type. Replacing it is the job of CopyPathItemSettings.
    if (type == EmissionType_Path && target->emitter_path_index == FYR_INVALID_INDEX &&
        CopyPathRecord(editor, source, target)) {
        // CopyPathRecord has moved the values; this call adds them to the history change.
        CopyPathSettings(editor, target);
    }
    if (type != EmissionType_OtherEmitter && type != EmissionType_SpawnOnRibbon) return;
    fyr_emitter_properties *from = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to = fyr__get_emitter_properties(target);
    // An emitter never spawns on itself.
    if (!from || !to || from->paired_emitter_hash == target->path_hash) return;
    // The paired emitter is carried as a hash, so the target ends up spawning on the same emitter
    // as the source.
    to->paired_emitter_hash = from->paired_emitter_hash;
    Collect(editor, target, "paired_emitter_hash");
    if (target->parent) fyr__mark_paired_emitters(target->parent);
}

void CopyParticleEmissionOptions(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source,
                                 fyr_effect_descriptor *target) {
    // These three bits live in the option flags, the two after them in the property flags. Each is
    // copied on its own so that the other bits of the target stay as they are.
    for (u32 bit : {FYR_OPTION_SPAWN_ON_GRID, FYR_OPTION_GRID_SPAWN_CLOCKWISE, FYR_OPTION_FILL_AREA}) {
        CopyBit(&target->option_flags, source->option_flags, bit);
    }
    CopyBit(&target->property_flags, source->property_flags, FYR_PROPERTY_EDGE_TRAVERSAL);
    CopyBit(&target->property_flags, source->property_flags, FYR_PROPERTY_AREA_OPEN_ENDS);
    for (const char *key : {"fill_area", "spawn_on_grid", "grid_spawn_clockwise", "area_open_ends", "edge_traversal"})
        Collect(editor, target, key);
    for (const char *line : {"Fill Area", "Spawn on Grid", "Spawn Clockwise/Anti Clockwise", "Open Ended",
                             "Edge Traversal"})
        fyr__stream_appendf(text, "%s", line);
    fyr_emitter_properties *from = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to = fyr__get_emitter_properties(target);
    fyr_emitter_settings *from_settings = fyr__get_emitter_settings(source);
    fyr_emitter_settings *to_settings = fyr__get_emitter_settings(target);
    // The flags above are copied and collected even when a record is missing; only the grid
    // numbers and the direction are then left out.
    if (!from || !to || !from_settings || !to_settings) return;
    to->grid_rows = from->grid_rows;
    to->grid_columns = from->grid_columns;
    to->grid_depth = from->grid_depth;
    to_settings->emission_direction = from_settings->emission_direction;
    for (const char *key : {"grid_rows", "grid_columns", "grid_depth", "emission_direction"}) Collect(editor, target, key);
    // The same three grid fields are copied in both cases. For an icosphere they are merely
    // reported as its subdivisions.
    fyr__stream_appendf(text, "%s", from->emission_type == EmissionType_Icosphere ? "Icosphere Sub Divisions"
                                                                                   : "Grid Points");
    fyr__stream_appendf(text, "Emission Direction");
}

void CopyRibbonSettings(Editor *editor, fyr_stream *text, fyr_effect_descriptor *source,
                        fyr_effect_descriptor *target) {
    // Both descriptors must be ribbons with a settings record, as the pointers are used without a
    // test. CopyRibbonEmissionType checks the kind before it calls this.
    fyr_ribbon_settings *from = fyr__get_ribbon_settings(source);
    fyr_ribbon_settings *to = fyr__get_ribbon_settings(target);
    *to = *from;
    // Runs after the whole settings record has been assigned, so that the new segment count is the
    // one applied.
    fyr__apply_ribbon_segment_count(target);
    fyr_emitter_properties *from_properties = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to_properties = fyr__get_emitter_properties(target);
    if (from_properties && to_properties) to_properties->emission_type = from_properties->emission_type;
    CopyBit(&target->ribbon_flags, source->ribbon_flags, FYR_RIBBON_STATIC);
    for (const char *key : {"emission_type", "ribbon_segment_count", "static_ribbon", "ribbon_shader_type",
                            "ribbon_fixed_angle_normal_x", "ribbon_fixed_angle_normal_y",
                            "ribbon_fixed_angle_normal_z"})
        Collect(editor, target, key);
    for (const char *line : {"Emission Type", "Segment Count", "Static Spawn", "Compute Shader Type"})
        fyr__stream_appendf(text, "%s", line);
    // Decides only what the text reports: the normal came along with the record, and the fixed
    // angle graph is copied at the end whatever the shader type.
    if (to->ribbon_shader_type == 1) {
        fyr__stream_appendf(text, "Fixed Angle Graph");
        fyr__stream_appendf(text, "Fixed Angle Normal");
    }
    // Path ribbons skip the spawn size graphs. A source without a properties record counts as not
    // being a path, so its graphs are copied.
    if (!from_properties || from_properties->emission_type != EmissionType_Path) {
        const char *lines[3] = {"Ribbon Spawn Width Graph", "Ribbon Spawn Height Graph", "Ribbon Spawn Depth Graph"};
        // Types 21 to 23 again, the same graphs that CopyEmissionShapeGraphs uses for the
        // emitter's width, height and depth.
        for (i32 i = 0; i < 3; ++i) {
            if (CopyGraph(editor, source, target, 21 + i)) fyr__stream_appendf(text, "%s", lines[i]);
        }
    }
    CopyGraph(editor, source, target, FYR_GRAPH_OVERLENGTH_FIXED_ANGLE);
}

// The source's kind for a payload: 0 effect, 1 particle emitter, 2 ribbon.
fyr_effect_descriptor *PayloadSource(Editor *editor, u32 source_kind) {
    // The payload carries only the kind, so the source is whatever item of that kind is current
    // when this runs, and null when there is none. Kinds other than 0 and 1 fall through to the
    // ribbon.
    if (source_kind == 0) return editor->HasCurrentEffect() ? editor->current_effect : nullptr;
    if (source_kind == 1) return editor->HasCurrentEmitter() ? editor->current_emitter : nullptr;
    return editor->HasCurrentRibbon() ? editor->current_ribbon : nullptr;
}

// Effects own two separate ranges of graph types, both ends included. Emitter types lie between
// them, and a negative type is in neither.
bool IsEffectGraphType(i32 type) {
    return (type >= 0 && type <= (i32)FYR_GRAPH_GLOBAL_EMITTER_DEPTH) || (type >= (i32)FYR_GRAPH_TRANSFORM_ROLL && type <= 95);
}

// Runs every copy callback of the payload onto the target.
void RunCopies(Editor *editor, const PropertyGroupPayload *payload, fyr_effect_descriptor *source,
               fyr_effect_descriptor *target, fyr_stream *text) {
    // The callbacks have one signature for two uses. For an effect target, the effect pair holds
    // source and target and the emitter pair is null; for an emitter target, the emitter pair
    // holds them and there is no target effect.
    const bool effect_target = target->type == FYR_DESCRIPTOR_EFFECT;
    for (u32 i = 0; i < payload->items.count; ++i) {
        const PropertyItem *item = fyr__vector_at<PropertyItem>(&payload->items, i);
        if (!item->copy) continue;
        if (effect_target) {
            item->copy(item, text, editor, source, nullptr, target, nullptr);
            continue;
        }
        item->copy(item, text, editor, editor->current_effect, source, nullptr, target);
        // The colour callbacks refresh the ramp themselves. The heat response item gets it here,
        // after its copy has run, so that the ramp is baked with the new graph.
        if (item->graph_type == (i32)FYR_GRAPH_OVERTIME_HEAT_RESPONSE) RefreshTargetRamp(editor, target);
    }
}

}  // namespace

// --- Collecting the payload ---------------------------------------------------

void CollectGroupCopyItems(void *group_pointer, Editor *editor, fyr_effect_descriptor *effect,
                           fyr_effect_descriptor *emitter) {
    // Takes a void pointer so that it fits the group's collect callback. It only appends, which
    // lets a section gather several groups into one payload; emptying the list beforehand is left
    // to the caller.
    PropertyGroup *group = static_cast<PropertyGroup *>(group_pointer);
    fyr_vector *items = &editor->property_group_payload.items;
    for (u32 i = 0; group && i < group->items.count; ++i) {
        const PropertyItem *item = fyr__vector_at<PropertyItem>(&group->items, i);
        // An item that does not apply to the source is left out, so hidden values are not carried
        // along. The path argument is null, which makes the path predicates look up the emitter's
        // own.
        if (!item->copy || (item->predicate && !item->predicate(editor, effect, emitter, nullptr))) continue;
        if (items->count == items->capacity) {
            // Grows by half, starting at 8: 8, 12, 18, 27. The next line covers a capacity of 1,
            // where half rounds down to 0 and the list would not grow.
            u32 capacity = items->capacity ? items->capacity + items->capacity / 2 : 8;
            if (capacity < items->count + 1) capacity = items->count + 1;
            // If memory runs out, the items gathered so far stay in the payload.
            if (!fyr__vector_reserve<PropertyItem>(items, capacity)) return;
        }
        fyr__vector_push_back<PropertyItem>(items, *item);
    }
}

// Walks the groups in their registered order, so the payload lists the items in that order too. A
// group without a collect callback adds nothing.
void CollectSectionCopyItems(void *section_pointer, Editor *editor, fyr_effect_descriptor *effect,
                             fyr_effect_descriptor *emitter) {
    PropertySection *section = static_cast<PropertySection *>(section_pointer);
    for (u32 i = 0; section && i < section->groups.count; ++i) {
        PropertyGroup *group = fyr__vector_at<PropertyGroup>(&section->groups, i);
        if (group->collect) group->collect(group, editor, effect, emitter);
    }
}

// --- The drop -------------------------------------------------------------------

bool AcceptsPropertyPayload(Editor *editor, const PropertyGroupPayload *payload, fyr_effect_descriptor *target) {
    // Decides whether a drop may happen, without changing anything, and CopyPropertyPayload asks
    // again before it copies. The target is checked to be a live item before its type is read.
    if (!payload || !target || payload->items.count == 0 || !IsLiveItem(target)) return false;
    const bool effect_target = target->type == FYR_DESCRIPTOR_EFFECT;
    // One item that does not fit refuses the whole payload. An effect needs every graph type in
    // its own two ranges; an emitter refuses the global types, which come first in the numbering.
    for (u32 i = 0; i < payload->items.count; ++i) {
        const i32 type = fyr__vector_at<PropertyItem>(&payload->items, i)->graph_type;
        if (effect_target ? !IsEffectGraphType(type) : type <= (i32)FYR_GRAPH_GLOBAL_EMITTER_DEPTH) return false;
    }
    if (effect_target) {
        // An effect takes properties only from the current effect, and not from itself.
        return payload->source_kind == 0 && editor->HasCurrentEffect() && editor->current_effect != target;
    }
    // Any other kind of library item is refused as a target.
    if (!IsParticle(target) && !IsRibbon(target)) return false;
    if (payload->source_kind != 1 && payload->source_kind != 2) return false;
    // The selection is looked up again here, so a payload whose kind of source is no longer
    // selected is refused.
    fyr_effect_descriptor *source = PayloadSource(editor, payload->source_kind);
    return source && source != target;
}

// Returns the text of what was copied, empty when the drop is refused. The stream is handed over
// by value and not freed here, so its memory passes to the caller.
fyr_stream CopyPropertyPayload(Editor *editor, const PropertyGroupPayload *payload, fyr_effect_descriptor *target) {
    fyr_stream text = {};
    if (!AcceptsPropertyPayload(editor, payload, target)) return text;
    fyr_effect_descriptor *source = PayloadSource(editor, payload->source_kind);
    // The callbacks collect their changes one by one, so they have to run between this call and
    // FinishCollectedChange, which closes them into one history entry.
    editor->BeginCollectedChange(target);
    RunCopies(editor, payload, source, target, &text);
    editor->FinishCollectedChange(target, "properties copied from %s", source->name.data);
    // The stream has no data when no callback wrote a line, so an empty string takes its place in
    // the message.
    editor->PushNotification(IconText(0xF388), "Properties Copied", "The following properties were copied to %s:\n%s",
                             target->name.data, text.data ? text.data : "");
    if (editor->library && !editor->library->modified) editor->MarkLibraryModified();
    // Emitter properties feed the lookup data, which must be rebuilt after a copy. An effect
    // target skips this.
    if (target->type != FYR_DESCRIPTOR_EFFECT) MarkLookupDirty(editor);
    return text;
}

// Copies no values, whatever the name suggests: it adds the path and the keys of its settings to
// the history change. CopyPathRecord must have written the values before.
void CopyPathSettings(Editor *editor, fyr_effect_descriptor *emitter) {
    editor->CollectPathChange();
    for (const char *key : {"path_extrusion_type", "path_rotation_range", "path_rotation_pitch", "path_rotation_yaw",
                            "path_rotation_lifetime", "path_rotation_stagger", "path_handle_x", "path_handle_y",
                            "path_handle_z", "maximum_active_paths", "maximum_path_cycles", "path_node_count",
                            "path_mode_origin", "path_mode_node", "path_rotation_range_yaw_only",
                            "path_reverse_direction"})
        Collect(editor, emitter, key);
}

// --- Copy callbacks ---------------------------------------------------------------

#define FYR_COPY_ARGS                                                                                             \
    const PropertyItem *item, fyr_stream *text, Editor *editor, fyr_effect_descriptor *effect,                   \
        fyr_effect_descriptor *source, fyr_effect_descriptor *target_effect, fyr_effect_descriptor *target

// The item's graph type says what to copy, so one callback serves the effect's graph items.
// `effect` is the source here.
void CopyEffectGraph(FYR_COPY_ARGS) {
    (void)source, (void)target;
    if (!effect || !target_effect || effect == target_effect) return;
    CopyGraphWithCompanions(editor, text, effect, target_effect, item->graph_type);
}

void CopyEmitterGraph(FYR_COPY_ARGS) {
    (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    // Between a particle emitter and a ribbon a graph is copied only if the editor has flags for
    // its type; otherwise the item is passed over silently.
    if (source->type != target->type && !editor->GetGraphFlags((u32)item->graph_type)) return;
    CopyGraphWithCompanions(editor, text, source, target, item->graph_type);
    if (IsRibbon(target)) MarkLookupDirty(editor);
}

void CopyBaseSizeGraphs(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    CopySizeGraphs(editor, text, source, target, FYR_PROPERTY_BASE_UNIFORM_SIZE, FYR_GRAPH_BASE_WIDTH,
                   "Base Size Graph", "Base Width Graph", "Base Height Graph");
}

// Tests the same uniform bit as the base size, so base and variation are copied alike: both as one
// graph or both as two.
void CopyVariationSizeGraphs(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    CopySizeGraphs(editor, text, source, target, FYR_PROPERTY_BASE_UNIFORM_SIZE, FYR_GRAPH_VARIATION_WIDTH,
                   "Size Variation Graph", "Width Variation Graph", "Height Variation Graph");
}

// The size over lifetime has a uniform bit of its own, independent of the one for the base size.
void CopyOvertimeSizeGraphs(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    CopySizeGraphs(editor, text, source, target, FYR_PROPERTY_LIFETIME_UNIFORM_SIZE, FYR_GRAPH_OVERTIME_WIDTH,
                   "Size Overtime Graph", "Width Overtime Graph", "Height Overtime Graph");
}

void CopyColorOvertimeGraphs(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    CopyColorGraphs(editor, text, source, target);
}

// As CopyColorOvertimeGraphs, and marks the library as modified unless it already is.
void CopyRibbonColorOvertimeGraphs(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    CopyColorGraphs(editor, text, source, target);
    if (editor->library && !editor->library->modified) editor->MarkLibraryModified();
}

void CopyEmissionType(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    fyr_emitter_properties *from = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to = fyr__get_emitter_properties(target);
    if (!from || !to) return;
    // The type number and its shape graphs are carried over only between emitters of the same
    // kind. Otherwise the text says why they are missing.
    if (source->type == target->type) {
        to->emission_type = from->emission_type;
        Collect(editor, target, "emission_type");
        fyr__stream_appendf(text, "Emission Type");
        CopyEmissionShapeGraphs(editor, text, source, target, from->emission_type);
        // Needs the type to be set already, since a new path or pairing only has a use with it.
        CopyEmissionTypeNeeds(editor, source, target, from->emission_type);
    } else {
        fyr__stream_appendf(text, "Not the same emitter types so some emission properties not copied");
    }
    if (IsParticle(source) && IsParticle(target)) {
        CopyParticleEmissionOptions(editor, text, source, target);
        // Comes last so that the flags are worked out from the new type, options and properties
        // together.
        fyr__update_emitter_flags(target);
    }
}

// The handle lives in the descriptor itself, so this works between particle emitters and ribbons
// as well.
void CopyEmitterHandle(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    target->emitter_handle_x = source->emitter_handle_x;
    target->emitter_handle_y = source->emitter_handle_y;
    target->emitter_handle_z = source->emitter_handle_z;
    // Copied with the three numbers, so that a handle placed by hand does not land on a target
    // that still centres its own.
    CopyBit(&target->option_flags, source->option_flags, FYR_OPTION_EMITTER_HANDLE_AUTO_CENTER);
    for (const char *key : {"emitter_handle_x", "emitter_handle_y", "emitter_handle_z", "emitter_handle_auto_center"})
        Collect(editor, target, key);
    fyr__stream_appendf(text, "Center Emitter Handle");
    fyr__stream_appendf(text, "Emitter Handle/Offset");
}

void CopyEmitterLayer(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    fyr_emitter_properties *from = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to = fyr__get_emitter_properties(target);
    // The layer is the one value here that needs the properties records; without them the loop
    // length and the relative position are still copied.
    if (from && to) to->layer = from->layer;
    target->loop_length = source->loop_length;
    CopyBit(&target->option_flags, source->option_flags, FYR_OPTION_RELATIVE_POSITION);
    for (const char *key : {"layer", "loop_length", "relative_position"}) Collect(editor, target, key);
    for (const char *line : {"Layer", "Loop Length", "Relative Position"}) fyr__stream_appendf(text, "%s", line);
}

void CopyParticleImage(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    fyr_emitter_properties *from = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to = fyr__get_emitter_properties(target);
    if (!from || !to) return;
    target->image = source->image;
    // The last frame belongs to the image: a frame past it would read
    // beyond the image's frames.
    target->image_end_frame = source->image_end_frame;
    // Image, index, hash and frame numbers are copied together, so that they all speak of the same
    // image.
    to->image_index = from->image_index;
    to->image_hash = from->image_hash;
    to->image_frame_rate = from->image_frame_rate;
    to->image_start_frame = from->image_start_frame;
    for (u32 bit : {FYR_OPTION_IMAGE_ANIMATE, FYR_OPTION_IMAGE_REVERSE_ANIMATION, FYR_OPTION_IMAGE_PLAY_ONCE,
                    FYR_OPTION_IMAGE_RANDOM_START_FRAME})
        CopyBit(&target->option_flags, source->option_flags, bit);
    for (const char *key : {"image_hash", "image_frame_rate", "image_start_frame", "image_animate", "image_play_once",
                            "image_random_start_frame", "image_reverse_animation"})
        Collect(editor, target, key);
    for (const char *line : {"Image", "Animation Options", "Frame Rate"}) fyr__stream_appendf(text, "%s", line);
    // The image handle is in the GPU record, which is read here for particle emitters only. With a
    // ribbon on either side the copy ends with the image and its animation.
    if (!IsParticle(source) || !IsParticle(target)) return;
    fyr_emitter_gpu_data *from_gpu = fyr__get_emitter_gpu_data(source);
    fyr_emitter_gpu_data *to_gpu = fyr__get_emitter_gpu_data(target);
    if (!from_gpu || !to_gpu) return;
    to_gpu->image_handle_x = from_gpu->image_handle_x;
    to_gpu->image_handle_y = from_gpu->image_handle_y;
    Collect(editor, target, "image_handle_x");
    Collect(editor, target, "image_handle_y");
    fyr__stream_appendf(text, "Image Handle");
}

void CopyNoiseAlgorithm(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    // Instead of failing silently, the drop's text tells the user why nothing was copied.
    if (!IsParticle(source) || !IsParticle(target)) {
        fyr__stream_appendf(text, "The noise algorithm can only be copied to other particle emitters.");
        return;
    }
    // The kind check above matters for this line: a ribbon's settings index names ribbon settings,
    // not emitter settings.
    fyr__get_emitter_settings(target)->noise_algorithm = fyr__get_emitter_settings(source)->noise_algorithm;
    Collect(editor, target, "noise_algorithm");
    fyr__stream_appendf(text, "Noise Algorithm");
}

void CopyBillboarding(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    if (!IsParticle(source) || !IsParticle(target)) {
        fyr__stream_appendf(text, "Particle angle properties can only be copied to other particle emitters.");
        return;
    }
    // The billboard option sits in the GPU record, the alignment and angle settings in the emitter
    // settings, and the offsets in the descriptor, hence the three places written here.
    fyr__get_emitter_gpu_data(target)->billboard_option = fyr__get_emitter_gpu_data(source)->billboard_option;
    fyr_emitter_settings *from = fyr__get_emitter_settings(source);
    fyr_emitter_settings *to = fyr__get_emitter_settings(target);
    to->vector_align_type = from->vector_align_type;
    to->angle_setting = from->angle_setting;
    target->angle_offset = source->angle_offset;
    target->angle_offset_pitch = source->angle_offset_pitch;
    target->angle_offset_yaw = source->angle_offset_yaw;
    for (const char *key : {"billboard_option", "vector_align_type", "angle_offset", "angle_offset_pitch",
                            "angle_offset_yaw", "angle_setting"})
        Collect(editor, target, key);
    for (const char *line : {"Billboard Option", "Vector Align Type", "Angle Offsets", "Angle Settings"})
        fyr__stream_appendf(text, "%s", line);
    fyr__update_emitter_flags(target);
    // The billboard option has changed in the GPU record, so the records are uploaded once the
    // flags are up to date.
    UploadRowGpuRecords(editor);
}

void CopyDelaySpawning(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    fyr_emitter_properties *from = fyr__get_emitter_properties(source);
    fyr_emitter_properties *to = fyr__get_emitter_properties(target);
    if (!from || !to) return;
    to->spawn_amount = from->spawn_amount;
    to->single_shot_limit = from->single_shot_limit;
    target->delay_spawning = source->delay_spawning;
    CopyBit(&target->option_flags, source->option_flags, FYR_OPTION_SINGLE);
    for (const char *line : {"Spawn Amount", "Single Shot Limit", "Delay Spawning"}) fyr__stream_appendf(text, "%s", line);
    for (const char *key : {"spawn_amount", "single_shot_limit", "delay_spawning", "single"}) Collect(editor, target, key);
    // Spawn amount, limit, delay and the single bit apply to both kinds of emitter; what follows
    // is for particle emitters alone.
    if (!IsParticle(source) || !IsParticle(target)) return;
    fyr__stream_appendf(text, "Single Option");
    CopyBit(&target->property_flags, source->property_flags, FYR_PROPERTY_WRAP_SINGLE_SPRITE);
    Collect(editor, target, "wrap_single_sprite");
    fyr__stream_appendf(text, "Wrap Single Sprite in Animation");
}

void CopyRibbonEmissionType(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    // Stricter than most callbacks: the whole settings record is assigned in CopyRibbonSettings,
    // so both sides have to be ribbons.
    if (!IsRibbon(source) || !IsRibbon(target)) {
        fyr__stream_appendf(text, "None! You can only copy these properties between 2 ribbons.");
        return;
    }
    CopyRibbonSettings(editor, text, source, target);
    CopyBit(&target->option_flags, source->option_flags, FYR_OPTION_RELATIVE_POSITION);
    Collect(editor, target, "relative_position");
    fyr__stream_appendf(text, "Relative Position");
}

void CopyPathItemSettings(FYR_COPY_ARGS) {
    (void)item, (void)effect, (void)target_effect;
    if (!source || !target || source == target) return;
    // If the source has no path, nothing is copied, no text is added and the target keeps its
    // emission type.
    if (!CopyPathRecord(editor, source, target)) return;
    CopyPathSettings(editor, target);
    fyr__stream_appendf(text, "All path settings copied to %s and path built.", target->name.data);
    fyr_emitter_properties *properties = fyr__get_emitter_properties(target);
    // A target that already emits from a path is finished here. Any other is switched to Path, so
    // that the copied path takes effect.
    if (!properties || properties->emission_type == EmissionType_Path) return;
    properties->emission_type = EmissionType_Path;
    Collect(editor, target, "emission_type");
    fyr__stream_appendf(text, "Emission type was also changed to path");
    // Follows the change of type, because the flags depend on it; for a target that was already a
    // path emitter the function has returned before this.
    if (IsParticle(target)) fyr__update_emitter_flags(target);
}

#undef FYR_COPY_ARGS

}  // namespace fyr_editor
