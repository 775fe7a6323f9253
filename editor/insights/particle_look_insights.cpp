// The particle emitter report's noise (or motion randomness), spin and
// colour sections.
#include "editor/insights/emitter_view.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// Each table pairs a text for a steady value with one for a value that changes over time, and the
// Write...Pattern call it is passed to fills in the numbers. The placeholders are part of that
// contract: tables whose first text holds both %.2f and %s are passed with a trailing true, those
// without %s are not. After editing a placeholder or moving a table to another writer, check the
// call too, because printf-style formatting does not convert mismatched arguments.
constexpr ValueMessages kBaseNoiseOffset = {
    "  * The particles have a [base noise offset](base_noise_offset) of  %.2f %s per second.",
    "  * The particles have a [base noise offset](base_noise_offset) that starts at %.2f but then changes over the "
    "lifetime of the emitter. This helps reduce seeing the same pattern in the noise."};
constexpr ValueMessages kVariationNoiseOffset = {
    "  * The particles [vary their noise offset](variation_noise_offset) by  %.2f %s which helps make the movement "
    "of particles less uniform.",
    "  * The particles have a [noise variation](variation_noise_offset) that starts at %.2f but then changes over "
    "the lifetime of the emitter. Noise offset variation helps make the movement of particles less uniform."};
// This table goes to WritePlainPattern, while the two offset tables above go to WriteValuePattern.
// Its first text still has the %s placeholder, so that call passes true as well.
constexpr ValueMessages kNoiseResolution = {
    "  * The particles [have a noise resolution](variation_noise_resolution) of %.2f %s. Lower resolution results in "
    "more erratic movement, higher is more uniform.",
    "  * The particles have a [noise variation](variation_noise_resolution) that starts at %.2f but then changes "
    "over the lifetime of the emitter. Lower resolution results in more erratic movement, higher is more uniform."};
// Tables for WriteScalePattern take two numbers in their second text, the start and the end of the
// graph. A graph that runs from 1 to 0.25 reads as a starting scale of 1.00 ending with a scale of
// 0.25.
constexpr ValueMessages kTurbulance = {
    "  * The [velocity turbulance](overtime_velocity_turbulance) is scaled consistently over the lifetime of the "
    "particles with a scale value of %.2f.",
    "  * The [velocity turbulance](overtime_velocity_turbulance) is scaled differently over the lifetime of the "
    "particles with a starting scale value of %.2f ending with a scale of %.2f."};
constexpr ValueMessages kOvertimeNoiseResolution = {
    "  * The [noise resolution](overtime_noise_resolution) is scaled consistently over the lifetime of the particles "
    "with a scale value of %.2f.",
    "  * The [noise resolution](overtime_noise_resolution) is scaled differently over the lifetime of the particles "
    "with a starting scale value of %.2f ending with a scale of %.2f."};
// Used for white noise alone; the simplex and curl branch of WriteNoise never reaches this table
// or the next one.
constexpr ValueMessages kMotionRandomness = {
    "  * The particles have a [motion randomness variation](variation_motion_randomness) of %.2f %s per second.",
    "  * The particles have a [motion randomness variation](variation_motion_randomness) that starts at %.2f but then "
    "changes over the lifetime of the emitter."};
constexpr ValueMessages kOvertimeMotionRandomness = {
    "  * The [motion randomness overtime](overtime_motion_randomness) is scaled consistently over the lifetime of the "
    "particles with a scale value of %.2f.",
    "  * The [motion randomness overtime](overtime_motion_randomness) is scaled differently over the lifetime of the "
    "particles with a starting scale value of %.2f ending with a scale of %.2f."};
// Roll, pitch and yaw share this table, so its wording must not name an axis.
constexpr ValueMessages kOvertimeSpin = {
    "  * The spin is [scaled](overtime_spin) consistently over the lifetime of the particles with a scale value of "
    "%.2f.",
    "  * The spin is [scaled](overtime_spin) differently over the lifetime of the particles with a starting scale "
    "value of %.2f ending with a scale of %.2f."};

// The entries are matched to the members of ColourMessages by position: three colour choices, five
// heat response cases (rising, falling, above 1, below 1, at 1), then three pairs of a steady and
// a changing text. Nearly all are plain strings, so two swapped entries still compile and simply
// print the wrong sentence. The ribbon report fills the same type in the same order, so a change
// to the type affects both tables.
constexpr ColourMessages kParticleColour = {
    "  * The particle picks a [random color](random_color) from the [color ramp](overtime_color) when spawned.",
    "  * The particle [changes color](overtime_color) over it's according to the [gradient "
    "mapper](overtime_gradient_mapper) graph.",
    "  * The particle [stays the same color](overtime_color) for the duration of it's lifetime.",
    "  * The particle's [heat response](overtime_heat_response) rises over its lifetime. The graph multiplies the RGB "
    "of the [color ramp](overtime_color) when the ramp is plotted: values above 1 push the colour into HDR and values "
    "below 1 dim it, at no cost in the fragment shader.",
    "  * The particle's [heat response](overtime_heat_response) falls over its lifetime. The graph multiplies the RGB "
    "of the [color ramp](overtime_color) when the ramp is plotted, so the particle starts hotter and cools down, at "
    "no cost in the fragment shader.",
    "  * The particle's [heat response](overtime_heat_response) stays above 1 across its lifetime, boosting the [color "
    "ramp](overtime_color) into HDR for a hotter, more intense look. It is multiplied into the ramp when the ramp is "
    "plotted, so the fragment shader does no extra work.",
    "  * The particle's [heat response](overtime_heat_response) stays below 1 across its lifetime, dimming the [color "
    "ramp](overtime_color). It is multiplied into the ramp when the ramp is plotted, so the fragment shader does no "
    "extra work.",
    "  * The particle's [heat response](overtime_heat_response) sits at 1 across its lifetime so the [color "
    "ramp](overtime_color) is rendered as authored. Set it above 1 for an HDR glow or below 1 to cool the colours "
    "down, without any cost in the shader.",
    {"  * The particle's [intensity](overtime_intensity) stays the same over the life time of the particle.",
     "  * The particle changes it's [intensity](overtime_intensity) over it's lifetime. An intensity of 0 is "
     "transparent and higher values are more opaque; values over 1 render the particle more intensely."},
    {"  * The particle's [alpha sharpness](overtime_alpha_sharpness) stays the same over the life time of the "
     "particle. The alpha sharpness changes how sharp the image looks with values of 0 having no sharpness at all and "
     "a value of 1 being the most sharp.",
     "  * The particle changes it's [alpha sharpness](overtime_alpha_sharpness) over it's lifetime. The alpha "
     "sharpness changes how sharp the image looks with values of 0 having no sharpness at all and a value of 1 being "
     "the most sharp."},
    {"  * The particle changes it's [curved alpha](overtime_curved_alpha) stays the same over the life time of the "
     "particle. It helps dissolve the particle by the alpha levels of its image, more so when combined with alpha "
     "sharpness.",
     "  * The particle changes it's [curved alpha](overtime_curved_alpha) over it's lifetime. It helps dissolve the "
     "particle by the alpha levels of its image, more so when combined with alpha sharpness."},
};

// One spin axis: its base, variation and over-time graphs and messages.
struct SpinAxis {
    // Graph ids, not values; WriteSpinAxis looks them up in the view. The over-time graph has no
    // messages of its own here because kOvertimeSpin serves each axis.
    u32 base, variation, overtime;
    // The base texts are written by WriteValuePattern and the variation texts by
    // WritePlainPattern, both without the unit flag, so "degrees per second" is spelled out in the
    // texts instead of coming from a %s.
    ValueMessages base_messages, variation_messages;
};

// Roll is the axis that is reported whatever the billboard setting, so its texts speak simply of
// "spin", while the pitch and yaw texts name their axis.
constexpr SpinAxis kRoll = {
    FYR_GRAPH_BASE_ROLL_SPIN, FYR_GRAPH_VARIATION_ROLL_SPIN, FYR_GRAPH_OVERTIME_ROLL_SPIN,
    {"  * The particles have a [base spin](base_spin) of  %.2f degrees per second.",
     "  * The particles have a [base spin](base_spin) that starts at %.2f but then changes over the lifetime of the "
     "emitter."},
    {"  * The particles [vary their spin](variation_spin) by  %.2f degrees per second.",
     "  * The particles have a [spin variation](variation_spin) that starts at %.2f but then changes over the "
     "lifetime of the emitter."}};
// Pitch and yaw differ from roll in their graphs and wording, but their links keep the same
// base_spin and variation_spin targets.
constexpr SpinAxis kPitch = {
    FYR_GRAPH_BASE_PITCH_SPIN, FYR_GRAPH_VARIATION_PITCH_SPIN, FYR_GRAPH_OVERTIME_PITCH_SPIN,
    {"  * The particles have a [base pitch spin](base_spin) of  %.2f degrees per second.",
     "  * The particles have a [base pitch spin](base_spin) that starts at %.2f but then changes over the lifetime "
     "of the emitter."},
    {"  * The particles [vary their spin around the pitch axis](variation_spin) by  %.2f degrees per second.",
     "  * The particles have a [pitch spin variation](variation_spin) that starts at %.2f but then changes over the "
     "lifetime of the emitter."}};
constexpr SpinAxis kYaw = {
    FYR_GRAPH_BASE_YAW_SPIN, FYR_GRAPH_VARIATION_YAW_SPIN, FYR_GRAPH_OVERTIME_YAW_SPIN,
    {"  * The particles have a [base yaw spin](base_spin) of  %.2f degrees per second.",
     "  * The particles have a [base yaw spin](base_spin) that starts at %.2f but then changes over the lifetime of "
     "the emitter."},
    {"  * The particles [vary their spin around the yaw axis](variation_spin) by  %.2f degrees per second.",
     "  * The particles have a [yaw spin variation](variation_spin) that starts at %.2f but then changes over the "
     "lifetime of the emitter."}};

// Noise skips a line or path emitter whose particles follow it.
bool FollowsLineOrPath(const EmitterView &view) {
    // Both halves of the test are needed: another emission type returns false even if one of the
    // two traversal properties is set, and a line or path emitter with neither property set still
    // gets its noise section.
    const u32 type = view.EmissionType();
    return (type == EmissionType_Line || type == EmissionType_Path) &&
           (view.Property(FYR_PROPERTY_EDGE_TRAVERSAL) || view.Property(FYR_PROPERTY_USE_PATH_AS_TRAJECTORY));
}

// Writes the whole white noise section, heading included, so WriteNoise has nothing to add after
// calling it.
void WriteMotionRandomness(const EmitterView &view, fyr_stream *out) {
    // The over-time graph scales the randomness, so without a non-zero value in it the variation
    // has no effect to report. Returning before the heading avoids an empty section.
    if (view.NonZero(FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS) == 0) return;
    InsightsLine(out, "%s", "\n### Particle Motion Randomness");
    InsightsLine(out, "%s", "This emitter uses [white noise](noise_algorithm) to generate random particle movement.");
    WriteValuePattern(out, view.Graph(FYR_GRAPH_VARIATION_MOTION_RANDOMNESS), kMotionRandomness, true);
    WriteScalePattern(out, view.Graph(FYR_GRAPH_OVERTIME_MOTION_RANDOMNESS), kOvertimeMotionRandomness);
}

// Writes up to three lines for one axis, in the order base, variation, scale. The axis is passed
// as data so that the three axes share the same rules.
void WriteSpinAxis(const EmitterView &view, fyr_stream *out, const SpinAxis &axis) {
    const bool base = view.Used(axis.base), variation = view.Used(axis.variation);
    if (base) WriteValuePattern(out, view.Graph(axis.base), axis.base_messages);
    if (variation) WritePlainPattern(out, view.Graph(axis.variation), axis.variation_messages);
    // The scale only means something if there is spin to scale. With base unused and variation
    // used, the variation and scale lines appear; with both unused nothing is written, even if the
    // over-time graph has been edited.
    if (base || variation) WriteScalePattern(out, view.Graph(axis.overtime), kOvertimeSpin);
}

void WriteColourAndBlend(const EmitterView &view, fyr_stream *out) {
    WriteColourChoice(view, out, kParticleColour);
    // Both ends are read up front: a changing graph needs the two of them to tell its direction, a
    // steady one is judged by its first value alone.
    const f32 first = view.First(FYR_GRAPH_OVERTIME_BLENDFACTOR), last = view.Last(FYR_GRAPH_OVERTIME_BLENDFACTOR);
    // Left without a value here because both branches below assign it; a new branch must do so too
    // before the final InsightsLine.
    const char *blend;
    // Low values mean additive and high values alpha blended. A graph from 0 to 1 reads as
    // additive to alpha blended, and one from 1 to 0 the other way round. A steady 0.3 counts as
    // additive, while a steady 0.5 is not below the limit and counts as alpha blended.
    if (view.Varies(FYR_GRAPH_OVERTIME_BLENDFACTOR))
        blend = last > first ? "  * The particle changes it's [blendfactor](overtime_blendfactor) from additive to "
                               "alpha blended over the course of it's lifetime."
                             : "  * The particle changes it's [blendfactor](overtime_blendfactor) from alpha blended "
                               "to additive over the course of it's lifetime.";
    else
        blend = first < 0.5f ? "  * The particle's [blendfactor](overtime_blendfactor) is closer to 0 meaning that "
                               "they will have an additive blend."
                             : "  * The particle's [blendfactor](overtime_blendfactor) is closer to 1 meaning that "
                               "they will be more alpha blended.";
    InsightsLine(out, "%s", blend);
}

}  // namespace

// Picks one of three outcomes from the algorithm setting: the motion randomness section for white
// noise, the noise section for simplex or curl, or no output at all. The two sections read
// different graphs, so they are never both written.
void WriteNoise(const EmitterView &view, fyr_stream *out) {
    const i32 algorithm = view.settings.noise_algorithm;
    if (algorithm == FYR_NOISE_WHITE) {
        WriteMotionRandomness(view, out);
        return;
    }
    // An emitter without a noise algorithm moves no particle by noise,
    // whatever its noise graphs hold.
    if (algorithm != FYR_NOISE_SIMPLEX && algorithm != FYR_NOISE_CURL) return;
    // These tests come before the heading, so an emitter whose particles follow their line or
    // path, or whose turbulance graph has no non-zero value, gets no noise section. They do not
    // apply to white noise, which has already returned.
    if (FollowsLineOrPath(view) || view.NonZero(FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE) == 0) return;
    InsightsLine(out, "%s", "\n### Particle Noise");
    // Only simplex and curl get past the test above, so the else branch can take curl for granted.
    // Letting another algorithm through that test would need its own text here.
    if (algorithm == FYR_NOISE_SIMPLEX)
        InsightsLine(out, "%s",
                     "This emitter uses [simplex noise](noise_algorithm) to generate random particle movement that is "
                     "reasonably organic.");
    else
        InsightsLine(out, "%s",
                     "This emitter uses [curl noise](noise_algorithm) to generate fluid particle movement. Curl noise "
                     "is more computationally expensive but can be better aesthetically over other algorithms.");
    // The call order is the order of the report: base and variation values first, then the graphs
    // that scale them over a particle's life. The true flag belongs to the tables with a %s in
    // their first text; the two scale tables have none.
    WriteValuePattern(out, view.Graph(FYR_GRAPH_BASE_NOISE_OFFSET), kBaseNoiseOffset, true);
    WriteValuePattern(out, view.Graph(FYR_GRAPH_VARIATION_NOISE_OFFSET), kVariationNoiseOffset, true);
    WritePlainPattern(out, view.Graph(FYR_GRAPH_VARIATION_NOISE_RESOLUTION), kNoiseResolution, true);
    WriteScalePattern(out, view.Graph(FYR_GRAPH_OVERTIME_VELOCITY_TURBULANCE), kTurbulance);
    WriteScalePattern(out, view.Graph(FYR_GRAPH_OVERTIME_NOISE_RESOLUTION), kOvertimeNoiseResolution);
}

// Roll comes first and is written without looking at the billboard setting; the rest of the
// section depends on that setting.
void WriteSpin(const EmitterView &view, fyr_stream *out) {
    if (!EmitterHasSpin(view)) return;
    InsightsLine(out, "%s", "\n### Particle Spin");
    WriteSpinAxis(view, out, kRoll);
    // Only the billboard settings 1 and 3 go on to pitch and yaw; for a setting such as 0 or 2 the
    // section ends after roll. Leaving here also keeps out the sentence below, which would be
    // untrue for those settings.
    if (view.Billboard() != 1 && view.Billboard() != 3) return;
    InsightsLine(out, "%s",
                 "Bacause the particles in this emitter are [not set to only face the camera](billboarding), they can "
                 "be spun on the pitch and yaw axis as well as the roll axis.");
    WriteSpinAxis(view, out, kPitch);
    WriteSpinAxis(view, out, kYaw);
}

// Unlike noise and spin, this section has no early return, so its heading and its blend line are
// written for each emitter passed in.
void WriteParticleColour(const EmitterView &view, fyr_stream *out) {
    InsightsLine(out, "%s", "\n### Particle Color");
    WriteColourAndBlend(view, out);
    // HeatResponseLine only picks a text from the table and leaves the writing to the caller. The
    // text is passed as an argument to "%s", so a percent sign added to it later would print as it
    // is.
    InsightsLine(out, "%s", HeatResponseLine(view, kParticleColour));
    WriteTransparency(view, out, kParticleColour);
}

}  // namespace fyr_editor
