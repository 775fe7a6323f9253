// Free helpers of the undo history shared by the code that appends, records
// and restores entries (the Editor methods are declared in
// editor/shell/editor.h, section "Effect records and the undo history").
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

class Editor;
struct EffectEditorRecord;

// An empty entry about `item`: graph index -1, no graph type, hue 0, hue
// factor 1, every text and list empty, index 0, not current, hash 0.
HistoryEntry NewHistoryEntry(fyr_effect_descriptor *item, i32 kind);

// Frees an entry's change text, path nodes and item order and leaves the
// three empty. Safe on an entry whose buffers are already empty.
void FreeHistoryEntryBuffers(HistoryEntry *entry);

// Frees the child lists of a snapshot at every depth; the snapshot itself
// keeps its item and block, with an empty child list. The library copies the
// block names stay with the library.
void FreeSnapshotChildren(ItemSnapshot *snapshot);

// The whole state hash of an item and its subtree (Editor::HashEffectState
// over a fresh XXH64 state with seed 0).
u64 EffectStateHash(Editor *editor, fyr_effect_descriptor *item);

// Clears every pointer the editor keeps to `item` or one of its descendants
// (selection, path being edited, inspected item, clipboards, the record
// being revealed, the status line's effect, the open collected change, the
// graph editor's selections, the remembered emitter link targets).
// Call it before the items are freed: it walks the live subtree.
void ForgetItemTree(Editor *editor, fyr_effect_descriptor *item);

}  // namespace fyr_editor
