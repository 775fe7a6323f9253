// The open collected change of the undo history and the clipboards
// (editor/library/, editor/history/).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>
#include <vorn_vulkan/vorn.h>

#include "editor/history/history_records.h"

namespace fyr_editor {

struct HistoryState {
    HistoryEntry collected_entry;    // the entry of the open collected change
    u8 collecting_change;            // a collected change is open
    u8 collected_path_changed;       // the item's path changed during it
    fyr_str256 activation_value_text;  // value text of the drag box activated last
    u8 undo_restores_deleted;        // the next Undo restores the last deleted top-level item
    fyr_effect_descriptor *clipboard_item;           // copied or cut library item
    fyr_effect_descriptor *property_clipboard_item;  // item whose properties were copied
    u8 clipboard_filled;
    u8 property_clipboard_filled;
};

}  // namespace fyr_editor
