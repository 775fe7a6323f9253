// The preset emitter library of the resources package and the placement of
// the previewed preset in front of the preset camera.
#include "editor/shell/editor.h"

namespace fyr_editor {

bool Editor::LoadPresetLibraries() { return false; }
void Editor::PositionPresetEffect(u32) {}

}  // namespace fyr_editor
