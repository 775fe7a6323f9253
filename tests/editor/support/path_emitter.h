// The path tests' starting point: a library effect "Effect" holding one
// particle emitter "Emitter" whose emission type is Path, its records made
// and its path filled with the given nodes, and the editor editing that path
// as the preview's path tools do.
#pragma once

#include "../../sparkweave/effect_tree.h"
#include "editor/paths/path_edit_state.h"
#include "editor/paths/path_nodes.h"
#include "editor/shell/editor.h"

namespace fyr_editor_test {

struct PathEmitter {
    fyr_effect_descriptor *effect = nullptr;
    fyr_effect_descriptor *emitter = nullptr;
    fyr_emitter_path *path = nullptr;
};

// Replaces the path's nodes and rebuilds it, as a tool's edit does.
inline void SetPathTo(fyr_editor::Editor *editor, fyr_emitter_path *path, const fyr_editor::PathNodeList &nodes) {
    fyr_editor::SetPathNodes(&path->nodes, nodes);
    editor->RebuildPath(path);
}

inline PathEmitter AddPathEmitter(fyr_editor::Editor *editor, fyr_effect_library *library,
                                  const fyr_editor::PathNodeList &nodes) {
    PathEmitter made;
    made.effect = fyr__add_effect(library, "Effect");
    made.emitter = fyr_test::add_particle_emitter(made.effect, "Emitter");
    fyr__get_emitter_properties(made.emitter)->emission_type = EmissionType_Path;
    fyr__get_or_add_emitter_path(made.emitter);
    editor->SyncLibraryRecords(library);
    made.path = fyr__get_emitter_path(made.emitter);
    SetPathTo(editor, made.path, nodes);
    editor->current_effect = made.effect;
    editor->current_emitter = made.emitter;
    editor->path_edit = made.path;
    return made;
}

}  // namespace fyr_editor_test
