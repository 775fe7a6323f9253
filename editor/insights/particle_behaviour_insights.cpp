// The particle emitter report's "Particle Behaviour Overtime": how the
// particles' lifetime, spawn rate, size, velocity, weight, noise, spin and
// colour are set up.
#include <initializer_list>

#include "editor/insights/emitter_view.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// The steady message takes a value and then the unit word, the changing one a value alone. The
// conversions must match what the pattern writers pass, since these formats reach them through a
// struct rather than as literals at the call.
constexpr ValueMessages kBaseVelocity = {
    "  * The particles have a [base velocity](base_velocity) of  %.2f %s per second.",
    "  * The particles have a [base velocity](base_velocity) that starts at %.2f but then changes over the lifetime "
    "of the emitter."};
constexpr ValueMessages kVariationVelocity = {
    "  * The particles [vary their velocity](variation_velocity) by  %.2f %s per second.",
    "  * The particles have a [velocity variation](variation_velocity) that starts at %.2f but then changes over the "
    "lifetime of the emitter."};
// Scale messages have no unit word: the steady one takes the first value, the changing one the
// first and last values in that order.
constexpr ValueMessages kOvertimeVelocity = {
    "  * The velocity is [scaled](overtime_velocity) consistently over the lifetime of the particles with a scale "
    "value of %.2f.",
    "  * The velocity is [scaled](overtime_velocity) differently over the lifetime of the particles with a starting "
    "scale value of %.2f ending with a scale of %.2f."};
constexpr ValueMessages kBaseWeight = {
    "  * The particles have a [base weight](base_weight) of  %.2f %s per second.",
    "  * The particles have a [base weight](base_weight) that starts at %.2f but then changes over the lifetime of "
    "the emitter."};
constexpr ValueMessages kVariationWeight = {
    "  * The particles [vary their weight](variation_weight) by  %.2f %s per second.",
    "  * The particles have a [weight variation](variation_weight) that starts at %.2f but then changes over the "
    "lifetime of the emitter."};
constexpr ValueMessages kOvertimeWeight = {
    "  * The weight is [scaled](overtime_weight) consistently over the lifetime of the particles with a scale value "
    "of %.2f.",
    "  * The weight is [scaled](overtime_weight) differently over the lifetime of the particles with a starting scale "
    "value of %.2f ending with a scale of %.2f."};

// Adds up node counts, not node values, so negative and positive values cannot cancel out. Callers
// only compare the sum with 0, which asks whether any of the graphs holds a value other than 0; a
// graph the emitter lacks adds nothing.
u32 SumNonZero(const EmitterView &view, std::initializer_list<u32> types) {
    u32 count = 0;
    for (u32 type : types) count += view.NonZero(type);
    return count;
}

// Decides whether EmitterHasSpin counts pitch and yaw besides roll. Billboard() keeps two bits, so
// the remaining values are 0 and 2, where roll alone counts.
bool TurnsIn3d(const EmitterView &view) { return view.Billboard() == 1 || view.Billboard() == 3; }

// Writes the heading of the whole behaviour part before its own, so it has to run before the other
// sections. A base life that varies gets a sentence without a number; a steady one is quoted in
// milliseconds.
void WriteLifetime(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n## Particle Behaviour Overtime");
    InsightsLine(out, "%s", "### Particle Lifetime");
    const f64 variation = view.First(FYR_GRAPH_VARIATION_LIFE);
    const bool variation_varies = view.Varies(FYR_GRAPH_VARIATION_LIFE);
    if (view.Varies(FYR_GRAPH_BASE_LIFE)) {
        InsightsText(out, "%s",
                     "  * The [base lifetime] of the particles spawned by this emitter change over the lifetime of "
                     "the effect. ");
        // The sentence above was written without a line break, so both choices here end in one.
        InsightsText(out, "%s",
                     variation > 0.0 || variation_varies
                         ? "The lifetime of the particles also vary based on the [vairation life](variation_life) "
                           "graph. \n"
                         : "\n");
        return;
    }
    // The sentence is left open for one of the two endings below. A steady base life of 1000 with
    // a steady variation of 250 reads "after 1000 milliseconds with a variation of 250 millisecs";
    // %.0f rounds fractions away.
    InsightsText(out, "  * Particles that are spawned by this emitter will expire after %.0f milliseconds ",
                 (f64)view.First(FYR_GRAPH_BASE_LIFE));
    if (!variation_varies && variation > 0.0)
        InsightsText(out,
                     "with a variation of %.0f millisecs as defined on the [base life](base_lifetime) and [varation "
                     "life](variation_life) graphs.\n",
                     variation);
    else
        InsightsText(out, "%s", "as defined on the [base life](base_lifetime) graph.\n");
}

// The tests run from the most specific case down: a single-shot emitter is reported as such
// whether or not it is finite, and the continuous rate is written only for emitters that are
// neither.
void WriteSpawnRate(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n### Particle Spawn Rate");
    if (view.Option(FYR_OPTION_SINGLE))
        InsightsLine(out, "%s",
                     "  * This emitter is set to [spawn](single) all of it's particles in one go as specified under "
                     "spawn options.");
    else if (!fyr__is_finite_emitter(view.item))
        WriteContinuousSpawnRate(view, out, "emitter", "");
    else if (view.Varies(FYR_GRAPH_BASE_AMOUNT))
        InsightsLine(out,
                     "  * This is a finite emitter, meaning that it will spawn particles for a time before stopping. "
                     "This is set on the [base spawn rate](base_amount) and [spawn rate variation](variation_amount) "
                     "graphs. When the emitter is first create it will spawn %.0f particles per second and then after "
                     "%.0f milliseconds it will stop.",
                     (f64)view.First(FYR_GRAPH_BASE_AMOUNT), (f64)GraphLastFrame(view.Graph(FYR_GRAPH_BASE_AMOUNT)));
}

// With the uniform flag set, the width graphs stand for both dimensions and the height graphs are
// not looked at.
void WriteBaseSize(const EmitterView &view, fyr_stream *out) {
    if (view.Property(FYR_PROPERTY_BASE_UNIFORM_SIZE)) {
        InsightsText(out, "%s", "  * The [base size](base_size) of the particles is uniform ");
        // Used rather than Varies, so that a constant variation above 0 counts as well.
        const bool varied = view.Used(FYR_GRAPH_VARIATION_WIDTH);
        if (varied)
            InsightsText(out, "%s", "and the size varies based on the [size variation](variation_size) graph. \n");
        else if (!view.Varies(FYR_GRAPH_BASE_WIDTH))
            InsightsText(out, "%s", "and there is no [variation](variation_size) to the base size. \n");
        return;
    }
    InsightsLine(out, "%s",
                 "  * The [base size](base_size) of the particles is not uniform so the width and height can be "
                 "independantly changed. ");
    // The rules are independent, so from none to four lines follow; a dimension that keeps its
    // value is not mentioned.
    WriteInsightsRules(out, {
        {view.Varies(FYR_GRAPH_BASE_WIDTH),
         "  * The [base width](base_size) of the particles changes over the lifetime of the emitter."},
        {view.Varies(FYR_GRAPH_BASE_HEIGHT),
         "  * The [base height](base_size) of the particles changes over the lifetime of the emitter."},
        {view.Varies(FYR_GRAPH_VARIATION_WIDTH),
         "  * The [amount that the width varies](base_size) changes over the lifetime of the emitter."},
        {view.Varies(FYR_GRAPH_VARIATION_HEIGHT),
         "  * The [amount that the height varies](base_size) changes over the lifetime of the emitter."},
    });
}

// Unlike the base size, a size that is not uniform gets a line for each dimension whether it
// changes or not.
void WriteLifetimeSize(const EmitterView &view, fyr_stream *out) {
    if (view.Property(FYR_PROPERTY_LIFETIME_UNIFORM_SIZE)) {
        InsightsText(out, "%s", "  * The [size over the lifetime](overtime_size) of the particles is uniform ");
        // The oscillator is tested first because GraphVaries is also true for a working one, which
        // would then be reported as merely changing size. Only the flag is checked here, not the
        // frequency or amplitude.
        if (GraphOscillates(view.Graph(FYR_GRAPH_OVERTIME_WIDTH)))
            InsightsText(out, "%s", " and is set to oscillate which can give it a pulsating effect.\n");
        else if (view.Varies(FYR_GRAPH_OVERTIME_WIDTH))
            InsightsText(out, "%s", " and changes size multiple times.\n");
        else
            InsightsText(out, "%s", " and stays the same size.\n");
        return;
    }
    InsightsLine(out, "%s",
                 "  * The [size over the lifetime](overtime_size) of the particles is not uniform so their width and "
                 "height can be independantly changed. ");
    InsightsLine(out, "%s",
                 view.Varies(FYR_GRAPH_OVERTIME_WIDTH) ? "  * The width of the particle changes over its lifetime."
                                                       : "  * The width of the particle stays the same.");
    InsightsLine(out, "%s",
                 view.Varies(FYR_GRAPH_OVERTIME_HEIGHT) ? "  * The height of the particle changes over its lifetime."
                                                        : "  * The height of the particle stays the same.");
}

void WriteSize(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n### Particle Size");
    WriteBaseSize(view, out);
    WriteLifetimeSize(view, out);
    // Stretch follows the velocity vector, so this test also requires that the particles move.
    if (EmitterParticlesStretch(view))
        InsightsLine(out, "%s",
                     "  * The particles will [stretch](overtime_stretch) along their velocity vector based on the speed "
                     "that they're travelling each frame.");
}

void WriteVelocityAndWeight(const EmitterView &view, fyr_stream *out) {
    if (EmitterParticlesMove(view)) {
        InsightsLine(out, "%s", "\n### Particle Velocity");
        WriteValuePattern(out, view.Graph(FYR_GRAPH_BASE_VELOCITY), kBaseVelocity);
        // The plain pattern reports a steady variation even at 0, whereas the value pattern above
        // leaves out a steady base velocity of 0.
        WritePlainPattern(out, view.Graph(FYR_GRAPH_VARIATION_VELOCITY), kVariationVelocity);
        WriteScalePattern(out, view.Graph(FYR_GRAPH_OVERTIME_VELOCITY), kOvertimeVelocity);
    }
    // The over-time graph scales the other two, so weight needs a value other than 0 on both
    // sides. A base weight of 5 under an over-time graph of a single 0 node writes no section.
    // Returning is fine only while weight comes last in this function.
    if (view.NonZero(FYR_GRAPH_OVERTIME_WEIGHT) == 0 ||
        SumNonZero(view, {FYR_GRAPH_BASE_WEIGHT, FYR_GRAPH_VARIATION_WEIGHT}) == 0)
        return;
    InsightsLine(out, "%s", "\n### Particle Weight");
    WriteValuePattern(out, view.Graph(FYR_GRAPH_BASE_WEIGHT), kBaseWeight);
    WriteValuePattern(out, view.Graph(FYR_GRAPH_VARIATION_WEIGHT), kVariationWeight);
    WriteScalePattern(out, view.Graph(FYR_GRAPH_OVERTIME_WEIGHT), kOvertimeWeight);
}

}  // namespace

// Velocity is the base and variation scaled over the particle's life, so either side being 0
// throughout means no movement. Every node is counted, not just the first: a scale that starts at
// 0 and rises to 1 still moves particles.
bool EmitterParticlesMove(const EmitterView &view) {
    return view.NonZero(FYR_GRAPH_OVERTIME_VELOCITY) > 0 &&
           SumNonZero(view, {FYR_GRAPH_BASE_VELOCITY, FYR_GRAPH_VARIATION_VELOCITY}) > 0;
}

bool EmitterParticlesStretch(const EmitterView &view) {
    return EmitterParticlesMove(view) && view.NonZero(FYR_GRAPH_OVERTIME_STRETCH) > 0;
}

// The same two-sided test as for movement, over-time scale against base and variation, but with
// the axes pooled: each side is one sum over the axes that count, not a comparison axis by axis.
bool EmitterHasSpin(const EmitterView &view) {
    const bool turns = TurnsIn3d(view);
    u32 overtime = view.NonZero(FYR_GRAPH_OVERTIME_ROLL_SPIN);
    // With a billboard value of 0, pitch and yaw graphs are ignored, so an emitter with only a yaw
    // spin of 90 has no spin.
    if (turns) overtime += SumNonZero(view, {FYR_GRAPH_OVERTIME_PITCH_SPIN, FYR_GRAPH_OVERTIME_YAW_SPIN});
    if (overtime == 0) return false;
    u32 spins = SumNonZero(view, {FYR_GRAPH_BASE_ROLL_SPIN, FYR_GRAPH_VARIATION_ROLL_SPIN});
    if (turns)
        spins += SumNonZero(view, {FYR_GRAPH_BASE_YAW_SPIN, FYR_GRAPH_BASE_PITCH_SPIN, FYR_GRAPH_VARIATION_PITCH_SPIN,
                                   FYR_GRAPH_VARIATION_YAW_SPIN});
    return spins > 0;
}

// The calls set the order of the sections in the report. All of them append to the same stream,
// and WriteLifetime must stay first because it opens the part with its main heading.
void WriteParticleBehaviour(EmitterView &view, fyr_stream *out) {
    WriteLifetime(view, out);
    WriteSpawnRate(view, out);
    WriteSize(view, out);
    WriteVelocityAndWeight(view, out);
    WriteNoise(view, out);
    WriteSpin(view, out);
    WriteParticleColour(view, out);
}

}  // namespace fyr_editor
