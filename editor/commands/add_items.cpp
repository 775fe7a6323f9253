// Adding library items: folders, ribbons, and effects and emitters copied
// from the preset library.
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::NewFolder() {}
void Editor::NewRibbon() {}
void Editor::AddEffectFromPresetEmitter(fyr_effect_descriptor *, bool, const ShapeRecord *) {}
void Editor::AddEmitterFromPreset(fyr_effect_descriptor *, const ShapeRecord *) {}

}  // namespace fyr_editor
