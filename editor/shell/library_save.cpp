// Saving the open library as a "*.fyr" package: the package writer that
// "save" runs directly and "save as" runs after its dialog.
#include <string>

#include "editor/platform/clock.h"
#include "editor/platform/file_dialog.h"
#include "editor/shell/editor.h"
#include "editor/shell/library_package.h"
#include "render/shapes/shape_names.h"

namespace fyr_editor {

u32 Editor::WriteLibraryPackage(const char *path, fyr_vector *items, fyr_storage_map *shapes) {
    // Without a path there is nothing to write to, and nothing is recorded.
    if (!library || !path || !path[0]) {
        FinishFileOperation(kFileOpFailed);
        return kFileOpFailed;
    }
    fyr_package *package = fyr__create_package(path);
    bool built = package && AddLibraryTextEntry(this, package, items, shapes);
    if (built) {
        // Notes of hidden items too: hiding an item keeps its notes. A note
        // that cannot be copied fails the save rather than go missing.
        for (u32 i = 0; i < items->count && built; ++i)
            built = WriteAuthorNotes(fyr__descriptor_at(items, i), this, package);
        fyr_library_stats stats;
        fyr__get_library_stats(&stats, library);
        built = built && fyr__add_package_entry_bytes(package, "stats.struct", &stats, sizeof(stats)) &&
                AddShapeEntries(this, package, shapes);
    }
    // The file is written only once its image has read back; the writer
    // replaces the old file only when every byte of the new one is on disk.
    const PackageCheck check = built ? CheckPackage(package) : PackageCheck{};
    const bool written = built && check.reads_back && check.space_known && fyr__save_package(package);
    fyr_FreePackage(package);
    if (!written) {
        FinishFileOperation(kFileOpFailed);
        return kFileOpFailed;
    }
    library->has_file = 1;
    library->modified = 0;
    MakeShapeName(&library->file_name, path);
    FinishFileOperation(kFileOpDone);
    return kFileOpDone;
}

u32 Editor::SaveLibraryAs() {
    auto_save_blocked.exchange(1);
    if (!library) {
        FinishFileOperation(kFileOpNothingDone);
        return kFileOpNothingDone;
    }
    Text folder = {};
    GetDefaultSaveFolder(&folder);
    std::string default_path = folder.CStr();
    folder.Free();
    default_path += library->file_name.length > 1 ? library->file_name.data : "Untitled.fyr";

    const FileDialogResult answer = SaveFileDialog("Save effect library", default_path, "*.fyr", "Sparkweave Files");
    auto_save_blocked.exchange(1);
    last_save_time_ms.store(NowMilliseconds());
    // A cancel changes nothing and says so: callers that go on to close or
    // replace the library must not take it for a save.
    if (!answer.chosen) {
        FinishFileOperation(kFileOpNothingDone);
        return kFileOpNothingDone;
    }
    const u32 result = WriteLibraryPackage(answer.path.c_str(), &library->effects, &shape_records);
    // The path is taken only once the library is in that file.
    if (result == kFileOpDone) fyr__stream_set(&library->file_path, answer.path.c_str());
    return result;
}

}  // namespace fyr_editor
