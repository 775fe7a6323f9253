// Small pieces shared by the code that records edits into the history.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

class Editor;

// Sets `insights_stale` in the item's record (nothing for an item without one).
void MarkInsightsStale(Editor *editor, fyr_effect_descriptor *item);

// Appends one "key=value" line with the property's value text.
void AppendValueLine(fyr_stream *text, fyr_effect_descriptor *item, const char *key);

// The index of a graph type in the item's graph set (the transform set for
// types 89 to 94); -1 when the item's kind has no such graph.
i32 ItemGraphIndex(Editor *editor, const fyr_effect_descriptor *item, i32 graph_type);

// The graph at `index` of the item's attribute set, or of its transform set
// for the transform types; null when the set lacks it.
fyr_graph *ItemGraphAt(fyr_effect_descriptor *item, i32 graph_type, i32 index);

// True when a change text holds no line.
bool IsEmptyChangeText(const fyr_stream *text);

}  // namespace fyr_editor
