// What every property row shares: its widget labels (the section label and
// its search twin), the graph button that opens the row's graph in the graph
// editor, and the common graph row (graph button, then a drag of the graph's
// first node value) that commits through Editor::CommitPropertyEdit and
// queues one PendingChange when the drag is released after a change.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/properties/property_registry.h"
#include "editor/ui/widgets/widgets.h"

namespace fyr_editor {

// The row's commit modes (Editor::CommitPropertyEdit).
enum PropertyCommitMode : i32 {
    kCommitLive = 0,       // the widget changed its value this frame
    kCommitOnRelease = 1,  // the widget was released after a change
    kCommitAlways = 2,
};

// Change codes the rows queue.
enum PendingChangeCode : i32 {
    kGraphValueEdited = 74,
    kUniformSizeToggled = 104,
};

// Glyphs of the graph button: the graph is open in the graph editor, or not.
constexpr u32 kGraphOpenIcon = 0xF181;
constexpr u32 kGraphClosedIcon = 0xF3DF;

// text + suffix + number in decimal, cut to the label's size. A fixed-size
// value, so that drawing a row allocates nothing.
fyr_str64 MakeWidgetLabel(const char *text, i32 number, const char *suffix);

// The label of a row widget: `label` in the section, `search_label` while the
// item is drawn in the search results (null: `label` followed by "##search").
// Both show the same text; only the id after "##" differs.
fyr_str64 RowWidgetLabel(const PropertyItem *item, const char *label, const char *search_label);

// One graph row of the common form (a table line of a row list).
struct GraphRowDesc {
    const char *label;         // drag label in the section, e.g. "Global Amount##global"
    const char *search_label;  // its twin in the search results, e.g. "Global Amount##globalseach"
    const char *button_id;     // graph button id suffix, e.g. "##globalamount"
    i32 graph_type;
    f32 speed;                 // per pixel (degrees for angle rows)
    f32 minimum;
    f32 maximum;
    const char *format;        // null: "%.2f" (angle rows: "%.0f deg")
    i32 refresh_kind;          // preview refresh of the commit
    i32 commit_mode;           // PropertyCommitMode
    u32 tooltip;               // slot of the tooltip table
    u8 angle;                  // an angle drag: radians shown in degrees, queued with the angle flag
    fyr_widgets::AngleDialStyle dial;
    u32 button_tooltip;        // slot of the graph button's tooltip; 0: the row's
};

// The owner of a row's graphs: the effect for effect items, else the
// emitter.
fyr_effect_descriptor *RowOwner(const PropertyItem *item, fyr_effect_descriptor *effect,
                                fyr_effect_descriptor *emitter);

// The graph button of a row: glyph U+F181 while the graph editor shows this
// graph type (for angle rows, also of this owner kind), else U+F3DF; a click
// opens the graph (SelectGraph, or SelectAngleGraph for angle rows). Shows
// the row's tooltip. Its rectangle's top-left is the button's.
void DrawGraphButton(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner, const GraphRowDesc &desc,
                     PropertyRowRect *rect);

// The whole graph row: button, then a drag of the first node value of the
// owner's graph (150 pixels wide), committed with the commit mode and
// refresh kind that `desc` gives, and a PendingChange (code 74) queued when
// the drag is released after a change. A graph without nodes is shown
// disabled with nothing to edit.
PropertyRowRect DrawGraphRow(Editor *editor, const PropertyItem *item, fyr_effect_descriptor *owner,
                             fyr_vector *pending_changes, const GraphRowDesc &desc);

// Records every queued change of `pending_changes` against `item`, in queue
// order, and empties the list. With `ribbon_path` the live ribbon is
// refreshed from that path before each entry.
void RecordPendingChanges(Editor *editor, fyr_effect_descriptor *item, fyr_vector *pending_changes,
                          fyr_emitter_path *ribbon_path);
// The emission path of a ribbon emitter that has one; null otherwise.
fyr_emitter_path *RibbonPath(fyr_effect_descriptor *emitter);

}  // namespace fyr_editor
