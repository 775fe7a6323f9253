// Temporary bodies of the preview-state operations.
#include "editor/shell/editor.h"

namespace fyr_editor {

// With false from here a caller takes its branch for no ribbon.
bool Editor::HasCurrentRibbon() { return false; }
void Editor::ClearSelection() {}
void Editor::RestartPreviewEffect(f32) {}
void Editor::RefreshPreview(i32) {}
void Editor::SetUpPreviewForEmitter(fyr_effect_descriptor *, bool) {}
void Editor::SyncPreviewEmitter(fyr_effect_descriptor *) {}
void Editor::SyncPreviewEmitterLife(fyr_effect_descriptor *) {}
void Editor::CommitGraphEdit(fyr_graph *) {}
void Editor::RefreshPreviewRibbons(fyr_emitter_path *) {}
void Editor::RebuildPath(fyr_emitter_path *) {}
void Editor::FinishFreeDraw(fyr_emitter_path *) {}
// False reads as not finished, so the replay on end does not fire.
bool PreviewStageIsIdle(fyr_stage *, u32) { return false; }
// Handing `previous` back means a caller that stores the result leaves the state's control flags
// as they were.
u32 PreviewEmitterControlFlags(const fyr_stage *, fyr_effect_descriptor *, u32 previous) { return previous; }

}  // namespace fyr_editor
