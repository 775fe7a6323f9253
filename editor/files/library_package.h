// The pieces of a library package that saves and recovery copies share:
// which shapes go in, the "data.txt" entry, the shape and author-note
// entries, and the check that a package reads back before its file is
// written.
#pragma once

#include <sparkweave/sparkweave.h>

#include "editor/files/file_ops.h"
#include "editor/shapes/shape_record.h"

namespace fyr_editor {

class Editor;

// Whether a package of the open library holds the shape: every shape of the
// map, except the default shape while no particle emitter uses it.
bool IsShapeSaved(Editor *editor, const ShapeRecord *shape);

// Adds "data.txt": the image lines of the saved shapes of `shapes` (in the
// map's order), then every top-level item of `items` that is not hidden, then
// the end code. False when memory ran out.
bool AddLibraryTextEntry(Editor *editor, fyr_package *package, fyr_vector *items, fyr_storage_map *shapes);
// Adds one entry per saved shape, named by the shape, holding its stored
// bytes. False when memory ran out.
bool AddShapeEntries(Editor *editor, fyr_package *package, fyr_storage_map *shapes);
// Adds "notes_<path hash>.md" holding the author notes of the item and of
// every item below it (hidden ones included) that has notes. False when
// memory ran out.
bool WriteAuthorNotes(fyr_effect_descriptor *item, Editor *editor, fyr_package *package);

// What a library package holds: the library text and the saved shapes; a
// save adds the author notes of every item (hidden ones too: hiding an item
// keeps its notes) and the library's statistics.
enum class PackageContents { kRecoveryCopy, kSave };
// The package, named `path`, of the top-level `items` and the shapes of
// `shapes`. Built on the main thread, so that the thread that writes it
// reads nothing the user goes on editing. Null when memory ran out; a note
// that cannot be copied fails the package rather than go missing.
fyr_package *BuildLibraryPackage(Editor *editor, const char *path, fyr_vector *items, fyr_storage_map *shapes,
                                 PackageContents contents);

// What is known before a package's file is written.
struct PackageCheck {
    bool reads_back;   // the package's image loads into an empty package
    bool space_known;  // the free space of the target's folder could be asked
    u64 free_bytes;    // that free space
    u64 image_size;    // bytes the file will take
};
// Lays the package out in memory, loads that image into a new empty package
// and asks the free space of the folder that holds the package's file.
PackageCheck CheckPackage(fyr_package *package);

}  // namespace fyr_editor
