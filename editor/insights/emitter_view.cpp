// Gathering an emitter's records for its report, and the message patterns
// and paragraphs that the particle and ribbon reports share.
#include "editor/insights/emitter_view.h"

#include "editor/properties/property_availability.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

// Collects what the report writers read, so that they need not fetch the records themselves.
// Properties, settings and GPU data are copied; path and image stay pointers into the effect's
// data and must remain valid as long as the view is used. The item must not be null.
EmitterView::EmitterView(Editor *editor_, fyr_effect_descriptor *item_) : editor(editor_), item(item_) {
    // The defaults go in first, so an item without a property record still gives the writers
    // defined values, with point as its emission type.
    fyr__init_emitter_properties(&properties);
    properties.emission_type = EmissionType_Point;
    if (const fyr_emitter_properties *own = fyr__get_emitter_properties(item)) properties = *own;
    // Settings and GPU data are only fetched for particle emitters. For another item type, such as
    // a ribbon, these two are not filled in here.
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        if (const fyr_emitter_settings *own = fyr__get_emitter_settings(item)) settings = *own;
        if (const fyr_emitter_gpu_data *own = fyr__get_emitter_gpu_data(item)) gpu = *own;
    }
    // May be null, so writers that need the path have to test it first, as WritePathSettings does.
    path = fyr__get_emitter_path(item);
    // The cast is not checked at run time, so item->image has to be null or point to an image
    // record. ImageName and ImageFrames handle the null case.
    image = static_cast<const fyr_image_record *>(item->image);
}

// A missing image and an image with an empty name both read as "none".
const char *EmitterView::ImageName() const { return image && image->name.data[0] ? image->name.data : "none"; }

// Returning 0 for a missing image lets callers treat it like a still one with a single test for
// more than one frame.
f32 EmitterView::ImageFrames() const { return image ? image->frame_count : 0.0f; }

// Lets the writers ask an availability question with just the predicate's name, by filling in the
// editor, the parent and the item.
bool EmitterView::Is(bool (*predicate)(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *,
                                       fyr_emitter_path *)) const {
    // The path argument is passed as null, so the predicate is not given the path held by this
    // view.
    return predicate(editor, item->parent, item, nullptr);
}

// For values where zero means there is nothing to say. Setting any skips the test for a used
// graph, but not the one for a positive value.
void WriteValuePattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages, bool any) {
    if (!any && !GraphIsUsed(graph)) return;
    const f64 first = GraphFirstValue(graph);
    const bool varies = GraphVaries(graph);
    // A constant 5 writes the steady text and a constant 0 writes nothing, while a varying graph
    // writes its text even if it starts at 0. The steady format receives the value and the units,
    // the changing format only the value.
    if (!varies && first > 0.0) InsightsLine(out, messages.steady, first, kInsightsUnits);
    else if (varies) InsightsLine(out, messages.changing, first);
}

// Differs from WriteValuePattern in that a constant of zero or below is written too, for values
// where zero is worth reporting.
void WritePlainPattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages, bool any) {
    if (!any && !GraphIsUsed(graph)) return;
    const f64 first = GraphFirstValue(graph);
    if (!GraphVaries(graph)) InsightsLine(out, messages.steady, first, kInsightsUnits);
    else InsightsLine(out, messages.changing, first);
}

// Has no test for use, so it writes one line in every case. The steady format receives one number
// and no units, the changing one the first and the last value; texts made for the other two
// patterns do not fit here.
void WriteScalePattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages) {
    const f64 first = GraphFirstValue(graph);
    if (!GraphVaries(graph)) InsightsLine(out, messages.steady, first);
    else InsightsLine(out, messages.changing, first, (f64)GraphLastValue(graph));
}

// Continues a sentence about the image that the caller has begun, and leaves the line open at the
// end. The prefix goes in front of the link targets.
void WriteImageAnimation(const EmitterView &view, fyr_stream *out, const char *prefix) {
    InsightsText(out, "This image has %.0f frames of animation", (f64)view.ImageFrames());
    if (view.Option(FYR_OPTION_IMAGE_ANIMATE)) {
        InsightsText(out, " and is set to [animate](%sanimation_options) over all the frames at %.0f frames per second.",
                     prefix, (f64)view.properties.image_frame_rate);
        // Reverse and play once only affect a running animation, so they are looked at only when
        // animation is on.
        if (view.Option(FYR_OPTION_IMAGE_REVERSE_ANIMATION))
            InsightsText(out, " This animation will run in [reverse](%sanimation_options).", prefix);
        if (view.Option(FYR_OPTION_IMAGE_PLAY_ONCE))
            InsightsText(out, "%s", " Once the animation reaches the end of the frames then it will stop animating.");
    } else {
        InsightsText(out,
                     " but does not [animate](%sanimation_options), it will just be a static frame set by the [start "
                     "frame](%sanimation_options).",
                     prefix, prefix);
    }
    // Outside the branches above because a random start frame matters for animated and static
    // images alike.
    if (view.Option(FYR_OPTION_IMAGE_RANDOM_START_FRAME))
        InsightsText(out,
                     " Note that [random start frame](%sanimation_options) is set so a random image from the "
                     "animation frames will be picked for each particle that is spawned.",
                     prefix);
}

// Opens the path settings for either kind of report. The path is read without a test and must not
// be null.
void WritePathGenerationLines(const fyr_emitter_path *path, fyr_stream *out, const char *prefix,
                              const char *reversed_line) {
    InsightsLine(out, "%s", "\n## Path Settings");
    InsightsLine(out, "%s", "### Path Generation");
    InsightsLine(out,
                 "  * There are %i nodes used to create the path. You can use the [path tools](path_tools) in the "
                 "preview tab to draw the path with various options available to get the path that you want.",
                 (i32)path->nodes.count);
    // The flag is one bit among several in path_flags. The caller's text is printed as it is, so
    // it cannot contain placeholders.
    if (path->path_flags & FYR_PATH_REVERSE_DIRECTION) InsightsLine(out, "%s", reversed_line);
    InsightsLine(out,
                 "  * The [offset](%spath_offset) of the path is set to %.2f, %.2f, %.2f. You can right click on any "
                 "node on the path (with [path tools](path_tools) active) and set the offset to that node. The offset "
                 "sets the origin of the path.",
                 prefix, (f64)path->path_handle_x, (f64)path->path_handle_y, (f64)path->path_handle_z);
}

// The result tells the caller whether a rotation section was started, so that it can leave out the
// lines that belong under it.
bool WritePathRotationRange(const fyr_emitter_path *path, fyr_stream *out, const char *prefix) {
    // Tested before the heading, so a range of 0 produces no output at all.
    if (path->path_rotation_range == 0.0f) return false;
    InsightsLine(out, "%s", "\n### Path Rotation");
    InsightsLine(out,
                 "  * The path is rotated within a range set by the [path rotation range](%spath_rotation_range) "
                 "value. Paths are rotated within a cone around the [pitch and yaw](%spath_rotation_pitch_yaw) "
                 "values.",
                 prefix, prefix);
    if (path->path_flags & FYR_PATH_ROTATION_RANGE_YAW_ONLY)
        InsightsLine(out,
                     "  * [Rotation Range on Y Axis Only](%spath_rotation_range_type) is checked so the path will "
                     "only be rotated around the y-axis only.",
                     prefix);
    return true;
}

// The word names the kind of item in the sentence, and the prefix goes in front of the link
// targets.
void WriteContinuousSpawnRate(const EmitterView &view, fyr_stream *out, const char *word, const char *prefix) {
    InsightsText(out, "  * This %s will continuously spawn particles ", word);
    // A changing rate is described without a number, as its first value would not hold for the
    // whole lifetime.
    if (view.Varies(FYR_GRAPH_BASE_AMOUNT))
        InsightsText(out,
                     "and the rate is changed over the lifetime of the %s as set on the [spawn rate](%sbase_amount) "
                     "graph. ",
                     word, prefix);
    else
        InsightsText(out, "at a rate of %.0f particles per second as set on the [spawn rate](%sbase_amount) graph. ",
                     (f64)view.First(FYR_GRAPH_BASE_AMOUNT), prefix);
    // Both branches end the line that the text above has left open.
    if (view.Used(FYR_GRAPH_VARIATION_AMOUNT))
        InsightsText(out, "The spawn rate will also [vary](%svariation_amount). \n", prefix);
    else
        InsightsText(out, "%s", "\n");
}

// Expects view.section to hold the caller's own lines already. It adds to them and does not clear
// them first.
void FinishSpawnOptions(EmitterView &view, fyr_stream *out, const SingleShotMessages &single_shot) {
    fyr_stream *section = &view.section;
    if (view.Is(IsSingleShotEmitter)) {
        InsightsText(section, single_shot.amount, (i32)view.properties.spawn_amount);
        if (view.properties.spawn_amount_variation != 0)
            InsightsText(section, single_shot.variation, (i32)view.properties.spawn_amount_variation);
        // A limit of 0 means the particles never expire, so it gets its own text instead of being
        // printed as zero loops.
        if (view.properties.single_shot_limit == 0) InsightsLine(section, "%s", single_shot.forever);
        else InsightsLine(section, single_shot.loops, (i32)view.properties.single_shot_limit);
    }
    // Runs for continuous emitters too, whose section then holds only the lines added by the
    // caller.
    WriteInsightsSection(out, "\n## Spawn Options", section);
    InsightsText(out, "%s", "\n");
}

void WriteColourChoice(const EmitterView &view, fyr_stream *out, const ColourMessages &messages) {
    // The random option is only considered when the colour changes. A constant colour gets the
    // same text with or without it.
    if (!view.Varies(FYR_GRAPH_OVERTIME_RED)) InsightsLine(out, "%s", messages.stays);
    else InsightsLine(out, "%s", view.Option(FYR_OPTION_RANDOM_COLOR) ? messages.random : messages.changes);
}

// Picks a text and leaves the writing to the caller. A constant response is judged against 1, the
// neutral point.
const char *HeatResponseLine(const EmitterView &view, const ColourMessages &messages) {
    const f32 first = view.First(FYR_GRAPH_OVERTIME_HEAT_RESPONSE), last = view.Last(FYR_GRAPH_OVERTIME_HEAT_RESPONSE);
    // Only the ends are compared: 0.5 to 1.5 rises and 2 to 1 falls. A graph that changes but
    // returns to its first value takes the falling text.
    if (view.Varies(FYR_GRAPH_OVERTIME_HEAT_RESPONSE)) return last > first ? messages.heat_rises : messages.heat_falls;
    if (first > 1.0f) return messages.heat_above;
    if (first < 1.0f) return messages.heat_below;
    return messages.heat_at_one;
}

void WriteTransparency(const EmitterView &view, fyr_stream *out, const ColourMessages &messages) {
    // The entries refer to the caller's messages without copying them, so the table must not
    // outlive this call.
    const struct {
        u32 type;
        const ValueMessages &messages;
    } lines[] = {{FYR_GRAPH_OVERTIME_INTENSITY, messages.intensity},
                 {FYR_GRAPH_OVERTIME_ALPHA_SHARPNESS, messages.sharpness},
                 {FYR_GRAPH_OVERTIME_CURVED_ALPHA, messages.curved}};
    // Each of the three graphs gets one line whether it varies or not, in the order of the table.
    for (const auto &line : lines)
        InsightsLine(out, "%s", view.Varies(line.type) ? line.messages.changing : line.messages.steady);
}

}  // namespace fyr_editor
