// Saving the open library as a "*.fyr" package. The main thread builds the
// package from the library before the save's thread starts, so that the
// thread reads nothing that the user goes on editing; the thread only writes
// the package's bytes ("save" directly, "save as" after its dialog), and the
// main thread takes the result over when it collects the operation.
#include <string>

#include "editor/files/library_load.h"
#include "editor/files/library_package.h"
#include "editor/platform/clock.h"
#include "editor/platform/file_dialog.h"
#include "editor/shapes/shape_names.h"
#include "editor/shell/file_folders.h"
#include "editor/shell/editor.h"

namespace fyr_editor {

namespace {

// The file a save dialog offers: the library's file name in the default save
// folder, "Untitled.fyr" for a library without one. A recovery copy offers
// its library's name ("fx.fyr" for "fx.fyr_r"), so that saving it does not
// write over the copy unasked.
std::string SaveDialogPath(Editor *editor) {
    Text folder = {};
    editor->GetDefaultSaveFolder(&folder);
    std::string path = folder.CStr();
    folder.Free();
    const fyr_effect_library *library = editor->library;
    const std::string name = library->file_name.length > 1 ? library->file_name.data : "Untitled.fyr";
    return path + (GetFileExtension(name) == kRecoveryExtension ? ReplaceExtension(name, "fyr") : name);
}

}  // namespace

void Editor::MarkLibraryModified() {
    if (!library) return;
    library->modified = 1;
    ++library_edits;
}

bool Editor::PrepareLibrarySave() {
    fyr_FreePackage(save_package);
    save_package =
        library ? BuildLibraryPackage(this, "", &library->effects, &shape_records, PackageContents::kSave) : nullptr;
    save_edit_count = library_edits;
    saved_path.Free();
    save_dialog_path.Set(library ? SaveDialogPath(this).c_str() : "");
    return save_package != nullptr;
}

u32 Editor::WriteLibraryPackage(const char *path) {
    // Without a path or a package there is nothing to write, and nothing is
    // recorded.
    if (!save_package || !path || !path[0] || !fyr__stream_set(&save_package->file_name, path)) {
        FinishFileOperation(kFileOpFailed);
        return kFileOpFailed;
    }
    // The file is written only once its image has read back; the writer
    // replaces the old file only when every byte of the new one is on disk.
    const PackageCheck check = CheckPackage(save_package);
    const bool written = check.reads_back && check.space_known && fyr__save_package(save_package) &&
                         saved_path.Set(path);
    const u32 result = written ? kFileOpDone : kFileOpFailed;
    FinishFileOperation(result);
    return result;
}

u32 Editor::SaveLibraryAs() {
    auto_save_blocked.exchange(1);
    if (!save_package) {
        FinishFileOperation(kFileOpNothingDone);
        return kFileOpNothingDone;
    }
    const FileDialogResult answer =
        SaveFileDialog("Save effect library", save_dialog_path.CStr(), "*.fyr", "Sparkweave Files");
    auto_save_blocked.exchange(1);
    last_save_time_ms.store(NowMilliseconds());
    // A cancel changes nothing and says so: callers that go on to close or
    // replace the library must not take it for a save.
    if (!answer.chosen) {
        FinishFileOperation(kFileOpNothingDone);
        return kFileOpNothingDone;
    }
    return WriteLibraryPackage(answer.path.c_str());
}

void Editor::CollectLibrarySave() {
    fyr_FreePackage(save_package);
    save_package = nullptr;
    // The library takes the path only once it is in that file.
    if (library && file_op_result == (i32)kFileOpDone && !saved_path.Empty()) {
        library->has_file = 1;
        MakeShapeName(&library->file_name, saved_path.CStr());
        fyr__stream_set(&library->file_path, saved_path.CStr());
        SetRecoveryFileName(saved_path.CStr());
        // An edit made after the package was built is not in the file.
        if (library_edits == save_edit_count) library->modified = 0;
    }
    saved_path.Free();
    save_dialog_path.Free();
}

}  // namespace fyr_editor
