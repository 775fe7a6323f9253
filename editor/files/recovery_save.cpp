// The recovery copy: the library's text and shapes written in the background
// to the recovery path, so that a crash loses at most the work since the last
// copy. It holds no author notes and no statistics. The main thread builds
// the copy's package; the recovery thread only writes it.
#include "editor/files/library_package.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

bool Editor::PrepareRecoveryCopy() {
    fyr_FreePackage(recovery_package);
    recovery_package = nullptr;
    if (library && recovery_file_name.data[0])
        recovery_package = BuildLibraryPackage(this, recovery_file_name.data, &library->effects, &shape_records,
                                               PackageContents::kRecoveryCopy);
    return recovery_package != nullptr;
}

u32 Editor::SaveRecoveryPackage() {
    u32 result = kFileOpFailed;
    if (recovery_package) {
        const PackageCheck check = CheckPackage(recovery_package);
        if (check.space_known && check.free_bytes < check.image_size) {
            result = kFileOpNoSpace;
        } else if (check.reads_back && fyr__save_package(recovery_package)) {
            result = kFileOpDone;
        }
    }
    fyr_FreePackage(recovery_package);
    recovery_package = nullptr;
    recovery_result = result;
    recovery_done.store(1, std::memory_order_release);
    return result;
}

u32 Editor::WriteRecoveryCopyNow() {
    if (!library || file_op_thread || recovery_thread) return kFileOpNothingDone;
    return PrepareRecoveryCopy() ? SaveRecoveryPackage() : kFileOpFailed;
}

}  // namespace fyr_editor
