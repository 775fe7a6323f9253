// The insights report of effects and sub-effects (draw order, looping, the
// global graphs that scale the whole effect, its emitters and its transform
// graphs), the links to an item's descendants, and WriteInsights, which
// picks the report by the item's type.
#include "editor/insights/insights_reports.h"
#include "editor/insights/insights_text.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Appended straight after a graph's text, which is why the texts in the tables below end with a
// space.
constexpr const char *kSeveralNodes =
    "There are several nodes on the graph so click the ellipsis next to the input to access the graph and see the "
    "changes on the graph.";

// One row per graph to report: the graph type to look up and the bullet to write when that graph
// is changed. A null text means WriteGlobalChanges picks the wording itself.
struct GraphText {
    u32 type;
    const char *text;
};

// The row order is the order of the bullets in the report. The texts are joined without
// separators, so each bullet after the first brings its own line break; a new row needs one too,
// or it would run on from the bullet before it.
constexpr GraphText kGlobalGraphs[] = {
    {FYR_GRAPH_GLOBAL_LIFE,
     "  * [The global life](global_life) graph has been changed so the lifetime of all particles in the effect will "
     "be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_AMOUNT,
     "\n  * [The global amount](global_amount) graph has been changed so the spawn rate of all particles in the "
     "effect (other then emitters with single spawn particles) will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_VELOCITY,
     "\n  * [The global velocity](global_velocity) graph has been changed so the velocity of all particles in the "
     "effect will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_NOISE,
     "\n  * [The global noise](global_noise) graph has been changed so the random movement (noise and simple motion "
     "randomness) of all particles in the effect will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_WIDTH, nullptr},  // the size texts below
    {FYR_GRAPH_GLOBAL_HEIGHT, nullptr},
    {FYR_GRAPH_GLOBAL_WEIGHT,
     "\n  * [The global weight](global_weight) graph has been changed so the weight of all particles in the effect "
     "will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_ROLL_SPIN,
     "\n  * [The global roll spin](global_spin) graph has been changed so the rate of spin for all particles in the "
     "effect will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_PITCH_SPIN,
     "\n  * [The global pitch spin](global_spin) graph has been changed so the rate of spin for all particles in the "
     "effect will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_YAW_SPIN,
     "\n  * [The global yaw spin](global_spin) graph has been changed so the rate of spin for all particles in the "
     "effect will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_STRETCH,
     "\n  * [The global stretch](global_stretch) graph has been changed so the amount that particles in the effect "
     "stretch based on their speed will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_OVERALL_SCALE,
     "\n  * [The overal scale](global_overall_scale) graph has been changed so the size of the effect overal will be "
     "adjusted. "},
    {FYR_GRAPH_GLOBAL_INTENSITY,
     "\n  * [The global intensity](global_intensity) graph has been changed so the intensity/transparency of all "
     "particles in the effect will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_SPLATTER,
     "\n  * [The global splatter](global_splatter) graph has been changed so the amount of positional variance when "
     "particles spawn will be scaled by this amount. "},
    {FYR_GRAPH_GLOBAL_EMITTER_WIDTH,
     "\n  * [The global emitter width](global_emitter_width) graph has been changed so any emitters that have an "
     "area size in the effect, the width of that area size will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_EMITTER_HEIGHT,
     "\n  * [The global emitter height](global_emitter_height) graph has been changed so any emitters that have an "
     "area size in the effect, the height of that area size will be scaled by the values in this graph. "},
    {FYR_GRAPH_GLOBAL_EMITTER_DEPTH,
     "\n  * [The global emitter depth](global_emitter_depth) graph has been changed so any emitters that have an "
     "area size in the effect, the depth of that area size will be scaled by the values in this graph. "},
};

// The width graph gets this text when the effect has uniform size, because one graph then stands
// for both dimensions. Otherwise width and height are reported apart with the two texts below.
constexpr const char *kGlobalSize =
    "\n  * [The global size](global_particle_size) graph has been changed so the size of all particles in the effect "
    "will be scaled by the values in this graph. ";
constexpr const char *kGlobalWidth =
    "\n  * [The global width](global_particle_size) graph has been changed so the width of all particles in the "
    "effect will be scaled by the values in this graph. ";
constexpr const char *kGlobalHeight =
    "\n  * [The global height](global_particle_size) graph has been changed so the height of all particles in the "
    "effect will be scaled by the values in this graph. ";

// These graphs are offsets rather than multipliers, so WriteTransformChanges compares them with 0
// where the global graphs are compared with 1. They are reported for root effects and sub effects
// alike.
constexpr GraphText kTransformGraphs[] = {
    {FYR_GRAPH_TRANSFORM_ROLL,
     "\n  * [The effect roll](effect_transform_roll) graph has been changed so the roll of the effect in 3d will be "
     "adjusted. Every emitter in the effect rolls with it, and so do their particles when they are set to a "
     "relative position under Spawn Options. "},
    {FYR_GRAPH_TRANSFORM_PITCH,
     "\n  * [The effect pitch](effect_transform_pitch) graph has been changed so the pitch of the effect in 3d will "
     "be adjusted. Every emitter in the effect pitches with it, and so do their particles when they are set to a "
     "relative position under Spawn Options. "},
    {FYR_GRAPH_TRANSFORM_YAW,
     "\n  * [The effect yaw](effect_transform_yaw) graph has been changed so the yaw of the effect in 3d will be "
     "adjusted. Every emitter in the effect turns with it, and so do their particles when they are set to a "
     "relative position under Spawn Options. "},
    {FYR_GRAPH_TRANSFORM_TRANSLATE_X,
     "\n  * [The effect translation x](effect_transform_translate_x) graph has been changed so the effect will be "
     "translated along the x axis. "},
    {FYR_GRAPH_TRANSFORM_TRANSLATE_Y,
     "\n  * [The effect translation y](effect_transform_translate_y) graph has been changed so the effect will be "
     "translated along the y axis. "},
    {FYR_GRAPH_TRANSFORM_TRANSLATE_Z,
     "\n  * [The effect translation z](effect_transform_translate_z) graph has been changed so the effect will be "
     "translated along the z axis. "},
};

// An effect counts as a sub effect only when its direct parent is a particle or ribbon emitter;
// without a parent, or under a parent of another type, it is reported as a root effect. A true
// result also guarantees the parent that WriteSubEffectNote reads.
bool IsSubEffect(const fyr_effect_descriptor *effect) {
    const fyr_effect_descriptor *parent = effect->parent;
    return parent && (parent->type == FYR_DESCRIPTOR_PARTICLE_EMITTER || parent->type == FYR_DESCRIPTOR_RIBBON_EMITTER);
}

// A graph that differs from its resting value `rest`, with the several-nodes
// note when it varies.
void AppendChangedGraph(fyr_stream *section, const fyr_graph *graph, f32 rest, const char *text) {
    // A graph without nodes has no first value to compare, so it is left out before
    // GraphFirstValue is asked.
    if (GraphNodeCount(graph) == 0) return;
    const bool varies = GraphVaries(graph);
    // Both conditions are needed. With a rest of 1, a constant 1 is skipped and a constant 0.5
    // gets the text alone, while a graph that starts at 1 and falls to 0 is still reported, with
    // the extra note, although its first value equals the rest.
    if (GraphFirstValue(graph) == rest && !varies) return;
    InsightsText(section, "%s", text);
    if (varies) InsightsText(section, "%s", kSeveralNodes);
}

void WriteDrawOrder(fyr_stream *out, const fyr_effect_descriptor *effect) {
    // Age is tested first, so if both order flags are set the effect is described as ordered by
    // age and the depth details are not written.
    if (effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_AGE) {
        InsightsLine(out, "%s",
                     "  * The effect is [ordered by age](draw_order) so particle sprites will be drawn in the order "
                     "that they are spawned.");
    } else if (effect->effect_flags & FYR_EFFECT_DRAW_ORDER_BY_DEPTH) {
        // This bullet is left open on purpose: one of the two texts below completes the same line,
        // and each of them ends it with its own line break.
        InsightsText(out, "%s",
                     "  * The effect is [ordered by depth](draw_order) so particle sprites will be drawn in depth "
                     "order from the camera position. ");
        // The number of sort passes is mentioned only without the guaranteed order, where it
        // limits how much sorting is done in a frame.
        if (effect->effect_flags & FYR_EFFECT_GUARANTEED_DRAW_ORDER)
            InsightsText(out, "%s",
                         "Particles will also be guaranteed to be in order each frame using an insertion sort "
                         "algorithm.\n");
        else
            InsightsText(out,
                         "For extra performance particles will not be guaranteed to be in order each frame and use "
                         "%i sort passes each frame to order particles in a more lazy way using bubble sort.\n",
                         (i32)effect->sort_passes);
    } else {
        InsightsLine(out, "%s",
                     "  * The effect is [unordered](draw_order) so particle sprites will be drawn by each emitter as "
                     "they appear in the effect. No effort is made to keep the particles in order: emitters higher "
                     "in the list draw first, like layers, and later emitters draw over them. When every emitter "
                     "uses additive blending the order does not matter.");
    }
}

// Loop length and noise offset range; whether anything was written.
bool WriteEffectTiming(fyr_stream *out, const fyr_effect_descriptor *effect) {
    // Zero means unset for both values, and an unset value gets no bullet. The result tells the
    // caller whether a list was started, which the sub effect report uses to decide on a blank
    // line.
    bool wrote = false;
    if (effect->loop_length != 0.0f) {
        // The length is printed without decimals, so 2500 reads as "every 2500 milliseconds".
        InsightsLine(out,
                     "  * This effect is set to [loop over](effect_loop_length) it's graph data every %.0f "
                     "milliseconds.",
                     (double)effect->loop_length);
        wrote = true;
    }
    if (effect->noise_base_offset_range != 0.0f) {
        InsightsLine(out,
                     "  * The [base noise offset range](noise_base_offset_range) is set to %.1f. A game can change "
                     "the base noise offset of each effect it plays so that their noise paths vary and do not "
                     "repeat.",
                     (double)effect->noise_base_offset_range);
        wrote = true;
    }
    return wrote;
}

// Call only for an effect that IsSubEffect accepted: the parent is read without a null test.
void WriteSubEffectNote(Editor *editor, fyr_stream *out, fyr_effect_descriptor *effect) {
    fyr_effect_descriptor *parent = effect->parent;
    const EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(parent));
    // The root stored in the parent's editor record is used while it is still live; without a
    // record or a live root, the tree is searched upwards from the parent instead.
    fyr_effect_descriptor *root = record && IsLiveItem(record->root_effect) ? record->root_effect
                                                                             : fyr__get_root_effect(parent);
    InsightsLine(out,
                 "This effect is a sub effect that's contained within another emitter. That means that every particle "
                 "that is spawned by the parent emitter **(%s)** will have this effect attached to it, move with the "
                 "particle and spawn any other particles like any other effect. This effect has no global attributes "
                 "as they only exist in the root effect **(%s)**",
                 parent->name.data, root ? root->name.data : "");
}

// Bullets are collected in `section` first, so that the heading is written only when at least one
// graph has changed. The buffer is shared with WriteTransformChanges, and each of the two clears
// it before use.
void WriteGlobalChanges(fyr_stream *out, fyr_stream *section, fyr_effect_descriptor *effect) {
    ClearInsightsText(section);
    const bool uniform = (effect->effect_flags & FYR_EFFECT_GLOBAL_UNIFORM_SIZE) != 0;
    for (const GraphText &entry : kGlobalGraphs) {
        const fyr_graph *graph = ItemGraphOfType(effect, entry.type);
        const char *text = entry.text;
        // With uniform size the width row reports "global size" and the height row becomes null
        // and is skipped, so the height graph is not reported even if it was edited. Without it,
        // each row gets its own text.
        if (entry.type == FYR_GRAPH_GLOBAL_WIDTH) text = uniform ? kGlobalSize : kGlobalWidth;
        if (entry.type == FYR_GRAPH_GLOBAL_HEIGHT) text = uniform ? nullptr : kGlobalHeight;
        // Global graphs are multipliers, so 1 is the value that changes nothing.
        if (text) AppendChangedGraph(section, graph, 1.0f, text);
    }
    if (!HasInsightsText(section)) return;
    InsightsLine(out, "%s", "\n## Global Graph Changes");
    // The collected text goes through "%s" and is not used as the format itself, so a percent sign
    // in it would be printed as it stands.
    InsightsLine(out, "%s", section->data);
}

void WriteEmitterList(Editor *editor, fyr_stream *out, fyr_effect_descriptor *effect) {
    // Only visible children count, matching what WriteChildLinks lists, so an effect whose
    // emitters are all hidden gets no heading.
    if (VisibleChildCount(effect) == 0) return;
    InsightsLine(out, "%s", "\n### Emitters In This Effect");
    InsightsLine(out, "%s",
                 "Click the links below to hightlight where the emitter in the effect. To edit any emitter in the "
                 "effect simply click it in the library list.");
    WriteChildLinks(editor, out, effect);
}

void WriteTransformChanges(fyr_stream *out, fyr_stream *section, fyr_effect_descriptor *effect) {
    ClearInsightsText(section);
    // Zero is the resting value here: no rotation and no translation. A constant 0 stays out of
    // the report, while a roll graph that starts at 0 and then varies is included.
    for (const GraphText &entry : kTransformGraphs)
        AppendChangedGraph(section, ItemGraphOfType(effect, entry.type), 0.0f, entry.text);
    if (!HasInsightsText(section)) return;
    InsightsLine(out, "%s", "\n## Effect Transform Changes");
    InsightsLine(out, "%s", section->data);
}

void WriteEffectInsights(Editor *editor, fyr_stream *out, fyr_effect_descriptor *effect) {
    // One scratch buffer serves both graph sections. It starts empty, grows as the sections need
    // it and is freed once at the end, so an early return added to this function would have to
    // free it too.
    fyr_stream section = {};
    const bool sub_effect = IsSubEffect(effect);
    if (sub_effect) {
        InsightsLine(out, "## %s - Sub Effect Insights", effect->name.data);
        // The blank line closes the bullet list; without it Markdown would take the note that
        // follows as a continuation of the last bullet. The root report needs no such line,
        // because the sections after its timing open with a line break of their own.
        if (WriteEffectTiming(out, effect)) InsightsText(out, "%s", "\n");
        WriteSubEffectNote(editor, out, effect);
    } else {
        InsightsLine(out, "## %s - Effect Insights", effect->name.data);
        WriteDrawOrder(out, effect);
        WriteEffectTiming(out, effect);
        // Global graphs and the emitter list belong to the root report only; the sub effect note
        // tells the reader that such an effect has no global attributes.
        WriteGlobalChanges(out, &section, effect);
        WriteEmitterList(editor, out, effect);
    }
    WriteTransformChanges(out, &section, effect);
    fyr__stream_free(&section);
}

}  // namespace

// Counts direct children only. A hidden item remains in the children array, so the array's own
// count can be higher than the number of links written.
u32 VisibleChildCount(fyr_effect_descriptor *item) {
    u32 count = 0;
    for (u32 i = 0; i < item->children.count; ++i)
        if (!fyr__is_hidden(fyr__descriptor_at(&item->children, i))) ++count;
    return count;
}

// Writes the first level of links and leaves everything deeper to WriteDescendantLinks. Both the
// default author notes and the effect report use it, so a change of format shows in both.
void WriteChildLinks(Editor *editor, fyr_stream *out, fyr_effect_descriptor *item) {
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        // Skipping a hidden child also skips its whole subtree, even where items below it are not
        // hidden themselves.
        if (fyr__is_hidden(child)) continue;
        InsightsLine(out, "  * [%s](%s)", child->name.data, child->path.data);
        // Depth 1 is the first nested level, so these links are indented one step further than the
        // child's own.
        editor->WriteDescendantLinks(out, child, 1);
    }
}

void Editor::WriteDescendantLinks(fyr_stream *out, fyr_effect_descriptor *item, i32 depth) {
    for (u32 i = 0; i < item->children.count; ++i) {
        fyr_effect_descriptor *child = fyr__descriptor_at(&item->children, i);
        if (fyr__is_hidden(child)) continue;
        // Two spaces per level come on top of the two in the bullet text: depth 1 puts the
        // asterisk after 4 spaces and depth 2 after 6, which Markdown reads as nested lists.
        for (i32 level = 0; level < depth; ++level) InsightsText(out, "%s", "  ");
        InsightsLine(out, "  * [%s](%s)", child->name.data, child->path.data);
        WriteDescendantLinks(out, child, depth + 1);
    }
}

void Editor::WriteInsights(fyr_stream *out, fyr_effect_descriptor *item) {
    // Cleared before the item is checked, so an item that is no longer live leaves an empty report
    // instead of the previous item's text.
    ClearInsightsText(out);
    if (!IsLiveItem(item)) return;
    switch (item->type) {
    case FYR_DESCRIPTOR_EFFECT: WriteEffectInsights(this, out, item); break;
    case FYR_DESCRIPTOR_PARTICLE_EMITTER: WriteParticleEmitterInsights(this, out, item); break;
    case FYR_DESCRIPTOR_RIBBON_EMITTER: WriteRibbonEmitterInsights(this, out, item); break;
    // Other item types have no report, and the text stays empty for them.
    default: break;
    }
}

}  // namespace fyr_editor
