// Gathering an emitter's records for its report, and the message patterns
// the emitter reports share.
#include "editor/insights/emitter_view.h"

#include "editor/shell/editor.h"

namespace fyr_editor {

EmitterView::EmitterView(Editor *editor_, fyr_effect_descriptor *item_) : editor(editor_), item(item_) {
    fyr__init_emitter_properties(&properties);
    properties.emission_type = EmissionType_Point;
    if (const fyr_emitter_properties *own = fyr__get_emitter_properties(item)) properties = *own;
    if (item->type == FYR_DESCRIPTOR_PARTICLE_EMITTER) {
        if (const fyr_emitter_settings *own = fyr__get_emitter_settings(item)) settings = *own;
        if (const fyr_emitter_gpu_data *own = fyr__get_emitter_gpu_data(item)) gpu = *own;
    }
    path = fyr__get_emitter_path(item);
    image = static_cast<const fyr_image_record *>(item->image);
}

const char *EmitterView::ImageName() const { return image && image->name.data[0] ? image->name.data : "none"; }

f32 EmitterView::ImageFrames() const { return image ? image->frame_count : 0.0f; }

bool EmitterView::Is(bool (*predicate)(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *,
                                       fyr_emitter_path *)) const {
    return predicate(editor, item->parent, item, nullptr);
}

void WriteValuePattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages, bool any) {
    if (!any && !GraphIsUsed(graph)) return;
    const f64 first = GraphFirstValue(graph);
    const bool varies = GraphVaries(graph);
    if (!varies && first > 0.0) InsightsLine(out, messages.steady, first, kInsightsUnits);
    else if (varies) InsightsLine(out, messages.changing, first);
}

void WritePlainPattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages, bool any) {
    if (!any && !GraphIsUsed(graph)) return;
    const f64 first = GraphFirstValue(graph);
    if (!GraphVaries(graph)) InsightsLine(out, messages.steady, first, kInsightsUnits);
    else InsightsLine(out, messages.changing, first);
}

void WriteScalePattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages) {
    const f64 first = GraphFirstValue(graph);
    if (!GraphVaries(graph)) InsightsLine(out, messages.steady, first);
    else InsightsLine(out, messages.changing, first, (f64)GraphLastValue(graph));
}

void WriteImageAnimation(const EmitterView &view, fyr_stream *out, const char *prefix) {
    InsightsText(out, "This image has %.0f frames of animation", (f64)view.ImageFrames());
    if (view.Option(FYR_OPTION_IMAGE_ANIMATE)) {
        InsightsText(out, " and is set to [animate](%sanimation_options) over all the frames at %.0f frames per second.",
                     prefix, (f64)view.properties.image_frame_rate);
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
    if (view.Option(FYR_OPTION_IMAGE_RANDOM_START_FRAME))
        InsightsText(out,
                     " Note that [random start frame](%sanimation_options) is set so a random image from the "
                     "animation frames will be picked for each particle that is spawned.",
                     prefix);
}

}  // namespace fyr_editor
