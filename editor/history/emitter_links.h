// Emitter links across renames. An emitter that spawns on another ("Other
// emitter", "Spawn on Ribbon") names its partner by the partner's path hash
// (`paired_emitter_hash` of its properties), and a rename of the partner, of
// its effect or of a folder above it changes that hash. A restore brings back
// the hashes that the base snapshot and the replayed entries hold, which are
// the hashes of their time. So the editor remembers, for every path hash an
// emitter has had while it was recorded, which emitter had it, and after a
// restore points each link whose hash no longer names a live item at the
// remembered emitter's current path hash.
//
// The map lives in the editor's `link_targets` (LinkTarget by path hash).
// Every hash a link can be restored to was recorded by an append to the
// history (the base snapshot by the initial revision's append, link values
// by the append of their entry), so remembering the root effect's emitters
// at every append covers them all; folder renames and moves, which append
// nothing, only change hashes that are remembered already.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

class Editor;

// The emitter that had a path hash: its descriptor and its record uid (the
// descriptor's user value). It counts only while the descriptor is live and
// still carries that uid, so a freed item's entry never names another item.
struct LinkTarget {
    fyr_effect_descriptor *item;
    u64 uid;
};

// Remembers the current path hash of every particle and ribbon emitter of
// the subtree that is in the library's path index and has a record. Call it
// whenever the history is appended to (before the duplicate-state check).
void RememberLinkTargets(Editor *editor, fyr_effect_descriptor *item);

// Forgets every hash remembered for the item or a descendant of it; call it
// before the items are freed.
void ForgetLinkTargets(Editor *editor, fyr_effect_descriptor *item);

// Forgets everything and frees the map; called when the records are freed.
void FreeLinkTargets(Editor *editor);

// The live item a remembered hash names: null when the hash was never
// remembered or its item is gone.
fyr_effect_descriptor *FindLinkTarget(Editor *editor, u64 path_hash);

// For every emitter of the subtree whose `paired_emitter_hash` is not 0,
// names no item of the library's path index, but names a remembered emitter
// that is indexed now: the hash becomes that emitter's current path hash.
// Needs a rebuilt path index. Returns the number of links rewritten.
u32 RepairEmitterLinks(Editor *editor, fyr_effect_descriptor *item);

}  // namespace fyr_editor
