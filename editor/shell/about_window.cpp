// The About window.
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::DrawAboutWindow() {}

}  // namespace fyr_editor
