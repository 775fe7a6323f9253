// What the selection and the library edit commands keep in the editor
// record beyond the selection pointers (editor/shell/selection_state.h) and
// the command state (command_state.h). Plain data, zero at start: a base of
// the editor record (editor/shell/editor.h).
#pragma once

#include <sparkweave/sparkweave.h>

namespace fyr_editor {

struct LibraryEditState {
    fyr_effect_descriptor *import_preview_effect;  // an import-library effect being previewed; null when none
    fyr_str512 current_effect_name;                // the selected effect's name, for the status line and the tabs
    fyr_str64 current_emitter_name;                // the selected emitter's name
    u8 scroll_library_to_end;                      // the library window scrolls to its end once
    u8 scroll_to_selected_row;                     // the library window scrolls the selected row into view once
};

}  // namespace fyr_editor
