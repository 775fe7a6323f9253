// Particle lifetimes and effect duration: the largest lifetime of an
// emitter's particles (cached in the descriptor's max_life), base life and
// life variation constants, whether an emitter or an effect ends by itself,
// the duration estimate of a finite effect and the longest loop of a tree.
// Times are in the units of the graphs' x axis: milliseconds.
#pragma once

#include "sparkweave/core/platform.h"

struct fyr_effect_descriptor;

// Scans never run past the end of the time axis of a graph (milliseconds).
#define FYR_GRAPH_TIME_RANGE_END 20000.0f

// Largest lifetime a particle of the emitter (particle or ribbon emitter)
// can have, in milliseconds.
f32 fyr__get_emitter_max_life(fyr_effect_descriptor *emitter);
// The same, also giving the number of milliseconds the scan sampled (at
// most 20000, whatever the graphs hold).
f32 fyr__scan_emitter_max_life(fyr_effect_descriptor *emitter, u32 *steps);
// max_life = fyr__get_emitter_max_life(emitter); returns it.
f32 fyr__update_emitter_max_life(fyr_effect_descriptor *emitter);

// Make the base life (or life variation) graph the constant value and
// return the new largest lifetime.
f32 fyr_SetEmitterBaseLife(fyr_effect_descriptor *emitter, f32 value);
f32 fyr_SetEmitterLifeVariation(fyr_effect_descriptor *emitter, f32 value);

// Whether a particle emitter stops spawning by itself.
bool fyr__is_finite_emitter(fyr_effect_descriptor *emitter);
// Whether no direct emitter child of the effect spawns without end.
bool fyr__is_finite_effect(fyr_effect_descriptor *effect);
// Milliseconds until the last particle of a finite effect has died, sampled
// every step milliseconds (values below 1 count as 1); 0 when not finite.
f32 fyr__estimate_effect_duration(fyr_effect_descriptor *effect, f32 step);
// The same, also giving the number of samples taken (amount samples of every
// child plus the lifetime scans of chained children).
f32 fyr__scan_effect_duration(fyr_effect_descriptor *effect, f32 step, u32 *steps);
// The largest loop_length of the descriptor and all its descendants.
f32 fyr__get_max_loop_length(fyr_effect_descriptor *descriptor);
