// Hue shift of an emitter's colour graphs. The shift always starts from the
// base copies of the red, green and blue colour-over-time graphs kept in the
// emitter's editor record, so repeated shifts never drift.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct EffectEditorRecord;

// Rewrites the node values of the red, green and blue colour graphs of `set`
// (graphs 33-35 of a particle emitter's set, 13-15 of any other) from the
// record's base graphs: each channel is scaled by `factor` and clamped to 1,
// and the colour is turned `hue` degrees on the colour wheel. Only the nodes
// that all six graphs hold are shifted; frames stay, and so do the handles a
// curve node holds as its own, while automatic handles are computed again.
void ApplyHueShiftToEmitter(EffectEditorRecord *record, fyr_graph_set *set, f32 hue, f32 factor);

// The red, green and blue colour graphs of an emitter's attribute set, in
// `graphs`; false (graphs untouched) when the set lacks them.
bool EmitterColorGraphs(fyr_graph_set *set, fyr_graph *graphs[3]);

}  // namespace fyr_editor
