// The insights report of a ribbon emitter: its path, ribbon options, spawn
// options and image, the emitter graphs that change over the effect's
// lifetime, and the ribbon's lifetime, spawn rate, width, colour, texture
// animation and changes along its length. Ribbon texts link to the ribbon
// property ids ("r_...").
#include "editor/insights/emitter_view.h"
#include "editor/insights/insights_reports.h"
#include "editor/library/effect_records.h"
#include "editor/properties/property_availability.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Indexed directly by ribbon_shader_type, so the order matters: 0 is Always Face Camera, 1 Fixed
// Angle and 2 Frenet-Serret Frame. A new generation type needs its line at the matching index;
// reordering the entries would describe ribbons wrongly without any compile error.
constexpr const char *kGenerationLines[] = {
    "  * The [ribbon generation type](r_ribbon_generation_type) is set to **Always Face Camera** so the ribbon's "
    "width axis is always rotated to face the camera.",
    "  * The [ribbon generation type](r_ribbon_generation_type) is set to **Fixed Angle** so the ribbon's width is "
    "oriented along a fixed normal that you can specify with the [fixed angle normal](r_overtime_fixed_angle_normal). "
    "The angle of the ribbon along its length can be modified using the [overtime fixed angle](r_overtime_fixed_angle) "
    "graph.",
    "  * The [ribbon generation type](r_ribbon_generation_type) is set to **Frenet-Serret Frame** so the ribbon's "
    "orientation is computed from the curvature of the path. This produces ribbons that twist naturally as the path "
    "bends in 3d space.",
};

// Matched by position: amount, variation of the amount, endless looping, limited looping. All but
// the third contain one %i and so need an integer argument. The first text ends in a space and the
// second in a newline, which lets the variation sentence continue the same paragraph.
constexpr SingleShotMessages kRibbonSingleShot = {
    "Rather than spawn ribbons every frame continuously according to the [spawn rate](r_base_amount), this emitter "
    "will spawn %i ribbons(s) immediately in the first frame only. The [amount to spawn](r_spawn_amount) is set here. ",
    "This spawn amount will also vary each instance of the effect by %i set using [spawn amount "
    "variation](r_spawn_amount_variation).\n",
    "Because the [single loop amount](r_single_shot_limit) is set to 0, the particles will not expire and will loop "
    "over their graphs forever until you restart or remove the effect.",
    "The particles will loop over their graphs %i time(s) as set using [single loop amount](r_single_shot_limit), "
    "after which they will expire.",
};

// Called only for a view that passes IsPathRibbon, and does no check of its own. Both helpers take
// the "r_" prefix so that the links they build reach the ribbon's properties; the reversal text is
// passed in full and therefore spells out its prefix.
void WriteRibbonPath(const EmitterView &view, fyr_stream *out) {
    WritePathGenerationLines(view.path, out, "r_",
                             "  * The path is [reversed](r_path_reverse_direction) when created. This means that "
                             "traversing the path and the order in which ribbon segments are emitted is reversed so "
                             "graphs like [uv offset](r_overtime_uv_offset_y) and [clip start](r_overtime_clip_start) "
                             "will operate in reverse.");
    WritePathRotationRange(view.path, out, "r_");
}

void WriteRibbonOptions(const EmitterView &view, fyr_stream *out) {
    // The settings are looked up only when the descriptor holds a valid index. Otherwise the
    // pointer stays null, and each later use has to allow for that.
    const bool owns_settings = view.item->settings_index != FYR_INVALID_INDEX;
    const fyr_ribbon_settings *settings = owns_settings ? fyr__get_ribbon_settings(view.item) : nullptr;
    InsightsLine(out, "%s", "\n## Ribbon Options");
    // Without settings the line is still written, with a segment count of 0.
    InsightsLine(out,
                 "  * The ribbon uses %u [segments](r_segment_count). Higher segment counts give a smoother ribbon at "
                 "the cost of more geometry being generated.",
                 settings ? settings->ribbon_segment_count : 0u);
    // Missing settings fall back to type 0, so such a ribbon is described as Always Face Camera.
    const u32 generation = settings ? settings->ribbon_shader_type : 0u;
    // The table has three entries, so types 0 to 2 print a line and a type of 3 or more prints
    // none instead of reading past the end. The value is unsigned, so no lower bound is needed.
    if (generation < sizeof(kGenerationLines) / sizeof(kGenerationLines[0]))
        InsightsLine(out, "%s", kGenerationLines[generation]);
    // A loop length of 0 means there is no looping to report, and the line is left out.
    if (view.item->loop_length > 0.0f)
        InsightsLine(out, "  * This ribbon is set to [loop over](r_loop_length) it's graph data every %.0f milliseconds.",
                     (f64)view.item->loop_length);
    if (view.Option(FYR_OPTION_RELATIVE_POSITION))
        InsightsLine(out, "%s",
                     "  * The ribbon will stay [relative](r_relative_position) to the emitter as it changes position "
                     "so the ribbon moves with the emitter.");
}

// Takes a non-const view because it builds its text in view.section, a buffer that the image and
// attribute sections use as well.
void WriteRibbonSpawnOptions(EmitterView &view, fyr_stream *out) {
    fyr_stream *section = &view.section;
    // The buffer may still hold text from an earlier section, so it is emptied before anything is
    // added.
    ClearInsightsText(section);
    if (view.item->delay_spawning > 0.0f)
        InsightsLine(section,
                     "Ribbons will [delay their spawning](r_delay_spawning) by %.0f milliseconds from the time that "
                     "the ribbon emitter is created.",
                     (f64)view.item->delay_spawning);
    // Receives the view with the delay line, if there is one, already in its section buffer.
    // Clearing the buffer between that line and this call would lose the delay from the report.
    FinishSpawnOptions(view, out, kRibbonSingleShot);
}

void WriteRibbonImage(EmitterView &view, fyr_stream *out) {
    // WriteImageAnimation is given the same view, so text left over from the spawn options is
    // cleared before it runs.
    ClearInsightsText(&view.section);
    InsightsLine(out, "%s", "## Particle Image");
    // InsightsText is used instead of InsightsLine to leave the line open, so the animation
    // details can follow the image name in the same paragraph.
    InsightsText(out, "The [image](r_image) being used to draw this ribbon is %s. ", view.ImageName());
    // An image with a single frame has no animation to describe.
    if (view.ImageFrames() > 1.0f) WriteImageAnimation(view, out, "r_");
    // Closes the open line whether or not animation text was added.
    InsightsText(out, "%s", "\n");
}

// Collects the lines in the section buffer first and hands them over together with the heading at
// the end, so the heading is not written ahead of knowing what the section holds.
void WriteRibbonAttributes(EmitterView &view, fyr_stream *out) {
    fyr_stream *section = &view.section;
    ClearInsightsText(section);
    // Each entry couples a condition with its text. The conditions are evaluated while the list is
    // being built, before the call starts, so no entry can depend on what an earlier one wrote.
    WriteInsightsRules(section, {
        {view.AreaSizeVaries(),
         "The size of the area that the ribbon is generated within changes over the lifetime of the "
         "effect. See the [emitter width](r_property_emitter_width), [emitter "
         "height](r_property_emitter_height) and [emitter depth](r_property_emitter_depth) graphs."},
        {view.Used(FYR_GRAPH_PROPERTY_SPLATTER),
         "[Splatter](r_property_splatter) is used to add an extra random offset to the spawn position of "
         "each ribbon segment."},
        {view.Rotates(),
         "The ribbon emitter uses the rotation graphs [pitch](r_emitter_transform_pitch), "
         "[yaw](r_emitter_transform_yaw) and [roll](r_emitter_transform_roll) to rotate the emitter so the "
         "ribbon is generated with that rotation applied."},
        {view.Translates(),
         "The translate graphs [x](r_emitter_transform_translate_x), [y](r_emitter_transform_translate_y) "
         "and [z](r_emitter_transform_translate_z) are used to move the ribbon emitter over time."},
    });
    WriteInsightsSection(out, "\n## Ribbon Attributes Overtime", section);
}

// Builds the lifetime sentence piece by piece with InsightsText, so each path has to end in a
// piece that carries its own newline. Spawn rate then follows as a separate subsection.
void WriteRibbonLifetimeAndRate(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n## Ribbon Behaviour");
    InsightsLine(out, "%s", "### Particle Lifetime");
    const f64 variation = view.First(FYR_GRAPH_VARIATION_LIFE);
    // A steady base life is printed as a number; a changing one has no single value, so the text
    // refers to the graph instead. A steady base of 1000 with a steady variation of 250 reads
    // "after 1000 milliseconds with a variation of 250 millisecs".
    if (!view.Varies(FYR_GRAPH_BASE_LIFE)) {
        InsightsText(out, "  * Particles spawned by this ribbon will expire after %.0f milliseconds ",
                     (f64)view.First(FYR_GRAPH_BASE_LIFE));
        if (!view.Varies(FYR_GRAPH_VARIATION_LIFE) && variation > 0.0)
            InsightsText(out,
                         "with a variation of %.0f millisecs as defined on the [base life](r_base_lifetime) and "
                         "[variation life](r_variation_life) graphs.\n",
                         variation);
        else
            InsightsText(out, "%s", "as defined on the [base life](r_base_lifetime) graph.\n");
    } else {
        InsightsText(out, "%s",
                     "  * The [base lifetime](r_base_lifetime) of the particles spawned by this ribbon changes over "
                     "the lifetime of the effect. ");
        InsightsText(out, "%s",
                     variation > 0.0
                         ? "The lifetime of the particles also varies based on the [variation life](r_variation_life) "
                           "graph. \n"
                         : "\n");
    }
    InsightsLine(out, "%s", "\n### Spawn Rate");
    // A single-shot ribbon has no continuous rate, and its amount is already given under the spawn
    // options. The return keeps the spawn rate text from contradicting that.
    if (view.Option(FYR_OPTION_SINGLE)) {
        InsightsLine(out, "%s",
                     "  * This ribbon is set to [spawn](r_single) all of its particles in one go as specified under "
                     "spawn options.");
        return;
    }
    WriteContinuousSpawnRate(view, out, "ribbon", "r_");
}

// Covers the width from several sides: the base at spawn, the variation per segment, the scale
// over time and the shape along the ribbon. Only the base line is unconditional; the others depend
// on their graphs.
void WriteRibbonWidth(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n### Ribbon Width");
    if (view.Varies(FYR_GRAPH_BASE_WIDTH))
        InsightsLine(out, "%s",
                     "  * The [base width](r_base_ribbon_width) of the ribbon changes over the lifetime of the emitter.");
    else
        InsightsLine(out, "  * The [base width](r_base_ribbon_width) of the ribbon is %.2f.",
                     (f64)view.First(FYR_GRAPH_BASE_WIDTH));
    WriteInsightsRules(out, {
        {view.Used(FYR_GRAPH_VARIATION_WIDTH),
         "  * The [width variation](r_variation_ribbon_width) is used so each ribbon segment's base width "
         "varies on spawn."},
        {view.Varies(FYR_GRAPH_OVERTIME_WIDTH),
         "  * The [width overtime](r_overtime_width) graph scales the ribbon width over the lifetime of "
         "each ribbon."},
    });
    // GraphVaries is tested first in both conditions, so the node values are compared only for a
    // graph that changes. With 1 at node 0 and 0 at node 1 the ribbon is said to shrink, with 0
    // and 1 to grow; a steady scale gets no line.
    const fyr_graph *scale = view.Graph(FYR_GRAPH_OVERTIME_OVERALL_SCALE);
    if (GraphVaries(scale) && GraphNodeValue(scale, 0) > GraphNodeValue(scale, 1))
        InsightsLine(out, "%s",
                     "  * The [overall ribbon scale](r_overtime_ribbon_scale) is set to shrink the ribbon over it's "
                     "lifetime.");
    else if (GraphVaries(scale) && GraphNodeValue(scale, 0) < GraphNodeValue(scale, 1))
        InsightsLine(out, "%s",
                     "  * The [overall ribbon scale](r_overtime_ribbon_scale) is set to grow the ribbon over it's "
                     "lifetime.");
    if (view.Varies(FYR_GRAPH_OVERLENGTH_WIDTH))
        InsightsLine(out, "%s",
                     "  * The [width over length](r_width_overlength) graph changes the ribbon's width along its "
                     "length, allowing tapered or bulging ribbon shapes.");
}

}  // namespace

// Writes the sections in a fixed order through one view, which keeps the descriptor and the
// section buffer for the whole report. The ribbon must not be null, since its name is read
// straight away for the title.
void WriteRibbonEmitterInsights(Editor *editor, fyr_stream *out, fyr_effect_descriptor *ribbon) {
    EmitterView view(editor, ribbon);
    InsightsLine(out, "## %s - Ribbon Insights", ribbon->name.data);
    InsightsLine(out, "%s",
                 "Ribbons take the nodes of a path and use a compute shader to construct a strip of geometry. The "
                 "shape of the ribbon is driven by the path you define, the segment count and the chosen ribbon "
                 "generation type.\n");
    if (view.EmissionType() == EmissionType_Path)
        InsightsLine(out, "%s",
                     "This ribbon uses [emission type](r_emission_type) Path so the ribbon is generated along a path "
                     "that you can define under Path Settings. Path is the only supported emission type for "
                     "ribbons.");
    // The path section applies only if the descriptor passes this predicate, whereas the calls
    // after it are made for each ribbon and decide for themselves what to leave out.
    if (view.Is(IsPathRibbon)) WriteRibbonPath(view, out);
    WriteRibbonOptions(view, out);
    WriteRibbonSpawnOptions(view, out);
    WriteRibbonImage(view, out);
    // The spawn, image and attribute sections share the view's buffer and each clears it before
    // use, so they can be reordered, but a new section that uses the buffer must clear it too.
    WriteRibbonAttributes(view, out);
    WriteRibbonLifetimeAndRate(view, out);
    WriteRibbonWidth(view, out);
    WriteRibbonColour(view, out);
    WriteRibbonLength(view, out);
}

}  // namespace fyr_editor
