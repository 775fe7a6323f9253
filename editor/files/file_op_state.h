// Opening, importing and recovering libraries (editor/files/library_load.cpp,
// file_operations.cpp, recovery_auto_save.cpp).
// Plain data, zero at start (start values that are not zero are set by the
// Editor constructor): a base of the editor record (editor/shell/editor.h),
// so its fields are reached as `editor->name`.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/core/text.h"

namespace fyr_editor {

// What a load's worker reads from a library package, kept apart from the
// open library until the main thread takes it over after the join: the
// worker writes it, the main thread reads it only once the worker is done.
struct LoadedLibrary {
    fyr_effect_library *library;  // null until a load succeeded
    fyr_storage_map shapes;       // ShapeRecord by key, made by the shape hook
    fyr_storage_map notes;        // LoadedNotes by the item's path hash
    u32 status;                   // the load-status bits of a failed load; 0 otherwise
    Text path;                    // the file the library came from
};

// The author notes of one item as the package holds them.
struct LoadedNotes {
    fyr_stream text;  // the bytes and a terminating zero
};

struct FileOpState {
    LoadedLibrary loaded;
};

}  // namespace fyr_editor
