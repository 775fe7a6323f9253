// The ribbon report's colour, texture animation and changes along the
// ribbon's length.
#include "editor/insights/emitter_view.h"
#include "editor/library/effect_records.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Filled by position in the same order as the particle report's table: random, changing and steady
// colour, then heat response rising, falling, above 1, below 1 and at 1, then a steady and a
// changing text each for intensity, alpha sharpness and curved alpha. The shared helpers pick
// entries by member, so a misplaced text would appear under the wrong condition. The links carry
// the "r_" prefix here.
constexpr ColourMessages kRibbonColour = {
    "  * The ribbon picks a [random color](r_random_color) from the [color ramp](r_overtime_color) when spawned.",
    "  * The ribbon [changes color](r_overtime_color) over its lifetime according to the [gradient "
    "mapper](r_overtime_gradient_mapper) graph.",
    "  * The ribbon [stays the same color](r_overtime_color) for the duration of its lifetime.",
    "  * The ribbon's [heat response](r_overtime_heat_response) rises over its lifetime. The graph multiplies the RGB "
    "of the [color ramp](r_overtime_color) when the ramp is plotted: above 1 pushes the colour into HDR and below 1 "
    "dims it, at no cost in the fragment shader.",
    "  * The ribbon's [heat response](r_overtime_heat_response) falls over its lifetime. The graph multiplies the RGB "
    "of the [color ramp](r_overtime_color) when the ramp is plotted, so the ribbon starts hotter and cools down, at no "
    "cost in the fragment shader.",
    "  * The ribbon's [heat response](r_overtime_heat_response) stays above 1 across its lifetime, boosting the [color "
    "ramp](r_overtime_color) into HDR for a hotter, more intense look. It is multiplied into the ramp when the ramp is "
    "plotted, so the fragment shader does no extra work.",
    "  * The ribbon's [heat response](r_overtime_heat_response) stays below 1 across its lifetime, dimming the [color "
    "ramp](r_overtime_color). The heat response value is multiplied into the ramp's RGB at plot time so the fragment "
    "shader does no extra work to apply it.",
    "  * The ribbon's [heat response](r_overtime_heat_response) sits at 1 across its lifetime so the [color "
    "ramp](r_overtime_color) is rendered as authored. Set it above 1 for an HDR glow or below 1 to cool the colours "
    "down, without any cost in the shader.",
    {"  * The ribbon's [intensity](r_overtime_intensity) stays the same over its lifetime.",
     "  * The ribbon changes its [intensity](r_overtime_intensity) over its lifetime. Intensity controls how "
     "transparent the ribbon is where 0 is transparent and higher numbers are more opaque. Values can go above 1 to "
     "render the ribbon more intensely."},
    {"  * The ribbon maintains the same [alpha sharpness](r_overtime_alpha_sharpness) over its lifetime. Alpha "
     "sharpness changes how sharp the texture looks where 0 is no sharpness and 1 is the most sharp.",
     "  * The ribbon changes its [alpha sharpness](r_overtime_alpha_sharpness) over its lifetime. Alpha sharpness "
     "changes how sharp the texture looks where 0 is no sharpness and 1 is the most sharp."},
    {"  * The ribbon maintains its [curved alpha](r_overtime_curved_alpha) over its lifetime. Combined with alpha "
     "sharpness this can dissolve the ribbon based on the alpha levels in the texture.",
     "  * The ribbon changes its [curved alpha](r_overtime_curved_alpha) over its lifetime. Combined with alpha "
     "sharpness this can dissolve the ribbon based on the alpha levels in the texture."},
};

// A hue offset: the emitter's colour-hint option, or a hue the user dialled
// in for it (kept in its editor record).
bool ShiftsHue(const EmitterView &view) {
    // The option alone is enough, so the editor record is looked up only when it is off.
    if (view.Option(FYR_OPTION_USE_COLOR_HINT)) return true;
    // The record is found through the user data stored on the descriptor, and the lookup may yield
    // no record.
    const EffectEditorRecord *record = view.editor->GetEffectRecord(fyr__get_descriptor_user_data(view.item));
    // A missing record counts as no shift, and the null test must stay ahead of the read of hue.
    // Any hue other than 0 counts, so both 30 and -30 make this true.
    return record && record->hue != 0.0f;
}

void WriteRibbonBlend(const EmitterView &view, fyr_stream *out) {
    const f32 first = view.First(FYR_GRAPH_OVERTIME_BLENDFACTOR), last = view.Last(FYR_GRAPH_OVERTIME_BLENDFACTOR);
    // A changing graph is dealt with entirely inside this block. The return keeps it from also
    // getting the steady text below, which judges the blend by the first value only.
    if (view.Varies(FYR_GRAPH_OVERTIME_BLENDFACTOR)) {
        if (first != last)
            InsightsLine(out, "%s",
                         "  * The ribbon changes its [blendfactor](r_overtime_blendfactor) from additive to alpha "
                         "blended over the course of it's lifetime.");
        return;
    }
    // Reached only by a steady blend factor, so its first value stands for the whole graph. A
    // value of 0.49 is described as additive, and 0.5 already as alpha blended.
    InsightsLine(out, "%s",
                 first < 0.5f ? "  * The ribbon's [blendfactor](r_overtime_blendfactor) is closer to 0 meaning it will "
                                "have an additive blend."
                              : "  * The ribbon's [blendfactor](r_overtime_blendfactor) is closer to 1 meaning it will "
                                "be more alpha blended.");
}

}  // namespace

// Follows the same sequence as the particle colour section, with the shared helpers choosing from
// the ribbon table, and then adds the two hue lines.
void WriteRibbonColour(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n### Ribbon Color");
    // The same table has to go to the colour, heat response and transparency helpers, or the
    // section would mix ribbon and particle wording.
    WriteColourChoice(view, out, kRibbonColour);
    WriteRibbonBlend(view, out);
    InsightsLine(out, "%s", HeatResponseLine(view, kRibbonColour));
    WriteTransparency(view, out, kRibbonColour);
    // The two hue rules are independent, so a ribbon can get both lines: its own offset is
    // separate from whether it follows the global hue of the parent effect.
    WriteInsightsRules(out, {
        {ShiftsHue(view),
         "  * The ribbon uses a color hue offset via [emitter hue](r_emitter_hue) so the colors are shifted "
         "on the hue wheel."},
        {view.Option(FYR_OPTION_EXCLUDE_FROM_GLOBAL_HUE),
         "  * The ribbon is [excluded from the global hue](r_exclude_from_global_hue) so global hue changes "
         "on the parent effect won't affect it."},
    });
}

// Writes up to two subsections with separate conditions. The texture animation part does not
// return early, so a ribbon without it can still get the changes over length.
void WriteRibbonLength(const EmitterView &view, fyr_stream *out) {
    if (view.Used(FYR_GRAPH_OVERTIME_UV_OFFSET_Y) || view.Used(FYR_GRAPH_OVERTIME_UV_SCALE_Y)) {
        InsightsLine(out, "%s", "\n### Ribbon UV Animation");
        // Scrolling is movement, so its line asks for an offset graph that changes, while a scale
        // that is merely used is enough for the scaling line.
        WriteInsightsRules(out, {
            {view.Varies(FYR_GRAPH_OVERTIME_UV_OFFSET_Y),
             "  * The ribbon scrolls its texture along the length of the ribbon using the [UV offset "
             "y](r_overtime_uv_offset_y) graph."},
            {view.Used(FYR_GRAPH_OVERTIME_UV_SCALE_Y),
             "  * The ribbon scales its texture along the y axis using the [UV scale "
             "y](r_overtime_uv_scale_y) graph."},
        });
    }
    // The graph itself is kept here, rather than just a flag, because the fade test below also
    // needs its node count and node values.
    const fyr_graph *intensity = view.Graph(FYR_GRAPH_OVERLENGTH_INTENSITY);
    // These flags are worked out once because both the early return and the rules further down
    // rely on them.
    const bool sharpness = view.Varies(FYR_GRAPH_OVERLENGTH_ALPHA_SHARPNESS);
    const bool curved = view.Varies(FYR_GRAPH_OVERLENGTH_CURVED_ALPHA);
    const bool gradient = view.Varies(FYR_GRAPH_OVERLENGTH_GRADIENT_MAP);
    const bool clip_start = view.Varies(FYR_GRAPH_OVERTIME_CLIP_START);
    const bool clip_end = view.Varies(FYR_GRAPH_OVERTIME_CLIP_END);
    // The heading is written only if at least one of these graphs qualifies. A new rule below
    // needs its condition added here as well, or its line would be missing whenever it is the only
    // one that applies.
    if (!GraphVaries(intensity) && !sharpness && !curved && !gradient && !view.Used(FYR_GRAPH_OVERTIME_CLIP_START) &&
        !clip_end)
        return;
    InsightsLine(out, "%s", "\n### Changes Over Length");
    // The count is checked before the values, so node 1 is read only from a graph of exactly two
    // nodes. Nodes of 0.2 and 1.0 make this true; a graph with three nodes does not, whatever its
    // values.
    const bool fades = GraphVaries(intensity) && GraphNodeCount(intensity) == 2 &&
                       GraphNodeValue(intensity, 1) > GraphNodeValue(intensity, 0);
    // The clip graphs are listed with the over-length graphs because they trim the ribbon's ends,
    // although they run over its lifetime. The rules do not exclude one another, so several lines
    // can appear together in this order.
    WriteInsightsRules(out, {
        {fades,
         "  * The [intensity over length](r_overlength_intensity) graph scales the ribbon's intensity along "
         "its length so the ribbon can fade in or out from one end to the other."},
        {sharpness,
         "  * The [alpha sharpness over length](r_overlength_alpha_sharpness) graph changes the alpha "
         "sharpness along the ribbon's length."},
        {curved,
         "  * The [curved alpha over length](r_overlength_curved_alpha) graph changes the curved alpha "
         "along the ribbon's length."},
        {gradient,
         "  * The [gradient map over length](r_overlength_gradient_map) graph remaps the ribbon's color "
         "along its length."},
        {clip_start,
         "  * The [clip start](r_overtime_clip_start) graph trims geometry from the start of the ribbon "
         "over its lifetime."},
        {clip_end,
         "  * The [clip end](r_overtime_clip_end) graph trims geometry from the end of the ribbon over its "
         "lifetime."},
    });
}

}  // namespace fyr_editor
