// The editor's record of one library item (effect, particle emitter, ribbon
// emitter or folder): what the editor remembers about the item beyond the
// particle library's own data. Records live in the editor's `effect_records`
// map under a uid that the editor stores in the item's descriptor as its user
// value (0: the item has no record yet).
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/history/history_records.h"
#include "render/preview/post_process.h"

namespace fyr_editor {

// Graph type of `last_graph_type` while no graph was opened.
constexpr i32 kNoLastGraphType = 95;

struct EffectEditorRecord {
    ItemSnapshot root_snapshot;    // the item and its subtree at its initial revision; what every undo restores
    fyr_vector path_undo;          // undo stack of the item's emission path
    fyr_vector preview_bookmarks;  // preview time bookmarks
    f32 restart_time;              // ms; bookmark flagged as start (0 none)
    f32 restart_length;            // ms; bookmark flagged as end (0 none)
    i32 path_undo_position;
    i32 path_undo_mark;            // -1 none
    u8 path_edit_flags[3];         // indexed by PathEditFlag (editor/paths/path_edit_state.h)
    u8 row_open;
    u8 row_open_request;
    u8 row_close_request;
    u8 row_filtered_out;
    u8 row_close_quietly;
    u8 notes_editing;
    u8 notes_visible;
    u8 insights_stale;
    u8 sprite_data_view;
    fyr_vector history;            // undo history (root effects only)
    fyr_stream notes;              // the author notes (Markdown text)
    fyr_stream insights;           // generated insights text (Markdown)
    f32 row_rect[4];               // min x, min y, max x, max y of the row as last drawn
    fyr_effect_descriptor *root_effect;
    fyr_effect_descriptor *parent;  // null for top-level effects, folders and effects in folders
    fyr_str512 breadcrumb;
    i32 history_position;          // -1 none
    i32 last_graph_type;           // kNoLastGraphType while none
    f32 hue;                       // degrees
    f32 hue_factor;
    fyr_graph hue_base_graphs[3];  // red, green and blue colour graphs the hue shift starts from
    f32 spin_dial_phases[6];       // radians: base roll, pitch, yaw, then variation roll, pitch, yaw (not saved)
    PostProcessSettings preview_post;    // the live and sprite-data preview while the effect is shown
    PostProcessSettings animation_post;  // the sprite sheet and the export
};

// A record with the start values (the notes and lists empty).
EffectEditorRecord NewEffectEditorRecord();

// The text of a record's author notes without a terminating zero, and its
// length; a record without notes gives length 0.
u64 AuthorNotesLength(const EffectEditorRecord *record);

}  // namespace fyr_editor
