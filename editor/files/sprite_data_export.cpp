// Exporting sprite data, a file operation in three steps, as a save is
// (editor.h): the main thread builds the export's job, a copy of the
// top-level effects marked for export with the shapes they draw
// (export_job.h); the thread records those copies that have no sprite data
// into an animation manager of their own, has the main thread measure the
// bounding boxes of the recorded frames and writes the manager's tables and
// description as a "*.fyrsd" package; the main thread then takes the
// recordings over into the library and says why nothing was written.
#include <sparkweave/files/sprite_data_file.h>

#include <cstring>

#include "editor/files/library_package.h"
#include "editor/platform/file_dialog.h"
#include "editor/shell/editor.h"
#include "editor/shell/notifications.h"
#include "editor/shell/requests.h"

namespace fyr_editor {

namespace {

// Sizes of the manager an export creates.
constexpr u32 kExportInstanceCapacity = 10;
constexpr u32 kExportSpriteCapacity = 100000;

constexpr const char *kNoEffectsText = "No effects found to be exported!";
constexpr const char *kNoBoundsText =
    "The bounding boxes of the recorded frames could not be calculated, so no file was written.";

// Adds the shapes' stored bytes: one entry per name, for the shapes that the
// job holds.
bool AddExportShapeEntries(const SpriteDataExportJob *job, fyr_package *package, fyr_animation_manager *manager) {
    for (u32 i = 0; i < fyr__storage_map_size(&manager->shapes); ++i) {
        const fyr_image_record *image = fyr__storage_map_at<fyr_image_record>(&manager->shapes, i);
        const ShapeRecord *shape = fyr__storage_map_get<ShapeRecord>(&job->shapes, image->image_hash);
        if (!shape || !image->name.data[0] || fyr__package_has_entry(package, image->name.data)) continue;
        if (!fyr__add_package_entry_bytes(package, image->name.data, shape->data.data, shape->data.size)) return false;
    }
    return true;
}

// A package holding the manager's text, shapes and tables; null when memory
// ran out.
fyr_package *BuildSpriteDataPackage(const SpriteDataExportJob *job, const char *path, fyr_animation_manager *manager) {
    fyr_package *package = fyr__create_package(path);
    if (!package) return nullptr;
    package->header.user_value = FYR_SPRITE_DATA_PACKAGE_USER_VALUE;
    fyr_stream text;
    memset(&text, 0, sizeof(text));
    fyr__write_sprite_data_text(manager, &text);
    bool built =
        text.data && text.size > 0 && fyr__add_package_entry_bytes(package, "data.txt", text.data, text.size - 1);
    fyr__stream_free(&text);
    built = built && AddExportShapeEntries(job, package, manager) &&
            fyr__add_sprite_data_table_entries(package, manager);
    if (built) return package;
    fyr_FreePackage(package);
    return nullptr;
}

// Marks the shapes of every effect the job holds in the manager; the number
// of effects.
u32 MarkExportedEffects(fyr_effect_library *copies, fyr_animation_manager *manager) {
    const u32 count = copies ? fyr_GetLibraryEffectCount(copies) : 0;
    for (u32 i = 0; i < count; ++i) fyr_AddEffectShapesToAnimationManager(manager, fyr_GetLibraryEffect(copies, i));
    return count;
}

}  // namespace

bool Editor::PrepareSpriteDataExport() {
    FreeExportJob(&export_job);
    export_job.stage = preview_stage;
    export_job.camera = preview_stage ? preview_stage->camera : fyr_vec3{0.0f, 0.0f, 0.0f};
    export_job.measure_bounds = suppress_bounds_request ? 0 : 1;
    if (BuildExportJob(&export_job, library, &shape_records)) return true;
    FreeExportJob(&export_job);
    return false;
}

void Editor::CollectSpriteDataExport() {
    if (export_job.notice) PushNotification(kIconAlert, "Error exporting", "%s", export_job.notice);
    TakeRecordedSpriteData(&export_job, library);
    FreeExportJob(&export_job);
}

bool Editor::RequestSpriteDataBounds(fyr_animation_manager *manager) {
    bounds_animation_manager = manager;
    bounds_measured.store(0);
    // The main thread takes the request in its next frame and writes the slot
    // back once it has measured the boxes, or found that it cannot.
    RequestSpriteDataUpload();
    return WaitForRequestUnlessClosing(kRequestUploadSpriteData);
}

void Editor::FreeExportAnimationManager(fyr_animation_manager *manager) {
    if (export_animation_manager == manager) export_animation_manager = nullptr;
    if (bounds_animation_manager == manager) bounds_animation_manager = nullptr;
    fyr_FreeAnimationManager(manager);
}

bool Editor::RecordExportedEffects(fyr_animation_manager *manager) {
    // Effects without sprite data are recorded on the preview stage now. An
    // effect that cannot be recorded fails the export: a file without it
    // must not be reported as exported.
    bool recorded = true;
    fyr_effect_library *copies = export_job.library;
    const u32 count = fyr_GetLibraryEffectCount(copies);
    for (u32 i = 0; i < count && recorded; ++i) {
        fyr_effect_descriptor *item = fyr_GetLibraryEffect(copies, i);
        SetFileOpProgress("Recording data for: %s", item->name.data);
        recorded = fyr_AddSpriteDataToAnimationManager(manager, item, export_job.stage, export_job.camera, nullptr);
    }
    return recorded;
}

u32 Editor::AbandonExport(fyr_animation_manager *manager, const char *reason, u32 result) {
    export_job.notice = reason;
    FreeExportAnimationManager(manager);
    FinishFileOperation(result);
    return result;
}

u32 Editor::WriteSpriteDataPackage(const char *path, fyr_animation_manager *manager) {
    fyr_ResetAnimationManager(manager);
    if (MarkExportedEffects(export_job.library, manager) == 0) {
        AbandonExport(manager, kNoEffectsText, kFileOpNothingDone);
        return 0;
    }
    fyr__number_animation_manager_shapes(manager);
    if (!RecordExportedEffects(manager)) return AbandonExport(manager, nullptr, kFileOpFailed);

    SetFileOpProgress("Calculating Bounding Boxes");
    if (export_job.measure_bounds) {
        // A closing editor withdraws the request: nothing is written.
        if (!RequestSpriteDataBounds(manager)) return AbandonExport(manager, nullptr, kFileOpFailed);
        if (!bounds_measured.load()) return AbandonExport(manager, kNoBoundsText, kFileOpNothingDone);
    }

    SetFileOpProgress("Saving File...");
    fyr_package *package = path && path[0] ? BuildSpriteDataPackage(&export_job, path, manager) : nullptr;
    FreeExportAnimationManager(manager);
    // The file is written only once its image has read back.
    const PackageCheck check = package ? CheckPackage(package) : PackageCheck{};
    const bool written = package && check.reads_back && check.space_known && fyr__save_package(package);
    fyr_FreePackage(package);
    const u32 result = written ? kFileOpDone : kFileOpFailed;
    FinishFileOperation(result);
    return result;
}

u32 Editor::ExportSpriteData() {
    // A closing editor withdraws the clear: nothing is exported.
    if (export_job.stage && !ClearPreviewStage()) {
        FinishFileOperation(kFileOpNothingDone);
        return 0;
    }
    auto_save_blocked.exchange(1);
    const FileDialogResult answer = SaveFileDialog("Save Sprite Data", "", "*.fyrsd", "Sparkweave Files");
    if (!answer.chosen || file_op_code != kFileOpExportSpriteData) {
        FinishFileOperation(kFileOpNothingDone);
        return 0;
    }
    if (!export_animation_manager)
        export_animation_manager = fyr_CreateAnimationManager(kExportInstanceCapacity, kExportSpriteCapacity);
    if (!export_animation_manager) {
        FinishFileOperation(kFileOpFailed);
        return kFileOpFailed;
    }
    return WriteSpriteDataPackage(answer.path.c_str(), export_animation_manager);
}

}  // namespace fyr_editor
