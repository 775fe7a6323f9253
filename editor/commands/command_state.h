// What the main menu bar and the keyboard shortcuts keep in the editor
// record: the command latch, the enable state of this pass's commands
// (recomputed before the menus draw, also read by the shortcuts), and the
// few flags the shortcuts set. Plain data, zero at start.
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

// The editor's commands that the menu and the shortcuts call and whose
// subsystems may still be missing: each has one availability test,
// Editor::CommandAvailable, and a missing one shows as a disabled item that
// does nothing.
enum class EditorCommand : u8 {
    kOpenLibrary,
    kOpenRecent,
    kImportLibrary,
    kLoadParticleShape,
    kSaveLibrary,
    kSaveLibraryAs,
    kExportSpriteData,
    kRedo,
    kCut,
    kPaste,
    kClone,
    kMoveUp,
    kMoveDown,
    kDelete,
    kPathUndo,
    kInsertItem,  // placing a new item next to the selection (adding emitters from presets)
    kCount
};

struct CommandState {
    u8 command_latch;  // a latched command ran; cleared in the first pass without a shortcut chord
    // Enable state of this pass (the paste and move flags are the record's
    // can_paste, can_move_up and can_move_down).
    u8 item_selected;
    u8 undo_enabled;
    u8 redo_enabled;
    u8 add_emitter_enabled;
    u8 ribbon_adds_to_effect;      // "Add Ribbon" rather than "Add Effect With Ribbon"
    u8 library_matches_export;     // the library is the one last exported
    u8 show_export_checkboxes;     // Shift+E held: the library window shows the export checkboxes
    i32 pause_notice_id;           // id of the last pause notice; -1 none
    fyr_vector deleted_items;      // fyr_effect_descriptor *: deleted top-level items, last deleted last
    u8 redo_deletes_restored;      // the last Undo brought a deleted effect back; Redo deletes it again
    u32 restored_effect_index;     // and its position
};

}  // namespace fyr_editor
