// Committing a property edit made with a widget: whether the edit counts now
// (by mode), and what a commit brings up to date. The calling widget records
// the history entry itself.
#include <imgui.h>

#include "editor/shell/editor.h"

namespace fyr_editor {

bool Editor::CommitPropertyEdit(i32 refresh_kind, i32 mode, fyr_graph *graph) {
    bool commits = false;
    switch (mode) {
        case 0: commits = ImGui::IsItemEdited(); break;
        case 1: commits = ImGui::IsItemDeactivatedAfterEdit(); break;
        case 2: commits = true; break;
        default: break;
    }
    if (!commits) return false;
    // A finished edit may change what the emitters derive from their
    // properties (noise, path, edge traversal and the like).
    if ((mode == 1 || mode == 2) && HasCurrentEffect()) fyr__update_child_emitter_flags(current_effect);
    CommitGraphEdit(graph);
    RefreshPreview(refresh_kind);
    MarkLibraryModified();
    return true;
}

}  // namespace fyr_editor
