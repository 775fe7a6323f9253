// The pieces of the emitter, path and ribbon rows that hold logic of their
// own beyond drawing: which emitters a source chooser offers, the ribbon's
// segment count rule, the unit fixed-angle normal, the centring of a path,
// and the copying of a dragged header's properties onto a target.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;
struct PropertyGroupPayload;

// Whether the source chooser of `emitter` offers `child` (a child of the
// current effect): never the emitter itself or a hidden (deleted) child;
// for particle sources only particle emitters that do not spawn on another
// emitter themselves, for ribbon sources every ribbon emitter.
bool IsPairingCandidate(const fyr_effect_descriptor *emitter, const fyr_effect_descriptor *child, bool ribbon);

// A ribbon segment count as stored: rounded down to a multiple of 32 and
// held within 32 to 1024.
u32 SnapRibbonSegmentCount(u64 count);

// Makes (x, y, z) unit length keeping component `keep` (0 x, 1 y, 2 z): the
// kept component is held within -1 to 1 and the other two are rescaled to
// take the rest of the length. When the other two are (close to) zero they
// are shared out evenly. Never yields NaN for finite input.
void NormalizeKeepComponent(f32 vector[3], u32 keep);

// The offset that centres the path's rebuilt points (which include the
// current offset) at the origin: each component less the middle of the
// points' range on that axis. The offset as it is when the path has no
// points.
void CenteredPathOffset(const fyr_emitter_path *path, f32 offset[3]);

// Whether a header payload may be dropped on `target` (an effect or an
// emitter row of the library window) while `current_effect` and the
// current particle or ribbon emitter are selected.
bool AcceptsPropertyPayload(Editor *editor, const PropertyGroupPayload *payload, fyr_effect_descriptor *target);

// Copies the payload's properties from the current effect or emitter onto
// `target` in one collected history change, tells the user in a
// notification which properties were copied and returns that text (the
// caller frees it with fyr__stream_free). Nothing is copied when the
// payload is not accepted (an empty stream then).
fyr_stream CopyPropertyPayload(Editor *editor, const PropertyGroupPayload *payload, fyr_effect_descriptor *target);

// Records a copied path in the open collected change: the path nodes and
// the path's settings keys.
void CopyPathSettings(Editor *editor, fyr_effect_descriptor *emitter);

}  // namespace fyr_editor
