// The file-operation dispatcher with its real threads, driven the way the
// main loop drives it (requests, then the dispatcher, once per pass): opening
// through a scripted dialog, packages that do not load, the choice between
// save and save as, saves while the user edits, imports, the recovery
// auto-save on a clock the test sets, the recent files and the author notes'
// round trip, and what the next start opens after a crash: the recovery copy
// of the library open at the time, or the file it was saved as. Runs under
// ThreadSanitizer too.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "editor/files/library_load.h"
#include "editor/platform/clock.h"
#include "editor/shell/settings.h"
#include "editor/shell/file_folders.h"
#include "editor/shell/requests.h"
#include "editor/ui/keys/keys.h"
#include "support/headless_toolkit.h"
#include "support/save_test.h"

namespace fyr_editor_test {
namespace {

using fyr_editor::kFileOpOpen;
using fyr_editor::kFileOpSave;
using fyr_editor::kFileOpSaveAs;

const std::string kFixtures = std::string(FYR_TEST_DATA_DIR) + "/package/";

std::string NotesName(const fyr_effect_descriptor *item) {
    return "notes_" + std::to_string((unsigned long long)item->path_hash) + ".md";
}

std::string Setting(fyr_editor::Editor *editor, const char *key) {
    const char *value = fyr_editor::PathSetting(&editor->settings, key);
    return value ? value : "";
}

class FileOperationsTest : public SaveTest {
protected:
    void SetUp() override {
        SaveTest::SetUp();
        vorn_SetClockHook(&FileOperationsTest::Ticks, &ticks);
        editor->main_thread_id = (u32)fyr__platform_thread_id();
        editor->settings_path.Set(folder.File("config.cfg").c_str());
        editor->user_folder.Set(folder.Path().c_str());
    }
    void TearDown() override {
        vorn_SetClockHook(nullptr, nullptr);
        editor->FreeLoadedLibrary();
        editor->FreeSettings();
        SaveTest::TearDown();
    }
    static u64 Ticks(void *user) { return *static_cast<u64 *>(user); }
    void AdvanceClockMs(u64 ms) { ticks += ms * 1000000ull; }

    // Main-loop passes until no file operation is posted or running. The
    // "Please wait..." popup closes as the interface would close it.
    void RunOperation() {
        // A guard against a hang only: a worker is done in well under a second.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((editor->file_op_pending || editor->file_op_thread) && std::chrono::steady_clock::now() < give_up) {
            editor->CountRequestFrames();
            editor->ProcessRequests();
            editor->RunFileOperations();
            std::this_thread::yield();
        }
        ASSERT_FALSE(editor->file_op_pending);
        ASSERT_EQ(editor->file_op_thread, nullptr);
        if (editor->please_wait_close) editor->please_wait_open = editor->please_wait_close = 0;
    }
    void Post(i32 code, const std::string &path) {
        editor->file_op_code = code;
        editor->file_op_path.Set(path.c_str());
        editor->file_op_pending = 1;
    }
    // Opens the file through the Open command and its dialog.
    void OpenWithDialog(const std::string &path) {
        dialog.chosen = true;
        dialog.path = path;
        editor->command_latch = 0;
        editor->OpenLibrary();
        ASSERT_EQ(editor->file_op_code, kFileOpOpen);
        RunOperation();
    }
    // A library of two effects with notes and a shape,
    // saved at `path`; the open library is a new one afterwards.
    void SaveExampleLibrary(const std::string &path) {
        fyr_effect_descriptor *emitter = nullptr;
        fyr_effect_descriptor *fire = AddEffect("Fire", &emitter);
        UseShape(emitter, AddShape("spark.png", std::string(16, '\x7f'), 2, 2));
        AddEffect("Smoke");
        fyr__reindex_library(library);
        SetNotes(fire, "# Fire\nNotes with \"quotes\" and a line.\n");
        SetNotes(emitter, "Sparks' own notes");
        ASSERT_EQ(Save(path), 0u);
        editor->NewLibrary();
        library = editor->library;
    }
    // Adds an effect to the open library as an edit does.
    void Edit(const char *name) {
        library = editor->library;
        AddEffect(name);
        fyr__reindex_library(library);
        editor->SyncLibraryRecords(library);
        editor->MarkLibraryModified();
    }
    // The interval passes and the recovery copy of the open library is
    // written and collected.
    void WriteRecoveryCopy() {
        editor->last_save_time_ms.store(fyr_editor::NowMilliseconds());
        AdvanceClockMs(fyr_editor::kRecoveryIntervalMs + 1);
        editor->RecoveryAutoSave();
        ASSERT_NE(editor->recovery_thread, nullptr);
        while (!editor->recovery_done.load(std::memory_order_acquire)) fyr__platform_sleep_ms(1);
        editor->RecoveryAutoSave();
        ASSERT_EQ(editor->recovery_thread, nullptr);
    }
    // The program ends here without closing: the next start reads the
    // settings file as it is on disk and posts the load it chooses (left
    // posted). Its code (0: none) and path.
    std::pair<i32, std::string> StartAgain() {
        editor->FreeSettings();
        editor->SetDefaultSettings();
        editor->LoadSettings();
        editor->file_op_pending = 0;
        if (!editor->PostFirstLibraryLoad()) return {0, ""};
        return {editor->file_op_code, editor->file_op_path.CStr()};
    }
    u32 NotificationCount() { return editor->notifications.count; }
    std::string LastNotificationTitle() {
        if (!editor->notifications.count) return "";
        return fyr__vector_at<fyr_editor::Notification>(&editor->notifications, editor->notifications.count - 1)
            ->title.data;
    }

    u64 ticks = 5000ull * 1000000000ull;
};

TEST_F(FileOperationsTest, OpenedLibraryReplacesTheOpenOneWithItsNotesShapesAndFile) {
    const std::string path = folder.File("example.fyr");
    SaveExampleLibrary(path);
    fyr_effect_library *replaced = editor->library;
    // Marks and queued moves of the library that goes must not reach the
    // opened one (a left-over redo would delete one of its items by index).
    editor->undo_restores_deleted = 1;
    editor->redo_deletes_restored = 1;
    editor->QueueMove(1, 2, 0, 0);

    OpenWithDialog(path);
    EXPECT_EQ(editor->undo_restores_deleted, 0);
    EXPECT_EQ(editor->redo_deletes_restored, 0);
    EXPECT_EQ(editor->move_queue.count, 0u);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].title, "Load Effect Library");
    EXPECT_FALSE(dialog.requests[0].save);
    EXPECT_EQ(dialog.requests[0].pattern, "*.zip *.fyr");
    fyr_effect_library *opened = editor->library;
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened, replaced);
    EXPECT_FALSE(fyr__has_object_tag(replaced, fyr_object_kind_effect_library)) << "the old library is freed";
    EXPECT_EQ(opened->has_file, 1);
    EXPECT_EQ(opened->modified, 0);
    EXPECT_STREQ(opened->file_name.data, "example.fyr");
    EXPECT_STREQ(opened->file_path.data, path.c_str());
    EXPECT_EQ(editor->preview_library, opened);
    EXPECT_EQ(Setting(editor.get(), "recent1"), path);
    EXPECT_EQ(Setting(editor.get(), "load_last_file_path"), path);
    EXPECT_STREQ(editor->recovery_file_name.data, folder.File("example.fyr_r").c_str());
    EXPECT_EQ(editor->recovery_enabled, 1);
    EXPECT_EQ(editor->request_code.load(), 0);
    EXPECT_FALSE(editor->error_open);
    EXPECT_FALSE(editor->library_busy.load());
    EXPECT_FALSE(editor->auto_save_blocked.load());
    EXPECT_EQ(editor->file_op_code, 0);

    // Every item has its record, the notes are the same bytes, the shape's
    // stored bytes came along, and a save writes the same text again.
    ASSERT_EQ(opened->effects.count, 2u);
    fyr_effect_descriptor *fire = fyr__descriptor_at(&opened->effects, 0);
    fyr_effect_descriptor *sparks = fyr__descriptor_at(&fire->children, 0);
    const auto *fire_record = editor->GetEffectRecord(fyr__get_descriptor_user_data(fire));
    const auto *sparks_record = editor->GetEffectRecord(fyr__get_descriptor_user_data(sparks));
    ASSERT_NE(fire_record, nullptr);
    ASSERT_NE(sparks_record, nullptr);
    EXPECT_EQ(std::string(fire_record->notes.data, fyr_editor::AuthorNotesLength(fire_record)),
              "# Fire\nNotes with \"quotes\" and a line.\n");
    EXPECT_EQ(std::string(sparks_record->notes.data, fyr_editor::AuthorNotesLength(sparks_record)),
              "Sparks' own notes");
    EXPECT_EQ(fire_record->history.count, 1u) << "the initial revision";
    const u64 spark_key = XXH64(std::string(16, '\x7f').data(), 16, 0);
    const auto *shape = fyr__storage_map_get<fyr_editor::ShapeRecord>(&editor->shape_records, spark_key);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(std::string(shape->data.data, shape->data.size), std::string(16, '\x7f'));

    // Saved again, the notes go back into the package; a library opened
    // from that file saves to the same text.
    const std::string again = folder.File("again.fyr"), third = folder.File("third.fyr");
    ASSERT_EQ(Save(again), 0u);
    const auto entries = ReadPackageFile(again);
    EXPECT_NE(EntryBytes(entries, "data.txt").find("name=Sparks"), std::string::npos);
    EXPECT_EQ(EntryBytes(entries, NotesName(fire)), "# Fire\nNotes with \"quotes\" and a line.\n");
    EXPECT_EQ(EntryBytes(entries, NotesName(sparks)), "Sparks' own notes");
    EXPECT_EQ(EntryBytes(entries, "spark.png"), std::string(16, '\x7f'));
    OpenWithDialog(again);
    ASSERT_EQ(Save(third), 0u);
    const auto reopened = ReadPackageFile(third);
    EXPECT_EQ(EntryBytes(reopened, "data.txt"), EntryBytes(entries, "data.txt"));
    EXPECT_EQ(EntryNames(reopened), EntryNames(entries));
    library = editor->library;
}

TEST_F(FileOperationsTest, PackagesThatDoNotLoadSayWhyAndLeaveTheLibraryAlone) {
    struct Case {
        std::string path;
        const char *text;
    };
    const Case cases[] = {
        {folder.File("missing.fyr"), "Unable to read file\n"},
        {kFixtures + "short63.bin", "Wrong file size\n"},
        {kFixtures + "bad_magic.fyr", "Invalid format\n"},
        {kFixtures + "inventory_offset_past_end.fyr", "No inventory for the package was found\n"},
        {kFixtures + "bad_inventory_magic.fyr", "Invalid inventory\n"},
        {kFixtures + "no_data_txt.fyr", "Data could not be loaded\n"},
    };
    AddEffect("Kept");
    library->modified = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        editor->error_open = 0;
        Post(kFileOpOpen, c.path);
        RunOperation();
        EXPECT_EQ(editor->library, library);
        EXPECT_EQ(library->effects.count, 1u);
        EXPECT_EQ(library->modified, 1);
        EXPECT_TRUE(editor->error_open);
        EXPECT_EQ(std::string(editor->error_text.CStr()), "Unable to load \"" + c.path + "\":\n" + c.text);
        EXPECT_EQ(Setting(editor.get(), "recent1"), "");
        EXPECT_EQ(editor->loaded.library, nullptr);
    }
    // A cancelled dialog says nothing.
    editor->error_open = 0;
    dialog.chosen = false;
    Post(kFileOpOpen, "");
    RunOperation();
    EXPECT_FALSE(editor->error_open);
    EXPECT_EQ(editor->library, library);
}

TEST_F(FileOperationsTest, LoadErrorLinesFollowTheTableOrder) {
    EXPECT_EQ(fyr_editor::LoadErrorText(0), "");
    EXPECT_EQ(fyr_editor::LoadErrorText(0x5), "Could not add shape\nIncorrect package format\n");
    EXPECT_EQ(fyr_editor::LoadErrorText(0x7FF | 0x1000),
              "Could not add shape\nIncorrect package format\nData could not be loaded\nError loading shapes\n"
              "Some data not loaded\nUnable to open file\nUnable to read file\nWrong file size\nInvalid format\n"
              "No inventory for the package was found\nInvalid inventory\n");
}

TEST_F(FileOperationsTest, SaveCommandChoosesSaveOrSaveAs) {
    const std::string blocker = folder.File("blocker");
    fyr_test::write_file(blocker, "a file where a folder should be");
    struct Case {
        const char *what;
        u8 has_file;
        std::string path;
        i32 code;
    };
    const Case cases[] = {
        {"no file", 0, "", kFileOpSaveAs},
        {"a recovery copy", 1, folder.File("work.fyr_r"), kFileOpSaveAs},
        {"a folder that is a file", 1, blocker + "/work.fyr", kFileOpSaveAs},
        {"a missing folder", 1, folder.File("gone/work.fyr"), kFileOpSaveAs},
        {"a writable folder", 1, folder.File("work.fyr"), kFileOpSave},
        {"dots in a folder", 1, folder.File("v1.2/fx"), kFileOpSaveAs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        library->has_file = c.has_file;
        fyr__stream_set(&library->file_path, c.path.c_str());
        editor->file_op_pending = 0;
        editor->command_latch = 0;
        EXPECT_TRUE(editor->SaveLibrary());
        EXPECT_EQ(editor->file_op_code, c.code);
        EXPECT_STREQ(editor->file_op_message.CStr(), c.code == kFileOpSave ? "Saving library..." : "Saving library as...");
        EXPECT_EQ(Setting(editor.get(), "recent1"), "") << "the recent files wait for the saved file";
        // Held: a second save does nothing.
        EXPECT_FALSE(editor->SaveLibrary());
    }
    editor->file_op_pending = 0;
}

TEST_F(FileOperationsTest, SavesWriteInPlaceOrWhereTheDialogSaysAndReportFailures) {
    AddEffect("Fire");
    const std::string path = folder.File("work.fyr");
    library->modified = 1;
    // No file yet: save as, with the dialog's path.
    dialog.chosen = true;
    dialog.path = path;
    ASSERT_TRUE(editor->SaveLibrary());
    RunOperation();
    EXPECT_EQ(library->has_file, 1);
    EXPECT_EQ(library->modified, 0);
    EXPECT_STREQ(library->file_path.data, path.c_str());
    EXPECT_EQ(Setting(editor.get(), "recent1"), path);
    EXPECT_EQ(LastNotificationTitle(), "Effect library has been saved.");
    EXPECT_EQ(editor->save_package, nullptr);

    // In place: no dialog.
    AddEffect("Smoke");
    library->modified = 1;
    const size_t dialogs = dialog.requests.size();
    editor->command_latch = 0;
    ASSERT_TRUE(editor->SaveLibrary());
    EXPECT_EQ(editor->file_op_code, kFileOpSave);
    RunOperation();
    EXPECT_EQ(dialog.requests.size(), dialogs);
    EXPECT_EQ(library->modified, 0);
    EXPECT_NE(EntryBytes(ReadPackageFile(path), "data.txt").find("Smoke"), std::string::npos);

    // A cancelled save as says nothing and changes nothing.
    library->modified = 1;
    const u32 notices = NotificationCount();
    dialog.chosen = false;
    Post(kFileOpSaveAs, path);
    RunOperation();
    EXPECT_EQ(NotificationCount(), notices);
    EXPECT_FALSE(editor->error_open);
    EXPECT_EQ(library->modified, 1);

    // A folder that is not there: the error, the library still modified.
    dialog.chosen = true;
    dialog.path = folder.File("gone/work.fyr");
    Post(kFileOpSaveAs, path);
    RunOperation();
    EXPECT_TRUE(editor->error_open);
    EXPECT_STREQ(editor->error_text.CStr(),
                 "Could not save the file, make sure there's enough disk space and that the location your saving to "
                 "is not readonly.");
    EXPECT_EQ(library->modified, 1);
    EXPECT_STREQ(library->file_path.data, path.c_str());
}

// The save's thread writes while the main thread goes on editing: the file
// holds the library as it was when the save started, and only the main
// thread clears the modified flag, once the file is written and only when
// nothing was edited since.
TEST_F(FileOperationsTest, EditsDuringADispatchedSaveStayModified) {
    fyr_effect_descriptor *emitter = nullptr;
    AddEffect("Fire", &emitter);
    const std::string before = folder.File("before.fyr"), during = folder.File("during.fyr");
    ASSERT_EQ(Save(before), 0u);
    library->modified = 1;
    dialog.chosen = true;
    dialog.path = during;
    Post(kFileOpSaveAs, "");
    for (u32 edit = 1; editor->file_op_pending || editor->file_op_thread; ++edit) {
        editor->RunFileOperations();
        if (editor->file_op_thread) {
            emitter->loop_length = (f32)edit;
            editor->MarkLibraryModified();
        }
    }
    EXPECT_EQ(EntryBytes(ReadPackageFile(during), "data.txt"), EntryBytes(ReadPackageFile(before), "data.txt"));
    EXPECT_STREQ(library->file_path.data, during.c_str());
    EXPECT_EQ(library->modified, 1) << "the edits are not in the file";
}

// Ctrl+Shift+F held while a load replaces the library adds nothing to the
// library that goes: the edit would be lost without a word. Once the loaded
// library is in place the chord adds its folder again.
TEST_F(FileOperationsTest, ShortcutsLeaveALibraryThatALoadReplacesAlone) {
    const std::string path = folder.File("example.fyr");
    SaveExampleLibrary(path);
    ImGuiContext *toolkit = CreateHeadlessToolkit();
    ImGuiIO &io = ImGui::GetIO();
    const auto pass = [&](bool held) {
        for (fyr_keys::Key key : {fyr_keys::Key::kLeftCtrl, fyr_keys::Key::kLeftShift, fyr_keys::Letter('F')})
            io.KeysDown[(int)key] = held;
        ImGui::NewFrame();
        editor->CountRequestFrames();
        editor->ProcessRequests();
        editor->HandleShortcuts();
        ImGui::Render();
    };
    fyr_effect_library *replaced = editor->library;
    Post(kFileOpOpen, path);
    u32 busy_presses = 0;
    while (editor->file_op_pending || editor->file_op_thread) {
        editor->RunFileOperations();
        if (!editor->library_busy.load()) continue;
        pass(true);
        pass(false);
        ++busy_presses;
        EXPECT_EQ(replaced->effects.count, 0u) << "pass " << busy_presses;
    }
    EXPECT_GE(busy_presses, 1u) << "the load waits for two frames of the main thread";
    EXPECT_NE(editor->library, replaced);
    EXPECT_EQ(editor->library->effects.count, 2u);
    pass(true);
    pass(false);
    EXPECT_EQ(editor->library->effects.count, 3u);
    ImGui::DestroyContext(toolkit);
    library = editor->library;
}

TEST_F(FileOperationsTest, ImportFillsTheImportSlotAndLeavesTheOpenLibrary) {
    const std::string path = folder.File("import.fyr");
    SaveExampleLibrary(path);
    AddEffect("Open");
    fyr_effect_library *open = editor->library;
    Post(fyr_editor::kFileOpImport, path);
    RunOperation();
    ASSERT_NE(editor->import_library, nullptr);
    EXPECT_NE(editor->import_library, open);
    EXPECT_EQ(editor->import_library_loaded, 1);
    EXPECT_EQ(editor->import_library->effects.count, 2u);
    EXPECT_STREQ(editor->import_library->file_name.data, "import.fyr");
    EXPECT_EQ(editor->library, open);
    EXPECT_EQ(open->effects.count, 1u);
    EXPECT_EQ(Setting(editor.get(), "recent1"), "") << "an import is not a recent file";
}

TEST_F(FileOperationsTest, NothingReplacesTheLibraryWhileAnOperationIsPosted) {
    Post(kFileOpSaveAs, "");
    editor->command_latch = 0;
    editor->OpenLibrary();
    EXPECT_EQ(editor->file_op_code, kFileOpSaveAs);
    editor->NewLibraryCommand();
    EXPECT_EQ(editor->request_code.load(), 0);
    editor->command_latch = 0;
    EXPECT_FALSE(editor->SaveLibrary());
    editor->file_op_pending = 0;
}

TEST_F(FileOperationsTest, AnOperationWaitsForARequestPostedBeforeIt) {
    AddEffect("Old");
    editor->RequestNewLibrary();
    ASSERT_EQ(editor->request_code.load(), fyr_editor::kRequestNewLibrary);
    dialog.chosen = true;
    dialog.path = folder.File("new.fyr");
    Post(kFileOpSaveAs, "");
    editor->RunFileOperations();
    EXPECT_EQ(editor->file_op_thread, nullptr) << "the new library comes first";
    RunOperation();
    // The new, empty library was saved, not the one it replaced.
    library = editor->library;
    EXPECT_EQ(library->effects.count, 0u);
    EXPECT_STREQ(library->file_path.data, folder.File("new.fyr").c_str());
}

TEST_F(FileOperationsTest, RecoveryCopyIsWrittenAfterTheIntervalAndLoadsBack) {
    AddEffect("Fire");
    const std::string path = folder.File("work.fyr");
    ASSERT_EQ(Save(path), 0u);
    editor->SetRecoveryFileName(path.c_str());
    const std::string copy = folder.File("work.fyr_r");
    EXPECT_STREQ(editor->recovery_file_name.data, copy.c_str());
    editor->last_save_time_ms.store(fyr_editor::NowMilliseconds());

    AdvanceClockMs(fyr_editor::kRecoveryIntervalMs);
    editor->RecoveryAutoSave();
    EXPECT_EQ(editor->recovery_thread, nullptr) << "not before the interval is over";
    AdvanceClockMs(1);
    editor->RecoveryAutoSave();
    ASSERT_NE(editor->recovery_thread, nullptr);
    while (!editor->recovery_done.load(std::memory_order_acquire)) fyr__platform_sleep_ms(1);
    editor->RecoveryAutoSave();
    EXPECT_EQ(editor->recovery_thread, nullptr);
    const auto config = ReadSettings(folder.File("config.cfg"));
    EXPECT_EQ(config.at("try_autorecover"), "1");
    EXPECT_EQ(config.at("autorecovery_file"), copy);
    EXPECT_EQ(EntryBytes(ReadPackageFile(copy), "data.txt"), EntryBytes(ReadPackageFile(path), "data.txt"));

    // Loaded back: the notice, and a save of it becomes a save as.
    Post(fyr_editor::kFileOpOpenRecovery, copy);
    RunOperation();
    EXPECT_EQ(LastNotificationTitle(), "Recovery file has been loaded");
    EXPECT_STREQ(editor->library->file_name.data, "work.fyr_r");
    EXPECT_EQ(Setting(editor.get(), "recent1"), "") << "a recovery copy is not a recent file";
    editor->command_latch = 0;
    ASSERT_TRUE(editor->SaveLibrary());
    EXPECT_EQ(editor->file_op_code, kFileOpSaveAs);
    editor->file_op_pending = 0;
    library = editor->library;
}

TEST_F(FileOperationsTest, EmptyLibraryIsNotCopiedButTheIntervalStartsAgain) {
    editor->NameUnsavedRecoveryFile();
    library = editor->library;
    EXPECT_STREQ(editor->recovery_file_name.data, folder.File("UnsavedEffects.fyr_r").c_str());
    editor->last_save_time_ms.store(fyr_editor::NowMilliseconds());
    AdvanceClockMs(fyr_editor::kRecoveryIntervalMs + 1);
    editor->RecoveryAutoSave();
    EXPECT_EQ(editor->recovery_thread, nullptr);
    EXPECT_EQ(editor->last_save_time_ms.load(), fyr_editor::NowMilliseconds());
    const std::vector<std::string> names = FolderNames(folder.Path());
    EXPECT_EQ(std::count(names.begin(), names.end(), "UnsavedEffects.fyr_r"), 0);
    // Without a per-user folder nothing is copied at all.
    editor->user_folder.Set("");
    editor->NameUnsavedRecoveryFile();
    EXPECT_EQ(editor->recovery_enabled, 0);
}

TEST_F(FileOperationsTest, RecoveryNamesChangeOnlyTheFileNamesExtension) {
    struct Case {
        const char *path, *name;
    };
    const Case cases[] = {
        {"/d/fx.fyr", "/d/fx.fyr_r"},
        {"/d/v1.2/fx", "/d/v1.2/fx.fyr_r"},
        {"/d/v1.2/fx.old.fyr", "/d/v1.2/fx.old.fyr_r"},
        {"fx", "fx.fyr_r"},
        {"/d/.hidden", "/d/.hidden.fyr_r"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(fyr_editor::ReplaceExtension(c.path, "fyr_r"), c.name) << c.path;
}

TEST_F(FileOperationsTest, RecentFilesRotate) {
    struct Step {
        const char *added;
        const char *recent[4];
    };
    const Step steps[] = {
        {"/a.fyr", {"/a.fyr", "", "", ""}},
        {"/b.fyr", {"/b.fyr", "/a.fyr", "", ""}},
        {"/c.fyr", {"/c.fyr", "/b.fyr", "/a.fyr", ""}},
        {"/c.fyr", {"/c.fyr", "/b.fyr", "/a.fyr", ""}},
        {"/a.fyr", {"/a.fyr", "/c.fyr", "/b.fyr", ""}},
        {"/d.fyr", {"/d.fyr", "/a.fyr", "/c.fyr", "/b.fyr"}},
        {"/e.fyr", {"/e.fyr", "/d.fyr", "/a.fyr", "/c.fyr"}},
        {"/a.fyr", {"/a.fyr", "/e.fyr", "/d.fyr", "/c.fyr"}},
        {"/x.fyr_r", {"/a.fyr", "/e.fyr", "/d.fyr", "/c.fyr"}},
        {"", {"/a.fyr", "/e.fyr", "/d.fyr", "/c.fyr"}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.added);
        editor->AddRecentFile(step.added);
        for (u32 n = 0; n < 4; ++n)
            EXPECT_EQ(Setting(editor.get(), ("recent" + std::to_string(n + 1)).c_str()), step.recent[n]) << n;
    }
    EXPECT_EQ(Setting(editor.get(), "load_last_file_path"), "/a.fyr");
}

// Open B, edit it, its recovery copy is written, then B is replaced or saved
// (or not) and the program ends without closing: the next start reloads the
// copy only while B was still open and unsaved, and otherwise opens the file
// open or saved last.
TEST_F(FileOperationsTest, TheNextStartRecoversOnlyTheLibraryOpenAtTheCrash) {
    const std::string b = folder.File("B.fyr"), e = folder.File("E.fyr");
    SaveExampleLibrary(b);
    SaveExampleLibrary(e);
    enum class Then { kNothing, kOpenAnother, kNewLibrary, kSave };
    struct Case {
        const char *what;
        Then then;
        i32 code;
        std::string path;
    };
    const Case cases[] = {
        {"nothing", Then::kNothing, fyr_editor::kFileOpOpenRecovery, folder.File("B.fyr_r")},
        {"open another", Then::kOpenAnother, kFileOpOpen, e},
        {"new library", Then::kNewLibrary, kFileOpOpen, b},
        {"save", Then::kSave, kFileOpOpen, b},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        editor->SetDefaultSettings();
        Post(kFileOpOpen, b);
        RunOperation();
        Edit("Edited");
        WriteRecoveryCopy();
        const auto noted = ReadSettings(folder.File("config.cfg"));
        EXPECT_EQ(noted.at("try_autorecover"), "1");
        EXPECT_EQ(noted.at("autorecovery_file"), folder.File("B.fyr_r"));

        if (c.then == Then::kOpenAnother) {
            Post(kFileOpOpen, e);
            RunOperation();
        } else if (c.then == Then::kNewLibrary) {
            editor->RequestNewLibrary();
            while (editor->request_code.load() != 0) {
                editor->CountRequestFrames();
                editor->ProcessRequests();
            }
        } else if (c.then == Then::kSave) {
            editor->command_latch = 0;
            ASSERT_TRUE(editor->SaveLibrary());
            ASSERT_EQ(editor->file_op_code, kFileOpSave);
            RunOperation();
            EXPECT_NE(EntryBytes(ReadPackageFile(b), "data.txt").find("name=Edited"), std::string::npos);
        }
        const auto next = StartAgain();
        EXPECT_EQ(next.first, c.code);
        EXPECT_EQ(next.second, c.path);
        editor->file_op_pending = 0;
        EXPECT_EQ(editor->recovery_thread, nullptr);
    }
    library = editor->library;
}

// After a crash the next start reloads the recovery copy. It counts as
// unsaved, and saving it asks for a file, offering its library's name
// beside it; the copy is left as it was, and the start after that opens the
// saved file.
TEST_F(FileOperationsTest, RecoveredLibrarySavesThroughSaveAsAndTheNextStartOpensTheSavedFile) {
    const std::string b = folder.File("B.fyr"), copy = folder.File("B.fyr_r");
    SaveExampleLibrary(b);
    editor->SetDefaultSettings();
    Post(kFileOpOpen, b);
    RunOperation();
    Edit("Edited");
    WriteRecoveryCopy();
    const std::string copied = fyr_test::read_file(copy);

    ASSERT_EQ(StartAgain(), std::make_pair((i32)fyr_editor::kFileOpOpenRecovery, copy));
    RunOperation();
    library = editor->library;
    EXPECT_STREQ(library->file_name.data, "B.fyr_r");
    EXPECT_EQ(library->modified, 1) << "its changes are in no library file";
    EXPECT_EQ(LastNotificationTitle(), "Recovery file has been loaded");
    Edit("After");

    const std::string saved = folder.File("C.fyr");
    dialog.chosen = true;
    dialog.path = saved;
    editor->command_latch = 0;
    ASSERT_TRUE(editor->SaveLibrary());
    EXPECT_EQ(editor->file_op_code, kFileOpSaveAs);
    RunOperation();
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].default_path, b) << "the library's own name, beside the copy";
    EXPECT_NE(EntryBytes(ReadPackageFile(saved), "data.txt").find("name=After"), std::string::npos);
    EXPECT_EQ(fyr_test::read_file(copy), copied) << "the copy is not written again";
    EXPECT_STREQ(library->file_path.data, saved.c_str());
    EXPECT_EQ(library->modified, 0);
    EXPECT_STREQ(editor->recovery_file_name.data, folder.File("C.fyr_r").c_str());
    const auto config = ReadSettings(folder.File("config.cfg"));
    EXPECT_EQ(config.at("try_autorecover"), "0");
    EXPECT_EQ(config.at("load_last_file_path"), saved);
    EXPECT_EQ(StartAgain(), std::make_pair((i32)kFileOpOpen, folder.File("C.fyr")));
    editor->file_op_pending = 0;
}

}  // namespace
}  // namespace fyr_editor_test
