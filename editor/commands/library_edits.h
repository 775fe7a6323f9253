// Helpers the library edit commands, the property clipboard and the move
// queue share (library_edits.cpp).
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

class Editor;

// How the edit commands, the move queue and the preset items clone items:
// with graph sets and a camera record of their own.
constexpr u32 kEditCloneFlags = FYR_CLONE_DUPLICATE_GRAPH_SETS | FYR_CLONE_NEW_CAMERA;

// The word a history entry uses for an item: "emitter", "ribbon" or
// "effect".
const char *TypeWord(const fyr_effect_descriptor *item);

// Marks the graph lookup data for upload in every frame in flight.
void MarkLookupDirty(Editor *editor);

// Records a structural edit of `item` in `root`'s history as a change of its
// "hidden" flag: `action` ("removed", "pasted", ...) and `context` ("from
// effect", "emitter", ...) describe it. Null when nothing was appended.
HistoryEntry *RecordHiddenChange(Editor *editor, fyr_effect_descriptor *root, fyr_effect_descriptor *item,
                                 const char *action, const char *context);

// The common end of a structural edit: the library re-indexed, the records
// in step, graph editing ended, the library marked modified, the colour
// ramps uploaded and the lookup data marked for upload.
void FinishStructuralEdit(Editor *editor);

// A top-level effect made by a clone or a paste gets its own animation and
// sprite-data records (fresh ones when its source had none), and its own
// copy of the camera record when `copy_camera` is set (the clone copied it
// otherwise); a new default camera when its camera index names none.
void GiveOwnEffectSettings(fyr_effect_descriptor *effect, bool copy_camera);

// The same for what a clone or a paste placed: the item itself when it is a
// top-level effect or an effect in a folder, every effect of a placed folder
// (the clone's camera records are kept).
void GiveOwnSettingsBelow(fyr_effect_descriptor *item);

// Whether the selected item is live and shown (neither it nor an item above
// it hidden): the edit commands act on nothing else.
bool SelectionShown(Editor *editor);

// Selects an item that a command just placed: an emitter through its
// effect, an effect itself; either way it becomes the selected item.
void SelectPlacedItem(Editor *editor, fyr_effect_descriptor *item);

}  // namespace fyr_editor
