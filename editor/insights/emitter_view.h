// What the emitter reports read of one particle or ribbon emitter: its
// records, its graphs by type and its flags, gathered once per report. A
// record the emitter lacks reads as its default (zero) values, so a damaged
// item still gets a report.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/insights/insights_text.h"

namespace fyr_editor {

class Editor;

struct EmitterView {
    Editor *editor = nullptr;
    fyr_effect_descriptor *item = nullptr;
    fyr_emitter_properties properties = {};
    fyr_emitter_settings settings = {};  // particle emitters only
    fyr_emitter_gpu_data gpu = {};       // particle emitters only
    fyr_emitter_path *path = nullptr;    // null when the emitter has none
    const fyr_image_record *image = nullptr;
    fyr_stream section = {};             // the section buffer of the report

    EmitterView(Editor *editor, fyr_effect_descriptor *item);
    ~EmitterView() { fyr__stream_free(&section); }
    EmitterView(const EmitterView &) = delete;
    EmitterView &operator=(const EmitterView &) = delete;

    const fyr_graph *Graph(u32 type) const { return ItemGraphOfType(item, type); }
    bool Varies(u32 type) const { return GraphVaries(Graph(type)); }
    bool Used(u32 type) const { return GraphIsUsed(Graph(type)); }
    f32 First(u32 type) const { return GraphFirstValue(Graph(type)); }
    f32 Last(u32 type) const { return GraphLastValue(Graph(type)); }
    u32 Nodes(u32 type) const { return GraphNodeCount(Graph(type)); }
    u32 NonZero(u32 type) const { return GraphNonZeroNodes(Graph(type)); }
    bool Option(u32 flag) const { return (item->option_flags & flag) != 0; }
    bool Property(u32 flag) const { return (item->property_flags & flag) != 0; }
    // Whether the emitter's area size changes over the effect's lifetime, and
    // whether its rotation or translate graphs are used.
    bool AreaSizeVaries() const {
        return Varies(FYR_GRAPH_PROPERTY_EMITTER_WIDTH) || Varies(FYR_GRAPH_PROPERTY_EMITTER_HEIGHT) ||
               Varies(FYR_GRAPH_PROPERTY_EMITTER_DEPTH);
    }
    bool Rotates() const {
        return Used(FYR_GRAPH_TRANSFORM_PITCH) || Used(FYR_GRAPH_TRANSFORM_ROLL) || Used(FYR_GRAPH_TRANSFORM_YAW);
    }
    bool Translates() const {
        return Used(FYR_GRAPH_TRANSFORM_TRANSLATE_X) || Used(FYR_GRAPH_TRANSFORM_TRANSLATE_Y) ||
               Used(FYR_GRAPH_TRANSFORM_TRANSLATE_Z);
    }
    u32 EmissionType() const { return properties.emission_type; }
    u32 Billboard() const { return gpu.billboard_option & 3u; }
    // The name of the emitter's image, "none" without one.
    const char *ImageName() const;
    f32 ImageFrames() const;
    // The property panel's visibility tests, asked about this emitter.
    bool Is(bool (*predicate)(Editor *, fyr_effect_descriptor *, fyr_effect_descriptor *, fyr_emitter_path *)) const;
};

// Messages of a graph whose value may change: the first for a graph that
// keeps its value, the second for one that varies.
struct ValueMessages {
    const char *steady;
    const char *changing;
};

// The value pattern: a used graph (unless `any` is set) that keeps a value
// above 0 gets the steady message with its first value and the unit word;
// one that varies gets the changing message with its first value.
void WriteValuePattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages, bool any = false);
// The plain pattern: as the value pattern, but a steady graph gets its
// message whatever its value.
void WritePlainPattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages, bool any = false);
// The scale pattern of an over-time graph: the steady message with its
// first value, or the changing message with its first and last values.
void WriteScalePattern(fyr_stream *out, const fyr_graph *graph, ValueMessages messages);

// The image paragraph of particle and ribbon reports: frames and animation
// options, with the property links prefixed by `link_prefix` ("" or "r_").
void WriteImageAnimation(const EmitterView &view, fyr_stream *out, const char *link_prefix);

// What particle and ribbon reports say alike, their property links
// prefixed by `link_prefix` ("" or "r_"):
// the path settings' heading, node count, `reversed_line` for a reversed
// path, and offset;
void WritePathGenerationLines(const fyr_emitter_path *path, fyr_stream *out, const char *link_prefix,
                              const char *reversed_line);
// the path rotation's heading and range lines, when the path is rotated
// (whether it is);
bool WritePathRotationRange(const fyr_emitter_path *path, fyr_stream *out, const char *link_prefix);
// the spawn rate of an emitter that spawns continuously, `emitter_word`
// being "emitter" or "ribbon".
void WriteContinuousSpawnRate(const EmitterView &view, fyr_stream *out, const char *emitter_word,
                              const char *link_prefix);

// The messages of a single-shot emitter: the amount spawned (%i), its
// variation (%i), and what its particles do when they never expire or
// after a number of loops (%i).
struct SingleShotMessages {
    const char *amount, *variation, *forever, *loops;
};
// The end of the spawn options gathered in the view's section: a
// single-shot emitter's lines, then the section under its heading (when it
// holds anything) and a blank line.
void FinishSpawnOptions(EmitterView &view, fyr_stream *out, const SingleShotMessages &single_shot);

// The colour messages of particle and ribbon reports: a colour picked at
// random, changing or kept; the heat response rising, falling or kept
// above, below or at 1; and the steady and changing messages of intensity,
// alpha sharpness and curved alpha.
struct ColourMessages {
    const char *random, *changes, *stays;
    const char *heat_rises, *heat_falls, *heat_above, *heat_below, *heat_at_one;
    ValueMessages intensity, sharpness, curved;
};
void WriteColourChoice(const EmitterView &view, fyr_stream *out, const ColourMessages &messages);
const char *HeatResponseLine(const EmitterView &view, const ColourMessages &messages);
void WriteTransparency(const EmitterView &view, fyr_stream *out, const ColourMessages &messages);

// The particle emitter report's own tests: particles move (a velocity
// that is not 0 both at spawn and over their life), stretch (moving, with a
// stretch that is not 0) and spin (a spin on an axis the billboard option
// lets them turn around).
bool EmitterParticlesMove(const EmitterView &view);
bool EmitterParticlesStretch(const EmitterView &view);
bool EmitterHasSpin(const EmitterView &view);

// The particle emitter report's path settings (for an emitter with a path)
// and its emitter graphs that change over the effect's lifetime.
void WritePathSettings(const EmitterView &view, fyr_stream *out);
void WriteEmitterAttributes(EmitterView &view, fyr_stream *out);

// The particle emitter report from "Particle Behaviour Overtime" on:
// lifetime, spawn rate, size, velocity, weight, noise, spin and colour.
void WriteParticleBehaviour(EmitterView &view, fyr_stream *out);

// Its noise or motion randomness, spin and colour sections.
void WriteNoise(const EmitterView &view, fyr_stream *out);
void WriteSpin(const EmitterView &view, fyr_stream *out);
void WriteParticleColour(const EmitterView &view, fyr_stream *out);

// The ribbon report's colour section, and its texture animation and
// changes along the ribbon's length.
void WriteRibbonColour(const EmitterView &view, fyr_stream *out);
void WriteRibbonLength(const EmitterView &view, fyr_stream *out);

}  // namespace fyr_editor
