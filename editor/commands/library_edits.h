// Helpers the library edit commands, the property clipboard and the move
// queue share (library_edits.cpp).
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

class Editor;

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

// Selects an item that a command just placed: an emitter through its
// effect, an effect itself; either way it becomes the selected item.
void SelectPlacedItem(Editor *editor, fyr_effect_descriptor *item);

}  // namespace fyr_editor
