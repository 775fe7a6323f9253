// The "Properties" window's fields of the editor record (a base of the record,
// editor/shell/editor.h): the search box and its results, the header drag
// payload, the rows' queued graph edits and the scroll position remembered
// per library item.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The search box holds at most this many characters (and its terminator).
constexpr u32 kPropertySearchTextSize = 16;
// Texts shorter than this search nothing.
constexpr u32 kPropertySearchMinLength = 3;

// What a dragged section or group header carries (type
// "dragging_property_group"; passed by value inside this process).
struct PropertyGroupPayload {
    char name[64];       // the section's or group's stored name
    u32 name_length;     // counting the terminator
    fyr_vector items;    // PropertyItem copies the drop copies; reused by every drag
    u32 source_kind;     // 0 effect, 1 particle emitter, 2 ribbon emitter
};

// The window's remembered scroll position of one library item.
struct PropertiesScroll {
    f32 x;
    f32 y;
};

struct PropertiesWindowState {
    char property_search_text[kPropertySearchTextSize];
    fyr_storage_map property_search_results;  // PropertyItem copies by id hash, in the order found
    u8 property_search_dirty;     // the selection changed: search again next frame
    u8 property_search_focused;   // the box took the keyboard focus since its header opened
    u8 restore_property_scroll;   // apply the selected item's stored scroll next frame
    PropertyGroupPayload property_group_payload;
    // The rows' queued graph edits (PendingChange) of one window drawing;
    // emptied by the window, its memory kept for the next frame.
    fyr_vector property_pending_changes;
    fyr_storage_map properties_scroll;  // PropertiesScroll by the item's record uid
    i32 library_row_counter;            // appended to the effect rows' graph button ids
    f32 property_drag_start;            // value of the active row drag when it was activated
};

}  // namespace fyr_editor
