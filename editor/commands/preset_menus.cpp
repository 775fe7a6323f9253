// The preset menus "Add Effect" and "Add Emitter" with the hover preview.
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::DrawAddEffectMenu(const char *, bool, bool, bool, const ShapeRecord *) {}
void Editor::DrawAddEmitterMenu(const char *, bool, bool, const ShapeRecord *) {}
void Editor::DrawPresetMenuItems(fyr_effect_descriptor *, bool, bool, bool, const ShapeRecord *) {}

}  // namespace fyr_editor
