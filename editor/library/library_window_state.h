// The library window, the import window, the history tab and the rename
// fields of the library's context menus (library_window.cpp,
// library_rows.cpp, library_drag_drop.cpp, library_menus.cpp,
// import_window.cpp, editor/history/history_tab.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// Size of the filter fields' buffers; a filter acts from 3 characters on.
constexpr u32 kFilterSize = 16;
constexpr u32 kFilterMinLength = 3;
// Rename fields hold at most 61 characters.
constexpr u32 kRenameBufferSize = 62;

struct LibraryWindowState {
    char library_filter[kFilterSize];  // "##Filter Effects" of the library window
    char import_filter[kFilterSize];   // the same field of the import window
    fyr_str256 library_tab_title;      // file name or "Unsaved Effect Library", then "###effect_library_tab"
    fyr_str64 drag_hint;               // format of the drag tooltip, one "%s" for the dragged item's name
    fyr_str64 effect_rename_text;
    fyr_str64 folder_rename_text;
    // Widget-id counters the property panel and the gradient editor append
    // to their ids, with library_row_counter: zeroed by the library window at
    // the start of each of its frames.
    i32 property_id_counter;
    i32 gradient_id_counter;
    u8 export_marked;                  // a drawn effect row carries the export mark
    u8 effect_name_exists;             // the last rename of each menu failed
    u8 emitter_name_exists;
    u8 folder_name_exists;
    u8 effect_menu_open;               // the menu was open in the last frame
    u8 emitter_menu_open;
    u8 folder_menu_open;
    u8 history_scrolled;               // the history tab scrolled to its end since it was last hidden
    fyr_effect_descriptor *scratch_effect;  // the clone the history preview plays; owned here
};

}  // namespace fyr_editor
