// Opening and importing effect libraries. A load runs in two halves:
//
// 1. The load's worker (Editor::LoadLibraryThread, ImportLibraryThread)
//    asks for the file when no path was given, checks the package, and
//    reads the library, its shapes (through the shape hook below) and its
//    author notes into `loaded` (editor/files/file_op_state.h), touching
//    nothing of the open library. A file that fails leaves its load-status
//    bits in `loaded.status` and the open library as it was. A good file
//    then waits for the main thread to drop the preview (request 2, or 3
//    for an import) before the worker ends.
// 2. The main thread, once it joined the worker (Editor::CollectLibraryLoad,
//    CollectImportLibrary), frees the library being replaced with its
//    records and shapes and installs the loaded one.
//
// The shape hook: LibraryShapeLoadCallback and Editor::InstallLoadedShapes
// (editor/files/library_shape_hooks.cpp) are where the shape library decodes
// the images and builds their atlas. Until it does, the hook keeps every
// image's stored bytes as a shape record (so that a save writes them again)
// and points its image record at empty atlas regions.
#pragma once

#include <sparkweave/sparkweave.h>

#include <string>

#include "editor/files/file_ops.h"

namespace fyr_editor {

// File operations (`file_op_code`), by the code the commands post.
enum FileOpCode : i32 {
    kFileOpOpen = 1,
    kFileOpSave = 2,
    kFileOpSaveAs = 3,
    kFileOpOpenRecovery = 4,
    kFileOpImport = 5,
    kFileOpExport = 6,
};

// The extension of recovery copies, and the interval between two of them.
constexpr const char *kRecoveryExtension = "fyr_r";
constexpr u32 kRecoveryIntervalMs = 120000;
// The name a library that was never saved gives its recovery copy, in the
// per-user folder.
constexpr const char *kUnsavedRecoveryName = "UnsavedEffects";

// The operation that saves the library (kFileOpSave or kFileOpSaveAs): a
// save as for a library without a file, for a recovery copy (a save never
// writes the copy again unasked) and for a folder that takes no new file.
i32 SaveOperationFor(const fyr_effect_library *library);

// One line per set bit of a load status, each ending in "\n", in the order
// "Could not add shape" (0x4), "Incorrect package format" (0x1), "Data could
// not be loaded" (0x2), "Error loading shapes" (0x8), "Some data not loaded"
// (0x10), "Unable to open file" (0x20), "Unable to read file" (0x40), "Wrong
// file size" (0x80), "Invalid format" (0x100), "No inventory for the package
// was found" (0x200), "Invalid inventory" (0x400); other bits add nothing.
std::string LoadErrorText(u32 status);
// What the error popup says of a library file that did not load: the file,
// on a line of its own ("Unable to load \"<path>\":"), then the lines of
// LoadErrorText.
std::string LoadFailureText(const char *path, u32 status);

// The path with its file name's extension replaced by `extension` (added
// after a '.' when the name has none); folders of the path keep their dots.
// An empty path stays empty.
std::string ReplaceExtension(const std::string &path, const char *extension);

// The shape hook's loader: called by the package loader on the load's
// worker for every image of the package, with the editor as user data.
// Adds a shape record of the image to `loaded.shapes` and gives `record` its
// image object (an image record without one is dropped by the loader).
void LibraryShapeLoadCallback(const char *name, fyr_image_record *record, const void *bytes, u32 byte_count,
                              void *user_data);

}  // namespace fyr_editor
