// Replacing the current library by a new, empty one.
#include "editor/shell/editor.h"

namespace fyr_editor {

void Editor::NewLibrary() {
    DropOpenLibrary();
    library = fyr_CreateLibrary();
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
