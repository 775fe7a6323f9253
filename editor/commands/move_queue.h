// The parts of the move queue (move_queue.cpp, move_imports.cpp) that call
// each other.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/commands/move_request.h"

namespace fyr_editor {

class Editor;

// A copy of emitter `s` (from the current or the import library) becomes a
// child of effect `d` in the current library, under a name none of `d`'s
// children has, recorded in the history of `d`'s root effect as "copied" or
// "imported"; an imported emitter brings its shape along.
void CopyEmitterInto(Editor *editor, fyr_effect_descriptor *s, fyr_effect_descriptor *d, bool imported);

// Request types 5 to 10: copies from the import library. Nothing without an
// import library or when the source is not in it.
void RunImportRequest(Editor *editor, const MoveRequest &request);

}  // namespace fyr_editor
