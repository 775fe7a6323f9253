// What the save and export tests share: an editor with an open library and
// the default shape (and, for exports, a preview stage and effects that
// spawn), shapes added as a loaded library has them (a shape record and a
// library image record under one key), author notes, scripted save dialogs
// and free-space answers, and packages read back from disk.
#pragma once

#include <xxhash.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../sparkweave/effect_tree.h"
#include "../../sparkweave/library_text_fixture.h"
#include "../../sparkweave/sprite_data_text.h"
#include "editor/files/file_ops.h"
#include "editor/library/effect_records.h"
#include "editor/platform/disk_space.h"
#include "editor/platform/file_dialog.h"
#include "editor/shapes/default_shape.h"
#include "editor/shell/editor.h"
#include "editor/shell/notifications.h"
#include "support/editor_test.h"

namespace fyr_editor_test {

// The save dialog's scripted answer and the requests it saw.
struct ScriptedDialog {
    bool chosen = false;
    std::string path;
    std::vector<fyr_editor::FileDialogRequest> requests;

    static fyr_editor::FileDialogResult Answer(const fyr_editor::FileDialogRequest &request, void *user) {
        ScriptedDialog *dialog = static_cast<ScriptedDialog *>(user);
        dialog->requests.push_back(request);
        return {dialog->chosen, dialog->path};
    }
};

// The free-space query's scripted answer.
struct ScriptedSpace {
    bool known = true;
    u64 bytes = 0;
    std::vector<std::string> folders;

    static bool Answer(const std::string &folder, u64 *bytes, void *user) {
        ScriptedSpace *space = static_cast<ScriptedSpace *>(user);
        space->folders.push_back(folder);
        *bytes = space->bytes;
        return space->known;
    }
};

// A package file's entries in their order: (name, bytes); empty when the
// file does not load.
inline std::vector<std::pair<std::string, std::string>> ReadPackageFile(const std::string &path) {
    std::vector<std::pair<std::string, std::string>> entries;
    fyr_package *package = fyr__create_package("");
    if (fyr__load_package(path.c_str(), package) == 0) {
        for (u32 i = 0; i < fyr__storage_map_size(&package->entries); ++i) {
            const std::string name = fyr__storage_map_at<fyr_package_entry>(&package->entries, i)->name.data;
            const fyr_package_entry *entry = fyr__get_package_entry(package, name.c_str());
            entries.emplace_back(name, entry && entry->data.data ? std::string(entry->data.data, entry->size) : "");
        }
    }
    fyr_FreePackage(package);
    return entries;
}

inline std::vector<std::string> EntryNames(const std::vector<std::pair<std::string, std::string>> &entries) {
    std::vector<std::string> names;
    for (const auto &entry : entries) names.push_back(entry.first);
    return names;
}

inline std::string EntryBytes(const std::vector<std::pair<std::string, std::string>> &entries,
                              const std::string &name) {
    for (const auto &entry : entries)
        if (entry.first == name) return entry.second;
    return "<missing>";
}

// An editor with an open, empty library whose shape map holds the default
// shape, as a new library starts.
class SaveTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        fyr_test::free_libraries();
        library = fyr_CreateLibrary();
        ASSERT_NE(library, nullptr);
        editor->library = library;
        editor->default_shape_key = AddShapeRecord(fyr_editor::kDefaultShapeName,
                                                   std::string((const char *)fyr_editor::DefaultShapeBytes(),
                                                               fyr_editor::kDefaultShapeByteCount),
                                                   8, 8, 1);
        fyr_editor::SetFileDialogHook(ScriptedDialog::Answer, &dialog);
    }
    void TearDown() override {
        fyr_editor::SetFileDialogHook(nullptr, nullptr);
        fyr_editor::SetFreeDiskSpaceHook(nullptr, nullptr);
        editor->FreeEffectRecords();
        fyr__storage_map_free(&editor->effect_records);
        for (u32 i = 0; i < fyr__storage_map_size(&editor->shape_records); ++i)
            fyr__stream_free(&fyr__storage_map_at<fyr_editor::ShapeRecord>(&editor->shape_records, i)->data);
        fyr__storage_map_free(&editor->shape_records);
        fyr_editor::FreeNotifications(&editor->notifications);
        fyr_test::free_libraries();
    }

    // A shape record of raw RGBA bytes in the editor's map; returns its key.
    u64 AddShapeRecord(const char *name, const std::string &bytes, u32 width, u32 height, u32 frames,
                       i32 alpha_map = 0) {
        fyr_editor::ShapeRecord shape;
        memset(&shape, 0, sizeof(shape));
        fyr__str_set(&shape.name, name);
        shape.name_copy = shape.name;
        shape.frame_count = frames;
        shape.alpha_map = alpha_map;
        shape.frame_width = (f32)width;
        shape.frame_height = (f32)height;
        fyr__stream_copy_data(&shape.data, bytes.data(), bytes.size());
        shape.key = XXH64(bytes.data(), bytes.size(), 0);
        fyr__storage_map_insert<fyr_editor::ShapeRecord>(&editor->shape_records, shape.key, shape);
        return shape.key;
    }

    // The library's image record of a shape of the map, as a load makes it.
    void AddLibraryImage(u64 key) {
        const fyr_editor::ShapeRecord *shape =
            fyr__storage_map_get<fyr_editor::ShapeRecord>(&editor->shape_records, key);
        fyr_image_record image;
        memset(&image, 0, sizeof(image));
        image.image = &fyr_test::shape_marker;
        image.name = shape->name;
        image.image_hash = key;
        image.width = shape->frame_width;
        image.height = shape->frame_height;
        image.frame_count = (f32)shape->frame_count;
        image.alpha_map = (u32)shape->alpha_map;
        ASSERT_TRUE(fyr__add_library_image(library, &image));
    }

    // A shape in both maps; returns its key.
    u64 AddShape(const char *name, const std::string &bytes, u32 width, u32 height, u32 frames = 1) {
        const u64 key = AddShapeRecord(name, bytes, width, height, frames);
        AddLibraryImage(key);
        return key;
    }

    // Links the emitter to the library's image of the key.
    void UseShape(fyr_effect_descriptor *emitter, u64 key) {
        if (!fyr__get_library_image(library, key)) AddLibraryImage(key);
        emitter->image = fyr__get_library_image(library, key);
        fyr__get_emitter_properties(emitter)->image_hash = key;
    }

    // Gives the item a record holding the notes.
    void SetNotes(fyr_effect_descriptor *item, const char *notes) {
        fyr_editor::EffectEditorRecord record = fyr_editor::NewEffectEditorRecord();
        if (notes) fyr__stream_set(&record.notes, notes);
        const u64 uid = editor->next_record_uid++;
        fyr__storage_map_insert<fyr_editor::EffectEditorRecord>(&editor->effect_records, uid, record);
        fyr__set_descriptor_user_data(item, uid);
    }

    // An effect with one particle emitter.
    fyr_effect_descriptor *AddEffect(const char *name, fyr_effect_descriptor **emitter = nullptr) {
        fyr_effect_descriptor *effect = fyr__add_effect(library, name);
        fyr_effect_descriptor *e = fyr_test::add_particle_emitter(effect, "Sparks");
        if (emitter) *emitter = e;
        return effect;
    }

    // A save's three steps: the package built, written at `path` (or at the
    // dialog's path when `path` is null), the result taken over.
    u32 Save(const char *path) {
        EXPECT_TRUE(editor->PrepareLibrarySave());
        const u32 result = path ? editor->WriteLibraryPackage(path) : editor->SaveLibraryAs();
        editor->CollectLibrarySave();
        return result;
    }
    u32 Save(const std::string &path) { return Save(path.c_str()); }
    u32 SaveAs() { return Save(nullptr); }
    // A recovery copy's two steps.
    u32 SaveRecoveryCopy() {
        EXPECT_TRUE(editor->PrepareRecoveryCopy());
        return editor->SaveRecoveryPackage();
    }

    fyr_effect_library *library = nullptr;
    ScriptedDialog dialog;
    TempFolder folder;
};

// The editor as the sprite-data export finds it: a preview stage to record
// on, the export as the running file operation, the test's thread as the
// main thread, a dialog that answers "effects.fyrsd" and the "fire.png"
// shape. No bounds request is posted unless a test turns it on.
class ExportTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        fyr_stage_info info;
        fyr_CreateStageInfo(&info, 0);
        editor->preview_stage = fyr_CreateStage(&info);
        ASSERT_NE(editor->preview_stage, nullptr);
        editor->file_op_code = fyr_editor::kFileOpExportSpriteData;
        editor->main_thread_id = (u32)fyr__platform_thread_id();
        editor->suppress_bounds_request = 1;
        dialog.chosen = true;
        dialog.path = folder.File("effects.fyrsd");
        fire_key = AddShape("fire.png", std::string(16, '\x11'), 2, 2);
    }
    void TearDown() override {
        fyr_editor::FreeExportJob(&editor->export_job);
        fyr_FreeStage(editor->preview_stage);
        SaveTest::TearDown();
    }

    // The export's three steps on this thread: its job built, the thread's
    // body run, the result taken over. The body's return value.
    u32 Export() {
        EXPECT_TRUE(editor->PrepareSpriteDataExport());
        const u32 result = editor->ExportSpriteData();
        editor->CollectSpriteDataExport();
        return result;
    }

    // An effect whose emitter spawns steadily and draws the fire shape;
    // marked for export when `marked`.
    fyr_effect_descriptor *SpawningEffect(const char *name, bool marked) {
        fyr_effect_descriptor *emitter = nullptr;
        fyr_effect_descriptor *effect = AddEffect(name, &emitter);
        fyr_test::make_steady_emitter(emitter);
        UseShape(emitter, fire_key);
        if (marked) effect->effect_flags |= FYR_EFFECT_INCLUDE_IN_SPRITE_DATA_EXPORT;
        return effect;
    }

    u64 fire_key = 0;
};

}  // namespace fyr_editor_test
