// Queued graph edits. The "Properties" window and the graph editor each own a
// list of PendingChange during a frame; the rows they draw queue an edit when
// its widget was released after a change, and the owner records the list's
// contents after the frame (Editor::RecordPendingChange).
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

// Appends a PendingChange (the change code, the graph type, a copy of `node`
// or a zero node when it is null, the angle flag) to `list` when the widget
// drawn last was deactivated after an edit, or when `force` is set.
void QueuePendingChange(fyr_vector *list, i32 change_code, i32 graph_type, const fyr_graph_node *node, bool force,
                        bool angle);

}  // namespace fyr_editor
