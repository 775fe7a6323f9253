// Opening and importing libraries: the workers' reading of the package and
// the main thread's taking over of what they read (see library_load.h).
#include "editor/files/library_load.h"

#include <cstdlib>
#include <cstring>

#include "editor/library/effect_records.h"
#include "editor/platform/file_dialog.h"
#include "editor/platform/paths.h"
#include "editor/shapes/shape_names.h"
#include "editor/shell/editor.h"
#include "editor/shell/requests.h"
#include "render/preview/color_ramps.h"
#include "render/preview/gpu_uploads.h"

namespace fyr_editor {

namespace {

struct StatusLine {
    u32 bit;
    const char *text;
};

constexpr StatusLine kStatusLines[] = {
    {0x4, "Could not add shape\n"},
    {0x1, "Incorrect package format\n"},
    {0x2, "Data could not be loaded\n"},
    {0x8, "Error loading shapes\n"},
    {0x10, "Some data not loaded\n"},
    {0x20, "Unable to open file\n"},
    {0x40, "Unable to read file\n"},
    {0x80, "Wrong file size\n"},
    {0x100, "Invalid format\n"},
    {0x200, "No inventory for the package was found\n"},
    {0x400, "Invalid inventory\n"},
};

constexpr const char *kNotesPrefix = "notes_";
constexpr const char *kNotesSuffix = ".md";

// The path hash in an entry name "notes_<hash>.md"; false for other names.
bool NotesEntryHash(const char *name, u64 *hash) {
    const size_t prefix = strlen(kNotesPrefix), suffix = strlen(kNotesSuffix), length = strlen(name);
    if (length <= prefix + suffix || strncmp(name, kNotesPrefix, prefix) != 0 ||
        strcmp(name + length - suffix, kNotesSuffix) != 0)
        return false;
    char *end = nullptr;
    *hash = strtoull(name + prefix, &end, 10);
    return end == name + length - suffix;
}

// The author notes of the loaded package, by item path hash. Notes that
// cannot be read are left out.
void ReadAuthorNotes(fyr_package *package, fyr_storage_map *notes) {
    for (u32 i = 0; i < fyr__storage_map_size(&package->entries); ++i) {
        const fyr_str512 name = fyr__storage_map_at<fyr_package_entry>(&package->entries, i)->name;
        u64 hash = 0;
        if (!NotesEntryHash(name.data, &hash)) continue;
        const fyr_package_entry *entry = fyr__get_package_entry(package, name.data);
        if (!entry || !entry->data.data || entry->size == 0) continue;
        LoadedNotes text = {};
        // The text and its terminating zero, as the notes field holds it.
        if (!fyr__stream_resize(&text.text, entry->size + 1)) continue;
        memcpy(text.text.data, entry->data.data, entry->size);
        text.text.data[entry->size] = 0;
        if (LoadedNotes *old = fyr__storage_map_get<LoadedNotes>(notes, hash)) fyr__stream_free(&old->text);
        fyr__storage_map_insert<LoadedNotes>(notes, hash, text);
    }
}

// Reads the package at `path` into `package`: 0, or its load error, or
// FYR_LOAD_STATUS_NO_DATA_FILE when it has no readable "data.txt".
u32 LoadLibraryPackage(const char *path, fyr_package *package) {
    const u32 status = fyr__load_package(path, package);
    if (status != 0) return status;
    return fyr__get_package_entry(package, "data.txt") ? 0 : (u32)FYR_LOAD_STATUS_NO_DATA_FILE;
}

// The first effect of the tree (inside folders too), or null.
fyr_effect_descriptor *FirstEffect(fyr_vector *items) {
    for (u32 i = 0; i < items->count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(items, i);
        if (item->type == FYR_DESCRIPTOR_EFFECT && !fyr__is_hidden(item)) return item;
        if (item->type == FYR_DESCRIPTOR_FOLDER)
            if (fyr_effect_descriptor *inner = FirstEffect(&item->children)) return inner;
    }
    return nullptr;
}

// Gives every item whose path hash the notes name its notes.
void AttachNotes(Editor *editor, fyr_vector *items, fyr_storage_map *notes) {
    for (u32 i = 0; i < items->count; ++i) {
        fyr_effect_descriptor *item = fyr__descriptor_at(items, i);
        LoadedNotes *text = fyr__storage_map_get<LoadedNotes>(notes, item->path_hash);
        EffectEditorRecord *record = editor->GetEffectRecord(fyr__get_descriptor_user_data(item));
        if (text && record) {
            fyr__stream_free(&record->notes);
            record->notes = text->text;
            record->notes_visible = 1;
            text->text = {};
        }
        AttachNotes(editor, &item->children, notes);
    }
}

// The library as the file names it: its path, the file name as its name,
// saved and unmodified.
void NameAfterFile(fyr_effect_library *library, const char *path) {
    fyr__reindex_library(library);
    fyr__stream_set(&library->file_path, path);
    MakeShapeName(&library->file_name, path);
    library->has_file = 1;
    library->modified = 0;
}

}  // namespace

std::string LoadErrorText(u32 status) {
    std::string text;
    for (const StatusLine &line : kStatusLines)
        if (status & line.bit) text += line.text;
    return text;
}

std::string LoadFailureText(const char *path, u32 status) {
    return std::string("Unable to load \"") + (path ? path : "") + "\":\n" + LoadErrorText(status);
}

std::string ReplaceExtension(const std::string &path, const char *extension) {
    if (path.empty()) return path;
    const size_t dot = ExtensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + "." + extension;
}

void Editor::FreeLoadedLibrary() {
    fyr_FreeLibrary(loaded.library);  // ignores null
    loaded.library = nullptr;
    ClearShapeRecords(&loaded.shapes, true);
    for (u32 i = 0; i < fyr__storage_map_size(&loaded.notes); ++i)
        fyr__stream_free(&fyr__storage_map_at<LoadedNotes>(&loaded.notes, i)->text);
    fyr__storage_map_free(&loaded.notes);
    loaded.status = 0;
    loaded.path.Free();
}

// Reads the library, its shapes (through the shape hook) and its author
// notes from the loaded package into `loaded`; the status as
// ReadLibraryPackage returns it.
static u32 ReadPackageContents(Editor *editor, const char *path, fyr_package *package) {
    LoadedLibrary &loaded = editor->loaded;
    const u32 check = LoadLibraryPackage(path, package);
    if (check != 0) return loaded.status = check;
    fyr_effect_library *read = fyr_CreateLibrary();
    if (!read) return loaded.status = FYR_LOAD_STATUS_NO_DATA_FILE;
    read->load_status = fyr__load_library_text(package, read, LibraryShapeLoadCallback, FillGpuShapeFrame, editor);
    u32 status = fyr_GetLibraryLoadStatus(read);
    if (status & FYR_LOAD_STATUS_OLD_VERSION) editor->old_version_loaded = 1;
    status &= ~FYR_LOAD_STATUS_OLD_VERSION;
    // Keys the loader did not know leave a library to work on.
    if (status != 0 && status != FYR_LOAD_STATUS_MALFORMED) {
        fyr_FreeLibrary(read);
        ClearShapeRecords(&loaded.shapes, false);
        return loaded.status = status;
    }
    ReadAuthorNotes(package, &loaded.notes);
    loaded.library = read;
    return 0;
}

u32 Editor::ReadLibraryPackage(const char *path) {
    FreeLoadedLibrary();
    loaded.path.Set(path);
    // The file is read once: the check, the library with its shapes and the
    // notes all come from this one package.
    fyr_package *package = fyr__create_package("");
    if (!package) return loaded.status = fyr_package_error_nothing_read;
    const u32 status = ReadPackageContents(this, path, package);
    fyr_FreePackage(package);
    return status;
}

// Asks for the file when the path is shorter than three characters; false
// when the dialog was cancelled.
static bool ChooseLibraryFile(Editor *editor, const char *path, std::string *chosen) {
    *chosen = path ? path : "";
    if (chosen->size() >= 3) return true;
    const FileDialogResult answer = OpenFileDialog("Load Effect Library", "", "*.zip *.fyr", "Sparkweave Files");
    *chosen = answer.path;
    return answer.chosen;
}

// The end of a load or import worker: once the package was read, the main
// thread is asked to let go of what the frames in flight still draw
// (`request`) before the thread ends; a closing editor ends it without.
static bool FinishLoadWorker(Editor *editor, u32 status, bool on_worker, i32 request) {
    if (status != 0) {
        editor->FinishFileOperation(status);
        return true;
    }
    if (on_worker) {
        if (request == kRequestDiscardLoading) editor->RequestDiscardLoading();
        else editor->RequestTwoFrameWait();
        if (!editor->WaitForRequestUnlessClosing(request)) {
            editor->FinishFileOperation(kFileOpNothingDone);
            return true;
        }
    }
    editor->FinishFileOperation(kFileOpDone);
    return true;
}

bool Editor::LoadLibraryThread(const char *path, bool on_worker) {
    std::string chosen;
    if (!ChooseLibraryFile(this, path, &chosen)) {
        FinishFileOperation(kFileOpNothingDone);
        return true;
    }
    return FinishLoadWorker(this, ReadLibraryPackage(chosen.c_str()), on_worker, kRequestDiscardLoading);
}

bool Editor::ImportLibraryThread(const char *path, bool on_worker) {
    std::string chosen;
    if (!ChooseLibraryFile(this, path, &chosen)) {
        FinishFileOperation(kFileOpNothingDone);
        return true;
    }
    return FinishLoadWorker(this, ReadLibraryPackage(chosen.c_str()), on_worker, kRequestTwoFrameWait);
}

void Editor::FreeLibraryAndScratchEffect(fyr_effect_library *freed) {
    if (preview_library == freed) preview_library = nullptr;
    // The history preview's copy lives in the library's storage.
    if (scratch_effect && (!IsLiveItem(scratch_effect) || scratch_effect->library == freed)) {
        if (IsLiveItem(scratch_effect)) fyr__free_effect_descriptor(scratch_effect);
        scratch_effect = nullptr;
    }
    fyr_FreeLibrary(freed);  // ignores null and anything that is not a live library
}

void Editor::DropOpenLibrary() {
    // A recovery copy still being written is of the library that goes.
    recovery_copy_outdated = 1;
    ResetPreviewAndSelection();
    // Nothing else may point into the library or the records that go.
    preview_effect_index = 0;
    inspected_item = nullptr;
    reveal_record = nullptr;
    reveal_active = 0;
    ClearClipboards();
    FreeEffectRecords();
    // The deleted items, their undo and redo marks and queued moves point
    // into the library that goes.
    deleted_items.count = 0;
    undo_restores_deleted = 0;
    redo_deletes_restored = 0;
    move_queue.count = 0;
    DeselectGraph();
    ClearShapeRecords(&shape_records, false);
    FreeLibraryAndScratchEffect(library);
    library = nullptr;
}

bool Editor::CollectLibraryLoad() {
    if (!loaded.library) return false;
    const std::string path = loaded.path.CStr();
    DropOpenLibrary();
    library = loaded.library;
    loaded.library = nullptr;
    NameAfterFile(library, path.c_str());
    InstallLoadedShapes(&preview_render, library, &loaded.shapes, true);
    UploadColorRamps();
    fyr_ClearParticles(preset_stage, false);  // ignores a stage that does not exist
    SyncLibraryRecords(library);
    AttachNotes(this, &library->effects, &loaded.notes);
    AddInitialRevisions(library);
    SetRecoveryFileName(path.c_str());
    if (library->camera_settings.count == 0) fyr__add_preview_camera(library);
    camera_settings_index = 0;
    preview_library = library;
    library_edits = save_edit_count = 0;
    if (fyr_effect_descriptor *first = FirstEffect(&library->effects)) SelectEffect(first);
    return true;
}

void Editor::CollectImportLibrary() {
    if (!loaded.library) return;
    if (fyr__has_object_tag(import_library, fyr_object_kind_effect_library)) FreeLibraryAndScratchEffect(import_library);
    import_library = loaded.library;
    loaded.library = nullptr;
    NameAfterFile(import_library, loaded.path.CStr());
    InstallLoadedShapes(&animation_render, import_library, &loaded.shapes, false);
    CreateColorRampImage(context, animation_render.sampler_index, &animation_render.ramp_image, import_library,
                         &animation_render.ramp_collection, &animation_render.ramp_texture_index);
    fyr_ClearParticles(preset_stage, false);
    import_library_loaded = 1;
}

}  // namespace fyr_editor
