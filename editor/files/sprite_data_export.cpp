// Exporting sprite data, a file operation: the top-level effects marked for
// export are recorded into an animation manager of their own, the main
// thread measures the bounding boxes of the recorded frames, and the
// manager's tables and description are written as a "*.fyrsd" package.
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

constexpr const char *kNoBoundsText =
    "The bounding boxes of the recorded frames could not be calculated, so no file was written.";

// Whether a top-level item takes part in the export. Hidden items are
// deleted ones and take no part.
bool IsExported(fyr_effect_descriptor *item) {
    return item->type == FYR_DESCRIPTOR_EFFECT && (item->effect_flags & FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT) &&
           !fyr__is_hidden(item);
}

// Adds the shapes' stored bytes: one entry per name, for the shapes that the
// editor holds.
bool AddExportShapeEntries(Editor *editor, fyr_package *package, fyr_animation_manager *manager) {
    for (u32 i = 0; i < fyr__storage_map_size(&manager->shapes); ++i) {
        const fyr_image_record *image = fyr__storage_map_at<fyr_image_record>(&manager->shapes, i);
        const ShapeRecord *shape = fyr__storage_map_get<ShapeRecord>(&editor->shape_records, image->image_hash);
        if (!shape || !image->name.data[0] || fyr__package_has_entry(package, image->name.data)) continue;
        if (!fyr__add_package_entry_bytes(package, image->name.data, shape->data.data, shape->data.size)) return false;
    }
    return true;
}

// A package holding the manager's text, shapes and tables; null when memory
// ran out.
fyr_package *BuildSpriteDataPackage(Editor *editor, const char *path, fyr_animation_manager *manager) {
    fyr_package *package = fyr__create_package(path);
    if (!package) return nullptr;
    package->header.user_value = FYR_SPRITE_DATA_PACKAGE_USER_VALUE;
    fyr_stream text;
    memset(&text, 0, sizeof(text));
    fyr__write_sprite_data_text(manager, &text);
    bool built =
        text.data && text.size > 0 && fyr__add_package_entry_bytes(package, "data.txt", text.data, text.size - 1);
    fyr__stream_free(&text);
    built = built && AddExportShapeEntries(editor, package, manager) &&
            fyr__add_sprite_data_table_entries(package, manager);
    if (built) return package;
    fyr_FreePackage(package);
    return nullptr;
}

// Marks every exported effect's shapes in the manager; the number of
// exported effects.
u32 MarkExportedEffects(fyr_effect_library *library, fyr_animation_manager *manager) {
    u32 marked = 0;
    const u32 count = library ? fyr_GetLibraryEffectCount(library) : 0;
    for (u32 i = 0; i < count; ++i) {
        fyr_effect_descriptor *item = fyr_GetLibraryEffect(library, i);
        if (!IsExported(item)) continue;
        fyr_AddEffectShapesToAnimationManager(manager, item);
        ++marked;
    }
    return marked;
}

}  // namespace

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
    const fyr_vec3 camera = preview_stage ? preview_stage->camera : fyr_vec3{0.0f, 0.0f, 0.0f};
    const u32 count = fyr_GetLibraryEffectCount(library);
    for (u32 i = 0; i < count && recorded; ++i) {
        fyr_effect_descriptor *item = fyr_GetLibraryEffect(library, i);
        if (!IsExported(item)) continue;
        SetFileOpProgress("Recording data for: %s", item->name.data);
        recorded = fyr_AddSpriteDataToAnimationManager(manager, item, preview_stage, camera, nullptr);
    }
    return recorded;
}

u32 Editor::AbandonExport(fyr_animation_manager *manager, const char *reason, u32 result) {
    if (reason) PushNotification(kIconAlert, "Error exporting", "%s", reason);
    FreeExportAnimationManager(manager);
    FinishFileOperation(result);
    return result;
}

u32 Editor::WriteSpriteDataPackage(const char *path, fyr_animation_manager *manager) {
    fyr_ResetAnimationManager(manager);
    if (MarkExportedEffects(library, manager) == 0) {
        AbandonExport(manager, "No effects found to be exported!", kFileOpNothingDone);
        return 0;
    }
    fyr__number_animation_manager_shapes(manager);
    if (!RecordExportedEffects(manager)) return AbandonExport(manager, nullptr, kFileOpFailed);

    SetFileOpProgress("Calculating Bounding Boxes");
    if (!suppress_bounds_request) {
        // A closing editor withdraws the request: nothing is written.
        if (!RequestSpriteDataBounds(manager)) return AbandonExport(manager, nullptr, kFileOpFailed);
        if (!bounds_measured.load()) return AbandonExport(manager, kNoBoundsText, kFileOpNothingDone);
    }

    SetFileOpProgress("Saving File...");
    fyr_package *package = path && path[0] ? BuildSpriteDataPackage(this, path, manager) : nullptr;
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
    if (preview_stage && !ClearPreviewStage()) {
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
