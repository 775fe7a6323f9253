// Helpers that the emitter, path and ribbon rows share beyond the common
// row form: history keys, one-line property records, the GPU record upload,
// the size rows' graph button (which passes the uniform-size flag) and the
// joining of row rectangles.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/properties/property_row_common.h"
#include "editor/properties/row_widgets.h"  // RecordRowKey

namespace fyr_editor {

struct EffectEditorRecord;

// The graph of `graph_type` in the item's graph sets; null when it has none.
fyr_graph *RowGraphOf(Editor *editor, fyr_effect_descriptor *item, i32 graph_type);

// The item's editor record; null when it has none.
EffectEditorRecord *RowRecord(Editor *editor, fyr_effect_descriptor *item);

// A graph button that opens its graph with the given uniform-size flag
// (the size rows); otherwise as DrawGraphButton.
void DrawSizeGraphButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                         const GraphRowDesc &desc, u8 uniform, PropertyRowRect *rect);

// A graph row whose button opens the graph with the uniform-size flag; its
// search twin is `desc.search_label`, else the label with "search"
// appended. Committed and queued as DrawGraphRow does.
PropertyRowRect DrawUniformGraphRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                                    fyr_vector *pending, const GraphRowDesc &desc, u8 uniform);

// `rect` grown to hold `part` (a zero `part` is left out).
void JoinRowRect(PropertyRowRect *rect, const PropertyRowRect &part);

}  // namespace fyr_editor
