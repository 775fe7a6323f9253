// Replacing the current library by a new, empty one.
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::NewLibrary() {
    ResetPreviewAndSelection();
    // Nothing else may point into the library or the records that go.
    preview_effect_index = 0;
    inspected_item = nullptr;
    reveal_record = nullptr;
    reveal_active = 0;
    ClearShapeRecords(&shape_records, false);
    if (preview_library == library) preview_library = nullptr;
    fyr_FreeLibrary(library);  // ignores null and anything that is not a live library
    library = fyr_CreateLibrary();
    FreeEffectRecords();
    // Both clipboards, the deleted items and queued moves point into the
    // library that goes.
    ClearClipboards();
    deleted_items.count = 0;
    undo_restores_deleted = 0;
    redo_deletes_restored = 0;
    move_queue.count = 0;
    camera_settings_index = -1;
    if (library) {
        camera_settings_index = (i32)fyr__add_preview_camera(library);
        fyr__str_set(&library->file_name, "UnsavedEffects");
        library->has_file = 0;
        library->modified = 0;
        fyr__stream_free(&library->file_path);
    }
    SetUpNewLibraryShapes();
    fyr_ClearParticles(preset_stage, false);  // ignores a stage that does not exist yet
    NameUnsavedRecoveryFile();
}

}  // namespace fyr_editor
