// Saving libraries as packages: the entries and their order, hidden items and
// author notes, the default shape, byte-identical saves, a round trip
// through the library loader, save as with its dialog and cancel, failures
// that must leave the old file as it was, and recovery copies with their
// free-space check.
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/save_test.h"

namespace fyr_editor_test {
namespace {

using fyr_test::read_file;
using fyr_test::write_file;

// Saves small libraries into a temporary folder, reads the packages back entry by entry and
// compares names, order and bytes, along with the result codes and save state left in the editor
// and library. Result 0 means written, 1 failed, 2 too little space for a recovery copy and 3 a
// cancelled dialog. Failures are provoked through real file system conditions, a process-wide file
// size limit, a per-thread change of user and a hook that answers for free disk space. Those
// outlast a single save, so each has to be undone before the checks or the next case run.
constexpr u32 kStatsSize = 72;

std::string DataText(const std::vector<std::pair<std::string, std::string>> &entries) {
    return EntryBytes(entries, "data.txt");
}

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The path's data pointer can be null while the library has no file, and a std::string must not be
// built from null, so that case becomes an empty string.
std::string PathOf(const fyr_effect_library *library) {
    return library->file_path.data ? library->file_path.data : "";
}

// The name is made from the path hash in decimal, so an item's notes entry is named after its
// place in the tree and not after its notes.
std::string NotesName(const fyr_effect_descriptor *item) {
    return "notes_" + std::to_string((unsigned long long)item->path_hash) + ".md";
}

// The two 8s are width and height, as the 2,2 in the line of the 2 by 2 fire.png shows, and the
// last field is the key of the bytes. At four bytes a pixel, 8 * 8 * 4 gives the 256 bytes
// compared further down.
std::string DefaultShapeLine() {
    return "default_shape,0,1,8,8,0," + std::to_string((unsigned long long)fyr_editor::DefaultShapeKey()) + "\n";
}

class LibrarySaveTest : public SaveTest {};

TEST_F(LibrarySaveTest, EmptyLibraryHoldsTheContextLinesAndStats) {
    // Set beforehand so that the 0 expected after the save shows that the save cleared it.
    library->modified = 1;
    const std::string path = folder.File("empty.fyr");
    ASSERT_EQ(Save(path), 0u);
    const auto entries = ReadPackageFile(path);
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"data.txt", "stats.struct"}));
    EXPECT_EQ(DataText(entries), "16776966\n16776967\n16776972\n");
    EXPECT_EQ(EntryBytes(entries, "stats.struct"), std::string(kStatsSize, '\0'));
    EXPECT_EQ(editor->file_op_result, 0);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_EQ(library->has_file, 1);
    EXPECT_EQ(library->modified, 0);
    EXPECT_STREQ(library->file_name.data, "empty.fyr");
    // Nothing but the file is left in the folder.
    EXPECT_EQ(FolderNames(folder.Path()), (std::vector<std::string>{"empty.fyr"}));
}

TEST_F(LibrarySaveTest, HiddenEffectIsLeftOutButItsNotesAreKept) {
    fyr_effect_descriptor *shown_emitter = nullptr, *gone_emitter = nullptr;
    fyr_effect_descriptor *shown = AddEffect("Shown", &shown_emitter);
    fyr_effect_descriptor *gone = AddEffect("Gone", &gone_emitter);
    fyr_effect_descriptor *quiet = AddEffect("Quiet");
    fyr__hide_descriptor(gone);
    SetNotes(shown, "# Shown\nnotes");
    SetNotes(gone_emitter, "emitter of a hidden effect");
    SetNotes(quiet, "");  // a record without notes adds nothing
    // Notes entries are named by path hash alone, so equal hashes would give both items the same
    // entry name and the checks below could not tell them apart.
    ASSERT_NE(shown->path_hash, gone_emitter->path_hash);

    const std::string path = folder.File("notes.fyr");
    ASSERT_EQ(Save(path), 0u);
    const auto entries = ReadPackageFile(path);
    // The text comes first, then the notes, the effect's before those of the later emitter, and
    // the statistics last. Quiet has an empty note and gets no entry.
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"data.txt", NotesName(shown), NotesName(gone_emitter),
                                                             "stats.struct"}));
    EXPECT_TRUE(Contains(DataText(entries), "name=Shown\n"));
    EXPECT_TRUE(Contains(DataText(entries), "name=Quiet\n"));
    EXPECT_FALSE(Contains(DataText(entries), "name=Gone\n"));
    // The notes as they are, without a terminating zero.
    EXPECT_EQ(EntryBytes(entries, NotesName(shown)), "# Shown\nnotes");
    EXPECT_EQ(EntryBytes(entries, NotesName(gone_emitter)), "emitter of a hidden effect");
    // The statistics count hidden items too.
    fyr_library_stats stats;
    const std::string stored = EntryBytes(entries, "stats.struct");
    ASSERT_EQ(stored.size(), sizeof(stats));
    memcpy(&stats, stored.data(), sizeof(stats));
    // Shown, Gone and Quiet, with one emitter each, make three of both kinds; leaving the hidden
    // effect out would give 2.
    EXPECT_EQ(stats.top_level_count, 3u);
    EXPECT_EQ(stats.particle_emitter_count, 3u);
}

TEST_F(LibrarySaveTest, TwoSavesOfAnUnchangedLibraryAreByteIdentical) {
    fyr_effect_descriptor *emitter = nullptr;
    fyr_effect_descriptor *effect = AddEffect("Fire", &emitter);
    UseShape(emitter, AddShape("fire.png", std::string(16, '\x11'), 2, 2));
    SetNotes(effect, "warm");
    const std::string first = folder.File("first.fyr"), second = folder.File("second.fyr");
    ASSERT_EQ(Save(first), 0u);
    ASSERT_EQ(Save(second), 0u);
    const std::string bytes = read_file(first);
    // Without this check two unreadable files could compare as equal empty strings and pass.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(read_file(second), bytes);
    // Saving over the file gives the same bytes again.
    ASSERT_EQ(Save(first), 0u);
    EXPECT_EQ(read_file(first), bytes);
    EXPECT_EQ(EntryNames(ReadPackageFile(first)),
              (std::vector<std::string>{"data.txt", NotesName(effect), "stats.struct", "fire.png"}));
}

// One emitter is switched between the two shapes, and each state goes through both writers, the
// normal save and the recovery copy. The line of fire.png is expected in both rounds, so only the
// default shape depends on being used.
TEST_F(LibrarySaveTest, DefaultShapeIsWrittenOnlyWhileAnEmitterUsesIt) {
    fyr_effect_descriptor *emitter = nullptr;
    AddEffect("Fire", &emitter);
    const u64 fire = AddShape("fire.png", std::string(16, '\x11'), 2, 2);
    for (const bool used : {false, true}) {
        UseShape(emitter, used ? editor->default_shape_key : fire);
        const std::string path = folder.File(used ? "used.fyr" : "unused.fyr");
        ASSERT_EQ(Save(path), 0u);
        // The save named the copies after its file; this one goes elsewhere.
        snprintf(editor->recovery_file_name.data, 256, "%s", folder.File("recovery.fyr_r").c_str());
        ASSERT_EQ(SaveRecoveryCopy(), 0u);
        for (const std::string &file : {path, folder.File("recovery.fyr_r")}) {
            const auto entries = ReadPackageFile(file);
            EXPECT_EQ(Contains(DataText(entries), DefaultShapeLine()), used) << file;
            EXPECT_TRUE(Contains(DataText(entries), "fire.png,0,1,2,2,0,")) << file;
            // EntryBytes answers "<missing>" for an absent entry, which tells it apart from one
            // that is present but empty.
            const std::string bytes = EntryBytes(entries, fyr_editor::kDefaultShapeName);
            if (used) {
                EXPECT_EQ(bytes, std::string((const char *)fyr_editor::DefaultShapeBytes(), 256)) << file;
            } else {
                EXPECT_EQ(bytes, "<missing>") << file;
            }
        }
    }
}

TEST_F(LibrarySaveTest, SavedPackageLoadsBackToTheSameTree) {
    // A library of folders, effects, particle and ribbon emitters, paths,
    // graphs and two images, loaded as the editor loads it.
    fyr_effect_library *original =
        fyr_test::load_package(fyr_test::package_bytes(fyr_test::basic_text(), fyr_test::fixture_images()));
    ASSERT_EQ(fyr_GetLibraryLoadStatus(original), 0u);
    editor->library = original;
    for (const auto &[name, bytes] : fyr_test::fixture_images()) {
        // The key is the XXH64 of the image bytes with seed 0. The library has to know the image
        // under that same key, and its record supplies the sizes for the editor's shape record,
        // which is given the bytes to be saved.
        const u64 key = XXH64(bytes.data(), bytes.size(), 0);
        const fyr_image_record *image = fyr__get_library_image(original, key);
        ASSERT_NE(image, nullptr) << name;
        AddShapeRecord(name.c_str(), bytes, (u32)image->width, (u32)image->height, (u32)image->frame_count,
                       (i32)image->alpha_map);
    }
    const std::string path = folder.File("basic.fyr");
    ASSERT_EQ(Save(path), 0u);

    const std::string text = fyr_test::library_text(original);
    EXPECT_EQ(DataText(ReadPackageFile(path)), text);
    fyr_test::ShapeLog log;
    fyr_effect_library *loaded =
        fyr_LoadEffectLibrary(path.c_str(), fyr_test::raw_shape_loader, fyr_test::fill_shape_frame, &log);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(fyr_GetLibraryLoadStatus(loaded), 0u);
    // The package holds two images and the loader is called once for each.
    EXPECT_EQ(log.calls, 2u);
    EXPECT_EQ(fyr_test::library_text(loaded), text);
}

TEST_F(LibrarySaveTest, CancelledSaveAsChangesNothing) {
    fyr__stream_set(&library->file_path, folder.File("kept.fyr").c_str());
    fyr__str_set(&library->file_name, "kept.fyr");
    library->has_file = 1;
    library->modified = 1;
    dialog.chosen = false;
    EXPECT_EQ(SaveAs(), 3u);
    EXPECT_EQ(editor->file_op_result, 3);
    EXPECT_TRUE(editor->IsFileOperationFinished());
    EXPECT_STREQ(library->file_path.data, folder.File("kept.fyr").c_str());
    EXPECT_STREQ(library->file_name.data, "kept.fyr");
    EXPECT_EQ(library->has_file, 1);
    EXPECT_EQ(library->modified, 1);
    // kept.fyr was only named in the library and never created, so an empty folder proves that the
    // cancelled save wrote nothing at all.
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    // The dialog started in the library's folder with its file name.
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(dialog.requests[0].save);
    EXPECT_EQ(dialog.requests[0].title, "Save effect library");
    EXPECT_EQ(dialog.requests[0].default_path, folder.File("kept.fyr"));
    EXPECT_EQ(dialog.requests[0].pattern, "*.fyr");
    EXPECT_EQ(dialog.requests[0].description, "Sparkweave Files");
    EXPECT_EQ(editor->auto_save_blocked.load(), 1);
}

TEST_F(LibrarySaveTest, SaveAsTakesThePathOnlyOnceTheFileIsWritten) {
    library->modified = 1;
    editor->user_folder.Set(folder.Path().c_str());
    // A path that cannot be written: nothing about it is recorded.
    dialog.chosen = true;
    // The folder "missing" does not exist, so the dialog succeeds and the write after it fails.
    dialog.path = folder.File("missing/effects.fyr");
    EXPECT_EQ(SaveAs(), 1u);
    EXPECT_EQ(editor->file_op_result, 1);
    EXPECT_EQ(PathOf(library), "");
    EXPECT_EQ(library->file_name.length, 0u);
    EXPECT_EQ(library->has_file, 0);
    EXPECT_EQ(library->modified, 1);
    // An untitled library is offered as "Untitled.fyr".
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_TRUE(Contains(dialog.requests[0].default_path, "/Untitled.fyr"));

    // The same library is saved again without any reset, so the failed attempt must have left it
    // in a state that can still be saved.
    dialog.path = folder.File("effects.fyr");
    EXPECT_EQ(SaveAs(), 0u);
    EXPECT_EQ(editor->file_op_result, 0);
    EXPECT_STREQ(library->file_path.data, folder.File("effects.fyr").c_str());
    EXPECT_STREQ(library->file_name.data, "effects.fyr");
    EXPECT_EQ(library->has_file, 1);
    EXPECT_EQ(library->modified, 0);
    EXPECT_EQ(DataText(ReadPackageFile(folder.File("effects.fyr"))), "16776966\n16776967\n16776972\n");
}

// Limits the size of files this process writes (the write then fails as on
// a full disk) while it lives.
class FileSizeLimit {
public:
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored first, the write returns an error instead. Only the soft limit is lowered: the hard
    // limit stays, so the destructor can raise the soft one back without privileges.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back up before the old handler returns, so no write can meet the low limit
    // while the signal is active again.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_;
    void (*previous_)(int);
};

// The calling thread's file access as another user while it lives (a
// thread of the superuser may change it; anyone may keep their own). The
// superuser's writes pass every permission bit: accessing files as an
// ordinary user, a read-only folder stops them as it stops the user's.
class FileAccessAs {
public:
    // setfsuid returns the previous user whether or not the change worked, so the value is right
    // to restore but tells nothing about success.
    explicit FileAccessAs(uid_t user) : previous_((uid_t)setfsuid(user)) {}
    ~FileAccessAs() { setfsuid(previous_); }
    // A copy would restore the user a second time, at the end of its own life.
    FileAccessAs(const FileAccessAs &) = delete;
    FileAccessAs &operator=(const FileAccessAs &) = delete;

private:
    uid_t previous_;
};

constexpr uid_t kNobody = 65534;

TEST_F(LibrarySaveTest, FailedWriteLeavesTheOldFileAsItWas) {
    AddEffect("Fire");
    const std::string old_bytes = "the previous library";
    enum Failure { kNoFolder, kTargetIsFolder, kReadOnlyFolder, kFileInPlaceOfFolder, kDiskFull, kSpaceUnknown };
    for (const Failure failure :
         {kNoFolder, kTargetIsFolder, kReadOnlyFolder, kFileInPlaceOfFolder, kDiskFull, kSpaceUnknown}) {
        SCOPED_TRACE(failure);
        TempFolder place;
        // path is what gets saved to and kept is what must survive. They differ in two cases: with
        // no folder, and with a file in place of the folder, where path goes through library.fyr
        // as if it were a directory.
        std::string path = place.File("library.fyr");
        std::string kept = path;  // the user's file that must keep its bytes
        if (failure == kNoFolder) path = place.File("no/such/folder/library.fyr");
        if (failure == kFileInPlaceOfFolder) path = place.File("library.fyr/library.fyr");
        if (failure == kTargetIsFolder) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else if (failure != kNoFolder) {
            write_file(kept, old_bytes);
        }
        // Has to follow write_file, since the old file could not be created in a folder that is
        // already read-only.
        if (failure == kReadOnlyFolder) chmod(place.Path().c_str(), 0555);
        ScriptedSpace space;
        space.known = false;
        // An unknown amount of free space makes a normal save fail with 1, while a recovery copy
        // goes ahead in the same situation.
        if (failure == kSpaceUnknown) fyr_editor::SetFreeDiskSpaceHook(ScriptedSpace::Answer, &space);
        // The library is shared by all cases, so its save state is set anew for each.
        library->has_file = 0;
        library->modified = 1;
        u32 result;
        {
            // The header alone is 64 bytes: no package fits in 100.
            FileSizeLimit limit(failure == kDiskFull ? 100 : RLIM_INFINITY);
            // Only a superuser in the read-only case changes user; otherwise the thread is given
            // its own id again, which changes nothing. Both guards end with this block, so the
            // checks below read files with normal access and limits.
            FileAccessAs access(failure == kReadOnlyFolder && geteuid() == 0 ? kNobody : geteuid());
            result = Save(path);
        }
        // The hook was given the address of space, which goes away at the end of this round.
        fyr_editor::SetFreeDiskSpaceHook(nullptr, nullptr);
        chmod(place.Path().c_str(), 0755);
        EXPECT_EQ(result, 1u);
        EXPECT_EQ(editor->file_op_result, 1);
        EXPECT_TRUE(editor->IsFileOperationFinished());
        EXPECT_EQ(library->has_file, 0);
        EXPECT_EQ(library->modified, 1);
        if (failure == kNoFolder) {
            EXPECT_TRUE(FolderNames(place.Path()).empty());
        } else if (failure == kTargetIsFolder) {
            EXPECT_EQ(FolderNames(place.Path()), (std::vector<std::string>{"library.fyr"}));
            EXPECT_TRUE(FolderNames(path).empty());
        } else {
            EXPECT_EQ(read_file(kept), old_bytes);
            // The listing also shows that no partly written file stayed beside the old one.
            EXPECT_EQ(FolderNames(place.Path()), (std::vector<std::string>{"library.fyr"}));
        }
    }
}

TEST_F(LibrarySaveTest, RecoveryCopyHoldsTextAndShapesOrReportsTooLittleSpace) {
    fyr_effect_descriptor *emitter = nullptr;
    fyr_effect_descriptor *effect = AddEffect("Fire", &emitter);
    UseShape(emitter, AddShape("fire.png", std::string(16, '\x11'), 2, 2));
    SetNotes(effect, "not in recovery copies");
    const std::string path = folder.File("recovery.fyr_r");
    fyr__str_set(&editor->recovery_file_name, path.c_str());
    library->modified = 1;

    // Too little space: result 2 and no file.
    ScriptedSpace space;
    space.bytes = 100;
    fyr_editor::SetFreeDiskSpaceHook(ScriptedSpace::Answer, &space);
    EXPECT_EQ(SaveRecoveryCopy(), 2u);
    EXPECT_EQ(editor->recovery_result, 2u);
    EXPECT_EQ(editor->recovery_done.load(), 1);
    EXPECT_TRUE(FolderNames(folder.Path()).empty());
    // The hook is asked once, about the folder that will hold the copy. Path() ends in a slash,
    // which the question does not have, hence the substr.
    EXPECT_EQ(space.folders, (std::vector<std::string>{folder.Path().substr(0, folder.Path().size() - 1)}));

    // Space that cannot be asked does not hold the copy back.
    space.known = false;
    // Put back to 0 so that the 1 expected below can only come from the second copy.
    editor->recovery_done = 0;
    EXPECT_EQ(SaveRecoveryCopy(), 0u);
    EXPECT_EQ(editor->recovery_result, 0u);
    EXPECT_EQ(editor->recovery_done.load(), 1);
    const auto entries = ReadPackageFile(path);
    // Unlike a normal save, the copy has neither notes nor statistics, although the effect has
    // notes.
    EXPECT_EQ(EntryNames(entries), (std::vector<std::string>{"data.txt", "fire.png"}));
    EXPECT_EQ(DataText(entries), fyr_test::library_text(library));
    // A copy changes nothing of the library's save state.
    EXPECT_EQ(library->modified, 1);
    EXPECT_EQ(library->has_file, 0);

    // A path that cannot be written: 1, and the last copy stays.
    const std::string copy = read_file(path);
    fyr_editor::SetFreeDiskSpaceHook(nullptr, nullptr);
    fyr__str_set(&editor->recovery_file_name, folder.File("gone/recovery.fyr_r").c_str());
    EXPECT_EQ(SaveRecoveryCopy(), 1u);
    EXPECT_EQ(editor->recovery_result, 1u);
    EXPECT_EQ(read_file(path), copy);
}

// An effect has no record until something needs one: SetNotes makes it and stores its uid in the
// descriptor's user data. Uids start at 1, so 0 finds nothing, and neither does 1 before the first
// record exists.
TEST_F(LibrarySaveTest, EffectRecordsAreFoundByUid) {
    fyr_effect_descriptor *effect = AddEffect("Fire");
    EXPECT_EQ(editor->GetEffectRecord(0), nullptr);
    EXPECT_EQ(editor->GetEffectRecord(1), nullptr);
    SetNotes(effect, "n");
    const u64 uid = fyr__get_descriptor_user_data(effect);
    EXPECT_EQ(uid, 1u);
    ASSERT_NE(editor->GetEffectRecord(uid), nullptr);
    EXPECT_EQ(fyr_editor::AuthorNotesLength(editor->GetEffectRecord(uid)), 1u);
    EXPECT_EQ(editor->GetEffectRecord(uid)->last_graph_type, fyr_editor::kNoLastGraphType);
    EXPECT_EQ(editor->GetEffectRecord(uid + 1), nullptr);
    editor->FreeEffectRecords();
    EXPECT_EQ(editor->GetEffectRecord(uid), nullptr);
    // Freeing the records does not restart the counter. The descriptor still carries uid 1, and
    // reusing that number would connect it to a record made later for another item.
    EXPECT_EQ(editor->next_record_uid, 2u);
}

}  // namespace
}  // namespace fyr_editor_test
