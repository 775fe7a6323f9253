// The particle emitter report's path settings (generation, extrusion,
// rotation, sampling by path position) and its emitter attributes over the
// effect's lifetime.
#include "editor/insights/emitter_view.h"
#include "editor/properties/property_availability.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Supplies the particle wording to the shared WritePathGenerationLines. The reversed text is only
// printed when the path has its reverse flag set. The path must not be null, which
// WritePathSettings makes sure of.
void WritePathGeneration(const EmitterView &view, fyr_stream *out) {
    WritePathGenerationLines(view.path, out, "",
                             "  * The path is [reversed](path_reverse_direction) when created. This means that when "
                             "using [spawn on grid](spawn_on_grid) it will start spawning from the opposite end of the "
                             "path. It also means that traversing the path and [sampling](path_position_dictates_life) "
                             "based on the position on the path is reversed as well.");
}

// Writes the extrusion heading and one explanation, but only when the graphs that belong to the
// chosen extrusion type hold something other than zero.
void WritePathExtrusion(const EmitterView &view, fyr_stream *out) {
    const i32 type = view.path->path_extrusion_type;
    // Counts the graphs in effect. Arc extrusion looks at two, so an offset without a size is
    // enough for the section to appear; linear extrusion looks at one.
    u32 count = 0;
    if (type == FYR_PATH_EXTRUSION_ARC)
        count = view.NonZero(FYR_GRAPH_PROPERTY_ARC_OFFSET) + view.NonZero(FYR_GRAPH_PROPERTY_ARC_SIZE);
    else if (type == FYR_PATH_EXTRUSION_LINEAR)
        count = view.NonZero(FYR_GRAPH_PROPERTY_EXTRUSION);
    // Zero covers both an extrusion type that is neither arc nor linear and a type whose graphs
    // are all zero. Returning before the heading avoids an empty section.
    if (count == 0) return;
    InsightsLine(out, "%s", "\n### Path Extrusion");
    // After the return above the type can only be arc or linear, so the else branch needs no test
    // of its own.
    if (type == FYR_PATH_EXTRUSION_ARC)
        InsightsLine(out, "%s",
                     "  * The path is being extruded using Arc extrusion meaning that when particles are spawned on "
                     "the path they are rotated in an arc around the y axis using the values on the [arc "
                     "size](path_arc_size) and [arc offset](path_arc_offset) graphs.");
    else
        InsightsLine(out, "%s",
                     "  * The path is being extruded using Linear extrusion meaning that when particles are spawned "
                     "on the path they are positioned either side of the path along the x axis randomly with the "
                     "amount specific on the [extrusion](path_extrusion_amount) graph.");
}

// Explains when new rotated paths are made and how they are spread out in time. Both settings get
// a line even at 0, because the text for 0 tells the user what the option would do.
void WriteRotationCycle(const fyr_emitter_path *path, fyr_stream *out) {
    // Exactly 0 switches the timed renewal off. Any other value is printed as whole milliseconds.
    if (path->path_rotation_lifetime == 0.0f)
        InsightsLine(out, "%s",
                     "  * [Rotation lifetime](path_rotation_cycle_length) is set to 0 so the emitter will not create "
                     "any newly rotated paths after a length of time. Set it to a number of milliseconds to have the "
                     "emitter create newly rotated paths each time that length of time has passed. Note that this "
                     "option is only available when not [spawning on grid](spawn_on_grid).");
    else
        InsightsLine(out,
                     "  * [Rotation lifetime](path_rotation_cycle_length) is set to %.0f so the emitter will generate "
                     "newly rotated paths after this length of milliseconds. Note that this option is only available "
                     "when not [spawning on grid](spawn_on_grid).",
                     (f64)path->path_rotation_lifetime);
    // Independent of the lifetime above: a stagger can be reported while the lifetime is 0, and
    // the other way round.
    if (path->path_rotation_stagger == 0.0f)
        InsightsLine(out, "%s",
                     "  * [Rotation stagger](path_rotation_stagger) is set to 0 so all of paths set by [maximum active "
                     "paths](path_maximum_active_paths) will spawn at once. You can use stagger to spawn them one "
                     "after the other.");
    else
        InsightsLine(out,
                     "  * [Rotation stagger](path_rotation_stagger) is set to %i so the emitter will stagger the "
                     "creation of new paths up to the [maximum active paths](path_maximum_active_paths) one after the "
                     "other.",
                     (i32)path->path_rotation_stagger);
}

// Writes the rotation section in steps: the range, the number of paths active at once, the total
// number of paths and, where it applies, the cycle timing.
void WritePathRotation(const EmitterView &view, fyr_stream *out) {
    const fyr_emitter_path *path = view.path;
    // WritePathRotationRange writes the heading and returns false without output when the range is
    // 0. The counts below describe randomly rotated paths, so they have no meaning then and are
    // skipped with it.
    if (!WritePathRotationRange(path, out, "")) return;
    // With 3 active paths the text names the number and speaks of cycling through them. A value of
    // 1 takes the other wording, as there is nothing to cycle between.
    if (path->maximum_active_paths > 1)
        InsightsLine(out,
                     "  * There is more then 1 [maximum active paths](path_maximum_active_paths) so the emitter will "
                     "randomly rotate %i paths within the range set by [path rotation range](path_rotation_range) and "
                     "cycle through spawning along those paths.",
                     (i32)path->maximum_active_paths);
    else
        InsightsLine(out, "%s",
                     "  * There is only 1 [maximum active paths](path_maximum_active_paths) so the emitter will spawn "
                     "along a single path that is rotated randomly within the [path rotation "
                     "range](path_rotation_range).");
    // Here 0 means no limit, so it needs its own wording; printed as a number it would read as if
    // no path were spawned.
    if (path->maximum_path_cycles == 0)
        InsightsLine(out, "%s",
                     "  * [Maximum paths](path_maximum_paths) is set to 0 so the emitter will continuously spawn "
                     "randomly rotated paths.");
    else
        InsightsLine(out,
                     "  * [Maximum paths](path_maximum_paths) is set to %i so the emitter will only spawn this number "
                     "of paths before it stops spawning.",
                     (i32)path->maximum_path_cycles);
    // The lifetime and stagger lines have their own availability test, so they can be missing
    // while the rest of the rotation section is there.
    if (view.Is(HasPathRotationCycle)) WriteRotationCycle(path, out);
}

// Reports which overtime graphs are sampled by the position on the path instead of by the age of
// the particle. It reads only properties and not the path record.
void WritePathSampling(const EmitterView &view, fyr_stream *out) {
    const bool colour = view.Property(FYR_PROPERTY_ALT_COLOR_LIFETIME_SAMPLING);
    const bool velocity = view.Property(FYR_PROPERTY_ALT_VELOCITY_LIFETIME_SAMPLING);
    const bool size = view.Property(FYR_PROPERTY_ALT_SIZE_LIFETIME_SAMPLING);
    // Leaves before the heading when none of the three is set, so the heading cannot stand without
    // a line below it.
    if (!colour && !velocity && !size) return;
    InsightsLine(out, "%s", "\n### Graph Sampling Based on Path Position");
    // Pairs each flag with its text. The flags are independent, so one, two or three of the lines
    // can apply.
    WriteInsightsRules(out, {
        {colour,
         "  * [Color overtime](path_position_dictates_life) is checked so the particles will sample from "
         "the color, intensity and blendfactor overtime graphs based on their position on the path."},
        {velocity,
         "  * [Velocity overtime](path_position_dictates_life) is checked so the particles will sample "
         "from the velocity overtime graph based on their position on the path."},
        {size,
         "  * [Color overtime](path_position_dictates_life) is checked so the particles will sample from "
         "the size overtime graph based on their position on the path."},
    });
}

// Adds to the section without a heading; WriteEmitterAttributes supplies that once all the lines
// have been collected.
void WriteAreaChanges(const EmitterView &view, fyr_stream *section) {
    // The counterpart of the fixed size line in WriteArea, for sizes that change during the
    // effect.
    if (view.Is(HasEmissionArea) && view.AreaSizeVaries()) {
        const u32 type = view.EmissionType();
        // A line emitter is sized by its length graph, so it gets its own wording and link. Path
        // emitters get neither text, and the remaining types are pointed to the width, height and
        // depth graphs.
        if (type == EmissionType_Line)
            InsightsLine(section, "%s",
                         "The size of the line that that emitter spawns particles on changes over the lifetime of the "
                         "effect. See the [line length](property_emitter_line_length) graph.");
        else if (type != EmissionType_Path)
            InsightsLine(section, "%s",
                         "The size of the emitter changes over the lifetime of the effect. See the [emitter "
                         "width](property_emitter_width), [emitter height](property_emitter_height) and "
                         "[emitter_depth](property_emitter_depth) graphs.");
    }
    const fyr_graph *arc = view.Graph(FYR_GRAPH_PROPERTY_ARC_SIZE);
    // A graph without nodes is ignored. A constant 360 is the full circle and restricts nothing,
    // so it writes no line. A constant 90 does, and so does a graph that starts at 360 and then
    // changes, which is why the first value alone is not enough.
    if (view.Is(IsEllipseOrCylinder) && GraphNodeCount(arc) > 0 &&
        (GraphFirstValue(arc) != 360.0f || GraphVaries(arc)))
        InsightsLine(section, "%s",
                     "Rather then spawn particles across the whole circular area of the emitter the [arc "
                     "size](property_arc_size) graph is used to resrict the spawning of particles to a specific arc of "
                     "the area.");
    if (view.Used(FYR_GRAPH_PROPERTY_SPLATTER))
        InsightsLine(section, "%s",
                     "[Splatter](property_splatter) is used to add an extra random offset to their initial spawn "
                     "position.");
}

// Describes the random spread of the start direction, with the pitch and yaw graphs as an addition
// to that sentence.
void WriteEmissionRange(const EmitterView &view, fyr_stream *section) {
    // Without movement a direction has no effect to describe. An unused range graph also ends the
    // function, so pitch and yaw are mentioned here only together with a range.
    if (!EmitterParticlesMove(view) || !view.Used(FYR_GRAPH_PROPERTY_EMISSION_RANGE)) return;
    // Separates this paragraph from the area text. The test keeps the section from opening with an
    // empty line when nothing was written before.
    if (HasInsightsText(section)) InsightsText(section, "%s", "\n");
    // Left without a line break because the sentence on pitch and yaw may follow in the same
    // paragraph. Both branches below end the line.
    InsightsText(section, "%s",
                 "The [emission range](property_emission_range) graph is used to make the initial direction that the "
                 "particles travel in have a random range. ");
    if (view.Used(FYR_GRAPH_PROPERTY_EMISSION_PITCH) || view.Used(FYR_GRAPH_PROPERTY_EMISSION_YAW))
        InsightsText(section, "%s",
                     "In Addition the [emission pitch](property_emission_pitch) and [yaw](property_emission_yaw) "
                     "graphs are used to orient the emission direction.\n");
    else
        InsightsText(section, "%s", "\n");
}

// Reports movement of the emitter itself. Rotation and translation are tested separately, so
// either can appear without the other.
void WriteEmitterTransform(const EmitterView &view, fyr_stream *section) {
    if (view.Rotates()) {
        InsightsLine(section, "%s",
                     "The emitter uses the rotatation graphs [pitch](emitter_transform_pitch), "
                     "[yaw](emitter_transform_yaw) and [roll](emitter_transform_roll) to rotate the emitter. This "
                     "means that when particles are spawned their spawn points will be rotated in line with the "
                     "emitter rotation. ");
        // Kept inside the rotation block because the sentence starts as an addition to it. Without
        // rotation the relative option is still reported under the spawn options.
        if (view.Option(FYR_OPTION_RELATIVE_POSITION))
            InsightsLine(section, "%s",
                         "In addition, because the emitter has the [relative position](relative_position) property "
                         "checked, particles will move and rotate with the angle of the emitter.");
    }
    if (view.Translates())
        InsightsLine(section, "%s",
                     "The translate graphs [x](emitter_transform_translate_x), [y](emitter_transform_translate_y) "
                     "and [z](emitter_transform_translate_z) are used to move. ");
}

}  // namespace

// Public entry to the path section, called by WriteParticleEmitterInsights after the traversal
// text.
void WritePathSettings(const EmitterView &view, fyr_stream *out) {
    // The functions below read view.path without a test of their own, so this return is what
    // protects them from an emitter that has no path record.
    if (!view.path) return;
    // Must run first: it writes the Path Settings heading, and the extrusion, rotation and
    // sampling parts are subsections of it.
    WritePathGeneration(view, out);
    WritePathExtrusion(view, out);
    WritePathRotation(view, out);
    WritePathSampling(view, out);
}

// Collects the lifetime changes in the shared section buffer and writes them out together, so that
// one heading covers the area, emission range and transform texts.
void WriteEmitterAttributes(EmitterView &view, fyr_stream *out) {
    fyr_stream *section = &view.section;
    // Discards what the earlier writers may have left in the buffer, which would otherwise be
    // printed under this heading.
    ClearInsightsText(section);
    WriteAreaChanges(view, section);
    // Runs after the area text, because it checks whether the section already holds something to
    // decide on a separating line break.
    WriteEmissionRange(view, section);
    WriteEmitterTransform(view, section);
    // The buffer is emptied once the section has been written, so that the writer that follows
    // does not pick up these lines again.
    if (WriteInsightsSection(out, "\n## Emitter Attributes Overtime", section)) ClearInsightsText(section);
}

}  // namespace fyr_editor
