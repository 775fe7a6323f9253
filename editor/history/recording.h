// Small pieces shared by the code that records edits into the history.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

class Editor;

// Sets `insights_stale` in the item's record (nothing for an item without one).
void MarkInsightsStale(Editor *editor, fyr_effect_descriptor *item);

// Appends one "key=value" line with the property's value text; returns the
// value text.
fyr_str256 AppendValueLine(fyr_stream *text, fyr_effect_descriptor *item, const char *key);

// True when a change text holds no line.
bool IsEmptyChangeText(const fyr_stream *text);

}  // namespace fyr_editor
