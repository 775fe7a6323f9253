// The strip of icon buttons under the main menu bar.
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::DrawIconBar() {}

}  // namespace fyr_editor
