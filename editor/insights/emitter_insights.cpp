// The insights report of a particle emitter, up to its emitter attributes:
// emission type and area, path, rotation and alignment, spawn options, image
// and the emitter graphs that change over the effect's lifetime. The
// particles' behaviour follows in particle_behaviour_insights.cpp.
#include "editor/insights/emitter_view.h"
#include "editor/insights/insights_reports.h"
#include "editor/properties/property_availability.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// WriteEmissionType indexes this table with the numeric emission type, so the nine lines must stay
// in the order of those values, from point at index 0 to spawning on a ribbon at index 8. An entry
// put in the middle would shift the later types to the wrong sentence.
constexpr const char *kEmissionTypeLines[] = {
    "This emitter uses [emission type](emission_type) point so all particles will spawn from a single point.",
    "This emitter uses [emission type](emission_type) area so all particles will spawn within an area around the "
    "position of the emitter.",
    "This emitter uses [emission type](emission_type) line so all particles will spawn along a line.",
    "This emitter uses [emission type](emission_type) ellipse so all particles will spawn within an ellipse shape "
    "around the position of the emitter.",
    "This emitter uses [emission type](emission_type) cylinder so all particles will spawn within a cylinder shapre "
    "around the position of the emitter.",
    "This emitter uses [emission type](emission_type) icosphere so all particles will spawn on the surface of an "
    "icosphere at regular points depending on the [sub divisions](icosphere_sub_divisions)",
    "This emitter uses [emission type](emission_type) path so all particles will spawn along a path that you can "
    "define under Path Settings. Path Settings only show if the emitter has Path as it's emission type selected.",
    "This emitter uses [emission type](emission_type) \"other emitter\" so all particles will spawn at the location "
    "of particles spawned by another emitter in this effect. \n",
    "This emitter uses [emission type](emission_type) \"Spawn on Ribbon\" so all particles will spawn on the ribbon "
    "emitter you specify within this effect. \n",
};

// Indexed by settings.emission_direction in WriteArea. The seven entries have to follow the order
// of that setting's values; index 3, for example, is the one that sends the reader to the emission
// angles and range.
constexpr const char *kDirectionLines[] = {
    "Particles that are spawned within the emitter area travel inwards towards the center of the emitter as set by "
    "the [emission direct](emission_direction) property. ",
    "Particles that are spawned within the emitter area travel outwards as set by the [emission "
    "direct](emission_direction) property. ",
    "Particles that are spawned within the emitter area travel both inwards and outwards as set by the [emission "
    "direct](emission_direction) property. ",
    "Particles that are spawned within the emitter area travel in a specific direction as set by the [emission "
    "direct](emission_direction) property. The direction will be dictated by the emission angles and range under "
    "**Emitter Attributes Overtime > Emission Direction.** ",
    "Particles that are spawned within the emitter area have their [emission direction](emission_direction) set to "
    "the suface normal of the area depending on whethere it's an area, ellipse, cylinder or icosphere.",
    "Where the other [emission direction](emission_direction) options set the particles velocity direction at spawn "
    "time, orbital keeps updating the direction every frame which will be the tangent from the particle to the "
    "emitter position.",
    "Particles that are spawned along a path with align themselves to the path gradient at that point.",
};

// The position of a line here is the value that view.Billboard() returns for that option, so the
// order must not change on its own.
constexpr const char *kBillboardLines[] = {
    "[The billboarding option](billboarding) is set to always face the camera. You can rotate the sprite with the "
    "[angle setting](camera_aligned_shape_angle)",
    "[The billboarding option](billboarding) is set to free align, so the sprite of the particle can be any "
    "rotation. Use [the angle values](free_aligned_shape_angle) to adjust the rotation of the sprite.",
    "[The billboarding option](billboarding) is set to always face the camera and align to vector. This means that "
    "the particle can be [stretched](overtime_stretch) along the alignment of the vector you set with the [vector "
    "alignment](vector_alignment) option.",
    "[The billboarding option](billboarding) is set to align to vector. This means that the particle will orient "
    "itself to the alignment vector you specifiy under the [vector alignment](vector_alignment) dropdown.",
};

// The emitter or ribbon a paired emission spawns on, when the library still
// has it.
fyr_effect_descriptor *PairedItem(const EmitterView &view) {
    // Hash 0 stands for no pairing, and without a library there is nothing to look the hash up in.
    // Both cases end as null, which WritePairedEmission words as nothing chosen yet.
    if (view.properties.paired_emitter_hash == 0 || !view.item->library) return nullptr;
    // The hash is resolved again for each report instead of keeping a pointer, so a paired item
    // that has since left the library does not leave a stale reference behind.
    fyr_effect_descriptor *paired = fyr__get_library_effect_by_hash(view.item->library,
                                                                    view.properties.paired_emitter_hash);
    // A hit only counts if the item is live and is an emitter. IsLiveItem is tested first, so
    // fyr__is_emitter only sees an item that has passed it. A rejected hit is reported just like a
    // missing one.
    return IsLiveItem(paired) && fyr__is_emitter(paired) ? paired : nullptr;
}

// Adds the paragraphs for an emission type that takes its positions from another item: the paired
// item or its absence, the factor graphs, then the spawn rate multiplier if it applies.
void WritePairedEmission(const EmitterView &view, fyr_stream *out) {
    // WriteEmissionType calls this for two types only, so one flag is enough: not a ribbon means
    // the other emitter type.
    const bool ribbon = view.EmissionType() == EmissionType_SpawnOnRibbon;
    // Both link formats take the name first and the path second. A change to one wording has to
    // keep that order, because the arguments are shared.
    if (fyr_effect_descriptor *paired = PairedItem(view))
        InsightsLine(out, ribbon ? "The ribbon that this is [paired](paired_emitter) with is [%s](%s).\n"
                                 : "The emitter that this is [paired](paired_emitter) with is [%s](%s).\n",
                     paired->name.data, paired->path.data);
    else
        InsightsLine(out, "%s",
                     ribbon ? "Currenty no ribbon has been chosen to be [paired](paired_emitter) with.\n"
                            : "Currenty no emitter has been chosen to be [paired](paired_emitter) with.\n");
    // Written whether or not a paired item was found, since the factor graphs come with the
    // emission type and not with the chosen source.
    InsightsLine(out, "%s",
                 "With this emission type the emitter also has the following graphs that allow you to scale certain "
                 "attributes of particles that are spawned by this emitter according to the age of the particle "
                 "where it's spawning at: [Life Factor](factor_life), [Size Factor](factor_size), [Velocity "
                 "Factor](factor_velocity) and [Intensity Factor](factor_intensity).\n");
    // WriteArea explains this same property under HasEmissionArea, where it ties the spawn amount
    // to the size of the area. Here it multiplies the rate by the particles in the source emitter,
    // so each case has its own test and text.
    if (view.Is(HasSpawnArea) && view.Property(FYR_PROPERTY_USE_SPAWN_RATIO))
        InsightsLine(out, "%s",
                     "[Multiply spawn rate](use_spawn_ratio) is checked meaning that for every particle that "
                     "currently exists in the source emitter the spawn rate of this emitter is multiplied. This "
                     "keeps the number of particles spawned in step with the source emitter, so they do not thin "
                     "out as it spawns more.");
}

void WriteEmissionType(const EmitterView &view, fyr_stream *out) {
    const u32 type = view.EmissionType();
    // The limit is taken from the table itself, so it follows when a line is added. A type of 9 or
    // more writes no sentence instead of reading past the end.
    if (type < sizeof(kEmissionTypeLines) / sizeof(kEmissionTypeLines[0]))
        InsightsLine(out, "%s", kEmissionTypeLines[type]);
    // Comes after the general sentence because the pairing text continues from it.
    if (type == EmissionType_OtherEmitter || type == EmissionType_SpawnOnRibbon) WritePairedEmission(view, out);
}

// The tests below are independent of each other, so an emitter can collect several of these lines
// or none. Their order in the code is their order in the report.
void WriteArea(const EmitterView &view, fyr_stream *out) {
    if (view.Is(IsIcosphereEmitter))
        InsightsLine(out, "%s",
                     view.Option(FYR_OPTION_GRID_SPAWN_RANDOM)
                         ? "The icosphere is set to spawn randomly over it's surface because [Spawn "
                           "Randomly](grid_spawn_random) is checked."
                         : "The icosphere is set to spawn in a sequence over it's surface because [Spawn "
                           "Randomly](grid_spawn_random) is not checked.");
    // The node counts of the three size graphs are added up to tell a fixed size from one that
    // changes over time.
    const u32 size_nodes = view.Nodes(FYR_GRAPH_PROPERTY_EMITTER_WIDTH) + view.Nodes(FYR_GRAPH_PROPERTY_EMITTER_HEIGHT) +
                           view.Nodes(FYR_GRAPH_PROPERTY_EMITTER_DEPTH);
    // The limit is on the total: 1 + 1 + 1 gives 3 and the size is printed, while 2 + 1 + 1 gives
    // 4 and the line is left out, as the first values would no longer describe the whole lifetime.
    // WriteAreaChanges reports sizes that vary.
    if (view.Is(HasEmitterSize) && size_nodes <= 3)
        InsightsLine(out, "[The area size](area_size) of the emitter is %.2f x %.2f x %.2f.",
                     (f64)view.First(FYR_GRAPH_PROPERTY_EMITTER_WIDTH), (f64)view.First(FYR_GRAPH_PROPERTY_EMITTER_HEIGHT),
                     (f64)view.First(FYR_GRAPH_PROPERTY_EMITTER_DEPTH));
    if (view.Is(HasEmissionArea) && view.Property(FYR_PROPERTY_USE_SPAWN_RATIO))
        InsightsLine(out, "%s",
                     "[Use spawn ration](use_spawn_ratio) is checked so the amount of particles to spawn is tied to "
                     "how big the emission area is. The larger the area, the more particles that will be spawned.");
    // One of the two wordings is written for these shapes in either state of the option, so the
    // reader also learns where particles spawn when filling is off.
    if (view.Is(IsAreaEllipseOrCylinder))
        InsightsLine(out, "%s",
                     view.Option(FYR_OPTION_FILL_AREA)
                         ? "[Fill area](fill_area) is checked so the emission area will be filled."
                         : "[Fill area](fill_area) is not checked so particles will spawn on the surface/edges of the "
                           "area.");
    // The emission type test narrows the line to area emitters. Another shape gets no sentence
    // about open ends, even when the property is set.
    if (view.Is(IsClosedArea) && view.Property(FYR_PROPERTY_AREA_OPEN_ENDS) && view.EmissionType() == EmissionType_Area)
        InsightsLine(out, "%s",
                     "The emitter area will have it's [ends open](area_open_ends). This means that particles will "
                     "spawn on the surface of the area (because [fill area](fill_area) is not checked)) except for "
                     "the ends.");
    // The cast to unsigned lets the single upper limit below reject negative values too: -1
    // becomes 4294967295, which is not below 7.
    const u32 direction = (u32)view.settings.emission_direction;
    // The direction texts describe how particles travel, so they are left out for an emitter whose
    // particles do not move.
    if (view.Is(HasEmissionArea) && EmitterParticlesMove(view) &&
        direction < sizeof(kDirectionLines) / sizeof(kDirectionLines[0]))
        InsightsLine(out, "%s", kDirectionLines[direction]);
}

// Edge traversal or the trajectory of a line ("line") or path ("path").
void WriteTraversal(const EmitterView &view, fyr_stream *out, const char *shape, const char *position_graph) {
    // Edge traversal takes precedence. When it is on, the function returns from this block and the
    // trajectory text is not written, even if that property is set as well.
    if (view.Property(FYR_PROPERTY_EDGE_TRAVERSAL)) {
        // Indexed by end_behaviour, so the order of the words must match the values of that
        // setting: 0 loops, 1 expires, 2 keeps going.
        static constexpr const char *kEnds[] = {"loop back around", "expire", "keep going"};
        const i32 end = view.settings.end_behaviour;
        // A path's particles cannot keep going past its end.
        const i32 ends = shape[0] == 'l' ? 3 : 2;
        // A line accepts 0 to 2 and a path 0 to 1. A path with the value 2 therefore gets no
        // sentence here.
        if (end >= 0 && end < ends) {
            // The first letter of shape decides both this word and the limit above, so callers
            // must pass "line" or "path" in lower case.
            const char *capital = shape[0] == 'l' ? "Line" : "Path";
            InsightsLine(out,
                         "%s [Edge traversal](edge_traversal) is switched on and set to make the particle %s when it "
                         "reaches the end of the %s.",
                         capital, kEnds[end], shape);
        }
        // Also reached when the end behaviour was out of range, so such an emitter gets no
        // traversal text at all.
        return;
    }
    if (!view.Property(FYR_PROPERTY_USE_PATH_AS_TRAJECTORY)) return;
    InsightsLine(out,
                 "[Path Is Trajectory](use_path_as_trajectory) is toggled on meaning that the particles will be "
                 "positioned along the length of the %s according the values you use on the [%s "
                 "Overtime](overtime_path_position) graph.",
                 shape, position_graph);
    // The graph can be null, so the pointer is tested before its maximum is read.
    const fyr_graph *scale = view.Graph(FYR_GRAPH_VARIATION_PATH_TRAJECTORY_SCALE);
    // The maximum is used instead of the first value, so a graph that starts at 0 and rises to 0.5
    // later still counts as a variation.
    if (scale && fyr__get_graph_max_value(scale) > 0.0f)
        InsightsLine(out,
                     "[Path Scale Variation](path_scale_variation) graph is used to give the %s that is traversed a "
                     "variable length.",
                     shape);
}

// The heading is followed by a single sentence, picked from kBillboardLines by the billboard
// option.
void WriteRotationAndAlignment(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n## Particle Rotation and Alignment");
    InsightsLine(out, "%s", kBillboardLines[view.Billboard()]);
}

// The texts are matched to the fields of SingleShotMessages by position. FinishSpawnOptions uses
// the amount, variation and loops texts as format strings with one integer each, so their %i must
// stay; the text for endless looping is printed as plain text and takes no value.
constexpr SingleShotMessages kSingleShot = {
    "Rather then spawn particles every frame continuously according to the [spawn rate](base_amount), this emitter "
    "will spawn %i particle(s) immediately in the first frame only. The [amount to spawn](spawn_amount) is set here. ",
    "This spawn amount will also vary each instance of the effect by %i set using [spawn amount "
    "variation](spawn_amount_variation).\n",
    "Because the [single loop amount](single_shot_limit) is set to 0, the particle will not expire and will loop over "
    "its graphs forever until you restart or remove the effect. For looped sprite sheets or baked sprite data, [wrap "
    "sprite in animation](wrap_single_sprite) helps glow emitters wrap around to the start of the animation.",
    "The particles will loop over their graphs %i time(s) as set using [single loop amount](single_shot_limit), after "
    "which they will expire.",
};

// Gathers the lines in view.section instead of out, so that FinishSpawnOptions can add the single
// shot text and then write everything under one heading.
void WriteSpawnOptions(EmitterView &view, fyr_stream *out) {
    fyr_stream *section = &view.section;
    // The section buffer belongs to the view and is shared by the writers. Without this, text left
    // by an earlier one would turn up among the spawn options.
    ClearInsightsText(section);
    // Layer 0 is treated as the plain case and gets no line.
    if (view.properties.layer != 0)
        InsightsLine(section,
                     "The [layer](layer) of the emitter is set to %i so any particles will be drawn over the top of "
                     "emitter particles that have a lower layer number.",
                     (i32)view.properties.layer);
    // A loop length of 0 means there is no separate loop to report. The value is printed without
    // decimals, so 1500 appears as 1500 milliseconds.
    if (view.item->loop_length > 0.0f)
        InsightsLine(section,
                     "This emitter is set to [loop over](emitter_loop_length) it's graph data every %.0f milliseconds.",
                     (f64)view.item->loop_length);
    if (view.item->delay_spawning > 0.0f)
        InsightsLine(section,
                     "Particles will [delay their spawning](delay_spawning) by %.0f milliseconds from the time that "
                     "the emitter is created.",
                     (f64)view.item->delay_spawning);
    if (view.Option(FYR_OPTION_RELATIVE_POSITION))
        InsightsLine(section, "%s",
                     "All particles will stay [relative](relative_position) to the emitter as it changes position.");
    // Has to come last, because it hands the collected section over to the report.
    FinishSpawnOptions(view, out, kSingleShot);
}

void WriteImage(EmitterView &view, fyr_stream *out) {
    // This function writes straight to out. The clear only leaves the shared buffer empty for the
    // next writer that uses it.
    ClearInsightsText(&view.section);
    InsightsLine(out, "%s", "## Particle Image");
    // InsightsText leaves the line open, so that the animation sentence can carry on in the same
    // paragraph.
    InsightsText(out, "The [image](image) being used to draw the particles for this emitter is %s. ", view.ImageName());
    // A still image stops here, and so does an emitter without an image, for which ImageFrames
    // returns 0. The handle is then not mentioned either.
    if (view.ImageFrames() <= 1.0f) {
        InsightsText(out, "%s", "\n");
        return;
    }
    // The empty prefix keeps the link target as animation_options; a caller with differently named
    // targets passes its own prefix.
    WriteImageAnimation(view, out, "");
    // The leading line breaks end the animation paragraph, which WriteImageAnimation leaves open.
    InsightsLine(out,
                 "\n\nThe [handle](image_handle) of the image offset to %.2f, %.2f so if the image is rotated it will be "
                 "rotated around this point.",
                 (f64)view.gpu.image_handle_x, (f64)view.gpu.image_handle_y);
}

}  // namespace

// Builds one EmitterView and passes it through the section writers in the order of the finished
// report. They share the view's section buffer, so a writer that collects text there has to clear
// it before it starts. The emitter must not be null, as its fields are read without a test.
void WriteParticleEmitterInsights(Editor *editor, fyr_stream *out, fyr_effect_descriptor *emitter) {
    // The view copies the property, setting and GPU records at this point, so later edits to them
    // do not show in this report.
    EmitterView view(editor, emitter);
    InsightsLine(out, "## %s - Emitter Insights", emitter->name.data);
    if (VisibleChildCount(emitter) > 0)
        InsightsLine(out, "%s",
                     "The emitter has one or more sub effects, so every particle that is emitted from this emitter "
                     "will have the sub effect(s) attached to it, which itself will emit particles.\n");
    WriteEmissionType(view, out);
    WriteArea(view, out);
    // The second text names the graph in the trajectory sentence, which links to
    // overtime_path_position for lines and paths alike.
    if (view.Is(IsLineEmitter)) WriteTraversal(view, out, "line", "Line Position");
    // This test covers the emission type, not the path data; WritePathSettings checks for itself
    // that there is a path.
    if (view.Is(HasEmissionPath)) {
        WriteTraversal(view, out, "path", "Path Position");
        WritePathSettings(view, out);
    }
    WriteRotationAndAlignment(view, out);
    WriteSpawnOptions(view, out);
    WriteImage(view, out);
    WriteEmitterAttributes(view, out);
    WriteParticleBehaviour(view, out);
}

}  // namespace fyr_editor
