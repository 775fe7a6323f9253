// The recovery copy: the library's text and shapes written in the background
// to the recovery path, so that a crash loses at most the work since the last
// copy. It holds no author notes and no statistics.
#include "editor/files/library_package.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

u32 Editor::SaveRecoveryPackage(fyr_vector *items, fyr_storage_map *shapes) {
    u32 result = kFileOpFailed;
    if (library && recovery_file_name.data[0]) {
        fyr_package *package = fyr__create_package(recovery_file_name.data);
        if (package && AddLibraryTextEntry(this, package, items, shapes) && AddShapeEntries(this, package, shapes)) {
            const PackageCheck check = CheckPackage(package);
            if (check.space_known && check.free_bytes < check.image_size) {
                result = kFileOpNoSpace;
            } else if (check.reads_back && fyr__save_package(package)) {
                result = kFileOpDone;
            }
        }
        fyr_FreePackage(package);
    }
    recovery_result = result;
    recovery_done.store(1, std::memory_order_release);
    return result;
}

}  // namespace fyr_editor
